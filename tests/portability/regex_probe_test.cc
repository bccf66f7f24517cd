// The regular-expression engine through "wox-probe regex": one table of
// (flags, pattern, subject, expected line), grouped by feature.
#include "../probe/probe-run.h"
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using probe_run::run_probe;
using probe_run::run_result;

// One run of the probe and the line it must print. The pattern and subject are strings, not
// pointers, so that rows can hold built values such as std::string(40, 'a').
struct regex_case {
  const char *flags; // probe options, separated by blanks
  std::string pattern;
  std::string subject;
  // The output line without its newline: "match" with start,end offsets, the whole match first and
  // then each reported subexpression, or "nomatch", or "error" with a code and its text. Ends are
  // exclusive, so "b" found in "abc" is "1,2".
  const char *expected;
};

// The exit status follows from the first word of the line: 0 for a match, 1 for none and 3 for a
// pattern that does not compile. Looking at the prefix alone lets callers pass lines with offsets,
// and with or without the newline.
int expected_status(const std::string &line) {
  return line.starts_with("match") ? 0 : line.starts_with("nomatch") ? 1 : 3;
}

// Runs the probe once per row and checks the output, the status derived from the expected line,
// and an empty standard error. A compile error therefore has to be reported on standard output,
// like any other result.
void check_cases(std::span<const regex_case> cases) {
  scratch_directory dir;
  for (const regex_case &c : cases) {
    std::vector<std::string> words = {"regex"};
    std::istringstream flags(c.flags);
    // Splits at blanks, so "-m 3" becomes two words and an empty string adds none.
    for (std::string flag; flags >> flag;)
      words.push_back(flag);
    // The "--" ends the options, so the pattern and subject are taken as they stand, for instance
    // the subject "-" in bracket_cases.
    words.insert(words.end(), {"--", c.pattern, c.subject});
    run_result r = run_probe(dir, words);
    std::string expected = std::string(c.expected) + "\n";
    EXPECT_EQ(r.out, expected) << "flags '" << c.flags << "' pattern '" << c.pattern
                               << "' subject '" << c.subject << "'";
    EXPECT_EQ(r.status, expected_status(expected)) << c.pattern;
    EXPECT_EQ(r.err, "");
  }
}

// Numbers without leading zeros, separated by single dots. Group 1 is the first number, group 2 a
// later dot with its number, and group 3 that number alone.
const char version[] = "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$";

// With -s the probe prints a bare "match". The last row leaves it out to show the groups over
// "10.2.0": group 1 is "10" at 0,2, and groups 2 and 3 keep their last repetition, ".0" at 4,6 and
// "0" at 5,6.
const regex_case version_cases[] = {
    {"-E -s", version, "1", "match"},      {"-E -s", version, "0", "match"},
    {"-E -s", version, "10.2.0", "match"}, {"-E -s", version, "0.0.1", "match"},
    {"-E -s", version, "01", "nomatch"},   {"-E -s", version, "1.", "nomatch"},
    {"-E -s", version, "1..2", "nomatch"}, {"-E -s", version, ".1", "nomatch"},
    {"-E -s", version, "", "nomatch"},     {"-E", version, "10.2.0", "match 0,6 0,2 4,6 5,6"},
};

// An empty pattern matches the empty string at offset 0, whatever the subject. A dot takes a
// newline unless -n is given, a backslash before the ordinary "w" changes nothing, and -i ignores
// case in the pattern as well as in the subject.
const regex_case literal_cases[] = {
    {"", "abc", "abc", "match 0,3"},     {"", "b", "abc", "match 1,2"},
    {"", "x", "abc", "nomatch"},         {"", "", "", "match 0,0"},
    {"", "", "abc", "match 0,0"},        {"", "a.c", "a\nc", "match 0,3"},
    {"-n", "a.c", "a\nc", "nomatch"},    {"", "a\\.c", "abc", "nomatch"},
    {"", "a\\wc", "awc", "match 0,3"},   {"-i", "ABC", "xabcx", "match 1,4"},
    {"-i", "abc", "XABCX", "match 1,4"}, {"", "ABC", "abc", "nomatch"},
};

