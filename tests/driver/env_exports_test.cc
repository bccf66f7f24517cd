// The environment entries the driver exports: AMASS_WOX_OPTIONS with its
// quoting, suppressed switches and response-file overflow, AMASS_AS_OPTIONS,
// and the environment manager's saving and restoring.
#include "../archive-wrappers/run-program.h"
#include "../archive-wrappers/scratch-dir.h"
#include "../live-heap-bytes.h"
#include "driver-test-support.h"
#include "named-case.h"
#include "portability/alloc-or-die.h"
#include "wox-dump-names.h"
#include "wox-env.h"
#include "wox-temp-files.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

// Checks how the driver writes its options into environment entries, exports them and takes them
// back. Table rows go through add_switches into the global switch array and are formatted without
// touching the environment. The export tests call the real export with TMPDIR set to a scratch
// directory, where a response file can be found. Further tests repeat whole runs in one process
// and measure heap growth, or use an env_manager of their own to follow its saving and restoring.
struct test_switch {
  std::string text; // with its '-'
  std::vector<const char *> arguments;
  unsigned live_flags;
};

struct options_case {
  const char *name;
  std::vector<test_switch> switches;
  const char *dump_directory;
  const char *expected;
};

class AmassWoxOptions : public driver_state_test,
                        public testing::WithParamInterface<options_case> {};

void add_switches(const std::vector<test_switch> &list) {
  for (const test_switch &s : list) {
    append_switch(s.text.c_str(), s.arguments.size(), s.arguments.data(), false, true);
    // append_switch is given no flag word here, so the flags are set afterwards on the entry it
    // has just added, the last one.
    switches[n_switches - 1].live_flags = s.live_flags;
  }
}

// A suppressed switch loses its word but not the blank beside it: dropping -MD between two
// switches leaves two blanks, and dropping it in first place leaves one after the equals sign.
// SWITCH_KEEP_FOR_ENVIRONMENT outweighs the suppression. A quote inside a word closes the quoting,
// adds an escaped quote and opens it again, so a'b' is written 'a'\''b'\'''.
const options_case options_cases[] = {
    {"NoSwitches", {}, nullptr, "AMASS_WOX_OPTIONS="},
    {"NamesAndArguments",
     {{"-c", {}, 0}, {"-o", {"out file.o"}, 0}, {"-D", {"A=1"}, SWITCH_LIVE}},
     nullptr,
     "AMASS_WOX_OPTIONS='-c' '-o' 'out file.o' '-D' 'A=1'"},
    {"QuotesInsideWords",
     {{"-Dit's", {}, 0}, {"-o", {"a'b'"}, 0}},
     nullptr,
     "AMASS_WOX_OPTIONS='-Dit'\\''s' '-o' 'a'\\''b'\\'''"},
    {"SuppressedSwitchKeepsItsBlank",
     {{"-c", {}, 0}, {"-MD", {}, SWITCH_SUPPRESSED}, {"-O2", {}, 0}},
     nullptr,
     "AMASS_WOX_OPTIONS='-c'  '-O2'"},
    {"SuppressedButKeptForTheEnvironment",
     {{"-c", {}, 0}, {"-MD", {}, SWITCH_SUPPRESSED | SWITCH_KEEP_FOR_ENVIRONMENT}},
     nullptr,
     "AMASS_WOX_OPTIONS='-c' '-MD'"},
    {"FirstSuppressed",
     {{"-MD", {}, SWITCH_SUPPRESSED}, {"-c", {}, 0}},
     nullptr,
     "AMASS_WOX_OPTIONS= '-c'"},
    {"DumpDirectoryAfterSwitches",
     {{"-c", {}, 0}},
     "out/it's-",
     "AMASS_WOX_OPTIONS='-c' '-dumpdir' 'out/it'\\''s-'"},
    {"DumpDirectoryAlone", {}, "d/", "AMASS_WOX_OPTIONS='-dumpdir' 'd/'"},
};

