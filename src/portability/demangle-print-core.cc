// The printer's core: the output buffer, the guarded walk with its budget,
// template parameters and the printed forms of names and special names.
#include "portability/demangle-printer.h"

#include <cstdio>
#include <string_view>

namespace demangle_print {

// emit_char lets the length reach at most 255, so the NUL falls at index 255 or below.
void flush(demangle_printer &p) {
  p.buffer[p.length] = '\0';
  p.sink(p.buffer, p.length, p.context);
  p.length = 0;
  ++p.flush_count;
}

// The flag is sticky: nothing here clears it, and render_node_body and charge stop on it. Text
// already handed to the sink is not taken back.
void fail(demangle_printer &p) {
  p.failed = true;
}

// Bounds the work of a print even where it emits nothing. With a budget of 100, a total of 100
// passes and 101 fails; a print that has failed before gets false too.
bool charge(demangle_printer &p, uint64_t steps) {
  p.work_done += steps;
  if (p.work_done > p.budget)
    p.failed = true;
  return !p.failed;
}

void emit_char(demangle_printer &p, char c) {
  // Characters are counted apart from steps but against the same budget, tested before the store,
  // so at most that many are emitted.
  if (p.characters_emitted >= p.budget) {
    p.failed = true;
    return;
  }
  ++p.characters_emitted;
  // Flushing before the store keeps index 255 free for the NUL that flush writes.
  if (p.length == 255)
    flush(p);
  p.buffer[p.length++] = c;
  // Kept outside the buffer so the spacing tests around '<' and '>' still work just after a flush.
  p.last = c;
}

void emit_text(demangle_printer &p, const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    emit_char(p, text[i]);
}

void emit_text(demangle_printer &p, const char *text) {
  emit_text(p, text, std::string_view(text).size());
}

void emit_decimal(demangle_printer &p, int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters and a NUL.
  char digits[24];
  int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  emit_text(p, digits, size_t(length));
}

bool java_style(const demangle_printer &p) {
  return p.options & demangle_java_style;
}

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The character must have passed is_hex. Setting bit 0x20 folds upper case into lower: 'B' becomes
// 'b', giving 1 + 10 = 11.
int hex_value(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// With java_style, "__U" HEX "_" stands for the one character of that code
// from 1 to 255; anything else prints as it is. A NUL would cut the string
// form's result short.
void render_identifier(demangle_printer &p, const demangle_node *node) {
  const char *text = node->u.text.text;
  size_t length = size_t(node->u.text.length);
  if (!java_style(p)) {
    emit_text(p, text, length);
    return;
  }
  for (size_t i = 0; i < length;) {
    if (length - i >= 4 && text[i] == '_' && text[i + 1] == '_' && text[i + 2] == 'U') {
      size_t j = i + 3;
      unsigned value = 0;
      // Stops growing at 256, so a long run of digits cannot overflow, while j still passes all of
      // them. "__U41_" gives 4 * 16 + 1 = 65 and prints 'A'; "__U100_" reaches 256 and prints as
      // it is.
      for (; j < length && is_hex(text[j]); ++j)
        value = value < 256 ? value * 16 + unsigned(hex_value(text[j])) : value;
      if (j < length && text[j] == '_' && value > 0 && value < 256) {
        emit_char(p, char(value));
        i = j + 1;
        continue;
      }
    }
    emit_char(p, text[i++]);
  }
}

void render_template_instance(demangle_printer &p, demangle_node *node) {
  // Modifiers waiting outside the instance must not print inside its name or arguments, so they
  // are set aside and put back at the end. current_template lets a conversion operator in the name
  // find this instance's arguments.
  const demangle_node *held_template = p.current_template;
  modifier_record *held_modifiers = p.modifiers;
  p.current_template = node;
  p.modifiers = nullptr;
  const demangle_node *name = node->left();
  // Java arrays print as the element type and brackets: JArray with the argument int gives
  // "int[]".
  if (java_style(p) && name && name->kind == identifier &&
      std::string_view(name->u.text.text, size_t(name->u.text.length)) == "JArray") {
    render_node(p, node->right());
    emit_text(p, "[]");
  } else {
    render_node(p, node->left());
    // Keeps a name that ends in '<', such as operator<, from running into the bracket and reading
    // as "<<".
    if (p.last == '<')
      emit_char(p, ' ');
    emit_char(p, '<');
    render_node(p, node->right());
    // Likewise separates the closing brackets of nested instances: "A<B<int> >".
    if (p.last == '>')
      emit_char(p, ' ');
    emit_char(p, '>');
  }
  p.current_template = held_template;
  p.modifiers = held_modifiers;
}

void render_operator_name(demangle_printer &p, const operator_entry *op) {
  emit_text(p, "operator");
  // Operators spelled as words need the space, as in "operator new"; symbols do not, as in
  // "operator+". A space that ends the spelling is dropped below.
  if (op->spelling[0] >= 'a' && op->spelling[0] <= 'z')
    emit_char(p, ' ');
  size_t length = size_t(op->spelling_length);
  if (length > 0 && op->spelling[length - 1] == ' ')
    --length;
  emit_text(p, op->spelling, length);
}

void render_conversion_operator(demangle_printer &p, demangle_node *node) {
  emit_text(p, "operator ");
  // The target type may name parameters of the enclosing template, so that template becomes the
  // innermost scope while the type prints. The record is on the stack and must be unlinked before
  // returning; the second test relies on the render having restored current_template.
  template_scope scope{p.scopes, p.current_template, nullptr};
  if (p.current_template)
    p.scopes = &scope;
  render_node(p, node->left());
  if (p.current_template)
    p.scopes = scope.next;
}

void render_structured_binding(demangle_printer &p, demangle_node *node) {
  emit_char(p, '[');
  // The node is itself the first link, with a name on its left and the next link on its right,
  // giving "[a, b]". The loop adds no depth per name and ends once the print has failed.
  for (demangle_node *link = node; link && !p.failed; link = link->right()) {
    if (link != node)
      emit_text(p, ", ");
    render_node(p, link->left());
  }
  emit_char(p, ']');
}

// A name of "_Float", a width of 32 and a suffix of 'x' print "_Float32x"; a zero suffix prints
// nothing.
void render_float_n(demangle_printer &p, const demangle_node *node) {
  emit_text(p, node->u.extended_builtin.entry->name);
  emit_decimal(p, node->u.extended_builtin.width);
  if (node->u.extended_builtin.suffix)
    emit_char(p, node->u.extended_builtin.suffix);
}

// The special names that print a fixed text before their one child.
const char *special_name_text(demangle_node_kind kind) {
  switch (kind) {
  case vtable:
    return "vtable for ";
  case vtt:
    return "VTT for ";
  case typeinfo:
    return "typeinfo for ";
  case typeinfo_name:
    return "typeinfo name for ";
  case typeinfo_function:
    return "typeinfo fn for ";
  case non_virtual_thunk:
    return "non-virtual thunk to ";
  case virtual_thunk:
    return "virtual thunk to ";
  case covariant_thunk:
    return "covariant return thunk to ";
  case java_class:
    return "java Class for ";
  case guard_variable:
    return "guard variable for ";
  case tls_init:
    return "TLS init function for ";
  case tls_wrapper:
    return "TLS wrapper function for ";
  case hidden_alias:
    return "hidden alias for ";
  case template_param_object:
    return "template parameter object for ";
  case java_resource:
    return "java resource ";
  case global_constructors:
    return "global constructors keyed to ";
  case global_destructors:
    return "global destructors keyed to ";
  case transaction_clone:
    return "transaction clone for ";
  case non_transaction_clone:
    return "non-transaction clone for ";
  case module_initializer:
    return "initializer for module ";
  default:
    return nullptr;
  }
}

// Left, TEXT, right.
void render_joined(demangle_printer &p, const demangle_node *node, const char *text) {
  render_node(p, node->left());
  emit_text(p, text);
  render_node(p, node->right());
}

// Picks the printed form by kind. To be reached through render_node, which does the budget, depth
// and cycle checks and records the path; children go back through render_node for the same reason.
void render_node_body(demangle_printer &p, demangle_node *node) {
  if (p.failed)
    return;
  if (unsigned(node->kind) >= unsigned(demangle_node_kind_count)) {
    fail(p);
    return;
  }
  // A null text means the kind has no fixed prefix and is left to the switch.
  if (const char *text = special_name_text(node->kind)) {
    emit_text(p, text);
    render_node(p, node->left());
    return;
  }
  switch (node->kind) {
  case identifier:
    render_identifier(p, node);
    return;
  case qualified_name:
  case local_name:
    render_scope_and_name(p, node, false);
    return;
  case name_with_type:
    render_name_with_type(p, node);
    return;
  case template_instance:
    render_template_instance(p, node);
    return;
  case template_param_ref:
    // While lambda_parm_count is not zero, the number goes to render_lambda_parameter instead of
    // being looked up in the template scopes.
    if (p.lambda_parm_count != 0)
      render_lambda_parameter(p, node->u.number);
    else
      render_template_param(p, node);
    return;
  case function_param_ref:
    // Number 0 stands for the object itself; the others print as they are, so 1 gives "{parm#1}".
    if (node->u.number == 0) {
      emit_text(p, "this");
    } else {
      emit_text(p, "{parm#");
      emit_decimal(p, node->u.number);
      emit_char(p, '}');
    }
    return;
  case constructor:
    render_node(p, node->u.structor.name);
    return;
  case destructor:
    emit_char(p, '~');
    render_node(p, node->u.structor.name);
    return;
  case construction_vtable:
    emit_text(p, "construction vtable for ");
    render_joined(p, node, "-in-");
    return;
  case reference_temporary:
    emit_text(p, "reference temporary #");
    // The number is the right child but prints first: "reference temporary #0 for x".
    render_node(p, node->right());
    emit_text(p, " for ");
    render_node(p, node->left());
    return;
  case std_abbreviation:
    emit_text(p, node->u.text.text, size_t(node->u.text.length));
    return;
  case restrict_qualified:
  case volatile_qualified:
  case const_qualified:
    render_cv_qualified(p, node);
    return;
  case lvalue_reference_to:
  case rvalue_reference_to:
    render_reference(p, node);
    return;
  case restrict_member:
  case volatile_member:
  case const_member:
  case lvalue_ref_member:
  case rvalue_ref_member:
  case explicit_object_member:
  case vendor_qualified:
  case pointer_to:
  case complex_of:
  case imaginary_of:
  case transaction_safe_member:
  case noexcept_member:
  case throw_member:
    // The node is passed along as the modifier, with the child it applies to. That child is on the
    // left for these kinds and on the right for the two below.
    render_modifier_path(p, node, node->left());
    return;
  case member_pointer_type:
  case vector_type:
    render_modifier_path(p, node, node->right());
    return;
  case builtin_type:
    if (java_style(p))
      emit_text(p, node->u.builtin->java_name, size_t(node->u.builtin->java_name_length));
    else
      emit_text(p, node->u.builtin->name, size_t(node->u.builtin->name_length));
    return;
  case vendor_type:
  case lambda_non_type_parm:
    render_node(p, node->left());
    return;
  case function_type:
    render_function_type(p, node);
    return;
  case array_type:
    render_array_type(p, node);
    return;
  case argument_list:
  case template_argument_list:
    render_argument_list(p, node);
    return;
  case braced_init_list:
    // The type before the braces is optional, and render_node fails on null, so it is tested here.
    if (node->left())
      render_node(p, node->left());
    emit_char(p, '{');
    render_node(p, node->right());
    emit_char(p, '}');
    return;
  case operator_ref:
    render_operator_name(p, node->u.op);
    return;
  case vendor_operator:
    emit_text(p, "operator ");
    render_node(p, node->u.vendor_operator.name);
    return;
  case conversion_operator:
    render_conversion_operator(p, node);
    return;
  case nullary_expression:
    render_operator_token(p, node->left());
    return;
  case unary_expression:
    render_unary_expression(p, node);
    return;
  case binary_expression:
    render_binary_expression(p, node);
    return;
  case ternary_expression:
    render_ternary_expression(p, node);
    return;
  case literal:
  case negative_literal:
    render_literal(p, node);
    return;
  case vendor_expression:
    render_node(p, node->left());
    emit_char(p, '(');
    render_node(p, node->right());
    emit_char(p, ')');
    return;
  case joined_name:
    render_joined(p, node, "");
    return;
  case character:
    emit_char(p, char(node->u.character));
    return;
  case number:
    emit_decimal(p, node->u.number);
    return;
  case decltype_of:
    emit_text(p, "decltype (");
    render_node(p, node->left());
    emit_char(p, ')');
    return;
  case closure_type:
    render_closure(p, node);
    return;
  case unnamed_type:
    emit_text(p, "{unnamed type#");
    // Counted from 0 in the node and from 1 in print, so number 0 gives "{unnamed type#1}".
    emit_decimal(p, node->u.number + 1);
    emit_char(p, '}');
    return;
  case unnamed_enum:
    // The joining text opens the inner brace, and the last text closes both.
    emit_text(p, "{enum:");
    render_joined(p, node, "{");
    emit_text(p, "}}");
    return;
  case pack_expansion:
    render_pack_expansion(p, node);
    return;
  case abi_tagged:
    render_joined(p, node, "[abi:");
    emit_char(p, ']');
    return;
  case clone_suffixed:
    render_joined(p, node, " [clone ");
    emit_char(p, ']');
    return;
  case member_like_friend:
    render_node(p, node->left());
    emit_text(p, "[friend]");
    return;
  case structured_binding:
    render_structured_binding(p, node);
    return;
  case module_name:
    // A name without a parent has a null left; with one, the two print as "a.b".
    if (node->left()) {
      render_node(p, node->left());
      emit_char(p, '.');
    }
    render_node(p, node->right());
    return;
  case module_partition:
    if (node->left())
      render_node(p, node->left());
    emit_char(p, ':');
    render_node(p, node->right());
    return;
  case module_entity:
    render_joined(p, node, "@");
    return;
  case lambda_template_head:
    render_lambda_head(p, node);
    return;
  case lambda_type_parm:
    emit_text(p, "typename");
    return;
  case lambda_template_template_parm:
    emit_text(p, "template");
    render_node(p, node->left());
    emit_text(p, " class");
    return;
  case lambda_pack_parm:
    render_node(p, node->left());
    emit_text(p, "...");
    return;
  case requires_clause:
    render_joined(p, node, " requires ");
    return;
  case float_n_type:
    render_float_n(p, node);
    return;
  default:
    // fixed_point_reserved, cast_operator, the operand nodes and
    // default_argument_scope are printed only by their parents.
    fail(p);
    return;
  }
}

} // namespace

// Prints the scope, the separator and the name. With PAST_MEMBER_QUALIFIERS, the qualifiers
// wrapped around the name are skipped and the bare name prints.
void render_scope_and_name(demangle_printer &p, demangle_node *node, bool past_member_qualifiers) {
  render_node(p, node->left());
  emit_text(p, java_style(p) ? "." : "::");
  demangle_node *name = node->right();
  // A default argument's scope sits between the function and the name: number 0 prints "{default
  // arg#1}::", then its child takes the place of the name.
  if (name && name->kind == default_argument_scope) {
    emit_text(p, "{default arg#");
    emit_decimal(p, name->u.numbered.number + 1);
    emit_text(p, "}::");
    name = name->u.numbered.child;
  }
  // Each skipped qualifier is charged, so a long run of them stays within the budget. If the
  // charge fails, the render_node call below prints nothing.
  while (past_member_qualifiers && name && is_member_qualifier(name->kind) && charge(p))
    name = name->left();
  render_node(p, name);
}

void render_node(demangle_printer &p, demangle_node *node) {
  // A node may be in print twice at once, but a third nested visit fails. This ends cycles, which
  // arise when a template argument leads back to itself, and the depth limit bounds the use of the
  // stack.
  if (!node || node->printing_visits > 1 || p.depth > demangle_max_print_depth) {
    fail(p);
    return;
  }
  if (!charge(p))
    return;
  ++node->printing_visits;
  ++p.depth;
  // The record lives in this frame and links the node to those around it. The steps below undo the
  // ones above in reverse, so no return may be added between them.
  path_record record{p.path, node};
  p.path = &record;
  render_node_body(p, node);
  p.path = record.next;
  --p.depth;
  --node->printing_visits;
}

// Finds the link at INDEX, counted from 0. Null means that the chain ends earlier or that the
// budget ran out; in the second case the print has already failed.
demangle_node *chain_link(demangle_printer &p, demangle_node *first, int64_t index,
                          demangle_chain chain) {
  if (!in_demangle_chain(first, chain))
    return nullptr;
  ++p.chain_lookups;
  const demangle_chain_index::entry *indexed = nullptr;
  // Lookups near the front walk, so a chain that is read just there is not copied into the index.
  if (index >= demangle_direct_chain_steps) {
    indexed = p.chains.find(first, chain);
    // find comes first because add would hold and charge the chain again. The pointer is used
    // before any other add, which could move the entries.
    if (!indexed && (indexed = p.chains.add(first, chain))) {
      p.chain_steps += indexed->length;
      // The whole chain is charged once, on being added; later lookups through the index cost no
      // steps.
      if (!charge(p, indexed->length))
        return nullptr;
    }
  }
  // An index past the end gives null: a chain of 40 links answers 39 with its last link and 40
  // with null.
  if (indexed)
    return uint64_t(index) < indexed->length ? p.chains.link(*indexed, size_t(index)) : nullptr;
  // Short lookups, and long ones past the index's limit, walk.
  demangle_node *link = first;
  for (int64_t i = 0; i < index; ++i) {
    ++p.chain_steps;
    if (!charge(p))
      return nullptr;
    link = link->right();
    if (!in_demangle_chain(link, chain))
      return nullptr;
  }
  return link;
}

// The innermost scope's node holds its argument list on the right, and the argument itself is the
// left child of its link. With the arguments int and char, index 1 gives char. Having no scope or
// too few arguments fails the print.
demangle_node *resolve_template_parameter(demangle_printer &p, int64_t index) {
  if (!p.scopes || !p.scopes->node) {
    fail(p);
    return nullptr;
  }
  demangle_node *link = chain_link(p, p.scopes->node->right(), index, demangle_chain::arguments);
  if (!link) {
    fail(p);
    return nullptr;
  }
  return link->left();
}

// Adds the choice of a pack element. An argument that is itself a template_argument_list is a
// pack: with the elements int and char and a pack_index of 1, the result is char. A negative
// pack_index means no element is chosen, and the whole pack comes back.
demangle_node *resolve_with_pack_index(demangle_printer &p, int64_t index) {
  demangle_node *argument = resolve_template_parameter(p, index);
  if (!argument) {
    fail(p);
    return nullptr;
  }
  if (argument->kind != template_argument_list || p.pack_index < 0)
    return argument;
  demangle_node *link = chain_link(p, argument, p.pack_index, demangle_chain::arguments);
  // An expansion that runs past the end of this pack fails the print rather than printing an empty
  // element.
  if (!link || !link->left()) {
    fail(p);
    return nullptr;
  }
  return link->left();
}

// An argument may name parameters of an outer template, so the innermost
// scope is left while it prints.
void render_template_param(demangle_printer &p, demangle_node *node) {
  demangle_node *argument = resolve_with_pack_index(p, node->u.number);
  if (!argument)
    return;
  // A resolved argument proves there is a scope, so it can be followed without a test. If the
  // scope stayed in place, argument 0 naming the outer parameter 0 would find itself again.
  template_scope *innermost = p.scopes;
  p.scopes = innermost->next;
  render_node(p, argument);
  p.scopes = innermost;
}

} // namespace demangle_print
