// The #if expression evaluator: an operator-precedence loop over an
// explicit stack, so that deep parenthesis nesting costs memory, not
// recursion.

#include "libpreproc/directives-internal.h"
#include "libpreproc/expr-internal.h"

#include "portability/alloc-or-die.h"

#include <cstdlib>

// Evaluates a directive's condition or an #embed parameter by operator precedence. Each stack
// entry pairs an operator with the value to its right, so 1 + 2 * 3 stands as end-of-line with 1,
// + with 2, * with 3. The loop in run stores operands in the top entry and calls reduce before it
// pushes the next operator; reduce folds entries downward through reduce_one. The stack and the
// skip and nesting counters live in reader->expr, so _cpp_init_op_stack must come before the first
// evaluation.
struct cpp_expr_op {
  // Set for each pushed operator but not for the bottom entry, so code must check op before it
  // reads this.
  const cpp_token *token;
  cpp_wide_number value;
  // Holds the operator's place when the entry is pushed and the operand's once that has been read
  // or reduced.
  location_t loc;
  std::uint32_t op;
};

namespace {

// The operator kinds end with CPP_LESS_EQ at index 26 of op_table, and run rejects higher kinds,
// so these two cannot clash with a token.
constexpr std::uint32_t OP_UPLUS = 27;
constexpr std::uint32_t OP_UMINUS = 28;
constexpr unsigned initial_stack_size = 20;

// NO_L_OPERAND marks prefix operators, LEFT_ASSOC makes an equal priority reduce first, and
// CHECK_PROMOTION asks for the warning about operands of mixed signedness.
constexpr unsigned char NO_L_OPERAND = 1, LEFT_ASSOC = 2, CHECK_PROMOTION = 4;

struct op_info {
  unsigned char priority;
  unsigned char flags;
};

// By operator kind; 27 and 28 are unary plus and minus.
constexpr op_info op_table[29] = {
    {0, 0},                                // =
    {16, NO_L_OPERAND},                    // !
    {12, LEFT_ASSOC | CHECK_PROMOTION},    // >
    {12, LEFT_ASSOC | CHECK_PROMOTION},    // <
    {14, LEFT_ASSOC | CHECK_PROMOTION},    // +
    {14, LEFT_ASSOC | CHECK_PROMOTION},    // -
    {15, LEFT_ASSOC | CHECK_PROMOTION},    // *
    {15, LEFT_ASSOC | CHECK_PROMOTION},    // /
    {15, LEFT_ASSOC | CHECK_PROMOTION},    // %
    {9, LEFT_ASSOC | CHECK_PROMOTION},     // &
    {7, LEFT_ASSOC | CHECK_PROMOTION},     // |
    {8, LEFT_ASSOC | CHECK_PROMOTION},     // ^
    {13, LEFT_ASSOC},                      // >>
    {13, LEFT_ASSOC},                      // <<
    {16, NO_L_OPERAND},                    // ~
    {6, LEFT_ASSOC},                       // &&
    {5, LEFT_ASSOC},                       // ||
    {4, 0},                                // ?
    {4, LEFT_ASSOC | CHECK_PROMOTION},     // :
    {4, LEFT_ASSOC},                       // ,
    {1, NO_L_OPERAND},                     // (
    {0, 0},                                // )
    {0, 0},                                // end of line
    {11, LEFT_ASSOC},                      // ==
    {11, LEFT_ASSOC},                      // !=
    {12, LEFT_ASSOC | CHECK_PROMOTION},    // >=
    {12, LEFT_ASSOC | CHECK_PROMOTION},    // <=
    {16, NO_L_OPERAND},                    // unary +
    {16, NO_L_OPERAND},                    // unary -
};

bool is_char_kind(cpp_token_kind kind) {
  return kind == CPP_CHAR || kind == CPP_WCHAR || kind == CPP_CHAR16 || kind == CPP_CHAR32 ||
         kind == CPP_UTF8CHAR;
}

// The value is signed, so a comparison or defined result does not turn a later operation unsigned.
cpp_wide_number small_value(bool truth) {
  return {0, truth ? 1u : 0u, false, false};
}

const char *spelling(cpp_preprocessor *reader, const cpp_token *token) {
  return reinterpret_cast<const char *>(cpp_token_text(reader, *token));
}

const char *op_spelling(std::uint32_t op) {
  // The unary operators are not token kinds, so they must be caught before the lookup in the
  // table, which is indexed by kind.
  if (op == OP_UPLUS)
    return "+";
  if (op == OP_UMINUS)
    return "-";
  return cpp_token_kinds[op].spelling;
}

// Serves one evaluation only: run resets the counters in reader->expr, but not the two flags kept
// here.
class evaluator {
public:
  evaluator(cpp_preprocessor *reader, const char *directive_name)
      : m_reader(reader), m_directive_name(directive_name),
        m_precision(reader->opts.precision) {}