TEST_P(AmassWoxOptions, QuotesEveryWord) {
  const options_case &c = GetParam();
  add_switches(c.switches);
  EXPECT_EQ(amass_wox_options_entry(switches, n_switches, c.dump_directory), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Entries, AmassWoxOptions, testing::ValuesIn(options_cases),
                         [](const auto &info) { return std::string(info.param.name); });

class AmassWoxOptionsExport : public driver_state_test {
protected:
  void SetUp() override {
    driver_state_test::SetUp();
    // Copied into a string, since the pointer from getenv need not stay valid once setenv changes
    // the variable.
    if (const char *tmpdir = std::getenv("TMPDIR"))
      saved_tmpdir_ = tmpdir;
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    driver_state_test::TearDown();
    // One test assigns this global directly; clearing it keeps the value from reaching later
    // tests.
    save_temps_flag = 0;
    // An unset TMPDIR stays unset: an empty one names no directory.
    if (saved_tmpdir_)
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // One switch whose entry is LENGTH characters long.
  void switch_making_entry_of(size_t length) {
    // The name, the equals sign, two quotes and the dash take 21 characters, so a length of 1024
    // leaves 1003 letters. The terminating null is not counted.
    name_ = "-" + std::string(length - std::string("AMASS_WOX_OPTIONS='-'").size(), 'w');
    append_switch(name_.c_str(), 0, nullptr, false, true);
  }
  // Call this only after an export: a string cannot be made from the null that getenv gives for an
  // unset name.
  std::string exported() const { return std::getenv("AMASS_WOX_OPTIONS"); }
  scratch_dir dir_;
  std::optional<std::string> saved_tmpdir_;
  std::string name_;
};

TEST_F(AmassWoxOptionsExport, At1024CharactersTheEntryIsExported) {
  switch_making_entry_of(1024);
  xsetenv_amass_wox_options();
  EXPECT_EQ(exported(), "'" + name_ + "'");
  // 1024 is the longest entry that goes out directly, and no file may be written for it.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(AmassWoxOptionsExport, At1025CharactersAResponseFileHoldsTheWords) {
  switch_making_entry_of(1025);
  append_switch("-o", 1, std::vector<const char *>{"a b"}.data(), false, true);
  xsetenv_amass_wox_options();
  std::string value = exported();
  // The value is now "@" and the path of a file in the scratch directory. In the file each word
  // has a line of its own, without quotes, and a blank inside a word carries a backslash.
  ASSERT_EQ(value.rfind("@" + dir_.path().string() + "/", 0), 0u) << value;
  EXPECT_EQ(read_file(value.substr(1)), name_ + "\n-o\na\\ b\n");
  // The response file is registered as a temporary file, so the ordinary cleanup deletes it.
  remove_temp_files();
  EXPECT_FALSE(std::filesystem::exists(value.substr(1)));
}

TEST_F(AmassWoxOptionsExport, SaveTempsKeepsTheResponseFile) {
  switch_making_entry_of(2000);
  save_temps_flag = 2;
  xsetenv_amass_wox_options();
  std::string value = exported();
  remove_temp_files();
  EXPECT_EQ(read_file(value.substr(1)), name_ + "\n");
}

TEST(AmassAsOptions, QuotesEachOptionAndEscapesInnerQuotes) {
  auto_vec<char *> options;
  // The vector holds pointers into these strings, so they have to outlive it.
  std::string words[] = {"-mcpu=x", "it's", "two words"};
  for (std::string &word : words)
    options.safe_push(word.data());
  EXPECT_EQ(amass_as_options_entry(options), "AMASS_AS_OPTIONS='-mcpu=x' 'it'\\''s' 'two words'");
}

TEST(EscapeBlanksAndTabs, CopiesOnlyWhenNeeded) {
  const char *plain = "/a/lto-runner";
  // This compares addresses: text without blanks or tabs comes back as the same pointer. Only a
  // differing pointer is a new string that the caller frees.
  EXPECT_EQ(escape_blanks_and_tabs(plain), plain);
  const char *escaped = escape_blanks_and_tabs("/my dir/x\ty");
  EXPECT_STREQ(escaped, "/my\\ dir/x\\\ty");
  std::free(const_cast<char *>(escaped));
}

// A driver run again in the process: every run exports what a run
// exports, and the reset puts the environment back as it was and frees
// the entries, however many values a run exported.
class DriverRunAgain : public driver_state_test {
protected:
  void SetUp() override {
    driver_state_test::SetUp();
    // The two variables cover both ways back: one has an earlier value to return to, the other has
    // to be unset again.
    setenv("AMASS_WOX_OPTIONS", "from before", 1);
    unsetenv("AMASS_WOX");
  }
  void TearDown() override {
    driver_state_test::TearDown();
    unsetenv("AMASS_WOX_OPTIONS");
  }
  // Ends three commands, each with a value of its own.
  void run(int number) {
    export_driver_path("z++");
    for (int i = 0; i < 3; i++) {
      // Each command takes a name of its own; run 2 uses elements 6, 7 and 8.
      append_switch(names_[size_t(number * 3 + i)].c_str(), 0, nullptr, false, true);
      xsetenv_amass_wox_options();
    }
    EXPECT_EQ(std::string(std::getenv("AMASS_WOX_OPTIONS")).substr(0, 2), "'-");
    reset_driver_state();
    EXPECT_STREQ(std::getenv("AMASS_WOX_OPTIONS"), "from before");
    EXPECT_EQ(std::getenv("AMASS_WOX"), nullptr);
  }
  static constexpr int settling_runs = 10, counted_runs = 200;
  // Made in advance for all 630 commands, 3 in each of 210 runs, so that building names does not
  // count as heap growth. The size follows the two constants, which have to cover every run number
  // passed to run.
  std::vector<std::string> names_ = [] {
    std::vector<std::string> names;
    for (int i = 0; i < 3 * (settling_runs + counted_runs); i++)
      names.push_back("-Drun" + std::to_string(i));
    return names;
  }();
};

TEST_F(DriverRunAgain, ResetTakesTheExportsBackOutAndKeepsNothing) {
  // A run exports four entries of some 20 to 40 bytes: 200 runs keeping
  // them, or a copy of each value, would pass the bound many times over.
  EXPECT_LT(heap_growth_over_runs([this](int number) { run(number); }, settling_runs, counted_runs),
            1024u);
}

TEST(EnvManager, RestorePutsBackWhatXputReplacedWithTraces) {
  env_manager manager;
  // The first flag makes xput save old values for restore, the second turns on the traces.
  manager.init(true, true);
  setenv("WOX_ENV_TEST_A", "old", 1);
  unsetenv("WOX_ENV_TEST_B");
  testing::internal::CaptureStderr();
  manager.xput(strdup_or_die("WOX_ENV_TEST_A=new"));
  manager.xput(strdup_or_die("WOX_ENV_TEST_B=made"));
  EXPECT_STREQ(manager.getenv("WOX_ENV_TEST_A"), "new");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "env_manager::xput (WOX_ENV_TEST_A=new)\nsaving old value: old\n"
            "env_manager::xput (WOX_ENV_TEST_B=made)\nsaving old value: (null)\n"
            "env_manager::getenv (WOX_ENV_TEST_A) -> new\n");
  // restore traces to standard output, unlike xput and getenv, which trace to standard error.
  testing::internal::CaptureStdout();
  manager.restore();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "restoring saved key: WOX_ENV_TEST_B value: (null)\n"
            "restoring saved key: WOX_ENV_TEST_A value: old\n");
  EXPECT_STREQ(std::getenv("WOX_ENV_TEST_A"), "old");
  EXPECT_EQ(std::getenv("WOX_ENV_TEST_B"), nullptr);
  unsetenv("WOX_ENV_TEST_A");
}

