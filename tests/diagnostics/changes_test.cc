// Fix-it hints applied to copies of source lines and printed as unified
// diffs or new file content, byte for byte. Hints reach the change set
// through rich locations over files written for each test.
#include "diagnostics/changes.h"

#include "diagnostics/file-cache.h"
#include "source-printing-test-support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

using diagnostics::change_set;

// Null becomes nullopt; the heap text of LENGTH bytes is freed.
std::optional<std::string> take(char *text, std::size_t length) {
  if (!text)
    return std::nullopt;
  EXPECT_EQ(text[length], '\0');
  std::string result(text, length);
  std::free(text);
  return result;
}

class change_fixture {
public:
  explicit change_fixture(std::string_view content) : f(content), changes(cache()) {}

  file_cache &cache() { return *f.ctx.get_file_cache(); }
  location_t at(int line, int column) const { return f.at(line, column); }

  // Each edit through a rich location of its own, as separate diagnostics
  // would give them.
  void insert_before(int line, int column, const char *text) {
    rich_location richloc(line_table, at(line, column));
    richloc.add_insertion_before(at(line, column), text);
    changes.add_all_fixits(&richloc);
  }
  void insert_after(int line, int column, const char *text) {
    rich_location richloc(line_table, at(line, column));
    richloc.add_insertion_after(at(line, column), text);
    changes.add_all_fixits(&richloc);
  }
  // Columns START to FINISH inclusive.
  void replace(int line, int start, int finish, const char *text) {
    rich_location richloc(line_table, at(line, start));
    richloc.add_replacement(at(line, start), at(line, finish), text);
    changes.add_all_fixits(&richloc);
  }

  std::optional<std::string> diff(bool show_filenames = false) {
    std::size_t length = 0;
    char *text = changes.generate_diff(show_filenames, &length);
    return take(text, length);
  }
  std::optional<std::string> content() {
    std::size_t length = 0;
    char *text = changes.get_content(f.path(), &length);
    return take(text, length);
  }

  quoted_file f;
  change_set changes;
};

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; i++)
    text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(ChangeSet, HunksMergeWhileTheirContextsMeet) {
  change_fixture c(numbered_lines(1000));
  for (int line : {2, 3, 4})
    c.insert_before(line, 1, "CHANGED: ");
  c.insert_before(5, 1, "INSERTED\n");
  for (int line : {150, 151, 153})
    c.insert_before(line, 1, "CHANGED: ");
  EXPECT_EQ(c.diff(), "@@ -1,7 +1,8 @@\n"
                      " line 1\n"
                      "-line 2\n"
                      "-line 3\n"
                      "-line 4\n"
                      "+CHANGED: line 2\n"
                      "+CHANGED: line 3\n"
                      "+CHANGED: line 4\n"
                      "+INSERTED\n"
                      " line 5\n"
                      " line 6\n"
                      " line 7\n"
                      "@@ -147,10 +148,10 @@\n"
                      " line 147\n"
                      " line 148\n"
                      " line 149\n"
                      "-line 150\n"
                      "-line 151\n"
                      "+CHANGED: line 150\n"
                      "+CHANGED: line 151\n"
                      " line 152\n"
                      "-line 153\n"
                      "+CHANGED: line 153\n"
                      " line 154\n"
                      " line 155\n"
                      " line 156\n");
}

// Context lines: two hunks whose contexts just meet are one; one line
// further apart they are two.
TEST(ChangeSet, HunkJoiningBoundary) {
  change_fixture joined(numbered_lines(20));
  joined.insert_before(2, 1, "+");
  joined.insert_before(8, 1, "+");
  EXPECT_EQ(joined.diff(), "@@ -1,11 +1,11 @@\n line 1\n-line 2\n++line 2\n line 3\n line 4\n"
                           " line 5\n line 6\n line 7\n-line 8\n++line 8\n line 9\n line 10\n"
                           " line 11\n");
}

TEST(ChangeSet, HunkEndCappedAtLineCount) {
  change_fixture c("    case 'a':\n      x = a;\n    case 'b':\n      x = b;\n");
  c.insert_before(3, 1, "      break;\n");
  EXPECT_EQ(c.diff(), "@@ -1,4 +1,5 @@\n"
                      "     case 'a':\n"
                      "       x = a;\n"
                      "+      break;\n"
                      "     case 'b':\n"
                      "       x = b;\n");
  EXPECT_EQ(c.content(),
            "    case 'a':\n      x = a;\n      break;\n    case 'b':\n      x = b;\n");
}

