// Candidate spellings of options and the completion query.
#include "opt-suggestions.h"

#include "global-context-ready.h"
#include "spellcheck.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Covers the spellings derived from one option row, the suggester that answers prefix and
// misspelling queries, and the closest-string search over the suggester's list. A suggester starts
// without a list; the first query that needs one builds it and later queries share it, so tests
// that want the list itself make a query first. Candidates are stored without their first dash,
// while completions come back with it. Both arrive as allocated strings, which the helpers copy
// and free. An unknown row text records a failure here and falls back to the first row, so the
// reference stays valid.
const option_descriptor &row_of(const char *text) {
  for (const option_descriptor &row : option_table)
    if (std::strcmp(row.option_text, text) == 0)
      return row;
  ADD_FAILURE() << "no row " << text;
  return option_table[0];
}

std::vector<std::string> candidates_of(const char *row_text, const char *text) {
  auto_vec<const char *> out;
  add_misspelling_candidates(&out, &row_of(row_text), text);
  // The words are copied before the originals are freed, and they keep their order, which the
  // caller compares as well.
  std::vector<std::string> words(out.begin(), out.end());
  for (const char *word : out)
    std::free(const_cast<char *>(word));
  return words;
}

std::vector<std::string> completions(option_suggester &suggester, const char *prefix) {
  auto_vec<char *> out;
  suggester.get_completions(prefix, out);
  std::vector<std::string> words(out.begin(), out.end());
  for (char *word : out)
    std::free(word);
  return words;
}

