// The printer's expressions: argument lists, packs and their expansions,
// operator expressions, folds, initializer elements, literals and closures.
#include "portability/demangle-printer.h"

#include <string_view>

namespace demangle_print {

namespace {

std::string_view code_of(const demangle_node *op) {
  return op && op->kind == operator_ref ? std::string_view(op->u.op->code, 2) : std::string_view();
}

// Identifiers, qualified names, parameters and braced lists print as they
// are; any other operand between parentheses.
void render_operand(demangle_printer &p, demangle_node *node) {
  if (node && (node->kind == identifier || node->kind == qualified_name ||
               node->kind == function_param_ref || node->kind == braced_init_list)) {
    render_node(p, node);
    return;
  }
  emit_char(p, '(');
  render_node(p, node);
  emit_char(p, ')');
}

// The argument pack that NODE's template parameters name; each node is
// searched once, since a suffix operator holds its operand twice.
demangle_node *search_pack(demangle_printer &p, demangle_node *node, int depth) {
  if (!node || node->search_mark == p.search_generation)
    return nullptr;
  if (depth > demangle_max_print_depth) {
    fail(p);
    return nullptr;
  }
  if (!charge(p))
    return nullptr;
  node->search_mark = p.search_generation;
  p.marked.note(node);
  switch (node->kind) {
  case template_param_ref: {
    demangle_node *argument = resolve_template_parameter(p, node->u.number);
    return argument && argument->kind == template_argument_list ? argument : nullptr;
  }
  case lvalue_reference_to:
  case rvalue_reference_to:
    // The pack is counted in the scopes its elements will print in: a
    // reference shared with another template's scope resolves its
    // parameter where it was first printed.
    if (node->left() && node->left()->kind == template_param_ref &&
        node->left()->search_mark != p.search_generation) {
      template_scope *held = p.scopes;
      p.scopes = reference_scopes(p, node);
      demangle_node *pack = search_pack(p, node->left(), depth + 1);
      p.scopes = held;
      return pack;
    }
    return search_pack(p, node->left(), depth + 1);
  case pack_expansion:
  case identifier:
  case function_param_ref:
  case std_abbreviation:
  case builtin_type:
  case operator_ref:
  case character:
  case number:
  case closure_type:
  case default_argument_scope:
  case unnamed_type:
  case unnamed_enum:
  case abi_tagged:
  case float_n_type:
    return nullptr;
  case constructor:
  case destructor:
    return search_pack(p, node->u.structor.name, depth + 1);
  case vendor_operator:
    return search_pack(p, node->u.vendor_operator.name, depth + 1);
  default:
    if (unsigned(node->kind) >= unsigned(demangle_node_kind_count))
      return nullptr;
    if (demangle_node *pack = search_pack(p, node->left(), depth + 1))
      return pack;
    return search_pack(p, node->right(), depth + 1);
  }
}

demangle_node *locate_argument_pack(demangle_printer &p, demangle_node *node) {
  ++p.search_generation;
  return search_pack(p, node, 0);
}

int64_t count_pack_elements(const demangle_node *list) {
  int64_t count = 0;
  for (; list && list->kind == template_argument_list && list->left(); list = list->right())
    ++count;
  return count;
}

// sizeof...(pack expansions and single arguments).
int64_t count_sized_arguments(demangle_printer &p, demangle_node *list) {
  int64_t count = 0;
  for (; list && list->kind == template_argument_list && list->left(); list = list->right()) {
    if (list->left()->kind == pack_expansion)
      count += count_pack_elements(locate_argument_pack(p, list->left()->left()));
    else
      ++count;
  }
  return count;
}

bool is_member_init_code(std::string_view code) {
  return code == "di" || code == "dx" || code == "dX";
}

bool is_member_init(const demangle_node *node) {
  return node && (node->kind == binary_expression || node->kind == ternary_expression) &&
         is_member_init_code(code_of(node->left()));
}

// Folds print the whole pack where a parameter names one.
void render_fold(demangle_printer &p, demangle_node *expression) {
  char shape = code_of(expression->left())[1];
  demangle_node *operands = expression->right();
  demangle_node *op = operands->left();
  demangle_node *first = operands->right();
  demangle_node *second = nullptr;
  if (first && first->kind == ternary_operands_rest) {
    second = first->right();
    first = first->left();
  }
  int held_index = p.pack_index;
  p.pack_index = -1;
  switch (shape) {
  case 'l':
    emit_text(p, "(...");
    render_operator_token(p, op);
    render_operand(p, first);
    emit_char(p, ')');
    break;
  case 'r':
    emit_char(p, '(');
    render_operand(p, first);
    render_operator_token(p, op);
    emit_text(p, "...)");
    break;
  default:
    emit_char(p, '(');
    render_operand(p, first);
    render_operator_token(p, op);
    emit_text(p, "...");
    render_operator_token(p, op);
    render_operand(p, second);
    emit_char(p, ')');
    break;
  }
  p.pack_index = held_index;
}

// .name=value, [index]=value, [first ... last]=value; chained elements
// have no '=' between them.
void render_member_init(demangle_printer &p, demangle_node *expression) {
  std::string_view code = code_of(expression->left());
  demangle_node *first = expression->right()->left();
  demangle_node *rest = expression->right()->right();
  emit_char(p, code == "di" ? '.' : '[');
  render_node(p, first);
  if (code == "dX") {
    emit_text(p, " ... ");
    render_node(p, rest ? rest->left() : nullptr);
    rest = rest ? rest->right() : nullptr;
  }
  if (code != "di")
    emit_char(p, ']');
  if (is_member_init(rest)) {
    render_node(p, rest);
    return;
  }
  emit_char(p, '=');
  render_operand(p, rest);
}

void render_placeholder(demangle_printer &p, demangle_node_kind kind, int64_t position) {
  switch (kind) {
  case lambda_type_parm:
    emit_text(p, "$T");
    break;
  case lambda_non_type_parm:
    emit_text(p, "$N");
    break;
  case lambda_template_template_parm:
    emit_text(p, "$TT");
    break;
  default:
    fail(p);
    return;
  }
  emit_decimal(p, position);
}

// A pack declaration stands for its inner declaration's kind.
bool declaration_kind(const demangle_node *declaration, demangle_node_kind *kind) {
  if (declaration && declaration->kind == lambda_pack_parm)
    declaration = declaration->left();
  if (!declaration)
    return false;
  *kind = declaration->kind;
  return true;
}

// Folds and initializer elements have rules of their own, whether they
// come with two operands or three.
bool render_by_own_rule(demangle_printer &p, demangle_node *node, std::string_view code) {
  if (code[0] == 'f')
    render_fold(p, node);
  else if (is_member_init_code(code))
    render_member_init(p, node);
  else
    return false;
  return true;
}

// Where the output stood, to tell afterwards whether anything printed.
struct output_mark {
  uint64_t flushes;
  size_t length;
};

output_mark mark_output(const demangle_printer &p) {
  return {p.flush_count, p.length};
}

bool printed_since(const demangle_printer &p, const output_mark &mark) {
  return mark.flushes != p.flush_count || mark.length != p.length;
}

// Prints an element of a list after the one before it: the ", " between
// them is taken back when the element prints nothing (an empty pack), so
// that no separator stands next to an element that is not there.
template <typename Print> void render_after_separator(demangle_printer &p, Print print) {
  // A separator must stay in the buffer until it is known to be needed.
  if (p.length >= 254)
    flush(p);
  const uint64_t emitted = p.characters_emitted;
  const char last = p.last;
  emit_text(p, ", ");
  // Once the output budget is spent the separator may not have landed.
  bool separator_in_buffer = p.characters_emitted - emitted == 2;
  const output_mark mark = mark_output(p);
  print();
  if (separator_in_buffer && !printed_since(p, mark)) {
    // Taken back whole: what follows sees the character before it, as if
    // it had never been printed (a closing '>' after one keeps its space).
    p.length -= 2;
    p.last = last;
  }
}

} // namespace

void render_operator_token(demangle_printer &p, demangle_node *node) {
  if (node && node->kind == operator_ref)
    emit_text(p, node->u.op->spelling, size_t(node->u.op->spelling_length));
  else
    render_node(p, node);
}

// An element that printed nothing gets no separator on either side: the
// rest of the list follows it directly, and a separator before it is taken
// back.
void render_argument_list(demangle_printer &p, demangle_node *node) {
  const output_mark start = mark_output(p);
  if (node->left())
    render_node(p, node->left());
  if (!node->right())
    return;
  if (printed_since(p, start))
    render_after_separator(p, [&] { render_node(p, node->right()); });
  else
    render_node(p, node->right());
}

void render_pack_expansion(demangle_printer &p, demangle_node *node) {
  demangle_node *pattern = node->left();
  demangle_node *pack = p.lambda_parm_count == 0 ? locate_argument_pack(p, pattern) : nullptr;
  if (!pack) {
    render_operand(p, pattern);
    emit_text(p, "...");
    return;
  }
  int64_t count = count_pack_elements(pack);
  bool printed = false;
  for (int64_t i = 0; i < count && !p.failed; ++i) {
    p.pack_index = int(i);
    if (printed) {
      render_after_separator(p, [&] { render_node(p, pattern); });
    } else {
      const output_mark start = mark_output(p);
      render_node(p, pattern);
      printed = printed_since(p, start);
    }
  }
}

void render_unary_expression(demangle_printer &p, demangle_node *node) {
  demangle_node *op = node->left();
  demangle_node *operand = node->right();
  std::string_view code = code_of(op);
  if (!code.empty()) {
    // The address of a member function prints without its parameters.
    if (code == "ad" && operand && operand->kind == name_with_type && operand->left() &&
        operand->left()->kind == qualified_name && operand->right() &&
        operand->right()->kind == function_type)
      operand = operand->left();
    if (operand && operand->kind == binary_operands) {
      render_operand(p, operand->left());
      render_operator_token(p, op);
      return;
    }
    if (code == "sZ") {
      emit_decimal(p, count_pack_elements(locate_argument_pack(p, operand)));
      return;
    }
    if (code == "sP") {
      emit_decimal(p, count_sized_arguments(p, operand));
      return;
    }
  }
  if (op && op->kind == cast_operator) {
    emit_char(p, '(');
    render_node(p, op->left());
    emit_char(p, ')');
  } else {
    render_operator_token(p, op);
  }
  if (code == "gs") {
    render_node(p, operand);
  } else if (code == "st" || code == "nx") {
    emit_char(p, '(');
    render_node(p, operand);
    emit_char(p, ')');
  } else {
    render_operand(p, operand);
  }
}

void render_binary_expression(demangle_printer &p, demangle_node *node) {
  demangle_node *op = node->left();
  demangle_node *operands = node->right();
  std::string_view code = code_of(op);
  if (!operands || operands->kind != binary_operands || code.empty()) {
    fail(p);
    return;
  }
  if (code == "sc" || code == "dc" || code == "cc" || code == "rc") {
    render_operator_token(p, op);
    emit_char(p, '<');
    render_node(p, operands->left());
    emit_text(p, ">(");
    render_node(p, operands->right());
    emit_char(p, ')');
    return;
  }
  if (render_by_own_rule(p, node, code))
    return;
  // A lone '>' would close a template argument list.
  bool wrap = std::string_view(op->u.op->spelling) == ">";
  if (wrap)
    emit_char(p, '(');
  demangle_node *left = operands->left();
  if (code == "cl" && left && left->kind == name_with_type) {
    if (!left->right() || left->right()->kind != function_type)
      fail(p);
    render_operand(p, left->left());
  } else {
    render_operand(p, left);
  }
  if (code == "ix") {
    emit_char(p, '[');
    render_node(p, operands->right());
    emit_char(p, ']');
  } else {
    if (code != "cl")
      render_operator_token(p, op);
    render_operand(p, operands->right());
  }
  if (wrap)
    emit_char(p, ')');
}

void render_ternary_expression(demangle_printer &p, demangle_node *node) {
  demangle_node *op = node->left();
  demangle_node *first = node->right();
  std::string_view code = code_of(op);
  if (!first || first->kind != ternary_operands_first || !first->right() ||
      first->right()->kind != ternary_operands_rest || code.empty()) {
    fail(p);
    return;
  }
  demangle_node *rest = first->right();
  if (render_by_own_rule(p, node, code))
    return;
  if (code == "qu") {
    render_operand(p, first->left());
    render_operator_token(p, op);
    render_operand(p, rest->left());
    emit_text(p, " : ");
    render_operand(p, rest->right());
    return;
  }
  emit_text(p, "new ");
  demangle_node *placement = first->left();
  if (placement && placement->left()) {
    render_operand(p, placement);
    emit_char(p, ' ');
  }
  render_node(p, rest->left());
  if (rest->right())
    render_operand(p, rest->right());
}

void render_literal(demangle_printer &p, demangle_node *node) {
  demangle_node *type = node->left();
  demangle_node *value = node->right();
  literal_style style = type && type->kind == builtin_type ? type->u.builtin->style : as_is;
  bool negative = node->kind == negative_literal;
  bool text_value = value && value->kind == identifier;
  static constexpr const char *integer_suffixes[] = {"", "u", "l", "ul", "ll", "ull"};
  if (style >= signed_int && style <= unsigned_long_long && text_value) {
    if (negative)
      emit_char(p, '-');
    render_node(p, value);
    emit_text(p, integer_suffixes[style - signed_int]);
    return;
  }
  if (style == boolean && !negative && text_value && value->u.text.length == 1) {
    char digit = value->u.text.text[0];
    if (digit == '0' || digit == '1') {
      emit_text(p, digit == '0' ? "false" : "true");
      return;
    }
  }
  emit_char(p, '(');
  render_node(p, type);
  emit_char(p, ')');
  if (negative)
    emit_char(p, '-');
  if (style == floating)
    emit_char(p, '[');
  render_node(p, value);
  if (style == floating)
    emit_char(p, ']');
}

void render_closure(demangle_printer &p, demangle_node *node) {
  emit_text(p, "{lambda");
  int held_count = p.lambda_parm_count;
  p.lambda_parm_count = 0;
  template_scope scope{p.scopes, nullptr, nullptr};
  p.scopes = &scope;
  demangle_node *parameters = node->u.numbered.child;
  if (parameters && parameters->kind == lambda_template_head) {
    scope.node = parameters;
    emit_char(p, '<');
    // The count is raised before each declaration prints, so that one
    // naming an earlier parameter of the head ([]<typename T, T N>) finds
    // that parameter's placeholder.
    for (demangle_node *declaration = parameters->left(); declaration && !p.failed;
         declaration = declaration->right()) {
      int position = p.lambda_parm_count++;
      if (position > 0)
        emit_text(p, ", ");
      render_node(p, declaration);
      emit_char(p, ' ');
      demangle_node_kind kind;
      if (declaration_kind(declaration, &kind))
        render_placeholder(p, kind, position);
      else
        fail(p);
    }
    emit_char(p, '>');
    ++p.lambda_parm_count;
    parameters = parameters->right();
  } else {
    p.lambda_parm_count = 1;
  }
  emit_char(p, '(');
  render_node(p, parameters);
  p.lambda_parm_count = held_count;
  p.scopes = scope.next;
  emit_text(p, ")#");
  emit_decimal(p, node->u.numbered.number + 1);
  emit_char(p, '}');
}

// A template parameter inside a closure's parameter list: a placeholder of
// the head's declarations, or an invented parameter of a generic lambda.
void render_lambda_parameter(demangle_printer &p, int64_t index) {
  if (p.lambda_parm_count <= index + 1) {
    emit_text(p, "auto:");
    emit_decimal(p, index + 1);
    return;
  }
  const demangle_node *head = p.scopes ? p.scopes->node : nullptr;
  if (!head || head->kind != lambda_template_head) {
    fail(p);
    return;
  }
  const demangle_node *declaration =
      chain_link(p, head->left(), index, demangle_chain::declarations);
  demangle_node_kind kind;
  if (!declaration_kind(declaration, &kind)) {
    fail(p);
    return;
  }
  render_placeholder(p, kind, index);
}

void render_lambda_head(demangle_printer &p, demangle_node *head) {
  emit_char(p, '<');
  for (demangle_node *declaration = head->left(); declaration && !p.failed;
       declaration = declaration->right()) {
    if (declaration != head->left())
      emit_text(p, ", ");
    render_node(p, declaration);
  }
  emit_char(p, '>');
}

} // namespace demangle_print
