/*
 * Checks that the working directory is taken from PWD when that names it, and is otherwise found
 * without it. The first answer, even a failure, is kept for the process, so each case runs in a
 * child of its own and reports through the exit status.
 */
#include "portability/working-directory.h"

#include "fresh-process.h"
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using WorkingDirectoryTest = FreshProcessTest;

// Runs in the child: `check` gets a scratch directory and returns whether
// all went as expected; the child exits 0 when it did.
template <typename Check> [[noreturn]] void run_check(Check check) {
  bool ok;
  {
    scratch_directory dir;
    ok = check(dir);
    // A check may have moved into the scratch directory, so the child steps out before the
    // destructor removes it. The exit waits until after the block because it would skip that
    // destructor.
    if (chdir("/") != 0)
      ok = false;
  }
  std::exit(ok ? 0 : 1);
}

TEST_F(WorkingDirectoryTest, PwdThroughALinkIsKept) {
  EXPECT_EXIT(run_check([](const scratch_directory &dir) {
                fs::create_directory(dir / "real");
                fs::create_directory_symlink(dir / "real", dir / "link");
                std::string link = dir / "link";
                // The link's path differs from the resolved one, so the result shows that PWD was
                // used.
                setenv("PWD", link.c_str(), 1);
                const char *result = chdir(link.c_str()) == 0 ? get_working_directory() : nullptr;
                // PWD's own text, not a copy of it.
                return result && result == getenv("PWD") && result == link && chdir("/") == 0 &&
                       get_working_directory() == result;
              }),
              testing::ExitedWithCode(0), "");
}

TEST_F(WorkingDirectoryTest, StaleOrRelativePwdIsIgnored) {
  // Both values name existing directories, but neither is the current one: "/" lies elsewhere and
  // "relative" is a folder inside it.
  for (const char *pwd : {"/", "relative"}) {
    EXPECT_EXIT(run_check([pwd](const scratch_directory &dir) {
                  fs::create_directory(dir / "relative");
                  setenv("PWD", pwd, 1);
                  const char *result =
                      chdir(dir.path().c_str()) == 0 ? get_working_directory() : nullptr;
                  return result && result == dir.path().string();
                }),
                testing::ExitedWithCode(0), "")
        << pwd;
  }
}

TEST_F(WorkingDirectoryTest, LongDirectoryGrowsTheBuffer) {
  EXPECT_EXIT(run_check([](const scratch_directory &dir) {
                std::string deep = dir.path().string();
                // Twenty levels of a slash and 100 letters add 2020 characters, while each name
                // stays short enough for a file system.
                for (int i = 0; i < 20; ++i)
                  deep += "/" + std::string(100, 'd');
                fs::create_directories(deep);
                unsetenv("PWD");
                const char *result = chdir(deep.c_str()) == 0 ? get_working_directory() : nullptr;
                return result && result == deep;
              }),
              testing::ExitedWithCode(0), "");
}

TEST_F(WorkingDirectoryTest, FailureIsRemembered) {
  EXPECT_EXIT(run_check([](const scratch_directory &dir) {
                std::string doomed = dir / "doomed";
                fs::create_directory(doomed);
                unsetenv("PWD");
                // Removing the directory the process stands in leaves it without a path to report,
                // hence ENOENT.
                if (chdir(doomed.c_str()) != 0 || rmdir(doomed.c_str()) != 0)
                  return false;
                errno = 0;
                bool first = get_working_directory() == nullptr && errno == ENOENT;
                bool moved = chdir("/") == 0;
                // Cleared again so that the second ENOENT must come from the second call. By then
                // "/" could be reported, but the remembered failure is repeated with its errno.
                errno = 0;
                bool second = get_working_directory() == nullptr && errno == ENOENT;
                return first && moved && second;
              }),
              testing::ExitedWithCode(0), "");
}

} // namespace
