// wox-probe pp-strloc: adjacent literals of the expanded stream read as one
// string, with one range per byte, and the reasons a string has none.

#include "probe-cases.h"

namespace {

TEST(string_locations_probe, PrintsTheRangeOfEveryByte) {
  const probe_case cases[] = {
      // A string from a macro sits between two from the file; the escape's
      // byte covers both its columns and the NUL the last closing quote.
      {{},
       "#define M \"ab\"\nx = \"c\\n\" M\n  \"d\";\n",
       "string 2:5 6\n"
       "  0 2:6-2:6\n"
       "  1 2:7-2:8\n"
       "  2 1:12-1:12\n"
       "  3 1:13-1:13\n"
       "  4 3:4-3:4\n"
       "  5 3:5-3:5\n",
       ""},
      // A group led by a macro's string is placed where the macro was
      // expanded; a stringified argument has no literal in the source.
      {{},
       "#define M \"ab\"\nx M \"c\";\n#define S(x) #x\nS(q)\n",
       "string 2:3 4\n"
       "  0 1:12-1:12\n"
       "  1 1:13-1:13\n"
       "  2 2:6-2:6\n"
       "  3 2:7-2:7\n"
       "string 4:1 error cpp_interpret_string_1 failed\n",
       ""},
      // A prefixed literal makes the whole string wide; line markers make
      // columns untrustworthy.
      {{},
       "f(\"a\" L\"w\");\n",
       "string 1:3 error execution character set != source character set\n",
       ""},
      {{}, "#line 7\n\"a\"\n", "string 7:1 error seen line directive\n", ""},
      {{"--opt=track_macro_expansion=1"},
       "\"a\"\n",
       "string 1:1 error track_macro_expansion != 2\n",
       ""},
  };
  check_probe_cases("pp-strloc", cases);
}

// Where trigraphs are replaced, the lexer's columns on the line count the
// replaced text and its tokens keep the replacements, so the line read
// back no longer matches them: an error, never a wrong range or a crash.
// Without trigraphs each '?' is a byte of its own.
TEST(string_locations_probe, TrigraphLinesHaveNoRanges) {
  const probe_case cases[] = {
      {{"--lang=lang_cxx11"}, "R\"(a??)\";\n", "string 1:1 error trigraph in source line\n", ""},
      {{"--lang=lang_stdc89"}, "\"(a??)\";\n", "string 1:1 error trigraph in source line\n", ""},
      {{"--lang=lang_stdc89"}, "x ??( \"ab\";\n", "string 1:5 error trigraph in source line\n", ""},
      // The NUL of a raw string takes its closing parenthesis.
      {{"--lang=lang_zebc17"},
       "R\"(a??)\";\n",
       "string 1:1 4\n  0 1:4-1:4\n  1 1:5-1:5\n  2 1:6-1:6\n  3 1:7-1:7\n",
       ""},
  };
  check_probe_cases("pp-strloc", cases);
}

} // namespace