// With -n, "^" and "$" also match next to a newline. -b and -e stop the two ends of the subject
// from counting as line ends, but leave the newlines inside it alone: "-b -n" with "^a" still
// finds the "a" at 2,3 in "b\na". In extended syntax both characters are anchors wherever they
// stand, so "a^b" does not match its own text.
const regex_case anchor_cases[] = {
    {"", "^b", "a\nb", "nomatch"},
    {"-n", "^b", "a\nb", "match 2,3"},
    {"", "a$", "a\nb", "nomatch"},
    {"-n", "a$", "a\nb", "match 0,1"},
    {"-b", "^a", "a", "nomatch"},
    {"-b -n", "^a", "b\na", "match 2,3"},
    {"-e", "a$", "a", "nomatch"},
    {"-e -n", "a$", "a\nb", "match 0,1"},
    // In basic syntax "^" and "$" anchor only where an alternative starts
    // or ends; elsewhere, and after an anchor, they and "*" are ordinary.
    {"", "a^b", "a^b", "match 0,3"},
    {"", "a$b", "a$b", "match 0,3"},
    {"", "\\(^a$\\)", "a", "match 0,1 0,1"},
    {"", "x\\|^a", "a", "match 0,1"},
    {"", "^*a", "*a", "match 0,2"},
    {"", "^^", "^", "match 0,1"},
    {"-E", "a^b", "a^b", "nomatch"},
    {"-E", "a$b", "a$b", "nomatch"},
    {"-E", "(^a|^b)c", "bc", "match 0,2 0,1"},
};

// A "]" that comes first, or first after "^", is an ordinary member, and so are a final "-" and a
// backslash. With -i, [:upper:] accepts lower case too, so "abC" matches at 0 instead of 2. With
// -n a negated list refuses a newline. A reversed range and a class used as the end of a range are
// both error 11.
const regex_case bracket_cases[] = {
    {"", "[abc]", "xbz", "match 1,2"},
    {"", "[^abc]", "abcd", "match 3,4"},
    {"", "[]a]", "]", "match 0,1"},
    {"", "[^]a]", "]ab", "match 2,3"},
    {"", "[a-]", "-", "match 0,1"},
    {"", "[\\]", "\\", "match 0,1"},
    {"-E", "[[:digit:]]+", "ab12c", "match 2,4"},
    {"-E", "[[:alpha:][:digit:]]*", "a1!", "match 0,2"},
    {"-E", "[[:upper:]]", "abC", "match 2,3"},
    {"-E -i", "[[:upper:]]", "abC", "match 0,1"},
    {"", "[[:space:][:punct:]]", "ab,", "match 2,3"},
    {"", "[[.a.]-c]", "b", "match 0,1"},
    {"", "[[=b=]]", "abc", "match 1,2"},
    {"", "[^a]", "\n", "match 0,1"},
    {"-n", "[^a]", "\n", "nomatch"},
    {"-E -i", "[A-C]+", "xbBcz", "match 1,4"},
    {"-i", "[^a]", "A", "nomatch"},
    {"-E", "[z-a]", "a", "error 11 Invalid range end"},
    {"-E", "[a-[:alpha:]]", "a", "error 11 Invalid range end"},
    {"", "[[:foo:]]", "a", "error 4 Invalid character class name"},
    {"", "[[.ab.]]", "a", "error 3 Invalid collation character"},
    {"", "[abc", "a", "error 7 Unmatched [ or [^"},
    {"", "[[:alpha:", "a", "error 7 Unmatched [ or [^"},
};

