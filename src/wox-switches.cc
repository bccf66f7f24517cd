// The switches and inputs of the command line, and which switches a spec
// names.
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "opt-suggestions.h"
#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "wox-spec-condition.h"
#include "wox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Keeps the switches and inputs of the command line in growing arrays, decides which switches
// later ones cancel, and marks those that specs name. Marking scans a spec text for its conditions
// and sets the validated flag of matching switches; whatever is still unmarked is then reported,
// so all marking has to come before the report. Name lookups share one index, which is rebuilt on
// use when the array's address or count has changed. Any other change to the array needs
// forget_switch_index.
driver_switch *switches;
int n_switches;
int n_switches_alloc;
input_file_entry *infiles;
int n_infiles;
int n_infiles_alloc;
int added_libraries;

vec<char *> preprocessor_options;
vec<char *> assembler_options;
vec<char *> linker_options;

int current_input_index;
compiler_entry *current_compiler;
const char *current_input_name;
const char *current_input_basename;
// For "src/a.tar.gz" this is 12, the basename "a.tar.gz" has suffixed length 8, the basename
// length without its suffix is 5, and the suffix is "gz".
size_t current_input_length;
size_t current_input_basename_length;
size_t current_input_suffixed_length;
const char *current_input_suffix;

namespace {

// Grows ARRAY (capacity 16 at first, then doubled) so that COUNT + 2
// elements fit: the new one and the terminating one.
template <typename T> void make_room(T *&array, int count, int &allocated) {
  if (count + 2 <= allocated)
    return;
  // One doubling is enough because COUNT grows by one between calls: at count 15 a capacity of 16
  // becomes 32. The block may move, so pointers into the array do not survive this call.
  allocated = allocated ? allocated * 2 : 16;
  array = static_cast<T *>(realloc_or_die(array, sizeof(T) * uint64_t(allocated)));
}

void push_copy(vec<char *> &vector, const char *text, size_t length) {
  vector.safe_push(strndup_or_die(text, length));
}

// Indexes of the switches array, rebuilt whenever the array has grown: the
// last index of each name, the last switch that starts with 'O', and the
// switches sorted by name for prefix lookups.
struct switch_index {
  // No count equals -1, so the first refresh always builds the index.
  int built_for = -1;
  const driver_switch *built_array = nullptr;
  // The keys are views of the switches' own names, which must outlive the index.
  std::unordered_map<std::string_view, int> last_by_name;
  int last_optimization = -1;
  std::vector<int> by_name;

  void refresh() {
    if (built_for == n_switches && built_array == switches)
      return;
    built_for = n_switches;
    built_array = switches;
    last_by_name.clear();
    last_optimization = -1;
    by_name.resize(size_t(n_switches));
    for (int i = 0; i < n_switches; i++) {
      // Indexes rise through the loop, so for a repeated name the last one stays.
      last_by_name[switches[i].name] = i;
      if (switches[i].name[0] == 'O')
        last_optimization = i;
      by_name[size_t(i)] = i;
    }
    // strcmp order puts names with a common prefix next to each other, which mark_atom relies on.
    std::sort(by_name.begin(), by_name.end(),
              [](int a, int b) { return std::strcmp(switches[a].name, switches[b].name) < 0; });
  }

