/*
 * Checks how a program's install directory is worked out from the path it was started by, the
 * configured bin directory and another configured directory. Most tests go through relocated(),
 * which turns the C string result into an optional string, so a missing result compares like a
 * value. Tests of the PATH search build a scratch tree, then hold a scoped_path while they call
 * relocated(), because the search reads the process environment.
 */
#include "portability/relocate.h"

#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The relocated directory, or nullopt for no result.
std::optional<std::string> relocated(const char *program, const char *bin, const char *dir,
                                     bool resolve_links = true) {
  char *result = resolve_links ? relocate_directory_prefix(program, bin, dir)
                               : relocate_directory_prefix_without_links(program, bin, dir);
  if (!result)
    return std::nullopt;
  // The result is a heap buffer that the caller must free, so its text is copied first.
  std::string text = result;
  std::free(result);
  return text;
}

// Sets PATH for the life of the object.
class scoped_path {
public:
  // No value: PATH unset.
  explicit scoped_path(const std::optional<std::string> &value) {
    // The value is copied because the setenv or unsetenv below may invalidate the pointer getenv
    // returned.
    if (const char *old = getenv("PATH"))
      old_ = old;
    if (value)
      setenv("PATH", value->c_str(), 1);
    else
      unsetenv("PATH");
  }
  ~scoped_path() {
    if (old_)
      setenv("PATH", old_->c_str(), 1);
    else
      unsetenv("PATH");
  }

private:
  // Empty when PATH was unset, which the destructor restores as unset rather than as an empty
  // value.
  std::optional<std::string> old_;
};

// Makes the parent directories too. The owner's execute permission is what lets the PATH search
// accept the file.
void make_program(const std::string &path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, fs::perms::owner_all);
}

