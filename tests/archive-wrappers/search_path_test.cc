/*
 * Tests the search path functions: splitting a string or an environment variable into prefixes,
 * adding prefixes at either end, finding a file by name and access mode, and the trace text on
 * standard error. The list tests flatten the entries with prefixes() and compare them in order.
 * The lookup tests use a small tree of real files that the fixture makes anew for each test, and
 * found_or_null frees a returned string after copying it for comparison.
 */
#include "archive-wrappers/search-path.h"

#include "scratch-dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The wrappers never free their lists; the tests do, so that leak checkers
// stay quiet.
struct owned_search_path : search_path {
  // The braces zero the base, so the list starts with no entries and a max_len of 0.
  owned_search_path() : search_path{} {}
  ~owned_search_path() {
    while (search_path_entry *entry = entries) {
      entries = entry->next;
      free(entry->dir_prefix);
      free(entry);
    }
  }
  // A copy would share the entries and free them a second time.
  owned_search_path(const owned_search_path &) = delete;
  owned_search_path &operator=(const owned_search_path &) = delete;
};

std::vector<std::string> prefixes(const search_path &list) {
  std::vector<std::string> result;
  for (const search_path_entry *entry = list.entries; entry; entry = entry->next)
    result.emplace_back(entry->dir_prefix);
  return result;
}

// Takes ownership of FOUND; a miss becomes the text "(null)", so that hits and misses compare
// alike as strings.
std::string found_or_null(char *found) {
  std::string result = found ? found : "(null)";
  free(found);
  return result;
}

// max_len is the length of the longest prefix once its slash is added, without the NUL: "/usr/bin"
// becomes "/usr/bin/", so 9.
struct split_case {
  const char *text;
  std::vector<std::string> expected;
  size_t max_len;
};

