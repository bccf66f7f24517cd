// The regular-expression engine's lower-level interface, register modes,
// fastmap, memory limit and other syntax words, called directly.
#include "portability/regex-code.h"
#include "portability/regex-memo.h"
#include "portability/regex.h"

#include "fresh-process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The test framework brings in the C library's declarations of the POSIX
// names; these using-declarations make ours the ones found here.
using namespace regex;
using regex::regcomp;
using regex::regerror;
using regex::regexec;
using regex::regfree;
using regex::regmatch_t;
using regex::regoff_t;

// A pattern compiled through regcomp, freed at the end of the scope.
struct compiled_pattern {
  regex_program program;
  int code;
  compiled_pattern(const char *pattern, int cflags) : code(regcomp(&program, pattern, cflags)) {}
  ~compiled_pattern() { regfree(&program); }
};

TEST(Regex, NosubIgnoresTheMatchArray) {
  compiled_pattern p("(a)(b)", REG_EXTENDED | REG_NOSUB);
  ASSERT_EQ(p.code, 0);
  regmatch_t match[3];
  std::memset(match, 0x5a, sizeof match);
  EXPECT_EQ(regexec(&p.program, "xab", 3, match, 0), 0);
  for (const regmatch_t &m : match) {
    EXPECT_EQ(m.rm_so, 0x5a5a5a5a);
    EXPECT_EQ(m.rm_eo, 0x5a5a5a5a);
  }
  EXPECT_EQ(regexec(&p.program, "xa", 3, match, 0), REG_NOMATCH);
}

TEST(Regex, CompiledRecord) {
  compiled_pattern p("(a)|[bc]*", REG_EXTENDED | REG_ICASE);
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.program.syntax, posix_extended_syntax);
  EXPECT_EQ(p.program.subexpression_count, 1u);
  EXPECT_NE(p.program.translate, nullptr);
  EXPECT_EQ(p.program.translate[uint8_t('Q')], 'q');
  EXPECT_EQ(p.program.translate[uint8_t('q')], 'q');
  ASSERT_NE(p.program.fastmap, nullptr);
  EXPECT_TRUE(p.program.fastmap_valid);
  EXPECT_TRUE(p.program.can_match_empty);
  EXPECT_LE(p.program.used, p.program.allocated);

  compiled_pattern basic("a", REG_NEWLINE | REG_NOSUB);
  ASSERT_EQ(basic.code, 0);
  EXPECT_EQ(basic.program.syntax, (posix_basic_syntax & ~0x40u) | 0x100);
  EXPECT_TRUE(basic.program.newline_anchors);
  EXPECT_TRUE(basic.program.no_subexpression_report);
  EXPECT_EQ(basic.program.translate, nullptr);
  // The program starts at 32 bytes and doubles.
  EXPECT_EQ(basic.program.allocated, 32u);
  compiled_pattern longer("abcdefghijklmnopqrstuvwxyz0123456789", 0);
  EXPECT_EQ(longer.program.allocated, 64u);

  // A failed compilation leaves nothing to free.
  regex_program failed;
  EXPECT_EQ(regcomp(&failed, "a\\{1", 0), REG_EBRACE);
  EXPECT_EQ(failed.program, nullptr);
  EXPECT_EQ(failed.fastmap, nullptr);
  regfree(&failed);
}

// The fastmap holds the translated bytes a match can begin with.
TEST(Regex, Fastmap) {
  struct fastmap_case {
    const char *pattern;
    int cflags;
    const char *first_bytes;
    bool can_match_empty;
  };
  const fastmap_case cases[] = {
      {"ab|cd", REG_EXTENDED, "ac", false},
      {"a{2}b", REG_EXTENDED, "a", false},
      {"(x*){2}y", REG_EXTENDED, "xy", false},
      {"(x*){2}", REG_EXTENDED, "x", true},
      {"^$", REG_EXTENDED, "", true},
      {"[0-2]z?", REG_EXTENDED, "012", false},
      {"A", REG_ICASE, "a", false},
  };
  for (const fastmap_case &c : cases) {
    compiled_pattern p(c.pattern, c.cflags);
    ASSERT_EQ(p.code, 0) << c.pattern;
    std::string first;
    for (int b = 0; b < 256; ++b)
      if (p.program.fastmap[b])
        first += char(b);
    EXPECT_EQ(first, c.first_bytes) << c.pattern;
    EXPECT_EQ(bool(p.program.can_match_empty), c.can_match_empty) << c.pattern;
  }
}

