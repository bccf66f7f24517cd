// The lexer through wox-probe pp-tokens --raw and pp, end to end: one
// table of sources per area (line cleaning, the direct lexer, literals,
// bidirectional controls, the token stream), each with the exact token
// lines and diagnostics.

#include "../portability/scratch-directory.h"
#include "../probe/probe-run.h"
#include "../replace-all.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct lex_case {
  std::vector<std::string> options;
  std::string source;
  const char *out;
  const char *err;
};

// Runs SUBCOMMAND on SOURCE written as t.c; diagnostics name the file "t.c".
probe_run::run_result run(const char *subcommand, const lex_case &c) {
  scratch_directory dir;
  const std::string path = dir.write("t.c", c.source);
  std::vector<std::string> words = {subcommand};
  words.insert(words.end(), c.options.begin(), c.options.end());
  words.push_back(path);
  probe_run::run_result result = probe_run::run_probe(dir, words);
  result.err = test_text::replace_all(result.err, (dir.path() / "").string(), "");
  return result;
}

void check_tokens(std::span<const lex_case> cases) {
  for (const lex_case &original : cases) {
    lex_case c = original;
    c.options.insert(c.options.begin(), "--raw");
    const probe_run::run_result result = run("pp-tokens", c);
    EXPECT_EQ(result.out, original.out) << "source: " << original.source;
    EXPECT_EQ(result.err, original.err) << "source: " << original.source;
  }
}

TEST(lexer_probe, CleansLines) {
  const lex_case cases[] = {
      {{},
       "a \\ \nb\n",
       "1:1-1:1 NAME BOL a\n2:1-2:1 NAME PREV_WHITE b\nEOF\n",
       "t.c:1:3: warning: backslash and newline separated by space\n"},
      {{}, "ab\\\ncd e\n", "1:1-2:2 NAME BOL abcd\n2:4-2:4 NAME PREV_WHITE e\nEOF\n", ""},
      {{"--opt=warn_trigraphs=1"},
       "?\?=x\n",
       "1:1-1:1 ? BOL ?\n1:2-1:2 ? - ?\n1:3-1:3 = - =\n1:4-1:4 NAME - x\nEOF\n",
       "t.c:1:1: warning[4]: trigraph '?\?=' ignored, use '-trigraphs' to enable\n"},
      {{"--opt=trigraphs=1", "--opt=warn_trigraphs=1"},
       "a ?\?=x ?\?<\n",
       "1:1-1:1 NAME BOL a\n1:3-1:3 # PREV_WHITE #\n1:4-1:4 NAME - x\n"
       "1:6-1:6 { PREV_WHITE {\nEOF\n",
       "t.c:1:3: warning[4]: trigraph '?\?=' converted to '#'\n"
       "t.c:1:6: warning[4]: trigraph '?\?<' converted to '{'\n"},
      {{"--opt=warn_trigraphs=1"},
       "/* ?\?) ?\?/  \n */ y\n",
       "2:5-2:5 NAME PREV_WHITE|BOL y\nEOF\n",
       "t.c:1:8: warning[4]: trigraph '?\?/' ignored, use '-trigraphs' to enable\n"},
      {{}, "a\r\nb\rc\n", "1:1-1:1 NAME BOL a\n2:1-2:1 NAME BOL b\n3:1-3:1 NAME BOL c\nEOF\n", ""},
      {{"--opt=leading_whitespace_check=3"},
       "        x\n \ty\n \t \n\tz\n",
       "1:9-1:9 NAME PREV_WHITE|BOL x\n2:3-2:3 NAME PREV_WHITE|BOL y\n"
       "4:2-4:2 NAME PREV_WHITE|BOL z\nEOF\n",
       "t.c:1:8: warning[39]: too many consecutive spaces in leading whitespace\n"
       "t.c:2:2: warning[39]: tab after space in leading whitespace\n"},
      {{"--opt=leading_whitespace_check=1"},
       "\tx\n",
       "1:2-1:2 NAME PREV_WHITE|BOL x\nEOF\n",
       "t.c:1:1: warning[39]: whitespace other than spaces in leading whitespace\n"},
      {{"--opt=trailing_whitespace_check=1"},
       "x \n\ny\0\n"s,
       "1:1-1:1 NAME BOL x\n3:1-3:1 NAME BOL y\nEOF\n",
       "t.c:1:2: warning[40]: trailing whitespace\nt.c:3:2: warning: null character(s) ignored\n"},
      // The splice is processed before the range ends: it finishes on the
      // next line.
      {{"--opt=pedantic=1"},
       "x\\\n",
       "1:1-2:0 NAME BOL x\nEOF\n",
       "t.c:1:2: pedwarn: backslash-newline at end of file\n"},
  };
  check_tokens(cases);
}