  // Since the index holds the last switch of each name, one comparison tells whether any such
  // switch follows INDEX.
  bool later_named(int index, std::string_view name) const {
    auto found = last_by_name.find(name);
    return found != last_by_name.end() && found->second > index;
  }
};

switch_index index_of_switches;

// Whether a later switch undoes switch I: -O by any later -O, -fno-x by a
// later -fx, and -fx by a later -fno-x (likewise for W, g and m).
bool cancelled_by_later_switch(int i) {
  const char *name = switches[i].name;
  index_of_switches.refresh();
  if (name[0] == 'O')
    return index_of_switches.last_optimization > i;
  // strchr also finds the terminating NUL, so an empty name has to be turned away first.
  if (!name[0] || !std::strchr("Wfgm", name[0]))
    return false;
  std::string other;
  // Builds the opposite name: "fno-pic" looks for a later "fpic", and "Wall" for a later
  // "Wno-all".
  if (!std::strncmp(name + 1, "no-", 3))
    other = std::string(1, name[0]) + (name + 4);
  else
    other = std::string(1, name[0]) + "no-" + (name + 1);
  return index_of_switches.later_named(i, other);
}

void mark_atom(std::string_view atom, bool any_continuation, bool user_spec) {
  index_of_switches.refresh();
  const std::vector<int> &sorted = index_of_switches.by_name;
  // Finds the first name not below ATOM. Names that start with ATOM follow from there without a
  // gap, so the loop stops at the first that does not.
  auto first = std::lower_bound(sorted.begin(), sorted.end(), atom, [](int i, std::string_view a) {
    return std::string_view(switches[i].name) < a;
  });
  for (auto it = first; it != sorted.end(); ++it) {
    driver_switch &sw = switches[*it];
    std::string_view name = sw.name;
    if (name.substr(0, atom.size()) != atom)
      break;
    // Without a star the whole name must match: "W" with a star marks "Wall", without one just
    // "W". A switch that is not known is validated by a user's spec alone.
    if ((any_continuation || name.size() == atom.size()) && (sw.known || user_spec))
      sw.validated = true;
  }
}

// One member of a condition, and the blanks after it.
const char *mark_member(const char *p, const char *end, bool user_spec) {
  using namespace spec_condition;
  bool negated = false, any = false;
  test_kind kind = test_kind::switch_test;
  p = read_negation(p, end, &negated);
  p = read_test_kind(p, end, &kind);
  const char *start = p;
  p = scan_atom(p, end);
  std::string_view atom(start, size_t(p - start));
  p = read_star(p, end, &any);
  // Other kinds of test are read past but mark nothing. Negation makes no difference: "!S" names S
  // as much as "S" does.
  if (kind == test_kind::switch_test && (!atom.empty() || any))
    mark_atom(atom, any, user_spec);
  return skip_blanks(p, end);
}

// The marking of a group at P (after "{") or of a member (after "%<",
// unless BRACED).  Nested groups are only counted, never entered on the
// machine stack, since a text may nest groups without bound.
const char *mark_group(const char *p, const char *end, bool user_spec, bool braced) {
  if (!braced)
    return mark_member(p, end, user_spec);
  // In "%{a:%{b:x}y;c:z}" the count goes to 2 at the inner group and back to 1 at its '}'; y is
  // then body text of the outer group, ';' starts the condition c, and the last '}' gives 0.
  int open_groups = 1;
  for (;;) {
    // A condition of the innermost open group.
    p = mark_member(p, end, user_spec);
    char c = spec_condition::at(p, end);
    if (c == '|' || c == '&' || c == ';') {
      p++;
      continue;
    }
    if (c == '}')
      p++;
    // Without a colon the group has no body and ends here. If an outer group is still open, the
    // scan goes on in that group's body.
    if (c != ':') {
      if (--open_groups == 0)
        return p;
    } else {
      p++;
    }
    // The body of the innermost open group, up to its ';' or '}'.
    bool in_condition = false;
    while (!in_condition) {
      // A text that ends before its groups are closed stops the scan without an error.
      if (p >= end)
        return p;
      char next = spec_condition::at(p + 1, end);
      if (p[0] == '%' && next == '{') {
        p += 2;
        open_groups++;
        in_condition = true;
      } else if (p[0] == '%' && next == '<') {
        // "%<" has no closing brace, so its member is marked and the scan stays in the same body.
        p = mark_member(p + 2, end, user_spec);
      } else if (p[0] == '%' && (next == 'W' || next == '@') &&
                 spec_condition::at(p + 2, end) == '{') {
        p += 3;
        open_groups++;
        in_condition = true;
      } else if (p[0] == '%' && next) {
        // Both characters are skipped, so that the second, if it is a brace or semicolon, is not
        // taken for the group's own.
        p += 2;
      } else if (*p == ';') {
        p++;
        in_condition = true;
      } else if (*p == '}') {
        p++;
        if (--open_groups == 0)
          return p;
      } else {
        p++;
      }
    }
  }
}

} // namespace