// Longest match at the earliest start; among equally long ones the first a
// backtracking search finds (more repetitions first, alternatives left to
// right); a subexpression reports its last participation, -1 when none.
const regex_case subexpression_cases[] = {
    {"-E", "(a|ab)(c|bcd)(d*)", "abcd", "match 0,4 0,1 1,4 4,4"},
    {"-E", "(wee|week)(knights|night)", "weeknights", "match 0,10 0,3 3,10"},
    {"-E", "(a*)(b|abc)", "abc", "match 0,3 0,0 0,3"},
    {"-E", "(.*)(.*)", "abc", "match 0,3 0,3 3,3"},
    {"-E", "(a|b)*", "abab", "match 0,4 3,4"},
    {"-E", "(a)|b", "b", "match 0,1 -1,-1"},
    {"-E", "x(a|b)?y", "xy", "match 0,2 -1,-1"},
    {"-E", "(a*)*", "b", "match 0,0 0,0"},
    {"-E", "(a*)+", "b", "match 0,0 0,0"},
    {"-E", "(a*){3}", "aa", "match 0,2 2,2"},
    {"-E", "(a|)+", "aa", "match 0,2 1,2"},
    {"-E", "()", "", "match 0,0 0,0"},
    {"-E", "a|", "b", "match 0,0"},
    {"-E", "a)", "a)", "match 0,2"},
    {"-E", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij",
     "match 0,10 0,1 1,2 2,3 3,4 4,5 5,6 "
     "6,7 7,8 8,9 9,10"},
    {"-E -m 3", "(a)(b)(c)(d)", "abcd", "match 0,4 0,1 1,2"},
    {"-E -m 0", "(a)", "a", "match"},
    {"-E -m 4", "(a)", "a", "match 0,1 0,1 -1,-1 -1,-1"},
    {"-E -s -m 4", "(a)", "a", "match"},
    {"", "\\(a\\)\\(b*\\)", "abb", "match 0,3 0,1 1,3"},
    {"", "(a)", "(a)", "match 0,3"},
};

// The largest count is 32767; one more is error 10, the same code as for a reversed or malformed
// interval, while a missing close is error 9. "a{,2}" counts from zero. Basic syntax writes
// intervals as "\{" and "\}" and takes plain braces literally, and a "*" with nothing before it is
// ordinary there but error 13 in extended syntax. Over "ababa", "(ab){1,32767}" repeats twice, so
// it ends at 4 and the group holds the second round, 2,4.
const regex_case repetition_cases[] = {
    {"-E", "a{2}", "aaa", "match 0,2"},
    {"-E", "a{2,}", "aaaa", "match 0,4"},
    {"-E", "a{,2}", "aaa", "match 0,2"},
    {"-E", "a{0}b", "ab", "match 1,2"},
    {"-E", "(ab){1,32767}", "ababa", "match 0,4 2,4"},
    {"-E", "a{1,32767}", "aaa", "match 0,3"},
    {"-E", "a{32767}", "aaa", "nomatch"},
    {"-E", "a{1,32768}", "a", "error 10 Invalid content of \\{\\}"},
    {"-E", "a{32768}", "a", "error 10 Invalid content of \\{\\}"},
    {"-E", "a{3,2}", "a", "error 10 Invalid content of \\{\\}"},
    {"-E", "a{x}", "a", "error 10 Invalid content of \\{\\}"},
    {"-E", "a{}", "a", "error 10 Invalid content of \\{\\}"},
    {"-E", "a{1", "a", "error 9 Unmatched \\{"},
    {"-E", "a{1,2", "a", "error 9 Unmatched \\{"},
    {"", "a\\{2\\}", "aaa", "match 0,2"},
    {"", "a\\{2}", "a", "error 10 Invalid content of \\{\\}"},
    {"", "a\\{2", "a", "error 9 Unmatched \\{"},
    {"", "a{2}", "a{2}", "match 0,4"},
    {"-E", "a**", "aaa", "match 0,3"},
    {"-E", "a+?", "aaa", "match 0,3"},
    {"-E", "ab+", "abbb", "match 0,4"},
    {"-E", "ab?c", "ac", "match 0,2"},
    {"-E", "a\\+", "a+", "match 0,2"},
    {"", "a\\+", "aa", "match 0,2"},
    {"", "a+", "aa+", "match 1,3"},
    {"", "a\\?b", "b", "match 0,1"},
    {"", "*a", "*a", "match 0,2"},
    {"", "\\(*a\\)", "*a", "match 0,2 0,2"},
    {"", "a\\|*b", "*b", "match 0,2"},
    {"-E", "*a", "a", "error 13 Invalid preceding regular expression"},
    {"-E", "a|*b", "a", "error 13 Invalid preceding regular expression"},
    {"-E", "(*a)", "a", "error 13 Invalid preceding regular expression"},
    {"-E", "^*", "a", "error 13 Invalid preceding regular expression"},
    {"-E", "{1}a", "a", "error 13 Invalid preceding regular expression"},
    // Counted and nested loops that would take exponential time when
    // backtracked naively.
    {"-E", "(a?){30}b", std::string(30, 'a'), "nomatch"},
    {"-E", "((a*)*)*b", std::string(40, 'a'), "nomatch"},
    {"-E", "(a|aa)*c", std::string(60, 'a') + "c", "match 0,61 59,60"},
};