// A regex_program for the lower-level calls, compiled with a syntax word
// and restoring the default afterwards.
struct lower_level_pattern {
  regex_program program{};
  const char *error;
  lower_level_pattern(const char *pattern, uint64_t syntax, size_t length = std::string::npos) {
    program.fastmap = static_cast<char *>(std::malloc(256));
    uint64_t previous = regex_set_default_syntax(syntax);
    error = regex_compile_pattern(
        pattern, length == std::string::npos ? std::strlen(pattern) : length, &program);
    regex_set_default_syntax(previous);
  }
  ~lower_level_pattern() { regfree(&program); }
};

TEST(Regex, SearchRanges) {
  lower_level_pattern p("b+", posix_extended_syntax);
  ASSERT_EQ(p.error, nullptr);
  const char subject[] = "abbcb";
  struct search_case {
    int start, range, expected;
  };
  const search_case cases[] = {
      {0, 5, 1},  {2, 3, 2},   {3, 0, -1}, {3, 1, 4},   {3, 100, 4}, {5, -5, 4},
      {3, -3, 2}, {0, -5, -1}, {6, 1, -1}, {-1, 3, -1}, {5, 0, -1},
  };
  for (const search_case &c : cases)
    EXPECT_EQ(regex_search(&p.program, subject, 5, c.start, c.range, nullptr), c.expected)
        << c.start << " " << c.range;
}

// A pattern that starts with "^" is tried only at position 0 unless "^"
// also matches after newlines.
TEST(Regex, AnchoredSearchShortCut) {
  lower_level_pattern p("^a", posix_extended_syntax);
  ASSERT_EQ(p.error, nullptr);
  EXPECT_EQ(regex_search(&p.program, "ba\na", 4, 1, 3, nullptr), -1);
  EXPECT_EQ(regex_search(&p.program, "ab", 2, 0, 2, nullptr), 0);
  p.program.newline_anchors = 1;
  EXPECT_EQ(regex_search(&p.program, "ba\na", 4, 1, 3, nullptr), 3);
  // Backwards the short cut does not apply.
  p.program.newline_anchors = 0;
  EXPECT_EQ(regex_search(&p.program, "ab", 2, 1, -1, nullptr), 0);
}

TEST(Regex, Registers) {
  lower_level_pattern p("(a)(b)?c", posix_extended_syntax);
  ASSERT_EQ(p.error, nullptr);

  // Unallocated: the search allocates one entry per subexpression and the
  // whole match, and reallocates from then on.
  regex_registers registers{};
  ASSERT_EQ(regex_search(&p.program, "xac", 3, 0, 3, &registers), 1);
  EXPECT_EQ(p.program.register_mode, regex_registers_reallocate);
  ASSERT_EQ(registers.count, 3u);
  EXPECT_EQ(registers.starts[0], 1);
  EXPECT_EQ(registers.ends[0], 3);
  EXPECT_EQ(registers.starts[1], 1);
  EXPECT_EQ(registers.ends[1], 2);
  EXPECT_EQ(registers.starts[2], -1);
  EXPECT_EQ(registers.ends[2], -1);
  std::free(registers.starts);
  std::free(registers.ends);

  // Caller-owned arrays: too small ones grow, larger ones get -1 beyond the
  // pattern's subexpressions.
  auto *starts = static_cast<regoff_t *>(std::malloc(sizeof(regoff_t)));
  auto *ends = static_cast<regoff_t *>(std::malloc(sizeof(regoff_t)));
  regex_set_registers(&p.program, &registers, 1, starts, ends);
  EXPECT_EQ(p.program.register_mode, regex_registers_reallocate);
  ASSERT_EQ(regex_search(&p.program, "abc", 3, 0, 3, &registers), 0);
  ASSERT_EQ(registers.count, 3u);
  EXPECT_EQ(registers.starts[2], 1);
  EXPECT_EQ(registers.ends[2], 2);
  std::free(registers.starts);
  std::free(registers.ends);

  regoff_t fixed_starts[5], fixed_ends[5];
  regex_set_registers(&p.program, &registers, 5, fixed_starts, fixed_ends);
  p.program.register_mode = regex_registers_fixed;
  ASSERT_EQ(regex_match(&p.program, "abc", 3, 0, &registers), 3);
  EXPECT_EQ(registers.count, 5u);
  EXPECT_EQ(fixed_starts[0], 0);
  EXPECT_EQ(fixed_ends[0], 3);
  EXPECT_EQ(fixed_starts[3], -1);
  EXPECT_EQ(fixed_ends[4], -1);

  regex_set_registers(&p.program, &registers, 0, nullptr, nullptr);
  EXPECT_EQ(p.program.register_mode, regex_registers_unallocated);
  EXPECT_EQ(registers.starts, nullptr);
}

