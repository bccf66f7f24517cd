// Expansion on hostile input through wox-probe: virtual locations at every
// tracking level, the bound on the tokens one expansion makes, nesting
// whose memory grows with its depth, and tokens that must outlive the
// lines they came from.

#include "probe-cases.h"

#include <sys/resource.h>

namespace {

// The three tracking levels on one input: an object-like macro, arguments
// spread over lines, an argument handed on through a second macro, and a
// paste. Off, every token of an expansion is at the outermost macro name;
// at level 1 an argument's tokens share its first token's location; at 2
// each keeps its own.
TEST(macro_bounds_probe, TracksVirtualLocations) {
  const std::string input = "#define OBJ a b\n"
                            "#define F(x, y) [x y] OBJ\n"
                            "F(p q,\n"
                            "  r)\n"
                            "#define G(a) F(a,\n"
                            "G(1\n"
                            "2) 3\n"
                            ")\n"
                            "#define P(a, b) a ## b\n"
                            "P(x,\n"
                            " y)\n";
  const char *const tokens[] = {"2:17-2:17 [ - [",
                                "3:3-3:3 NAME - p",
                                "3:5-3:5 NAME PREV_WHITE q",
                                "4:3-4:3 NAME PREV_WHITE|BOL r",
                                "2:21-2:21 ] - ]",
                                "1:13-1:13 NAME - a",
                                "1:15-1:15 NAME PREV_WHITE b",
                                "2:17-2:17 [ - [",
                                "6:3-6:3 NUMBER - 1",
                                "7:1-7:1 NUMBER PREV_WHITE|BOL 2",
                                "7:4-7:4 NUMBER PREV_WHITE 3",
                                "2:21-2:21 ] - ]",
                                "1:13-1:13 NAME - a",
                                "1:15-1:15 NAME PREV_WHITE b"};
  // Per token and level: the location the stream gives.
  const char *const at[][3] = {
      {"@3:1", "@2:17 in F from 3:1", "@2:17 in F from 3:1"},
      {"@3:1", "@3:3 in F from 3:1", "@3:3 in F from 3:1"},
      {"@3:1", "@3:3 in F from 3:1", "@3:5 in F from 3:1"},
      {"@3:1", "@4:3 in F from 3:1", "@4:3 in F from 3:1"},
      {"@3:1", "@2:21 in F from 3:1", "@2:21 in F from 3:1"},
      {"@3:1", "@1:13 in OBJ from 3:1", "@1:13 in OBJ from 3:1"},
      {"@3:1", "@1:15 in OBJ from 3:1", "@1:15 in OBJ from 3:1"},
      {"@6:1", "@2:17 in F from 6:1", "@2:17 in F from 6:1"},
      {"@6:1", "@6:3 in F from 6:1", "@6:3 in F from 6:1"},
      {"@6:1", "@6:3 in F from 6:1", "@7:1 in F from 6:1"},
      {"@6:1", "@7:4 in F from 6:1", "@7:4 in F from 6:1"},
      {"@6:1", "@2:21 in F from 6:1", "@2:21 in F from 6:1"},
      {"@6:1", "@1:13 in OBJ from 6:1", "@1:13 in OBJ from 6:1"},
      {"@6:1", "@1:15 in OBJ from 6:1", "@1:15 in OBJ from 6:1"},
  };
  // The pasted token: at the invocation when off, else at its left operand.
  const char *const pasted[3] = {"10:1-10:1 NAME - xy @10:1\n",
                                 "10:1-10:1 NAME - xy @10:3 in P from 10:1\n",
                                 "10:1-10:1 NAME - xy @10:3 in P from 10:1\n"};
  std::string expected[3];
  for (int level = 0; level < 3; level++) {
    for (std::size_t i = 0; i < std::size(tokens); i++)
      expected[level] += std::string(tokens[i]) + " " + at[i][level] + "\n";
    expected[level] += pasted[level] + std::string("EOF\n");
  }
  const probe_case cases[] = {
      {{"--locations", "--opt=track_macro_expansion=0"}, input, expected[0].c_str(), ""},
      {{"--locations", "--opt=track_macro_expansion=1"}, input, expected[1].c_str(), ""},
      {{"--locations", "--opt=track_macro_expansion=2"}, input, expected[2].c_str(), ""},
  };
  check_probe_cases("pp-tokens", cases);
}

std::string nested(const char *macro, int depth) {
  std::string text;
  for (int i = 0; i < depth; i++)
    text += std::string(macro) + "(";
  text += "1";
  text.append(std::size_t(depth), ')');
  return text;
}

// A doubling macro nested 30 deep would make 2^30 tokens: past the bound
// the outermost expansion is dropped with one error, and the next line
// expands again.
TEST(macro_bounds_probe, BoundsTokensOfDoublingExpansion) {
  const probe_case cases[] = {
      {{"--opt=max_expansion_tokens=1000"},
       "#define D(x) x x\n" + nested("D", 30) + "\nD(D(2))\n",
       "2 2 2 2\n",
       "t.c:2:1: error: expansion of macro 'D' exceeds 1000 tokens\n"},
      // Within the bound nothing is dropped.
      {{"--opt=max_expansion_tokens=1000"},
       "#define D(x) x x\n" + nested("D", 3) + "\n",
       "1 1 1 1 1 1 1 1\n",
       ""},
      // One argument expanded ahead past the bound: the invocation's
      // expansion is dropped, the next one is whole.
      {{"--opt=max_expansion_tokens=1000"},
       "#define F(x) [x]\n#define A a a a a a a a a a a\n#define B A A A A A A A A A A\n"
       "#define C B B B B B B B B B B\nF(C C) F(1)\n",
       "[1]\n",
       "t.c:5:1: error: expansion of macro 'F' exceeds 1000 tokens\n"},
  };
  check_probe_cases("pp", cases);
}

// 5000 nested invocations expand to their one token, past both the depth
// at which pre-expansion on the machine stack stopped (1000) and the one at
// which the copies of the arguments passed the token bound. Each level's
// argument is the rest of the invocation again: held as a view of the row
// it was read from, and expanded ahead by the reading loop, the levels
// cost memory in proportion to the depth. Copies would hold 5000^2 / 2
// pointers and as many locations at once.
TEST(macro_bounds_probe, DeepNestingExpandsInLinearMemory) {
  scratch_directory dir;
  const std::string file = dir.write("t.c", "#define F(x) x\n" + nested("F", 5000) + "\n");
  const probe_run::run_result result = probe_run::run_probe(dir, {"pp", file});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "1\n");
  EXPECT_EQ(result.err, "");
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 256L * 1024L) << "KiB";
}

// Arguments spread over many lines, through token runs that the lexer
// reuses at each fresh line unless a reader keeps them: every token handed
// to an argument must stay alive until its expansion is read.
TEST(macro_bounds_probe, KeepsArgumentTokensAcrossLines) {
  std::string long_argument, expected_argument;
  for (int i = 0; i < 600; i++) {
    long_argument += "t" + std::to_string(i) + (i % 2 ? "\n" : " ");
    expected_argument += (i ? " t" : "t") + std::to_string(i);
  }
  const std::string expected = "1 2 3\n[" + expected_argument + "] end\n";
  const probe_case cases[] = {
      {{},
       "#define F(x, y) x y\n#define G(a) F(a,\nG(1\n2) 3\n)\n#define H(x) [x] END\n"
       "#define END end\nH(\n" +
           long_argument + ")\n",
       expected.c_str(),
       ""},
  };
  check_probe_cases("pp", cases);
}

} // namespace