TEST(lexer_probe, LexesOperatorsByLanguage) {
  const lex_case cases[] = {
      {{"--lang=lang_cxx11"},
       "a<::b\n",
       "1:1-1:1 NAME BOL a\n1:2-1:2 < - <\n1:3-1:4 :: - ::\n1:5-1:5 NAME - b\nEOF\n",
       ""},
      {{"--lang=lang_cxx98"},
       "a<::b\n",
       "1:1-1:1 NAME BOL a\n1:2-1:3 [ DIGRAPH <:\n1:4-1:4 : - :\n1:5-1:5 NAME - b\nEOF\n",
       ""},
      {{"--lang=lang_cxx11"},
       "<::>\n",
       "1:1-1:2 [ DIGRAPH|BOL <:\n1:3-1:4 ] DIGRAPH :>\nEOF\n",
       ""},
      {{"--opt=scope_operator=0"},
       "a::b\n",
       "1:1-1:1 NAME BOL a\n1:2-1:2 : COLON_SCOPE :\n1:3-1:3 : - :\n1:4-1:4 NAME - b\nEOF\n",
       ""},
      {{"--lang=lang_cxx20"},
       "x<=>y\n",
       "1:1-1:1 NAME BOL x\n1:2-1:4 <=> - <=>\n1:5-1:5 NAME - y\nEOF\n",
       ""},
      {{"--lang=lang_cxx17"},
       "x<=>y\n",
       "1:1-1:1 NAME BOL x\n1:2-1:3 <= - <=\n1:4-1:4 > - >\n1:5-1:5 NAME - y\nEOF\n",
       ""},
      {{"--lang=lang_cxx26"},
       "[::: [::x [:>\n",
       "1:1-1:2 [: BOL [:\n1:3-1:4 :: - ::\n1:6-1:6 [ PREV_WHITE [\n1:7-1:8 :: - ::\n"
       "1:9-1:9 NAME - x\n1:11-1:11 [ PREV_WHITE [\n1:12-1:13 ] DIGRAPH :>\nEOF\n",
       ""},
      {{"--lang=lang_cxx26", "--opt=digraphs=0"},
       "[:>\n",
       "1:1-1:1 [ BOL [\n1:2-1:2 : - :\n1:3-1:3 > - >\nEOF\n",
       ""},
      {{"--lang=lang_cxx17"},
       "->* .* ... %:%: %: <% %> >>= <<= ^^\n",
       "1:1-1:3 ->* BOL ->*\n1:5-1:6 .* PREV_WHITE .*\n1:8-1:10 ... PREV_WHITE ...\n"
       "1:12-1:15 ## PREV_WHITE|DIGRAPH %:%:\n1:17-1:18 # PREV_WHITE|DIGRAPH %:\n"
       "1:20-1:21 { PREV_WHITE|DIGRAPH <%\n1:23-1:24 } PREV_WHITE|DIGRAPH %>\n"
       "1:26-1:28 >>= PREV_WHITE >>=\n1:30-1:32 <<= PREV_WHITE <<=\n1:34-1:34 ^ PREV_WHITE ^\n"
       "1:35-1:35 ^ - ^\nEOF\n",
       ""},
      {{"--lang=lang_cxx17"},
       "a and b\n",
       "1:1-1:1 NAME BOL a\n1:3-1:5 && PREV_WHITE|NAMED_OP and\n1:7-1:7 NAME PREV_WHITE b\nEOF\n",
       ""},
  };
  check_tokens(cases);
}

