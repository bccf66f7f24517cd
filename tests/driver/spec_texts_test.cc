// The texts that specs give up while a spec is evaluated: kept only while
// something reads them, however often a running spec's includes redefine
// or append to specs.
#include "../live-heap-bytes.h"
#include "../portability/entered-directory.h"
#include "../portability/scratch-directory.h"
#include "driver-test-support.h"

#include "wox-spec-state.h"
#include "wox-spec.h"
#include "wox-specs.h"
#include "wox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SpecTextStore : public driver_state_test {
protected:
  void SetUp() override {
    driver_state_test::SetUp();
    terminate_switches_and_inputs();
    install_builtin_specs();
  }

  // The words of TEXT, evaluated once.
  static std::vector<std::string> words_of(const std::string &text) {
    EXPECT_EQ(evaluate_spec(text.c_str(), nullptr), 0) << text;
    return {spec_argument_vector.begin(), spec_argument_vector.end()};
  }

  scratch_directory dir;
  // A spec text splits its words at blanks, and TMPDIR may hold some: the
  // specs files are included by names relative to their folder.
  entered_directory here{dir.path()};
};

// Every run is one evaluation that includes a file redefining another
// spec: the text given up is read by nobody, so it goes at once.  Kept, it
// would add its 4,000 bytes a run.
TEST_F(SpecTextStore, RedefinitionsUnderEvaluationKeepNothing) {
  const std::string file = "redefine.specs";
  dir.write(file, "*s2:\n" + std::string(4000, 'r') + "\n");
  const std::string include = "%:include(" + file + ")x";
  auto run = [&](int) { EXPECT_EQ(words_of(include), std::vector<std::string>{"x"}); };
  EXPECT_LT(heap_growth_over_runs(run, 10, 200), 16u * 1024);
}

// Appends under evaluation: the live heap grows with the spec's text (201
// bytes an append, in a block at most twice the text), not with the sum of
// all the texts it had, which would be some 20 MB over these 440 appends.
TEST_F(SpecTextStore, AppendsUnderEvaluationKeepOnlyTheText) {
  const std::string words(200, 'y');
  const std::string file = "append.specs";
  dir.write(file, "*s3:\n+ " + words + "\n");
  const std::string includes = "%:include(" + file + ")%:include(" + file + ")%:include(" + file +
                               ")%:include(" + file + ")";
  auto run = [&](int) { EXPECT_EQ(words_of(includes), std::vector<std::string>{}); };
  const size_t growth = heap_growth_over_runs(run, 10, 100);
  EXPECT_LT(growth, 2u * 201 * 4 * 110 + 16 * 1024);
  // What was appended is all there.
  const std::vector<std::string> appended = words_of("%(s3)");
  EXPECT_EQ(appended.size(), size_t(4 * 110));
  EXPECT_EQ(appended.back(), words);
}

// Appends to the very spec being read: its block cannot grow where it is,
// so each append moves the text to a new block, which must be sized by
// the text, not by the block before it (doubling that at every move made
// the blocks grow exponentially).
TEST_F(SpecTextStore, AppendsToTheRunningSpecGrowWithItsText) {
  const std::string words(200, 'z');
  const std::string file = "append.specs";
  dir.write(file, "*s4:\n+ " + words + "\n");
  const std::string include = "%:include(" + file + ")";
  define_named_spec("s4", (include + include + include + include).c_str(), false);
  size_t count = 0;
  auto run = [&](int) {
    const std::vector<std::string> appended = words_of("%(s4)");
    EXPECT_EQ(appended.size(), count);
    count += 4;
  };
  // The text in a block at most twice its size, and its words.
  const size_t growth = heap_growth_over_runs(run, 10, 100);
  EXPECT_LT(growth, 3u * 201 * 4 * 110 + 16 * 1024);
  EXPECT_EQ(words_of("%(s4)").back(), words);
}

// The running spec redefines itself from inside the arguments of two spec
// functions, so its old text is read at three levels when it is given up:
// it must last until the outermost reading ends (the sanitizers see a read
// of it after it was freed), and go then, once.
TEST_F(SpecTextStore, RunningTextLastsUntilItsOutermostReadingEnds) {
  const std::string path = "self.specs";
  const std::string text = "%:gt(%:include(" + path + ") 2 1)read-after-the-include";
  dir.write("self.specs", "*r:\n" + text + "\n");
  define_named_spec("r", text.c_str(), false);
  auto run = [&](int) {
    EXPECT_EQ(words_of("%(r) %(r)"),
              (std::vector<std::string>{"read-after-the-include", "read-after-the-include"}));
  };
  // Two texts of some 100 bytes given up a run.
  EXPECT_LT(heap_growth_over_runs(run, 10, 200), 4096u);
}

std::vector<size_t> &work_steps = *new std::vector<size_t>;

// A spec that includes a file appending an include of that file to the
// spec doubles at each evaluation, without a single named spec expanded
// inside it: a budget of work only bounds it when every file read counts
// too, each %:include as each %include line, and each expansion tells the
// length of the text it reads.
TEST_F(SpecTextStore, EveryFileReadAndExpansionCountsAsWork) {
  const std::string path = "double.specs";
  const std::string include = "%:include(" + path + ")";
  dir.write(path, "*s5:\n+ " + include + "\n");
  dir.write("lines.specs", "%include <" + path + ">\n%include <" + path + ">\n");
  define_named_spec("s5", include.c_str(), false);
  work_steps.clear();
  spec_work_hook = [](size_t text_length) { work_steps.push_back(text_length); };
  // Expansions and reads: 1 + 1, then 1 + 2, then 1 + 4; then the file of
  // two %include lines and the two files it names.
  for (int i = 0; i < 3; i++)
    words_of("%(s5)");
  words_of("%:include(lines.specs)");
  spec_work_hook = nullptr;
  std::vector<size_t> sizes;
  size_t reads = 0;
  for (size_t step : work_steps)
    if (step)
      sizes.push_back(step);
    else
      reads++;
  EXPECT_EQ(reads, 1u + 2 + 4 + 3);
  ASSERT_EQ(sizes.size(), 3u);
  // Each expansion reads the text as it was before it doubled it.
  EXPECT_EQ(sizes[0], include.size());
  EXPECT_GT(sizes[1], 2 * include.size() - 1);
  EXPECT_GT(sizes[2], 4 * include.size() - 1);
  EXPECT_LT(sizes[2], 8 * include.size());
}

} // namespace
