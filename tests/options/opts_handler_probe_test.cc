// The common option handler, suggestions, completion, documentation URLs,
// the option list reader and the jobserver client through the probe, byte
// for byte.
#include "../probe/probe-run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using probe_run::run_probe;
using probe_run::run_result;

// Runs a probe program once for each table row and compares its output, error text and exit status
// with literal strings. A row's args go from expect_cases to probe, which pins the environment,
// gives the run a directory of its own and hands back a run_result. The handle rows name a
// language mask, then options taken from left to right up to "::", and after it the items whose
// resulting state is shown. Two tests also call probe themselves: one checks just the head and
// tail of a long listing, the other varies MAKEFLAGS.
struct probe_case {
  // The first word picks the probe's command, so one table can mix commands, as the completion
  // table does with complete and suggest.
  std::vector<std::string> args;
  // Compared as a whole, so a handle row pins order as well as content: a "handled" line for each
  // option dispatched, then a "show" line for each item asked for. After an option's value,
  // "explicit" means that the command line set it, and "-" that it is a default or follows from
  // another option.
  const char *out;
  const char *err;
  // An error goes with 1 in these tables, while a run that prints just warnings ends with 0, as
  // the row with the ambiguous help argument 'co' shows.
  int status;
};

// env is taken by value because the entries added below must not reach the caller's vector; the
// MAKEFLAGS table passes its own rows in here.
run_result probe(const std::vector<std::string> &args, std::vector<std::string> env = {}) {
  // A new directory for each call, alive until run_probe has returned, so that one row's run does
  // not start in the directory of another.
  scratch_directory dir;
  // An entry with "=" sets a variable and a bare name removes one, which is how the bare MAKEFLAGS
  // row comes to report the variable as unset. Terminal, colour, link and width settings of
  // whoever runs the tests could otherwise change text that is compared byte for byte.
  env.insert(env.end(), {"TERM=dumb", "WOX_COLORS", "WOX_URLS", "TERM_URLS", "COLUMNS"});
  return run_probe(dir, args, env);
}

// The loop goes on after a failed row, because the EXPECT macros record a failure and return to
// the caller. Each row is a probe run of its own, so a row must carry the whole option sequence it
// depends on.
void expect_cases(const std::vector<probe_case> &cases) {
  for (const probe_case &c : cases) {
    run_result r = probe(c.args);
    // The checks below are the same source lines for each row, so the joined arguments are what
    // tells a reader which row went wrong.
    std::string what;
    for (const std::string &a : c.args)
      what += a + " ";
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.status, c.status) << what;
  }
}