TEST(Regex, MatchInTwoParts) {
  lower_level_pattern p("a(bc)+d", posix_extended_syntax);
  ASSERT_EQ(p.error, nullptr);
  regoff_t starts[2], ends[2];
  regex_registers registers;
  regex_set_registers(&p.program, &registers, 2, starts, ends);
  EXPECT_EQ(regex_match_two(&p.program, "xab", 3, "cbcd", 4, 1, &registers, 7), 6);
  EXPECT_EQ(starts[1], 4);
  EXPECT_EQ(ends[1], 6);
  EXPECT_EQ(regex_match_two(&p.program, "xab", 3, "cbcd", 4, 0, nullptr, 7), -1);
  // Nothing matches beyond the stop position.
  EXPECT_EQ(regex_match_two(&p.program, "xab", 3, "cbcd", 4, 1, nullptr, 6), -1);
  EXPECT_EQ(regex_search_two(&p.program, "xab", 3, "cbcd", 4, 0, 7, nullptr, 7), 1);
  EXPECT_EQ(regex_search_two(&p.program, "", 0, "abcd", 4, 0, 4, nullptr, 4), 0);
  EXPECT_EQ(regex_match(&p.program, "abcbcd", 6, 0, nullptr), 6);
  EXPECT_EQ(regex_match(&p.program, "abcbcd", 6, 7, nullptr), -1);
}

// Syntax words other than the two of regcomp, through the lower-level
// interface: -1 for no match, else the start found.
TEST(Regex, OtherSyntaxWords) {
  struct syntax_case {
    uint64_t syntax;
    std::string pattern, subject;
    int expected;
  };
  const syntax_case cases[] = {
      {0, "a+b", "xaab", 1},
      {syntax_limited_ops, "a+b", "xaab", -1},
      {syntax_limited_ops, "a+b", "a+b", 0},
      {syntax_limited_ops, "a\\|b", "a|b", 0},
      {syntax_newline_alternates, "x\nb", "ab", 1},
      {0, "x\nb", "ab", -1},
      {0, "a.c", std::string("a\0c", 3), 0},
      {syntax_dot_not_null, "a.c", std::string("a\0c", 3), -1},
      {syntax_dot_newline, "a.c", "a\nc", 0},
      {syntax_backslash_escape_in_lists, "[\\]]", "]", 0},
      {0, "[\\]]", "\\]", 0},
      {syntax_context_independent_ops, "*a", "a", 0},
      {0, "*a", "a", -1},
      {syntax_context_independent_ops | syntax_context_invalid_ops, "\\(*a\\)", "a", -2},
      {syntax_no_back_references, "\\(a\\)\\1", "a1", 0},
      {0, "\\(a\\)\\1", "aa", 0},
      {syntax_char_classes, "[[:digit:]]", "x5", 1},
      {0, "[[:digit:]]", "5", -1},
      {0, "[[:digit:]]", ":]", 0},
      {syntax_intervals, "a\\{2\\}", "aa", 0},
      {syntax_intervals | syntax_plain_braces, "a{2}", "aa", 0},
      {0, "a{2}", "a{2}", 0},
      {syntax_context_independent_anchors, "a^", "a^", -1},
      {0, "a^", "a^", 0},
      {syntax_plain_parens | syntax_plain_bar, "(a|b)c", "bc", 0},
      {syntax_plain_parens | syntax_unmatched_close_paren_ordinary, "a)", "a)", 0},
      {syntax_invalid_range_end_error, "[b-a]", "a", -2},
      {0, "[b-a]x", "ax", -1},
      {syntax_backslash_plus_question, "a\\?b", "b", 0},
      {syntax_backslash_plus_question, "a?b", "a?b", 0},
      {0, "a\\?b", "a?b", 0},
  };
  for (const syntax_case &c : cases) {
    lower_level_pattern p(c.pattern.c_str(), c.syntax, c.pattern.size());
    int found = p.error ? -2
                        : regex_search(&p.program, c.subject.data(), int(c.subject.size()), 0,
                                       int(c.subject.size()), nullptr);
    EXPECT_EQ(found, c.expected) << std::hex << c.syntax << " '" << c.pattern << "'";
  }
  lower_level_pattern close(")", syntax_plain_parens);
  EXPECT_STREQ(close.error, "Unmatched ) or \\)");
}