TEST(lexer_probe, LexesNumbersIdentifiersAndComments) {
  const lex_case cases[] = {
      {{},
       "x /* c */ \"s\" // d\n42\n",
       "1:1-1:1 NAME BOL x\n1:11-1:13 STRING PREV_WHITE \"s\"\n2:1-2:2 NUMBER BOL 42\nEOF\n",
       ""},
      {{"--opt=p_exponent_numbers=0"},
       "0x1p+3 1e+5\n",
       "1:1-1:4 NUMBER BOL 0x1p\n1:5-1:5 + - +\n1:6-1:6 NUMBER - 3\n"
       "1:8-1:11 NUMBER PREV_WHITE 1e+5\nEOF\n",
       ""},
      {{"--opt=digit_separators=1"},
       "1'000'000 1''0 2'\n",
       "1:1-1:9 NUMBER BOL 1'000'000\n1:11-1:14 NUMBER PREV_WHITE 1''0\n"
       "1:16-1:16 NUMBER PREV_WHITE 2\n1:17-1:17 OTHER - '\nEOF\n",
       "t.c:1:11: error: adjacent digit separators\n"
       "t.c:1:17: pedwarn: missing terminating ' character\n"},
      {{"--opt=pedantic=1"},
       "a$b $c\n",
       "1:1-1:3 NAME BOL a$b\n1:5-1:6 NAME PREV_WHITE $c\nEOF\n",
       "t.c:1:1: pedwarn: '$' in identifier or number\n"},
      {{"--opt=warn_comments=1"},
       "/* a /* b */ /**/ /*/ */\n// x \\\ny\nz\n",
       "4:1-4:1 NAME BOL z\nEOF\n",
       "t.c:1:6: warning[2]: '/*' within comment\nt.c:2:1: warning[2]: multi-line comment\n"},
      {{"--lang=lang_stdc89"},
       "a //* b */ c\n// d\n// e\n",
       "1:1-1:1 NAME BOL a\n1:3-1:3 / PREV_WHITE /\n1:12-1:12 NAME PREV_WHITE c\nEOF\n",
       "t.c:2:1: error: C++ style comments are not allowed in ISO C90\n"
       "t.c:2:1: note: (this will be reported only once per input file)\n"},
      {{},
       "x\0\0 y\n"s,
       "1:1-1:1 NAME BOL x\n1:5-1:5 NAME PREV_WHITE y\nEOF\n",
       "t.c:1:2: warning: null character(s) ignored\n"},
      {{"--opt=drop_comments=0"},
       "a /* b */ // c\n",
       "1:1-1:1 NAME BOL a\n1:3-1:9 COMMENT PREV_WHITE /* b */\n1:11-1:14 COMMENT PREV_WHITE // c\n"
       "EOF\n",
       ""},
      {{"--lang=lang_cxx23"},
       "e\xcc\x81 1e\xcc\x81\n",
       "1:1-1:3 NAME BOL e\\\\U00000301\n1:5-1:8 NUMBER PREV_WHITE 1e\xcc\x81\nEOF\n",
       "t.c:1:1: pedwarn[16]: 'e\\U00000301' is not in NFC\n"
       "t.c:1:5: warning[16]: '1e\\U00000301' is not in NFC\n"},
      // The continuation byte after an invalid lead belongs to its warning.
      {{"--opt=invalid_utf8=1"},
       "\xff\x80 \xc3\x97 \xc3 \x80\n",
       "1:1-1:1 OTHER BOL \\xff\n1:2-1:2 OTHER - \\x80\n1:4-1:5 OTHER PREV_WHITE \xc3\x97\n"
       "1:7-1:7 OTHER PREV_WHITE \\xc3\n1:9-1:9 OTHER PREV_WHITE \\x80\nEOF\n",
       "t.c:1:1: warning[35]: invalid UTF-8 character '<ff><80>'\n"
       "t.c:1:7: warning[35]: invalid UTF-8 character '<c3>'\n"
       "t.c:1:9: warning[35]: invalid UTF-8 character '<80>'\n"},
  };
  check_tokens(cases);
}

TEST(lexer_probe, MarksFallthroughComments) {
  const std::string source = "/* FALLTHRU */ case\n/* Else, fallthru */ case\n"
                             "/* fall through */ case\n/* x */ 1\n";
  // The flags of the three names, by level.
  const char *const marked = "PREV_WHITE|PREV_FALLTHROUGH|BOL";
  const char *const plain = "PREV_WHITE|BOL";
  const struct {
    const char *level;
    const char *flags[3];
  } levels[] = {
      {"1", {marked, marked, marked}}, {"2", {marked, marked, marked}},
      {"3", {marked, marked, marked}}, {"4", {marked, plain, plain}},
      {"5", {plain, plain, plain}},
  };
  for (const auto &level : levels) {
    const std::string expected = std::string("1:16-1:19 NAME ") + level.flags[0] + " case\n" +
                                 "2:22-2:25 NAME " + level.flags[1] + " case\n" +
                                 "3:20-3:23 NAME " + level.flags[2] + " case\n" +
                                 "4:9-4:9 NUMBER PREV_WHITE|BOL 1\nEOF\n";
    const lex_case c = {{std::string("--opt=fallthrough_comment_level=") + level.level},
                        source,
                        expected.c_str(),
                        ""};
    check_tokens({&c, 1});
  }
}

