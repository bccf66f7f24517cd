// Traditional mode through wox-probe: directive lines that follow a
// function-like macro's name, inside its argument list or before its '('.

#include "probe-cases.h"

#include <string>
#include <vector>

namespace {

const std::vector<std::string> traditional = {"--opt=traditional=1"};

// The lines of an invocation's arguments form one output line, so a '#'
// that begins one of them does not begin that line: the directive is text
// of the argument and runs nowhere. Nothing runs while the arguments are
// gathered, so the definition the name was read with is the one replaced;
// what the directive's text holds is scanned again with the replacement.
TEST(traditional_probe, DirectiveLinesInArgumentsAreText) {
  std::vector<probe_case> cases = {
      // Undefined: F is still defined afterwards.
      {traditional, "#define F(x) x\nF(\n#undef F\n1)\nF(2)\n", " #undef F 1\n2\n", ""},
      // The text is one argument to a macro without parameters.
      {traditional, "#define F() x\nF(\n#undef F\n)\nF()\n", "F( #undef F )\nx\n",
       "t.c:4: error: macro 'F' passed 1 arguments, but takes just 0\n"
       "t.c:1: note: macro 'F' defined here\n"},
      // Redefined with more parameters: the commas of the new parameter list
      // stand inside parentheses and separate no arguments; the rescan reads
      // its F(a, b, c) as an invocation of the old F.
      {traditional, "#define F(x) x\nF(\n#undef F\n#define F(a, b, c) a b c\n1)\n",
       " #undef F #define F(a, b, c) a b c 1\n",
       "t.c:5: error: macro 'F' passed 3 arguments, but takes just 1\n"
       "t.c:1: note: macro 'F' defined here\n"},
      // With fewer parameters, and invoked again on the same line.
      {traditional, "#define F(x, y) x+y\nF(\n#define F(a) [a]\n1, 2) F(3, 4)\n",
       " #define F(a) [a] 1+ 2 3+ 4\n",
       "t.c:4: error: macro 'F' requires 2 arguments, but only 1 given\n"
       "t.c:1: note: macro 'F' defined here\n"},
      // As an object-like macro: F stays function-like.
      {traditional, "#define F(x) x\nF(\n#define F 7\n1) F\n", " #define F 7 1 F\n", ""},
      // A macro the body names keeps its definition.
      {traditional, "#define G g\n#define F(x) x G\nF(\n#define G h\n1)\n", " #define g h 1 g\n",
       ""},
      // Inside nested arguments, and with the name and '(' from another
      // macro.
      {traditional, "#define F(x) x\n#define H(y) <y>\nF(H(\n#undef F\n1)) F(2)\n",
       "< #undef F 1> 2\n", ""},
      {traditional, "#define F(x) x\n#define G F(\nG\n#undef F\n1) F(2)\n", " #undef F 1 2\n", ""},
      // Saved and restored by pragmas: text as well.
      {traditional,
       "#define F(x) x\nF(\n#pragma push_macro(\"F\")\n#undef F\n#pragma pop_macro(\"F\")\n1) "
       "F(2)\n",
       " #pragma push_macro(\"F\") #undef F #pragma pop_macro(\"F\") 1 2\n", ""},
  };
  // Directives-only processing has no traditional form: the same text.
  std::vector<std::string> with_directives_only = traditional;
  with_directives_only.push_back("--opt=directives_only=1");
  cases.push_back({with_directives_only, "#define F(x) x\nF(\n#undef F\n1)\nF(2)\n",
                   " #undef F 1\n2\n", ""});
  check_probe_cases("pp", cases);
}

// Scanning without output expands nothing, so no argument list is being
// gathered there and the same lines run as directives: the file leaves
// the definition its last directive made.
TEST(traditional_probe, ScanWithoutOutputRunsDirectivesAmongArguments) {
  scratch_directory dir;
  const probe_run::run_result result = probe_run::run_probe(
      dir, {"pp-macros", "--opt=traditional=1",
            dir.write("t.c", "#define F(x) x\nF(\n#undef F\n#define F(a, b, c) a b c\n1)\n")});
  EXPECT_NE(result.out.find("#define F(a,b,c) a b c\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("#define F(x)"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

// A function-like macro's name that ends a line is not invoked when the next
// line is a directive: the name's line ends there and the directive runs,
// as it would after any other line. A '(' on an ordinary next line still
// invokes it.
TEST(traditional_probe, DirectiveAfterAFunctionLikeNameRuns) {
  std::vector<std::string> assembler = traditional;
  assembler.push_back("--lang=lang_asm");
  const std::vector<probe_case> cases = {
      {traditional, "#define f(x) x\n#if 1\nint f\n#endif\nend\n", "int f\nend\n", ""},
      {traditional, "#define f(x) x\nf\n#define X 1\nX f\n(2)\n", "f\n1 2\n", ""},
      // The null directive.
      {traditional, "#define f(x) x\nf\n#\nnext\n", "f\nnext\n", ""},
      // In assembler only a directive name makes a directive: a line that
      // starts with another '#' is text of the name's line, as before.
      {assembler, "#define f(x) x\nf\n# comment\n(1)\nf\n#define X 2\nX\n",
       "f\n# comment\n(1)\nf\n2\n", ""},
  };
  check_probe_cases("pp", cases);
}

} // namespace
