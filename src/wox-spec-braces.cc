// Braced conditionals of the spec language, the copying of switches into
// commands, and spec-function calls.
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "wox-compilers.h"
#include "wox-spec-bodies.h"
#include "wox-spec-condition.h"
#include "wox-spec-functions.h"
#include "wox-spec-state.h"
#include "wox-spec.h"
#include "wox.h"

#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using spec_condition::at;
using spec_condition::skip_blanks;

[[noreturn]] void invalid_braces(const char *group, const spec_text &text, char at_char) {
  fatal_error(0, "braced spec %q.*s is invalid at %qc", int(text.end - group), group, at_char);
}

[[noreturn]] void invalid_body(const char *body, const spec_text &text) {
  fatal_error(0, "braced spec body %q.*s is invalid", int(text.end - body), body);
}

constexpr size_t whole_name = size_t(-1);

bool name_matches(const char *name, const std::string &atom, bool starred) {
  return !std::strncmp(name, atom.data(), atom.size()) && (starred || !name[atom.size()]);
}

bool switch_test(const std::string &atom, bool starred) {
  size_t prefix = starred ? atom.size() : whole_name;
  for (int i = 0; i < n_switches; i++) {
    const driver_switch &sw = switches[i];
    if (name_matches(sw.name, atom, starred) && switch_is_live(i, prefix))
      return true;
    if (sw.arguments && (sw.name[0] == 'D' || sw.name[0] == 'U') && !sw.name[1] && !atom.empty() &&
        atom[0] == sw.name[0]) {
      const char *argument = sw.arguments[0];
      size_t rest = atom.size() - 1;
      if (!std::strncmp(argument, atom.data() + 1, rest) && (starred || !argument[rest]))
        return true;
    }
  }
  return false;
}

bool suffix_test(const std::string &atom) {
  return atom == (current_input_suffix ? current_input_suffix : "");
}

bool language_test(const std::string &atom) {
  return current_compiler && current_compiler->suffix && current_compiler->suffix[0] &&
         atom == current_compiler->suffix + 1;
}

void mark_matching_switches(const std::string &atom, bool starred) {
  size_t prefix = starred ? atom.size() : whole_name;
  for (int i = 0; i < n_switches; i++)
    if (name_matches(switches[i].name, atom, starred) && switch_is_live(i, prefix))
      switches[i].ordering = 1;
}

void emit_marked_switches() {
  for (int i = 0; i < n_switches; i++)
    if (switches[i].ordering == 1) {
      switches[i].ordering = 0;
      emit_switch(i, false);
    }
}

// The atom of a member, with the backslash escapes that only evaluation
// reads.
const char *read_atom(const char *p, const char *group, const spec_text &text, std::string &atom) {
  for (;;) {
    const char *run = spec_condition::scan_atom(p, text.end);
    atom.append(p, run);
    p = run;
    if (at(p, text.end) != '\\')
      return p;
    if (p + 1 >= text.end)
      fatal_error(0, "braced spec %q.*s ends in escape", int(text.end - group), group);
    atom += p[1];
    p += 2;
  }
}

// The next live switch after FROM whose name starts with GROUP's atom, or -1.
int next_subst_switch(const brace_group &group, int from) {
  const std::string &atom = group.matched_atom;
  for (int i = from + 1; i < n_switches; i++)
    if (!std::strncmp(switches[i].name, atom.data(), atom.size()) && switch_is_live(i, atom.size()))
      return i;
  return -1;
}

// Points GROUP.body at the body again, for the switch GROUP.subst_switch.
void start_subst_body(brace_group &group) {
  group.body.p = group.body.start;
  group.body.soft_matched = switches[group.subst_switch].name + group.matched_atom.size();
}

// The body after ':' up to the ';' or '}' at its level.  When MATCHED,
// sets up GROUP.body (and, for a "%*" body, the first switch it runs for)
// and returns true; GROUP.p becomes the body's ending character either way.
bool begin_body(brace_group &group, const char *body, body_ends &bodies, bool matched) {
  spec_text text{group.end, &bodies};
  body_extent extent{};
  if (!bodies.find(body, group.end, &extent))
    invalid_body(body, text);
  if (extent.has_subst && !group.disjunct_starred)
    invalid_body(body, text);
  group.p = extent.end;
  if (!matched)
    return false;
  const char *end = extent.end;
  while (end > body && is_blank_char(end[-1]))
    end--;
  group.body = {body, body, end, group.soft_matched};
  group.subst_switch = -1;
  if (!extent.has_subst)
    return true;
  group.subst_switch = next_subst_switch(group, -1);
  if (group.subst_switch < 0)
    return false;
  start_subst_body(group);
  return true;
}

