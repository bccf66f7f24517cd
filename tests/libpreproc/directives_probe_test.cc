// Directives, conditionals, #if expressions and macro definitions through
// wox-probe pp, pp-expr and pp-macros, end to end: one table of cases per
// area with the exact output and diagnostics.

#include "probe-cases.h"

namespace {

// Runs short sources and single expressions through the probe and compares output and diagnostics
// as whole strings, line, column and bracketed reason number included. A test builds a table of
// options, input, expected output and expected diagnostics, then hands it to check_probe_cases
// with the probe mode to use. Tables that list macro definitions mostly go through
// check_definitions, which first removes the standard macros from the listing; the test of the
// standard macros themselves must not. Changing the wording or position of a message therefore
// means changing the strings here too.
TEST(directives_probe, EvaluatesIfExpressions) {
  // Without --embed the output is only the truth of the expression, so `0 ? 1/0 : 2` prints 1, not
  // 2; with --embed it is the number, so `(2 + 3)` prints 5. Operands that aren't evaluated stay
  // silent, which is why `0 && (1/0)` has no error. In `-1 < 0u` the left side converts to the
  // largest unsigned value, so the answer is 0. 0x7fffffffffffffff + 1 wraps to a nonzero value
  // and prints 1 beside its pedwarn. With 128 bits of precision, 0x10000000000000000 is one past
  // the embed limit and 0xffffffffffffffff just fits.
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
      {{}, "defined(X", "0\n", "<expr>:1:10: error: missing ')' after 'defined'\n"},
      {{"--lang=lang_cxx17"}, "defined and", "0\n",
       "<expr>:1:9: error: operator 'defined' requires an identifier\n"
       "<expr>:1:9: error: ('and' is an alternative token for '&&' in C++)\n"},
      {{"--lang=lang_cxx17"}, "1 and 0 or not 0", "1\n", ""},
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
      {{"--embed"}, "(defined(X))", "0\n", "<expr>:1:2: error: 'defined' in '#embed' parameter\n"},
      // Only a wider precision leaves room for a value past 64 bits.
      {{"--embed", "--opt=precision=128"}, "(0x10000000000000000)", "1\n",
       "<expr>:1:21: error: too large embed parameter operand\n"},
      {{"--embed", "--opt=precision=128"}, "(0xffffffffffffffff)", "18446744073709551615\n", ""},
      // A literal too large for any type is that one error, whatever its
      // truncated value would read as (here all ones: negative).
      {{"--embed"}, "(0xffffffffffffffffffff)", "1\n",
       "<expr>:1:2: pedwarn: integer constant is too large for its type\n"
       "<expr>:1:2: error: too large embed parameter operand\n"},
      {{"--embed"}, "(-0xffffffffffffffffffff)", "1\n",
       "<expr>:1:3: pedwarn: integer constant is too large for its type\n"
       "<expr>:1:3: error: too large embed parameter operand\n"},
      {{"--embed"}, "(1 + 0xffffffffffffffffffff)", "1\n",
       "<expr>:1:6: pedwarn: integer constant is too large for its type\n"
       "<expr>:1:6: error: too large embed parameter operand\n"},
      {{}, "1i", "0\n",
       "<expr>:1:1: pedwarn[22]: imaginary constants are a WOX extension\n"
       "<expr>:1:1: error: imaginary number in preprocessor expression\n"},
      // The literal's value still counts.
      {{"--lang=lang_cxx11"}, "1_a", "1\n",
       "<expr>:1:1: error: user-defined literal in preprocessor expression\n"},
      {{"--opt=warn_sign_change_in_if=1"}, "0u < -1", "1\n",
       "<expr>:1:7: warning: the right operand of '<' changes sign when promoted\n"},
      {{"--opt=warn_sign_change_in_if=1"}, "1 ? 0u : -1", "0\n",
       "<expr>:1:11: warning: the right operand of ':' changes sign when promoted\n"},
      {{"--opt=warn_traditional=1"}, "1 + +1", "1\n",
       "<expr>:1:7: warning[6]: traditional C rejects the unary plus operator\n"},
  };
  // The input is the bare expression without `#if`, so columns count from its first character. A
  // binary operator's error points at the operator (`1/0` at column 2), a missing ')' at the
  // parenthesis left open (`(1` at column 1), and a lone `defined` at column 8, just past its
  // seven letters.
  check_probe_cases("pp-expr", cases);
}