void append_switch(const char *option_text, size_t argument_count, const char *const *arguments,
                   bool validated, bool known) {
  make_room(switches, n_switches, n_switches_alloc);
  const char **copy = nullptr;
  if (argument_count) {
    // The pointers are copied with a null after them, but the argument texts are not and must stay
    // alive.
    copy = static_cast<const char **>(malloc_or_die(sizeof(char *) * (argument_count + 1)));
    std::memcpy(copy, arguments, sizeof(char *) * argument_count);
    copy[argument_count] = nullptr;
  }
  // The name is OPTION_TEXT without its first character, not a copy, so the caller's text must
  // outlive the switch.
  switches[n_switches++] = {option_text + 1, copy, 0, known, validated, 0};
}

void append_input(const char *name, const char *language, bool artificial) {
  make_room(infiles, n_infiles, n_infiles_alloc);
  infiles[n_infiles++] = {name, language, nullptr, false, false, artificial};
}

void append_input_file(const char *name) {
  append_input(name, "*", false);
}

void insert_inputs(int at, const input_file_entry *entries, int count) {
  if (!count)
    return;
  // make_room doubles at most once per call, so room is made one entry at a time. ENTRIES must not
  // point into infiles, which may move here.
  for (int i = 0; i < count; i++)
    make_room(infiles, n_infiles + i, n_infiles_alloc);
  // With 5 inputs, AT 2 and COUNT 3, entries 2 to 4 move to 5 to 7. The ranges can overlap, hence
  // memmove.
  std::memmove(infiles + at + count, infiles + at,
               sizeof(input_file_entry) * size_t(n_infiles - at));
  std::memcpy(infiles + at, entries, sizeof(input_file_entry) * size_t(count));
  n_infiles += count;
}

void remove_inputs(int first, int end) {
  if (first == end)
    return;
  std::memmove(infiles + first, infiles + end, sizeof(input_file_entry) * size_t(n_infiles - end));
  n_infiles -= end - first;
}

void remove_switches(int first, int end) {
  if (first == end)
    return;
  // Frees the pointer arrays append_switch made, not the texts they point to.
  for (int i = first; i < end; i++)
    std::free(switches[i].arguments);
  std::memmove(switches + first, switches + end, sizeof(driver_switch) * size_t(n_switches - end));
  n_switches -= end - first;
  // Appending after a removal can bring back the old count at the same address, which refresh
  // would take for an unchanged array.
  forget_switch_index();
}

// Puts an empty entry after each array without counting it. Inserting or removing does not move
// that entry, so it has to be written again after such a change.
void terminate_switches_and_inputs() {
  make_room(switches, n_switches, n_switches_alloc);
  switches[n_switches] = {};
  make_room(infiles, n_infiles, n_infiles_alloc);
  infiles[n_infiles] = {};
}

// Keeps pointers into NAME rather than a copy, so NAME must stay alive until the next set or
// clear.
void set_current_input(const char *name) {
  current_input_name = name;
  current_input_length = std::strlen(name);
  const char *slash = std::strrchr(name, '/');
  current_input_basename = slash ? slash + 1 : name;
  current_input_basename_length = std::strlen(current_input_basename);
  const char *dot = std::strrchr(current_input_basename, '.');
  // A dot that starts the basename begins no suffix: ".profile" is all basename. Dots in directory
  // names are already cut off.
  if (dot && dot != current_input_basename) {
    current_input_suffixed_length = current_input_basename_length;
    current_input_basename_length = size_t(dot - current_input_basename);
    current_input_suffix = dot + 1;
  } else {
    current_input_suffixed_length = current_input_basename_length;
    current_input_suffix = "";
  }
}

