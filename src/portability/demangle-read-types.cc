// The demangler's reader for types, qualifiers, function types, parameter
// lists and template arguments.
#include "portability/demangle-rules.h"

namespace demangle_rules {

namespace {

// Needs two characters of look-ahead, because 'D' also opens plain types such as "Dn" and "Dp".
// The codes x, o, O and w are not among those read_d_type handles, so testing for qualifiers first
// takes nothing away from it.
bool starts_with_qualifier(const demangle_reader &r) {
  char c = peek(r);
  if (c == 'r' || c == 'V' || c == 'K')
    return true;
  char next = peek(r, 1);
  return c == 'D' && (next == 'x' || next == 'o' || next == 'O' || next == 'w');
}

// Kinds other than the three cv kinds pass through unchanged: a chain can also hold noexcept,
// throw and transaction_safe nodes, which read_one_qualifier creates as member kinds from the
// start.
demangle_node_kind as_member_qualifier(demangle_node_kind kind) {
  switch (kind) {
  case restrict_qualified:
    return restrict_member;
  case volatile_qualified:
    return volatile_member;
  case const_qualified:
    return const_member;
  default:
    return kind;
  }
}

// One qualifier at the cursor, without its qualified thing.
demangle_node *read_one_qualifier(demangle_reader &r, bool member) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  // Relies on the caller having tested starts_with_qualifier: any first letter other than r, V or
  // K is then 'D', and the second switch reads its code.
  char c = peek(r);
  advance(r);
  switch (c) {
  case 'r':
    return new_demangle_node(r, member ? restrict_member : restrict_qualified, nullptr, nullptr);
  case 'V':
    return new_demangle_node(r, member ? volatile_member : volatile_qualified, nullptr, nullptr);
  case 'K':
    return new_demangle_node(r, member ? const_member : const_qualified, nullptr, nullptr);
  default:
    break;
  }
  char code = peek(r);
  advance(r);
  switch (code) {
  case 'x':
    return new_demangle_node(r, transaction_safe_member, nullptr, nullptr);
  case 'o':
    return new_demangle_node(r, noexcept_member, nullptr, nullptr);
  // The condition goes into the right child because the left one is the link that read_qualifiers
  // fills with the next qualifier or the qualified type. The throw list below is placed the same
  // way.
  case 'O': {
    demangle_node *condition = read_expression_unit(r);
    if (!condition || !accept(r, 'E'))
      return nullptr;
    return new_demangle_node(r, noexcept_member, nullptr, condition);
  }
  default: { // 'w'
    demangle_node *types = read_parameter_types(r);
    if (!types || !accept(r, 'E'))
      return nullptr;
    return new_demangle_node(r, throw_member, nullptr, types);
  }
  }
}

} // namespace

// Builds a chain through the left children, outermost qualifier first, and leaves slot at the
// place where the qualified thing belongs. For "VK" the head is the volatile node, its left child
// the const node, and slot addresses the const node's left child. With no qualifier the call still
// succeeds and slot addresses chain->head itself, so storing through slot works without a special
// case, but a chain in that state must not be copied.
bool read_qualifiers(demangle_reader &r, bool member, qualifier_chain *chain) {
  rule_guard guard(r);
  if (!guard.ok())
    return false;
  chain->head = nullptr;
  chain->slot = &chain->head;
  while (starts_with_qualifier(r)) {
    demangle_node *node = read_one_qualifier(r, member);
    if (!node)
      return false;
    *chain->slot = node;
    chain->slot = &node->u.children.left;
  }
  // Qualifiers in front of a function type belong to its implicit object.
  if (!member && peek(r) == 'F')
    for (demangle_node *node = chain->head; node; node = node->left())
      node->kind = as_member_qualifier(node->kind);
  return true;
}

