// Macro expansion through wox-probe pp and pp-tokens, end to end: argument
// counting, stringifying, pasting, recursion blocking and the padding the
// printer spaces tokens by. The C standard's examples are golden files
// (golden/).

#include "../replace-all.h"
#include "probe-cases.h"

#include <string>
#include <vector>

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
      // A stringified group is pasted first; a failed paste ends the pasting.
      {{"--lang=lang_cxx20"},
       "#define S(...) #__VA_OPT__(a ## b ## 1 d)\n#define H3(X, ...) #__VA_OPT__(X##X X)\n"
       "#define F(...) #__VA_OPT__(+ ## / ## e)\nS() S(1) H3(, 0) H3(y, 0) F(1)\n",
       "\"\" \"ab1 d\" \"\" \"yy y\" \"+ / e\"\n",
       "t.c:3:17: error: pasting '+' and '/' does not give a valid preprocessing token\n"},
  };
  check_probe_cases("pp", cases);
}

// Built-in macros become one token at the expansion point: __LINE__ in an
// argument spread over lines gives its own line with tracking on, the macro
// name's line with tracking off.
TEST(macro_expand_probe, ExpandsBuiltinMacros) {
  const std::string input =
      "__LINE__ __FILE_NAME__\n#define L __LINE__\n#define F(x) x\nL F(a\n__LINE__\n) "
      "__COUNTER__ __COUNTER__ __INCLUDE_LEVEL__ __STDC__\n#if __LINE__ == 7 && __COUNTER__ == 2\n"
      "seven\n#endif\n__COUNTER__\n";
  const probe_case cases[] = {
      {{}, input, "1 \"t.c\"\n4 a 5 0 1 0 1\nseven\n3\n", ""},
      {{"--opt=track_macro_expansion=1"}, input, "1 \"t.c\"\n4 a 5 0 1 0 1\nseven\n3\n", ""},
      {{"--opt=track_macro_expansion=0"}, input, "1 \"t.c\"\n4 a 4 0 1 0 1\nseven\n3\n", ""},
  };
  check_probe_cases("pp", cases);
}

// Arguments are expanded ahead by the reading loop, not on the machine
// stack: invocations nested past the bound that built-ins keep (1000) still
// expand, and the next line too.
// Runs of 80 tokens, long enough that an argument expanded ahead takes
// the row it reads over rather than copying it: the invocations later in
// that row, arguments that view the same row, stringified and pasted uses
// after the expanded one, a name read one by one before the run, and
// levels that add tokens on both sides must all read what they would have
// read token by token (tracking 1 and 2 still read token by token).
TEST(macro_expand_probe, HandsSettledRowsOverUnchanged) {
  const std::string b = repeated("b ", 79) + "b";
  const std::string input = test_text::replace_all(
      "#define K(x) x\n#define H 7\n#define G(x) x\n"
      "#define P(x) P(x) Q(x) K(x)\nK(P(B))\n"
      "#define W(a, b) a b\n#define R(x) W(x, x)\nK(R(B))\n"
      "#define S(x) x #x\n#define T(x) S(x)\nK(T(B)) K(T(G B))\n"
      "#define C(x) x x ## 1\n#define D(x) C(x)\nK(D(B))\n"
      "#define X(c, a) [ 1 2 3 4 5 6 7 8 c a ## 1 ]\n#define Y(x) X(x, H x)\nK(Y(B))\n"
      "#define N(x) [x]\nN(a N(c N(d B e) f) g)\n",
      {{"B", b}});
  const std::string out = test_text::replace_all("P(B) Q(B) B\nB B\nB \"B\" G B \"G B\"\nB B1\n"
                                                 "[ 1 2 3 4 5 6 7 8 B 7 B1 ]\n[a [c [d B e] f] g]\n",
                                                 {{"B", b}});
  std::vector<probe_case> cases;
  for (const char *level : {"0", "1", "2"})
    cases.push_back({{std::string("--opt=track_macro_expansion=") + level}, input, out.c_str(), ""});
  check_probe_cases("pp", cases);
}

