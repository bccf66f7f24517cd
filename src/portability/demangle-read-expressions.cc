// The demangler's reader for operators, literals and expressions, including
// unresolved names.
#include "portability/demangle-rules.h"

namespace demangle_rules {

namespace {

// Turns the operator, literal and expression parts of a mangled name into tree nodes by recursive
// descent over one shared reader cursor. read_expression picks a form from the next one or two
// characters, and whatever has no form of its own goes to read_operation, which reads an operator
// and then the operands its kind and count call for. Failure is a null result, and the cursor
// stays where the failing step left it, so a caller gives up instead of trying another form. Two
// reader flags steer the result: in_expression turns "cv" into a cast, and in_conversion is set
// while a conversion operator's type is read.
bool has_code(const demangle_node *op, const char *code) {
  return op->kind == operator_ref && op->u.op->code[0] == code[0] && op->u.op->code[1] == code[1];
}

// A builtin may have no name, and a string_view must not be built from a null pointer, hence the
// substitute text.
bool is_nullptr_type(const demangle_node *type) {
  return type->kind == builtin_type &&
         std::string_view(type->u.builtin->name ? type->u.builtin->name : "") ==
             "decltype(nullptr)";
}

// Bisects the operator table for the code FIRST SECOND.
const operator_entry *find_operator(char first, char second) {
  // The code, if present, lies in [low, high). This holds only while the table is sorted by first
  // character and then by second, so a new entry must go in at its sorted place.
  size_t low = 0, high = demangle_operators.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    const operator_entry &entry = demangle_operators[middle];
    if (entry.code[0] == first && entry.code[1] == second)
      return &entry;
    if (first < entry.code[0] || (first == entry.code[0] && second < entry.code[1]))
      high = middle;
    else
      low = middle + 1;
  }
  return nullptr;
}

} // namespace

// Takes 'L' type value 'E' or 'L' mangled-name 'E'. "Li42E" becomes a literal of type int with the
// text "42", and "Lin5E" a negative_literal with the text "5".
demangle_node *read_literal(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok() || !accept(r, 'L'))
    return nullptr;
  // Both "_Z" and a bare "Z" work here, because read_mangled_name insists on the '_' only at the
  // top level.
  if (peek(r) == '_' || peek(r) == 'Z') {
    demangle_node *name = read_mangled_name(r, false);
    return name && accept(r, 'E') ? name : nullptr;
  }
  demangle_node *type = read_type(r);
  if (!type)
    return nullptr;
  // A null pointer literal prints as its type.
  if (is_nullptr_type(type) && accept(r, 'E'))
    return type;
  // The sign is kept in the node kind alone; the value's text starts after the 'n'.
  demangle_node_kind kind = accept(r, 'n') ? negative_literal : literal;
  const char *start = r.cursor;
  // The value is not interpreted: it is whatever stands before the next 'E'. Text that ends first
  // fails.
  while (peek(r) != 'E') {
    if (peek(r) == '\0')
      return nullptr;
    advance(r);
  }
  // A type without a value, as in "LiE", is refused; the null pointer type has already returned
  // above.
  if (r.cursor == start)
    return nullptr;
  demangle_node *value = set_name_node(r, start, int(r.cursor - start));
  advance(r); // the 'E'
  return new_demangle_node(r, kind, type, value);
}

// Reads a vendor operator, a "cv" operator with its type, or a two-character code from the table.
// In "v23foo" the digit 2 is the operand count and "3foo" the name.
demangle_node *read_operator(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  char first = peek(r);
  char second = first ? peek(r, 1) : '\0';
  if (first == 'v' && is_digit_char(second)) {
    advance(r, 2);
    return set_vendor_operator_node(r, second - '0', read_source_name(r));
  }
  if (first == 'c' && second == 'v') {
    advance(r, 2);
    // Outside an expression "cv" names a conversion operator; inside one,
    // a cast.
    flag_scope conversion(r.in_conversion, !r.in_expression);
    // The type is read with the flag in place and the node kind is taken from the same flag, so
    // the two agree on whether this is a conversion or a cast.
    demangle_node *type = read_type(r);
    return new_demangle_node(r, r.in_conversion ? conversion_operator : cast_operator, type,
                             nullptr);
  }
  const operator_entry *entry = find_operator(first, second);
  if (!entry)
    return nullptr;
  advance(r, 2);
  return new_operator_node(r, entry);
}

// The way into an expression from outside one: without the flag a "cv" inside would be read as a
// conversion operator.
demangle_node *read_expression_unit(demangle_reader &r) {
  flag_scope expression(r.in_expression, true);
  return read_expression(r);
}

