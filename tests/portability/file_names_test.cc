/*
 * Checks the helpers that split, compare, hash and resolve file names. The string tests work on
 * literals alone, while the path tests build files and symbolic links in a scratch directory and
 * compare the resolved text. The functions ending in _copy hand back a block the caller owns, so
 * each result is released with std::free once it has been compared.
 */
#include "portability/file-names.h"

#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(FileNames, Basename) {
  EXPECT_STREQ(path_basename("a/b/c"), "c");
  EXPECT_STREQ(path_basename("c"), "c");
  EXPECT_STREQ(path_basename("a/b/"), "");
  EXPECT_STREQ(path_basename("/"), "");
  const char *path = "x/y";
  // The result points into the argument: the y sits at offset 2, so there is no block to free.
  EXPECT_EQ(path_basename(path), path + 2);
}

TEST(FileNames, BasenameWithAnySeparator) {
  EXPECT_STREQ(path_basename_any_separator("a\\b/c"), "c");
  EXPECT_STREQ(path_basename_any_separator("a/b\\c"), "c");
  // A letter and a colon form a drive prefix that is dropped even with no separator after it. A
  // digit does not, so 1:x further down comes back whole.
  EXPECT_STREQ(path_basename_any_separator("C:name"), "name");
  EXPECT_STREQ(path_basename_any_separator("C:\\dir\\"), "");
  EXPECT_STREQ(path_basename_any_separator("1:x"), "1:x");
}

TEST(FileNames, ComparisonIsByteForByte) {
  EXPECT_EQ(compare_file_names("abc", "abc"), 0);
  // 'A' is 65 and 'a' is 97, so the upper-case name sorts first; case is not folded here.
  EXPECT_LT(compare_file_names("ABC", "abc"), 0);
  EXPECT_EQ(compare_file_names_bounded("abcX", "abcY", 3), 0);
  EXPECT_NE(compare_file_names_bounded("abcX", "abcY", 4), 0);
  EXPECT_TRUE(file_names_equal_p("a/b", "a/b"));
  EXPECT_FALSE(file_names_equal_p("a/b", "a\\b"));
}

TEST(FileNames, HashFoldsCaseAndSeparators) {
  // The hash is looser than the comparison above: names that differ in case or separator share a
  // hash and may still compare unequal.
  EXPECT_EQ(hash_file_name("A\\b"), hash_file_name("a/b"));
  EXPECT_EQ(hash_file_name(""), 0u);
  // ('a' - 113) * 67 + 'b' - 113, modulo 2^32.
  EXPECT_EQ(hash_file_name("ab"), 4294966209u);
  EXPECT_NE(hash_file_name("ab"), hash_file_name("ba"));
}

TEST(FileNames, RealPathResolvesLinksAndDots) {
  scratch_directory dir;
  std::string file = dir.write("d/file", "x");
  std::filesystem::create_directory_symlink(dir / "d", dir / "link");
  char *real = real_path_copy((dir / "link/../d/./file").c_str());
  EXPECT_EQ(real, file);
  std::free(real);
  char *via_link = real_path_copy((dir / "link/file").c_str());
  EXPECT_EQ(via_link, file);
  std::free(via_link);
  // A name that cannot be resolved comes back as given.
  char *missing = real_path_copy("no/such/file");
  EXPECT_STREQ(missing, "no/such/file");
  std::free(missing);
  EXPECT_TRUE(same_real_path_p(file.c_str(), (dir / "link/file").c_str()));
  EXPECT_FALSE(same_real_path_p(file.c_str(), (dir / "d").c_str()));
}

// The file a write reaches, also when it is not there yet: every spelling
// of it and every link that leads to it give one name.
TEST(FileNames, WrittenPathFollowsLinksToFilesNotThereYet) {
  scratch_directory dir;
  std::filesystem::create_directories(dir / "d");
  // The scratch directory may itself lie behind a link, so the expected names are built on its
  // resolved form. With a null buffer realpath allocates the result, which is copied and freed.
  char *top = realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(top, nullptr);
  const std::string real = top;
  std::free(top);
  dir.write("d/file", "x");
  std::filesystem::create_directory_symlink(dir / "d", dir / "dlink");
  // A relative target is read from the folder that holds the link, so this one leads to d/new,
  // which is never created; chain reaches it in two steps.
  std::filesystem::create_symlink("d/new", dir / "dangling");
  std::filesystem::create_symlink("dangling", dir / "chain");
  std::filesystem::create_symlink(dir / "d/file", dir / "absolute");
  std::filesystem::create_symlink("loop-b", dir / "loop-a");
  std::filesystem::create_symlink("loop-a", dir / "loop-b");
  const struct {
    std::string name, written;
  } cases[] = {
      {dir / "dlink/../d/./file", real + "/d/file"},
      {dir / "absolute", real + "/d/file"},
      {dir / "dlink/new", real + "/d/new"},
      {dir / "d/../d/new", real + "/d/new"},
      {dir / "dangling", real + "/d/new"},
      {dir / "chain", real + "/d/new"},
      // A loop ends where the system gives up; a missing folder leaves the
      // name as given.
      {dir / "loop-a", real + "/loop-a"},
      {dir / "no/such/file", dir / "no/such/file"},
      {dir / "d/", real + "/d"},
  };
  for (const auto &c : cases) {
    char *written = written_path_copy(c.name.c_str());
    EXPECT_EQ(written, c.written) << c.name;
    std::free(written);
  }
}

TEST(FileNames, RealPathLongerThanAKilobyte) {
  // Resolved names may be far longer than 1024 bytes; none may be cut or
  // overflow a fixed buffer.
  scratch_directory dir;
  std::string deep = dir.path().string();
  std::string component(100, 'n');
  // Fifteen components of 100 letters and a slash add 1515 bytes, while each stays short enough
  // for a usual limit of 255 bytes per component.
  for (int i = 0; i < 15; ++i)
    deep += "/" + component;
  std::filesystem::create_directories(deep);
  std::filesystem::create_directory_symlink(deep, dir / "short");
  ASSERT_GT(deep.size(), 1500u);
  char *real = real_path_copy((dir / "short/.").c_str());
  EXPECT_EQ(real, deep);
  std::free(real);
}

} // namespace