namespace {

// Qualifiers, then the qualified type; a ref-qualifier of a function type
// moves outside so that it prints after the cv-qualifiers.
demangle_node *read_qualified_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  qualifier_chain chain;
  if (!read_qualifiers(r, false, &chain))
    return nullptr;
  // A function type is read directly because read_type would also enter the unqualified function
  // type in the substitution table. Only the qualified whole may be a candidate here.
  demangle_node *inner = peek(r) == 'F' ? read_function_type(r) : read_type(r);
  if (!inner)
    return nullptr;
  demangle_node *outer = chain.head;
  if (inner->kind == lvalue_ref_member || inner->kind == rvalue_ref_member) {
    *chain.slot = inner->left();
    // Must follow the store through slot, which still needs the old left child; in the other order
    // the chain would point back to its own head. For "KFvvRE" the result is lvalue_ref_member
    // over const_member over the function type.
    inner->u.children.left = chain.head;
    outer = inner;
  } else {
    *chain.slot = inner;
  }
  // The run of qualifiers counts as one candidate: "VKi" adds a single entry for the whole type,
  // none for "Ki" alone.
  return add_substitution(r, outer) ? outer : nullptr;
}

// NODE once added to the substitution table; null when it is null or the
// table is full.
demangle_node *as_candidate(demangle_reader &r, demangle_node *node) {
  return node && add_substitution(r, node) ? node : nullptr;
}

// The letter becomes an index into demangle_builtins in read_type, 'a' being 0 and 'i' being 8. Of
// the letters left out, 'r' is a qualifier and 'u' starts a vendor type.
bool is_builtin_letter(char c) {
  return is_lower_char(c) && c != 'k' && c != 'p' && c != 'q' && c != 'r' && c != 'u';
}

demangle_node *read_vendor_type(demangle_reader &r) {
  advance(r); // 'u'
  return new_demangle_node(r, vendor_type, read_source_name(r), nullptr);
}

// Accepts three forms: "A_i" has no dimension and keeps a null left child, "A10_i" has a literal
// one, and anything else before the second '_' is read as an expression.
demangle_node *read_array_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  advance(r); // 'A'
  demangle_node *dimension = nullptr;
  if (!accept(r, '_')) {
    if (is_digit_char(peek(r))) {
      const char *start = r.cursor;
      while (is_digit_char(peek(r)))
        advance(r);
      // The digits are kept as text and not converted, so a large dimension cannot overflow an
      // integer.
      dimension = set_name_node(r, start, int(r.cursor - start));
    } else {
      dimension = read_expression_unit(r);
    }
    if (!dimension || !accept(r, '_'))
      return nullptr;
  }
  return new_demangle_node(r, array_type, dimension, read_type(r));
}

demangle_node *read_member_pointer_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  advance(r); // 'M'
  // Read in a statement of its own because both reads move the cursor and C++ does not fix the
  // order in which function arguments are evaluated. The class comes first in the text, then the
  // member's type.
  demangle_node *class_type = read_type(r);
  if (!class_type)
    return nullptr;
  return new_demangle_node(r, member_pointer_type, class_type, read_type(r));
}

// 'T' and its template arguments when 'I' follows; adds its candidates.
demangle_node *read_template_param_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *reference = read_template_param(r);
  if (!reference)
    return nullptr;
  if (peek(r) != 'I')
    return add_substitution(r, reference) ? reference : nullptr;
  if (r.in_conversion) {
    // The arguments may belong to the conversion operator's name rather
    // than to this parameter: only a second 'I' after them settles it.
    const char *cursor = r.cursor;
    // The attempt is undone by restoring the cursor and the two pool counts, which drops the nodes
    // and substitutions it added. If the counts stayed, later substitution references would
    // resolve to the wrong entries. rules_left is not wound back here, so a discarded attempt
    // still uses up rule budget.
    size_t nodes_used = r.nodes_used, substitutions_used = r.substitutions_used;
    advance(r);
    demangle_node *arguments = read_template_args(r);
    // In "cvT_IiEv" no 'I' follows the arguments, so they are the operator's own and the cursor
    // goes back to the first 'I' for the caller to read. In "cvT_IiEIcE" the first list belongs to
    // the parameter and the second to the operator.
    if (!arguments || peek(r) != 'I') {
      r.cursor = cursor;
      r.nodes_used = nodes_used;
      r.substitutions_used = substitutions_used;
      return add_substitution(r, reference) ? reference : nullptr;
    }
    if (!add_substitution(r, reference))
      return nullptr;
    demangle_node *instance = new_demangle_node(r, template_instance, reference, arguments);
    return add_substitution(r, instance) ? instance : nullptr;
  }
  // The parameter is entered before its arguments are read, so its index precedes those the
  // arguments add. The finished instance comes last.
  if (!add_substitution(r, reference))
    return nullptr;
  advance(r);
  demangle_node *instance =
      new_demangle_node(r, template_instance, reference, read_template_args(r));
  return add_substitution(r, instance) ? instance : nullptr;
}