TEST(lexer_probe, RecognisesStrictFallthroughWording) {
  const struct {
    const char *comment;
    bool counts;
  } comments[] = {
      {"/*Else FALLTHRU*/", true},
      {"/*Fall Thru*/", true},
      {"/*Fall-thru.*/", true},
      {"/*ELSE Fallthru*/", false},
      {"/*FallThru*/", false},
      {"/*else FALLTHRU*/", false},
      {"//fallthru - see above\n", true},
      {"/*-fallthrough*/", true},
      {"/* -fallthrough*/", false},
      {"/*lint -fallthrough \t*/", true},
      {"/*@fallthrough@*/", true},
      {"/*INTENTIONALLY FALLTHRU*/", true},
      {"/*intentional fall through*/", true},
  };
  for (const auto &comment : comments) {
    const std::string source = std::string(comment.comment) + "x\n";
    const std::string out =
        run("pp-tokens", {{"--raw", "--opt=fallthrough_comment_level=3"}, source, nullptr, nullptr})
            .out;
    EXPECT_EQ(out.find("PREV_FALLTHROUGH") != std::string::npos, comment.counts) << comment.comment;
  }
}

TEST(lexer_probe, LexesLiterals) {
  const lex_case cases[] = {
      {{"--lang=lang_cxx14"},
       "'a' u'a' U'a' L'a' 'abc' u8'a'\n",
       "1:1-1:3 CHAR BOL 'a'\n1:5-1:8 CHAR16 PREV_WHITE u'a'\n1:10-1:13 CHAR32 PREV_WHITE U'a'\n"
       "1:15-1:18 WCHAR PREV_WHITE L'a'\n1:20-1:24 CHAR PREV_WHITE 'abc'\n"
       "1:26-1:27 NAME PREV_WHITE u8\n1:28-1:30 CHAR - 'a'\nEOF\n",
       ""},
      {{"--lang=lang_cxx17"}, "u8'a'\n", "1:1-1:5 UTF8CHAR BOL u8'a'\nEOF\n", ""},
      {{},
       "\"abc\nx\n",
       "1:1-1:4 OTHER BOL \"abc\n2:1-2:1 NAME BOL x\nEOF\n",
       "t.c:1:1: pedwarn: missing terminating \" character\n"},
      {{"--lang=lang_cxx17"},
       "\"s\"_x \"s\"__x u8\"t\"_s\n",
       "1:1-1:5 STRING_USERDEF BOL \"s\"_x\n1:7-1:12 STRING_USERDEF PREV_WHITE \"s\"__x\n"
       "1:14-1:20 UTF8STRING_USERDEF PREV_WHITE u8\"t\"_s\nEOF\n",
       ""},
      {{"--lang=lang_cxx17"},
       "R\"foo(\nhello\nworld\n)foo\" x\n",
       "1:1-4:5 STRING BOL R\"foo(\\nhello\\nworld\\n)foo\"\n4:7-4:7 NAME PREV_WHITE x\nEOF\n",
       ""},
      {{"--lang=lang_cxx17"},
       "R\"a(b\\\nc)a\" R\"(d\\  \ne)\"\n",
       "1:1-2:4 STRING BOL R\"a(b\\\\\\nc)a\"\n2:6-3:3 STRING PREV_WHITE R\"(d\\\\ \\ne)\"\nEOF\n",
       "t.c:2:10: warning: backslash and newline separated by space\n"},
      {{"--lang=lang_cxx17", "--opt=trigraphs=1", "--opt=warn_trigraphs=1"},
       "R\"(?\?=)\" ?\?=\n",
       // Columns count in the cleaned line, where "?\?=" became one byte.
       "1:1-1:6 STRING BOL R\"(?\?=)\"\n1:8-1:8 # PREV_WHITE #\nEOF\n",
       "t.c:1:8: warning[4]: trigraph '?\?=' converted to '#'\n"},
      {{"--lang=lang_cxx17"},
       "R\"0123456789abcdef(x)0123456789abcdef\" R\"0123456789abcdefg(\n",
       "1:1-1:38 STRING BOL R\"0123456789abcdef(x)0123456789abcdef\"\nEOF\n",
       "t.c:1:58: error: raw string delimiter longer than 16 characters\n"
       "t.c:1:40: error: unterminated raw string\n"},
      {{"--lang=lang_cxx17"},
       "R\"ab cd(x)\" y\n",
       "1:1-1:11 OTHER BOL R\"ab cd(x)\"\n1:13-1:13 NAME PREV_WHITE y\nEOF\n",
       "t.c:1:5: error: invalid character ' ' in raw string delimiter\n"},
      {{"--lang=lang_cxx17"},
       "R\"ouch(z)ouCh\"\n",
       "EOF\n",
       "t.c:1:1: error: unterminated raw string\n"},
  };
  check_tokens(cases);
}