// Reads expressions up to TERMINATOR, which it consumes. An empty list is one argument_list node
// without children, so that null can mean failure alone.
demangle_node *read_expression_list(demangle_reader &r, char terminator) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  if (accept(r, terminator))
    return new_demangle_node(r, argument_list, nullptr, nullptr);
  right_linked_list list;
  do {
    demangle_node *link = new_demangle_node(r, argument_list, read_expression_unit(r), nullptr);
    // An expression that failed sinks the whole list, so a link without a left child occurs only
    // as the empty list.
    if (!link || !link->left())
      return nullptr;
    list.append(link);
  } while (!accept(r, terminator));
  return list.first();
}

namespace {

// "sr" and its qualifier, then the unqualified name; the cursor after "sr".
demangle_node *read_unresolved_name(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  char c = peek(r);
  demangle_node *qualifier;
  // Mode 0 forces the old grammar. Otherwise a character that can begin a prefix selects the newer
  // one, and the -1 leaves a record in the reader that this choice was made.
  if (r.unresolved_name_mode != 0 &&
      (is_digit_char(c) || is_lower_char(c) || c == 'C' || c == 'U' || c == 'L')) {
    r.unresolved_name_mode = -1;
    // The prefix's components add no substitutions here. read_prefix stops in front of its closing
    // 'E', which the next line consumes.
    qualifier = read_prefix(r, false);
    accept(r, 'E');
  } else {
    // The old grammar: a type directly followed by the name.
    qualifier = read_type(r);
  }
  if (!qualifier)
    return nullptr;
  // The qualifier goes in as the scope, so template arguments that follow wrap the whole qualified
  // name.
  demangle_node *name = read_unqualified_name(r, qualifier, nullptr);
  if (name && accept(r, 'I'))
    name = new_demangle_node(r, template_instance, name, read_template_args(r));
  return name;
}

// Index 0 is "fpT", 1 is "fp_", and a number counts on from 2, so "fp0_" gives 2 and "fp3_" gives
// 5.
demangle_node *read_function_param(demangle_reader &r) {
  int64_t index;
  if (accept(r, 'T')) {
    index = 0;
  } else if (accept(r, '_')) {
    index = 1;
  } else {
    // A sign is refused up front, since read_number turns "n0" into 0, which would pass the range
    // test.
    if (peek(r) == 'n')
      return nullptr;
    int number = read_number(r);
    // Formed in 64 bits; an index beyond 32 bits would not print.
    if (number < 0 || int64_t(number) + 2 > INT32_MAX || !accept(r, '_'))
      return nullptr;
    index = int64_t(number) + 2;
  }
  return new_number_node(r, function_param_ref, index);
}

demangle_node *read_braced_init_list(demangle_reader &r, bool typed) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *type = nullptr;
  if (typed) {
    type = read_type(r);
    if (!type)
      return nullptr;
  }
  if (remaining(r) < 2)
    return nullptr;
  return new_demangle_node(r, braced_init_list, type, read_expression_list(r, 'E'));
}

// An unqualified name, with template arguments when 'I' follows.
demangle_node *read_name_with_arguments(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *name = read_unqualified_name(r, nullptr, nullptr);
  if (name && accept(r, 'I'))
    name = new_demangle_node(r, template_instance, name, read_template_args(r));
  return name;
}

// For "pp" and "mm" a following '_' marks the prefix form; without it the operator is a suffix.
demangle_node *read_unary_operation(demangle_reader &r, demangle_node *op) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  bool suffix = false;
  if (has_code(op, "pp") || has_code(op, "mm"))
    suffix = !accept(r, '_');
  demangle_node *operand;
  // A cast followed by '_' takes a list of any length up to 'E'; otherwise it takes a single
  // expression.
  if (op->kind == cast_operator && accept(r, '_'))
    operand = read_expression_list(r, 'E');
  else if (has_code(op, "sP"))
    operand = read_template_args(r);
  else
    operand = read_expression(r);
  // The suffix form is recorded by the tree's shape: a binary_operands node holding the same
  // operand twice.
  if (suffix)
    operand = new_demangle_node(r, binary_operands, operand, operand);
  return new_demangle_node(r, unary_expression, op, operand);
}

demangle_node *read_binary_operation(demangle_reader &r, demangle_node *op) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  // Vendor operators become expressions with no operand or one only, so from here on the operator
  // comes from the table.
  if (op->kind == vendor_operator)
    return nullptr;
  demangle_node *left;
  // The first operand is not always an expression: the named casts take a type, the folds "fl" and
  // "fr" the folded operator, and "di" a field name.
  if (has_code(op, "sc") || has_code(op, "dc") || has_code(op, "cc") || has_code(op, "rc"))
    left = read_type(r);
  else if (has_code(op, "fl") || has_code(op, "fr"))
    left = read_operator(r);
  else if (has_code(op, "di"))
    left = read_unqualified_name(r, nullptr, nullptr);
  else
    left = read_expression(r);
  if (!left)
    return nullptr;
  demangle_node *right;
  if (has_code(op, "cl"))
    right = read_expression_list(r, 'E');
  else if ((has_code(op, "dt") || has_code(op, "pt")) && !at_pair(r, 'g', 's') &&
           !at_pair(r, 's', 'r'))
    right = read_name_with_arguments(r);
  else
    right = read_expression(r);
  return new_demangle_node(r, binary_expression, op,
                           new_demangle_node(r, binary_operands, left, right));
}