// Columns are those of the unedited line whatever the order of the edits.
TEST(ChangeSet, EditsOfOneLineInEveryOrder) {
  using edit = std::function<void(change_fixture &)>;
  std::array<std::pair<int, edit>, 4> edits = {{
      {0, [](change_fixture &c) { c.insert_before(2, 7, "/* alpha */"); }},
      {1, [](change_fixture &c) { c.replace(2, 7, 9, "pub"); }},
      {2, [](change_fixture &c) { c.replace(2, 11, 15, "meadow"); }},
      {3, [](change_fixture &c) { c.insert_after(2, 16, "/* beta */"); }},
  }};
  auto by_order = [](const auto &a, const auto &b) { return a.first < b.first; };
  do {
    change_fixture c("/* before */\nfoo = bar.field;\n/* after */\n");
    std::string order;
    for (auto &[idx, apply] : edits) {
      apply(c);
      order += char('0' + idx);
    }
    EXPECT_EQ(c.diff(), "@@ -1,3 +1,3 @@\n"
                        " /* before */\n"
                        "-foo = bar.field;\n"
                        "+foo = /* alpha */pub.meadow;/* beta */\n"
                        " /* after */\n")
        << order;
  } while (std::next_permutation(edits.begin(), edits.end(), by_order));
}

// Hints of one diagnostic arrive together; touching replacements were
// merged by the rich location, separate insertions were not.
TEST(ChangeSet, HintsOfOneRichLocation) {
  change_fixture c("abcdefgh\n");
  rich_location richloc(line_table, c.at(1, 1));
  richloc.add_replacement(c.at(1, 1), c.at(1, 3), "x");
  richloc.add_replacement(c.at(1, 4), c.at(1, 5), "y");
  richloc.add_insertion_before(c.at(1, 7), "<");
  richloc.add_insertion_before(c.at(1, 8), ">");
  ASSERT_EQ(richloc.get_num_fixit_hints(), 3u);
  c.changes.add_all_fixits(&richloc);
  EXPECT_EQ(c.content(), "xyf<g>h\n");
}

TEST(ChangeSet, LineEdits) {
  struct edit_case {
    const char *line;
    std::function<void(change_fixture &)> apply;
    const char *result;
  };
  const edit_case cases[] = {
      {"bar    : 1,",
       [](change_fixture &c) {
         c.replace(1, 1, 3, ".");
         c.replace(1, 8, 8, "bar =");
       },
       ".    bar = 1,"},
      {"foo = bar.m_field;", [](change_fixture &c) { c.replace(1, 11, 17, "field"); },
       "foo = bar.field;"},
      {"foo = bar.field;", [](change_fixture &c) { c.replace(1, 11, 15, "m_field"); },
       "foo = bar.m_field;"},
      {"foo = bar.m_field;", [](change_fixture &c) { c.replace(1, 10, 17, ""); }, "foo = bar;"},
      {"foo = bar.field;", [](change_fixture &c) { c.insert_before(1, 7, "&"); },
       "foo = &bar.field;"},
      {"foo = bar.field;", [](change_fixture &c) { c.insert_after(1, 9, "[0]"); },
       "foo = bar[0].field;"},
      {"foo = bar.field;", [](change_fixture &c) { c.insert_after(1, 16, "/* inserted */"); },
       "foo = bar.field;/* inserted */"},
  };
  for (const edit_case &test : cases) {
    change_fixture c(std::string(test.line) + "\n");
    test.apply(c);
    EXPECT_EQ(c.content(), std::string(test.result) + "\n") << test.line;
  }
}

TEST(ChangeSet, OneLinerFile) {
  struct one_liner_case {
    std::function<void(change_fixture &)> apply;
    std::optional<std::string> content;
  };
  const one_liner_case cases[] = {
      {[](change_fixture &c) { c.insert_before(1, 15, " change"); }, "One-liner file change\n"},
      {[](change_fixture &c) { c.insert_before(1, 16, " change"); }, std::nullopt},
      {[](change_fixture &c) { c.replace(1, 11, 14, "change"); }, "One-liner change\n"},
      {[](change_fixture &c) { c.replace(1, 11, 15, "change"); }, std::nullopt},
  };
  for (const one_liner_case &test : cases) {
    change_fixture c("One-liner file\n");
    test.apply(c);
    EXPECT_EQ(c.changes.valid_p(), test.content.has_value());
    EXPECT_EQ(c.content(), test.content);
    if (!test.content)
      EXPECT_EQ(c.diff(), std::nullopt);
  }
}