// Words of two to nine letters from `letters`, each followed by a blank,
// and a newline now and then when `lines` is set, until `size` bytes.
std::string word_list(size_t size, const char *letters, bool lines) {
  std::string text;
  uint32_t seed = 1;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  size_t count = std::strlen(letters);
  while (text.size() + 10 < size) {
    for (uint32_t n = 2 + next(8); n > 0; --n)
      text += letters[next(uint32_t(count))];
    text += lines && next(10) == 0 ? '\n' : ' ';
  }
  return text;
}

// Ordinary searches over long subjects answer; none runs out of memory.
// Groups are reported when `nmatch` asks for them.
TEST(Regex, LongSubjects) {
  const char version[] = "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$";
  std::string text = word_list(1000000, "abcdefghijklmnoprstuvwxyz", true);
  std::string words = word_list(488000, "abcdefghijklmnopqrstuvwyz", false);
  // Eight megabytes: every iteration sets groups, and a trail entry per
  // iteration would outgrow the budget here.
  std::string versions = "1";
  while (versions.size() < 8000000)
    versions += ".2";
  std::string zeros = "1" + std::string(999999, '0');
  std::string a_then_cb = std::string(1 << 20, 'a') + "cb";
  int a_then_cb_size = int(a_then_cb.size());
  int versions_size = int(versions.size());
  int last_word = int(words.rfind(' ', words.size() - 2)) + 1;
  struct long_case {
    const char *pattern;
    int cflags;
    std::string subject;
    std::vector<regmatch_t> expected; // empty for no match
  };
  const long_case cases[] = {
      {"a{1000}{1000}", REG_EXTENDED, std::string(5000, 'a'), {}},
      {"a{1000}{5}", REG_EXTENDED, std::string(4999, 'a'), {}},
      {"a{1000}{5}", REG_EXTENDED, std::string(5001, 'a'), {{0, 5000}}},
      {"a*c", REG_EXTENDED, std::string(700000, 'a'), {}},
      {"(a|b)*c", REG_EXTENDED, std::string(1 << 20, 'a'), {}},
      {"(a|aa)*b", REG_EXTENDED, a_then_cb, {{a_then_cb_size - 1, a_then_cb_size}, {-1, -1}}},
      {"^.*$", REG_EXTENDED | REG_NOSUB, text.substr(0, 700000), {{0, 0}}},
      {".*q", REG_EXTENDED, text, {}},
      {"[a-p ]*q", REG_EXTENDED, text, {}},
      {"[[:alpha:]]+[0-9]", REG_EXTENDED, text, {}},
      {version, REG_EXTENDED | REG_NOSUB, zeros, {{0, 0}}},
      {version, REG_EXTENDED, zeros, {{0, 1000000}, {0, 1000000}, {-1, -1}, {-1, -1}}},
      {"([a-z]+ )+x", REG_EXTENDED, words, {}},
      {"([a-z]+ )+x",
       REG_EXTENDED,
       words + "x",
       {{0, int(words.size()) + 1}, {last_word, int(words.size())}}},
      {version,
       REG_EXTENDED,
       versions,
       {{0, versions_size},
        {0, 1},
        {versions_size - 2, versions_size},
        {versions_size - 1, versions_size}}},
  };
  for (const long_case &c : cases) {
    compiled_pattern p(c.pattern, c.cflags);
    ASSERT_EQ(p.code, 0) << c.pattern;
    std::vector<regmatch_t> match(c.expected.empty() ? 1 : c.expected.size());
    int result = regexec(&p.program, c.subject.c_str(), match.size(), match.data(), 0);
    if (c.expected.empty()) {
      EXPECT_EQ(result, REG_NOMATCH) << c.pattern << " over " << c.subject.size() << " bytes";
      continue;
    }
    ASSERT_EQ(result, 0) << c.pattern << " over " << c.subject.size() << " bytes";
    if (c.cflags & REG_NOSUB)
      continue;
    for (size_t i = 0; i < match.size(); ++i) {
      EXPECT_EQ(match[i].rm_so, c.expected[i].rm_so) << c.pattern << " group " << i;
      EXPECT_EQ(match[i].rm_eo, c.expected[i].rm_eo) << c.pattern << " group " << i;
    }
  }
}