// The masks are sums of bits. User address is 0x3 and kernel address 0x5, with bit 0 shared, so
// removing the kernel one from 0x3 clears just 0x4 and 0x3 stays. "undefined" is 0x37e7fe0, which
// with address makes 0x37e7fe3. Kernel-address also turns asan parameters to 0, but asan-stack
// keeps its 1 because the command line set it. A refused name does not stop the run: after "all"
// and "adress" fail, ",address" still yields 0x3.
TEST(CommonHandlerProbe, SanitizerMasks) {
  // For recovery, "undefined" gives 0x37e76e0, which is 0x37e7fe0 less 0x900, the bits of
  // "unreachable" and "return"; the mask for "all" lacks the same two. The bare
  // -fno-sanitize-recover leaves 0x40000004, the bits that kernel-address (0x5) and
  // kernel-hwaddress (0x50000000) do not share with their user forms.
  expect_cases({
      {{"handle", "driver", "-fsanitize=address,undefined", "::", "@sanitize"},
       "handled -fsanitize=address,undefined\nshow @sanitize 0x37e7fe3\n",
       "",
       0},
      // Removing the kernel sanitizer keeps the address bit the user one shares.
      {{"handle", "driver", "-fsanitize=address", "-fno-sanitize=kernel-address",
        "::", "@sanitize"},
       "handled -fsanitize=address\nhandled -fno-sanitize=kernel-address\nshow @sanitize 0x3\n",
       "",
       0},
      {{"handle", "common", "--param=asan-stack=1", "-fsanitize=kernel-address", "::", "@sanitize",
        "--param=asan-globals=", "--param=asan-stack=", "--param=asan-use-after-return="},
       "handled --param=asan-stack=1\nhandled -fsanitize=kernel-address\nshow @sanitize 0x5\n"
       "show --param=asan-globals= 0 -\nshow --param=asan-stack= 1 explicit\n"
       "show --param=asan-use-after-return= 0 -\n",
       "",
       0},
      {{"handle", "common", "-fsanitize=kernel-hwaddress", "::", "@sanitize",
        "--param=hwasan-instrument-stack=", "--param=hwasan-random-frame-tag="},
       "handled -fsanitize=kernel-hwaddress\nshow @sanitize 0x50000000\n"
       "show --param=hwasan-instrument-stack= 0 -\nshow --param=hwasan-random-frame-tag= 0 -\n",
       "",
       0},
      // The empty item is skipped; "all" is refused; the misspelling gets a hint.
      {{"handle", "driver", "-fsanitize=all", "-fsanitize=adress", "-fsanitize=,address",
        "::", "@sanitize"},
       "handled -fsanitize=all\nhandled -fsanitize=adress\nhandled -fsanitize=,address\n"
       "show @sanitize 0x3\n",
       "wox-probe: error: '-fsanitize=all' option is not valid\n"
       "wox-probe: error: unrecognized argument to '-fsanitize=' option: 'adress'; did you mean "
       "'address'?\n",
       1},
      {{"handle", "common", "-fno-sanitize=adress", "-fsanitize-trap=thred", "-fsanitize-trap=vptr",
        "::", "@sanitize-trap"},
       "handled -fno-sanitize=adress\nhandled -fsanitize-trap=thred\n"
       "handled -fsanitize-trap=vptr\nshow @sanitize-trap 0x0\n",
       "wox-probe: error: unrecognized argument to '-fno-sanitize=' option: 'adress'; did you "
       "mean 'address'?\n"
       "wox-probe: error: unrecognized argument to '-fsanitize-trap=' option: 'thred'\n"
       "wox-probe: error: '-fsanitize-trap=vptr' is not supported\n",
       1},
      // "undefined" recovers without "unreachable" and "return"; "all" recovers
      // everything that can.
      {{"handle", "common", "-fno-sanitize-recover=all", "-fsanitize-recover=undefined",
        "::", "@sanitize-recover"},
       "handled -fno-sanitize-recover=all\nhandled -fsanitize-recover=undefined\n"
       "show @sanitize-recover 0x37e76e0\n",
       "",
       0},
      {{"handle", "common", "-fsanitize-recover=all", "::", "@sanitize-recover"},
       "handled -fsanitize-recover=all\nshow @sanitize-recover 0xfffffffe7ffff6e7\n",
       "",
       0},
      {{"handle", "common", "-fno-sanitize-recover", "-fsanitize-trap", "::", "@sanitize-recover",
        "@sanitize-trap"},
       "handled -fno-sanitize-recover\nhandled -fsanitize-trap\n"
       "show @sanitize-recover 0x40000004\nshow @sanitize-trap 0x3ffffe0\n",
       "",
       0},
  });
}

