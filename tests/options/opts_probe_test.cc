// End-to-end tests of decoding and handling through the probe subcommands,
// byte for byte, diagnostics included.
#include "../probe/probe-run.h"

#include <gtest/gtest.h>

namespace {

using probe_run::run_probe;
using probe_run::run_result;

// One run of the probe and what it must give. The first argument is the subcommand. out and err
// are plain pointers, so a string built by a test must be a named variable that outlives the
// expect_probe call.
struct probe_case {
  std::vector<std::string> args;
  const char *out;
  const char *err;
  int status;
};

// The probe's diagnostics, uncoloured whatever the environment says.
run_result probe(const std::vector<std::string> &args) {
  // Each run gets a new, empty directory, so no file can carry over from one run to the next.
  scratch_directory dir;
  return run_probe(dir, args, {"TERM=dumb", "WOX_COLORS", "WOX_URLS", "TERM_URLS", "COLUMNS"});
}

void expect_probe(const probe_case &c) {
  run_result r = probe(c.args);
  // The arguments joined by blanks label each check; without them a failure in a table of cases
  // would not show which one failed.
  std::string what;
  for (const std::string &a : c.args)
    what += a + " ";
  EXPECT_EQ(r.out, c.out) << what;
  EXPECT_EQ(r.err, c.err) << what;
  EXPECT_EQ(r.status, c.status) << what;
}

// The decode output: "decoded N", the lines, "pruned N", the lines.
std::string decode_output(const std::vector<std::string> &decoded,
                          const std::vector<std::string> &pruned) {
  // The counts come from the sizes of the lists, so a test cannot state a count that disagrees
  // with its lines. Two decoded lines and one pruned line give "decoded 2", the two lines, "pruned
  // 1" and the one line.
  std::string out = "decoded " + std::to_string(decoded.size()) + "\n";
  for (const std::string &line : decoded)
    out += line + "\n";
  out += "pruned " + std::to_string(pruned.size()) + "\n";
  for (const std::string &line : pruned)
    out += line + "\n";
  return out;
}

// Entry 0 of both arrays is the program name, which takes no part in pruning. Its index is part of
// the text because it is 0 in both.
const char *const program_line = "0 SPECIAL_PROGRAM_NAME arg=\"wox-probe\" value=1 mask=0x0 "
                                 "errors=none canonical=[\"wox-probe\"] text=\"wox-probe\" "
                                 "warning=null";

TEST(OptsProbe, DecodeShowsBothArrays) {
  // The index is left out of these strings and put in front where the arrays are built, because
  // pruning renumbers what follows a dropped entry.
  const std::string no_unused = " -Wunused arg=null value=0 mask=0x0 errors=WRONG_LANGUAGE "
                                "canonical=[\"-Wno-unused\"] text=\"-Wno-unused\" warning=null";
  // Two arguments, "--std" and "c++17", make one entry: canonical holds the joined spelling, text
  // what the user typed.
  const std::string std17 = " -std=c++17 arg=null value=1 mask=0x0 errors=WRONG_LANGUAGE "
                            "canonical=[\"-std=c++17\"] text=\"--std c++17\" warning=null";
  const std::string no_all = " -Wall arg=null value=0 mask=0x0 errors=WRONG_LANGUAGE "
                             "canonical=[\"-Wno-all\"] text=\"-Wno-all\" warning=null";
  const std::string o = " -o arg=null value=1 mask=0x0 errors=MISSING_ARGUMENT canonical=[\"-o\"] "
                        "text=\"-o\" warning=null";
  // -Wno-all cancels the earlier -Wall, so pruning drops entry 3, and -Wno-all moves from 4 to 3
  // and -o from 5 to 4. The entries before it keep their numbers.
  std::string out = decode_output(
      {program_line, "1" + no_unused, "2" + std17,
       "3 -Wall arg=null value=1 mask=0x0 errors=WRONG_LANGUAGE canonical=[\"-Wall\"] "
       "text=\"-Wall\" warning=null",
       "4" + no_all, "5" + o},
      {program_line, "1" + no_unused, "2" + std17, "3" + no_all, "4" + o});
  // Decoding only records errors in the entries. Wrong-language options and the -o without its
  // argument therefore leave standard error empty and the status 0.
  expect_probe({{"decode", "driver", "-Wno-unused", "--std", "c++17", "-Wall", "-Wno-all", "-o"},
                out.c_str(),
                "",
                0});
}

TEST(OptsProbe, DecodeErrorsAndEnumerationLists) {
  // Bad values stay in the list with their error, next to good ones: the set full,none keeps its
  // mask 0x3 and is flagged BAD_ENUM_SET. The plain file name becomes an entry of its own kind.
  const std::vector<std::string> lines = {
      program_line,
      "1 -fcf-protection= arg=\"full,none\" value=1 mask=0x3 errors=BAD_ENUM_SET "
      "canonical=[\"-fcf-protection=full,none\"] text=\"-fcf-protection=full,none\" "
      "warning=null",
      "2 -fsanitize-coverage= arg=\"trace-pc\" value=1 mask=0x1 errors=none "
      "canonical=[\"-fsanitize-coverage=trace-pc\"] text=\"-fsanitize-coverage=trace-pc\" "
      "warning=null",
      "3 -fdiagnostics-color= arg=\"foo\" value=1 mask=0x0 errors=BAD_ENUM "
      "canonical=[\"-fdiagnostics-color=foo\"] text=\"-fdiagnostics-color=foo\" warning=null",
      "4 SPECIAL_INPUT_FILE arg=\"x.c\" value=1 mask=0x0 errors=none canonical=[\"x.c\"] "
      "text=\"x.c\" warning=null"};
  // No option here cancels another, so pruning must return the same lines under the same numbers.
  std::string out = decode_output(lines, lines);
  expect_probe({{"decode", "common", "-fcf-protection=full,none", "-fsanitize-coverage=trace-pc",
                 "-fdiagnostics-color=foo", "x.c"},
                out.c_str(),
                "",
                0});
}

TEST(OptsProbe, HandlingReportsDecodingErrors) {
  // Options with a decoding error print no "handled" line, and the run goes on to the next option,
  // so one case can collect several reports. An empty element, as in branch,,return, is looked up
  // like any other and reported as the unknown level ''. The spelling hint appears only for a near
  // miss: "alwys" gets one, "foo" does not. In the margin case 100 is the last value accepted, so
  // 101 is refused just like 2147483647.
  const probe_case cases[] = {
      {{"handle", "common", "-fcf-protection=full,none", "-fcf-protection=branch,branch",
        "-fcf-protection=branch,,return"},
       "",
       "wox-probe: error: invalid argument in option '-fcf-protection=full,none'\n"
       "wox-probe: note: 'full' is mutually exclusive with 'none' and cannot be specified "
       "together\n"
       "wox-probe: error: invalid argument in option '-fcf-protection=branch,branch'\n"
       "wox-probe: note: 'branch' specified multiple times in the same option\n"
       "wox-probe: error: unknown Control-Flow Protection Level ''\n"
       "wox-probe: note: valid arguments to '-fcf-protection=' are: branch check full none "
       "return\n",
       1},
      // The rescan names the first occurrence of the repeated set, even when
      // other elements lie between.
      {{"handle", "common", "-fcf-protection=none,branch,full"},
       "",
       "wox-probe: error: invalid argument in option '-fcf-protection=none,branch,full'\n"
       "wox-probe: note: 'none' is mutually exclusive with 'full' and cannot be specified "
       "together\n",
       1},
      {{"handle", "common,driver", "-fdiagnostics-color=foo", "-fdiagnostics-color=alwys"},
       "",
       "wox-probe: error: unrecognized argument in option '-fdiagnostics-color=foo'\n"
       "wox-probe: note: valid arguments to '-fdiagnostics-color=' are: always auto never\n"
       "wox-probe: error: unrecognized argument in option '-fdiagnostics-color=alwys'\n"
       "wox-probe: note: valid arguments to '-fdiagnostics-color=' are: always auto never; did "
       "you mean 'always'?\n",
       1},
      {{"handle", "driver", "-o"}, "", "wox-probe: error: missing filename after '-o'\n", 1},
      {{"handle", "common", "-fbogus", "-fno-diagnostics-color=never", "-fmax-errors=x"},
       "",
       "wox-probe: error: unrecognized command-line option '-fbogus'\n"
       "wox-probe: error: unrecognized command-line option '-fno-diagnostics-color=never'\n"
       "wox-probe: error: argument to '-fmax-errors=' should be a non-negative integer\n",
       1},
      {{"handle", "common,C++", "-fkeep-inline-dllexport", "-fhandle-exceptions"},
       "handled -fexceptions\n",
       "wox-probe: error: command-line option '-fkeep-inline-dllexport' is not supported by "
       "this configuration\n"
       "wox-probe: warning: '-fhandle-exceptions' has been renamed '-fexceptions' (and is now "
       "on by default)\n",
       1},
      {{"handle", "common", "-Wstack-usage=3kb", "--param=max-combine-insns=0"},
       "",
       "wox-probe: error: argument to '-Wstack-usage=' should be a non-negative integer "
       "optionally followed by a size unit\n"
       "wox-probe: error: argument to '--param=max-combine-insns=' is not between 1 and "
       "1048576\n",
       1},
      // The margin is bounded where it is read: a wider one only repeats
      // blanks on every quoted row.
      {{"handle", "common", "-fdiagnostics-minimum-margin-width=100",
        "-fdiagnostics-minimum-margin-width=101", "-fdiagnostics-minimum-margin-width=2147483647"},
       "handled -fdiagnostics-minimum-margin-width=100\n",
       "wox-probe: error: argument to '-fdiagnostics-minimum-margin-width=' is not between 0 "
       "and 100\n"
       "wox-probe: error: argument to '-fdiagnostics-minimum-margin-width=' is not between 0 "
       "and 100\n",
       1},
  };
  for (const probe_case &c : cases)
    expect_probe(c);
}

TEST(OptsProbe, HandlingStoresValuesAndImplies) {
  // Words after "::" are options to show once all handling is done. A show line gives the stored
  // value, then "explicit" if the user set it or "-" if not. Implied values show "-", as
  // -funroll-loops does, but options that -fdiagnostics-plain-output stands for show "explicit". A
  // deferred option shows how many entries the list holds: -fcall-saved- and -fcall-used- share
  // one list, hence 2. A "handled" line does not mean the value was kept: -fmax-errors=3000000000
  // prints one and the field stays 0. An option for another language is printed as wrong-language
  // and leaves the status 0.
  const probe_case cases[] = {
      // A removed option warns in its positive form only.
      {{"handle", "common", "-fmudflap", "-fno-mudflap"},
       "",
       "wox-probe: warning: switch '-fmudflap' is no longer supported\n",
       0},
      // Int rows refuse values above 2147483647 and keep their old value;
      // wide rows store them.
      {{"handle", "common,C++", "-fmax-errors=3000000000", "-fconstexpr-ops-limit=3000000000",
        "::", "-fmax-errors=", "-fconstexpr-ops-limit="},
       "handled -fmax-errors=3000000000\n"
       "handled -fconstexpr-ops-limit=3000000000\n"
       "show -fmax-errors= 0 -\n"
       "show -fconstexpr-ops-limit= 3000000000 explicit\n",
       "wox-probe: error: argument to '-fmax-errors=' is bigger than 2147483647\n",
       1},
      // Implied options follow their own implications; an explicit setting
      // survives whichever order it comes in.
      {{"handle", "common", "-funroll-all-loops", "-fno-web", "::", "-funroll-loops",
        "-frename-registers", "-fweb"},
       "handled -funroll-all-loops\n"
       "handled -funroll-loops\n"
       "handled -frename-registers\n"
       "handled -fweb\n"
       "handled -fno-web\n"
       "show -funroll-loops 1 -\n"
       "show -frename-registers 1 -\n"
       "show -fweb 0 explicit\n",
       "",
       0},
      {{"handle", "common,C", "-Wno-sign-compare", "-Wunused", "::", "-Wsign-compare",
        "-Wunused-parameter", "-Wunused-but-set-parameter=", "-Wunused-variable"},
       "handled -Wno-sign-compare\n"
       "handled -Wunused\n"
       "handled -Wunused-but-set-parameter=\n"
       "handled -Wunused-but-set-variable=\n"
       "handled -Wunused-function\n"
       "handled -Wunused-label\n"
       "handled -Wunused-local-typedefs\n"
       "handled -Wno-unused-parameter\n"
       "handled -Wunused-value\n"
       "handled -Wunused-variable\n"
       "show -Wsign-compare 0 explicit\n"
       "show -Wunused-parameter 0 -\n"
       "show -Wunused-but-set-parameter= 0 -\n"
       "show -Wunused-variable 1 -\n",
       "",
       0},
      // Colour and URL settings move to the front; only the last counts.
      {{"handle", "common,driver", "-fPIC", "-fpic", "-fdiagnostics-color=always",
        "-fdiagnostics-plain-output", "-fdiagnostics-color=auto", "::", "-fpic",
        "-fdiagnostics-color=", "-fdiagnostics-urls=", "-fdiagnostics-show-caret", "-fcall-saved-",
        "-o", "-Wnope"},
       "handled -fdiagnostics-color=auto\n"
       "handled -fdiagnostics-urls=never\n"
       "handled -fpic\n"
       "handled -fno-diagnostics-show-caret\n"
       "handled -fno-diagnostics-show-line-numbers\n"
       "handled -fdiagnostics-path-format=separate-events\n"
       "handled -fdiagnostics-text-art-charset=none\n"
       "handled -fno-diagnostics-show-event-links\n"
       "handled -fno-diagnostics-show-nesting\n"
       "show -fpic 1 explicit\n"
       "show -fdiagnostics-color= 2 explicit\n"
       "show -fdiagnostics-urls= 0 explicit\n"
       "show -fdiagnostics-show-caret 0 explicit\n"
       "show -fcall-saved- deferred 0 -\n"
       "show -o null -\n"
       "show -Wnope unknown\n",
       "",
       0},
      {{"handle", "common", "-fcall-saved-x1", "-fcall-used-x2", "-D", "X", "::", "-fcall-saved-",
        "-D"},
       "handled -fcall-saved-x1\n"
       "handled -fcall-used-x2\n"
       "wrong-language -D X\n"
       "show -fcall-saved- deferred 2 explicit\n"
       "show -D none -\n",
       "",
       0},
      // The probe has no SARIF outputs: both SARIF formats are refused
      // with the option's own text, and text still works.
      {{"handle", "C,common", "-fdiagnostics-format=sarif-file",
        "-fdiagnostics-format=sarif-stderr", "-fdiagnostics-format=text"},
       "handled -fdiagnostics-format=sarif-file\n"
       "handled -fdiagnostics-format=sarif-stderr\n"
       "handled -fdiagnostics-format=text\n",
       "wox-probe: error: '-fdiagnostics-format=sarif-file': format 'sarif' is not available in "
       "this program\n"
       "wox-probe: error: '-fdiagnostics-format=sarif-stderr': format 'sarif' is not available in "
       "this program\n",
       1},
      // Input files, "-" among them, are passed over without a word.
      {{"handle", "C,common", "x.c", "-Wall", "-", "-fno-web", "y.c", "::", "-Wall", "-fweb"},
       "handled -Wall\n"
       "handled -fno-web\n"
       "show -Wall 1 explicit\n"
       "show -fweb 0 explicit\n",
       "",
       0},
  };
  for (const probe_case &c : cases)
    expect_probe(c);
}

TEST(OptsProbe, OptimizationLevels) {
  // The order is a contract with the cases below, where the n-th number in values belongs to the
  // n-th option here. A new option needs a number at the same place in every case.
  const char *shows[] = {"-ftree-ccp",
                         "-ftree-dse",
                         "-fvect-cost-model=",
                         "-fomit-frame-pointer",
                         "-fschedule-insns",
                         "--param=max-combine-insns=",
                         "--param=max-fields-for-field-sensitive=",
                         "--param=min-crossjump-insns="};
  // The last level on the line decides, and it also resets the size and debug marks: -Os then -O2
  // gives size=0 and the plain -O2 values. Numbers above 255 are held at 255 and get the same
  // values as -O3. A level that cannot be read is reported and the one before it stays, so -O2
  // -Oabc is still level 2. -Og turns on -ftree-ccp as -O does but leaves -ftree-dse off, and sets
  // max-combine-insns to 2 unless the user gave a number.
  const struct {
    std::vector<std::string> options;
    const char *level;
    const char *values; // of SHOWS in order
    const char *err;
  } cases[] = {
      {{}, "level=0 size=0 fast=0 debug=0", "0 0 0 0 0 0 0 0", ""},
      {{"-O"}, "level=1 size=0 fast=0 debug=0", "1 1 0 0 0 0 0 0", ""},
      {{"-O3", "-O0"}, "level=0 size=0 fast=0 debug=0", "0 0 0 0 0 0 0 0", ""},
      {{"-Os", "-O2"}, "level=2 size=0 fast=0 debug=0", "1 1 -3 0 0 0 100 0", ""},
      {{"-Os"}, "level=2 size=1 fast=0 debug=0", "1 1 -3 0 0 0 100 1", ""},
      {{"-Oz"}, "level=2 size=2 fast=0 debug=0", "1 1 -3 0 0 0 100 1", ""},
      {{"-Og"}, "level=1 size=0 fast=0 debug=1", "1 0 0 0 0 2 0 0", ""},
      {{"-O3"}, "level=3 size=0 fast=0 debug=0", "1 1 -1 0 1 0 100 0", ""},
      {{"-Ofast"}, "level=3 size=0 fast=1 debug=0", "1 1 -1 0 1 0 100 0", ""},
      {{"-O999"}, "level=255 size=0 fast=0 debug=0", "1 1 -1 0 1 0 100 0", ""},
      // Too large for 64 bits: still above 255, not level 0.
      {{"-O99999999999999999999999"}, "level=255 size=0 fast=0 debug=0", "1 1 -1 0 1 0 100 0", ""},
      {{"-O2", "-Oabc"},
       "level=2 size=0 fast=0 debug=0",
       "1 1 -3 0 0 0 100 0",
       "wox-probe: error: argument to '-O' should be a non-negative integer, 'g', 's', 'z' or "
       "'fast'\n"},
      // Input files among the options change nothing.
      {{"x.c", "-Os", "-", "-O2", "y.c"},
       "level=2 size=0 fast=0 debug=0",
       "1 1 -3 0 0 0 100 0",
       ""},
      // A user's setting wins over the follow-ups.
      {{"-Og", "--param=max-combine-insns=5"},
       "level=1 size=0 fast=0 debug=1",
       "1 0 0 0 0 5 0 0",
       ""},
  };
  for (const auto &c : cases) {
    // The final command line is the subcommand, the mask, the options of the case, "::" and then
    // the shown options, which the loop below appends while it builds the matching output.
    std::vector<std::string> args = {"optimize", "common,target"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("::");
    std::string out = std::string("optimize ") + c.level + "\n";
    std::string values = c.values;
    for (const char *show : shows) {
      args.push_back(show);
      // Takes one number off the front of values per round. From "1 1 -3" it takes "1" and leaves
      // "1 -3". In the last round there is no blank: substr then returns the whole rest, and
      // values becomes empty.
      size_t blank = values.find(' ');
      std::string value = values.substr(0, blank);
      values = blank == std::string::npos ? "" : values.substr(blank + 1);
      // Values that come from a level are not marked explicit; only the --param the user typed is.
      // The size test must stand before options[1] is read, because some cases have one option or
      // none. It is not enough alone: "-Os", "-O2" also has two options, and the prefix test rules
      // it out.
      bool set = std::string(show) == "--param=max-combine-insns=" && c.options.size() == 2 &&
                 c.options[1].starts_with("--param");
      out += std::string("show ") + show + " " + value + (set ? " explicit\n" : " -\n");
    }
    // An expected report also means status 1; the two are tied here so that the cases need not
    // state both.
    expect_probe({args, out.c_str(), c.err, *c.err ? 1 : 0});
  }
}

TEST(OptsProbe, CommandLineAndProducer) {
  // Only some options are recorded. Warnings, dumps, output names, include folders, diagnostic
  // settings and input files are dropped, and -flto=4 loses its number. Of the macros just
  // _FORTIFY_SOURCE is kept, and the name must match in full: -DX, -D_FORTIFY_SOURCEX and
  // -U_FORTIFY_SOURCE=1 are left out. With nothing recorded, the producer string keeps the blank
  // before its closing bracket.
  const probe_case cases[] = {
      {{"command-line", "common,driver,C", "-O2", "-DX", "-D_FORTIFY_SOURCE=2", "-Wall",
        "-fdump-tree-all", "-flto=4", "-g", "-D_FORTIFY_SOURCEX", "-U_FORTIFY_SOURCE",
        "-U_FORTIFY_SOURCE=1", "-o", "x.o", "-fdiagnostics-color=always", "-isystem", "d",
        "file.c"},
       "recorded: [-O2 -D_FORTIFY_SOURCE=2 -flto -g -U_FORTIFY_SOURCE]\n"
       "producer: [C++ 17.0.0 20260621 (experimental) -O2 -D_FORTIFY_SOURCE=2 -flto -g "
       "-U_FORTIFY_SOURCE]\n",
       "",
       0},
      {{"command-line", "driver"},
       "recorded: []\nproducer: [C++ 17.0.0 20260621 (experimental) ]\n",
       "",
       0},
  };
  for (const probe_case &c : cases)
    expect_probe(c);
}

TEST(OptsProbe, MaskWords) {
  // One unknown word spoils the whole mask even next to a good one, and nothing is decoded. Status
  // 2 sets a usage error apart from the 1 of a reported option error.
  expect_probe({{"decode", "driver,frobnicate", "-c"},
                "",
                "wox-probe: usage: wox-probe decode MASK ARG...\n",
                2});
  // Numbers in C notation and "all" name the same bits as the words.
  for (const char *mask : {"0x80000", "524288", "driver"}) {
    // 0x80000 and 524288 are the same number, the bit of "driver", so all three spellings must
    // accept -v without an error. The search covers one entry, because the rest of the output does
    // not matter here.
    run_result r = probe({"decode", mask, "-v"});
    EXPECT_NE(r.out.find("1 -v arg=null value=1 mask=0x0 errors=none"), std::string::npos)
        << mask << r.out;
  }
  // With the driver mask alone -Wall is decoded as WRONG_LANGUAGE, so errors=none shows that "all"
  // takes in the other bits too.
  run_result all = probe({"decode", "all", "-Wall"});
  EXPECT_NE(all.out.find("1 -Wall arg=null value=1 mask=0x0 errors=none"), std::string::npos)
      << all.out;
}

} // namespace