// A fix-it that cannot be applied spoils the set: later valid ones fail.
TEST(ChangeSet, InvalidStaysInvalid) {
  {
    change_fixture c("One-liner file\n");
    rich_location impossible(line_table, c.at(1, 5));
    impossible.add_replacement(c.at(1, 5), c.at(1, 6), "\n  = ");
    ASSERT_TRUE(impossible.seen_impossible_fixit_p());
    c.changes.add_all_fixits(&impossible);
    EXPECT_FALSE(c.changes.valid_p());
    c.insert_before(1, 1, "x");
    EXPECT_EQ(c.content(), std::nullopt);
    EXPECT_EQ(c.diff(), std::nullopt);
  }
  // A line past the end of the file.
  change_fixture past_end("x\n");
  past_end.insert_before(2, 1, "y");
  EXPECT_FALSE(past_end.changes.valid_p());
}

TEST(ChangeSet, ContentOfShortFiles) {
  {
    change_fixture empty("");
    EXPECT_EQ(empty.content(), "");
  }
  change_fixture unterminated("a\nb");
  EXPECT_EQ(unterminated.content(), "a\nb");
  unterminated.insert_before(2, 1, ">");
  EXPECT_EQ(unterminated.content(), "a\n>b");
}

TEST(ChangeSet, DiffWithFileNamesAndColours) {
  change_fixture c("a\nb\n");
  // Reading an untouched file adds nothing to the diff.
  EXPECT_EQ(c.content(), "a\nb\n");
  EXPECT_EQ(c.diff(true), "");
  c.replace(2, 1, 1, "c");
  EXPECT_EQ(c.diff(true), std::string("--- ") + c.f.path() + "\n+++ " + c.f.path() +
                              "\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n");
  text_printer pp;
  pp.m_show_color = true;
  c.changes.write_diff(&pp, true);
  EXPECT_EQ(std::string(pp_formatted_text(&pp)),
            std::string("\33[01m\33[K--- ") + c.f.path() + "\n+++ " + c.f.path() +
                "\n\33[m\33[K\33[36m\33[K@@ -1,2 +1,2 @@\n\33[m\33[K a\n"
                "\33[31m\33[K-b\n\33[m\33[K\33[32m\33[K+c\n\33[m\33[K");
}

TEST(ChangeSet, EffectiveColumns) {
  change_fixture c("foo = bar.field;\n");
  c.insert_before(1, 7, "&&");
  EXPECT_EQ(c.changes.get_effective_column(c.f.path(), 1, 10), 12);
  EXPECT_EQ(c.changes.get_effective_column(c.f.path(), 1, 3), 3);
  EXPECT_EQ(c.changes.get_effective_column(c.f.path(), 2, 10), 10);
  EXPECT_EQ(c.changes.get_effective_column("other.c", 1, 10), 10);
}

// Edits that touch text an earlier edit already changed cannot be mapped
// into the edited line and fail; edits beside it land on the right side.
TEST(ChangeSet, OverlappingEditsFail) {
  struct overlap_case {
    const char *name;
    std::function<void(change_fixture &)> apply;
    std::optional<std::string> content;
  };
  const overlap_case cases[] = {
      {"inside a removal",
       [](change_fixture &c) {
         c.replace(1, 1, 10, "");
         c.replace(1, 5, 7, "x");
       },
       std::nullopt},
      {"overlapping replacements",
       [](change_fixture &c) {
         c.replace(1, 3, 6, "AB");
         c.replace(1, 5, 8, "CD");
       },
       std::nullopt},
      {"insertion inside a replacement",
       [](change_fixture &c) {
         c.replace(1, 3, 6, "AB");
         c.insert_before(1, 5, "x");
       },
       std::nullopt},
      {"replacement over an insertion",
       [](change_fixture &c) {
         c.insert_before(1, 5, "x");
         c.replace(1, 3, 6, "AB");
       },
       std::nullopt},
      {"insertion before a grown replacement",
       [](change_fixture &c) {
         c.replace(1, 3, 4, "WXYZ");
         c.insert_before(1, 3, "<");
       },
       "01<WXYZ456789\n"},
      {"insertion after a replacement",
       [](change_fixture &c) {
         c.replace(1, 3, 4, "WXYZ");
         c.insert_before(1, 5, ">");
       },
       "01WXYZ>456789\n"},
      {"replacements side by side",
       [](change_fixture &c) {
         c.replace(1, 5, 6, "");
         c.replace(1, 3, 4, "ab");
       },
       "01ab6789\n"},
  };
  for (const overlap_case &test : cases) {
    change_fixture c("0123456789\n");
    test.apply(c);
    EXPECT_EQ(c.content(), test.content) << test.name;
  }
}