  // False after an error; *RESULT receives the bottom value.
  bool run(const cpp_token *opening, cpp_wide_number *result);
  // Whether an #embed parameter's literal was too large for any type: the
  // value is then not what was written, and that one error says so.
  bool operand_too_large() const { return m_operand_too_large; }

private:
  cpp_preprocessor *m_reader;
  const char *m_directive_name;
  std::size_t m_precision;
  // Set by reduce when the parenthesis around an #embed parameter closes, so that run stops
  // without reading past it.
  bool m_embed_done = false;
  bool m_operand_too_large = false;

  cpp_wide_number eval_token(const cpp_token *token, location_t loc);
  cpp_wide_number eval_number(const cpp_token *token, location_t loc);
  cpp_wide_number parse_defined();
  cpp_expr_op *reduce(cpp_expr_op *top, std::uint32_t op);
  bool reduce_one(cpp_expr_op *&top);
  void check_promotion(const cpp_expr_op *op);
  // A counter, not a flag, because skipped operands nest: in 0 && (0 && x) both operators raise
  // it, and each lowers it again when it is reduced.
  bool skipping() const { return m_reader->expr.skip_evaluation != 0; }
  void error_at(location_t loc, const char *message, const char *argument) {
    cpp_report_error_at(m_reader, CPP_DL_ERROR, loc, message, argument);
  }
};

// A floating, imaginary or otherwise unusable number yields a signed 0 and the evaluation goes on;
// the error message is the only trace of it.
cpp_wide_number evaluator::eval_number(const cpp_token *token, location_t loc) {
  cpp_preprocessor *reader = m_reader;
  const std::uint32_t flags = cpp_classify_number(reader, *token, nullptr, loc);
  if (flags & CPP_NUM_USERDEF)
    cpp_report_error_at(reader, CPP_DL_ERROR, loc,
                        "user-defined literal in preprocessor expression");
  switch (flags & CPP_NUM_CATEGORY) {
  case CPP_NUM_FLOATING:
    cpp_report_error_at(reader, CPP_DL_ERROR, loc,
                        "floating constant in preprocessor expression");
    break;
  case CPP_NUM_INTEGER:
    if (!(flags & CPP_NUM_IMAGINARY)) {
      const cpp_wide_number value = cpp_interpret_integer(reader, *token, flags);
      // Truncated, it would stand for another size: an #embed parameter
      // needs the value written.
      if (value.overflowed && !(flags & CPP_NUM_USERDEF) && reader->state.directive_mode == 3 &&
          !skipping()) {
        cpp_report_error_at(reader, CPP_DL_ERROR, loc, "too large embed parameter operand");
        // Makes _cpp_evaluate_condition return 1 without looking at the truncated value, which
        // could otherwise draw a second error.
        m_operand_too_large = true;
      }
      return value;
    }
    cpp_report_error_at(reader, CPP_DL_ERROR, loc,
                        "imaginary number in preprocessor expression");
    break;
  default:
    break;
  }
  return small_value(false);
}

// Handles both defined X and defined(X), reading the tokens after defined itself. A malformed
// operand is reported and counts as 0, without ending the evaluation.
cpp_wide_number evaluator::parse_defined() {
  cpp_preprocessor *reader = m_reader;
  if (reader->state.directive_mode == 3)
    cpp_report_error(reader, CPP_DL_ERROR, "%<defined%> in %<#embed%> parameter");
  // Keeps the operand from being macro-expanded, since its name is what gets tested. There is a
  // single exit below so that the counter always comes down again.
  reader->state.expansion_blocked++;
  // What a `defined` that macro expansion produced means is left open by
  // the standard, so implementations differ: one from or running into an
  // expansion is worth a warning.
  bool from_expansion = reader->context != reader->base_context;
  const cpp_token *token = directive_token(reader, nullptr);
  bool paren = false;
  if (token->type == CPP_OPEN_PAREN) {
    paren = true;
    token = directive_token(reader, nullptr);
  }
  cpp_identifier_node *node = nullptr;
  if (token->type == CPP_NAME) {
    node = token->val.ident.node;
    if (paren && directive_token(reader, nullptr)->type != CPP_CLOSE_PAREN) {
      cpp_report_error(reader, CPP_DL_ERROR, "missing %<)%> after %<defined%>");
      node = nullptr;
    }
  } else {
    cpp_report_error(reader, CPP_DL_ERROR, "operator %<defined%> requires an identifier");
    if (token->flags & TOKEN_NAMED_OP)
      cpp_report_error(reader, CPP_DL_ERROR, "(%qs is an alternative token for %qs in C++)",
                       spelling(reader, token), cpp_token_kinds[token->type].spelling);
  }
  cpp_wide_number result = small_value(false);
  if (node) {
    // Checked again because reading the operand may have moved into an expansion that defined
    // itself was not part of.
    from_expansion = from_expansion || reader->context != reader->base_context;
    if (from_expansion && reader->opts.warn_defined_in_expansion)
      cpp_report_pedwarning(reader, CPP_W_EXPANSION_TO_DEFINED,
                            "this use of %<defined%> may not be portable");
    const bool defined = _cpp_test_macro_defined(reader, node, token->loc);
    // Only a candidate: run drops it unless the whole condition is a single negated defined.
    reader->expr.guard_candidate = node;
    result = small_value(defined);
  }
  reader->state.expansion_blocked--;
  return result;
}

cpp_wide_number evaluator::eval_token(const cpp_token *token, location_t loc) {
  cpp_preprocessor *reader = m_reader;
  const cpp_option_block &o = reader->opts;
  if (token->type == CPP_NUMBER)
    return eval_number(token, loc);
  if (is_char_kind(token->type)) {
    unsigned seen = 0;
    bool is_unsigned = false;
    const std::uint32_t value = cpp_evaluate_char_constant(reader, *token, &seen, &is_unsigned);
    cpp_wide_number result = {0, value, is_unsigned, false};
    // The character value is 32 bits wide, so a negative one is extended by hand: 0xFFFFFFFF
    // becomes all ones in both words and is then trimmed, giving -1 at any precision.
    if (!is_unsigned && (value & 0x80000000u)) {
      result.high = ~std::uint64_t(0);
      result.low |= ~std::uint64_t(0) << 32;
      result = wide_trim(result, m_precision);
    }
    return result;
  }
  // By now a name is defined, true or false where the option allows them, or an identifier that
  // counts as 0. The warning stays quiet in operands that are not evaluated, such as X in 0 && X.
  if (token->type == CPP_NAME) {
    cpp_identifier_node *node = token->val.ident.node;
    if (node == reader->node_defined)
      return parse_defined();
    if (o.true_false_in_if && (node == reader->node_true || node == reader->node_false))
      return small_value(node == reader->node_true);
    if (o.warn_undefined_in_if && !skipping())
      cpp_report_warning_at_line(reader, CPP_W_UNDEF, loc, 0,
                                 "%qs is not defined, evaluates to %<0%>", cpp_node_name(node));
    return small_value(false);
  }
  // An assertion.
  if (!reader->state.skipping_group) {
    // The deprecation warning is a fallback: it is tried only if the pedantic one was not
    // reported, so a use never gets both.
    if (!cpp_report_pedwarning_at_line(reader, CPP_W_PEDANTIC, loc, 0,
                                       "assertions are a WOX extension") &&
        o.warn_deprecated)
      cpp_report_warning_at_line(reader, CPP_W_DEPRECATED, loc, 0,
                                 "assertions are a deprecated extension");
  }
  // Starts at 0, so an assertion that leaves it untouched counts as false.
  std::uint32_t value = 0;
  test_assertion(reader, &value);
  return small_value(value != 0);
}

// With mixed signedness the signed side is converted to unsigned, so in -1 > 0u the left operand
// becomes the largest value and the test is true. Only the signed side can trigger a warning,
// hence the two exclusive branches. For a colon the left neighbour is the '?' entry, which holds
// the middle operand.
void evaluator::check_promotion(const cpp_expr_op *op) {
  const cpp_expr_op *left = op - 1;
  if (left->value.is_unsigned == op->value.is_unsigned)
    return;
  const char *name = op_spelling(op->op);
  if (!left->value.is_unsigned && !wide_positive(left->value, m_precision))
    cpp_report_error_at(m_reader, CPP_DL_WARNING, left->loc,
                        "the left operand of %qs changes sign when promoted", name);
  else if (!op->value.is_unsigned && !wide_positive(op->value, m_precision))
    cpp_report_error_at(m_reader, CPP_DL_WARNING, op->loc,
                        "the right operand of %qs changes sign when promoted", name);
}

// Reduces the top entry into the one below; false after an error.
bool evaluator::reduce_one(cpp_expr_op *&top) {
  cpp_preprocessor *reader = m_reader;
  const std::uint32_t op = top->op;
  // The range test comes first because op indexes op_table.
  if (op <= OP_UMINUS && (op_table[op].flags & CHECK_PROMOTION) &&
      reader->opts.warn_sign_change_in_if)
    check_promotion(top);
  cpp_expr_op *left = top - 1;
  cpp_wide_number &lhs = left->value;
  // A copy, while lhs is a reference into the entry below and is overwritten by the result.
  const cpp_wide_number rhs = top->value;
  bool arithmetic = true;
  switch (op) {
  // For prefix operators the entry below is still waiting for its operand, so its old value is
  // simply replaced and it takes over the location.
  case OP_UPLUS:
    if (reader->opts.warn_traditional && !skipping())
      cpp_report_warning(reader, CPP_W_TRADITIONAL,
                         "traditional C rejects the unary plus operator");
    lhs = rhs;
    lhs.overflowed = false;
    left->loc = top->loc;
    break;
  case OP_UMINUS:
    lhs = wide_negate(rhs, m_precision);
    left->loc = top->loc;
    break;
  case CPP_COMPL:
    lhs = wide_trim({~rhs.high, ~rhs.low, rhs.is_unsigned, false}, m_precision);
    left->loc = top->loc;
    break;
  case CPP_NOT:
    lhs = small_value(wide_zero(rhs));
    left->loc = top->loc;
    break;
  case CPP_MULT:
    lhs = wide_multiply(lhs, rhs, m_precision);
    break;
  case CPP_DIV:
  case CPP_MOD:
    if (wide_zero(rhs)) {
      // An evaluated division by zero makes the whole condition false.
      if (!skipping()) {
        cpp_report_error_at(reader, CPP_DL_ERROR, top->token->loc, "division by zero in #%s",
                            reader->state.directive_mode == 3 ? "embed" : "if");
        return false;
      }
      // In a skipped operand, as in 0 && 1 / 0, the left value stands in for the quotient, with
      // its flag cleared.
      lhs.overflowed = false;
    } else {
      lhs = wide_divide(lhs, rhs, cpp_token_kind(op), m_precision);
    }
    break;
  case CPP_GREATER:
  case CPP_LESS:
  case CPP_GREATER_EQ:
  case CPP_LESS_EQ: {
    const bool left_positive = wide_positive(lhs, m_precision);
    const bool right_positive = wide_positive(rhs, m_precision);
    bool greater, equal = lhs.high == rhs.high && lhs.low == rhs.low;
    // Two signed values of equal sign order like their bit patterns: at 8 bits, -1 is 0xFF and -2
    // is 0xFE. Only with different signs does the positive one win outright.
    if (lhs.is_unsigned || rhs.is_unsigned || left_positive == right_positive)
      greater = lhs.high > rhs.high || (lhs.high == rhs.high && lhs.low > rhs.low);
    else
      greater = left_positive;
    bool truth = op == CPP_GREATER   ? greater
                 : op == CPP_LESS    ? !greater && !equal
                 : op == CPP_GREATER_EQ ? greater || equal
                                        : !greater;
    lhs = small_value(truth);
    arithmetic = false;
    break;
  }
  case CPP_EQ_EQ:
  case CPP_NOT_EQ: {
    const bool equal = lhs.high == rhs.high && lhs.low == rhs.low;
    lhs = small_value(equal == (op == CPP_EQ_EQ));
    arithmetic = false;
    break;
  }
  case CPP_AND:
  case CPP_OR:
  case CPP_XOR: {
    const bool is_unsigned = lhs.is_unsigned || rhs.is_unsigned;
    if (op == CPP_AND)
      lhs = {lhs.high & rhs.high, lhs.low & rhs.low, is_unsigned, false};
    else if (op == CPP_OR)
      lhs = {lhs.high | rhs.high, lhs.low | rhs.low, is_unsigned, false};
    else
      lhs = {lhs.high ^ rhs.high, lhs.low ^ rhs.low, is_unsigned, false};
    break;
  }
  case CPP_AND_AND:
    // Repeats the test run made when it pushed the operator. A zero left side raised
    // skip_evaluation there, and that step is undone here, so the test must come before lhs is
    // overwritten.
    if (!wide_zero(lhs)) {
      lhs = small_value(!wide_zero(rhs));
    } else {
      reader->expr.skip_evaluation--;
      lhs = small_value(false);
    }
    arithmetic = false;
    break;
  case CPP_OR_OR:
    if (!wide_zero(lhs)) {
      // Undoes the step run took for a left side that was already true.
      reader->expr.skip_evaluation--;
      lhs = small_value(true);
    } else {
      lhs = small_value(!wide_zero(rhs));
    }
    arithmetic = false;
    break;
  case CPP_PLUS:
  case CPP_MINUS:
  case CPP_LSHIFT:
  case CPP_RSHIFT:
  case CPP_COMMA:
    lhs = wide_binary_op(reader, lhs, rhs, cpp_token_kind(op));
    break;
  // Reached when something that binds less tightly, such as the end of the line in 1 ? 2, arrives
  // before any colon.
  case CPP_QUERY:
    cpp_report_error_at(reader, CPP_DL_ERROR, top->token->loc, "%<?%> without following %<:%>");
    return false;
  case CPP_COLON: {
    // The entry below holds '?' with the middle operand; below it the
    // condition.
    top -= 2;
    const cpp_expr_op *middle = top + 1;
    const bool is_unsigned = middle->value.is_unsigned || rhs.is_unsigned;
    if (!wide_zero(top->value)) {
      // For a true condition run began skipping at the colon, so it ends here. For a false one the
      // skipping covered the middle operand and already ended at the colon.
      reader->expr.skip_evaluation--;
      top->value = middle->value;
      top->loc = middle->loc;
    } else {
      top->value = rhs;
      top->loc = (top + 2)->loc;
    }
    // Both arms decide the type, even the one not taken: 1 ? -1 : 0u gives an unsigned value with
    // the pattern of -1.
    top->value.is_unsigned = is_unsigned;
    return true;
  }
  case CPP_OPEN_PAREN:
    cpp_report_error_at(reader, CPP_DL_ERROR, top->token->loc, "missing %<)%> in expression");
    return false;
  default:
    cpp_report_error(reader, CPP_DL_ICE, "impossible operator '%u'", op);
    return false;
  }
  top--;
  // Overflow in an operand that is not evaluated is passed over, since it cannot affect the
  // result.
  if (arithmetic && top->value.overflowed && !skipping())
    cpp_report_pedwarning(reader, CPP_W_NONE, "integer overflow in preprocessor expression");
  return true;
}

// Reduces while OP binds less tightly than the top; null after an error.
cpp_expr_op *evaluator::reduce(cpp_expr_op *top, std::uint32_t op) {
  // A prefix operator has its operand still to come, so nothing before it can be reduced yet.
  if (op_table[op].flags & NO_L_OPERAND)
    return top;
  unsigned priority = op_table[op].priority;
  // Lowering the priority by one lets an equal operator reduce first. In 8 - 3 - 2 the second
  // minus compares 13 with 14, so 8 - 3 is worked out before it is pushed. For '?' the priority
  // stays 4, which leaves an earlier '?' waiting.
  if (op_table[op].flags & LEFT_ASSOC)
    priority--;
  // The bottom entry has priority 0 and no operator goes below that, so the loop cannot run off
  // the stack.
  while (priority < op_table[top->op].priority) {
    if (top->op == CPP_OPEN_PAREN) {
      if (op != CPP_CLOSE_PAREN) {
        cpp_report_error_at(m_reader, CPP_DL_ERROR, top->token->loc,
                            "missing %<)%> in expression");
        return nullptr;
      }
      // The parenthesis entry is dropped and its value handed down: in 2 * (3 + 4) the 7 moves
      // into the entry of the star.
      top--;
      top->value = (top + 1)->value;
      top->loc = (top + 1)->loc;
      m_reader->expr.condition_nesting--;
      // Being back at the bottom entry means that the outermost parenthesis has closed, which ends
      // the parameter.
      if (m_reader->state.directive_mode == 3 && top == m_reader->expr.stack) {
        m_embed_done = true;
        return top;
      }
      return top;
    }
    // The entry has to stay until the colon is reduced, because it holds the middle operand. A
    // comma may belong to that operand, as in 1 ? 2, 3 : 4, and would otherwise reduce the '?' too
    // early.
    if (top->op == CPP_QUERY && (op == CPP_COLON || op == CPP_COMMA))
      return top;
    if (!reduce_one(top))
      return nullptr;
  }
  // The loop ended without meeting an open parenthesis, so this one closes nothing.
  if (op == CPP_CLOSE_PAREN) {
    cpp_report_error(m_reader, CPP_DL_ERROR, "missing %<(%> in expression");
    return nullptr;
  }
  return top;
}

// Alternates between wanting an operand and wanting an operator. It returns false on the first
// syntax error, leaving the result unwritten and the counters as they stood, which the next run
// resets.
bool evaluator::run(const cpp_token *opening, cpp_wide_number *result) {
  cpp_preprocessor *reader = m_reader;
  cpp_expr_state &expr = reader->expr;
  expr.skip_evaluation = 0;
  expr.condition_nesting = 0;
  expr.guard_candidate = nullptr;
  cpp_expr_op *top = expr.stack;
  // The end-of-line kind has the lowest priority, so this entry stops each reduction and collects
  // the final value.
  top->op = CPP_EOF;
  top->value = small_value(false);
  // The caller has already read the opening parenthesis, so it is pushed by hand for its partner
  // to find. The stack starts with 20 entries, so this step needs no limit check.
  if (reader->state.directive_mode == 3 && opening) {
    ++top;
    top->op = CPP_OPEN_PAREN;
    top->token = opening;
    top->loc = opening->loc;
    expr.condition_nesting++;
  }
  // want_value also tells a unary plus or minus from a binary one, as only the unary form may
  // appear where an operand is due.
  bool want_value = true, leading_not = false;
  unsigned lex_count = 0;
  for (;;) {
    location_t loc;
    const cpp_token *token;
    do
      token = directive_token(reader, &loc);
    while (token->type == CPP_PADDING);
    lex_count++;
    const cpp_token_kind kind = token->type;
    std::uint32_t op;
    if (kind == CPP_NUMBER || kind == CPP_NAME || is_char_kind(kind) || kind == CPP_HASH) {
      if (!want_value) {
        error_at(loc, "missing binary operator before token %qs", spelling(reader, token));
        return false;
      }
      top->value = eval_token(token, loc);
      top->loc = loc;
      want_value = false;
      continue;
    }
    // Besides rejecting tokens that cannot occur here, this keeps op within op_table.
    if (kind == CPP_EQ || kind > CPP_LESS_EQ) {
      error_at(loc, "token %qs is not valid in preprocessor expressions",
               spelling(reader, token));
      return false;
    }
    op = kind;
    if (want_value && op == CPP_PLUS)
      op = OP_UPLUS;
    else if (want_value && op == CPP_MINUS)
      op = OP_UMINUS;
    else if (op == CPP_NOT)
      leading_not = lex_count == 1;
    else if (op == CPP_OPEN_PAREN)
      expr.condition_nesting++;

    if (op_table[op].flags & NO_L_OPERAND) {
      if (!want_value) {
        error_at(loc, "missing binary operator before token %qs", spelling(reader, token));
        return false;
      }
    } else if (want_value) {
      if (op == CPP_CLOSE_PAREN && top->op == CPP_OPEN_PAREN)
        cpp_report_error_at(reader, CPP_DL_ERROR, loc,
                            "missing expression between %<(%> and %<)%>");
      else if (op == CPP_EOF && top == expr.stack)
        cpp_report_error_at(reader, CPP_DL_ERROR, loc, "%s with no expression",
                            m_directive_name);
      else if (top->op != CPP_EOF && top->op != CPP_OPEN_PAREN)
        error_at(top->token->loc, "operator %qs has no right operand", op_spelling(top->op));
      else if (op != CPP_CLOSE_PAREN && op != CPP_EOF)
        error_at(loc, "operator %qs has no left operand", spelling(reader, token));
      if (op != CPP_CLOSE_PAREN && op != CPP_EOF)
        return false;
      // Two cases get past this: a closing parenthesis with nothing open, and a line that ends
      // right after an open one. Both are left for reduce to report.
      if ((op == CPP_CLOSE_PAREN && top->op == CPP_OPEN_PAREN) ||
          (op == CPP_EOF && top == expr.stack) ||
          (top->op != CPP_EOF && top->op != CPP_OPEN_PAREN))
        return false;
    }

    // Must come before the switch, which needs the complete left operand in top->value to decide
    // whether the next one is skipped.
    top = reduce(top, op);
    if (!top)
      return false;
    if (m_embed_done)
      break;

    switch (op) {
    case CPP_CLOSE_PAREN:
      // Nothing is pushed: the group's value already sits in the top entry and an operator has to
      // follow.
      continue;
    case CPP_OR_OR:
      if (!wide_zero(top->value))
        expr.skip_evaluation++;
      break;
    case CPP_AND_AND:
      if (wide_zero(top->value))
        expr.skip_evaluation++;
      break;
    case CPP_QUERY:
      // A false condition skips the middle operand. The raised nesting keeps the C++ comma warning
      // quiet inside it.
      if (wide_zero(top->value))
        expr.skip_evaluation++;
      expr.condition_nesting++;
      break;
    case CPP_COLON:
      if (top->op != CPP_QUERY) {
        cpp_report_error_at(reader, CPP_DL_ERROR, loc, " %<:%> without preceding %<?%>");
        return false;
      }
      // The condition is in the entry below the '?'. If it is true, skipping starts for the last
      // operand; if it is false, the skipping of the middle one ends.
      if (!wide_zero((top - 1)->value))
        expr.skip_evaluation++;
      else
        expr.skip_evaluation--;
      expr.condition_nesting--;
      break;
    default:
      break;
    }
    if (op == CPP_EOF)
      break;
    // Growing may move the whole stack, so top has to be taken from the result; the old pointer
    // would be left dangling.
    if (++top == expr.limit)
      top = _cpp_grow_op_stack(reader);
    top->op = op;
    top->token = token;
    top->loc = loc;
    want_value = true;
  }
  // Tokens read by parse_defined are not counted, so both !defined X and !defined(X) come to
  // three: the negation, defined and the end of the line. Any other shape drops the candidate.
  if (!(leading_not && lex_count == 3))
    expr.guard_candidate = nullptr;
  if (top != expr.stack) {
    cpp_report_error_at(reader, CPP_DL_ICE, top->loc, "unbalanced stack in %s",
                        m_directive_name);
    return false;
  }
  *result = top->value;
  return true;
}

} // namespace

