// The lists of files the driver deletes, and the fatal-signal handler run
// in a forked child.
#include "../archive-wrappers/scratch-dir.h"
#include "driver-test-support.h"
#include "wox-temp-files.h"

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TempFilesTest : public driver_state_test {
protected:
  // Makes a one-byte regular file in the scratch directory and gives back its path, ready to be
  // registered.
  std::string file(const char *name) const {
    dir.write_file(name, "x");
    return dir / name;
  }
  // Looks at the name itself without following a link, so a dangling link counts as existing.
  bool exists(const std::string &path) const { return fs::exists(fs::symlink_status(path)); }
  scratch_dir dir;
};

TEST_F(TempFilesTest, ListsAreDeletedWhenAsked) {
  std::string always = file("always"), on_failure = file("on-failure"), both = file("both");
  // The first flag puts the name on the list remove_temp_files works through, the second on the
  // failure list.
  register_temp_file(always.c_str(), true, false);
  register_temp_file(on_failure.c_str(), false, true);
  // Forgetting the failure list keeps its files.
  clear_failure_queue();
  EXPECT_TRUE(exists(on_failure));
  register_temp_file(on_failure.c_str(), false, true);
  register_temp_file(both.c_str(), true, true);
  delete_failure_queue();
  EXPECT_FALSE(exists(on_failure));
  EXPECT_FALSE(exists(both));
  EXPECT_TRUE(exists(always));
  // One name on this list, both, is already gone by now, and that must not disturb the deletion of
  // the other.
  remove_temp_files();
  EXPECT_FALSE(exists(always));
}

TEST_F(TempFilesTest, OnlyRegularFilesAreDeleted) {
  dir.make_dir("directory");
  std::string directory = dir / "directory";
  std::string target = file("target");
  std::string link = dir / "link";
  fs::create_symlink(target, link);
  std::string dangling = dir / "dangling";
  fs::create_symlink(dir / "nothing", dangling);
  // Registered on both lists, so that each of the two deleting functions meets a directory, a
  // dangling link and a device.
  for (const std::string &name : {directory, dangling, std::string("/dev/null")})
    register_temp_file(name.c_str(), true, true);
  delete_failure_queue();
  remove_temp_files();
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_TRUE(exists(dangling));
  EXPECT_TRUE(exists("/dev/null"));
  // A link to a regular file is followed by stat, and the link goes.
  register_temp_file(link.c_str(), true, false);
  remove_temp_files();
  EXPECT_FALSE(exists(link));
  EXPECT_TRUE(exists(target));
}

// Runs BODY in a child and returns its wait status.
template <typename Fn> int in_child(Fn body) {
  pid_t child = fork();
  if (child == 0) {
    body();
    // Ends the child without running the test's destructors or exit handlers, which belong to the
    // parent.
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return status;
}

TEST_F(TempFilesTest, SignalDeletesBothListsAndKillsTheProcess) {
  std::string always = file("always"), output = file("output");
  int status = in_child([&] {
    // An inherited ignored SIGINT would stay ignored, as the next test shows for SIGTERM, and the
    // child would exit with 7.
    signal(SIGINT, SIG_DFL);
    register_temp_file(always.c_str(), true, false);
    // Registered twice on purpose: the name may come up again after its file is gone.
    register_temp_file(always.c_str(), true, false);
    register_temp_file(output.c_str(), false, true);
    register_temp_file("/dev/null", true, true);
    install_fatal_signal_handlers();
    raise(SIGINT);
    // Only reached when the signal did not end the process.
    _exit(7);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_FALSE(exists(always));
  EXPECT_FALSE(exists(output));
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  // Checks the type too, since a regular file put in the device's place would also pass stat.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(TempFilesTest, IgnoredSignalStaysIgnored) {
  std::string always = file("always");
  int status = in_child([&] {
    // Ignored before the handlers are installed, which must leave that alone: raise then returns,
    // the child exits with 7 and its file stays.
    signal(SIGTERM, SIG_IGN);
    register_temp_file(always.c_str(), true, false);
    install_fatal_signal_handlers();
    raise(SIGTERM);
    _exit(7);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_TRUE(exists(always));
}

} // namespace
