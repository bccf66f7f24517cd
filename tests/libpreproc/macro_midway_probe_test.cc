// Input that runs in the middle of an expansion, through wox-probe at every
// tracking level: a directive among a macro's own arguments that undefines
// or redefines it, and a __VA_OPT__ group whose question expands an
// argument holding macros while the expansion asking is being built.

#include "probe-cases.h"

#include <string>
#include <vector>

namespace {

// The warning each directive line among arguments gives.
std::string embedded(std::initializer_list<int> lines) {
  std::string text;
  for (int line : lines)
    text += "t.c:" + std::to_string(line) +
            ":1: pedwarn[22]: embedding a directive within macro arguments is not portable\n";
  return text;
}

// Each case at tracking levels 0, 1 and 2, which must agree.
void check_at_every_level(const char *subcommand, const std::vector<probe_case> &cases) {
  std::vector<probe_case> runs;
  for (const probe_case &c : cases)
    for (const char *level : {"0", "1", "2"}) {
      probe_case run = c;
      run.options.push_back(std::string("--opt=track_macro_expansion=") + level);
      runs.push_back(run);
    }
  check_probe_cases(subcommand, runs);
}

// The expansion uses the definition the macro had when its name was read,
// whatever the directives among its arguments did to the name since. Each
// macro of the file is one case.
TEST(macro_midway_probe, ExpandsTheDefinitionItsNameWasReadWith) {
  const std::string input =
      // Undefined, then redefined with more parameters, another body, or as
      // an object-like macro; the new definition holds afterwards.
      "#define A() x\nA(\n#undef A\n)\n"
      "#define B(x) x\nB(\n#undef B\n1)\n"
      "#define C(x) x\nC(\n#undef C\n#define C(a, b, c) a b c\n1) C(2, 3, 4)\n"
      "#define D(x) x\nD(\n#undef D\n#define D(x) [x]\n1) D(2)\n"
      "#define E(x) x\nE(\n#undef E\n#define E 7\n1) E(2)\n"
      // Redefined into a body with a __VA_OPT__ group and more uses.
      "#define F(a,...)\nF(,\n#define F(a,...)__VA_OPT__(__VA_ARGS__)\n((1\n2))\n)\n"
      // Saved and restored by push_macro and pop_macro inside the list, or
      // only saved there.
      "#define G(x) x\nG(\n#pragma push_macro(\"G\")\n#undef G\n#define G(a, b) b\n1\n"
      "#pragma pop_macro(\"G\")\n) G(2)\n"
      "#define H(x) x\nH(\n#pragma push_macro(\"H\")\n#undef H\n#define H(a, b) b\n1) H(2, 3)\n"
      "#pragma pop_macro(\"H\")\nH(4)\n"
      // _Pragma among the arguments runs when the expansion is read: the
      // definition it restores serves the next invocation.
      "#define I(x) x\n#pragma push_macro(\"I\")\n#undef I\n#define I(x) [x]\n"
      "I(_Pragma(\"pop_macro(\\\"I\\\")\") 1) I(2)\n"
      // A macro named in the body is looked up when the body is read.
      "#define J(x) x K\n#define K 2\nJ(\n#undef K\n1)\n"
      "#define L(x) M(x)\nL(\n#define M(a) [a]\n1)\n"
      // Inside nested arguments: the outer macro keeps its definition; an
      // inner one is read after the directive.
      "#define N(x) x\n#define P(x) (x)\nP(N(\n#undef P\n1)) P(2)\n"
      "#define Q(x) x\n#define R(x) (x)\nR(Q(\n#undef Q\n1)) Q(2)\n"
      // The name and its '(' come from another expansion.
      "#define S(x) x\n#define T S(\nT\n#undef S\n#define S(a, b) a b\n1)\n";
  const char *out = "x\n1\n1 2 3 4\n1 [2]\n1 7(2)\n1 2\n1 3\n4\n[\n1] 2\n1 K\n[1]\n"
                    "(1) P(2)\n(Q( 1)) Q(2)\n1\n";
  const std::string err = embedded({3, 7, 11, 12, 16, 17, 21, 22, 26}) +
                          "t.c:26:9: pedwarn: 'F' redefined\n"
                          "t.c:24:9: note: this is the location of the previous definition\n" +
                          embedded({32, 33, 34, 36, 40, 41, 42, 54, 58, 63, 68, 73, 74});
  check_at_every_level("pp", {{{}, input, out, err.c_str()}});
}

// A name read while its macro is disabled is gathered into an argument as
// a copy that never expands, also from the rows that arguments view: when
// the argument is expanded after the macro's context ended, the name with
// a '(' after it stays as it is.
TEST(macro_midway_probe, GathersNamesMarkedNeverToExpand) {
  const std::string input = "#define F(x) G(F\n#define G(x) x\nF(1))(2)\n"
                            "#define H I(H H\n#define I(x) x\nH)(3)\n";
  check_at_every_level("pp", {{{}, input, "F(2)\nH H(3)\n", ""}});
}

// The tokens keep the virtual locations of the definition that was read.
TEST(macro_midway_probe, LocatesTokensOfTheReplacedDefinition) {
  const std::string input = "#define F(x) [x]\nF(\n#undef F\n#define F(a, b) b a\n1)\n";
  const std::string err = embedded({3, 4});
  const std::string tokens[3] = {
      "1:14-1:14 [ - [ @2:1\n5:1-5:1 NUMBER PREV_WHITE|BOL 1 @2:1\n1:16-1:16 ] - ] @2:1\nEOF\n",
      "1:14-1:14 [ - [ @1:14 in F from 2:1\n5:1-5:1 NUMBER PREV_WHITE|BOL 1 @5:1 in F from 2:1\n"
      "1:16-1:16 ] - ] @1:16 in F from 2:1\nEOF\n",
      "1:14-1:14 [ - [ @1:14 in F from 2:1\n5:1-5:1 NUMBER PREV_WHITE|BOL 1 @5:1 in F from 2:1\n"
      "1:16-1:16 ] - ] @1:16 in F from 2:1\nEOF\n"};
  std::vector<probe_case> cases;
  for (int level = 0; level < 3; level++)
    cases.push_back({{"--locations", "--opt=track_macro_expansion=" + std::to_string(level)},
                     input,
                     tokens[level].c_str(),
                     err.c_str()});
  check_probe_cases("pp-tokens", cases);
}

// Processing only directives expands nothing: the directives among the
// arguments take effect and the text around them stays.
TEST(macro_midway_probe, RunsDirectivesAmongArgumentsWithoutExpanding) {
  const probe_case cases[] = {
      {{"--opt=directives_only=1"},
       "#define F(x) x\nF(\n#undef F\n#define F(a, b) b\n1)\nF(2, 3)\n#ifdef F\nyes\n#endif\n",
       "F(\n1)\nF(2, 3)\nyes\n",
       ""},
  };
  check_probe_cases("pp", cases);
}

// Whether the variadic argument has a token is known before the expansion
// asking builds its tokens: expanding it then made line maps and moved
// the ones that expansion held.
TEST(macro_midway_probe, AnswersVaOptBeforeBuildingTheExpansion) {
  std::string input = "#define O o\n#define V(...) __VA_OPT__(a)\nO\n" + repeated("V(O)\n", 128) +
                      // Many macros in one argument, and nesting.
                      "V(" + repeated("O ", 300) + ")\n" + repeated("V(", 400) + "1" +
                      repeated(")", 400) + "\n";
  std::string out = "o\n" + repeated("a\n", 130);
  // The map array grows at other points when other expansions come
  // between.
  for (int before = 1; before < 8; before++) {
    input += repeated("O\n", before) + repeated("V(O O)\n", 8);
    out += repeated("o\n", before) + repeated("a\n", 8);
  }
  // The argument only stringified or pasted, or holding a macro that
  // expands to nothing; a group that invokes its macro again.
  input += "#define E\n#define S(...) __VA_OPT__(x) #__VA_ARGS__\n"
           "#define P(...) __VA_OPT__(x) y ## __VA_ARGS__\n"
           "#define W(...) __VA_OPT__(W(__VA_ARGS__) S(__VA_ARGS__))\n"
           "S(O) P(O) S(E) P(E) S() W(O E) W(E)\n";
  out += "x \"O\" x yO \"E\" yE \"\" W(o ) x \"o\"\n";
  // The question comes after the uses that expand arguments.
  input += "#define C(x, ...) __VA_OPT__(a) x\n#define D(x, ...) __VA_ARGS__ __VA_OPT__(b) x\n"
           "C(__COUNTER__, __COUNTER__) D(__COUNTER__, __COUNTER__)\n";
  out += "a 0 2 b 3\n";
  check_at_every_level("pp", {{{"--lang=lang_cxx20"}, input, out.c_str(), ""}});
}

} // namespace