// Capacity goes from 20 to 60 to 140. Returns the first new entry, which is where the caller's top
// had just stepped, and invalidates pointers into the old stack.
cpp_expr_op *_cpp_grow_op_stack(cpp_preprocessor *reader) {
  const std::size_t old = std::size_t(reader->expr.limit - reader->expr.stack);
  const std::size_t size = old * 2 + initial_stack_size;
  reader->expr.stack =
      static_cast<cpp_expr_op *>(realloc_or_die(reader->expr.stack, size * sizeof(cpp_expr_op)));
  reader->expr.limit = reader->expr.stack + size;
  return reader->expr.stack + old;
}

// The limit points one past the last entry. A stack already held by the reader would leak, so free
// it first.
void _cpp_init_op_stack(cpp_preprocessor *reader) {
  reader->expr.stack =
      static_cast<cpp_expr_op *>(malloc_or_die(initial_stack_size * sizeof(cpp_expr_op)));
  reader->expr.limit = reader->expr.stack + initial_stack_size;
}

// Afterwards _cpp_init_op_stack has to run again before any evaluation, since run writes to the
// bottom entry at once.
void _cpp_free_op_stack(cpp_preprocessor *reader) {
  std::free(reader->expr.stack);
  reader->expr.stack = reader->expr.limit = nullptr;
}

// For a condition the result is 0 or 1; for an #embed parameter it is the value itself. A failed
// run gives 0, while an operand that was read but is out of range is reported and gives 1.
std::uint64_t _cpp_evaluate_condition(cpp_preprocessor *reader, const char *directive_name,
                                      const cpp_token *opening) {
  evaluator eval(reader, directive_name);
  cpp_wide_number value;
  const bool embed = reader->state.directive_mode == 3;
  if (!eval.run(opening, &value)) {
    // A condition that failed halfway may have recorded a name already, which must not remain as a
    // guard.
    reader->expr.guard_candidate = nullptr;
    return 0;
  }
  if (!embed)
    return wide_zero(value) ? 0 : 1;
  if (eval.operand_too_large())
    return 1;
  if (wide_zero(value))
    return 0;
  // Comes before the high word test because a negative value at more than 64 bits has bits there
  // too and would be called too large instead.
  if (!value.is_unsigned && !wide_positive(value, reader->opts.precision)) {
    cpp_report_error(reader, CPP_DL_ERROR, "negative embed parameter operand");
    return 1;
  }
  if (value.high) {
    cpp_report_error(reader, CPP_DL_ERROR, "too large embed parameter operand");
    return 1;
  }
  return value.low;
}
