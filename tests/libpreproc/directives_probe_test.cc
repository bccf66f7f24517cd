// Directives, conditionals, #if expressions and macro definitions through
// wox-probe pp, pp-expr and pp-macros, end to end: one table of cases per
// area with the exact output and diagnostics.

#include "../portability/scratch-directory.h"
#include "../probe/probe-run.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

struct probe_case {
  std::vector<std::string> options;
  std::string input; // the file for pp and pp-macros, EXPR for pp-expr
  const char *out;
  const char *err;
};

// Runs SUBCOMMAND with OPTIONS and the input: a file t.c, or the argument
// itself for pp-expr. Diagnostics name the file "t.c".
void check(const char *subcommand, std::span<const probe_case> cases) {
  for (const probe_case &c : cases) {
    scratch_directory dir;
    std::vector<std::string> words = {subcommand};
    words.insert(words.end(), c.options.begin(), c.options.end());
    if (std::string(subcommand) == "pp-expr")
      words.push_back(c.input);
    else
      words.push_back(dir.write("t.c", c.input));
    probe_run::run_result result = probe_run::run_probe(dir, words);
    const std::string prefix = (dir.path() / "").string();
    for (std::size_t at; (at = result.err.find(prefix)) != std::string::npos;)
      result.err.erase(at, prefix.size());
    EXPECT_EQ(result.out, c.out) << subcommand << " input: " << c.input;
    EXPECT_EQ(result.err, c.err) << subcommand << " input: " << c.input;
  }
}

TEST(directives_probe, EvaluatesIfExpressions) {
  const probe_case cases[] = {
      {{}, "1 + 2 * 3 == 7", "1\n", ""},
      {{}, "(2 || 1/0)", "1\n", ""},
      {{}, "0 && (1/0)", "0\n", ""},
      {{}, "0 ? 1/0 : 2", "1\n", ""},
      {{}, "1/0", "0\n", "<expr>:1:2: error: division by zero in #if\n"},
      {{}, "-1 < 0u", "0\n", ""},
      {{"--opt=warn_sign_change_in_if=1"}, "-1 < 0u", "0\n",
       "<expr>:1:2: warning: the left operand of '<' changes sign when promoted\n"},
      {{}, "0x7fffffffffffffff + 1", "1\n",
       "<expr>:1:23: pedwarn: integer overflow in preprocessor expression\n"},
      {{}, "0 && 0x7fffffffffffffff + 1", "0\n", ""},
      {{}, "1 << 63", "1\n", "<expr>:1:8: pedwarn: integer overflow in preprocessor expression\n"},
      {{"--lang=lang_cxx20"}, "1 << 63", "1\n", ""},
      {{}, "", "0\n", "<expr>:1:1: error: #if with no expression\n"},
      {{}, "( )", "0\n", "<expr>:1:3: error: missing expression between '(' and ')'\n"},
      {{}, "1 +", "0\n", "<expr>:1:3: error: operator '+' has no right operand\n"},
      {{}, "1 2", "0\n", "<expr>:1:3: error: missing binary operator before token '2'\n"},
      {{}, "1 ? 2", "0\n", "<expr>:1:3: error: '?' without following ':'\n"},
      {{}, "1 : 2", "0\n", "<expr>:1:3: error:  ':' without preceding '?'\n"},
      {{}, "(1", "0\n", "<expr>:1:1: error: missing ')' in expression\n"},
      {{}, "1)", "0\n", "<expr>:1:2: error: missing '(' in expression\n"},
      {{}, "1 = 1", "0\n", "<expr>:1:3: error: token '=' is not valid in preprocessor expressions\n"},
      {{}, "1.0", "0\n", "<expr>:1:1: error: floating constant in preprocessor expression\n"},
      {{}, "'a' == 97", "1\n", ""},
      {{}, "1 ? 2 : 3", "1\n", ""},
      {{}, "~0 == -1", "1\n", ""},
      {{}, "-9223372036854775807 - 1 < 0", "1\n", ""},
      {{"--lang=lang_cxx17", "--opt=pedantic=1"}, "(1, 2)", "1\n", ""},
      {{"--lang=lang_cxx17", "--opt=pedantic=1"}, "1, 2", "1\n",
       "<expr>:1:5: pedwarn[22]: comma operator in operand of #if\n"},
      {{"--opt=warn_undefined_in_if=1"}, "FOO", "0\n",
       "<expr>:1:1: warning[13]: 'FOO' is not defined, evaluates to '0'\n"},
      {{"--opt=warn_undefined_in_if=1"}, "0 && FOO", "0\n", ""},
      {{}, "defined", "0\n", "<expr>:1:8: error: operator 'defined' requires an identifier\n"},
      {{}, "defined X", "0\n", ""},
      {{"-D", "X"}, "defined X && defined(X)", "1\n", ""},
      {{"-D", "X", "-U", "X"}, "defined X", "0\n", ""},
      {{}, "defined __STDC__ && defined __STDC_HOSTED__", "1\n", ""},
      {{}, "true", "0\n", ""},
      {{"--lang=lang_zebc23"}, "true && !false", "1\n", ""},
      {{"-A", "machine=x86 64"}, "#machine(x86 64) && #machine && !#machine(x86)", "1\n",
       "<expr>:1:1: pedwarn[22]: assertions are a WOX extension\n"
       "<expr>:1:21: pedwarn[22]: assertions are a WOX extension\n"
       "<expr>:1:34: pedwarn[22]: assertions are a WOX extension\n"},
      {{"--embed"}, "(-1)", "1\n", "<expr>:1:4: error: negative embed parameter operand\n"},
      {{"--embed"}, "(2 + 3)", "5\n", ""},
  };
  check("pp-expr", cases);
}