// In "aaba" a match from 0 would need "aa" again after the "b", where just one "a" is left, so the
// search moves on to start 1 with the group "a" at 1,2. After a repeated group the reference means
// its last round: "(a|b)*\1" over "abb" repeats the "b" at 1,2. A reference is valid only once its
// group has been closed, which rules out "(a\1)".
const regex_case back_reference_cases[] = {
    {"", "\\(a*\\)b\\1", "aabaa", "match 0,5 0,2"},
    {"", "\\(a*\\)b\\1", "aaba", "match 1,4 1,2"},
    {"-E", "(a)\\1", "aa", "match 0,2 0,1"},
    {"-E", "(a|b)*\\1", "abb", "match 0,3 1,2"},
    {"-i", "\\(a\\)\\1", "aA", "match 0,2 0,1"},
    {"-E", "(a)\\2", "aa", "error 6 Invalid back reference"},
    {"-E", "(a\\1)", "aa", "error 6 Invalid back reference"},
    {"", "\\1", "a", "error 6 Invalid back reference"},
};

// A stray "\)" gets code 8 here, the same as an unclosed "\(". HistoricalInterface compiles that
// same pattern and expects the text "Unmatched ) or \)" instead, so the two interfaces must not be
// made to share this result.
const regex_case error_cases[] = {
    {"", "a\\", "a", "error 5 Trailing backslash"},
    {"-E", "(a", "a", "error 8 Unmatched ( or \\("},
    {"", "\\(a", "a", "error 8 Unmatched ( or \\("},
    {"", "a\\)", "a", "error 8 Unmatched ( or \\("},
    {"-E", "((a)", "a", "error 8 Unmatched ( or \\("},
};

TEST(RegexProbe, VersionPattern) {
  check_cases(version_cases);
}
TEST(RegexProbe, LiteralsAndDot) {
  check_cases(literal_cases);
}
TEST(RegexProbe, Anchors) {
  check_cases(anchor_cases);
}
TEST(RegexProbe, BracketLists) {
  check_cases(bracket_cases);
}
TEST(RegexProbe, Subexpressions) {
  check_cases(subexpression_cases);
}
TEST(RegexProbe, Repetition) {
  check_cases(repetition_cases);
}
TEST(RegexProbe, BackReferences) {
  check_cases(back_reference_cases);
}
TEST(RegexProbe, CompileErrors) {
  check_cases(error_cases);
}

// Deep nesting and long patterns give a result or a code, never a crash:
// nothing recurses on the pattern, and the program is capped at 64 KiB.
TEST(RegexProbe, SizeLimits) {
  auto nested = [](int depth) {
    return std::string(size_t(depth), '(') + "a" + std::string(size_t(depth), ')');
  };
  // These lists add up to a pattern of 6000 bytes, far below 64 KiB, yet they are too big once
  // compiled: the cap counts the compiled program, not the pattern text.
  std::string brackets;
  for (int i = 0; i < 2000; ++i)
    brackets += "[a]";
  // The rows lie on both sides of the cap: 5000 nested groups fit and 20000 do not, 60000 literal
  // bytes fit and 70000 do not. The 10000 open parentheses stay below it, so their own error is
  // the one reported. With -s the expected line stays a plain "match" instead of listing thousands
  // of groups.
  const regex_case cases[] = {
      {"-E -s", nested(5000), "a", "match"},
      {"-E -s", nested(20000), "a", "error 15 Regular expression too big"},
      {"-E -s", std::string(10000, '('), "a", "error 8 Unmatched ( or \\("},
      {"-E -s", std::string(60000, 'a'), std::string(60000, 'a'), "match"},
      {"-E -s", std::string(70000, 'a'), "a", "error 15 Regular expression too big"},
      {"-E -s", brackets, "a", "error 15 Regular expression too big"},
  };
  check_cases(cases);
}

