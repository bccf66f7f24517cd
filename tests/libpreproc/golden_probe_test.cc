// Golden transcripts of wox-probe preprocessor runs. Each directory under
// golden/ holds its input files, a "commands" file with one probe command
// per line (words separated by blanks, "@/" standing for the directory the
// inputs were copied to) and an "expected" transcript: for each command a
// line "$ COMMAND", its standard output, then "[stderr]" and the standard
// error when there is any, and "[exit N]" when the status is not 0.
#include "../portability/scratch-directory.h"
#include "../probe/probe-run.h"
#include "../replace-all.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path golden_root = WOX_TEST_SOURCE_DIR "/libpreproc/golden";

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
      words.push_back(test_text::replace_all(word, "@/", prefix));
    }
    probe_run::run_result run = probe_run::run_probe(dir, words);
    result += "$ " + line + "\n" + test_text::replace_all(run.out, prefix, "@/");
    if (!run.err.empty())
      result += "[stderr]\n" + test_text::replace_all(run.err, prefix, "@/");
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

} // namespace