TEST(macro_expand_probe, ExpandsDeeplyNestedArguments) {
  const probe_case cases[] = {
      {{}, "#define f(x) x\n" + repeated("f(", 1200) + "1" + repeated(")", 1200) + "\nf(2)\n",
       "1\n2\n", ""},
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

namespace {

// Empty arguments are undefined before C99 and C++11: a pedantic warning
// under strict conformance, a plain one when only the compatibility
// warning asks.
TEST(macro_expand_probe, WarnsOfEmptyArgumentsBeforeC99) {
  const std::string input = "#define F(x, y) x y\nF(,1) F(2,)\n";
  const char *c90 = "t.c:2:5: pedwarn[22]: invoking macro F argument 1: empty macro arguments "
                    "are undefined in ISO C90\n"
                    "t.c:2:11: pedwarn[22]: invoking macro F argument 2: empty macro arguments "
                    "are undefined in ISO C90\n";
  const char *cxx98 = "t.c:2:5: pedwarn[10]: invoking macro F argument 1: empty macro "
                      "arguments are undefined in ISO C++98\n"
                      "t.c:2:11: pedwarn[10]: invoking macro F argument 2: empty macro "
                      "arguments are undefined in ISO C++98\n";
  const char *compat = "t.c:2:5: warning[23]: invoking macro F argument 1: empty macro "
                       "arguments are undefined in ISO C90\n"
                       "t.c:2:11: warning[23]: invoking macro F argument 2: empty macro "
                       "arguments are undefined in ISO C90\n";
  const probe_case cases[] = {
      {{"--lang=lang_stdc89", "--opt=pedantic=1"}, input, "1 2\n", c90},
      {{"--lang=lang_cxx98", "--opt=pedantic=1"}, input, "1 2\n", cxx98},
      {{"--lang=lang_stdc99", "--opt=c90_c99_compat=1"}, input, "1 2\n", compat},
      {{"--lang=lang_stdc89", "--opt=pedantic=1", "--opt=c90_c99_compat=0"}, input, "1 2\n", ""},
      {{"--lang=lang_stdc89"}, input, "1 2\n", ""},
      {{"--lang=lang_stdc99", "--opt=pedantic=1"}, input, "1 2\n", ""},
  };
  check_probe_cases("pp", cases);
}

} // namespace

namespace {

// A '.' or ':' that continues a module name out of a macro is an error.
TEST(macro_expand_probe, RefusesModuleNamePartsFromMacros) {
  const std::vector<std::string> modules = {"--lang=lang_cxx20", "--opt=module_control_lines=1"};
  const probe_case cases[] = {
      {modules, "#define DOT .y\nmodule x DOT;\n", "module x .y;\n",
       "t.c:1:13: error: '.' in module name or partition comes from or after macro expansion\n"},
      {modules, "#define COLON :p\nmodule x COLON;\n", "module x :p;\n",
       "t.c:1:15: error: ':' in module name or partition comes from or after macro expansion\n"},
      // A macro that only follows the name gives nothing to check.
      {modules, "#define SEMI ;\nmodule x SEMI\n", "module x ;\n", ""},
  };
  check_probe_cases("pp", cases);
}

// The name after an import keyword becomes the header unit's path, found
// along the include chains, whatever form it was written in.
TEST(macro_expand_probe, ResolvesHeaderUnitNames) {
  scratch_directory dir;
  dir.write("h.h", "int x;\n");
  const std::string file = dir.write("t.c", "import <h.h>;\nimport \"h.h\";\n");
  probe_run::run_result result = probe_run::run_probe(
      dir, {"pp-tokens", "--lang=lang_cxx20", "--opt=module_control_lines=1", "-I",
            dir.path().string(), file});
  EXPECT_EQ(test_text::replace_all(result.out, dir.path().string(), "DIR"),
            "1:1-1:6 NAME NO_EXPAND|BOL import \n"
            "1:8-1:12 HEADER_NAME PREV_WHITE DIR/h.h\n"
            "1:13-1:13 ; - ;\n"
            "1:14-1:14 PRAGMA_EOL -\n"
            "2:1-2:6 NAME NO_EXPAND|BOL import \n"
            "2:8-2:12 HEADER_NAME PREV_WHITE DIR/h.h\n"
            "2:13-2:13 ; - ;\n"
            "2:14-2:14 PRAGMA_EOL -\n"
            "EOF\n");
  EXPECT_EQ(result.err, "");

  // Preprocessed input keeps the names as written, made relative.
  const probe_case cases[] = {
      {{"--lang=lang_cxx20", "--opt=module_control_lines=1", "--opt=preprocessed=1"},
       "import \"foo.h\";\nimport <bar.h>;\nimport </abs.h>;\nimport <./d.h>;\n",
       "import \"./foo.h\";\nimport \"./bar.h\";\nimport \"/abs.h\";\nimport \"./d.h\";\n", ""},
  };
  check_probe_cases("pp", cases);
}

// On a long line the reader reuses the slots of tokens read long before:
// the printer spaces "+" by the "+" written last, which came from the start
// of a long argument list, after another long list was read.
// A literal ends before a name that is a macro's (in C++, where the name
// would otherwise be its suffix); printed next to it, the name would read
// back as the suffix. Without user-defined literals they stay together.
TEST(macro_expand_probe, SpacesALiteralFromAMacroNameAfterIt) {
  std::string warnings;
  for (const char *at : {"2:1", "2:5", "2:10", "2:16", "4:1", "4:6"})
    warnings += std::string("t.c:") + at +
                ": warning[19]: invalid suffix on literal; C++11 requires a space between "
                "literal and string macro\n";
  const probe_case cases[] = {
      {{"--lang=lang_cxx20"},
       "#define P()\n\"\"P 'a'P u8\"\"P R\"(x)\"P\n#define N P\n'a'N \"\"N _P\n",
       "\"\" P 'a' P u8\"\" P R\"(x)\" P\n'a' P \"\" P _P\n",
       warnings.c_str()},
      {{"--lang=lang_stdc17"}, "#define P()\n\"\"P 'a'P\n", "\"\"P 'a'P\n", ""},
  };
  check_probe_cases("pp", cases);
}

TEST(macro_expand_probe, SpacesByATokenReadLongBefore) {
  std::string input = "#define SWAP(a, b) b a\n#define NOTHING(x)\nSWAP(+,";
  std::string out;
  for (int i = 0; i < 1200; i++) {
    input += " x";
    out += "x ";
  }
  input += ")NOTHING(";
  for (int i = 0; i < 1200; i++)
    input += " y";
  input += ")+\n";
  out += "+ +\n";
  const probe_case cases[] = {{{}, input, out.c_str(), ""}};
  check_probe_cases("pp", cases);
}

} // namespace