// Loops whose every iteration leaves a choice point: the way out of the
// loop at each iteration, or an alternative inside the body. Over subjects
// of megabytes each search answers within its memory budget, with the
// leftmost-longest match and the last iteration's group.
TEST(Regex, LoopsWithAChoicePerIteration) {
  uint32_t seed = 7;
  std::string random_ab(4000000, 'a');
  for (char &c : random_ab) {
    seed = seed * 1103515245u + 12345u;
    c = (seed >> 16) & 1 ? 'b' : 'a';
  }
  std::string words = word_list(4000000, "abcdefghijklmnopqrstuvwxyz", false);
  std::string a_run(1800000, 'a');
  std::string a_then_cb = std::string(2 << 20, 'a') + "cb";
  auto whole = [](const std::string &subject) {
    int n = int(subject.size());
    return std::vector<regmatch_t>{{0, n}, {n - 1, n}};
  };
  int cb = int(a_then_cb.size()) - 1;
  // The general loop code, which keeps an entry per iteration, over less.
  std::string short_ab = random_ab.substr(0, 1000000);
  int ab = int(short_ab.size());
  struct choice_case {
    const char *pattern;
    const std::string &subject;
    std::vector<regmatch_t> expected;
  };
  const choice_case cases[] = {
      {"(.)*", a_run, whole(a_run)},
      {"(a)*", a_run, whole(a_run)},
      {"(a|aa)*b", a_then_cb, {{cb, cb + 1}, {-1, -1}}},
      {"(a|b)+", random_ab, whole(random_ab)},
      {"([a-z ])*", words, whole(words)},
      {"([a-z]| )+", words, whole(words)},
      // No iteration may end the match here: every one leaves its way out
      // on the failure stack.
      {"(a|b)*(ab|ba|aa|bb)", short_ab, {{0, ab}, {ab - 3, ab - 2}, {ab - 2, ab}}},
      {"((a|b)+)", random_ab, {whole(random_ab)[0], whole(random_ab)[0], whole(random_ab)[1]}},
  };
  for (const choice_case &c : cases) {
    compiled_pattern p(c.pattern, REG_EXTENDED);
    ASSERT_EQ(p.code, 0) << c.pattern;
    std::vector<regmatch_t> match(c.expected.size());
    ASSERT_EQ(regexec(&p.program, c.subject.c_str(), match.size(), match.data(), 0), 0)
        << c.pattern << " over " << c.subject.size() << " bytes";
    for (size_t i = 0; i < match.size(); ++i) {
      EXPECT_EQ(match[i].rm_so, c.expected[i].rm_so) << c.pattern << " group " << i;
      EXPECT_EQ(match[i].rm_eo, c.expected[i].rm_eo) << c.pattern << " group " << i;
    }
  }
}

