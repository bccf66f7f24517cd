// What a directive line does not read itself stays unexpanded: skipped
// groups give no tokens and no diagnostics whatever their directive lines
// carry (built-ins, pastes, wrong-count calls), a one-token lex does not end
// the skipping, and a live directive's rest is read without counting
// __COUNTER__. Through wox-probe pp, end to end.

#include "probe-cases.h"

#include <string>
#include <vector>

namespace {

// Expansions that would report, count, paste or lex a token of their own
// if anything expanded them.
const char *const payloads[] = {
    "F(1,2)",   "F(1)",        "__LINE__",
    "__FILE__", "__COUNTER__", "__has_include(<x.h>)",
    "cat(a,b)", "cat(+,/)",    "_Pragma(\"message \\\"no\\\"\")",
};

// Skipped lines around PAYLOAD: each directive of a skipped group, and an
// #elif or #endif that closes or continues a nested group.
std::vector<std::string> skipped_lines(const std::string &payload) {
  return {
      "#define X " + payload + "\n",
      "#undef " + payload + "\n",
      "#error " + payload + "\n",
      "#warning " + payload + "\n",
      "#include " + payload + "\n",
      "#include_next " + payload + "\n",
      "#embed " + payload + "\n",
      "#line " + payload + "\n",
      "#pragma " + payload + "\n",
      "#pragma once " + payload + "\n",
      "#ident " + payload + "\n",
      "#assert " + payload + "\n",
      "#if " + payload + "\n#endif\n",
      "#ifdef " + payload + "\n#endif\n",
      "#if 1\n#elif " + payload + "\n#endif\n",
      "#if 1\n#endif " + payload + "\n",
      "#if 1\n#else " + payload + "\n#endif\n",
      "#nosuch " + payload + "\n",
  };
}

const std::string prelude = "#define F(x) x\n#define cat(a, b) a##b\n";

// One input per payload holds every skipped line, each followed by text
// that must not appear either.
std::string all_skipped_lines(const char *payload) {
  std::string text;
  for (const std::string &line : skipped_lines(payload))
    text += line + "hidden\n";
  return text;
}

TEST(skipped_lines_probe, SkippedDirectiveLinesGiveNothing) {
  std::vector<probe_case> cases;
  for (const char *payload : payloads) {
    const std::string lines = all_skipped_lines(payload);
    cases.push_back({{}, prelude + ("#if 0\n" + lines) + "#endif\nok\n", "ok\n", ""});
    // The same lines in the #else group after a taken #if.
    cases.push_back({{}, prelude + ("#if 1\nok\n#else\n" + lines) + "#endif\n", "ok\n", ""});
    // Directives-only processing skips them the same way.
    cases.push_back(
        {{"--opt=directives_only=1"}, "#if 0\n" + lines + "#endif\nok\n", "ok\n", ""});
  }
  check_probe_cases("pp", cases);
}

TEST(skipped_lines_probe, ReportedCases) {
  const probe_case cases[] = {
      {{},
       "#define F(x) x\n#if 0\n#define G F(1,2)\n#define A __LINE__\nhidden\n#error no\n#endif\n"
       "ok\n",
       "ok\n",
       ""},
      // A built-in before #else must not end the skipping of the group.
      {{}, "#if 0\n#define A __LINE__\na\n#else\nb\n#endif\n", "b\n", ""},
      // Nor the operand of an #elif whose group is not taken.
      {{}, "#if 1\na\n#elif __has_include(<x.h>)\nb\n#endif\n", "a\n", ""},
      {{}, "#if 1\na\n#elif __LINE__ + cat(1, 2)\nb\n#else\nc\n#endif\n", "a\n", ""},
      {{}, "#if 0\n#if 1\n#endif __FILE__\nhidden\n#endif\nok\n", "ok\n", ""},
  };
  check_probe_cases("pp", cases);
}

// A live directive reads what it needs; the rest of its line is not
// expanded, only reported as extra.
TEST(skipped_lines_probe, LiveDirectivesLeaveTheirRestUnexpanded) {
  const probe_case cases[] = {
      {{},
       "#undef X a __COUNTER__ __COUNTER__\n#ifdef X b __COUNTER__\n#endif\n__COUNTER__\n",
       "0\n",
       "t.c:1:10: pedwarn: extra tokens at end of '#undef' directive\n"
       "t.c:2:10: pedwarn: extra tokens at end of '#ifdef' directive\n"},
      // #include checks its end with one expanded token.
      {{},
       "#include \"/dev/null\" __COUNTER__ __COUNTER__\n__COUNTER__\n",
       "1\n",
       "t.c:1:22: pedwarn: extra tokens at end of '#include' directive\n"},
      {{},
       "#define X 1 __COUNTER__\n#pragma once __COUNTER__\n__COUNTER__\n",
       "0\n",
       "t.c:2:9: warning[38]: '#pragma once' in main file\n"
       "t.c:2:14: pedwarn: extra tokens at end of '#pragma' directive\n"},
  };
  check_probe_cases("pp", cases);
}

// A header guarded by a condition no guard optimisation knows, included
// twice, with a skipped group whose directive lines hold built-ins and
// pastes: the body appears once.
TEST(skipped_lines_probe, GuardedHeaderWithSkippedBuiltinsAppearsOnce) {
  scratch_directory dir;
  dir.write("g.h",
            "#if !defined(G) && 1\n#define G\n#define cat(a, b) a##b\n"
            "#if 0\n#define H __LINE__ cat(x, y)\n#include __FILE__\n#endif\nbody\n#endif\n");
  const std::string main = dir.write("t.c", "#include \"g.h\"\n#include \"g.h\"\n__COUNTER__\n");
  const probe_run::run_result result = probe_run::run_probe(dir, {"pp", main});
  EXPECT_EQ(result.out, "body\n0\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

} // namespace
