#include "portability/response-files.h"

#include "../probe/probe-run.h"
#include "portability/alloc-or-die.h"
#include "portability/argv.h"
#include "response-file-text.h"
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using words = std::vector<std::string>;

words to_words(char *const *vector) {
  words result;
  for (; *vector; ++vector)
    result.emplace_back(*vector);
  return result;
}

words split(const char *text) {
  char **vector = split_into_arguments(text);
  words result = to_words(vector);
  free_argument_vector(vector);
  return result;
}

// A vector over the caller's strings, as the operating system would pass
// it to main: nothing here is a heap block of its own.
class caller_vector {
public:
  explicit caller_vector(const words &list) : strings_(list) {
    for (std::string &s : strings_)
      pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  char **data() { return pointers_.data(); }
  int count() const { return int(strings_.size()); }
  // True when neither the array nor any string has changed.
  bool untouched(const words &list) const {
    for (size_t i = 0; i < strings_.size(); ++i)
      if (pointers_[i] != strings_[i].data() || strings_[i] != list[i])
        return false;
    return pointers_.back() == nullptr;
  }

private:
  words strings_;
  std::vector<char *> pointers_;
};

// Expands `list` and returns the result; `copied` tells whether the vector
// was replaced. Checks that the caller's vector stayed as it was.
words expand(const words &list, bool *copied = nullptr) {
  caller_vector argv(list);
  int count = argv.count();
  char **vector = argv.data();
  expand_argument_files(&count, &vector);
  EXPECT_TRUE(argv.untouched(list));
  words result = to_words(vector);
  EXPECT_EQ(count, int(result.size()));
  if (copied)
    *copied = vector != argv.data();
  if (vector != argv.data())
    free_argument_vector(vector);
  return result;
}

TEST(ResponseFiles, ReaderQuotingAndEscapes) {
  struct {
    const char *text;
    words expected;
  } cases[] = {
      {"", {}},
      {" \t\n\v\f\r ", {}},
      {"a\"b c\"d", {"ab cd"}},
      {" \"\" ", {""}},
      {" '' ", {""}},
      {"x\"\" y", {"x", "y"}},
      {"'a\\b'", {"a\\b"}},
      {"'a\"b' \"a'b\"", {"a\"b", "a'b"}},
      {"'a\\\nb'", {"a\\\nb"}},
      {"\"\\$\"", {"$"}},
      {"\"\\`\\\"\\\\\"", {"`\"\\"}},
      {"\"\\n\"", {"\\n"}},
      {"\"a\\\nb\"", {"ab"}},
      {"a\\\nb", {"ab"}},
      {"a\\ b c", {"a b", "c"}},
      {"\\'x \\\"y \\\\z \\q", {"'x", "\"y", "\\z", "q"}},
      {"'a b'\"c d\"e", {"a bc de"}},
      {"'unterminated run", {"unterminated run"}},
      {"\"open", {"open"}},
      {"trailing\\", {"trailing"}},
      {"\"trailing\\", {"trailing"}},
      {"  lead\r\ntrail  \n", {"lead", "trail"}},
      {"a\"  \"b", {"a  b"}},
      {"\xe9t\xe9", {"\xe9t\xe9"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(split(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(split_into_arguments(nullptr), nullptr);
  // The text ends at its first NUL.
  EXPECT_EQ(split(std::string("a b\0c", 5).c_str()), (words{"a", "b"}));
}

// A backslash-newline pair joins the text around it and takes nothing, so
// between blanks it makes no word: only quotes make an empty one.
TEST(ResponseFiles, BackslashNewlineMakesNoWordOfItsOwn) {
  struct {
    const char *text;
    words expected;
  } cases[] = {
      {"-c x.c \\\n", {"-c", "x.c"}},
      {"a \\\n b", {"a", "b"}},
      {"a \\\nb", {"a", "b"}},
      {"a\\\n b", {"a", "b"}},
      {"a\\\nb", {"ab"}},
      {"\\\n", {}},
      {"\\\n\\\n \t\\\n", {}},
      {"\\\n\\\nx", {"x"}},
      {"\\", {}},
      {"a \\", {"a"}},
      {"\\\n\"\"", {""}},
      {"\\\n'' \\\n", {""}},
      {"\"\\\n\"", {""}},
      {"'\\\n'", {"\\\n"}},
      {"\\\n\\\\", {"\\"}},
      {"\\ ", {" "}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(split(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ResponseFiles, ReaderGrowsItsVector) {
  std::string text;
  words expected;
  for (int i = 0; i < 100; ++i) {
    expected.push_back("w" + std::to_string(i));
    text += expected.back() + (i % 3 ? " " : "\n");
  }
  EXPECT_EQ(split(text.c_str()), expected);
}

TEST(ResponseFiles, WriterBytes) {
  EXPECT_EQ(response_file_text({"a b", "", "it's"}), "a\\ b\n\"\"\nit\\'s\n");
  EXPECT_EQ(response_file_text({"t\tv\vf\fr\r", "q\"", "back\\slash", "$`@"}),
            "t\\\tv\\\vf\\\fr\\\r\nq\\\"\nback\\\\slash\n$`@\n");
  // A newline goes inside single quotes: a backslash before it would make
  // the reader drop it.
  EXPECT_EQ(response_file_text({"one\ntwo", "\n"}), "one'\n'two\n'\n'\n");
  EXPECT_EQ(response_file_text({}), "");
}

TEST(ResponseFiles, WriterFailures) {
  char word[] = "x";
  char *vector[] = {word, nullptr};
  EXPECT_EQ(write_argument_file(vector, nullptr), 1);
  FILE *read_only = std::fopen("/dev/null", "r");
  ASSERT_NE(read_only, nullptr);
  EXPECT_EQ(write_argument_file(vector, read_only), 1);
  std::fclose(read_only);
  // A short text stays in the stream's buffer; the failure shows on flush.
  FILE *full = std::fopen("/dev/full", "w");
  if (full) {
    EXPECT_EQ(write_argument_file(vector, full), 1);
    std::fclose(full);
  }
}

TEST(ResponseFiles, WriteThenReadGivesTheSameWords) {
  words list = {
      "plain",       "with blank", "",     "it's", "\"dq\"", "back\\slash",    "trailing\\",
      "line\nbreak", "\n",         "\\\n", "'\n'", "\r\n",   "tab\tand\vff\f", "$HOME `x`",
      "@file",       "\xe9\xff",   "  ",   "''",   "\"\""};
  EXPECT_EQ(split(response_file_text(list).c_str()), list);

  // The same through a real file and @file expansion.
  scratch_directory dir;
  std::string file = dir / "words.rsp";
  caller_vector argv(list);
  FILE *stream = std::fopen(file.c_str(), "w");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(write_argument_file(argv.data(), stream), 0);
  std::fclose(stream);
  words expected = list;
  expected.insert(expected.begin(), "prog");
  EXPECT_EQ(expand({"prog", "@" + file}), expected);
}

TEST(ResponseFiles, ExpansionNestedAndInPlace) {
  scratch_directory dir;
  std::string inner = dir.write("inner", "'p q' r\n");
  // The path inside a response file is quoted as such: TMPDIR may hold blanks.
  std::string outer = dir.write("outer", "x " + response_file_text({"@" + inner}) + " y");
  std::string empty = dir.write("empty", " \n");
  bool copied = false;
  EXPECT_EQ(expand({"prog", "a", "@" + outer, "b", "@" + empty, "c"}, &copied),
            (words{"prog", "a", "x", "p q", "r", "y", "b", "c"}));
  EXPECT_TRUE(copied);
  // Element 0 is the program name, even when it looks like an @file.
  EXPECT_EQ(expand({"@" + inner, "@" + inner}), (words{"@" + inner, "p q", "r"}));
}

// A pipe has no size to read by: its words are read to the end of what the
// writer sends, however long.
TEST(ResponseFiles, PipesAreReadToTheirEnd) {
  words list;
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    list.push_back("-DW" + std::to_string(i));
    text += list.back() + (i % 7 ? " " : "\n");
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], text.data(), text.size()), ssize_t(text.size()));
  close(ends[1]);
  words expected = list;
  expected.insert(expected.begin(), "prog");
  expected.push_back("z");
  EXPECT_EQ(expand({"prog", "@/dev/fd/" + std::to_string(ends[0]), "z"}), expected);
  close(ends[0]);

  // A named pipe, written by another thread while the reader waits.
  scratch_directory dir;
  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    FILE *stream = std::fopen(fifo.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    std::fputs("-c 'a b'\n", stream);
    std::fclose(stream);
  });
  EXPECT_EQ(expand({"prog", "@" + fifo}), (words{"prog", "-c", "a b"}));
  writer.join();
}

TEST(ResponseFiles, UnreadableFilesStay) {
  bool copied = true;
  EXPECT_EQ(expand({"prog", "@", "@/no/such/file", "-o", "x"}, &copied),
            (words{"prog", "@", "@/no/such/file", "-o", "x"}));
  EXPECT_FALSE(copied);
  EXPECT_EQ(expand({"prog"}, &copied), (words{"prog"}));
  EXPECT_FALSE(copied);
}

TEST(ResponseFiles, BudgetCountsUnexpandedArguments) {
  // 1999 "@" arguments are allowed, even unexpanded ones.
  words list(2000, "@/no/such/file");
  list[0] = "prog";
  EXPECT_EQ(expand(list), list);
}

TEST(ResponseFilesDeathTest, TwoThousandthAtArgument) {
  words list(2001, "@/no/such/file");
  list[0] = "prog";
  EXPECT_EXIT(expand(list), testing::ExitedWithCode(1),
              "^prog: error: too many @-files encountered\n$");
}

TEST(ResponseFilesDeathTest, SelfReference) {
  scratch_directory dir;
  std::string self = dir / "self";
  dir.write("self", response_file_text({"@" + self}));
  EXPECT_EXIT(expand({"z++", "-c", "@" + self}), testing::ExitedWithCode(1),
              "^z\\+\\+: error: too many @-files encountered\n$");
}

// Words that make a file large enough that expanding it again and again
// would run out of the memory the child is given long before the budget.
std::string many_words() {
  std::string text;
  for (int i = 0; i < 30000; ++i)
    text += i % 10 ? "w " : "w\n";
  return text;
}

// A file named inside its own words, however reached, is an error as soon
// as it is met there, not after its words have been copied two thousand
// times: under a 256 MiB bound (not with the address sanitizer, whose
// runtime reserves more) the old expansion ran out of memory first.
TEST(ResponseFilesDeathTest, FileNamedInsideItsOwnWords) {
  scratch_directory dir;
  std::string self = dir / "self", a = dir / "a", b = dir / "b", link = dir / "link";
  std::string outer = dir / "outer", late = dir / "late";
  dir.write("self", response_file_text({"@" + self}) + many_words());
  dir.write("a", many_words() + response_file_text({"@" + b}));
  dir.write("b", response_file_text({"x", "@" + a, "y"}) + many_words());
  ASSERT_EQ(symlink(self.c_str(), link.c_str()), 0);
  dir.write("outer", response_file_text({"first", "@" + link, "last"}));
  dir.write("late", response_file_text({"@/no/such/file", "@" + outer}));
  for (const std::string &start : {self, a, link, outer, late}) {
    EXPECT_EXIT(
        {
          probe_run::address_space_limit bound(rlim_t(256) << 20);
          expand({"z++", "-c", "@" + start, "after"});
        },
        testing::ExitedWithCode(1), "^z\\+\\+: error: too many @-files encountered\n$")
        << start;
  }
}

// The same file beside itself, or reached twice by different ways, is no
// cycle: each time its words are taken again.
TEST(ResponseFiles, FileNamedAgainOutsideItsOwnWords) {
  scratch_directory dir;
  std::string leaf = dir.write("leaf", "l1 'l 2'");
  std::string left = dir.write("left", "L " + response_file_text({"@" + leaf}));
  std::string right = dir.write("right", response_file_text({"@" + leaf}) + " R");
  std::string top = dir.write("top", response_file_text({"@" + left, "@" + right, "@" + leaf}));
  EXPECT_EQ(
      expand({"prog", "@" + leaf, "@" + top, "@" + leaf}),
      (words{"prog", "l1", "l 2", "L", "l1", "l 2", "l1", "l 2", "R", "l1", "l 2", "l1", "l 2"}));
}

// The program names itself as in its other messages when it has set a
// name, whatever path ran it; without one, by element 0.
TEST(ResponseFilesDeathTest, ProgramNameOfTheMessages) {
  scratch_directory dir;
  std::string self = dir / "self";
  dir.write("self", response_file_text({"@" + self}));
  EXPECT_EXIT(
      {
        set_message_program_name("z++");
        expand({"/usr/local/bin/x86_64-z++", "@" + dir.path().string()});
      },
      testing::ExitedWithCode(1), "^z\\+\\+: error: @-file refers to a directory\n$");
  EXPECT_EXIT(
      {
        set_message_program_name("zfortran");
        expand({"./bin/zfortran", "-c", "@" + self});
      },
      testing::ExitedWithCode(1), "^zfortran: error: too many @-files encountered\n$");
  EXPECT_EXIT(expand({"/opt/bin/prog", "@" + self}), testing::ExitedWithCode(1),
              "^/opt/bin/prog: error: too many @-files encountered\n$");
}

TEST(ResponseFilesDeathTest, Directory) {
  scratch_directory dir;
  EXPECT_EXIT(expand({"prog", "a", "@" + dir.path().string()}), testing::ExitedWithCode(1),
              "^prog: error: @-file refers to a directory\n$");
}

TEST(ResponseFiles, QuotedWords) {
  scratch_directory dir;
  std::string file = dir.write("f", "a it\\'s \"b c\"");
  std::string empty = dir.write("empty", "");
  struct {
    std::string text, expected;
  } cases[] = {
      {"plain text", "plain text"},
      {"@/no/such/file", "'@/no/such/file'"},
      {"@" + file, "'a' 'it'\\''s' 'b c'"},
      {"@" + empty, ""},
  };
  for (const auto &c : cases) {
    char *quoted = argument_file_to_quoted_words("prog", c.text.c_str());
    EXPECT_EQ(quoted, c.expected) << c.text;
    std::free(quoted);
  }
}

} // namespace