// After a body (or a body not evaluated): GROUP.p is at the ';' or '}'
// that ended it.  True when the group goes on with another member.
bool after_body(brace_group &group) {
  if (*group.p == ';') {
    group.n_way_choice = true;
    group.n_way_matched |= group.disjunct_matched;
    group.disjunct_matched = false;
    group.disjunct_starred = true;
    group.matched_atom.clear();
  }
  return *group.p++ != '}';
}

} // namespace

group_step read_group(brace_group &g, body_ends &bodies) {
  const char *end = g.end;
  spec_text text{end, &bodies};
  std::string atom;
  for (;;) {
    const char *p = g.p;
    if (g.must_be_last)
      invalid_braces(g.group, text, at(p, end));
    bool negated = false, starred = false;
    bool is_function = false, function_matched = false;
    auto kind = spec_condition::test_kind::switch_test;
    atom.clear();
    p = spec_condition::read_negation(p, end, &negated);
    if (at(p, end) == '%' && at(p + 1, end) == ':') {
      is_function = true;
      p = call_spec_function(p + 2, text, &function_matched, g.soft_matched);
      if (!p)
        return group_step::failed;
    } else {
      p = spec_condition::read_test_kind(p, end, &kind);
      p = read_atom(p, g.group, text, atom);
      p = spec_condition::read_star(p, end, &starred);
    }
    bool is_suffix = kind == spec_condition::test_kind::suffix_test;
    bool is_language = kind == spec_condition::test_kind::language_test;
    p = skip_blanks(p, end);
    switch (at(p, end)) {
    case '&':
    case '}':
      g.ordered_set = true;
      if (g.disjunct_set || g.n_way_choice || negated || is_suffix || is_language || is_function ||
          atom.empty())
        invalid_braces(g.group, text, *p);
      mark_matching_switches(atom, starred);
      if (*p == '}')
        emit_marked_switches();
      g.p = p + 1;
      if (*p == '}')
        return group_step::ended;
      break;
    case '|':
    case ':':
      g.disjunct_set = true;
      if (g.ordered_set)
        invalid_braces(g.group, text, *p);
      if (!is_function && atom.empty()) {
        if (!g.n_way_choice || g.disjunct_matched || *p == '|' || negated || is_suffix ||
            is_language || starred)
          invalid_braces(g.group, text, *p);
        g.must_be_last = true;
        g.disjunct_matched = !g.n_way_matched;
        g.disjunct_starred = false;
      } else {
        if ((is_suffix || is_language) && starred)
          invalid_braces(g.group, text, *p);
        if (!starred)
          g.disjunct_starred = false;
        if (!g.disjunct_matched && !g.n_way_matched) {
          bool result = is_function   ? function_matched
                        : is_suffix   ? suffix_test(atom)
                        : is_language ? language_test(atom)
                                      : switch_test(atom, starred);
          if (result != negated) {
            g.disjunct_matched = true;
            g.matched_atom = atom;
          }
        }
      }
      if (*p == '|') {
        g.p = p + 1;
        break;
      }
      if (begin_body(g, p + 1, bodies, g.disjunct_matched && !g.n_way_matched))
        return group_step::body;
      if (!after_body(g))
        return group_step::ended;
      break;
    default:
      invalid_braces(g.group, text, at(p, end));
    }
  }
}

group_step resume_group(brace_group &g, body_ends &bodies) {
  if (g.subst_switch >= 0) {
    emit_switch(g.subst_switch, true);
    spec_suffix_subst = nullptr;
    g.subst_switch = next_subst_switch(g, g.subst_switch);
    if (g.subst_switch >= 0) {
      start_subst_body(g);
      return group_step::body;
    }
  }
  if (!after_body(g))
    return group_step::ended;
  return read_group(g, bodies);
}