demangle_node *read_vendor_qualified_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  advance(r); // 'U'
  demangle_node *qualifier = read_source_name(r);
  if (qualifier && accept(r, 'I'))
    qualifier = new_demangle_node(r, template_instance, qualifier, read_template_args(r));
  if (!qualifier)
    return nullptr;
  // The qualifier is read first but stored on the right; the type it applies to is the left child.
  return new_demangle_node(r, vendor_qualified, read_type(r), qualifier);
}

// "DF" N then 'b' (N = 16), 'x' or '_', the cursor after the "DF".
demangle_node *read_float_n_type(demangle_reader &r) {
  // "DF16b" gives bfloat16, while 'b' after any other width fails. "DF32_" and "DF32x" share one
  // builtin entry and differ only in the suffix passed to the node.
  int width = read_number(r);
  char code = peek(r);
  if (code != 'b' && code != 'x' && code != '_')
    return nullptr;
  advance(r);
  if (code == 'b')
    return width == 16 ? new_builtin_node(r, &demangle_builtins[builtin_bfloat16]) : nullptr;
  // The width is kept in 16 bits; one that does not fit would print as
  // another width.
  if (width < 0 || width > UINT16_MAX)
    return nullptr;
  // Without the range check above, the cast would turn a width of 70000 into 4464.
  return new_float_n_node(r, &demangle_builtins[builtin_float_n], uint16_t(width),
                          code == 'x' ? 'x' : '\0');
}

demangle_node *read_vector_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *dimension;
  // A '_' right after "Dv" announces an expression as the dimension; otherwise a number is
  // expected, as in "Dv4_f". Both forms need a '_' before the element type.
  if (accept(r, '_'))
    dimension = read_expression_unit(r);
  else
    dimension = new_number_node(r, number, read_number(r));
  if (!dimension || !accept(r, '_'))
    return nullptr;
  return new_demangle_node(r, vector_type, dimension, read_type(r));
}

// The 'D' types; of them only decltype, pack expansions and vectors are
// substitution candidates.
demangle_node *read_d_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  char code = peek(r, 1);
  if (code == '\0')
    return nullptr;
  // Skips the 'D' and its code together, so the readers called below start after both. A missing
  // code has already failed by then.
  advance(r, 2);
  switch (code) {
  case 'T':
  case 't': {
    demangle_node *expression = read_expression_unit(r);
    if (!expression || !accept(r, 'E'))
      return nullptr;
    return as_candidate(r, new_demangle_node(r, decltype_of, expression, nullptr));
  }
  case 'p':
    return as_candidate(r, new_demangle_node(r, pack_expansion, read_type(r), nullptr));
  case 'a':
    // The length is passed separately and has to match the literal, here and in the next case.
    return set_name_node(r, "auto", 4);
  case 'c':
    return set_name_node(r, "decltype(auto)", 14);
  case 'f':
    return new_builtin_node(r, &demangle_builtins[builtin_decimal32]);
  case 'd':
    return new_builtin_node(r, &demangle_builtins[builtin_decimal64]);
  case 'e':
    return new_builtin_node(r, &demangle_builtins[builtin_decimal128]);
  case 'h':
    return new_builtin_node(r, &demangle_builtins[builtin_half]);
  case 'u':
    return new_builtin_node(r, &demangle_builtins[builtin_char8]);
  case 's':
    return new_builtin_node(r, &demangle_builtins[builtin_char16]);
  case 'i':
    return new_builtin_node(r, &demangle_builtins[builtin_char32]);
  case 'n':
    return new_builtin_node(r, &demangle_builtins[builtin_nullptr]);
  case 'F':
    return read_float_n_type(r);
  case 'v':
    return as_candidate(r, read_vector_type(r));
  default:
    return nullptr;
  }
}