TEST(OptionCandidates, AlternativeSpellings) {
  // The first dash is dropped, so "-Wall" gives "Wall" and a spelling with two dashes keeps one.
  // Prefix letters also have long forms: W becomes "-warn-", f a bare dash, and m "-machine"
  // joined by a dash, an equals sign or a space. The order of the candidates is part of what is
  // expected.
  const struct {
    const char *row, *text;
    std::vector<std::string> candidates;
  } cases[] = {
      {"-Wall", "-Wall", {"Wall", "Wno-all", "-warn-all", "-warn-no-all"}},
      {"-fPIC", "-fPIC", {"fPIC", "fno-PIC", "-PIC", "-no-PIC"}},
      {"-mcpu=", "-mcpu=", {"mcpu=", "-machine-cpu=", "-machine=cpu=", "-machine cpu="}},
      {"--param=max-inline-insns-single=",
       "--param=max-inline-insns-single=",
       {"-param=max-inline-insns-single=", "-param max-inline-insns-single="}},
      // "-gno-" only exists to stop "-g" from taking "no-..." as its argument.
      {"-gno-", "-gno-", {}},
      // A row without a negative form offers none.
      {"-fmax-errors=", "-fmax-errors=", {"fmax-errors=", "-max-errors="}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(candidates_of(c.row, c.text), c.candidates) << c.text;
}

TEST(OptionCandidates, BuiltOnlyWhenAsked) {
  ASSERT_TRUE(global_context_ready());
  option_suggester suggester;
  EXPECT_EQ(suggester.candidates(), nullptr);
  // An empty or null prefix yields nothing and must not trigger the building of the list.
  EXPECT_TRUE(completions(suggester, "").empty());
  EXPECT_TRUE(completions(suggester, nullptr).empty());
  EXPECT_EQ(suggester.candidates(), nullptr);
  // The goal is written without its first dash, as the candidates are, and is one letter short of
  // the expected answer.
  EXPECT_STREQ(suggester.suggest_option("fsanitize=adress"), "fsanitize=address");
  const vec<const char *> *list = suggester.candidates();
  ASSERT_NE(list, nullptr);
  // Searches measure each entry with strlen, as closest_by_every_distance does, so a null entry
  // would break them.
  EXPECT_TRUE(list->contains(nullptr) == false);
  // Asking again reuses the same list.
  suggester.suggest_option("Wal");
  EXPECT_EQ(suggester.candidates(), list);
}

TEST(OptionCandidates, SanitizerNames) {
  option_suggester suggester;
  // One broad query serves all the checks below; has() looks for a whole completion, not a prefix.
  const std::vector<std::string> all = completions(suggester, "-f");
  auto has = [&](const char *text) { return std::find(all.begin(), all.end(), text) != all.end(); };
  // "all" is offered for the negative and the recover forms but not for plain -fsanitize=.
  EXPECT_TRUE(has("-fno-sanitize=all"));
  EXPECT_FALSE(has("-fsanitize=all"));
  EXPECT_TRUE(has("-fsanitize-recover=all"));
  EXPECT_TRUE(has("-fsanitize=memtag-stack"));
  // An option with a fixed set of arguments is listed once joined to an argument and also bare,
  // ending in '='.
  EXPECT_TRUE(has("-fdiagnostics-color=never"));
  EXPECT_TRUE(has("-fdiagnostics-color="));
}

TEST(OptionCandidates, Completions) {
  option_suggester suggester;
  // Matching is by plain text, so an option that goes on with a dash is found as well as one that
  // goes on with '='.
  const std::vector<std::string> sani = completions(suggester, "-fsani");
  EXPECT_NE(std::find(sani.begin(), sani.end(), "-fsanitize=address"), sani.end());
  EXPECT_NE(std::find(sani.begin(), sani.end(), "-fsanitize-address-use-after-scope"), sani.end());
  // A prefix that is itself a whole option is among its own completions, but the shorter "-fipa"
  // is not, since it does not begin with the prefix.
  const std::vector<std::string> icf = completions(suggester, "-fipa-icf");
  EXPECT_NE(std::find(icf.begin(), icf.end(), "-fipa-icf"), icf.end());
  EXPECT_NE(std::find(icf.begin(), icf.end(), "-fipa-icf-functions"), icf.end());
  EXPECT_EQ(std::find(icf.begin(), icf.end(), "-fipa"), icf.end());
  const std::vector<std::string> param = completions(suggester, "--param=");
  EXPECT_NE(std::find(param.begin(), param.end(), "--param=max-vartrack-reverse-op-size="),
            param.end());
  // Parameters can be written with '=' or a space after --param, and completions keep the form
  // that was typed.
  const std::vector<std::string> spaced = completions(suggester, "--param ");
  EXPECT_NE(std::find(spaced.begin(), spaced.end(), "--param max-vartrack-reverse-op-size="),
            spaced.end());
  // A prefix may stop in the middle of a word.
  for (const char *prefix : {"-", "-fipa", "--par"})
    EXPECT_FALSE(completions(suggester, prefix).empty()) << prefix;
  // There is no fallback to a near match: "-fsanitize=address2" runs one character past a real
  // option and finds nothing.
  for (const char *prefix :
       {"- ", "123456789", "---------", "#########", "- - - - - -", "-fsanitize=address2"})
    EXPECT_TRUE(completions(suggester, prefix).empty()) << prefix;
  for (const char *prefix : {"-fno-var-tracking-assignments-toggle",
                             "-fpredictive-commoning",
                             "--param=stack-clash-protection-guard-size",
                             "--param=max-predicted-iterations",
                             "-ftree-loop-distribute-patterns",
                             "-fno-var-tracking",
                             "-Walloc-zero",
                             "--param=ipa-cp-value-list-size",
                             "-Wsync-nand",
                             "-Wno-attributes",
                             "--param=tracer-dynamic-coverage-feedback",
                             "-Wno-format-contains-nul",
                             "-Wnamespaces",
                             "-fisolate-erroneous-paths-attribute",
                             "-Wno-underflow",
                             "-Wtarget-lifetime",
                             "--param=asan-globals",
                             "-Wno-empty-body",
                             "-Wno-odr",
                             "-Wformat-zero-length",
                             "-Wstringop-truncation",
                             "-fno-ipa-vrp",
                             "-fmath-errno",
                             "-Warray-temporaries",
                             "-Wno-unused-label",
                             "-Wreturn-local-addr",
                             "--param=sms-dfa-history",
                             "--param=asan-instrument-reads",
                             "-Wreturn-type",
                             "-Wc++17-compat",
                             "-Wno-effc++",
                             "--param=max-fields-for-field-sensitive",
                             "-fisolate-erroneous-paths-dereference",
                             "-fno-defer-pop",
                             "-Wcast-align=strict",
                             "-foptimize-strlen",
                             "-Wpacked-not-aligned",
                             "-funroll-loops",
                             "-fif-conversion2",
                             "-Wdesignated-init",
                             "--param=max-iterations-computation-cost",
                             "-Wmultiple-inheritance",
                             "-fno-sel-sched-reschedule-pipelined",
                             "-Wassign-intercept",
                             "-Wno-format-security",
                             "-fno-sched-stalled-insns",
                             "-fno-tree-tail-merge",
                             "-Wlong-long",
                             "-Wno-unused-but-set-parameter"}) {
    const std::vector<std::string> found = completions(suggester, prefix);
    // Needed beside the loop below, which would pass without checking anything if no completion
    // came back.
    EXPECT_FALSE(found.empty()) << prefix;
    for (const std::string &completion : found)
      EXPECT_EQ(completion.compare(0, std::strlen(prefix), prefix), 0) << prefix;
  }
}

// The closest candidate as plainly as it can be found: every distance in
// full, the closer one (or, at the same distance, one ending in '=' when
// the goal does not) replacing the earlier; none past its cutoff or at 0.
const char *closest_by_every_distance(const char *goal, const vec<const char *> &candidates) {
  const size_t goal_length = std::strlen(goal);
  // The length test guards the index: an empty goal has no last character.
  const bool goal_equals = goal_length && goal[goal_length - 1] == '=';
  const char *best = nullptr;
  // Starting at the largest value lets the first candidate win whatever its distance.
  edit_distance_t best_distance = UINT32_MAX;
  for (const char *candidate : candidates) {
    const size_t length = std::strlen(candidate);
    const edit_distance_t distance = edit_distance(goal, goal_length, candidate, length);
    // On a tie the later candidate wins only if it ends in '=' and the goal does not. If dropping
    // and replacing a letter cost the same, "Wallx" is equally far from "Wall" and "Wall=", and
    // "Wall=" is returned.
    if (distance < best_distance ||
        (distance == best_distance && !goal_equals && length && candidate[length - 1] == '=')) {
      best = candidate;
      best_distance = distance;
    }
  }
  // The null test comes first because strlen(best) needs a candidate, and an empty list leaves
  // none. Distance 0 means the goal is already a valid spelling, so there is nothing to suggest.
  // Only the winner is held to the cutoff; a farther candidate is not tried in its place.
  if (!best || best_distance == 0 ||
      best_distance > get_edit_distance_cutoff(goal_length, std::strlen(best)))
    return nullptr;
  return best;
}

// The search skips candidates that cannot come closer and stops measuring
// past what could still win; over the whole option list, misspellings of
// every kind get the same answer as measuring everything.
TEST(OptionCandidates, SuggestionsAgreeWithMeasuringEveryCandidate) {
  option_suggester suggester;
  // Asked only so that the list gets built; candidates() is null before that. The list belongs to
  // the suggester, which must outlive every use of it below.
  suggester.suggest_option("Wall");
  const vec<const char *> &list = *suggester.candidates();
  // Fixed goals include the shortest ones, down to the empty string, where the length guards
  // matter.
  std::vector<std::string> goals = {"",
                                    "W",
                                    "Wl",
                                    "fsanitize=adress",
                                    "Wunknown-warning-number-4",
                                    "fno-sanitize=al",
                                    "-param=max-inline-insns-singel",
                                    "O3x"};
  // A fixed seed gives the same misspellings on every run, so a failure can be repeated.
  unsigned seed = 12345;
  // Unsigned arithmetic wraps by definition. The shift drops the lowest bits, which repeat after
  // very short cycles in a generator of this kind.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
  // About 40 misspellings from all over the list.
  for (unsigned i = 0; i < list.length(); i += list.length() / 40 + 1) {
    std::string word = list[i];
    std::string changed = word;
    switch (next() % 6) {
    case 0:
      // An empty word would make the modulus zero.
      if (!changed.empty())
        changed.erase(next() % changed.size(), 1);
      break;
    case 1:
      // The position may equal the size, which appends the letter.
      changed.insert(next() % (changed.size() + 1), 1, char('a' + next() % 26));
      break;
    case 2:
      // A single character would make the modulus below zero. Otherwise at is at most size - 2, so
      // at + 1 stays inside the word. Swapping two equal letters leaves the word as it was, and
      // both searches must then return null.
      if (changed.size() > 1) {
        size_t at = next() % (changed.size() - 1);
        std::swap(changed[at], changed[at + 1]);
      }
      break;
    case 3:
      for (char &c : changed)
        if (next() % 3 == 0)
          c = char(std::toupper(static_cast<unsigned char>(c)));
      break;
    case 4:
      changed += "=";
      break;
    default:
      // Half of the word is replaced by a foreign ending, "Wall" becoming "Waxyz", to try goals
      // far from their source.
      changed = changed.substr(0, changed.size() / 2) + "xyz";
      break;
    }
    goals.push_back(changed);
  }
  // One-letter typos, with and without a change of case elsewhere: a
  // candidate one edit away bounds the search from the start.
  for (unsigned i = 7; i < list.length(); i += list.length() / 40 + 1) {
    std::string typo = list[i];
    // In a word of one or two letters, a single change would leave little to recognize.
    if (typo.size() < 3)
      continue;
    // An 'x' becomes 'y' so that the letter really changes: "Wall" turns into "Waxl".
    typo[typo.size() / 2] = typo[typo.size() / 2] == 'x' ? 'y' : 'x';
    goals.push_back(typo);
    typo[0] = char(std::toupper(static_cast<unsigned char>(typo[0])));
    goals.push_back(typo);
    // A trailing '=' on the goal switches off the tie rule that favours candidates ending in '='.
    goals.push_back(typo + "=");
  }
  for (const std::string &goal : goals) {
    const char *expected = closest_by_every_distance(goal.c_str(), list);
    const char *found = find_closest_string(goal.c_str(), &list);
    // Texts are compared rather than pointers, and two nulls count as equal, so agreeing that
    // there is no suggestion passes.
    EXPECT_STREQ(found, expected) << goal;
  }
}

// A list built for a completion prefix stays the list later queries use.
TEST(OptionCandidates, FirstPrefixBuildsTheList) {
  // Here the list is built by a completion query instead of a misspelling.
  option_suggester suggester;
  EXPECT_EQ(completions(suggester, "-fipa-icf-functions"),
            std::vector<std::string>{"-fipa-icf-functions"});
  const vec<const char *> *list = suggester.candidates();
  // An unrelated prefix must still find matches, which shows that the list was not narrowed to the
  // prefix it was built for.
  EXPECT_FALSE(completions(suggester, "-W").empty());
  EXPECT_EQ(suggester.candidates(), list);
}

} // namespace
