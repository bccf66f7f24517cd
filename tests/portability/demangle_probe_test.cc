// The demangler's subcommands of wox-probe, run as a separate program with
// names from the command line and from standard input.
#include "demangle-print-cases.h"
#include "repeated-text.h"
#include "scratch-directory.h"

#include "../probe/probe-run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct probe_output {
  int status = -1;
  std::string out;
};

// Runs "wox-probe WORDS < INPUT" through the shell; WORDS are quoted by the
// caller.
probe_output run_probe(const std::string &words, const std::string &input = "") {
  scratch_directory dir;
  std::string in = dir.write("in", input);
  std::string command =
      std::string("'") + WOX_PROBE_PATH + "' " + words + " < '" + in + "' 2>'" + dir / "err" + "'";
  probe_output run;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char chunk[256];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    run.out.append(chunk, n);
  int status = pclose(pipe);
  if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  return run;
}

TEST(DemangleProbe, ParseFromArguments) {
  probe_output all = run_probe("demangle-parse _ZN3FooC2Ev '_ZGr5_a$Sb' _Z3foov.isra.0.cold");
  EXPECT_EQ(all.out, "parsed\nparsed\nparsed\n");
  EXPECT_EQ(all.status, 0);
  probe_output some = run_probe("demangle-parse _Z1fvX _Z1fv _ZN3FooD3Ev");
  EXPECT_EQ(some.out, "failed\nparsed\nfailed\n");
  EXPECT_EQ(some.status, 1);
}

TEST(DemangleProbe, ParseOptionsInDecimalAndHexadecimal) {
  EXPECT_EQ(run_probe("demangle-parse --options=0 _Z1fvX").out, "parsed\n");
  EXPECT_EQ(run_probe("demangle-parse --options=16 Pi").out, "parsed\n");
  EXPECT_EQ(run_probe("demangle-parse --options=0x11 Pi _GLOBAL__I_main").out, "parsed\nparsed\n");
  EXPECT_EQ(run_probe("demangle-parse Pi").out, "failed\n");
}

TEST(DemangleProbe, ParseFromStandardInput) {
  // Only the trailing newline goes; an empty line is the empty name, which
  // is refused without types_too and read (and fails) with it.
  probe_output lines = run_probe("demangle-parse", "_ZN3FooC2Ev\n\n_Z1fv\n_Z1fvX");
  EXPECT_EQ(lines.out, "parsed\nfailed\nparsed\nfailed\n");
  EXPECT_EQ(lines.status, 1);
  probe_output spaces = run_probe("demangle-parse --options=0", "_Z1fv \n");
  EXPECT_EQ(spaces.out, "parsed\n");
  EXPECT_EQ(run_probe("demangle-parse", "").out, "");
  EXPECT_EQ(run_probe("demangle-parse", "").status, 0);
}

// A line is taken whole: one that holds a NUL byte is no mangled name, not
// the name before the NUL.
TEST(DemangleProbe, LineWithNulFailsWhole) {
  using namespace std::string_literals;
  const std::string lines = "_ZN3FooC2Ev\0x\n_ZN3FooC2Ev\n"s;
  probe_output demangled = run_probe("demangle", lines);
  EXPECT_EQ(demangled.out, "\\failed\nFoo::Foo()\n");
  EXPECT_EQ(demangled.status, 1);
  EXPECT_EQ(run_probe("demangle --chunks", lines).out, "\\failed\nchunks\nFoo::Foo()\nchunks 10\n");
  EXPECT_EQ(run_probe("demangle --renders=2", lines).out,
            "\\failed\n\\failed\nFoo::Foo()\nFoo::Foo()\n");
  probe_output parsed = run_probe("demangle-parse", lines);
  EXPECT_EQ(parsed.out, "failed\nparsed\n");
  EXPECT_EQ(parsed.status, 1);
  EXPECT_EQ(run_probe("structor-kinds", lines).out, "0 0\n2 0\n");
}

// Output that cannot be written is a failure of its own (status 2), not a
// success nor a failed name.
TEST(DemangleProbe, LostOutputFails) {
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  for (const char *words :
       {"demangle _Z1fv", "demangle --chunks _Z1fv", "demangle --renders=2 _Z1fv",
        "demangle _Z1fT_", "demangle-parse _Z1fv", "structor-kinds _ZN3FooC2Ev"}) {
    probe_output run = run_probe(std::string(words) + " >/dev/full");
    EXPECT_EQ(run.status, 2) << words;
  }
}

TEST(DemangleProbe, StructorKinds) {
  probe_output args = run_probe("structor-kinds _ZN3FooC2Ev _ZN3FooD0Ev _ZN3FooD3Ev _Z1fv");
  EXPECT_EQ(args.out, "2 0\n0 1\n0 0\n0 0\n");
  EXPECT_EQ(args.status, 0);
  probe_output lines = run_probe("structor-kinds", "_ZN3FooC1Ev\n_ZN3FooD2Ev\n");
  EXPECT_EQ(lines.out, "1 0\n0 3\n");
}