// Must agree with kind_of_type_modifier and with the case labels in read_type: a letter added only
// here would be taken for an imaginary mark.
bool is_type_modifier(char c) {
  return c == 'O' || c == 'P' || c == 'R' || c == 'C' || c == 'G';
}

demangle_node_kind kind_of_type_modifier(char c) {
  switch (c) {
  case 'O':
    return rvalue_reference_to;
  case 'P':
    return pointer_to;
  case 'R':
    return lvalue_reference_to;
  case 'C':
    return complex_of;
  default:
    return imaginary_of; // 'G'
  }
}

// Wraps TYPE in the COUNT marks of RUN, innermost (last) first, and adds
// each wrapped type to the substitution table, as a recursive reading would.
demangle_node *wrap_type_modifiers(demangle_reader &r, const char *run, size_t count,
                                   demangle_node *type) {
  // For "RPi" the run is "RP" and TYPE is int: 'P' is applied first and gives int*, then 'R' gives
  // int*&, and the table receives them in that order. A null TYPE skips the loop and is returned
  // as the failure.
  while (type && count > 0) {
    type = new_demangle_node(r, kind_of_type_modifier(run[--count]), type, nullptr);
    if (!add_substitution(r, type))
      return nullptr;
  }
  return type;
}

} // namespace

// Kept to a plain dispatch: every nested type passes through here, so its
// frame is what deep input costs in stack.
demangle_node *read_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  // Has to come before the switch, where "Do", "Dx", "DO" and "Dw" would reach read_d_type and
  // fail.
  if (starts_with_qualifier(r))
    return read_qualified_type(r);
  char c = peek(r);
  if (is_builtin_letter(c)) {
    advance(r);
    // Builtin types are returned without a substitution entry; adding one would shift the index of
    // every later candidate.
    return new_builtin_node(r, &demangle_builtins[size_t(c - 'a')]);
  }
  switch (c) {
  case 'u':
    return as_candidate(r, read_vendor_type(r));
  case 'F':
    return as_candidate(r, read_function_type(r));
  case 'A':
    return as_candidate(r, read_array_type(r));
  case 'M':
    return as_candidate(r, read_member_pointer_type(r));
  case 'T':
    // Not wrapped in as_candidate, since this rule makes its own entries and may add two of them.
    return read_template_param_type(r);
  case 'O':
  case 'P':
  case 'R':
  case 'C':
  case 'G': {
    // A run of pointer, reference, complex and imaginary marks is taken in
    // a loop, so a long chain costs one frame.
    const char *run = r.cursor;
    while (is_type_modifier(peek(r)))
      advance(r);
    size_t count = size_t(r.cursor - run);
    // The nested read starts at the first character that is not a mark. A qualifier ends the run,
    // so "PKPc" is read as two runs with a qualified type between them.
    return wrap_type_modifiers(r, run, count, read_type(r));
  }
  case 'U':
    // A digit starts the length of a vendor qualifier's name; any other character after 'U' is
    // left to the unqualified-name rule.
    if (is_digit_char(peek(r, 1)))
      return as_candidate(r, read_vendor_qualified_type(r));
    return as_candidate(r, read_unqualified_name(r, nullptr, nullptr));
  case 'D':
    return read_d_type(r);
  default:
    return read_name(r, true);
  }
}

demangle_node *read_function_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  // Option bit 0x40000 lifts only this limit; the rule guard above still applies. The counter
  // holds the enclosing function types and the test is "greater than", so 2049 levels are
  // accepted, which is the "+ 1" in demangle_max_rule_depth.
  if (!(r.options & 0x40000) && r.function_type_depth > demangle_max_function_type_nesting)
    return nullptr;
  // The destructor lowers the counter on every return below. It is created after the limit test,
  // so a refused level is never counted.
  struct nesting {
    int &depth;
    explicit nesting(int &d) : depth(d) { ++depth; }
    ~nesting() { --depth; }
  } nested(r.function_type_depth);
  if (!accept(r, 'F'))
    return nullptr;
  // The optional 'Y' (extern "C") is consumed and leaves no trace in the tree.
  accept(r, 'Y');
  demangle_node *type = read_bare_function_type(r, true);
  if (!type)
    return nullptr;
  if (peek(r) == 'R' || peek(r) == 'O') {
    type =
        new_demangle_node(r, peek(r) == 'R' ? lvalue_ref_member : rvalue_ref_member, type, nullptr);
    // The mark is skipped only now because the node's kind was chosen by peeking at it.
    advance(r);
  }
  return type && accept(r, 'E') ? type : nullptr;
}