// Loops over one byte run as one step that gives bytes back one at a time
// and skips what an earlier visit tried; with that switched off, and the
// fastmap with it, every loop runs through the general code. Both must
// find the same start, end and groups.
TEST(Regex, QuickPathsAgreeWithTheGeneralOne) {
  const std::pair<const char *, const char *> cases[] = {
      {"(a*)*b", "aaacaab"},
      {"(a*b?)*c", "aabab aababc"},
      {"(x?a*)*y", "xaaxayxy"},
      {"((a*)b?)*", "abaab"},
      {"(a|b*)*c", "bbabbc"},
      {"[0-9]{2,5}x", "123456x 12x"},
      {"(a{2,3})*(a*)", "aaaaaaaa"},
      {"(.*)(.*)q", "abcq"},
      {"([a-z]+ )+x", "ab cd x"},
      {"(a*)(a)", "aaa"},
      {"(b[a-z]*)+x", "bab bax bbx"},
      {"(a*){2,3}b", "aaab"},
      {"((a*)*)*b", "aaaa"},
      {"(a|aa)*b", "aaacb"},
      {"(a*)\\1b", "aaaab"},
      {"^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$", "10.200.3"},
      {"(a|ab)(c|bcd)(d*)", "abcd"},
      {"((a)|(b))+c", "abbac"},
      {"(a(b)?)+", "aba"},
      {"([ab]+)(b|c)*a?$", "abbca"},
      {"(x|[a-c]*)(c|y)*(.*)$", "abcyx"},
      // Loops at the end of the pattern, whose way out ends the match.
      {"(a|ab)*", "ababa"},
      {"((a)|b)*", "abab"},
      {"(a|b(c)?)+", "abcabx"},
      {"x((a|b)+)", "xabbay"},
      {"(ab|a)(bc|c)*", "abcbc"},
      {"(a*)*", "b"},
      {"(a|)+", "aab"},
  };
  for (const auto &[pattern, subject] : cases) {
    compiled_pattern p(pattern, REG_EXTENDED);
    ASSERT_EQ(p.code, 0) << pattern;
    size_t groups = p.program.subexpression_count + 1;
    std::vector<regmatch_t> quick(groups), general(groups);
    int quick_result = regexec(&p.program, subject, groups, quick.data(), 0);
    regex::code::fast_paths() = false;
    int general_result = regexec(&p.program, subject, groups, general.data(), 0);
    regex::code::fast_paths() = true;
    ASSERT_EQ(quick_result, general_result) << pattern;
    for (size_t i = 0; quick_result == 0 && i < groups; ++i) {
      EXPECT_EQ(quick[i].rm_so, general[i].rm_so) << pattern << " group " << i;
      EXPECT_EQ(quick[i].rm_eo, general[i].rm_eo) << pattern << " group " << i;
    }
  }
}

// A repetition of a "*" or "+" loop without groups is one loop: a run of
// stars would otherwise nest loops whose every count the matcher tells
// apart. What the patterns match stays as before.
TEST(Regex, RepeatedLoopsMerge) {
  struct merge_case {
    const char *pattern;
    uint16_t loops;
    const char *subject;
    regmatch_t expected; // {-1, -1} for no match
  };
  const merge_case cases[] = {
      {"a**********b", 1, "xaaab", {1, 5}},
      {"a+*b", 1, "xb", {1, 2}},
      {"a+?b", 1, "xb", {1, 2}},
      {"a++b", 1, "xb", {-1, -1}},
      {"a++b", 1, "xaab", {1, 4}},
      {"[ab]*+c", 1, "abac", {0, 4}},
      {"a*{0,3}b", 1, "aaaab", {0, 5}},
      {"a*{0}b", 2, "aab", {2, 3}},
      {"a{2}*b", 2, "aaab", {1, 4}},
      {"(a)**b", 2, "aab", {0, 3}},
  };
  for (const merge_case &c : cases) {
    compiled_pattern p(c.pattern, REG_EXTENDED);
    ASSERT_EQ(p.code, 0) << c.pattern;
    EXPECT_EQ(regex::code::loop_count_of(&p.program), c.loops) << c.pattern;
    regmatch_t match[1];
    int result = regexec(&p.program, c.subject, 1, match, 0);
    EXPECT_EQ(result, c.expected.rm_so < 0 ? REG_NOMATCH : 0) << c.pattern;
    if (result == 0) {
      EXPECT_EQ(match[0].rm_so, c.expected.rm_so) << c.pattern;
      EXPECT_EQ(match[0].rm_eo, c.expected.rm_eo) << c.pattern;
    }
  }
}