namespace {

// A spec function's arguments are evaluated before the call, each nested
// call on the machine stack; a text nesting calls deeper than the stack
// holds ends with an error instead of a crash.  The budget is half the
// stack limit, measured from the outermost call.
class call_depth_guard {
public:
  call_depth_guard() {
    if (s_levels++ == 0)
      s_base = static_cast<const char *>(__builtin_frame_address(0));
    else if (size_t(s_base - static_cast<const char *>(__builtin_frame_address(0))) > budget())
      fatal_error(0, "spec function calls are nested too deeply");
  }
  ~call_depth_guard() { s_levels--; }
  call_depth_guard(const call_depth_guard &) = delete;
  call_depth_guard &operator=(const call_depth_guard &) = delete;

private:
  static size_t budget() {
    static size_t s_budget = [] {
      rlimit limit{};
      size_t bytes = 8u << 20;
      if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        bytes = size_t(limit.rlim_cur);
      else if (limit.rlim_cur == RLIM_INFINITY)
        bytes = size_t(256) << 20;
      return bytes / 2;
    }();
    return s_budget;
  }
  static inline int s_levels = 0;
  static inline const char *s_base = nullptr;
};

// A spec function call evaluates its arguments in a context of its own;
// the caller's words come back however the call ends, so that a driver
// state reset after a recovered fatal error still owns them.
class call_context {
public:
  call_context()
      : m_word(std::move(spec_word)), m_subst(spec_suffix_subst),
        m_response_open(spec_response_open) {
    m_arguments.swap(spec_argument_vector);
    m_response.swap(spec_response_vector);
    // The function's words are its arguments, even inside a response-file
    // group; a group its arguments open is their own.
    spec_response_open = false;
    spec_word = spec_word_state{};
    spec_argument_vector.reserve(10);
    spec_response_vector.reserve(10);
  }
  ~call_context() {
    free_words(spec_argument_vector);
    free_words(spec_response_vector);
    spec_argument_vector.swap(m_arguments);
    spec_response_vector.swap(m_response);
    spec_word = std::move(m_word);
    spec_suffix_subst = m_subst;
    spec_response_open = m_response_open;
  }
  call_context(const call_context &) = delete;
  call_context &operator=(const call_context &) = delete;

private:
  std::vector<char *> m_arguments;
  std::vector<char *> m_response;
  spec_word_state m_word;
  const char *m_subst;
  bool m_response_open;
};

} // namespace

void emit_switch(int index, bool omit_name) {
  driver_switch &sw = switches[index];
  if (sw.live_flags & SWITCH_SUPPRESSED)
    return;
  if (!omit_name) {
    do_spec_1("-", false, nullptr);
    do_spec_1(sw.name, true, nullptr);
  }
  if (sw.arguments)
    for (const char *const *argument = sw.arguments; *argument; argument++) {
      do_spec_1(" ", false, nullptr);
      if (spec_suffix_subst) {
        size_t length = std::strlen(*argument);
        for (size_t i = length; i > 0; i--) {
          if ((*argument)[i - 1] == '/')
            break;
          if ((*argument)[i - 1] == '.') {
            length = i - 1;
            break;
          }
        }
        std::string stem(*argument, length);
        // A name made from a switch's by a new suffix (the dependency file
        // after -o's name) is one the driver hands a child to write: it is
        // checked as a kept name when the word ends, so that it never lands
        // on one of the run's files.
        spec_word.kept_name_start = spec_word.text.size();
        do_spec_1(stem.c_str(), true, nullptr);
        spec_word.kept_suffix_start = spec_word.text.size();
        do_spec_1(spec_suffix_subst, true, nullptr);
      } else {
        do_spec_1(*argument, true, nullptr);
      }
    }
  do_spec_1(" ", false, nullptr);
  sw.validated = true;
}

const char *call_spec_function(const char *p, const spec_text &text, bool *returned_text,
                               const char *soft_matched) {
  call_depth_guard guard;
  spec_function_depth++;
  const char *end = text.end;
  const char *start = p;
  while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
                     (*p >= '0' && *p <= '9') || *p == '_' || *p == '-'))
    p++;
  if (p < end && *p != '(')
    fatal_error(0, "malformed spec function name");
  if (p == end)
    fatal_error(0, "no arguments for spec function");
  std::string name(start, p);
  const char *arguments_start = p + 1;
  const char *close = text.bodies->find_close(p, end);
  if (!close)
    fatal_error(0, "malformed spec function arguments");
  p = close + 1;
  spec_function_handler handler = find_spec_function(name.c_str());
  if (!handler)
    fatal_error(0, "unknown spec function %qs", name.c_str());

  // The arguments are evaluated in place, as a text that ends at the ')'.
  maybe_owned_text result;
  bool made_name;
  {
    call_context call;
    spec_suffix_subst = nullptr;
    spec_word.in_call_arguments = true;
    if (evaluate_text(arguments_start, {close, text.bodies}, soft_matched) < 0)
      fatal_error(0, "error in arguments to spec function %qs", name.c_str());
    end_pending_word();
    made_name = spec_word.arguments_made_name;
    result = handler(int(spec_argument_vector.size()), spec_argument_vector.data());
  }

  *returned_text = result.get() != nullptr;
  if (result.get() && made_name)
    mark_made_name_from_call();
  const char *next = p;
  if (result.get() && do_spec_1(result.get(), false, nullptr) < 0)
    next = nullptr;
  spec_function_depth--;
  return next;
}
