// Hints and completions name only spellings the driver takes: every entry
// of --completion=- once, and none that "PROG -### -c x.c ENTRY" reports as
// an unrecognised option; every "did you mean" hint likewise. Each driver
// runs the check, since their specs differ.
//
// One run per entry would take minutes, so entries go many to a run, and
// a run is trusted only when it reaches the report of unrecognised
// options: a known-bad sentinel first on its line must be reported. A run
// that stops earlier (an entry that prints and exits, a fatal error) is
// split in halves until each entry runs alone. An entry that needs an
// argument takes the next one as its argument, so every batch runs in two
// orders; and an entry a batch reports is run alone before it counts, as
// another entry may have changed its meaning.
#include "ste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr char sentinel[] = "-fzz-not-an-option";

// The words an entry is typed as: a blank separates an option from its
// separate argument.
std::vector<std::string> typed(const std::string &entry) {
  std::vector<std::string> words;
  std::istringstream in(entry);
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

// The spellings the driver's standard error reports as unrecognised.
std::set<std::string> unrecognized_in(const std::string &err) {
  std::set<std::string> found;
  const std::string lead = "unrecognized command-line option '";
  for (size_t at = err.find(lead); at != std::string::npos; at = err.find(lead, at + 1)) {
    size_t start = at + lead.size();
    found.insert(err.substr(start, err.find('\'', start) - start));
  }
  return found;
}

class acceptance_check {
public:
  explicit acceptance_check(std::string program) : t_(std::move(program)) {
    t_.dir().write_file("x.c", "int x;\n");
  }

  // The entries of ENTRIES that the driver reports as unrecognised when
  // each is typed alone.
  std::set<std::string> refused(const std::vector<std::string> &entries) {
    std::set<std::string> result;
    const std::vector<std::string> reversed(entries.rbegin(), entries.rend());
    for (const std::vector<std::string> *order : {&entries, &reversed})
      for (size_t i = 0; i < order->size(); i += batch)
        check(std::vector<std::string>(order->begin() + long(i),
                                       order->begin() + long(std::min(i + batch, order->size()))),
              result);
    return result;
  }

  // The standard error of PROG -### -c x.c WORDS.
  std::string errors_of(const std::vector<std::string> &words) {
    std::vector<std::string> args = {"-###", "-c", "x.c"};
    args.insert(args.end(), words.begin(), words.end());
    return t_.run(args).standard_error;
  }

private:
  static constexpr size_t batch = 256;

  void check(const std::vector<std::string> &entries, std::set<std::string> &result) {
    std::vector<std::string> words = {sentinel};
    for (const std::string &entry : entries)
      for (std::string &word : typed(entry))
        words.push_back(word);
    std::set<std::string> reported = unrecognized_in(errors_of(words));
    if (!reported.count(sentinel) && entries.size() > 1) {
      size_t half = entries.size() / 2;
      check({entries.begin(), entries.begin() + long(half)}, result);
      check({entries.begin() + long(half), entries.end()}, result);
      return;
    }
    for (const std::string &entry : entries) {
      std::vector<std::string> alone = typed(entry);
      std::string as_reported = alone.empty() ? entry : alone[0];
      for (size_t i = 1; i < alone.size(); ++i)
        as_reported += " " + alone[i];
      bool named = reported.count(as_reported) > 0;
      for (const std::string &spelling : reported)
        named = named || (!alone.empty() && spelling.rfind(alone[0], 0) == 0);
      if (named && !unrecognized_in(errors_of(alone)).empty())
        result.insert(entry);
    }
  }

  ste t_;
};

std::vector<std::string> completions(const std::string &program) {
  ste t(program);
  program_result r = t.run({"--completion=-"});
  EXPECT_EQ(r.exit_status, 0);
  std::vector<std::string> lines;
  std::istringstream in(r.standard_output);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The completions are checked in four shards per driver, which ctest runs
// side by side.
class OptionCompletions : public testing::TestWithParam<std::tuple<const char *, int>> {};

TEST_P(OptionCompletions, EveryCompletionOnceAndAccepted) {
  const auto [program, shard] = GetParam();
  std::vector<std::string> entries = completions(program);
  ASSERT_GT(entries.size(), 1000u);
  std::set<std::string> once(entries.begin(), entries.end());
  EXPECT_EQ(once.size(), entries.size()) << "a completion is offered twice";
  // Spellings the driver used to offer and then refuse.
  for (const char *gone : {"-brakO", "-static-libgo", "-quiet", "-version", "-print-value",
                           "-imultiarch", "--warn-", "--output-pch", "-cpp="})
    EXPECT_FALSE(once.count(gone)) << gone;
  for (const char *kept : {"-Wall", "-o", "-fsanitize=address", "-fno-sanitize=all",
                           "--help=", "-fdiagnostics-color=never", "-specs="})
    EXPECT_TRUE(once.count(kept)) << kept;
  std::vector<std::string> mine;
  for (size_t i = size_t(shard); i < entries.size(); i += 4)
    mine.push_back(entries[i]);
  acceptance_check check(program);
  std::set<std::string> refused = check.refused(mine);
  EXPECT_TRUE(refused.empty()) << refused.size() << " refused, first " << *refused.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, OptionCompletions,
    testing::Combine(testing::Values(WOX_ZXX_PROGRAM, WOX_ZFORTRAN_PROGRAM), testing::Range(0, 4)),
    [](const auto &info) {
      return std::string(std::get<0>(info.param) == std::string(WOX_ZXX_PROGRAM) ? "Zxx"
                                                                                 : "Zfortran") +
             "Shard" + std::to_string(std::get<1>(info.param));
    });

class OptionHints : public testing::TestWithParam<const char *> {};

// Misspellings of a sample of the completions, and the repros of refused
// hints: every hint given is a spelling the driver takes, never the option
// just typed less its argument.
TEST_P(OptionHints, EveryHintAccepted) {
  std::vector<std::string> entries = completions(GetParam());
  std::vector<std::string> typos = {"-frust-max-recursion-depth=5",
                                    "-cpp=x",
                                    "-brakOfoo",
                                    "--output-pchx",
                                    "-staticlibgo",
                                    "-quiett"};
  for (size_t i = 0; i < entries.size(); i += 17) {
    std::string entry = typed(entries[i])[0];
    if (entry.size() > 4)
      typos.push_back(entry.substr(0, entry.size() / 2) + entry.substr(entry.size() / 2 + 1));
  }
  acceptance_check check(GetParam());
  std::string err = check.errors_of(typos);
  const std::string lead = "; did you mean '";
  std::vector<std::string> hints;
  for (size_t at = err.find(lead); at != std::string::npos; at = err.find(lead, at + 1)) {
    size_t start = at + lead.size();
    hints.push_back(err.substr(start, err.find('\'', start) - start));
  }
  EXPECT_GT(hints.size(), 50u);
  std::set<std::string> refused = check.refused(hints);
  EXPECT_TRUE(refused.empty()) << refused.size() << " refused, first " << *refused.begin();
  EXPECT_EQ(err.find("option '-frust-max-recursion-depth=5'; did you mean"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("did you mean '-brakO'"), std::string::npos) << err;
}

// A refused option typed bare, exactly a row's spelling and shorter than
// the rows that take an argument after '=': the hint search reads no byte
// past what was typed (a sanitizer build stops on such a read).
TEST_P(OptionHints, RefusedSpellingTypedBare) {
  acceptance_check check(GetParam());
  for (const char *bare : {"--output-pch", "-static-libgo"}) {
    std::string err = check.errors_of({bare, "y.gch"});
    EXPECT_NE(err.find(std::string("unrecognized command-line option '") + bare + "'"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, OptionHints,
                         testing::Values(WOX_ZXX_PROGRAM, WOX_ZFORTRAN_PROGRAM),
                         [](const testing::TestParamInfo<const char *> &info) {
                           return std::string(info.index == 0 ? "Zxx" : "Zfortran");
                         });

} // namespace