// Back-references make the group registers part of what the matcher
// remembers, so a long enough subject whose group lies ever further behind
// still reaches the memory budget. The lower-level search says so;
// regexec, which only answers whether the string matches, answers no.
// A group that moves along with the position costs no more than a state
// without groups, so its search ends with its own answer.
TEST(Regex, MemoryBudget) {
  compiled_pattern p("(a)(b|a)*c\\1", REG_EXTENDED);
  ASSERT_EQ(p.code, 0);
  std::string subject(1 << 21, 'a');
  regmatch_t unused[2];
  EXPECT_EQ(regexec(&p.program, subject.c_str(), 2, unused, 0), REG_NOMATCH);
  EXPECT_EQ(regex_search(&p.program, subject.c_str(), int(subject.size()), 0, 0, nullptr), -2);
  // Well below the budget the same pattern matches.
  subject.resize(10000);
  subject += "ca";
  regmatch_t match[2];
  EXPECT_EQ(regexec(&p.program, subject.c_str(), 2, match, 0), 0);
  EXPECT_EQ(match[0].rm_eo, 10002);
  EXPECT_EQ(match[1].rm_so, 0);
  EXPECT_EQ(match[1].rm_eo, 1);

  compiled_pattern last("(a|b)*c\\1", REG_EXTENDED);
  ASSERT_EQ(last.code, 0);
  std::string long_subject(1 << 20, 'a');
  EXPECT_EQ(regex_search(&last.program, long_subject.c_str(), int(long_subject.size()), 0, 0,
                         nullptr),
            -1);
}