TEST(Relocate, SplitsIntoComponents) {
  int count = -1;
  // Each component keeps the slashes that follow it, doubled ones included, so joining the parts
  // gives back the input.
  char **parts = split_directory_components("/usr//local/bin/z", &count);
  ASSERT_NE(parts, nullptr);
  ASSERT_EQ(count, 5);
  const char *expected[] = {"/", "usr//", "local/", "bin/", "z"};
  for (int i = 0; i < 5; ++i)
    EXPECT_STREQ(parts[i], expected[i]) << i;
  EXPECT_EQ(parts[5], nullptr);
  std::free(parts);

  parts = split_directory_components("a", &count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(parts[0], "a");
  std::free(parts);
}

TEST(Relocate, ConfiguredAndRealLocations) {
  // Shared leading components are dropped, each one left in bin becomes "../", and the rest of dir
  // follows. For /usr/local/bin/ and /usr/lib/ the shared part is /usr/, so local/ and bin/ give
  // "../../" before lib/. The ".." steps stay in the result unsimplified.
  struct {
    const char *program, *bin, *dir;
    std::optional<std::string> expected;
  } cases[] = {
      {"/opt/x/bin/z", "/usr/local/bin/", "/usr/local/lib/", "/opt/x/bin/../lib/"},
      {"/opt/x/bin/z", "/usr/local/bin/", "/usr/local/lib/x/", "/opt/x/bin/../lib/x/"},
      {"/opt/x/bin/z", "/usr/local/bin/", "/usr/lib/", "/opt/x/bin/../../lib/"},
      {"/opt/x/bin/z", "/usr/local/bin/", "/usr/local/bin/", "/opt/x/bin/"},
      {"/opt/x/bin/z", "/usr/local/bin", "/usr/local/lib", "/opt/x/bin/../lib"},
      // Installed where configured: nothing to relocate.
      {"/usr/local/bin/z", "/usr/local/bin/", "/usr/local/lib/x/", std::nullopt},
      // No leading component in common.
      {"/opt/x/bin/z", "usr/bin/", "opt/lib/", std::nullopt},
      {"/opt/x/bin/z", "usr/bin/", "/usr/lib/", std::nullopt},
      {"/opt/x/bin/z", "", "/usr/lib/", std::nullopt},
      {"/opt/x/bin/z", "/usr/bin/", "", std::nullopt},
      {"", "/usr/bin/", "/usr/lib/", std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(relocated(c.program, c.bin, c.dir), c.expected)
        << c.program << " " << c.bin << " " << c.dir;
  }
  EXPECT_EQ(relocated(nullptr, "/a/", "/a/b/"), std::nullopt);
  EXPECT_EQ(relocated("/x/z", nullptr, "/a/b/"), std::nullopt);
  EXPECT_EQ(relocated("/x/z", "/a/", nullptr), std::nullopt);
}

TEST(Relocate, SymbolicLinksOfTheProgram) {
  scratch_directory dir;
  make_program(dir / "inst/bin/z");
  fs::create_directories(dir / "links");
  fs::create_symlink("../inst/bin/z", dir / "links/z");
  std::string link = dir / "links/z";
  EXPECT_EQ(relocated(link.c_str(), "/usr/local/bin/", "/usr/local/lib/"),
            dir / "inst/bin/../lib/");
  EXPECT_EQ(relocated(link.c_str(), "/usr/local/bin/", "/usr/local/lib/", false),
            dir / "links/../lib/");
  // A directory that is a link resolves too.
  fs::create_directory_symlink(dir / "inst", dir / "alias");
  // Here the link is in the middle of the path and z itself is a plain file, so resolving only the
  // last component would not be enough.
  std::string through_alias = dir / "alias/bin/z";
  EXPECT_EQ(relocated(through_alias.c_str(), "/usr/local/bin/", "/usr/local/libexec/"),
            dir / "inst/bin/../libexec/");
}

TEST(Relocate, ProgramFoundAlongPath) {
  scratch_directory dir;
  // Skipped on the way: a file that is not executable and a directory.
  dir.write("plain/z", "");
  fs::create_directories(dir / "isdir/z");
  make_program(dir / "inst/bin/z");
  fs::create_directories(dir / "links");
  fs::create_symlink(dir / "inst/bin/z", dir / "links/z");

  {
    // The order matters: both unsuitable entries come before links, so the search has to pass them
    // to succeed.
    scoped_path path(dir / "plain" + ":" + dir / "isdir/" + ":" + dir / "links");
    EXPECT_EQ(relocated("z", "/usr/local/bin/", "/usr/local/lib/"), dir / "inst/bin/../lib/");
    EXPECT_EQ(relocated("z", "/usr/local/bin/", "/usr/local/lib/", false), dir / "links/../lib/");
  }
  {
    // A name found nowhere tells nothing about the installation.
    scoped_path path(dir / "plain");
    EXPECT_EQ(relocated("z", "/usr/local/bin/", "/usr/local/lib/"), std::nullopt);
  }
  {
    scoped_path path(std::nullopt);
    EXPECT_EQ(relocated("z", "/usr/local/bin/", "/usr/local/lib/"), std::nullopt);
  }
  {
    // A PATH far longer than the usual candidate buffer.
    scoped_path path(std::string(5000, '/') + "nowhere:" + dir / "inst/bin");
    // The slashes and "nowhere" form a single element that holds no z, so the answer has to come
    // from the element after it.
    EXPECT_EQ(relocated("z", "/usr/local/bin/", "/usr/local/lib/"), dir / "inst/bin/../lib/");
  }
}

TEST(Relocate, EmptyPathElementIsTheCurrentDirectory) {
  // The body runs in a child process, so its chdir does not reach other tests, and the exit status
  // carries the verdict back. The inner block ends before std::exit, which would not run the
  // destructors of local objects. The empty element between the two colons yields "./" as the
  // program's directory, hence "./../lib/" until links are resolved.
  EXPECT_EXIT(
      {
        bool ok;
        {
          scratch_directory dir;
          make_program(dir / "bin/z");
          ok = chdir((dir / "bin").c_str()) == 0;
          scoped_path path("/nonexistent::/also-missing");
          ok = ok && relocated("z", "/usr/bin/", "/usr/lib/", false) == "./../lib/" &&
               relocated("z", "/usr/bin/", "/usr/lib/") == dir / "bin/../lib/";
        }
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
