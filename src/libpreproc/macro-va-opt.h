// The __VA_OPT__ groups of a variadic macro's body, followed token by
// token: one tracker checks a body's structure when it is defined, another
// decides what each body token becomes when the body is substituted, so
// the two agree on where a group starts and ends.
#pragma once

#include "libpreproc/internal.h"

// What the body token given to va_opt_tracker::update becomes. VAOPT_ERROR
// is a structural error (already reported); the token is left out.
enum va_opt_update : int {
  VAOPT_ERROR = 0,
  VAOPT_DROP = 1,    // left out: the '(' of a group, or a group that stays empty
  VAOPT_INCLUDE = 2, // handled as an ordinary body token
  VAOPT_BEGIN = 3,   // the __VA_OPT__ that opens a group
  VAOPT_END = 4,     // the ')' that closes a group
};

// The variadic argument as substitution sees it: whether, macro-expanded,
// it has a token that is not padding. Asked at most once per expansion.
class va_opt_argument {
public:
  virtual bool has_tokens() = 0;

protected:
  ~va_opt_argument() = default;
};

// Whether TOKEN is the name __VA_OPT__.
inline bool is_va_opt(const cpp_preprocessor *reader, const cpp_token *token) {
  return token->type == CPP_NAME && token->val.ident.node == reader->node_va_opt;
}

class va_opt_tracker {
public:
  // ARGUMENT is null when a definition is checked: groups are then kept.
  va_opt_tracker(cpp_preprocessor *reader, bool variadic, va_opt_argument *argument)
      : m_reader(reader), m_argument(argument), m_variadic(variadic) {}

  va_opt_update update(const cpp_token *token);

  // Whether no group is open (a body must end so).
  bool completed() const { return !m_variadic || m_state == 0; }
  // The last group's __VA_OPT__: where it is and whether it is stringified.
  location_t location() const { return m_location; }
  bool stringify() const { return m_stringify; }

private:
  cpp_preprocessor *m_reader;
  va_opt_argument *m_argument;
  bool m_variadic;
  bool m_last_was_paste = false;
  bool m_stringify = false;
  // 0 outside a group, 1 after __VA_OPT__, 2 after its '(', 3 and above
  // inside the group, one more per open nested parenthesis.
  int m_state = 0;
  location_t m_location = 0;
  // What the tokens inside a group become; VAOPT_ERROR until the first
  // group's '(' decides it.
  va_opt_update m_update = VAOPT_ERROR;
};
