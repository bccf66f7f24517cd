// Program and file search along the prefix lists, and install-path
// translation through the probe.
#include "../archive-wrappers/run-program.h"
#include "../archive-wrappers/scratch-dir.h"
#include "../replace-all.h"
#include "named-case.h"

#include "wox-prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using named_cases::PrintTo;

// Install-path rows run the probe as a child process with their own arguments and environment,
// then compare what it prints. The search tests instead call the driver's functions in this
// process, on the global exec_prefixes list. Their fixture swaps that list for an empty one before
// each test and puts it back afterwards; between the two, a test adds prefixes, creates files in a
// scratch directory and looks at what the search finds or how the list is ordered.
struct install_path_case {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::string> environment;
  std::string out; // "$W" stands for the scratch directory
};

// With key WOX and WOX_ROOT=/opt/w, the leading /usr/local of /usr/local/lib/x is replaced, giving
// /opt/w/lib/x. The match ends at a directory boundary, so /usr/localx/lib stays as it is. A key
// starting with a dollar sign names the variable itself: HOMEDIR=/h gives /h/lib/x.
const install_path_case install_cases[] = {
    {"UnderPrefixWithRoot", {"/usr/local/lib/x", "WOX"}, {"WOX_ROOT=/opt/w"}, "/opt/w/lib/x\n"},
    {"UnderPrefixWithoutRoot", {"/usr/local/lib/x", "WOX"}, {}, "/usr/local/lib/x\n"},
    {"DollarKey", {"/usr/local/lib/x", "$HOMEDIR"}, {"HOMEDIR=/h"}, "/h/lib/x\n"},
    {"NoKey", {"/usr/local/lib/x"}, {"WOX_ROOT=/opt/w"}, "/usr/local/lib/x\n"},
    {"OtherPrefix", {"/usr/localx/lib", "WOX"}, {"WOX_ROOT=/opt/w"}, "/usr/localx/lib\n"},
    {"WholePrefix", {"/usr/local", "WOX"}, {"WOX_ROOT=/opt/w"}, "/opt/w\n"},
    {"MissingDirectoryCollapses", {"$W/nosuch/../lib/"}, {}, "$W/lib/\n"},
    {"ExistingDirectoryStays", {"$W/here/../lib/"}, {}, "$W/here/../lib/\n"},
    // A key whose root names itself stops after a fixed number of rounds.
    {"SelfReferenceStops",
     {"/usr/local/x", "WOX"},
     {"WOX_ROOT=@WOX/y"},
     "@WOX/y/y/y/y/y/y/y/y/y/y/y/y/y/y/y/y/x\n"},
};

class InstallPath : public testing::TestWithParam<install_path_case> {};

TEST_P(InstallPath, Translates) {
  const install_path_case &c = GetParam();
  scratch_dir dir;
  // The row with $W/here/.. keeps its path because this directory exists; nosuch is never created,
  // which is why that row collapses to $W/lib/.
  dir.make_dir("here");
  std::string w = dir.path().string();
  // The scratch path is known only at run time, so arguments and expected output both go through
  // this.
  auto expand = [&](const std::string &text) { return test_text::replace_all(text, "$W", w); };
  program_run run{.executable = WOX_PROBE_PATH,
                  .argv = {WOX_PROBE_PATH, "install-path"},
                  .environment = c.environment,
                  .capture_dir = w,
                  .pipe_outputs = true};
  for (const std::string &arg : c.args)
    run.argv.push_back(expand(arg));
  program_result r = run_program(run);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_output, expand(c.out));
}