// Formats add up where they can live together: -gctf followed by -g keeps ctf and adds dwarf-2,
// and -g1 after -gcodeview does the same. The ctf level is kept apart from the general one, so -g3
// alone shows level=3 and ctf=0. The 5 shown for -gdwarf- carries "-", as no version was given.
TEST(CommonHandlerProbe, DebugFormatsAndLevels) {
  // The failing rows pin how much is stored before the error. With -g4 the format is already
  // dwarf-2 while the level is still 0; with -gbtf1 and -gdwarf-6 both the format and level 2 are
  // in place; with -gvms -gctf the later format replaces the earlier one. The ambiguous -gdwarf4
  // stores nothing, hence formats=none.
  expect_cases({
      {{"handle", "driver", "-gctf", "-g", "::", "@debug"},
       "handled -gctf\nhandled -g\nshow @debug level=2 ctf=2 formats=dwarf-2 ctf\n",
       "",
       0},
      {{"handle", "driver", "-gvms", "-gctf", "::", "@debug"},
       "handled -gvms\nhandled -gctf\nshow @debug level=2 ctf=2 formats=ctf\n",
       "wox-probe: error: debug format 'ctf' conflicts with prior selection\n",
       1},
      {{"handle", "driver", "-g3", "::", "@debug"},
       "handled -g3\nshow @debug level=3 ctf=0 formats=dwarf-2\n",
       "",
       0},
      {{"handle", "driver", "-g4", "::", "@debug"},
       "handled -g4\nshow @debug level=0 ctf=0 formats=dwarf-2\n",
       "wox-probe: error: debug output level '4' is too high\n",
       1},
      {{"handle", "driver", "-gbtf1", "::", "@debug"},
       "handled -gbtf1\nshow @debug level=2 ctf=0 formats=btf\n",
       "wox-probe: error: unrecognized btf debug output level '1'\n",
       1},
      {{"handle", "driver", "-gdwarf-6", "::", "@debug"},
       "handled -gdwarf-6\nshow @debug level=2 ctf=0 formats=dwarf-2\n",
       "wox-probe: error: dwarf version 6 is not supported\n",
       1},
      {{"handle", "driver", "-gdwarf4", "::", "@debug"},
       "handled -gdwarf4\nshow @debug level=0 ctf=0 formats=none\n",
       "wox-probe: error: '-gdwarf4' is ambiguous; use '-gdwarf-4' for DWARF version or "
       "'-gdwarf' '-g4' for debug level\n",
       1},
      {{"handle", "driver", "-gdwarf", "-gbtf", "::", "@debug", "-gdwarf-"},
       "handled -gdwarf\nhandled -gbtf\nshow @debug level=2 ctf=0 formats=dwarf-2 btf\n"
       "show -gdwarf- 5 -\n",
       "",
       0},
      {{"handle", "driver", "-gcodeview", "-g1", "::", "@debug"},
       "handled -gcodeview\nhandled -g1\nshow @debug level=1 ctf=0 formats=dwarf-2 codeview\n",
       "",
       0},
  });
}

// In the driver, plain --help and --version are accepted without changing either shown value, as
// the second row proves.
TEST(CommonHandlerProbe, HelpRequestsInTheDriver) {
  // The first row adds --help=warnings and --target-help: the argument "warnings" is put on the
  // help list and the exit flag becomes 1. An empty list still prints the space after @help, so
  // the second row's output has a trailing blank that must stay.
  expect_cases({
      {{"handle", "driver", "--help=warnings", "--help", "--target-help", "--version",
        "::", "@help", "@exit-after-options"},
       "handled --help=warnings\nhandled --help\nhandled --target-help\nhandled --version\n"
       "show @help \"warnings\"\nshow @exit-after-options 1\n",
       "",
       0},
      {{"handle", "driver", "--help", "--version", "::", "@help", "@exit-after-options"},
       "handled --help\nhandled --version\nshow @help \nshow @exit-after-options 0\n",
       "",
       0},
  });
}