TEST(DemangleProbe, MisuseExitsWithTwo) {
  for (const char *words : {"demangle-parse --options=x _Z1fv", "demangle-parse --options=",
                            "demangle-parse --options=-1 _Z1fv", "demangle-parse --verbose _Z1fv",
                            "demangle-parse --options=0x100000000 _Z1fv"}) {
    probe_output run = run_probe(words);
    EXPECT_EQ(run.status, 2) << words;
    EXPECT_EQ(run.out, "") << words;
  }
}

TEST(DemangleProbe, DemangleFromArgumentsAndStandardInput) {
  probe_output args = run_probe("demangle _Z1fv '_ZNKSt6vectorIiSaIiEE4sizeEv' _ZTV3Foo");
  EXPECT_EQ(args.out,
            "f()\nstd::vector<int, std::allocator<int> >::size() const\nvtable for Foo\n");
  EXPECT_EQ(args.status, 0);
  probe_output lines = run_probe("demangle", "_Z1fT_\n_ZN3FooC2Ev\n_Z1fvX\n");
  EXPECT_EQ(lines.out, "\\failed\nFoo::Foo()\n\\failed\n");
  EXPECT_EQ(lines.status, 1);
  probe_output none = run_probe("demangle", "");
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.status, 0);
}

// Every printed form of the library's tables, through "demangle WORDS": one
// run per option word, the names on standard input, each line expected
// LINES_PER_NAME times.
void expect_every_printed_form(const std::string &words, size_t lines_per_name) {
  std::map<int, std::pair<std::string, std::string>> runs;
  for (demangle_print_cases::case_list cases : demangle_print_cases::all_cases) {
    for (const demangle_print_cases::print_case &c : cases) {
      auto &[input, expected] = runs[c.options];
      input += std::string(c.name) + "\n";
      expected += repeat(std::string(c.text ? c.text : "\\failed") + "\n", lines_per_name);
    }
  }
  for (const auto &[options, run] : runs) {
    probe_output probe =
        run_probe("demangle " + words + " --options=" + std::to_string(options), run.first);
    EXPECT_EQ(probe.out, run.second) << words << " options " << options;
  }
}

TEST(DemangleProbe, DemangleReproducesEveryPrintedForm) {
  expect_every_printed_form("", 1);
}

TEST(DemangleProbe, DemangleOptionsJavaAndEscapes) {
  EXPECT_EQ(run_probe("demangle --options=0 _Z1fvX").out, "f\n");
  EXPECT_EQ(run_probe("demangle --options=0x11 Pi").out, "int*\n");
  EXPECT_EQ(run_probe("demangle --options=0x400b _Z1fSs").out,
            "f(std::basic_string<char, std::char_traits<char>, std::allocator<char> >)\n");
  EXPECT_EQ(run_probe("demangle --java _Z1fP6JArrayIiE").out, "f(int[])\n");
  // Control characters, DEL and the backslash are escaped; a text of the
  // failure line's shape cannot arise.
  EXPECT_EQ(run_probe("demangle --java _Z8__U005C_v _Z8__U000A_v _Z8__U007F_v _Z8__U007E_v").out,
            "\\x5c()\n\\x0a()\n\\x7f()\n~()\n");
}

TEST(DemangleProbe, DemangleChunks) {
  probe_output small = run_probe("demangle --chunks _Z1fv _Z1fT_");
  EXPECT_EQ(small.out.substr(0, small.out.find("\\failed")), "f()\nchunks 3\n");
  EXPECT_EQ(small.status, 1);
  std::string long_name = "_Z1fI252" + repeat("a", 252) + "1bE";
  probe_output flushed = run_probe("demangle --chunks", long_name + "\n_Z1fvX\n");
  EXPECT_EQ(flushed.out, "f<" + repeat("a", 252) + ", b>\nchunks 254 4\n\\failed\nchunks\n");
  probe_output java = run_probe("demangle --chunks --java _ZN3foo3barEv");
  EXPECT_EQ(java.out, "foo.bar()\nchunks 9\n");
}

// Each name read once and printed three times: every row of the library's
// tables gives its text on all three lines.
TEST(DemangleProbe, RendersRepeatEveryPrintedForm) {
  expect_every_printed_form("--renders=3", 3);
}

TEST(DemangleProbe, RendersFromArguments) {
  probe_output packs = run_probe("demangle --renders=2 _Z1fIJidEEvDpT_ _Z1fIRiOiEvOT_RT0_");
  EXPECT_EQ(packs.out, "void f<int, double>(int, double)\nvoid f<int, double>(int, double)\n"
                       "void f<int&, int&&>(int&, int&)\nvoid f<int&, int&&>(int&, int&)\n");
  EXPECT_EQ(packs.status, 0);
  // A name that does not read, or whose tree does not print, fails every
  // line; escapes are those of a single print.
  probe_output mixed = run_probe("demangle --renders=2 _Z1fvX _Z1fT_ _Z1fv");
  EXPECT_EQ(mixed.out, "\\failed\n\\failed\n\\failed\n\\failed\nf()\nf()\n");
  EXPECT_EQ(mixed.status, 1);
  probe_output java = run_probe("demangle --java --renders=1 _Z8__U005C_v");
  EXPECT_EQ(java.out, "\\x5c()\n");
  probe_output once = run_probe("demangle --renders=1 --options=0", "_Z1fvX\n");
  EXPECT_EQ(once.out, "f\n");
  EXPECT_EQ(once.status, 0);
}