TEST(RegexProbe, Misuse) {
  scratch_directory dir;
  // Misuse is status 2 with this text on standard error and nothing on standard output, which
  // keeps it apart from status 3, a well-formed command whose pattern is bad.
  std::string usage = "wox-probe: usage: wox-probe regex [-E] [-i] [-n] [-s] [-b] [-e] [-m N] "
                      "[--subject-file=FILE] [--] PATTERN [STRING]\n";
  // The loop deduces its element type from the first entry, so that one has to spell the vector
  // out. The entries cover missing operands, an unknown option, a count that is not a number or is
  // negative, an extra operand, a subject given both as a file and as a string, an empty file
  // name, and a file without a pattern.
  for (std::vector<std::string> words : {std::vector<std::string>{"regex"},
                                         {"regex", "a"},
                                         {"regex", "-x", "a", "b"},
                                         {"regex", "-m", "a", "b"},
                                         {"regex", "-m", "-1", "a", "b"},
                                         {"regex", "a", "b", "c"},
                                         {"regex", "--subject-file=x", "a", "b"},
                                         {"regex", "--subject-file=", "a"},
                                         {"regex", "--subject-file=x"}}) {
    run_result r = run_probe(dir, words);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage);
  }
}

// A subject read from a file, which may be longer than a command-line
// argument; a NUL byte ends it.
TEST(RegexProbe, SubjectFile) {
  scratch_directory dir;
  std::string words;
  // Goes past the 128 KiB that Linux allows for a single argument, and ends on a whole phrase, so
  // the text closes with "amet " and its blank.
  while (words.size() < 300000)
    words += "lorem ipsum dolor sit amet ";
  // "a{1000}{1000}" asks for a million bytes and gets 5000. In the second row the last round of
  // the group is "amet ", the five bytes before the "x", hence the start at size - 5. The "nul"
  // file is written with an explicit length of 4, since a plain literal would stop at the NUL; "c"
  // behind it is not found, and "b$" matches because the subject ends there.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-E", "--subject-file=" + dir.write("as", std::string(5000, 'a')), "--", "a{1000}{1000}"},
       "nomatch\n"},
      {{"-E", "--subject-file=" + dir.write("words", words + "x"), "([a-z]+ )+x"},
       "match 0," + std::to_string(words.size() + 1) + " " + std::to_string(words.size() - 5) +
           "," + std::to_string(words.size()) + "\n"},
      {{"--subject-file=" + dir.write("nul", std::string("ab\0c", 4)), "c"}, "nomatch\n"},
      {{"-s", "--subject-file=" + dir / "nul", "b$"}, "match\n"},
      {{"--subject-file=" + dir.write("empty", ""), "^$"}, "match 0,0\n"},
  };
  for (const auto &[args, expected] : cases) {
    std::vector<std::string> words_of_run = {"regex"};
    words_of_run.insert(words_of_run.end(), args.begin(), args.end());
    run_result r = run_probe(dir, words_of_run);
    EXPECT_EQ(r.out, expected) << args.back();
    EXPECT_EQ(r.status, expected_status(expected)) << args.back();
    EXPECT_EQ(r.err, "");
  }
  // An unreadable subject file shares status 2 with misuse, but the message names the file and the
  // system's reason instead of the usage.
  std::string missing = dir / "missing";
  run_result r = run_probe(dir, {"regex", "--subject-file=" + missing, "a"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "wox-probe: " + missing + ": No such file or directory\n");
}

