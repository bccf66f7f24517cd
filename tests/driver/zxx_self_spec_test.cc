// z++ with a specs file's self spec: its words give the commands the same
// words at the end of the command line give, though the C++ language driver
// decides from the whole line whether the runtime is linked and moves the
// user's maths and C libraries after it.
#include "self-spec-pairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Command lines, each with the self-spec words that gave it other commands
// than the same words at its end did.
struct words_after {
  std::vector<std::string> args;
  std::vector<std::vector<std::string>> words;
};

const words_after cases[] = {
    {{"a.cc"},
     {{"-Wl,-foo"},
      {"-Xlinker", "-foo"},
      {"-fcontracts"},
      {"-lfoo"},
      {"-lm"},
      {"-lm", "-lc", "-lm"},
      {"-nodefaultlibs"},
      {"-nostdlib"},
      {"-nostdlib", "-lfoo"},
      {"-nostdlib++"},
      {"-pg"},
      {"-r"},
      {"-static"},
      {"-static-libcpprt"},
      {"-static-libcpprt", "-static"},
      {"-static-libwox"},
      {"-stdlib=libc++"},
      {"-x", "c"},
      {"-x", "c++"}}},
    {{"a.c"},
     {{"-Wl,-foo"},
      {"-Xlinker", "-foo"},
      {"-fcontracts"},
      {"-lfoo"},
      {"-lm"},
      {"-lm", "-lc", "-lm"},
      {"-nodefaultlibs"},
      {"-nostdlib"},
      {"-nostdlib", "-lfoo"},
      {"-nostdlib++"},
      {"-pg"},
      {"-r"},
      {"-static"},
      {"-static-libcpprt"},
      {"-static-libcpprt", "-static"},
      {"-static-libwox"},
      {"-stdlib=libc++"},
      {"-x", "c"},
      {"-x", "c++"}}},
    {{"a.o", "-lm", "b.o", "-lc", "-lm"},
     {{"-Wl,-foo"},
      {"-Xlinker", "-foo"},
      {"-fcontracts"},
      {"-lc"},
      {"-lfoo"},
      {"-lm"},
      {"-lm", "-lc", "-lm"},
      {"-nodefaultlibs"},
      {"-nostdlib"},
      {"-nostdlib", "-lfoo"},
      {"-nostdlib++"},
      {"-r"},
      {"-static"},
      {"-static-libcpprt"},
      {"-static-libcpprt", "-static"},
      {"-static-libwox"},
      {"-stdlib=libc++"},
      {"-x", "c"},
      {"-x", "c++"}}},
    {{"-static-libcpprt", "a.o", "-lc"},
     {{"-Wl,-foo"},
      {"-Xlinker", "-foo"},
      {"-fcontracts"},
      {"-lc"},
      {"-lfoo"},
      {"-lm"},
      {"-lm", "-lc", "-lm"},
      {"-nodefaultlibs"},
      {"-nostdlib"},
      {"-nostdlib", "-lfoo"},
      {"-nostdlib++"},
      {"-pg"},
      {"-r"},
      {"-static"},
      {"-static-libcpprt"},
      {"-static-libcpprt", "-static"},
      {"-static-libwox"},
      {"-stdlib=libc++"},
      {"-x", "c"},
      {"-x", "c++"}}},
    {{"a.h"},
     {{"-Wl,-foo"},
      {"-Xlinker", "-foo"},
      {"-lfoo"},
      {"-nostdlib++"},
      {"-static"},
      {"-static-libcpprt"},
      {"-static-libcpprt", "-static"},
      {"-static-libwox"},
      {"-x", "c++"}}},
    {{"a.h", "-lm"},
     {{"-Wl,-foo"},
      {"-Xlinker", "-foo"},
      {"-lfoo"},
      {"-nostdlib++"},
      {"-static"},
      {"-static-libcpprt"},
      {"-static-libcpprt", "-static"},
      {"-static-libwox"},
      {"-x", "c++"}}},
    {{"a.cc", "-x", "c"},
     {{"-E"},
      {"-S"},
      {"-Wl,-foo"},
      {"-Xlinker", "-foo"},
      {"-c"},
      {"-fcontracts"},
      {"-fsyntax-only"},
      {"-lfoo"},
      {"-lm"},
      {"-lm", "-lc", "-lm"},
      {"-nodefaultlibs"},
      {"-nostdlib"},
      {"-nostdlib", "-lfoo"},
      {"-nostdlib++"},
      {"-pg"},
      {"-r"},
      {"-static"},
      {"-static-libcpprt"},
      {"-static-libcpprt", "-static"},
      {"-static-libwox"},
      {"-stdlib=libc++"},
      {"-x", "c"},
      {"-x", "c++"}}},
    {{"-c", "a.cc"},
     {{"-nostdlib++"},
      {"-static"},
      {"-static-libcpprt"},
      {"-static-libcpprt", "-static"},
      {"-static-libwox"}}},
    {{"-O2"},
     {{"-Wl,-foo"},
      {"-Xlinker", "-foo"},
      {"-lfoo"},
      {"-nostdlib++"},
      {"-static-libcpprt"},
      {"-static-libcpprt", "-static"},
      {"-x", "c++"}}},
    // The -x warning waits for the words, and the hardening's words to the
    // linker follow them.
    {{"a.h", "-lm", "-x", "c"}, {{"-lfoo"}}},
    {{"-fhardened", "a.h", "-lm"}, {{"-lfoo"}}},
    {{"-fhardened", "a.o", "-lm"}, {{"-lfoo"}, {"-Wl,-foo"}}},
    // The link's hardening is decided by the whole.
    {{"a.o", "b.o"}, {{"-fhardened"}, {"-fhardened", "-static"}, {"-fhardened", "-x", "c"}}},
    {{"-fhardened", "a.o"}, {{"-shared"}, {"-static"}, {"-r"}}},
    {{"-shared", "a.o"}, {{"-fhardened"}}},
    {{"-E", "a.cc"}, {{"-fhardened"}}}};

std::vector<self_spec_pair> zxx_self_spec_pairs() {
  std::vector<self_spec_pair> pairs;
  for (const words_after &c : cases)
    for (const auto &w : c.words)
      pairs.push_back({c.args, w});
  return pairs;
}

class ZxxSelfSpec : public testing::TestWithParam<self_spec_pair> {};

// The runtime, its static bracketing and the companion library, where the
// user's -lm and -lc go, what -c and its kin leave out, -x after the last
// input, the options exported to the programs.
TEST_P(ZxxSelfSpec, ActsAsTheEndOfTheCommandLine) {
  expect_words_act_as_the_end(WOX_ZXX_PROGRAM, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Run, ZxxSelfSpec, testing::ValuesIn(zxx_self_spec_pairs()));

// The driver's own words to the linker that follow the command line follow
// a self spec's words too, whatever the language driver added before them.
TEST(SelfSpecWithHardening, WordsComeBeforeTheHardeningWords) {
  for (const char *program : {WOX_ZXX_PROGRAM, WOX_ZFORTRAN_PROGRAM}) {
    SCOPED_TRACE(program);
    expect_words_act_as_the_end(program, {{"-fhardened", "a.o"}, {"-lfoo"}});
  }
}

} // namespace
