// Golden runs of wox-probe's preprocessor subcommands: every file in
// golden/ holds an input and the exact output of one or more runs over it.
//
// A file is made of sections, each opened by a line beginning "==== ":
//   ==== input                   the text of t.c
//   ==== SUBCOMMAND [WORD...]    a run's expected standard output
//   ==== stderr                  the diagnostics of the run before it
//                                (none when the section is left out)
// Section texts keep their newlines; nothing else is allowed in a file.

#include "probe-cases.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

struct golden_run {
  std::string subcommand;
  probe_case run;
  std::string out;
  std::string err;
};

// The runs of the golden file TEXT; false (with a failure) on a malformed
// file.
bool parse_golden(const std::string &text, std::vector<golden_run> &runs) {
  std::string input;
  std::string *section = nullptr;
  bool have_input = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("==== ", 0) != 0) {
      if (!section) {
        ADD_FAILURE() << "text before the first section: " << line;
        return false;
      }
      *section += line + "\n";
      continue;
    }
    std::istringstream words(line.substr(5));
    std::string head;
    words >> head;
    if (head == "input" && !have_input) {
      have_input = true;
      section = &input;
    } else if (head == "stderr" && !runs.empty() && section == &runs.back().out) {
      section = &runs.back().err;
    } else if (have_input && (head == "pp" || head == "pp-tokens" || head == "pp-strloc")) {
      golden_run &run = runs.emplace_back();
      run.subcommand = head;
      for (std::string word; words >> word;)
        run.run.options.push_back(word);
      section = &run.out;
    } else {
      ADD_FAILURE() << "unexpected section: " << line;
      return false;
    }
  }
  if (runs.empty())
    ADD_FAILURE() << "no runs";
  for (golden_run &run : runs)
    run.run.input = input;
  return !runs.empty();
}

TEST(golden_probe, MatchesEveryGoldenFile) {
  const std::filesystem::path dir =
      std::filesystem::path(WOX_TEST_SOURCE_DIR) / "libpreproc/golden";
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".golden")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path &file : files) {
    SCOPED_TRACE(file.filename().string());
    std::vector<golden_run> runs;
    if (!parse_golden(probe_run::read_file(file.string()), runs))
      continue;
    for (golden_run &run : runs) {
      run.run.out = run.out.c_str();
      run.run.err = run.err.c_str();
      check_probe_cases(run.subcommand.c_str(), {&run.run, 1});
    }
  }
}

} // namespace
