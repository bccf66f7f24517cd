// The candidate list of option spellings, built once and only when asked.
#include "opt-suggestions.h"

#include "hooks.h"
#include "opts-sanitizers.h"
#include "portability/alloc-or-die.h"
#include "portability/join-strings.h"
#include "spellcheck.h"
#include "wox-assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

namespace {

// Builds, on the first query, a list of option spellings without their leading '-', and answers
// hint and completion requests from it. Rows of the option table that take sanitizer names,
// enumeration values or target values are expanded with these, and prefix_remap_table then adds
// long and negative forms. The finished list loses its duplicates and whatever the acceptance
// filter refuses, so a filter has to be set before the first query. The list owns its strings: a
// hint points into it, while completions are new strings that the receiver frees.
constexpr uint32_t candidate_flag_bits = OPTION_LANGUAGES | OPTION_DRIVER | OPTION_TARGET |
                                         OPTION_COMMON | OPTION_JOINED | OPTION_UNDOCUMENTED;

constexpr char param_prefix[] = "--param=";

// Pushes fresh copies, so the caller may free its text afterwards. The remap table is read
// backwards here: a row whose new_prefix starts the text yields the spelling that begins with
// old_prefix, and several rows may match one text.
void add_candidates_for(auto_vec<const char *> *candidates, const option_descriptor *row,
                        const char *text, bool reject_negative) {
  wox_assert(candidates && row && text);
  // "-gno-" is only the stem of the "-gno-" spellings of other rows.
  if ((row->flags & candidate_flag_bits) == (OPTION_JOINED | OPTION_UNDOCUMENTED))
    return;
  candidates->safe_push(strdup_or_die(text + 1));
  for (const prefix_remap_row &remap : prefix_remap_table) {
    if (remap.negated && reject_negative)
      continue;
    const size_t new_length = std::strlen(remap.new_prefix);
    if (std::strncmp(text, remap.new_prefix, new_length) != 0)
      continue;
    const char *rest = text + new_length;
    // A second_prefix makes a spelling of two command-line elements, which the list holds as one
    // string with a space between them.
    if (remap.second_prefix)
      candidates->safe_push(
          join_strings(remap.old_prefix + 1, " ", remap.second_prefix, rest, nullptr));
    else
      candidates->safe_push(join_strings(remap.old_prefix + 1, rest, nullptr));
  }
  // The two-element spelling "--param NAME=".
  if (std::strncmp(text, param_prefix, sizeof param_prefix - 1) == 0) {
    char *spaced = strdup_or_die(text + 1);
    // sizeof param_prefix is 9 with its terminator, and the copy has lost one '-', so the '=' sits
    // at index 9 - 3 = 6: "-param=x=" becomes "-param x=".
    spaced[sizeof param_prefix - 3] = ' ';
    candidates->safe_push(spaced);
  }
}

} // namespace

void add_misspelling_candidates(auto_vec<const char *> *candidates, const option_descriptor *row,
                                const char *option_text) {
  // Testing the row first lets a null one reach the assertion in add_candidates_for instead of
  // being dereferenced here.
  add_candidates_for(candidates, row, option_text, row && row->reject_negative);
}

option_suggester::~option_suggester() {
  if (!m_option_suggestions)
    return;
  for (const char *text : *m_option_suggestions)
    std::free(const_cast<char *>(text));
  delete m_option_suggestions;
}

// The prefix is only handed on to the target hook; it does not narrow the list, which
// get_completions does itself.
void option_suggester::build_option_suggestions(const char *prefix) {
  wox_assert(!m_option_suggestions);
  ++s_lists_built;
  m_option_suggestions = new auto_vec<const char *>;
  auto_vec<const char *> *out = m_option_suggestions;
  for (size_t code = 0; code < OPTION_COUNT; code++) {
    const option_descriptor *row = &option_table[code];
    const char *text = row->option_text;
    if (code == OPT_fsanitize_ || code == OPT_fsanitize_recover_) {
      add_misspelling_candidates(out, row, text);
      for (const sanitizer_row &sanitizer : sanitizer_table) {
        // Only the negative form of "all" is valid for -fsanitize=.
        if (code == OPT_fsanitize_ && sanitizer.mask == ~uint64_t(0)) {
          char *negative = join_strings("-fno-sanitize=", sanitizer.name, nullptr);
          // This text is already negative, so passing true keeps the negated remap rows from being
          // applied to it.
          add_candidates_for(out, row, negative, true);
          std::free(negative);
          continue;
        }
        char *with_name = join_strings(text, sanitizer.name, nullptr);
        add_misspelling_candidates(out, row, with_name);
        std::free(with_name);
      }
    } else if (row->variable_kind == VAR_ENUM) {
      for (const enum_value *value = enum_table[row->enum_index].values; value->value_text;
           value++) {
        char *with_value = join_strings(text, value->value_text, nullptr);
        add_misspelling_candidates(out, row, with_value);
        std::free(with_value);
      }
      add_misspelling_candidates(out, row, text);
    } else if (row->flags & OPTION_TARGET) {
      vec<const char *> values = common_target_hooks.get_valid_option_values(int(code), prefix);
      // When the hook names values, only the forms with a value become candidates; the bare text
      // is added just when there are none.
      if (values.is_empty()) {
        add_misspelling_candidates(out, row, text);
      } else {
        for (const char *value : values) {
          char *with_value = join_strings(text, value, nullptr);
          add_misspelling_candidates(out, row, with_value);
          std::free(with_value);
        }
      }
      // A plain vec does not release its array by itself, unlike the auto_vec used elsewhere here.
      values.free_storage();
    } else {
      add_misspelling_candidates(out, row, text);
    }
  }
  keep_first_accepted();
}