// Skipped groups are read for their conditionals only. In the second case `#foo` inside `#if 0`
// raises no error and `#define X` there defines nothing, so the later `#ifdef X` drops `c` and
// only `b` comes out.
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
  check_probe_cases("pp", cases);
}

// A defined operator that a macro expansion produced, alone or with its
// operand, is worth a pedantic warning when asked for; one written in the
// directive is not.
TEST(directives_probe, WarnsOfDefinedFromMacroExpansion) {
  // The four conditionals differ in where `defined` comes from. D brings the operator and its
  // operand; E brings the operator alone, with the operand written in the directive, bare or in
  // parentheses; the last conditional spells it out in full. X is defined and Y is not, so the
  // four conditions hold and `a` to `d` come out.
  const std::string source = "#define D defined X\n#define E defined\n#define X\n"
                             "#if D\na\n#endif\n#if E X\nb\n#endif\n#if E(X) && !E Y\nc\n#endif\n"
                             "#if defined X && defined(Y) == 0\nd\n#endif\n";
  // Shared by the cases that run `source`: the options may change the diagnostics but not which
  // groups are kept.
  const char *const output = "a\nb\nc\nd\n";
  const probe_case cases[] = {
      {{}, source, output, ""},
      {{"--opt=warn_defined_in_expansion=1"}, source, output,
       "t.c:4:5: pedwarn[33]: this use of 'defined' may not be portable\n"
       "t.c:7:7: pedwarn[33]: this use of 'defined' may not be portable\n"
       "t.c:10:8: pedwarn[33]: this use of 'defined' may not be portable\n"
       "t.c:10:16: pedwarn[33]: this use of 'defined' may not be portable\n"},
      {{"--opt=warn_defined_in_expansion=1", "--lang=lang_cxx20", "--opt=pedantic=1"},
       "#define D defined X\n#if D\n#endif\n", "",
       "t.c:2:5: pedwarn[33]: this use of 'defined' may not be portable\n"},
      // A client that leaves pedantic warnings out shows nothing.
      {{"--opt=warn_defined_in_expansion=1", "--drop-pedwarns"}, source, output, ""},
  };
  check_probe_cases("pp", cases);
}

