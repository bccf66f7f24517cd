// Golden runs of wox-probe's preprocessor subcommands, in two shapes under
// golden/:
//
// A file NAME.golden holds one input and the exact output of one or more
// runs over it, in sections each opened by a line beginning "==== ":
//   ==== input                   the text of t.c
//   ==== SUBCOMMAND [WORD...]    a run's expected standard output
//   ==== stderr                  the diagnostics of the run before it
//                                (none when the section is left out)
// Section texts keep their newlines; nothing else is allowed in a file.
//
// A directory holds several input files (include trees, resources), a
// "commands" file with one probe command per line (words separated by
// blanks, "@/" standing for the directory the inputs were copied to) and an
// "expected" transcript: for each command a line "$ COMMAND", its standard
// output, then "[stderr]" and the standard error when there is any, and
// "[exit N]" when the status is not 0.

#include "probe-cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path golden_root = WOX_TEST_SOURCE_DIR "/libpreproc/golden";

void replace_all(std::string &text, const std::string &from, const std::string &to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

std::string transcript(const std::filesystem::path &case_dir) {
  scratch_directory dir;
  for (const auto &entry : std::filesystem::directory_iterator(case_dir))
    std::filesystem::copy(entry.path(), dir.path() / entry.path().filename(),
                          std::filesystem::copy_options::recursive);
  const std::string prefix = (dir.path() / "").string();
  std::istringstream commands(probe_run::read_file(case_dir / "commands"));
  std::string result;
  for (std::string line; std::getline(commands, line);) {
    if (line.empty())
      continue;
    std::vector<std::string> words;
    std::istringstream split(line);
    for (std::string word; split >> word;) {
      replace_all(word, "@/", prefix);
      words.push_back(word);
    }
    probe_run::run_result run = probe_run::run_probe(dir, words);
    replace_all(run.out, prefix, "@/");
    replace_all(run.err, prefix, "@/");
    result += "$ " + line + "\n" + run.out;
    if (!run.err.empty())
      result += "[stderr]\n" + run.err;
    if (run.status != 0)
      result += "[exit " + std::to_string(run.status) + "]\n";
  }
  return result;
}

TEST(golden_probe, Transcripts) {
  unsigned cases = 0;
  for (const auto &entry : std::filesystem::directory_iterator(golden_root)) {
    if (!entry.is_directory())
      continue;
    ++cases;
    EXPECT_EQ(transcript(entry.path()), probe_run::read_file(entry.path() / "expected"))
        << "golden case " << entry.path().filename();
  }
  EXPECT_GT(cases, 0u);
}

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
    } else if (have_input && (head == "pp" || head == "pp-tokens" || head == "pp-strloc" ||
                              head == "pp-macros")) {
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
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(golden_root))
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
