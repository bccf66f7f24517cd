/*
 * Checks how the directory for temporary files is chosen and how files are created in it. The
 * choice is made once and kept for the process, so each case runs in a death-test child, where
 * neither it nor the changed environment can reach another test. The child reports through its
 * exit status or its signal and message, which the parent matches.
 */
#include "portability/temp-files.h"

#include "fresh-process.h"
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TempFilesTest = FreshProcessTest;

// Runs in the child: the environment variables get the values that `setup`
// chooses (relative to a scratch directory), then the temporary directory
// must be `expected` (also relative to it, or absolute). Exits 0 on a
// match; otherwise prints what was chosen and exits 1.
template <typename Setup> [[noreturn]] void check_choice(Setup setup, std::string expected) {
  // Declared outside the block so that the scratch directory is removed at the closing brace:
  // std::exit does not unwind the stack and would leave it behind.
  int status;
  {
    scratch_directory dir;
    // Values inherited from the parent must not decide the choice.
    for (const char *name : {"TMPDIR", "TMP", "TEMP"})
      unsetenv(name);
    setup(dir);
    // The comparison is of exact text, trailing slash included: "a/" becomes the scratch path
    // followed by "/a/".
    if (expected[0] != '/')
      expected = dir / expected;
    const char *chosen = choose_temp_directory();
    status = expected == chosen ? 0 : 1;
    if (status)
      std::fprintf(stderr, "chose %s, expected %s\n", chosen, expected.c_str());
  }
  std::exit(status);
}

void set(const char *name, const std::string &value) {
  setenv(name, value.c_str(), 1);
}

TEST_F(TempFilesTest, TmpdirWins) {
  EXPECT_EXIT(check_choice(
                  [](const scratch_directory &dir) {
                    // Both directories exist, so only the order of the variables can decide.
                    std::filesystem::create_directory(dir / "a");
                    std::filesystem::create_directory(dir / "b");
                    set("TMPDIR", dir / "a");
                    set("TMP", dir / "b");
                    set("TEMP", dir / "b");
                  },
                  "a/"),
              testing::ExitedWithCode(0), "");
}

TEST_F(TempFilesTest, RegularFileIsSkipped) {
  // TMPDIR names something that exists but is no directory, so the search must go on to TMP.
  EXPECT_EXIT(check_choice(
                  [](const scratch_directory &dir) {
                    set("TMPDIR", dir.write("file", ""));
                    std::filesystem::create_directory(dir / "b");
                    set("TMP", dir / "b");
                  },
                  "b/"),
              testing::ExitedWithCode(0), "");
}

TEST_F(TempFilesTest, TempAfterMissingTmpdirAndTmp) {
  EXPECT_EXIT(check_choice(
                  [](const scratch_directory &dir) {
                    set("TMPDIR", dir / "missing");
                    set("TMP", "");
                    // Only the directory for TEMP is created; "missing" never is.
                    std::filesystem::create_directory(dir / "c");
                    set("TEMP", dir / "c");
                  },
                  "c/"),
              testing::ExitedWithCode(0), "");
}

TEST_F(TempFilesTest, TmpWithTwoSlashesWhenNothingIsSet) {
  // The expected choice rests on /tmp being readable, writable and searchable for this process.
  if (access("/tmp/", R_OK | W_OK | X_OK) != 0)
    GTEST_SKIP() << "/tmp is not usable here";
  EXPECT_EXIT(check_choice([](const scratch_directory &) {}, "/tmp//"), testing::ExitedWithCode(0),
              "");
}

TEST_F(TempFilesTest, ChoiceIsKeptForTheProcess) {
  EXPECT_EXIT(check_choice(
                  [](const scratch_directory &dir) {
                    std::filesystem::create_directory(dir / "first");
                    set("TMPDIR", dir / "first");
                    // This call fixes the choice. TMPDIR then names another existing directory,
                    // yet the call in check_choice must still give the first one.
                    choose_temp_directory();
                    set("TMPDIR", "/");
                  },
                  "first/"),
              testing::ExitedWithCode(0), "");
}

// A name is the directory, a prefix, six characters in place of the X's, and the suffix: with ".s"
// that is eight characters after "cc", and with a null suffix six after "pre". Status 1 means the
// first file was wrong and 2 the second. Both names are heap blocks that the caller frees.
TEST_F(TempFilesTest, FileNameAndContents) {
  EXPECT_EXIT(
      {
        int status;
        {
          scratch_directory dir;
          set("TMPDIR", dir.path().string());
          std::string prefix = dir / "cc";
          char *name = create_temp_file(".s");
          struct stat info;
          status = std::strncmp(name, prefix.c_str(), prefix.size()) == 0 &&
                           std::strlen(name) == prefix.size() + 8 &&
                           std::strcmp(name + prefix.size() + 6, ".s") == 0 &&
                           std::strncmp(name + prefix.size(), "XXXXXX", 6) != 0 &&
                           stat(name, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0
                       ? 0
                       : 1;
          char *other = create_temp_file_with_prefix("pre", nullptr);
          std::string other_prefix = dir / "pre";
          if (std::strncmp(other, other_prefix.c_str(), other_prefix.size()) != 0 ||
              std::strlen(other) != other_prefix.size() + 6 || access(other, F_OK) != 0 ||
              std::strcmp(name, other) == 0)
            status = 2;
          std::free(name);
          std::free(other);
        }
        std::exit(status);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(TempFilesTest, UncreatableFileAborts) {
  // The directory must exist when it is chosen, or it would be passed over as missing. The end of
  // the inner block removes it, so the creation that follows fails in the remembered directory.
  EXPECT_EXIT(
      {
        std::string gone;
        {
          scratch_directory dir;
          gone = dir / "gone";
          std::filesystem::create_directory(gone);
          set("TMPDIR", gone);
          choose_temp_directory();
        }
        create_temp_file(".o");
      },
      testing::KilledBySignal(SIGABRT),
      "^Cannot create temporary file in /.*/gone/: No such file or directory\n$");
}

} // namespace