// Each spelling once, where the table first gives it, and only those the
// program takes: a hint or completion must name something that works.
void option_suggester::keep_first_accepted() {
  auto_vec<const char *> &list = *m_option_suggestions;
  // The views refer to the strings of the kept entries, so a duplicate can be freed at once. Once
  // the filter loop below starts freeing entries, the set must not be consulted again.
  std::unordered_set<std::string_view> seen;
  size_t kept = 0;
  for (const char *text : list) {
    if (seen.insert(text).second)
      list[kept++] = text;
    else
      std::free(const_cast<char *>(text));
  }
  list.truncate(unsigned(kept));
  if (!m_filter || kept == 0)
    return;
  // The array starts out all false, so a spelling that the filter leaves unmarked counts as
  // refused.
  auto accepted = std::make_unique<bool[]>(kept);
  m_filter(list.address(), kept, accepted.get());
  size_t out = 0;
  for (size_t i = 0; i < kept; ++i) {
    if (accepted[i])
      list[out++] = list[i];
    else
      std::free(const_cast<char *>(list[i]));
  }
  list.truncate(unsigned(out));
}

namespace {

// The spellings of the options that BAD_OPTION names less the argument it
// typed after their '=' (their long and negative forms too): hints that
// would only send the user back to what was refused.
std::unordered_set<std::string_view> spellings_less_argument(const char *bad_option,
                                                             auto_vec<const char *> &storage) {
  for (size_t code = 0; code < OPTION_COUNT; code++) {
    const option_descriptor *row = &option_table[code];
    const char *text = row->option_text + 1;
    // For "fsanitize=foo" the row text "fsanitize=" has length 10 and the character at index 10 is
    // 'f', so its spellings are collected. A bare "fsanitize=" ends there and collects nothing
    // from that row.
    size_t length = std::strlen(text);
    // The prefix is compared first: only then is BAD_OPTION known to be
    // long enough to look past it.
    if (length > 0 && text[length - 1] == '=' && std::strncmp(bad_option, text, length) == 0 &&
        bad_option[length])
      add_misspelling_candidates(&storage, row, row->option_text);
  }
  // The set holds views into the strings of storage, so the caller must keep these until it is
  // done with the set.
  return {storage.begin(), storage.end()};
}

} // namespace

const char *option_suggester::suggest_option(const char *bad_option) {
  if (!m_option_suggestions)
    build_option_suggestions(nullptr);
  // The hint belongs to the suggester's list and stays valid only as long as the suggester does;
  // callers must not free it.
  const char *hint = find_closest_string(bad_option, m_option_suggestions);
  if (!hint)
    return nullptr;
  auto_vec<const char *> storage;
  std::unordered_set<std::string_view> refused = spellings_less_argument(bad_option, storage);
  if (refused.count(hint)) {
    // Rare: only then is the list copied, without those spellings.
    auto_vec<const char *> others;
    for (const char *candidate : *m_option_suggestions)
      if (!refused.count(candidate))
        others.safe_push(candidate);
    hint = find_closest_string(bad_option, &others);
  }
  // The hint cannot be one of these strings, since both searches run over pointers from the
  // suggester's own list.
  for (const char *text : storage)
    std::free(const_cast<char *>(text));
  return hint;
}

void option_suggester::get_completions(const char *prefix, auto_vec<char *> &out) {
  if (!prefix || !*prefix)
    return;
  // Candidates lack one '-', so "--par" is looked up as "-par" and finds "-param=" entries. A lone
  // "-" becomes empty and matches the whole list.
  if (*prefix == '-')
    prefix++;
  if (!m_option_suggestions)
    build_option_suggestions(prefix);
  const size_t length = std::strlen(prefix);
  for (const char *candidate : *m_option_suggestions)
    if (std::strncmp(candidate, prefix, length) == 0)
      out.safe_push(join_strings("-", candidate, nullptr));
}

void option_suggester::print_completions(const char *prefix) {
  auto_vec<char *> completions;
  get_completions(prefix, completions);
  for (char *completion : completions) {
    std::puts(completion);
    // The vector releases only its array, so each string is freed here.
    std::free(completion);
  }
}