// With --ranges the probe prints the underlined range and the suggested replacement as well. The
// two count their ends differently: `endfi` fills columns 2 to 6, so the range reads 1:2-1:6,
// while the fix-it ends one past the word, 1:2-1:7.
TEST(directives_probe, RunsOtherDirectives) {
  const probe_case cases[] = {
      {{}, "#defin X\n", "",
       "t.c:1:2: error: invalid preprocessing directive #defin; did you mean #define?\n"},
      {{"--ranges"}, "#endfi\n", "",
       "t.c:1:2: error: invalid preprocessing directive #endfi; did you mean #endif?\n"
       "  range 0 1:2-1:6\n  fixit 1:2-1:7 endif\n"},
      {{}, "#error hello  world\n", "", "t.c:1:2: error: #error hello world\n"},
      {{}, "#warning hi\n", "", "t.c:1:2: warning[18]: #warning hi\n"},
      {{"--lang=lang_cxx17"}, "#define and 1\n#undef xor\n#define\n#ifndef\n#endif\n", "",
       "t.c:1:9: error: 'and' cannot be used as a macro name as it is an operator in C++\n"
       "t.c:2:8: error: 'xor' cannot be used as a macro name as it is an operator in C++\n"
       "t.c:3:8: error: no macro name given in '#define' directive\n"
       "t.c:4:8: error: no macro name given in '#ifndef' directive\n"},
      {{}, "#undef defined\n#define 3\n", "",
       "t.c:1:8: error: 'defined' cannot be used as a macro name\n"
       "t.c:2:9: error: macro names must be identifiers\n"},
      {{}, "# 33 \"foo\"\n#if 0\n# 34 \"bar\"\n#endif\n", "",
       "t.c:1:3: pedwarn[22]: style of line directive is a WOX extension\n"},
      {{}, "#ident \"x\"\n#ident x\n", "",
       "t.c:1:2: pedwarn[22]: '#ident' is a WOX extension\n"
       "t.c:2:2: pedwarn[22]: '#ident' is a WOX extension\n"
       "t.c:2:8: error: invalid #ident directive\n"},
      // A predicate without an answer at the end of a macro's expansion,
      // or before another token of it: the token after it is backed up
      // into the expansion (backing up the lexer expanded the macro again,
      // for ever).
      {{},
       "#assert machine(x86)\n#define M #machine\n#define N + #machine 2\n#if M && M\nyes\n"
       "#endif\n#if N\n#endif\n",
       "yes\n",
       "t.c:1:2: pedwarn[22]: '#assert' is a WOX extension\n"
       "t.c:4:5: pedwarn[22]: assertions are a WOX extension\n"
       "t.c:4:10: pedwarn[22]: assertions are a WOX extension\n"
       "t.c:7:5: pedwarn[22]: assertions are a WOX extension\n"
       "t.c:7:5: error: missing binary operator before token '2'\n"},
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
  // A predicate without an answer holds if the name has any answer, so `#if #machine` keeps `any`
  // while `x86 64` is asserted. `#unassert machine` without an answer takes them all away, and the
  // same test then drops `no`.
  check_probe_cases("pp", cases);
}

// The definitions are printed in a normal form, not as typed: byte order instead of definition
// order, no space after a comma in the parameter list, and a space after the name even when the
// body is empty, as for E. The repeated `##` in `A ## ## B` is written once.
TEST(directives_probe, DefinesMacros) {
  // The options undefine the standard macros, which the listing would otherwise show among the
  // ones defined here. Later tables leave that to check_definitions.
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
  check_probe_cases("pp-macros", cases);
}

// pp-macros without the standard macros, which every case undefines first.
void check_definitions(std::span<const probe_case> cases) {
  // The caller's table is const, and its cases need more options, so the work is done on a copy.
  std::vector<probe_case> bare(cases.begin(), cases.end());
  // The -U options go after the case's own. Undefining a name that the chosen language lacks must
  // stay silent, as the lang_zebc89 cases show, which have no __STDC_VERSION__. Macros outside
  // this list remain: a case with lang_asm has to undefine __ASSEMBLER__ itself, and one in C++
  // would still list __cplusplus.
  for (probe_case &c : bare)
    for (const char *name :
         {"__STDC__", "__STDC_HOSTED__", "__STDC_VERSION__", "__STDC_EMBED_NOT_FOUND__",
          "__STDC_EMBED_FOUND__", "__STDC_EMBED_EMPTY__", "__STDC_UTF_16__", "__STDC_UTF_32__"})
      c.options.insert(c.options.end(), {"-U", name});
  check_probe_cases("pp-macros", bare);
}

// An error in the parameter list leaves the macro table as it was: the bad names aren't listed,
// and in the seventh case F keeps its first definition, 1. A pedwarn only comments on the
// definition, which is still made, as the two variadic cases at the end show.
TEST(directives_probe, RejectsBadParameterLists) {
  // Columns point at the offending token: in `#define F(a,a) x` the F is column 9, the parenthesis
  // 10, and the second `a` 13. When the line ends too early there is no such token, so `#define
  // F(x` is reported at column 12, one past the x.
  const probe_case cases[] = {
      {{}, "#define F(a,a) x\n", "", "t.c:1:13: error: duplicate macro parameter 'a'\n"},
      {{}, "#define F(x,) y\n", "", "t.c:1:13: error: expected parameter name, found ')'\n"},
      {{}, "#define F(x y) z\n", "", "t.c:1:13: error: expected ',' or ')', found 'y'\n"},
      {{}, "#define F(x\n", "", "t.c:1:12: error: expected ')' before end of line\n"},
      {{}, "#define F(\n", "", "t.c:1:11: error: expected parameter name before end of line\n"},
      {{}, "#define F(... x) w\n", "", "t.c:1:15: error: expected ')' after '...'\n"},
      {{}, "#define F 1\n#define F(a,a) 2\n", "#define F 1\n",
       "t.c:2:13: error: duplicate macro parameter 'a'\n"},
      {{"--lang=lang_zebc89", "--opt=pedantic=1"}, "#define F(...) x\n", "#define F(...) x\n",
       "t.c:1:11: pedwarn[10]: anonymous variadic macros were introduced in C99\n"},
      {{"--opt=pedantic=1"}, "#define F(a...) x\n", "#define F(a...) x\n",
       "t.c:1:12: pedwarn[10]: ISO C does not permit named variadic macros\n"},
  };
  check_definitions(cases);
}

// A missing space after an object-like macro's name doesn't reject the definition: `#define X+1`
// still makes X expand to `+1`. How it is reported depends on language and character, since
// lang_zebc89 only warns about '+' but gives a pedwarn for '@'.
TEST(directives_probe, ChecksBodies) {
  // A '#' before something other than a parameter is an error in a function-like macro, but
  // lang_asm accepts it and keeps the body. The `__VA_OPT__` cases fail one rule apiece: no
  // parenthesis, nesting, `##` first, `##` last, and no closing parenthesis. Rejected definitions
  // don't appear in the listing.
  const probe_case cases[] = {
      {{}, "#define X+1\n", "#define X +1\n",
       "t.c:1:10: pedwarn: ISO C99 requires whitespace after the macro name\n"},
      {{"--lang=lang_zebc89"}, "#define X+1\n", "#define X +1\n",
       "t.c:1:10: warning: missing whitespace after the macro name\n"},
      {{"--lang=lang_zebc89"}, "#define X@\n", "#define X @\n",
       "t.c:1:10: pedwarn: missing whitespace after the macro name\n"},
      {{}, "#define A ##\n#define B ## x\n#define C a ## ##\n", "",
       "t.c:1:11: error: '##' cannot appear at either end of a macro expansion\n"
       "t.c:2:11: error: '##' cannot appear at either end of a macro expansion\n"
       "t.c:3:18: error: '##' cannot appear at either end of a macro expansion\n"},
      {{}, "#define F(x) #y\n", "", "t.c:1:15: error: '#' is not followed by a macro parameter\n"},
      {{"--lang=lang_asm", "-U", "__ASSEMBLER__"}, "#define F(x) #y\n", "#define F(x) #y\n", ""},
      {{},
       "#define V(...) __VA_OPT__ x\n#define W(...) __VA_OPT__(__VA_OPT__())\n"
       "#define U(...) __VA_OPT__(## x)\n#define T(...) __VA_OPT__(x ##)\n"
       "#define Q(...) __VA_OPT__(x\n",
       "",
       "t.c:1:16: error: '__VA_OPT__' must be followed by an open parenthesis\n"
       "t.c:2:27: error: '__VA_OPT__' may not appear in a '__VA_OPT__'\n"
       "t.c:3:27: error: '##' cannot appear at either end of __VA_OPT__\n"
       "t.c:4:31: error: '##' cannot appear at either end of __VA_OPT__\n"
       "t.c:5:16: error: unterminated '__VA_OPT__'\n"},
      {{},
       "#define F(a) # a\n#define G(a) %:a\n#define H(...) #__VA_OPT__(x)\n"
       "#define P(a) a %:%: b\n#define V(...) __VA_OPT__(a ## b) x\n"
       "#define W(x, ...) f(x __VA_OPT__(,) __VA_ARGS__)\n",
       "#define F(a) #a\n#define G(a) #a\n#define H(...) #__VA_OPT__(x)\n#define P(a) a ## b\n"
       "#define V(...) __VA_OPT__(a ## b) x\n#define W(x,...) f(x __VA_OPT__(,) __VA_ARGS__)\n",
       ""},
      {{"--opt=warn_traditional=1"}, "#define F(a) \"a b\" a\n", "#define F(a) \"a b\" a\n",
       "t.c:1:14: warning[6]: macro argument 'a' would be stringified in traditional C\n"},
  };
  // Digraphs are listed in their usual spelling, so `%:a` becomes `#a` and `%:%:` becomes `##`;
  // the space in `# a` goes as well.
  check_definitions(cases);
}

// Two definitions match when their tokens, parameter names and the places with white space agree;
// the amount of space or a comment in its place makes no difference. So `1  +  2` repeats `1 + 2`,
// but `1 +2` redefines it, and X(a) differs from X(b) even though neither body uses the parameter.
TEST(directives_probe, RedefinesMacros) {
  const probe_case cases[] = {
      {{}, "#define A 1 + 2\n#define A 1 + 2\n#define A 1  +  2\n#define A 1 +2\n",
       "#define A 1 +2\n",
       "t.c:4:9: pedwarn: 'A' redefined\nt.c:3:9: note: this is the location of the previous "
       "definition\n"},
      // The valid and invalid redefinitions of the C standard's example.
      {{},
       "#define OBJ_LIKE (1-1)\n#define OBJ_LIKE /* white space */ (1-1) /* other */\n"
       "#define FUNC_LIKE(a) ( a )\n#define FUNC_LIKE( a )( /* note the white space */ \\\n"
       " a /* other stuff on this line\n */ )\n"
       "#define OBJ_LIKE (0)\n#define OBJ_LIKE (1 - 1)\n#define FUNC_LIKE(b) ( a )\n"
       "#define FUNC_LIKE(b) ( b )\n",
       "#define FUNC_LIKE(b) ( b )\n#define OBJ_LIKE (1 - 1)\n",
       "t.c:7:9: pedwarn: 'OBJ_LIKE' redefined\n"
       "t.c:2:9: note: this is the location of the previous definition\n"
       "t.c:8:9: pedwarn: 'OBJ_LIKE' redefined\n"
       "t.c:7:9: note: this is the location of the previous definition\n"
       "t.c:9:9: pedwarn: 'FUNC_LIKE' redefined\n"
       "t.c:4:9: note: this is the location of the previous definition\n"
       "t.c:10:9: pedwarn: 'FUNC_LIKE' redefined\n"
       "t.c:9:9: note: this is the location of the previous definition\n"},
      {{}, "#define X(a) 1\n#define X(b) 1\n#define Z 1\n#define Z() 1\n",
       "#define X(b) 1\n#define Z() 1\n",
       "t.c:2:9: pedwarn: 'X' redefined\nt.c:1:9: note: this is the location of the previous "
       "definition\nt.c:4:9: pedwarn: 'Z' redefined\nt.c:3:9: note: this is the location of "
       "the previous definition\n"},
      {{},
       "#define __STDC_FOO 1\n#define __STDC_FOO 1\n#define __STDC_FOO 2\n#undef __STDC_FOO\n"
       "#define __STDC_LIMIT_MACROS 1\n#undef __STDC_LIMIT_MACROS\n"
       "#define __STDC_CONSTANT_MACROS 1\n#undef __STDC_CONSTANT_MACROS\n"
       "#define __STDC_FORMAT_MACROS 1\n#undef __STDC_FORMAT_MACROS\n",
       "",
       "t.c:2:9: pedwarn: '__STDC_FOO' redefined\n"
       "t.c:1:9: note: this is the location of the previous definition\n"
       "t.c:3:9: pedwarn: '__STDC_FOO' redefined\n"
       "t.c:2:9: note: this is the location of the previous definition\n"
       "t.c:4:8: warning: undefining '__STDC_FOO'\n"},
      {{}, "#define __LINE__ 3\n#undef __FILE__\n", "#define __LINE__ 3\n",
       "t.c:1:9: pedwarn: '__LINE__' redefined\nt.c:2:8: warning[11]: undefining '__FILE__'\n"},
      {{"--opt=warn_unused_macros=1"}, "#define A 1\n#undef A\n", "",
       "t.c:1:9: warning[14]: macro 'A' is not used\n"},
      {{"-D", "X", "-D", "Y=2", "-D", "F(a)=a", "-U", "X", "-A", "p=q"}, "",
       "#define F(a) a\n#define Y 2\n", ""},
  };
  // Names starting with `__STDC_` are stricter: defining __STDC_FOO again is reported even with
  // the same body, and undefining it draws a warning, while the LIMIT, CONSTANT and FORMAT macros
  // are exempt. A built-in such as __LINE__ can be redefined with a pedwarn, without a note as
  // there is no earlier location to show. Command-line options apply in order, so `-D X` followed
  // later by `-U X` leaves nothing.
  check_definitions(cases);
}

// Each test of a macro counts as a use: #ifdef, #ifndef, #elifdef,
// #elifndef and defined keep it out of the unused-macro report, which
// still names the macro nothing tested.
TEST(directives_probe, TestsAreUsesOfMacros) {
  const probe_case cases[] = {
      {{"--opt=warn_unused_macros=1"},
       "#define A 1\n#define B 1\n#define C 1\n#define D 1\n#define E 1\n#define Z 1\n"
       "#ifdef A\n#endif\n#if defined(B)\n#endif\n#ifndef C\n#endif\n"
       "#if 0\n#elifdef D\n#endif\n#if 0\n#elifndef E\n#endif\n",
       "", "t.c:6:9: warning[14]: macro 'Z' is not used\n"},
      // A test before the definition does not count for it.
      {{"--opt=warn_unused_macros=1"}, "#ifdef A\n#endif\n#define A 1\n", "",
       "t.c:3:9: warning[14]: macro 'A' is not used\n"},
      {{"--opt=warn_unused_macros=1"}, "#define A 1\n#if defined A\n#endif\n#undef A\n", "", ""},
  };
  // An unused macro is reported when it is undefined too, as RedefinesMacros shows. The last case
  // is its counterpart: `#if defined A` comes before the `#undef`, so there is nothing to report.
  check_probe_cases("pp", cases);
}

// Calls check_probe_cases directly, because check_definitions would undefine the very names listed
// here.
TEST(directives_probe, DefinesTheStandardMacros) {
  // The expected lists change with the language: no __STDC_VERSION__ in lang_zebc89, 199409L in
  // lang_stdc94, the two UTF macros in lang_zebc23 and lang_cxx26 but not in lang_cxx98, and
  // __cplusplus in place of __STDC_VERSION__ for C++. Traditional mode drops __STDC__. The order
  // is by bytes, so 'V' sorts before '_' and __STDC_VERSION__ precedes __STDC__.
  const probe_case cases[] = {
      {{"--lang=lang_zebc89"}, "",
       "#define __STDC_EMBED_EMPTY__ 2\n#define __STDC_EMBED_FOUND__ 1\n"
       "#define __STDC_EMBED_NOT_FOUND__ 0\n#define __STDC_HOSTED__ 1\n#define __STDC__ 1\n",
       ""},
      {{"--lang=lang_stdc94"}, "",
       "#define __STDC_EMBED_EMPTY__ 2\n#define __STDC_EMBED_FOUND__ 1\n"
       "#define __STDC_EMBED_NOT_FOUND__ 0\n#define __STDC_HOSTED__ 1\n"
       "#define __STDC_VERSION__ 199409L\n#define __STDC__ 1\n",
       ""},
      {{"--lang=lang_zebc23"}, "",
       "#define __STDC_EMBED_EMPTY__ 2\n#define __STDC_EMBED_FOUND__ 1\n"
       "#define __STDC_EMBED_NOT_FOUND__ 0\n#define __STDC_HOSTED__ 1\n"
       "#define __STDC_UTF_16__ 1\n#define __STDC_UTF_32__ 1\n"
       "#define __STDC_VERSION__ 202311L\n#define __STDC__ 1\n",
       ""},
      {{"--lang=lang_cxx98"}, "",
       "#define __STDC_EMBED_EMPTY__ 2\n#define __STDC_EMBED_FOUND__ 1\n"
       "#define __STDC_EMBED_NOT_FOUND__ 0\n#define __STDC_HOSTED__ 1\n#define __STDC__ 1\n"
       "#define __cplusplus 199711L\n",
       ""},
      {{"--lang=lang_cxx26"}, "",
       "#define __STDC_EMBED_EMPTY__ 2\n#define __STDC_EMBED_FOUND__ 1\n"
       "#define __STDC_EMBED_NOT_FOUND__ 0\n#define __STDC_HOSTED__ 1\n"
       "#define __STDC_UTF_16__ 1\n#define __STDC_UTF_32__ 1\n#define __STDC__ 1\n"
       "#define __cplusplus 202603L\n",
       ""},
      {{"--lang=lang_asm"}, "",
       "#define __ASSEMBLER__ 1\n#define __STDC_EMBED_EMPTY__ 2\n#define __STDC_EMBED_FOUND__ 1\n"
       "#define __STDC_EMBED_NOT_FOUND__ 0\n#define __STDC_HOSTED__ 1\n#define __STDC__ 1\n",
       ""},
      {{"--lang=lang_zebc89", "--opt=traditional=1", "--opt=objective_c=1"}, "",
       "#define __OBJC__ 1\n#define __STDC_EMBED_EMPTY__ 2\n#define __STDC_EMBED_FOUND__ 1\n"
       "#define __STDC_EMBED_NOT_FOUND__ 0\n#define __STDC_HOSTED__ 1\n",
       ""},
  };
  check_probe_cases("pp-macros", cases);
}

// Deep nesting and long lines cost memory in proportion, never recursion.
TEST(directives_probe, StaysBoundedOnHostileInput) {
  // A scanner that recursed once per nested `#if` or parenthesis would run out of stack at these
  // sizes.
  const std::size_t depth = 200000, parens = 1000000, definitions = 100000;
  std::string nested;
  for (std::size_t i = 0; i < depth; i++)
    nested += "#if 1\n";
  // One `#endif` per `#if` must follow, or the case would also report an unterminated conditional.
  // The whole text is about 2.6 million bytes: 200000 times 6, plus 200000 times 7, plus 2.
  nested += "x\n";
  for (std::size_t i = 0; i < depth; i++)
    nested += "#endif\n";
  // The nesting is a million parentheses on a single line, so it strains the expression parser and
  // the line buffer at once.
  std::string deep = "#if " + std::string(parens, '(') + "1" + std::string(parens, ')') + "\ny\n#endif\n";
  std::string many;
  // The names differ, so the macro table really grows to 100000 entries instead of redefining one.
  for (std::size_t i = 0; i < definitions; i++)
    many += "#define M" + std::to_string(i) + "(a, b) a + b\n";
  // The loop ends at M99999, the last of 100000 names counted from 0. Changing `definitions` means
  // changing this name as well, or `z` may no longer come out.
  many += "#if defined M99999\nz\n#endif\n";
  const probe_case cases[] = {
      {{}, nested, "x\n", ""},
      {{}, deep, "y\n", ""},
      {{}, many, "z\n", ""},
  };
  check_probe_cases("pp", cases);
}

TEST(directives_probe, WritesLongParameterNames) {
  // The two lengths differ so that a name cut short or swapped would show in the comparison.
  const std::string a(300, 'a'), b(200, 'b');
  // The body uses the names plain, pasted and stringified, because the listing writes these in
  // different ways. It comes to 300 + 4 + 200 + 2 + 300 + 2 = 808 characters.
  const std::string body = a + " ## " + b + " #" + a + " x";
  // Differs from the input only in the parameter list, where the space after the comma is gone.
  // With 513 characters before the body and a newline after it, the line is 1322 characters long.
  const std::string expected = "#define L(" + a + "," + b + ") " + a + " ## " + b + " #" + a + " x\n";
  const probe_case cases[] = {
      {{}, "#define L(" + a + ", " + b + ") " + body + "\n", expected.c_str(), ""},
  };
  check_definitions(cases);
}

} // namespace