void clear_current_input() {
  current_input_name = current_input_basename = current_input_suffix = nullptr;
  current_input_length = current_input_basename_length = current_input_suffixed_length = 0;
}

void append_preprocessor_option(const char *text, size_t length) {
  push_copy(preprocessor_options, text, length);
}
void append_assembler_option(const char *text, size_t length) {
  push_copy(assembler_options, text, length);
}
void append_linker_option(const char *text, size_t length) {
  push_copy(linker_options, text, length);
}

bool switch_is_live(int index, size_t prefix_length) {
  driver_switch &sw = switches[index];
  // Once decided, the answer is kept in the flags, and switches appended later do not change it.
  if (sw.live_flags)
    return (sw.live_flags & SWITCH_LIVE) &&
           !(sw.live_flags & (SWITCH_CANCELLED | SWITCH_SUPPRESSED_FOR_GOOD));
  // A test of at most one letter (O*) cannot be cancelled.
  if (prefix_length <= 1)
    return true;
  if (cancelled_by_later_switch(index)) {
    // A cancelled switch would otherwise be reported as unrecognized if no spec names it.
    if (sw.name[0] == 'O' || sw.known)
      sw.validated = true;
    sw.live_flags = SWITCH_CANCELLED;
    return false;
  }
  sw.live_flags |= SWITCH_LIVE;
  return true;
}

void forget_switch_index() {
  index_of_switches = switch_index{};
}

bool switch_given(const char *name) {
  index_of_switches.refresh();
  // The last occurrence alone decides: "-fpic -fno-pic" gives false for "fpic", the reverse order
  // true. A name of one letter passes the length test in switch_is_live, so no later switch
  // cancels it.
  for (int i = n_switches - 1; i >= 0; i--)
    if (!std::strcmp(switches[i].name, name))
      return switch_is_live(i, std::strlen(name));
  return false;
}

// P stands just after "%{" when BRACED, or after "%<"; the result is the position after the marked
// part.
const char *mark_switches_named_in_spec(const char *p, bool user_spec, bool braced) {
  return mark_group(p, p + std::strlen(p), user_spec, braced);
}

void mark_switches_in_spec_text(const char *p, bool user_spec) {
  const char *end = p + std::strlen(p);
  while (p < end) {
    char next = spec_condition::at(p + 1, end);
    if (p[0] != '%' || !next) {
      p++;
    } else if (next == '{') {
      p = mark_group(p + 2, end, user_spec, true);
    } else if (next == '<') {
      p = mark_group(p + 2, end, user_spec, false);
    } else if ((next == 'W' || next == '@') && spec_condition::at(p + 2, end) == '{') {
      p = mark_group(p + 3, end, user_spec, true);
    } else {
      // Skipping both characters keeps the brace in "%%{" from opening a group.
      p += 2;
    }
  }
}

void report_unrecognized_options(option_suggester &suggester) {
  for (int i = 0; i < n_switches; i++) {
    if (switches[i].validated)
      continue;
    const char *hint = suggester.suggest_option(switches[i].name);
    if (hint)
      error("unrecognized command-line option %<-%s%>; did you mean %<-%s%>?", switches[i].name,
            hint);
    else
      error("unrecognized command-line option %<-%s%>", switches[i].name);
  }
}

bool errors_seen() {
  return global_context->diagnostic_count(diagnostics::kind::error) ||
         global_context->diagnostic_count(diagnostics::kind::sorry);
}

void add_to_error_count(int n) {
  global_context->m_diagnostic_counters[diagnostics::kind::error] += n;
}

// Leaves the count of sorry messages alone, so errors_seen can still be true after a reset to 0.
void set_error_count(int n) {
  global_context->m_diagnostic_counters[diagnostics::kind::error] = n;
}