// Every pair is traced, the last first, and the name ends with the value
// it had before the first export.
TEST(EnvManager, RestoreOfANameExportedTwiceEndsWithItsFirstValue) {
  env_manager manager;
  manager.init(true, true);
  setenv("WOX_ENV_TEST_D", "first", 1);
  testing::internal::CaptureStderr();
  manager.xput(strdup_or_die("WOX_ENV_TEST_D=second"));
  manager.xput(strdup_or_die("WOX_ENV_TEST_D=third"));
  // The traces are dropped; the capture only keeps them out of the test's own output.
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(std::getenv("WOX_ENV_TEST_D"), "third");
  testing::internal::CaptureStdout();
  // The saved values are "first" and then "second". Undoing them in the order of saving would end
  // with "second", so the reverse order is what brings "first" back.
  manager.restore();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "restoring saved key: WOX_ENV_TEST_D value: second\n"
            "restoring saved key: WOX_ENV_TEST_D value: first\n");
  EXPECT_STREQ(std::getenv("WOX_ENV_TEST_D"), "first");
  unsetenv("WOX_ENV_TEST_D");
}

TEST(EnvManager, XputWithoutRestoreSavesNothing) {
  env_manager manager;
  manager.init(false, false);
  testing::internal::CaptureStderr();
  manager.xput(strdup_or_die("WOX_ENV_TEST_C=1"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(std::getenv("WOX_ENV_TEST_C"), "1");
  // This manager saved nothing, so the test removes the variable itself.
  unsetenv("WOX_ENV_TEST_C");
}

} // namespace