// With back-references the group registers join what the matcher
// remembers. A group no back-reference reads, and the end of a group not
// yet closed, are left out of it, a group counts by how far behind the
// position it lies, and a byte loop's runs are remembered by the state they
// start from, so that each start position reuses what the failed ones
// learned: the work over a run of N bytes grows about with N². A
// back-reference compares only bytes no earlier comparison at the same
// distance looked at, so one group tried at every length from every start
// costs N² too, not N³. Where even that is too much the step budget ends
// the search with the answer the memory budget gives. The work is counted
// in the matcher's steps, not by a clock.
TEST(Regex, BackReferenceSearchWorkIsBounded) {
  struct shape {
    const char *pattern;
    int cflags;
    int n; // the subject: n bytes "a", then the tail
    const char *tail;
    int start, end;  // the match, or -1 for none
    int group_start; // group 1 of the match
    uint64_t steps;  // at most
  };
  const shape shapes[] = {
      {"\\(a*\\)*\\1b", 0, 300, "xaab", 301, 304, 301, 1500000},
      {"(a*)*\\1b", REG_EXTENDED, 300, "xaab", 301, 304, 301, 1500000},
      {"\\(a*\\)*\\1b", 0, 1000, "xaab", 1001, 1004, 1001, 12000000},
      {"(a*)*\\1b", REG_EXTENDED, 1000, "xaab", 1001, 1004, 1001, 12000000},
      {"(a*)*\\1b", REG_EXTENDED, 1000, "", -1, -1, -1, 12000000},
      {"\\(a*\\)*\\1b", 0, 3000, "xaab", 3001, 3004, 3001, 100000000},
      {"(a*)*\\1b", REG_EXTENDED, 3000, "", -1, -1, -1, 100000000},
      {"(a*)*\\1\\1b", REG_EXTENDED, 300, "xaab", 303, 304, 303, 1500000},
      {"(a*)*\\1\\1b", REG_EXTENDED, 3000, "xaab", 3003, 3004, 3003, 100000000},
      {"((a*)b*)*\\2c", REG_EXTENDED, 300, "xaab", -1, -1, -1, 2000000},
      {"(a|aa)*\\1b", REG_EXTENDED, 3000, "xaab", 3001, 3004, 3001, 400000},
      // One group at every length from every start: a^k a^k b, and
      // a^k a^k a^k b.
      {"\\(a*\\)\\1b", 0, 2000, "xaaaab", 2001, 2006, 2001, 20000000},
      {"\\(a*\\)\\1b", 0, 6000, "xaaaab", 6001, 6006, 6001, 120000000},
      {"(a*)\\1b", REG_EXTENDED, 2000, "xaaab", 2002, 2005, 2002, 20000000},
      {"(a*)\\1b", REG_EXTENDED, 2000, "xaaa", -1, -1, -1, 20000000},
      {"(a+)\\1\\1b", REG_EXTENDED, 2000, "xaaaab", 2002, 2006, 2002, 20000000},
      {"(a+)\\1\\1b", REG_EXTENDED, 6000, "xaaaab", 6002, 6006, 6002, 130000000},
      {"(a+)\\1\\1b", REG_EXTENDED, 2000, "xaab", -1, -1, -1, 20000000},
  };
  for (const shape &c : shapes) {
    compiled_pattern p(c.pattern, c.cflags);
    ASSERT_EQ(p.code, 0) << c.pattern;
    std::string subject = std::string(size_t(c.n), 'a') + c.tail;
    regmatch_t match[2];
    int result = regexec(&p.program, subject.c_str(), 2, match, 0);
    uint64_t steps = regex::code::last_search_steps();
    EXPECT_LE(steps, c.steps) << c.pattern << " over " << c.n;
    EXPECT_EQ(result, c.start < 0 ? REG_NOMATCH : 0) << c.pattern << " over " << c.n;
    if (result == 0) {
      EXPECT_EQ(match[0].rm_so, c.start) << c.pattern << " over " << c.n;
      EXPECT_EQ(match[0].rm_eo, c.end) << c.pattern << " over " << c.n;
      EXPECT_EQ(match[1].rm_so, c.group_start) << c.pattern << " over " << c.n;
    }
    // No match there is the search's own answer, not the budget's.
    if (c.start < 0)
      EXPECT_EQ(regex_search(&p.program, subject.c_str(), int(subject.size()), 0,
                             int(subject.size()), nullptr),
                -1)
          << c.pattern << " over " << c.n;
  }
  // Two groups that vary apart make N³ states; the search gives up within
  // its steps (a back-reference's comparison may finish past the last).
  for (const char *pattern : {"(a*)(a*)\\2\\1b", "(a*)(b*)(a*)\\3\\1b"}) {
    compiled_pattern p(pattern, REG_EXTENDED);
    std::string subject = std::string(3000, 'a') + "xaab";
    int size = int(subject.size());
    int result = regex_search(&p.program, subject.c_str(), size, 0, size, nullptr);
    EXPECT_TRUE(result == 3001 || result == -2) << pattern << " " << result;
    EXPECT_LE(regex::code::last_search_steps(), regex::code::step_budget(subject.size()) + 3005)
        << pattern;
  }
}

using RegexProcessTest = FreshProcessTest;

// The default syntax starts at 0 in a new process and stays until changed.
TEST_F(RegexProcessTest, DefaultSyntax) {
  EXPECT_EXIT(
      {
        bool ok = regex_set_default_syntax(posix_extended_syntax) == 0 &&
                  regex_set_default_syntax(posix_extended_syntax) == posix_extended_syntax;
        regex_program program{};
        ok = ok && regex_compile_pattern("(a)+", 4, &program) == nullptr &&
             program.subexpression_count == 1 && program.syntax == posix_extended_syntax;
        regfree(&program);
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