// A "??/" trigraph that forms a splice is the splice's backslash: the raw
// string gets back the trigraph and the newline (one blank before it when
// blanks were removed), never a second backslash. A real backslash after
// the trigraph is a splice of its own and stays. Trigraphs are on by
// default in C++14.
TEST(lexer_probe, RawStringsRestoreTrigraphSplices) {
  const lex_case cases[] = {
      {{"--lang=lang_cxx14"}, "R\"(?\?/\n)\"\n", "1:1-2:2 STRING BOL R\"(?\?/\\n)\"\nEOF\n", ""},
      {{"--lang=lang_cxx14"}, "R\"(?\?/  \n)\"\n", "1:1-2:2 STRING BOL R\"(?\?/ \\n)\"\nEOF\n",
       "t.c:1:4: warning: backslash and newline separated by space\n"},
      {{"--lang=lang_cxx14"}, "R\"(?\?/\\\n)\"\n",
       "1:1-2:2 STRING BOL R\"(?\?/\\\\\\n)\"\nEOF\n", ""},
      {{"--lang=lang_cxx14"}, "R\"x(a?\?/\nb?\?/\n)x\" y\n",
       "1:1-3:3 STRING BOL R\"x(a?\?/\\nb?\?/\\n)x\"\n3:5-3:5 NAME PREV_WHITE y\nEOF\n", ""},
  };
  check_tokens(cases);
  const probe_run::run_result text = run("pp", {{"--lang=lang_cxx14"}, "R\"(?\?/\n)\"\n", "", ""});
  EXPECT_EQ(text.out, "R\"(?\?/\n)\"\n");
  EXPECT_EQ(text.err, "");
}

TEST(lexer_probe, WarnsAboutBidirectionalControls) {
  const lex_case cases[] = {
      {{"--ranges"},
       "\"a\xe2\x80\xae b\"\n",
       "1:1-1:8 STRING BOL \"a\xe2\x80\xae b\"\nEOF\n",
       "t.c:1:7: warning[34]: unpaired UTF-8 bidirectional control character detected\n"
       "  range 0 1:7-1:7 label end of bidirectional context\n"
       "  range 1 1:3-1:5 label U+202E (RIGHT-TO-LEFT OVERRIDE)\n"},
      {{"--opt=bidi_checks=3"},
       "/* \xe2\x80\xae x \xe2\x80\xac */\n",
       "EOF\n",
       "t.c:1:4: warning[34]: found problematic Unicode character 'U+202E (RIGHT-TO-LEFT "
       "OVERRIDE)'\n"},
      {{"--opt=bidi_checks=3"},
       "// \xe2\x81\xa9\n",
       "EOF\n",
       "t.c:1:4: warning[34]: 'U+2069 (POP DIRECTIONAL ISOLATE)' is closing an unopened context\n"},
      {{"--opt=bidi_checks=3"},
       "\"\xe2\x81\xa6\xe2\x80\xaa\xe2\x81\xa9\xe2\x80\xac\"\n",
       "1:1-1:14 STRING BOL \"\xe2\x81\xa6\xe2\x80\xaa\xe2\x81\xa9\xe2\x80\xac\"\nEOF\n",
       "t.c:1:2: warning[34]: found problematic Unicode character 'U+2066 (LEFT-TO-RIGHT "
       "ISOLATE)'\n"
       "t.c:1:5: warning[34]: found problematic Unicode character 'U+202A (LEFT-TO-RIGHT "
       "EMBEDDING)'\n"
       "t.c:1:8: warning[34]: 'U+2069 (POP DIRECTIONAL ISOLATE)' is closing an unopened "
       "context\n"
       "t.c:1:11: warning[34]: 'U+202C (POP DIRECTIONAL FORMATTING)' is closing an unopened "
       "context\n"},
      {{"--opt=bidi_checks=5", "--lang=lang_zebc23"},
       "\"\\u202E\xe2\x80\xac\"\n",
       "1:1-1:11 STRING BOL \"\\\\u202E\xe2\x80\xac\"\nEOF\n",
       "t.c:1:8: warning[34]: UTF-8 vs UCN mismatch when closing a context by 'U+202C (POP "
       "DIRECTIONAL FORMATTING)'\n"},
      {{"--lang=lang_zebc23"}, "\"\\u202E\"\n", "1:1-1:8 STRING BOL \"\\\\u202E\"\nEOF\n", ""},
  };
  check_tokens(cases);
}

