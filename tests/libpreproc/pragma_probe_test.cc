// Pragmas through wox-probe pp end to end (the C standard's _Pragma example
// is a golden run): pragmas nobody registered passed through, the
// library's own pragmas with their messages, and _Pragma inside macro
// arguments.

#include "probe-cases.h"

#include <chrono>
#include <filesystem>

namespace {

TEST(pragma_probe, PassesUnknownPragmasThrough) {
  const probe_case cases[] = {
      // The line's own spacing collapses to single blanks; a _Pragma in the
      // middle of a line gets a line of its own; a WOX word the library
      // does not know is given back with the namespace word.
      {{},
       "#pragma   omp   parallel  for\n"
       "a _Pragma(\"x  y\") b\n"
       "#pragma WOX other 1\n"
       "_Pragma(L\"wide\") _Pragma(u8\"q \\\"s\\\" \\\\\")\n",
       "#pragma omp parallel for\n"
       "a\n#pragma x y\nb\n"
       "#pragma WOX other 1\n"
       "#pragma wide\n#pragma q \"s\" \\\n",
       ""},
      // Nothing of a skipped group runs.
      {{},
       "#if 0\n#pragma WOX error \"no\"\n#pragma unknown\n_Pragma(\"unknown\")\n#endif\nx\n",
       "x\n", ""},
      {{}, "_Pragma(x) y\n", "_Pragma) y\n",
       "t.c:1:9: error: '_Pragma' takes a parenthesized string literal\n"},
  };
  check_probe_cases("pp", cases);
}

// _Pragma in an argument is not run while the argument is expanded ahead of
// substitution, only when the result is read again: once per appearance
// there, and never when the argument is only stringified.
TEST(pragma_probe, RunsPragmaOperatorsInArgumentsOnRescan) {
  const probe_case cases[] = {
      {{},
       "#define F(x) [x]\n#define G(x) F(x)\n#define S(x) #x\n#define D(x) x x\n"
       "G(_Pragma(\"p\") a)\n"
       "S(_Pragma(\"p\"))\n"
       "D(_Pragma(\"q\"))\n",
       "[\n#pragma p\na]\n"
       "\"_Pragma(\\\"p\\\")\"\n"
       "#pragma q\n#pragma q\n",
       ""},
  };
  check_probe_cases("pp", cases);
}

TEST(pragma_probe, PushesAndPopsMacros) {
  const probe_case cases[] = {
      // The restored definition is no redefinition, and keeps the line of
      // the definition it saved; a pop without a push does nothing.
      {{},
       "#define X 1\n#pragma push_macro(\"X\")\n#undef X\n#define X 2\nX\n"
       "#pragma pop_macro(\"X\")\nX\n#pragma pop_macro(\"X\")\nX\n#define X 3\n",
       "2\n1\n1\n",
       "t.c:10:9: pedwarn: 'X' redefined\n"
       "t.c:1:9: note: this is the location of the previous definition\n"},
      // Pushes nest per name.
      {{},
       "#define F(a) <a>\n#pragma push_macro(\"F\")\n#define G 0\n#pragma push_macro(\"G\")\n"
       "#undef F\n#pragma push_macro(\"F\")\n#define F 9\n"
       "#pragma pop_macro(\"F\")\nF(1)\n#pragma pop_macro(\"F\")\nF(1) G\n",
       "F(1)\n<1> 0\n", ""},
      // A name that was no macro is left undefined again; a built-in comes
      // back.
      {{},
       "#pragma push_macro(\"U\")\n#define U 5\nU\n#pragma pop_macro(\"U\")\nU\n"
       "#pragma push_macro(\"__LINE__\")\n#undef __LINE__\n#define __LINE__ 0\n__LINE__\n"
       "#pragma pop_macro(\"__LINE__\")\n__LINE__\n",
       "5\nU\n0\n11\n",
       "t.c:7:8: warning: undefining '__LINE__'\n"
       "t.c:8:9: warning: '__LINE__' defined\n"},
      // The operand must be a parenthesized string; one that spells no
      // identifier is quietly ignored.
      {{},
       "#define X 1\n#pragma push_macro(X)\n#pragma push_macro(\"1\")\n#pragma pop_macro\n"
       "#pragma push_macro(\"X\") extra\n#undef X\n#pragma pop_macro(\"X\")\nX\n",
       "1\n",
       "t.c:2:20: error: invalid '#pragma push_macro' directive\n"
       "t.c:4:9: error: invalid '#pragma pop_macro' directive\n"
       "t.c:5:25: pedwarn: extra tokens at end of '#pragma' directive\n"},
  };
  check_probe_cases("pp", cases);
}

TEST(pragma_probe, PoisonsNames) {
  const probe_case cases[] = {
      {{},
       "#define P 1\n#pragma WOX poison P Q\n#pragma WOX poison P\nP Q\n#pragma WOX poison 3\n",
       "P Q\n",
       "t.c:2:20: warning: poisoning existing macro 'P'\n"
       "t.c:4:1: error: attempt to use poisoned 'P'\n"
       "t.c:2:20: note: poisoned here\n"
       "t.c:4:3: error: attempt to use poisoned 'Q'\n"
       "t.c:2:22: note: poisoned here\n"
       "t.c:5:20: error: invalid '#pragma WOX poison' directive\n"},
  };
  check_probe_cases("pp", cases);
}

TEST(pragma_probe, ReportsWarningsErrorsAndOnce) {
  const probe_case cases[] = {
      {{},
       "#pragma WOX error \"stop\"\n#pragma WOX warning \"care\\x66ul\"\n"
       "#pragma WOX warning 42\n#pragma WOX error x\n",
       "",
       "t.c:1:19: error: stop\n"
       "t.c:2:21: warning: careful\n"
       "t.c:3:21: error: invalid '#pragma WOX warning' directive\n"
       "t.c:4:19: error: invalid '#pragma WOX error' directive\n"},
      // The main file warns, and is still marked; _Pragma reports at the
      // operator's expansion point.
      {{},
       "#pragma once\n#pragma once extra\n#define M _Pragma(\"once\")\nM\n"
       "#pragma WOX system_header\n",
       "",
       "t.c:1:9: warning[38]: '#pragma once' in main file\n"
       "t.c:2:9: warning[38]: '#pragma once' in main file\n"
       "t.c:2:14: pedwarn: extra tokens at end of '#pragma' directive\n"
       "t.c:4:1: warning[38]: '#pragma once' in main file\n"
       "t.c:5:13: warning: '#pragma system_header' ignored outside include file\n"},
  };
  check_probe_cases("pp", cases);
}

// system_header turns the rest of an included file into a system header,
// by directive or operator; once keeps a header from being read twice.
TEST(pragma_probe, MarksIncludedFilesAsSystemHeaders) {
  scratch_directory dir;
  dir.write("t.c", "#include \"h.h\"\n#include \"h.h\"\n#include \"o.h\"\nmain\n");
  dir.write("h.h", "#pragma once\na\n#pragma WOX system_header\nb\n");
  dir.write("o.h", "c _Pragma(\"WOX system_header\") d\ne\n");
  probe_run::run_result result = probe_run::run_probe(dir, {"pp", "--markers", at(dir, "@/t.c")});
  EXPECT_EQ(result.out, at(dir, "# 1 \"@/t.c\"\n"
                                "# 1 \"@/h.h\" 1\n"
                                "a\n"
                                "# 4 \"@/h.h\" 3\n"
                                "b\n"
                                "# 2 \"@/t.c\" 2\n"
                                "# 1 \"@/o.h\" 1\n"
                                "c\n"
                                "# 1 \"@/o.h\" 3\n"
                                "d\n"
                                "e\n"
                                "# 4 \"@/t.c\" 2\n"
                                "main\n"));
  EXPECT_EQ(result.err, "");
}

TEST(pragma_probe, ComparesDependencyDates) {
  scratch_directory dir;
  dir.write("t.c", "#pragma WOX dependency \"new.h\" rebuild   it\n"
                   "#pragma WOX dependency \"old.h\"\n"
                   "#pragma WOX dependency <none.h>\n");
  dir.write("new.h", "");
  dir.write("old.h", "");
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(dir.path() / "old.h", now - std::chrono::hours(48));
  std::filesystem::last_write_time(dir.path() / "t.c", now - std::chrono::hours(24));
  probe_run::run_result result =
      probe_run::run_probe(dir, {"pp", "-I", at(dir, "@/"), at(dir, "@/t.c")});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, at(dir, "@/t.c:1:24: warning: current file is older than new.h\n"
                                "@/t.c:1:32: warning: rebuild it\n"
                                "@/t.c:3:31: warning: cannot find source file none.h\n"));
}

} // namespace