demangle_node *read_bare_function_type(demangle_reader &r, bool has_return_type) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  // A 'J' states that a return type is present and overrides what the caller passed.
  if (accept(r, 'J'))
    has_return_type = true;
  demangle_node *return_type = nullptr;
  if (has_return_type) {
    return_type = read_type(r);
    if (!return_type)
      return nullptr;
  }
  demangle_node *parameters = read_parameter_types(r);
  if (!parameters)
    return nullptr;
  return new_demangle_node(r, function_type, return_type, parameters);
}

demangle_node *read_parameter_types(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  right_linked_list list;
  for (;;) {
    char c = peek(r);
    // An 'R' or 'O' directly before 'E' is the function's ref-qualifier, since a reference type
    // would need a type after it. In "FvRiE" the 'R' is followed by 'i', so it is read as the
    // parameter type int&.
    if (c == '\0' || c == 'E' || c == '.' || c == 'Q' ||
        ((c == 'R' || c == 'O') && peek(r, 1) == 'E'))
      break;
    demangle_node *type = read_type(r);
    if (!type)
      return nullptr;
    demangle_node *link = new_demangle_node(r, argument_list, type, nullptr);
    if (!link)
      return nullptr;
    list.append(link);
  }
  demangle_node *first = list.first();
  if (!first)
    return nullptr;
  // A lone void stays as one link without an element: an empty list.
  demangle_node *only = first->left();
  // Null from this rule means failure, so a function without parameters needs a link that is not
  // null. Text with no type at all, not even 'v', has already failed above.
  if (!first->right() && only->kind == builtin_type && only->u.builtin->style == void_type)
    first->u.children.left = nullptr;
  return first;
}

demangle_node *read_template_args(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  // The opening 'I' or 'J' is already consumed. An empty list yields a node without an element, so
  // callers can tell it from a failed read.
  if (accept(r, 'E'))
    return new_demangle_node(r, template_argument_list, nullptr, nullptr);
  // Names inside the arguments can replace last_name. In "N1AI1BEC1Ev" the constructor code after
  // the arguments must name A, not B, so the earlier value is put back once the list is complete.
  demangle_node *saved_last_name = r.last_name;
  right_linked_list arguments;
  while (peek(r) != 'E' && peek(r) != 'Q') {
    demangle_node *argument = read_template_arg(r);
    if (!argument)
      return nullptr;
    demangle_node *link = new_demangle_node(r, template_argument_list, argument, nullptr);
    if (!link)
      return nullptr;
    arguments.append(link);
  }
  demangle_node *list = arguments.first();
  if (accept(r, 'Q')) {
    // The constraint becomes the root, with the argument list on its left and the expression on
    // its right.
    list = new_demangle_node(r, requires_clause, list, read_expression_unit(r));
    if (!list)
      return nullptr;
  }
  if (!accept(r, 'E'))
    return nullptr;
  r.last_name = saved_last_name;
  return list;
}

demangle_node *read_template_arg(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  switch (peek(r)) {
  case 'X': {
    advance(r);
    demangle_node *expression = read_expression_unit(r);
    return expression && accept(r, 'E') ? expression : nullptr;
  }
  case 'L':
    // The cursor is still on the 'L' here, unlike the expression and pack cases, which skip their
    // opening letter first.
    return read_literal(r);
  case 'I':
  case 'J':
    advance(r);
    // A nested pack becomes one argument of the outer list, holding a list of its own.
    return read_template_args(r);
  default:
    return read_type(r);
  }
}

} // namespace demangle_rules