// Cases that only other language masks than the driver's reach.
TEST(CommonHandlerProbe, CompilerCases) {
  // Several rows turn on small conversions. -finline-limit=101 stores 101 / 2 = 50, while the
  // later explicit 7 stands; -fsched-stalled-insns=0 is stored as -1; the path of -fprofile-use=/p
  // becomes the profile directory. -Werror=unused-variable prints a second "handled" line because
  // it dispatches -Wunused-variable in turn. In the -Wno-attributes row the escaped comma stays
  // inside one item, "a,b", and the list "d," is dropped whole for its trailing comma. A patch
  // area of 3,5 fails since the second number exceeds the first. What -ffast-math changes is shown
  // with "-", not as explicit.
  expect_cases({
      // A first alignment of 0 means the plain flag.
      {{"handle", "common", "-falign-loops=0", "-falign-jumps=1:2:3:4:5", "-falign-labels=65537",
        "-falign-functions=a:1", "::", "-falign-loops", "-falign-loops="},
       "handled -falign-loops=0\nhandled -falign-jumps=1:2:3:4:5\nhandled -falign-labels=65537\n"
       "handled -falign-functions=a:1\nshow -falign-loops 1 -\nshow -falign-loops= null "
       "explicit\n",
       "wox-probe: error: invalid number of arguments for '-falign-jumps' option: '1:2:3:4:5'\n"
       "wox-probe: error: '-falign-labels' is not between 0 and 65536\n"
       "wox-probe: error: invalid arguments for '-falign-functions' option: 'a:1'\n",
       1},
      {{"handle", "C", "-Wno-attributes=a\\,b,c", "-Wno-attributes=d,", "::", "@attributes"},
       "handled -Wno-attributes=a\\,b,c\nhandled -Wno-attributes=d,\n"
       "show @attributes \"a,b\" \"c\"\n",
       "wox-probe: error: trailing ',' in arguments for '-Wno-attributes='\n",
       1},
      {{"handle", "common", "-fcallgraph-info", "-fcallgraph-info=su,da", "::", "-fcallgraph-info"},
       "handled -fcallgraph-info\nhandled -fcallgraph-info=su,da\nshow -fcallgraph-info 7 "
       "explicit\n",
       "",
       0},
      {{"handle", "common", "-fcallgraph-info=xy"},
       "handled -fcallgraph-info=xy\n",
       "wox-probe: error: unrecognized command-line option '-fcallgraph-info=xy'\n",
       1},
      {{"handle", "common", "-fpack-struct=3", "-flto=jobserver", "-flto=4", "-flto=foo",
        "-flto=0"},
       "handled -fpack-struct=3\nhandled -flto=jobserver\nhandled -flto=4\nhandled -flto=foo\n"
       "handled -flto=0\n",
       "wox-probe: error: structure alignment must be a small power of two, not 3\n"
       "wox-probe: error: unrecognized argument to '-flto=' option: 'foo'\n"
       "wox-probe: error: unrecognized argument to '-flto=' option: '0'\n",
       1},
      {{"handle", "common", "-Werror=unused-variable", "-Werror=unused-varaible", "-Werror=l,foo",
        "-Wno-error=nosuchthing"},
       "handled -Werror=unused-variable\nhandled -Wunused-variable\n"
       "handled -Werror=unused-varaible\nhandled -Werror=l,foo\nhandled -Wno-error=nosuchthing\n",
       "wox-probe: error: '-Werror=unused-varaible': no option '-Wunused-varaible'; did you mean "
       "'-Wunused-variable'?\n"
       "wox-probe: error: '-Werror=l,foo': '-Wl,foo' is not an option that controls warnings\n"
       "wox-probe: error: '-Wno-error=nosuchthing': no option '-Wnosuchthing'\n",
       1},
      {{"handle", "common", "-ffast-math", "::", "-funsafe-math-optimizations", "-ftrapping-math",
        "-fsigned-zeros", "-fassociative-math", "-freciprocal-math", "-ffinite-math-only",
        "-fmath-errno", "-fexcess-precision=", "-fsignaling-nans", "-frounding-math",
        "-fcx-method="},
       "handled -ffast-math\nshow -funsafe-math-optimizations 1 -\nshow -ftrapping-math 0 -\n"
       "show -fsigned-zeros 0 -\nshow -fassociative-math 1 -\nshow -freciprocal-math 1 -\n"
       "show -ffinite-math-only 1 -\nshow -fmath-errno 0 -\nshow -fexcess-precision= 1 -\n"
       "show -fsignaling-nans 0 -\nshow -frounding-math 0 -\nshow -fcx-method= 0 -\n",
       "",
       0},
      {{"handle", "common", "-finline-limit=101", "--param=max-inline-insns-auto=7",
        "::", "--param=max-inline-insns-single=", "--param=max-inline-insns-auto="},
       "handled -finline-limit=101\nhandled --param=max-inline-insns-auto=7\n"
       "show --param=max-inline-insns-single= 50 -\nshow --param=max-inline-insns-auto= 7 "
       "explicit\n",
       "",
       0},
      {{"handle", "common", "-fstack-check=bogus", "-fzero-call-used-regs=nope",
        "-foffload-abi=lp64", "-fpatchable-function-entry=3,5", "-fsched-stalled-insns=0",
        "::", "-fsched-stalled-insns="},
       "handled -fstack-check=bogus\nhandled -fzero-call-used-regs=nope\n"
       "handled -foffload-abi=lp64\nhandled -fpatchable-function-entry=3,5\n"
       "handled -fsched-stalled-insns=0\nshow -fsched-stalled-insns= -1 explicit\n",
       "wox-probe: warning: unknown stack check parameter 'bogus'\n"
       "wox-probe: error: unrecognized argument to '-fzero-call-used-regs=': 'nope'\n"
       "wox-probe: error: '-foffload-abi' option can be specified only for offload compiler\n"
       "wox-probe: error: invalid arguments for '-fpatchable-function-entry'\n",
       1},
      {{"handle", "common", "-fprofile-use=/p", "::", "-fprofile-dir=", "-fprofile-use",
        "-fbranch-probabilities", "-fvect-cost-model=", "-fdevirtualize-speculatively",
        "-fipa-cp-clone"},
       "handled -fprofile-use=/p\nshow -fprofile-dir= \"/p\" -\nshow -fprofile-use 1 -\n"
       "show -fbranch-probabilities 1 -\nshow -fvect-cost-model= -1 -\n"
       "show -fdevirtualize-speculatively 0 -\nshow -fipa-cp-clone 1 -\n",
       "",
       0},
      {{"handle", "common", "-fno-strict-overflow", "-flto", "-fipa-icf", "::", "-fwrapv",
        "-fwrapv-pointer", "-ftrapv", "-flto=", "-fipa-icf-functions", "-fipa-icf-variables"},
       "handled -fno-strict-overflow\nhandled -flto\nhandled -fipa-icf\nshow -fwrapv 1 -\n"
       "show -fwrapv-pointer 1 -\nshow -ftrapv 0 -\nshow -flto= \"\" -\n"
       "show -fipa-icf-functions 1 -\nshow -fipa-icf-variables 1 -\n",
       "",
       0},
  });
}