TEST(directives_probe, RunsConditionals) {
  const probe_case cases[] = {
      {{}, "#if 1\na\n#else\nb\n#endif\n", "a\n", ""},
      {{}, "#if 0\n#foo\n#define X\n#elif 1\nb\n#endif\n#ifdef X\nc\n#endif\n", "b\n", ""},
      {{}, "#else\n#endif\n#elif 1\n", "",
       "t.c:1:2: error: '#else' without '#if'\n"
       "t.c:2:2: error: '#endif' without '#if'\n"
       "t.c:3:2: error: '#elif' without '#if'\n"},
      {{}, "#if 1\n#else\n#else\nc\n#endif\n", "",
       "t.c:3:2: error: '#else' after '#else'\nt.c:1: error: the conditional began here\n"},
      {{}, "#if 1\nx\n", "x\n", "t.c:1: error: unterminated #if\n"},
      {{}, "#\nx\n", "x\n", ""},
      {{}, "#define X\n#ifdef X\nyes\n#endif\n#ifndef X\nno\n#endif\n", "yes\n", ""},
      {{}, "#ifdef\n#endif\n#ifdef X Y\n#endif\n", "",
       "t.c:1:7: error: no macro name given in '#ifdef' directive\n"
       "t.c:3:10: pedwarn: extra tokens at end of '#ifdef' directive\n"},
      {{}, "#if 1\n#else junk\n#endif junk\n", "",
       "t.c:2:7: pedwarn[8]: extra tokens at end of '#else' directive\n"
       "t.c:3:8: pedwarn[8]: extra tokens at end of '#endif' directive\n"},
      {{"--lang=lang_stdc17"}, "#if 1\n#elifdef X\n#endif\n", "",
       "t.c:2:2: error: invalid preprocessing directive #elifdef\n"},
      {{"--lang=lang_stdc17"}, "#if 0\n#elifdef X\na\n#endif\n", "", ""},
      {{"--opt=pedantic=1"}, "#if 0\n#elifdef X\na\n#elifndef X\nb\n#endif\n", "b\n",
       "t.c:4:12: pedwarn[22]: '#elifndef' before C23 is a WOX extension\n"},
      {{"--opt=warn_traditional=1"}, "#if 0\n#elif\n #endif\n", "",
       "t.c:2:2: warning[6]: suggest not using '#elif' in traditional C\n"
       "t.c:2:6: error: #elif with no expression\n"
       "t.c:3:3: warning[6]: traditional C ignores '#endif' with the '#' indented\n"},
  };
  check("pp", cases);
}

TEST(directives_probe, RunsOtherDirectives) {
  const probe_case cases[] = {
      {{}, "#defin X\n", "",
       "t.c:1:2: error: invalid preprocessing directive #defin; did you mean #define?\n"},
      {{"--ranges"}, "#endfi\n", "",
       "t.c:1:2: error: invalid preprocessing directive #endfi; did you mean #endif?\n"
       "  range 0 1:2-1:6\n  fixit 1:2-1:7 endif\n"},
      {{}, "#error hello  world\n", "", "t.c:1:2: error: #error hello world\n"},
      {{}, "#warning hi\n", "", "t.c:1:2: warning[18]: #warning hi\n"},
      {{}, "#undef defined\n#define 3\n", "",
       "t.c:1:8: error: 'defined' cannot be used as a macro name\n"
       "t.c:2:9: error: macro names must be identifiers\n"},
      {{}, "# 33 \"foo\"\n#if 0\n# 34 \"bar\"\n#endif\n", "",
       "t.c:1:3: pedwarn[22]: style of line directive is a WOX extension\n"},
      {{}, "#ident \"x\"\n#ident x\n", "",
       "t.c:1:2: pedwarn[22]: '#ident' is a WOX extension\n"
       "t.c:2:2: pedwarn[22]: '#ident' is a WOX extension\n"
       "t.c:2:8: error: invalid #ident directive\n"},
      {{},
       "#assert machine(x86 64)\n#if #machine(x86 64)\nyes\n#endif\n#if #machine\nany\n#endif\n"
       "#unassert machine\n#if #machine\nno\n#endif\n",
       "yes\nany\n",
       "t.c:1:2: pedwarn[22]: '#assert' is a WOX extension\n"
       "t.c:2:5: pedwarn[22]: assertions are a WOX extension\n"
       "t.c:5:5: pedwarn[22]: assertions are a WOX extension\n"
       "t.c:8:2: pedwarn[22]: '#unassert' is a WOX extension\n"
       "t.c:9:5: pedwarn[22]: assertions are a WOX extension\n"},
  };
  check("pp", cases);
}

TEST(directives_probe, DefinesMacros) {
  const probe_case cases[] = {
      {{"-U", "__STDC__", "-U", "__STDC_HOSTED__", "-U", "__STDC_VERSION__", "-U",
        "__STDC_EMBED_NOT_FOUND__", "-U", "__STDC_EMBED_FOUND__", "-U", "__STDC_EMBED_EMPTY__",
        "-U", "__STDC_UTF_16__", "-U", "__STDC_UTF_32__"},
       "#define A 1\n#define F(a, b) a + b\n#define G(fmt, args...) f(fmt, args)\n"
       "#define H(fmt, ...) g(fmt, __VA_ARGS__)\n#define E\n#define S(x) #x\n"
       "#define P(a,b) a ## b\n#define X A ## ## B\n",
       "#define A 1\n#define E \n#define F(a,b) a + b\n#define G(fmt,args...) f(fmt, args)\n"
       "#define H(fmt,...) g(fmt, __VA_ARGS__)\n#define P(a,b) a ## b\n#define S(x) #x\n"
       "#define X A ## B\n",
       ""},
  };
  check("pp-macros", cases);
}

} // namespace