// Readers made one after another in one process start from a clean lexer:
// what an earlier reader left open (a bidirectional context in an
// unterminated raw string, a half-covered invalid UTF-8 sequence) shows in
// no later one.
TEST(lexer_probe, EachReaderStartsFromACleanLexer) {
  scratch_directory dir;
  const std::string open_raw = dir.write("a.cc", "R\"(\xe2\x80\xae\n");
  const std::string clean = dir.write("b.cc", "x\n\"y\"\n");
  const probe_run::run_result bidi =
      probe_run::run_probe(dir, {"pp-tokens", "--raw", "--lang=lang_cxx17", open_raw, clean});
  EXPECT_EQ(bidi.out, "EOF\n1:1-1:1 NAME BOL x\n2:1-2:3 STRING BOL \"y\"\nEOF\n");
  EXPECT_EQ(bidi.err, open_raw + ":1:1: error: unterminated raw string\n");
  EXPECT_EQ(bidi.status, 1);

  // A lead byte whose continuation bytes a failed paste left uncounted
  // covers nothing in the next reader.
  const std::string cut = dir.write("c.c", "#define P(a,b) a##b\nP(\xf0,\x80\x80)\n");
  const std::string lone = dir.write("d.c", "\x80\n");
  const probe_run::run_result utf8 =
      probe_run::run_probe(dir, {"pp-tokens", "--opt=invalid_utf8=1", cut, lone});
  EXPECT_NE(utf8.err.find(lone + ":1:1: warning[35]: invalid UTF-8 character '<80>'\n"),
            std::string::npos)
      << utf8.err;
  EXPECT_TRUE(utf8.out.ends_with("EOF\n1:1-1:1 OTHER BOL \\x80\nEOF\n")) << utf8.out;
}

// A paste lexes its text as a line of its own; what that lex learnt about
// invalid UTF-8 does not carry over to the file's next line.
TEST(lexer_probe, PastesLeaveTheLexerAsTheyFoundIt) {
  const probe_run::run_result result =
      run("pp-tokens", {{"--opt=invalid_utf8=1"},
                        "#define P(a,b) a##b\nP(\xf0,\x80\x80)\n\x80\n", "", ""});
  EXPECT_NE(result.err.find("t.c:3:1: warning[35]: invalid UTF-8 character '<80>'\n"),
            std::string::npos)
      << result.err;
}

TEST(lexer_probe, SeventeenOpenContextsAllGetRanges) {
  std::string source = "\"";
  for (int i = 0; i < 17; i++)
    source += "\xe2\x80\xaa";
  source += "\"\n";
  const probe_run::run_result result = run("pp-tokens", {{"--raw", "--ranges"}, source, "", ""});
  std::string expected =
      "t.c:1:52: warning[34]: unpaired UTF-8 bidirectional control characters detected\n"
      "  range 0 1:52-1:52 label end of bidirectional context\n";
  for (int i = 0; i < 17; i++)
    expected += "  range " + std::to_string(i + 1) + " 1:" + std::to_string(2 + 3 * i) +
                "-1:" + std::to_string(4 + 3 * i) + " label U+202A (LEFT-TO-RIGHT EMBEDDING)\n";
  EXPECT_EQ(result.err, expected);
}

TEST(lexer_probe, WritesPreprocessedText) {
  const lex_case c = {{}, "int  x=1;\n\n\n  y /* c */ z\n#define X\n+ +\n", nullptr, nullptr};
  const probe_run::run_result result = run("pp", c);
  // The directive line is consumed.
  EXPECT_EQ(result.out, "int x=1;\ny z\n+ +\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

} // namespace