// A line that only gains lines before it is context for the old side too:
// the removals after it must not move before it.
TEST(ChangeSet, InsertedLinesThenAnEditedLine) {
  change_fixture c("int a;\nint b = foo (a);\nint c;\n");
  c.replace(2, 9, 11, "bar");
  c.insert_before(1, 1, "\n");
  EXPECT_EQ(c.diff(),
            "@@ -1,3 +1,4 @@\n+\n int a;\n-int b = foo (a);\n+int b = bar (a);\n int c;\n");
  EXPECT_EQ(c.content(), "\nint a;\nint b = bar (a);\nint c;\n");
}

// A lone newline is a line of its own, like any text ending in one.
TEST(ChangeSet, LoneNewlineIsAnInsertedLine) {
  change_fixture c("a\nb\n");
  c.insert_before(2, 1, "\n");
  EXPECT_EQ(c.diff(), "@@ -1,2 +1,3 @@\n a\n+\n b\n");
  EXPECT_EQ(c.content(), "a\n\nb\n");
}

} // namespace

namespace {

// Edits that touch one another (an insertion at either end of a
// replacement or removal, insertions at both ends of a removal, adjacent
// replacements) give one content whatever order they arrive in: columns
// are those of the unedited line, and the insertions at a column come
// before the text that replaces the column.
TEST(ChangeSet, TouchingEditsInEveryOrder) {
  using edit = std::function<void(change_fixture &)>;
  struct touching_case {
    const char *name;
    std::vector<edit> edits;
    const char *content;
  };
  const touching_case cases[] = {
      {"insertion at a replacement's start",
       {[](change_fixture &c) { c.insert_before(1, 5, "X"); },
        [](change_fixture &c) { c.replace(1, 5, 7, "Y"); }},
       "abcdXYhij"},
      {"insertion at a replacement's end",
       {[](change_fixture &c) { c.insert_before(1, 8, "X"); },
        [](change_fixture &c) { c.replace(1, 5, 7, "Y"); }},
       "abcdYXhij"},
      {"insertions at both ends of a removal",
       {[](change_fixture &c) { c.replace(1, 5, 7, ""); },
        [](change_fixture &c) { c.insert_before(1, 8, "X"); },
        [](change_fixture &c) { c.insert_before(1, 5, "Q"); }},
       "abcdQXhij"},
      {"insertion after a removal at the end of the line",
       {[](change_fixture &c) { c.insert_before(1, 11, "Q"); },
        [](change_fixture &c) { c.replace(1, 10, 10, ""); }},
       "abcdefghiQ"},
      {"adjacent replacements with an insertion between",
       {[](change_fixture &c) { c.replace(1, 2, 3, "B"); },
        [](change_fixture &c) { c.replace(1, 4, 5, "D"); },
        [](change_fixture &c) { c.insert_before(1, 4, "X"); }},
       "aBXDfghij"},
      {"adjacent removals and a replacement",
       {[](change_fixture &c) { c.replace(1, 1, 1, ""); },
        [](change_fixture &c) { c.replace(1, 2, 2, ""); },
        [](change_fixture &c) { c.replace(1, 3, 10, "Z"); }},
       "Z"},
  };
  for (const touching_case &test : cases) {
    std::vector<std::size_t> order(test.edits.size());
    for (std::size_t i = 0; i < order.size(); i++)
      order[i] = i;
    do {
      change_fixture c("abcdefghij\n");
      std::string name = test.name;
      for (std::size_t i : order) {
        test.edits[i](c);
        name += ' ' + std::to_string(i);
      }
      EXPECT_TRUE(c.changes.valid_p()) << name;
      EXPECT_EQ(c.content(), std::string(test.content) + "\n") << name;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Insertions at one column keep the order they were added in.
TEST(ChangeSet, InsertionsAtOneColumnKeepTheirOrder) {
  change_fixture c("abc\n");
  c.insert_before(1, 2, "1");
  c.replace(1, 2, 2, "B");
  c.insert_before(1, 2, "2");
  EXPECT_EQ(c.content(), "a12Bc\n");
}

// A file without a final newline: the diff marks its last line, on
// either side, so that a patch tool applies it; a last line that its edits
// empty is no line at all.
TEST(ChangeSet, DiffsOfUnterminatedFiles) {
  struct unterminated_case {
    const char *file;
    std::function<void(change_fixture &)> apply;
    const char *diff;
    const char *content;
  };
  const unterminated_case cases[] = {
      {"a\nb", [](change_fixture &c) { c.replace(2, 1, 1, "B"); },
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+B\n"
       "\\ No newline at end of file\n",
       "a\nB"},
      {"a\nb", [](change_fixture &c) { c.replace(1, 1, 1, "A"); },
       "@@ -1,2 +1,2 @@\n-a\n+A\n b\n\\ No newline at end of file\n", "A\nb"},
      {"a\nb", [](change_fixture &c) { c.insert_before(2, 1, "new\n"); },
       "@@ -1,2 +1,3 @@\n a\n+new\n b\n\\ No newline at end of file\n", "a\nnew\nb"},
      {"a\nc", [](change_fixture &c) { c.replace(2, 1, 1, ""); },
       "@@ -1,2 +1,1 @@\n a\n-c\n\\ No newline at end of file\n", "a\n"},
      {"a\nc",
       [](change_fixture &c) {
         c.replace(2, 1, 1, "");
         c.insert_before(2, 1, "x\n");
       },
       "@@ -1,2 +1,2 @@\n a\n-c\n\\ No newline at end of file\n+x\n", "a\nx\n"},
      {"c", [](change_fixture &c) { c.replace(1, 1, 1, ""); },
       "@@ -1,1 +0,0 @@\n-c\n\\ No newline at end of file\n", ""},
      // With a final newline an emptied last line stays a line.
      {"a\nc\n", [](change_fixture &c) { c.replace(2, 1, 1, ""); }, "@@ -1,2 +1,2 @@\n a\n-c\n+\n",
       "a\n\n"},
  };
  for (const unterminated_case &test : cases) {
    change_fixture c(test.file);
    test.apply(c);
    EXPECT_EQ(c.diff(), test.diff) << test.file << " -> " << test.content;
    EXPECT_EQ(c.content(), test.content) << test.file;
  }
}

// A hunk after one that lost a line starts one line earlier on the new
// side.
TEST(ChangeSet, HunkAfterAShrunkHunk) {
  std::string file = numbered_lines(20);
  file.pop_back();
  change_fixture c(file);
  c.replace(2, 1, 1, "L");
  c.replace(20, 1, 7, "");
  EXPECT_EQ(c.diff(), "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+Line 2\n line 3\n line 4\n line 5\n"
                      "@@ -17,4 +17,3 @@\n line 17\n line 18\n line 19\n-line 20\n"
                      "\\ No newline at end of file\n");
}

// A NUL byte is one more byte of a line: the content and the diff keep
// everything after it, on edited lines and on context lines alike. A
// caller that takes no length could not see past the NUL, so it is given
// nothing rather than a text cut short.
TEST(ChangeSet, NulBytesKeptInContentAndDiff) {
  using namespace std::string_literals;
  {
    change_fixture t("int a;\nchar s[] = \"x\0y\";\nint b;\n"s);
    t.replace(1, 1, 3, "long");
    t.insert_before(2, 1, "static ");
    EXPECT_EQ(t.content(), "long a;\nstatic char s[] = \"x\0y\";\nint b;\n"s);
    EXPECT_EQ(t.diff(), "@@ -1,3 +1,3 @@\n-int a;\n-char s[] = \"x\0y\";\n+long a;\n"
                        "+static char s[] = \"x\0y\";\n int b;\n"s);
    EXPECT_EQ(t.changes.get_content(t.f.path()), nullptr);
    EXPECT_EQ(t.changes.generate_diff(false), nullptr);
  }
  {
    change_fixture t("\0\nint a;\n\0\0 tail"s);
    t.replace(2, 1, 3, "long");
    EXPECT_EQ(t.content(), "\0\nlong a;\n\0\0 tail"s);
    EXPECT_EQ(t.diff(), "@@ -1,3 +1,3 @@\n \0\n-int a;\n+long a;\n \0\0 tail\n"
                        "\\ No newline at end of file\n"s);
  }
  // Without a NUL the form without a length gives the same text.
  change_fixture t("int a;\n");
  t.replace(1, 1, 3, "long");
  char *text = t.changes.get_content(t.f.path());
  EXPECT_STREQ(text, "long a;\n");
  std::free(text);
}

} // namespace
