// Macro expansion through wox-probe pp and pp-tokens, end to end: argument
// counting, stringifying, pasting, recursion blocking and the padding the
// printer spaces tokens by. The C standard's examples are golden files
// (golden/).

#include "probe-cases.h"

namespace {

TEST(macro_expand_probe, GathersAndCountsArguments) {
  const probe_case cases[] = {
      // A wrong count leaves the name unexpanded, its arguments consumed;
      // a name without '(' stays a name, even when '(' follows on a later
      // line only after another name.
      {{}, "#define F(x) x\nF(a,b) F\nF\n(1) F;\n", "F F\n1 F;\n",
       "t.c:2:6: error: macro 'F' passed 2 arguments, but takes just 1\n"
       "t.c:1:9: note: macro 'F' defined here\n"},
      {{}, "#define F(x) x\nF(a\n", "F\n",
       "t.c:2:4: error: unterminated argument list invoking macro 'F'\n"},
      {{}, "#define F(x, y) x\nF(a)\n", "F\n",
       "t.c:2:4: error: macro 'F' requires 2 arguments, but only 1 given\n"
       "t.c:1:9: note: macro 'F' defined here\n"},
      {{"--opt=warn_traditional=1"}, "#define F(x) x\nF + 1\n", "F + 1\n",
       "t.c:2:1: warning[6]: function-like macro 'F' must be used with arguments in "
       "traditional C\n"},
      {{}, "#define P() p\n#define Q(x) q\nP() P( ) Q() P(1)\n", "p p q P\n",
       "t.c:3:17: error: macro 'P' passed 1 arguments, but takes just 0\n"
       "t.c:1:9: note: macro 'P' defined here\n"},
      // #if expands its operands, other directives do not; a directive
      // inside arguments is carried out.
      {{},
       "#define A 1 + B\n#define B 2\n#define F(x) x\n#if A == 3 && F(1)\nyes\n#endif\n"
       "#ifdef A\nA\n#endif\n#define G(x) x\nG(\n#define Q 1\nQ)\n",
       "yes\n1 + 2\n1\n",
       "t.c:12:1: pedwarn[22]: embedding a directive within macro arguments is not portable\n"},
      // Nested parentheses hold commas; a name followed by something that
      // only expands to '(' is no invocation.
      {{}, "#define F(x) [x]\nF((a, b)) F(())\n", "[(a, b)] [()]\n", ""},
      {{}, "#define EMPTY\n#define LPAREN (\n#define f(x) [x]\nf EMPTY (1) f LPAREN 2)\n",
       "f (1) f ( 2)\n", ""},
      // Variadic macros: the comma before a pasted __VA_ARGS__ goes when
      // the variable argument is left out, and stays when it is empty.
      {{}, "#define V(fmt, ...) f(fmt , ## __VA_ARGS__)\nV(x) V(x,) V(x, 1, 2)\n",
       "f(x) f(x ,) f(x , 1, 2)\n", ""},
      {{"--opt=pedantic=1", "--lang=lang_stdc99"}, "#define V(fmt, ...) f(fmt, __VA_ARGS__)\nV(x)\n",
       "f(x, )\n",
       "t.c:2:4: pedwarn[22]: ISO C99 requires at least one argument for the '...' in a "
       "variadic macro\n"},
  };
  check_probe_cases("pp", cases);
}

TEST(macro_expand_probe, StringifiesAndPastes) {
  const probe_case cases[] = {
      {{}, "#define s(x) #x\ns(\\) s(\"a\\n\\\\\") s(  a   +   b  ) s('\"')\n",
       "\"\" \"\\\"a\\\\n\\\\\\\\\\\"\" \"a + b\" \"'\\\"'\"\n",
       "t.c:2:4: warning: invalid string literal, ignoring final '\\'\n"},
      {{}, "#define G(a, b) a ## b\nG(+, /) G(, x) G(x, ) G(,) G(.,.) G(1,e) G(<<,=)\n",
       "+ / x x . . 1e <<=\n",
       "t.c:2:1: error: pasting '+' and '/' does not give a valid preprocessing token\n"
       "t.c:2:28: error: pasting '.' and '.' does not give a valid preprocessing token\n"},
      // A macro is not expanded inside its own expansion, nor later.
      {{}, "#define F(x) F(x) x\nF(F(1))\n", "F(F(1) 1) F(1) 1\n", ""},
      {{}, "#define OBJ 1 + OBJ\n#define A B\n#define B A\nOBJ A B\n", "1 + OBJ A B\n", ""},
  };
  check_probe_cases("pp", cases);
}

// The C++ standard's __VA_OPT__ examples, and a group between pastes.
TEST(macro_expand_probe, ReplacesVaOpt) {
  const probe_case cases[] = {
      {{"--lang=lang_cxx20"},
       "#define F(...) f(0 __VA_OPT__(,) __VA_ARGS__)\n"
       "#define G(X, ...) f(0, X __VA_OPT__(,) __VA_ARGS__)\n"
       "#define SDEF(sname, ...) S sname __VA_OPT__(= { __VA_ARGS__ })\n"
       "#define EMP\n"
       "F(a,b,c)\nF()\nF(EMP)\nG(a,b,c)\nG(a,)\nG(a)\nSDEF(foo);\nSDEF(bar, 1, 2);\n",
       "f(0 , a,b,c)\nf(0 )\nf(0 )\nf(0, a , b,c)\nf(0, a )\nf(0, a )\nS foo ;\n"
       "S bar = { 1, 2 };\n",
       ""},
      {{"--lang=lang_cxx20"},
       "#define G(X, ...) X __VA_OPT__(- X ## __VA_ARGS__) end\n"
       "#define H(...) x ## __VA_OPT__(y) z\n"
       "#define K(...) a ## __VA_OPT__() ## b\n"
       "G(a) G(a, b) H() H(1) K() K(1)\n",
       "a end a - ab end x z xy z ab ab\n", ""},
      {{"--lang=lang_cxx20"},
       "#define V(x, ...) #__VA_OPT__(a b) [#__VA_OPT__(x   __VA_ARGS__)]\nV(1) V(1, 2  +3)\n",
       "\"\" [\"\"] \"a b\" [\"1 2 +3\"]\n", ""},
  };
  check_probe_cases("pp", cases);
}

// Built-in macros become one token at the expansion point: __LINE__ in an
// argument spread over lines gives the macro name's line.
TEST(macro_expand_probe, ExpandsBuiltinMacros) {
  const probe_case cases[] = {
      {{},
       "__LINE__ __FILE_NAME__\n#define L __LINE__\n#define F(x) x\nL F(a\n__LINE__\n) "
       "__COUNTER__ __COUNTER__ __INCLUDE_LEVEL__ __STDC__\n#if __LINE__ == 7 && __COUNTER__ == 2\n"
       "seven\n#endif\n__COUNTER__\n",
       "1 \"t.c\"\n4 a 4 0 1 0 1\nseven\n3\n", ""},
  };
  check_probe_cases("pp", cases);
}

std::string repeated(const char *text, int count) {
  std::string result;
  while (count--)
    result += text;
  return result;
}

// Pre-expanding arguments nests on the C stack: past a depth of 1000 the
// names stay unexpanded, with one error for the whole invocation.
TEST(macro_expand_probe, BoundsNestedArguments) {
  const std::string inner = repeated("f(", 4000) + "1" + repeated(")", 4000);
  const std::string expected = inner + "\n2\n";
  const probe_case cases[] = {
      {{}, "#define f(x) x\n" + repeated("f(", 5000) + "1" + repeated(")", 5000) + "\nf(2)\n",
       expected.c_str(), "t.c:2:2001: error: macro expansion nested too deeply\n"},
  };
  check_probe_cases("pp", cases);
}

// Padding tokens with their sources, and the no-expand mark on a name met
// inside its own expansion.
TEST(macro_expand_probe, ShowsPaddingAndBlockedNames) {
  const probe_case cases[] = {
      {{"--padding"}, "#define F(x) F(x)\n#define G(a) a ## +\nF(1) G(+)\n",
       "PADDING NAME BOL\n"
       "1:14-1:14 NAME NO_EXPAND F\n"
       "1:15-1:15 ( - (\n"
       "PADDING MACRO_ARG -\n"
       "3:3-3:3 NUMBER - 1\n"
       "PADDING -\n"
       "1:17-1:17 ) - )\n"
       "PADDING -\n"
       "PADDING NAME PREV_WHITE\n"
       "PADDING + PASTE_LEFT\n"
       "3:6-3:6 ++ - ++\n"
       "PADDING -\n"
       "PADDING -\n"
       "EOF\n",
       ""},
  };
  check_probe_cases("pp-tokens", cases);
}

} // namespace