demangle_node *read_ternary_operation(demangle_reader &r, demangle_node *op) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *first, *second, *third;
  if (op->kind != operator_ref)
    return nullptr;
  // For the folds "fL" and "fR" the first operand is the folded operator, followed by the two
  // expressions.
  if (has_code(op, "qu") || has_code(op, "dX") || has_code(op, "fL") || has_code(op, "fR")) {
    first = has_code(op, "fL") || has_code(op, "fR") ? read_operator(r) : read_expression(r);
    if (!first)
      return nullptr;
    second = read_expression(r);
    if (!second)
      return nullptr;
    third = read_expression(r);
    if (!third)
      return nullptr;
  } else if (has_code(op, "nw") || has_code(op, "na")) {
    // A new-expression is a placement list up to '_', a type and an initializer. "nw_iE" has an
    // empty placement, type int and no initializer, so the third operand stays null.
    first = read_expression_list(r, '_');
    if (!first)
      return nullptr;
    second = read_type(r);
    if (!second)
      return nullptr;
    if (accept(r, 'E')) {
      third = nullptr;
    } else if (at_pair(r, 'p', 'i')) {
      advance(r, 2);
      third = read_expression_list(r, 'E');
      if (!third)
        return nullptr;
    } else if (at_pair(r, 'i', 'l')) {
      // The "il" is left unread, as read_expression needs it to choose the braced list.
      third = read_expression(r);
      if (!third)
        return nullptr;
    } else {
      return nullptr;
    }
  } else {
    return nullptr;
  }
  // Nodes have two children, so three operands nest: the first beside a node that holds the second
  // and third.
  demangle_node *rest = new_demangle_node(r, ternary_operands_rest, second, third);
  return new_demangle_node(r, ternary_expression, op,
                           new_demangle_node(r, ternary_operands_first, first, rest));
}

demangle_node *read_operation(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *op = read_operator(r);
  if (!op)
    return nullptr;
  // The operand of "st" is a type, so it must be handled before the count sends it to
  // read_unary_operation, which would read an expression.
  if (has_code(op, "st"))
    return new_demangle_node(r, unary_expression, op, read_type(r));
  int operands;
  switch (op->kind) {
  case operator_ref:
    operands = op->u.op->operand_count;
    break;
  case vendor_operator:
    operands = op->u.vendor_operator.operand_count;
    break;
  case cast_operator:
    operands = 1;
    break;
  default:
    return nullptr; // a conversion operator is no expression
  }
  switch (operands) {
  case 0:
    return new_demangle_node(r, nullary_expression, op, nullptr);
  case 1:
    return read_unary_operation(r, op);
  case 2:
    return read_binary_operation(r, op);
  case 3:
    return read_ternary_operation(r, op);
  default:
    return nullptr;
  }
}

} // namespace

// The two-letter forms tested here must come before read_operation, which would look their letters
// up as operator codes.
demangle_node *read_expression(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  char c = peek(r), next = peek(r, 1);
  if (c == 'L')
    return read_literal(r);
  if (c == 'T')
    return read_template_param(r);
  if (c == 's' && next == 'r') {
    advance(r, 2);
    return read_unresolved_name(r);
  }
  if (c == 's' && next == 'p') {
    // A run of pack expansions is taken in a loop: a long one costs no stack.
    size_t count = 0;
    for (; at_pair(r, 's', 'p'); ++count)
      advance(r, 2);
    demangle_node *expression = read_expression(r);
    // Each "sp" counted adds one wrapper: "spspT_" ends as two pack_expansion nodes around one
    // template_param_ref.
    while (expression && count-- > 0)
      expression = new_demangle_node(r, pack_expansion, expression, nullptr);
    return expression;
  }
  if (c == 'f' && next == 'p') {
    advance(r, 2);
    return read_function_param(r);
  }
  if (is_digit_char(c) || (c == 'o' && next == 'n')) {
    if (c == 'o')
      advance(r, 2);
    return read_name_with_arguments(r);
  }
  if ((c == 'i' || c == 't') && next == 'l') {
    advance(r, 2);
    return read_braced_init_list(r, c == 't');
  }
  if (c == 'u') {
    advance(r);
    demangle_node *name = read_source_name(r);
    if (!name)
      return nullptr;
    return new_demangle_node(r, vendor_expression, name, read_template_args(r));
  }
  return read_operation(r);
}

} // namespace demangle_rules