TEST(DemangleProbe, DemangleMisuseExitsWithTwo) {
  for (const char *words :
       {"demangle --options=x _Z1fv", "demangle --options= _Z1fv", "demangle --verbose _Z1fv",
        "demangle --options=0x100000000", "demangle --renders=0 _Z1fv", "demangle --renders= _Z1fv",
        "demangle --renders=x _Z1fv", "demangle --renders=-1 _Z1fv",
        "demangle --renders=1001 _Z1fv", "demangle --renders=2 --chunks _Z1fv"}) {
    probe_output run = run_probe(words);
    EXPECT_EQ(run.status, 2) << words;
    EXPECT_EQ(run.out, "") << words;
  }
}

// Back-references share subtrees: each name passes the previous one twice
// as its arguments, so the text doubles per level.
std::string doubling_name(int levels) {
  auto candidate = [](int index) {
    const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string id;
    for (int n = index; n > 0; n /= 36)
      id.insert(id.begin(), digits[n % 36]);
    return "S" + (index == 0 ? std::string("0") : id) + "_";
  };
  std::string name = "_Z1f1A1BIS_S_E";
  for (int level = 2; level <= levels; ++level)
    name += "S0_I" + candidate(level - 1) + candidate(level - 1) + "E";
  return name;
}

std::string doubling_text(int levels) {
  std::string text = "f(A";
  std::string previous = "A";
  for (int level = 1; level <= levels; ++level) {
    std::string next = "B<" + previous + ", " + previous + (previous.back() == '>' ? " >" : ">");
    text += ", " + next;
    previous = std::move(next);
  }
  return text + ")";
}

// Bounds of the printer's work, end to end: a generous CTest timeout
// catches a hang, nothing here is timed.
TEST(DemangleProbe, DemangleBounds) {
  EXPECT_EQ(run_probe("demangle " + doubling_name(3)).out, doubling_text(3) + "\n");
  // About a megabyte of text from a short name still prints.
  std::string megabyte = doubling_text(16);
  ASSERT_GT(megabyte.size(), 800000u);
  EXPECT_EQ(run_probe("demangle", doubling_name(16) + "\n").out, megabyte + "\n");
  // Forty levels would print terabytes; the budget ends them.
  probe_output doubled = run_probe("demangle", doubling_name(40) + "\n");
  EXPECT_EQ(doubled.out, "\\failed\n");
  EXPECT_EQ(doubled.status, 1);
  // A suffix operator holds its operand twice; the pack search looks at
  // each node once, so a long chain prints.
  const size_t links = 300;
  std::string chain = repeat("(", links - 1) + "{parm#1}++" + repeat(")++", links - 1);
  std::string suffixes = "_Z1fIJiEEvDpDT" + repeat("pp", links) + "fp_E";
  EXPECT_EQ(run_probe("demangle", suffixes + "\n").out,
            "void f<int>((decltype (" + chain + "))...)\n");
  // Deep names of several megabytes fail, in the reader or the printer.
  std::string deep = "_Z1f" + repeat("P", size_t(3) << 20) + "i\n" + "_Z1f" +
                     repeat("A1_", size_t(1) << 20) + "i\n" + "_Z1f" +
                     repeat("N1AI", size_t(1) << 19) + "i\n";
  EXPECT_EQ(run_probe("demangle --options=0x40001", deep).out, "\\failed\n\\failed\n\\failed\n");
}

// Tens of thousands of references to a template parameter, each written out
// anew, beside a thousand template instances (in the parameter lists of
// function pointers, so that no list nests too deep to print): the saved
// scopes are found through an index, and their copies take the memory they
// use, not saved scopes times instances (a gigabyte here), so the name
// prints within half a gigabyte of address space.
TEST(DemangleProbe, ManySavedScopesInManyInstances) {
  auto pointer = [](const std::string &mangled, const std::string &printed, int count) {
    return std::pair("PFv" + repeat(mangled, size_t(count)) + "E",
                     "void (*)(" + printed + repeat(", " + printed, size_t(count - 1)) + ")");
  };
  auto [instances, instances_text] = pointer("1AIiE", "A<int>", 55);
  auto [references, references_text] = pointer("RT_", "int&", 200);
  std::string name = "_Z1fIiEv" + repeat(instances, 20) + repeat(references, 330);
  std::string text = "void f<int>(" + instances_text + repeat(", " + instances_text, 19) +
                     repeat(", " + references_text, 330) + ")";
  ::probe_run::address_space_limit limit(rlim_t(512) << 20);
  probe_output run = run_probe("demangle --options=0x40001", name + "\n");
  EXPECT_EQ(run.out, text + "\n");
  EXPECT_EQ(run.status, 0);
}

} // namespace