TEST(SearchPathFromString, SplitsAtEveryColon) {
  // An empty piece stands for the current directory, and a slash is added only where a piece lacks
  // one: "/a::/b" splits into "/a", "" and "/b", stored as "/a/", "./" and "/b/".
  const split_case cases[] = {
      {"", {"./"}, 2},
      {"/usr/bin", {"/usr/bin/"}, 9},
      {"/a:/b/", {"/a/", "/b/"}, 3},
      {":/a", {"./", "/a/"}, 3},
      {"/a:", {"/a/", "./"}, 3},
      {"/a::/b", {"/a/", "./", "/b/"}, 3},
      {":", {"./", "./"}, 2},
      {"x", {"x/"}, 2},
      // Nothing is normalised.
      {"a//b/../c//:/", {"a//b/../c//", "/"}, 11},
  };
  for (const split_case &c : cases) {
    owned_search_path list;
    search_path_from_string(c.text, &list);
    EXPECT_EQ(prefixes(list), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(list.max_len, c.max_len) << '"' << c.text << '"';
  }
}

TEST(SearchPathFromString, AppendsAfterExistingEntries) {
  owned_search_path list;
  search_path_append(&list, "first");
  search_path_from_string("/x:/y", &list);
  EXPECT_EQ(prefixes(list), (std::vector<std::string>{"first", "/x/", "/y/"}));
}

TEST(SearchPathFromEnv, EmptyVariableAddsTheCurrentDirectoryUnsetAddsNothing) {
  // One list serves all three steps, so each expectation includes the entries of the steps before.
  owned_search_path list;
  unsetenv("WOX_SEARCH_PATH_TEST");
  search_path_from_env("WOX_SEARCH_PATH_TEST", &list);
  EXPECT_EQ(list.entries, nullptr);
  EXPECT_EQ(list.max_len, 0u);

  setenv("WOX_SEARCH_PATH_TEST", "", 1);
  search_path_from_env("WOX_SEARCH_PATH_TEST", &list);
  EXPECT_EQ(prefixes(list), (std::vector<std::string>{"./"}));

  setenv("WOX_SEARCH_PATH_TEST", "/p:q", 1);
  search_path_from_env("WOX_SEARCH_PATH_TEST", &list);
  EXPECT_EQ(prefixes(list), (std::vector<std::string>{"./", "/p/", "q/"}));
  unsetenv("WOX_SEARCH_PATH_TEST");
}

TEST(SearchPathAppendPrepend, KeepTheirTextAndOrder) {
  owned_search_path list;
  search_path_append(&list, "/no/slash");
  search_path_prepend(&list, "pre");
  search_path_append(&list, "");
  search_path_prepend(&list, "/very/long/prefix/");
  EXPECT_EQ(prefixes(list),
            (std::vector<std::string>{"/very/long/prefix/", "pre", "/no/slash", ""}));
  // The longest entry came in by prepending, so max_len must grow there too: "/very/long/prefix/"
  // has 18 characters.
  EXPECT_EQ(list.max_len, 18u);
  // The list holds copies.
  char text[] = "/mutable/";
  search_path_append(&list, text);
  text[1] = 'X';
  EXPECT_EQ(prefixes(list).back(), "/mutable/");
}

// A tree for lookups:
//   one/tool (755)   one/data (644)   one/sub/ (directory)
//   two/tool (755)   two/sub (755)    two/data (644)   two/only-two (644)
class SearchPathFind : public testing::Test {
protected:
  void SetUp() override {
    dir.write_file("one/tool", "", std::filesystem::perms(0755));
    dir.write_file("one/data", "");
    dir.make_dir("one/sub");
    dir.write_file("two/tool", "", std::filesystem::perms(0755));
    dir.write_file("two/sub", "", std::filesystem::perms(0755));
    dir.write_file("two/data", "");
    dir.write_file("two/only-two", "");
    // The slash is written out because appending adds none; the temporary strings may die at once,
    // since the list holds copies.
    search_path_append(&both, (dir / "one/").c_str());
    search_path_append(&both, (dir / "two/").c_str());
  }

  scratch_dir dir;
  owned_search_path both;
};

TEST_F(SearchPathFind, ReturnsTheFirstAcceptableCandidate) {
  struct find_case {
    const char *name;
    int mode;
    const char *expected; // relative to the tree; null when nothing is found
  };
  // With X_OK, "data" fails under both prefixes, as both files have mode 644; with R_OK the one in
  // one/ wins because its prefix comes first.
  const find_case cases[] = {
      {"tool", X_OK, "one/tool"},
      {"tool", R_OK, "one/tool"},
      // A directory that bears the name is passed over.
      {"sub", R_OK, "two/sub"},
      // Without execute permission the first file does not count.
      {"data", X_OK, nullptr},
      {"data", R_OK, "one/data"},
      {"only-two", F_OK, "two/only-two"},
      {"missing", F_OK, nullptr},
      // Every candidate is then a prefix, which names a directory.
      {"", F_OK, nullptr},
  };
  for (const find_case &c : cases) {
    std::string expected = c.expected ? dir / c.expected : "(null)";
    EXPECT_EQ(found_or_null(search_path_find(&both, c.name, c.mode)), expected)
        << c.name << " mode " << c.mode;
  }
}

TEST_F(SearchPathFind, RelativePrefixesResolveAgainstTheCurrentDirectory) {
  std::string saved = std::filesystem::current_path();
  // The current directory belongs to the whole process, so it is put back at the end for later
  // tests.
  std::filesystem::current_path(dir.path());
  owned_search_path list;
  // The string splits into "./" and "two/"; a result is the prefix followed by the name, so it
  // stays relative.
  search_path_from_string(":two", &list);
  EXPECT_EQ(found_or_null(search_path_find(&list, "one/tool", X_OK)), "./one/tool");
  EXPECT_EQ(found_or_null(search_path_find(&list, "only-two", R_OK)), "two/only-two");
  std::filesystem::current_path(saved);
}

TEST_F(SearchPathFind, AbsoluteNamesSkipTheList) {
  std::string tool = dir / "two/tool";
  EXPECT_EQ(found_or_null(search_path_find(&both, tool.c_str(), X_OK)), tool);
  // An absolute directory passes on the access check alone.
  std::string sub = dir / "one/sub";
  EXPECT_EQ(found_or_null(search_path_find(&both, sub.c_str(), X_OK)), sub);
  // A failing absolute name is not retried under the prefixes, even though
  // a prefix + name would be found.
  owned_search_path root;
  search_path_append(&root, (dir / "").c_str());
  // Confirms the premise: the joined path, double slash included, is executable, so the miss below
  // cannot come from an absent file.
  ASSERT_EQ(access((dir / "" + "/one/tool").c_str(), X_OK), 0);
  EXPECT_EQ(found_or_null(search_path_find(&root, "/one/tool", X_OK)), "(null)");
  owned_search_path empty;
  EXPECT_EQ(found_or_null(search_path_find(&empty, tool.c_str(), X_OK)), tool);
}

TEST(SearchPathFindEmptyList, FindsNothingRelative) {
  owned_search_path empty;
  EXPECT_EQ(search_path_find(&empty, "sh", F_OK), nullptr);
}

// The trace switch outlasts the call, so it is turned off again to keep other tests quiet. ACTION
// is a plain function pointer, to which a lambda converts only without captures.
std::string traced(void (*action)()) {
  testing::internal::CaptureStderr();
  search_path_set_trace(true);
  action();
  search_path_set_trace(false);
  return testing::internal::GetCapturedStderr();
}

TEST(SearchPathTrace, DescribesSplittingAndLookups) {
  EXPECT_EQ(traced([] {
              owned_search_path list;
              search_path_from_string("/a::b/", &list);
            }),
            "Convert string '/a::b/' into prefixes, separator = ':'\n"
            "  - add prefix: /a/\n"
            "  - add prefix: ./\n"
            "  - add prefix: b/\n");
  EXPECT_EQ(traced([] {
              owned_search_path empty;
              EXPECT_EQ(search_path_find(&empty, "ar", X_OK), nullptr);
            }),
            "Looking for 'ar'\n"
            "  - failed: no entries in prefix list\n");
  // An absolute name that fails goes on to the empty-list message, so both lines appear.
  EXPECT_EQ(traced([] {
              owned_search_path empty;
              EXPECT_EQ(search_path_find(&empty, "/nonexistent/ar", X_OK), nullptr);
            }),
            "Looking for '/nonexistent/ar'\n"
            "  - failed to locate using absolute path\n"
            "  - failed: no entries in prefix list\n");
  // With an entry in the list, the failed lookups end without the line about an empty list.
  EXPECT_EQ(traced([] {
              owned_search_path list;
              search_path_append(&list, "/");
              EXPECT_EQ(search_path_find(&list, "/nonexistent/ar", X_OK), nullptr);
              EXPECT_EQ(search_path_find(&list, "nonexistent-ar", X_OK), nullptr);
            }),
            "Looking for '/nonexistent/ar'\n"
            "  - failed to locate using absolute path\n"
            "Looking for 'nonexistent-ar'\n");
  // The found string belongs to the caller even when the name was absolute, hence the free.
  EXPECT_EQ(traced([] {
              owned_search_path empty;
              free(search_path_find(&empty, "/", F_OK));
            }),
            "Looking for '/'\n"
            "  - found: absolute path\n");
}

} // namespace