// Completion lists the options that begin with the given text, a complete name included: -fipa-icf
// yields itself and two longer names, and -fipa-icf-functions just itself. Text that no option
// begins with, such as -fsanitize=address2, prints nothing, and so does an empty string; neither
// is an error.
TEST(SuggestionProbe, CompletionsAndHints) {
  // Suggestion differs from completion in that it tolerates misspelling: the s in -fsanitise and
  // the swapped letters in -Wunused-varaible still find their option. When nothing is close enough
  // the probe prints "none" and keeps status 0.
  expect_cases({
      {{"complete", "-fipa-icf"}, "-fipa-icf\n-fipa-icf-functions\n-fipa-icf-variables\n", "", 0},
      {{"complete", "-fipa-icf-functions"}, "-fipa-icf-functions\n", "", 0},
      {{"complete", "-fsanitize=address2"}, "", "", 0},
      {{"complete", "- "}, "", "", 0},
      {{"complete", ""}, "", "", 0},
      // Only the negative form of "all" is offered.
      {{"complete", "-fsanitize=al"}, "-fsanitize=alignment\n", "", 0},
      {{"complete", "-fno-sanitize=al"}, "-fno-sanitize=alignment\n-fno-sanitize=all\n", "", 0},
      {{"suggest", "-fsanitise=address"}, "-fsanitize=address\n", "", 0},
      {{"suggest", "-Wunused-varaible"}, "-Wunused-variable\n", "", 0},
      {{"suggest", "-qqqqqqqqqqqqqqqqqqq"}, "none\n", "", 0},
  });
}

// At 80 columns the item takes 30 characters and "one" to "ten" another 48, which makes 78; "
// eleven" would reach 85, so it moves down. The long item with its blanks takes 36, and the text
// up to "eight" ends in column 75. There "nine" would end exactly in column 80 and moves down too.
TEST(HelpProbe, WrapsEntries) {
  // A word without a break point is printed whole even if it passes the width, as at 40 columns.
  // At 29 columns the item area alone is wider than the line, so a new line starts at each chance:
  // at a blank, and after the hyphen and the slash inside a word.
  expect_cases({
      {{"help-wrap", "80", "-fitem", "a b"}, "  -fitem                      a b\n", "", 0},
      // The help starts in column 31 on every line at 80 columns.
      {{"help-wrap", "80", "-fitem",
        "one two three four five six seven eight nine ten eleven twelve"},
       "  -fitem                      one two three four five six seven eight nine ten\n"
       "                              eleven twelve\n",
       "",
       0},
      // A longer item is printed whole and leaves less room on its line.
      {{"help-wrap", "80", "--an-item-longer-than-the-column=",
        "one two three four five six seven eight nine ten eleven twelve"},
       "  --an-item-longer-than-the-column= one two three four five six seven eight\n"
       "                              nine ten eleven twelve\n",
       "",
       0},
      {{"help-wrap", "40", "-f", "averyveryveryverylongword x"},
       "  -f                          averyveryveryverylongword\n"
       "                              x\n",
       "",
       0},
      {{"help-wrap", "29", "-f", "on-off and/or"},
       "  -f                          on-\n                              off\n"
       "                              and/\n                              or\n",
       "",
       0},
  });
}