TEST(RegexProbe, Regerror) {
  scratch_directory dir;
  // The arguments are an error code and a buffer size. The number printed is the size the full
  // message needs with its terminating NUL, whatever the buffer holds, and the brackets show what
  // fitted. "No match" needs 9, so a buffer of 8 keeps seven characters and the NUL, "No matc",
  // and a buffer of 0 receives nothing.
  const std::pair<std::vector<std::string>, const char *> cases[] = {
      {{"1", "5"}, "9 [No m]\n"},
      {{"1", "0"}, "9 []\n"},
      {{"1", "9"}, "9 [No match]\n"},
      {{"1", "8"}, "9 [No matc]\n"},
      {{"0", "100"}, "8 [Success]\n"},
      {{"10", "8"}, "24 [Invalid]\n"},
      {{"12", "100"}, "17 [Memory exhausted]\n"},
      {{"16", "100"}, "18 [Unmatched ) or \\)]\n"},
  };
  for (const auto &[args, expected] : cases) {
    std::vector<std::string> words = {"regerror"};
    words.insert(words.end(), args.begin(), args.end());
    run_result r = run_probe(dir, words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected) << args[0] << " " << args[1];
  }
  // A code outside the table is a broken contract: the process aborts.
  for (const char *code : {"17", "-1"}) {
    // These codes lie just outside the table, one past its last entry 16 and one below 0. A status
    // of -1 stands for a run that did not exit by itself.
    run_result r = run_probe(dir, {"regerror", code, "10"});
    EXPECT_EQ(r.status, -1) << code;
    EXPECT_EQ(r.out, "") << code;
  }
  EXPECT_EQ(run_probe(dir, {"regerror", "1"}).status, 2);
}

// Each probe run is a fresh process, so the process-wide pattern starts out
// empty every time.
TEST(RegexProbe, HistoricalInterface) {
  scratch_directory dir;
  // Each operation prints one line: "comp" gives "ok" or the error text, "exec" gives 1 or 0, and
  // "comp-null" gives "ok" if a pattern is already stored. In the third row "xab" matches and "xa"
  // does not, then "comp-null" keeps the pattern, so "ab" matches as well. An "exec" with no
  // stored pattern answers 0.
  const std::pair<std::vector<std::string>, const char *> cases[] = {
      {{"comp-null"}, "No previous regular expression\n"},
      {{"exec", "a"}, "0\n"},
      {{"comp", "a\\(b\\)", "exec", "xab", "exec", "xa", "comp-null", "exec", "ab"},
       "ok\n1\n0\nok\n1\n"},
      // The default syntax (0): "+" and "?" operate, "|" and "{" are
      // ordinary, "\|" alternates.
      {{"comp", "a+b", "exec", "aaab", "exec", "a+b"}, "ok\n1\n0\n"},
      {{"comp", "a|b", "exec", "b", "exec", "a|b"}, "ok\n0\n1\n"},
      {{"comp", "a\\|b", "exec", "b"}, "ok\n1\n"},
      {{"comp", "a{2}", "exec", "a{2}", "exec", "aa"}, "ok\n1\n0\n"},
      {{"comp", "^b", "exec", "a\nb"}, "ok\n1\n"},
      {{"comp", "\\(", "exec", "("}, "Unmatched ( or \\(\n0\n"},
      // A pattern that fails leaves the one before it, or none.
      {{"comp", "a\\)", "comp-null", "exec", "a)"},
       "Unmatched ) or \\)\nNo previous regular expression\n0\n"},
      {{"comp", "b", "comp", "\\(", "comp-null", "exec", "b", "exec", "("},
       "ok\nUnmatched ( or \\(\nok\n1\n0\n"},
      {{"comp", "b", "comp", "[", "comp", "a\\)", "exec", "xbx", "comp", "c", "exec", "b"},
       "ok\nUnmatched [ or [^\nUnmatched ) or \\)\n1\nok\n0\n"},
      {{"comp", "[a", "exec", "[a"}, "Unmatched [ or [^\n0\n"},
  };
  for (const auto &[ops, expected] : cases) {
    std::vector<std::string> words = {"re-bsd"};
    words.insert(words.end(), ops.begin(), ops.end());
    run_result r = run_probe(dir, words);
    // The status is 0 even where a pattern fails to compile, since that failure is part of the
    // output, unlike the status 3 of "regex".
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected) << ops[0];
  }
  // No operation at all, an operation without its operand, and an unknown one.
  for (std::vector<std::string> words :
       {std::vector<std::string>{"re-bsd"}, {"re-bsd", "comp"}, {"re-bsd", "frob", "x"}}) {
    run_result r = run_probe(dir, words);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "wox-probe: usage: wox-probe re-bsd OP...\n");
  }
}

} // namespace