INSTANTIATE_TEST_SUITE_P(Prefix, InstallPath, testing::ValuesIn(install_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A program list of its own for one test, restored afterwards.
class ProgramSearch : public testing::Test {
protected:
  void SetUp() override {
    // Copying the list head is enough to save the list, since the tests link their nodes to a new,
    // empty head.
    saved_ = exec_prefixes;
    exec_prefixes = {nullptr, 0, "exec"};
    // With these values a prefix late/ yields the candidates late/mach/1/tool, late/mach-tool and
    // late/tool.
    target_version_dir = "mach/1/";
    target_dir = "mach/";
    target_tool_prefix = "mach-";
  }
  void TearDown() override {
    // The nodes must go before the saved head overwrites the only pointer to them. Each next
    // pointer is read before its node is deleted; the text is released with free, the node with
    // delete.
    for (prefix_node *node = exec_prefixes.first; node;) {
      prefix_node *next = node->next;
      std::free(node->text);
      delete node;
      node = next;
    }
    exec_prefixes = saved_;
  }
  std::string program(const std::string &relative) {
    // The execute bits let the file count as a program in the search.
    dir_.write_file(relative, "", std::filesystem::perms(0755));
    return dir_ / relative;
  }
  std::string found(const char *name) {
    // The caller owns the returned string. Null means nothing was found and becomes a printable
    // word, so a failed expectation shows readable text.
    char *path = locate_program(name);
    std::string result = path ? path : "(none)";
    std::free(path);
    return result;
  }
  scratch_dir dir_;
  prefix_search_list saved_{};
};

// Each step adds a better candidate and leaves the earlier ones in place, so the answer has to
// move each time: late/tool, late/mach-tool, late/mach/1/tool, then early/tool.
TEST_F(ProgramSearch, CandidateOrderAndPriority) {
  std::string late = dir_ / "late/";
  std::string early = dir_ / "early/";
  add_prefix(&exec_prefixes, late.c_str(), nullptr, prefix_priority::last, 0, false);
  add_prefix(&exec_prefixes, early.c_str(), nullptr, prefix_priority::first, 0, false);
  std::string plain = program("late/tool");
  EXPECT_EQ(found("tool"), plain);
  std::string prefixed = program("late/mach-tool");
  EXPECT_EQ(found("tool"), prefixed);
  std::string versioned = program("late/mach/1/tool");
  EXPECT_EQ(found("tool"), versioned);
  // -B directories (priority 0) come before all others.
  std::string first = program("early/tool");
  EXPECT_EQ(found("tool"), first);
  // A directory named like the program is skipped.
  dir_.make_dir("early/dir-tool");
  std::string other = program("late/dir-tool");
  EXPECT_EQ(found("dir-tool"), other);
  EXPECT_EQ(found("nosuch"), "(none)");
}

// Directories join the list after every one of their priority or a lower
// one, in the order given, however the runs of each priority interleave.
TEST_F(ProgramSearch, InsertionKeepsPriorityThenArrivalOrder) {
  // Arrival numbers 2, 3, 5, 8, 11 and 14 have priority 0, so the list must begin /d2/, /d3/, /d5/
  // and end with the priority 2 entries /d9/, /d12/, /d13/.
  const int priorities[] = {1, 1, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0};
  std::vector<std::pair<int, std::string>> expected;
  for (size_t i = 0; i < std::size(priorities); i++) {
    std::string name = "/d" + std::to_string(i) + "/";
    insert_prefix(&exec_prefixes, name.c_str(), nullptr, priorities[i], 0, 0);
    expected.emplace_back(priorities[i], name);
  }
  // A stable sort keeps equal priorities in arrival order, which is the order insertion promises;
  // std::sort would not guarantee it.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::pair<int, std::string>> listed;
  for (prefix_node *node = exec_prefixes.first; node; node = node->next)
    listed.emplace_back(node->priority, node->text);
  EXPECT_EQ(listed, expected);
}

TEST_F(ProgramSearch, MachineOnlyDirectoriesSkipPlainNames) {
  std::string only = dir_ / "only/";
  // The 2 makes this prefix machine-only: only/tool is passed over, while only/mach/tool is
  // accepted.
  add_prefix(&exec_prefixes, only.c_str(), nullptr, prefix_priority::last, 2, false);
  program("only/tool");
  EXPECT_EQ(found("tool"), "(none)");
  std::string bare = program("only/mach/tool");
  EXPECT_EQ(found("tool"), bare);
}

TEST_F(ProgramSearch, PathValueListsExistingDirectories) {
  std::string a = dir_ / "a/";
  std::string b = dir_ / "b/";
  dir_.make_dir("a");
  add_prefix(&exec_prefixes, a.c_str(), nullptr, prefix_priority::last, 0, false);
  add_prefix(&exec_prefixes, b.c_str(), nullptr, prefix_priority::last, 0, false);
  // With true, directories that do not exist are left out: b/ was never made, nor was a/mach/1/,
  // so a/ alone remains.
  char *value = build_path_env_value(&exec_prefixes, "COMPILER_PATH", true, false);
  EXPECT_EQ(std::string(value), "COMPILER_PATH=" + a);
  std::free(value);
  // With false nothing is checked on disk, and each prefix is listed twice, its mach/1/
  // subdirectory first.
  value = build_path_env_value(&exec_prefixes, "", false, false);
  EXPECT_EQ(std::string(value), "=" + a + "mach/1/:" + a + ":" + b + "mach/1/:" + b);
  std::free(value);
}

} // namespace