// Class names may be shortened as long as they stay unique: "hard" is enough for the hardened
// list, while "co" fits more than one and gets a warning. The empty piece in "bogus,,hard" is
// skipped, and the unknown "bogus" does not keep "hard" from being printed. The lone "^" has
// nothing to negate and is an error.
TEST(HelpProbe, ClassArguments) {
  expect_cases({
      {{"help-classes", "C", "^"}, "", "wox-probe: error: missing argument to '--help=^'\n", 1},
      {{"help-classes", "C", "co", "bogus,,hard"},
       "The following options are enabled by -fhardened:\n"
       "  -D_FORTIFY_SOURCE=3 (or =2 for zeblibc < 2.35)\n"
       "  -D_ZEBLIBCXX_ASSERTIONS\n"
       "  -ftrivial-auto-var-init=zero\n"
       "  -fPIE  -pie\n"
       "  -Wl,-z,now\n"
       "  -Wl,-z,relro\n"
       "  -fstack-protector-strong\n"
       "  -fstack-clash-protection\n"
       "  -fcf-protection=full\n"
       "\n",
       "wox-probe: warning: '--help' argument 'co' is ambiguous, please be more specific\n"
       "wox-probe: warning: unrecognized argument to '--help=' option: 'bogus'\n",
       0},
      {{"help-classes", "driver", "common"}, "", "", 0},
  });
  // The second request finds everything shown already.
  run_result r = probe({"help-classes", "C", "params", "params"});
  // The second "params" prints its heading again, but in place of the entries comes the sentence
  // that they were displayed already. Both requests share the record of what was shown, so this
  // text has to be the very end of the output.
  const std::string tail = "The following options control parameters:\n"
                           " All options with the desired characteristics have already been "
                           "displayed\n\n";
  // Stops the test if the output is not longer than the tail: the subtraction below would
  // otherwise wrap around and substr would throw. Being strictly longer also means that the first
  // request printed something.
  ASSERT_GT(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // 42 is the length of the heading with its newline; it must be changed together with the text.
  EXPECT_EQ(r.out.compare(0, 42, "The following options control parameters:\n"), 0);
}

// The second argument of option-url selects the language: -fbounds-check= has a page for D, but
// none when 0 is passed. Its trailing "=" is left out of the index name.
TEST(DocumentationProbe, UrlsAndOptionNames) {
  // option-name takes an option, two diagnostic kinds and, at the end, an optional werror. For
  // -Wunused, warning then error gives -Werror=unused, while warning twice gives the plain name.
  // With option 0 there is no name to print, and -Werror appears just when werror is given and the
  // last kind is warning; error twice gives "none".
  expect_cases({
      {{"option-url", "-Wcpp", "0"}, "wox/Warning-Options.html#index-Wcpp\n", "", 0},
      {{"option-url", "-fbounds-check=", "D"},
       "zdc/Runtime-Options.html#index-fbounds-check\n",
       "",
       0},
      {{"option-url", "-fbounds-check=", "0"}, "none\n", "", 0},
      {{"option-url", "-no-such-option", "0"}, "none\n", "", 0},
      {{"option-name", "-Wunused", "warning", "error"}, "-Werror=unused\n", "", 0},
      {{"option-name", "-Wunused", "pedwarn", "error"}, "-Werror=unused\n", "", 0},
      {{"option-name", "-Wunused", "warning", "warning"}, "-Wunused\n", "", 0},
      {{"option-name", "0", "warning", "warning", "werror"}, "-Werror\n", "", 0},
      {{"option-name", "0", "error", "warning", "werror"}, "-Werror\n", "", 0},
      {{"option-name", "0", "error", "error", "werror"}, "none\n", "", 0},
      {{"option-name", "0", "warning", "warning"}, "none\n", "", 0},
  });
}

// The list holds words in single quotes. A quote inside a word is written by closing, escaping and
// reopening, so 'it'\''s' reads as it's, and '' is a real, empty word that must not vanish.
TEST(OptionListProbe, SplitsWordsAndRefusesAnOpenQuote) {
  // In the last row '-c' is complete, yet it is not printed: the open quote in '-O ends the run
  // before any word is shown.
  expect_cases({
      {{"split-amass", "'-O2' 'it'\\''s' '' '-o' 'a b'"},
       "[-O2]\n[it's]\n[]\n[-o]\n[a b]\n",
       "",
       0},
      {{"split-amass", ""}, "", "", 0},
      {{"split-amass", "'-c' '-O"},
       "",
       "wox-probe: fatal error: malformed 'AMASS_WOX_OPTIONS'\n"
       "compilation terminated.\n",
       1},
  });
}

// The jobserver as MAKEFLAGS describes it, with descriptors known to be
// closed: the two numbers a pipe had before it was closed again.
TEST(JobserverProbe, ReadsMakeflags) {
  int fds[2];
  // The rows below are built from these two numbers; if pipe fails the array is unset, so the test
  // has to stop here.
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  // The descriptor pair in the "read,write" form that --jobserver-auth= takes.
  const std::string closed = std::to_string(fds[0]) + "," + std::to_string(fds[1]);
  struct env_case {
    // The first entry also serves as the label of a failed row, so the list must not be empty.
    std::vector<std::string> env;
    // A std::string, unlike probe_case::out, because two rows put the descriptor numbers into the
    // expected text at run time.
    std::string out;
  };
  // In the closed-descriptor rows both numbers are still reported, and skipped holds MAKEFLAGS
  // without the jobserver element. The blanks around that element remain: "-j4
  // --jobserver-auth=N,M y" becomes "-j4  y" with two blanks, and at the end of the string one
  // trailing blank is left. A fifo path ends at the next blank, so "fifo:/tmp/x y" gives /tmp/x,
  // and both descriptors stay -1.
  const std::vector<env_case> cases = {
      {{"MAKEFLAGS"},
       "active: 0\nerror: \"jobserver is not available: %<MAKEFLAGS%> environment variable is "
       "unset\"\nskipped: \"\"\nread_fd: -1\nwrite_fd: -1\nfifo: \"\"\n"},
      {{"MAKEFLAGS=-j4"},
       "active: 0\nerror: \"jobserver is not available: %<--jobserver-auth=%> is not present in "
       "%<MAKEFLAGS%>\"\nskipped: \"\"\nread_fd: -1\nwrite_fd: -1\nfifo: \"\"\n"},
      {{"MAKEFLAGS=-j4 --jobserver-auth=fifo:/tmp/x y"},
       "active: 1\nerror: \"\"\nskipped: \"\"\nread_fd: -1\nwrite_fd: -1\nfifo: \"/tmp/x\"\n"},
      // Only the last occurrence counts.
      {{"MAKEFLAGS=--jobserver-auth=fifo:/a -j2 --jobserver-auth=fifo:/b"},
       "active: 1\nerror: \"\"\nskipped: \"\"\nread_fd: -1\nwrite_fd: -1\nfifo: \"/b\"\n"},
      {{"MAKEFLAGS=-j4 --jobserver-auth=" + closed + " y"},
       "active: 0\nerror: \"jobserver is not available: cannot access %<--jobserver-auth=%> file "
       "descriptors\"\nskipped: \"MAKEFLAGS=-j4  y\"\nread_fd: " +
           std::to_string(fds[0]) + "\nwrite_fd: " + std::to_string(fds[1]) + "\nfifo: \"\"\n"},
      {{"MAKEFLAGS=-j4 --jobserver-auth=" + closed},
       "active: 0\nerror: \"jobserver is not available: cannot access %<--jobserver-auth=%> file "
       "descriptors\"\nskipped: \"MAKEFLAGS=-j4 \"\nread_fd: " +
           std::to_string(fds[0]) + "\nwrite_fd: " + std::to_string(fds[1]) + "\nfifo: \"\"\n"},
      // Neither a pipe nor numbers: nothing to leave out.
      {{"MAKEFLAGS=-j4 --jobserver-auth=what y"},
       "active: 0\nerror: \"jobserver is not available: cannot access %<--jobserver-auth=%> file "
       "descriptors\"\nskipped: \"\"\nread_fd: -1\nwrite_fd: -1\nfifo: \"\"\n"},
  };
  for (const env_case &c : cases) {
    run_result r = probe({"jobserver"}, c.env);
    EXPECT_EQ(r.out, c.out) << c.env[0];
    // An unavailable jobserver is an answer, not a failure: its message is part of the normal
    // output, the error text stays empty and the status is 0.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

} // namespace
