// The names of auxiliary and dump files, through "wox-probe dump-names":
// the choice after the command line, then the names after linking.
#include "../probe/probe-run.h"
#include "named-case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

// Runs the probe's dump-names command once for each row and compares everything it prints. A row
// holds the words of a command line and two descriptions of the same six fields: first as chosen
// from the command line, then as they stand after linking. The table is handed to gtest as
// parameters, and a single test body builds the probe's arguments, runs it in a scratch directory
// and joins the two descriptions into the expected output. A new rule therefore needs only a new
// row.
struct dump_case {
  // Used as the end of the gtest name, so it has to be unique in the table and hold only letters,
  // digits and underscores.
  const char *name;
  std::vector<std::string> args;
  // The text after "chosen " in the probe's output. Strings are in quotes and a null is the bare
  // word, so an empty base and a missing base are different results.
  const char *chosen;
  // The text after "linked ". By now a chosen outbase has been folded into dumpdir with a dot:
  // "dir/" and "x" give "dir/x.". A dash at the end has become a dot, "out-" giving "out.". The
  // length then leaves out that dot, 5 for "dir/x.", while the chosen length counts the dash, 4
  // for "out-". With neither an outbase nor a dash the fields stay as they were, as "d/" does.
  const char *linked;
};

// Among the plain link rows, a single input with the output's stem gives an outbase ("foo" from
// foo.c, also for foo.exe), and otherwise the output's stem gets a dash. No output name, "-" and
// a.out all count as "a". Order matters for -save-temps=obj without -o: after -dumpdir it drops
// the directory, before it the directory stays. An extension from -dumpbase-ext is kept only if
// the dump base ends in it, so ".x" with "foo.c" leaves ext null and the outbase whole.
const dump_case cases[] = {
    {"CompileWithOutputDirectory",
     {"-c", "-o", "dir/x.o", "foo.c"},
     "dumpdir=\"dir/\" length=4 dash=0 base=null ext=null outbase=\"x\"",
     "dumpdir=\"dir/x.\" length=5 dash=1 base=null ext=null outbase=null"},
    {"CompileOutputStemUpToLastDot",
     {"-c", "-o", "x.tar.gz", "a.c"},
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=\"x.tar\"",
     "dumpdir=\"x.tar.\" length=5 dash=1 base=null ext=null outbase=null"},
    {"CompileLeadingDotStartsNoSuffix",
     {"-c", "-o", ".hidden", "a.c"},
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=\".hidden\"",
     "dumpdir=\".hidden.\" length=7 dash=1 base=null ext=null outbase=null"},
    {"CompileWithoutOutput",
     {"-c", "foo.c"},
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=null",
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=null"},
    {"LinkTwoInputs",
     {"-o", "out", "a.c", "b.c"},
     "dumpdir=\"out-\" length=4 dash=1 base=null ext=null outbase=null",
     "dumpdir=\"out.\" length=3 dash=1 base=null ext=null outbase=null"},
    {"LinkOneInputNamedAsOutput",
     {"-o", "foo", "foo.c"},
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=\"foo\"",
     "dumpdir=\"foo.\" length=3 dash=1 base=null ext=null outbase=null"},
    {"LinkOutputLessExe",
     {"-o", "foo.exe", "foo.c"},
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=\"foo\"",
     "dumpdir=\"foo.\" length=3 dash=1 base=null ext=null outbase=null"},
    {"LinkWithoutOutput",
     {"foo.c"},
     "dumpdir=\"a-\" length=2 dash=1 base=null ext=null outbase=null",
     "dumpdir=\"a.\" length=1 dash=1 base=null ext=null outbase=null"},
    {"LinkWithoutOutputInputA",
     {"a.c"},
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=\"a\"",
     "dumpdir=\"a.\" length=1 dash=1 base=null ext=null outbase=null"},
    {"LinkToAOut",
     {"-o", "a.out", "foo.c"},
     "dumpdir=\"a-\" length=2 dash=1 base=null ext=null outbase=null",
     "dumpdir=\"a.\" length=1 dash=1 base=null ext=null outbase=null"},
    {"LinkIntoDirectory",
     {"-o", "sub/prog", "foo.c"},
     "dumpdir=\"sub/prog-\" length=9 dash=1 base=null ext=null outbase=null",
     "dumpdir=\"sub/prog.\" length=8 dash=1 base=null ext=null outbase=null"},
    {"LinkToStandardOutput",
     {"-o", "-", "a.c", "b.c"},
     "dumpdir=\"a-\" length=2 dash=1 base=null ext=null outbase=null",
     "dumpdir=\"a.\" length=1 dash=1 base=null ext=null outbase=null"},
    {"EmptyDumpBaseLinking",
     {"-dumpbase", "", "-o", "bar", "foo.c"},
     "dumpdir=null length=0 dash=0 base=\"\" ext=null outbase=\"bar\"",
     "dumpdir=\"bar.\" length=3 dash=1 base=\"\" ext=null outbase=null"},
    {"EmptyDumpBaseCompiling",
     {"-c", "-dumpbase", "", "-dumpdir", "d/", "foo.c"},
     "dumpdir=\"d/\" length=2 dash=0 base=\"\" ext=null outbase=null",
     "dumpdir=\"d/\" length=2 dash=0 base=\"\" ext=null outbase=null"},
    {"DumpBaseWithDirectory",
     {"-c", "-dumpdir", "d/", "-dumpbase", "dir/name", "foo.c"},
     "dumpdir=null length=0 dash=0 base=\"dir/name\" ext=null outbase=\"dir/name\"",
     "dumpdir=\"dir/name.\" length=8 dash=1 base=\"dir/name\" ext=null outbase=null"},
    {"DumpBaseExtensionKept",
     {"-c", "-dumpbase-ext", ".c", "-dumpbase", "foo.c", "foo.c"},
     "dumpdir=null length=0 dash=0 base=\"foo.c\" ext=\".c\" outbase=\"foo\"",
     "dumpdir=\"foo.\" length=3 dash=1 base=\"foo.c\" ext=\".c\" outbase=null"},
    {"DumpBaseExtensionNotAnEnding",
     {"-c", "-dumpbase-ext", ".x", "-dumpbase", "foo.c", "foo.c"},
     "dumpdir=null length=0 dash=0 base=\"foo.c\" ext=null outbase=\"foo.c\"",
     "dumpdir=\"foo.c.\" length=5 dash=1 base=\"foo.c\" ext=null outbase=null"},
    {"DumpBaseOfSeveralInputs",
     {"-c", "-dumpbase", "p.q", "a.c", "b.c"},
     "dumpdir=\"p.q-\" length=4 dash=1 base=null ext=null outbase=null",
     "dumpdir=\"p.q.\" length=3 dash=1 base=null ext=null outbase=null"},
    {"DumpBaseWhileLinking",
     {"-dumpdir", "d/", "-dumpbase", "m.c", "-dumpbase-ext", ".c", "m.c"},
     "dumpdir=\"d/\" length=2 dash=0 base=\"m.c\" ext=\".c\" outbase=\"m\"",
     "dumpdir=\"d/m.\" length=3 dash=1 base=\"m.c\" ext=\".c\" outbase=null"},
    {"DumpBaseLinkingWithoutDumpdir",
     {"-dumpbase", "m.c", "-dumpbase-ext", ".c", "m.c"},
     "dumpdir=\"m-\" length=2 dash=1 base=null ext=null outbase=null",
     "dumpdir=\"m.\" length=1 dash=1 base=null ext=null outbase=null"},
    {"DumpdirKeptWithOutput",
     {"-dumpdir", "d/", "-o", "x/y", "a.c"},
     "dumpdir=\"d/\" length=2 dash=0 base=null ext=null outbase=null",
     "dumpdir=\"d/\" length=2 dash=0 base=null ext=null outbase=null"},
    {"SaveTempsCwdDropsDumpdir",
     {"-dumpdir", "d/", "-save-temps=cwd", "-o", "x/y", "a.c"},
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=null",
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=null"},
    {"SaveTempsAfterDumpdirWithoutOutput",
     {"-dumpdir", "d/", "-save-temps=obj", "-c", "a.c"},
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=null",
     "dumpdir=null length=0 dash=0 base=null ext=null outbase=null"},
    {"DumpdirAfterSaveTemps",
     {"-save-temps=obj", "-dumpdir", "d/", "-c", "a.c"},
     "dumpdir=\"d/\" length=2 dash=0 base=null ext=null outbase=null",
     "dumpdir=\"d/\" length=2 dash=0 base=null ext=null outbase=null"},
};

class DumpNamesTest : public testing::TestWithParam<dump_case> {};

TEST_P(DumpNamesTest, ChosenAndLinked) {
  const dump_case &c = GetParam();
  scratch_directory dir;
  // The first word picks the probe's command; the row's words follow it as the command line to
  // examine.
  std::vector<std::string> words = {"dump-names"};
  words.insert(words.end(), c.args.begin(), c.args.end());
  probe_run::run_result r = probe_run::run_probe(dir, words);
  EXPECT_EQ(r.status, 0);
  // Checked apart from the status, so that a message on standard error fails the row even when the
  // probe ends with 0.
  EXPECT_EQ(r.err, "");
  // The whole output is compared, so a surplus line fails as well as a wrong field.
  EXPECT_EQ(r.out, std::string("chosen ") + c.chosen + "\nlinked " + c.linked + "\n");
}

INSTANTIATE_TEST_SUITE_P(Rules, DumpNamesTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<dump_case> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
