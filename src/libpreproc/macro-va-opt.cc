// The __VA_OPT__ group tracker shared by definition and substitution.
#include "libpreproc/macro-va-opt.h"

// Steps m_state through one group per call. With the body __VA_OPT__(a(b)), the state goes 0, 1 at
// the name, 2 at '(', 3 at a, 4 at the inner '(', back to 3 at the inner ')', and the last ')'
// brings it to 2, which closes the group and resets it to 0.
va_opt_update va_opt_tracker::update(const cpp_token *token) {
  if (!m_variadic)
    return VAOPT_INCLUDE;
  cpp_preprocessor *reader = m_reader;
  if (is_va_opt(reader, token)) {
    if (m_state > 0) {
      cpp_report_error_at(reader, CPP_DL_ERROR, token->loc,
                          "%<__VA_OPT__%> may not appear in a %<__VA_OPT__%>");
      return VAOPT_ERROR;
    }
    m_state = 1;
    m_location = token->loc;
    m_stringify = token->flags & TOKEN_STRINGIFY_ARG;
    return VAOPT_BEGIN;
  }
  if (m_state == 1) {
    if (token->type != CPP_OPEN_PAREN) {
      cpp_report_error_at(reader, CPP_DL_ERROR, m_location,
                          "%<__VA_OPT__%> must be followed by an open parenthesis");
      return VAOPT_ERROR;
    }
    m_state = 2;
    // The argument does not change during one expansion: decide once.
    if (m_update == VAOPT_ERROR)
      m_update = !m_argument || m_argument->has_tokens() ? VAOPT_INCLUDE : VAOPT_DROP;
    return VAOPT_DROP;
  }
  if (m_state == 0)
    return VAOPT_INCLUDE;
  // First token after the group's '('. Moving to 3 before the parenthesis count below lets an
  // empty __VA_OPT__() close at once.
  if (m_state == 2) {
    if (token->type == CPP_PASTE) {
      cpp_report_error_at(reader, CPP_DL_ERROR, token->loc,
                          "'##' cannot appear at either end of __VA_OPT__");
      return VAOPT_ERROR;
    }
    m_state = 3;
  }
  // Remembers the token before this one, so that a ')' right after '##' is refused.
  const bool after_paste = m_last_was_paste;
  m_last_was_paste = token->type == CPP_PASTE;
  if (token->type == CPP_OPEN_PAREN) {
    m_state++;
  } else if (token->type == CPP_CLOSE_PAREN && --m_state == 2) {
    m_state = 0;
    if (after_paste) {
      cpp_report_error_at(reader, CPP_DL_ERROR, token->loc,
                          "'##' cannot appear at either end of __VA_OPT__");
      return VAOPT_ERROR;
    }
    return VAOPT_END;
  }
  return m_update;
}
