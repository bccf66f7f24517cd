// z++ end to end on the command lines that stop before anything is
// compiled: exact standard output, standard error and exit status. zfortran
// runs the same table: the driver is one code base, and the Fortran hook
// changes none of these answers.
#include "../replace-all.h"
#include "ste.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct zxx_case {
  const char *name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err; // "$W" stands for the scratch directory
  // What zfortran writes on standard error where it differs from z++.
  const char *zfortran_err = nullptr;
};

void PrintTo(const zxx_case &c, std::ostream *os) {
  *os << c.name;
}

std::string expand(const std::string &text, const std::string &w) {
  return test_text::replace_all(text, "$W", w);
}

const std::string no_link = ": linker input file unused because linking not done\n";

const zxx_case cases[] = {
    {"NoInputs", {}, 1, "", "z++: fatal error: no input files\ncompilation terminated.\n"},
    {"OnlyOptions",
     {"-O2", "-c"},
     1,
     "",
     "z++: fatal error: no input files\ncompilation terminated.\n"},
    {"DumpVersion", {"-dumpversion"}, 0, "17.0.0\n", ""},
    {"DumpFullVersion", {"-dumpfullversion"}, 0, "17.0.0\n", ""},
    {"DumpMachine", {"-dumpmachine"}, 0, "aarch64-portbld-freebsd14.4\n", ""},
    // The exit happens while the option is handled, before later options.
    {"DumpVersionFirst",
     {"-dumpversion", "-fzzzzzzzzzzzzzzzz", "-save-temps=bad"},
     0,
     "17.0.0\n",
     ""},
    {"BadOptionBeforeDump",
     {"-save-temps=bad", "-dumpversion"},
     1,
     "",
     "z++: fatal error: '-save-temps=bad' is an unknown '-save-temps' option\n"
     "compilation terminated.\n"},
    {"OutputWithCompileOnly",
     {"-c", "-o", "x.o", "a.cc", "b.cc"},
     1,
     "",
     "z++: fatal error: cannot specify '-o' with '-c', '-S' or '-E' with multiple files\n"
     "compilation terminated.\n"},
    {"OutputWithOneInput", {"-S", "-o", "x.s", "a.o"}, 0, "", "z++: warning: a.o" + no_link},
    {"EmptyOutput",
     {"-c", "-o", "", "a.o"},
     1,
     "",
     "z++: fatal error: output filename may not be empty\ncompilation terminated.\n"},
    {"OutputIsInput",
     {"-c", "-o", "a.o", "a.o"},
     1,
     "",
     "z++: fatal error: input file 'a.o' is the same as output file\ncompilation terminated.\n"},
    {"UnknownSaveTemps",
     {"-save-temps=foo", "a.o"},
     1,
     "",
     "z++: fatal error: '-save-temps=foo' is an unknown '-save-temps' option\n"
     "compilation terminated.\n"},
    {"UnknownOption",
     {"-fzzzzzzzzzzzzzzzz", "-c", "a.o"},
     1,
     "",
     "z++: error: unrecognized command-line option '-fzzzzzzzzzzzzzzzz'\n"},
    {"UnknownOptionWithHint",
     {"-Wextraa", "-c", "a.o"},
     1,
     "",
     "z++: error: unrecognized command-line option '-Wextraa'; did you mean '-Wextra'?\n"},
    // Negative forms are candidates too.
    {"UnknownOptionWithNegativeHint",
     {"-fno-commonn", "-c", "a.o"},
     1,
     "",
     "z++: error: unrecognized command-line option '-fno-commonn'; did you mean '-fno-common'?\n"},
    // The common handler judges the driver's common options.
    {"UnknownSanitizer",
     {"-fsanitize=adress", "-c", "a.o"},
     1,
     "",
     "z++: error: unrecognized argument to '-fsanitize=' option: 'adress'; did you mean "
     "'address'?\n"},
    // Only the compilers that receive a -Wno- option judge it.
    {"UnknownNegativeWarning", {"-Wno-zzzzzz", "-c", "a.o"}, 0, "", "z++: warning: a.o" + no_link},
    // Options that the specs mention are validated.
    {"OptionsNamedInSpecs",
     {"-c", "-O2", "-Wall", "-g", "-o", "x.o", "a.o"},
     0,
     "",
     "z++: warning: a.o" + no_link},
    {"MissingArgument",
     {"-o"},
     1,
     "",
     "z++: error: missing filename after '-o'\nz++: fatal error: no input files\n"
     "compilation terminated.\n"},
    {"OffloadRejected",
     {"-foffload=nvptx-none", "-c", "a.o"},
     1,
     "",
     "z++: error: WOX is not configured to support 'nvptx-none' as '-foffload=' argument\n"
     "z++: note: valid '-foffload=' arguments are: default disable\n"},
    {"OffloadDisabled", {"-foffload=disable", "-c", "a.o"}, 0, "", "z++: warning: a.o" + no_link},
    {"OffloadOptionsWithoutTarget",
     {"-foffload-options=nvptx", "-c", "a.o"},
     1,
     "",
     "z++: error: '='options missing after '-foffload-options='target\n"},
    {"UninstalledLanguage",
     {"x.mm"},
     1,
     "",
     "z++: error: x.mm: Objective-C++ compiler not installed on this system\n"},
    {"UninstalledLanguageBySuffix",
     {"-c", "p.adb", "q.go"},
     1,
     "",
     "z++: error: p.adb: Ada compiler not installed on this system\n"
     "z++: error: q.go: Go compiler not installed on this system\n"},
    {"UnknownLanguage",
     {"-x", "foo", "a.c"},
     1,
     "",
     "z++: error: language foo not recognized\nz++: error: language foo not recognized\n"},
    {"HeaderFromStandardInput",
     {"-x", "c-header", "-"},
     1,
     "",
     "z++: fatal error: cannot use '-' as input filename for a precompiled header\n"
     "compilation terminated.\n"},
    // Nothing is installed under the scratch directory's prefix.
    // zfortran reads the runtime's specs, which are not installed either,
    // before it prepares the link.
    {"LinkerPluginMissing",
     {"a.o"},
     1,
     "",
     "z++: fatal error: '-fuse-linker-plugin', but libipo_plugin.so not found\n"
     "compilation terminated.\n",
     "zfortran: fatal error: cannot read spec file 'libzfortran.spec': No such file or "
     "directory\ncompilation terminated.\n"},
    {"LinkerInputUnused", {"-c", "a.o"}, 0, "", "z++: warning: a.o" + no_link},
    {"LinkerInputMissing",
     {"-c", "a.o", "missing.o"},
     1,
     "",
     "z++: warning: a.o" + no_link + "z++: warning: missing.o" + no_link +
         "z++: error: missing.o: linker input file not found: No such file or directory\n"},
    // Words for the linker itself are not reported.
    {"LinkerWords",
     {"-c", "-Wl,-z,defs", "-lfoo", "-Xlinker", "-q", "a.o"},
     0,
     "",
     "z++: warning: a.o" + no_link},
    {"LanguageAfterLastInput",
     {"-c", "a.o", "-x", "c"},
     0,
     "",
     "z++: warning: '-x c' after last input file has no effect\nz++: warning: a.o" + no_link},
    {"LanguageNoneAfterLastInput",
     {"-c", "a.o", "-x", "none"},
     0,
     "",
     "z++: warning: a.o" + no_link},
    {"PipeWithSaveTemps",
     {"-c", "-pipe", "-save-temps", "a.o"},
     0,
     "",
     "z++: warning: '-pipe' ignored because '-save-temps' specified\nz++: warning: a.o" + no_link},
    {"HardeningAvoided",
     {"-c", "-fhardened", "-Wl,-z,lazy", "a.o"},
     0,
     "",
     "z++: warning: linker hardening options not enabled by '-fhardened' because other link "
     "options were specified on the command line\nz++: warning: a.o" +
         no_link},
    {"TimeFileUnopenable",
     {"-time=nodir/t", "-c", "a.o"},
     1,
     "",
     "z++: fatal error: cannot open time report file 'nodir/t': No such file or directory\n"
     "compilation terminated.\n"},
    {"CompletionStopsEarly", {"--completion=-fipa-icf-f", "x.mm"}, 0, "-fipa-icf-functions\n", ""},
    {"CompletionOfNegativeForm",
     {"--completion=-fno-ipa-icf-f"},
     0,
     "-fno-ipa-icf-functions\n",
     ""},
    {"CompletionOfSanitizerNames",
     {"--completion=-fsanitize-recover=u"},
     0,
     "-fsanitize-recover=undefined\n-fsanitize-recover=unreachable\n",
     ""},
};

// A driver program: its path, the name its messages begin with, and what
// its test names end with.
struct driver_program {
  const char *path;
  const char *name;
  const char *suffix;
};

void PrintTo(const driver_program &p, std::ostream *os) {
  *os << p.name;
}

const driver_program programs[] = {{WOX_ZXX_PROGRAM, "z++", ""},
                                   {WOX_ZFORTRAN_PROGRAM, "zfortran", "_zfortran"}};

// The expected texts name z++; another program puts its own name there.
std::string for_program(std::string text, const std::string &name) {
  for (size_t at = 0; (at = text.find("z++: ", at)) != std::string::npos; at += name.size() + 2)
    text.replace(at, 3, name);
  return text;
}

class ZxxTest : public testing::TestWithParam<std::tuple<zxx_case, driver_program>> {};

TEST_P(ZxxTest, Run) {
  const auto &[c, program] = GetParam();
  ste t(program.path);
  t.dir().write_file("a.o", "object");
  program_result r = t.run(c.args);
  std::string w = t.dir().path().string();
  EXPECT_EQ(r.exit_status, c.status);
  EXPECT_EQ(r.standard_output, c.out);
  bool fortran = std::string(program.name) == "zfortran";
  std::string err = fortran && c.zfortran_err ? std::string(c.zfortran_err)
                                              : for_program(expand(c.err, w), program.name);
  EXPECT_EQ(r.standard_error, err);
  EXPECT_TRUE(t.temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZxxTest, testing::Combine(testing::ValuesIn(cases), testing::ValuesIn(programs)),
    [](const testing::TestParamInfo<std::tuple<zxx_case, driver_program>> &info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).suffix;
    });

TEST(Zxx, DumpSpecsPrintsTheStoreAndTheLinkCommand) {
  ste t;
  program_result r = t.run({"-dumpspecs", "-fzzzzzz"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_error, "");
  const std::string &out = r.standard_output;
  EXPECT_EQ(out.rfind("*asm:\n%{mbig-endian:-EB} ", 0), 0u);
  EXPECT_NE(out.find("\n*version:\n17.0.0\n\n*multilib:\n. ;\n\n"), std::string::npos);
  EXPECT_NE(out.find("\n*linker:\namass2\n\n"), std::string::npos);
  EXPECT_NE(out.find("\n*asm_cpu_spec:\n%{march=*:-march=%:rewrite_march("), std::string::npos);
  size_t link = out.find("\n*link_command:\n%{!fsyntax-only:%{!c:%{!M:%{!MM:%{!E:%{!S:");
  ASSERT_NE(link, std::string::npos);
  const std::string ending = "\n%(post_link) }}}}}}\n\n";
  ASSERT_GT(out.size(), ending.size());
  EXPECT_EQ(out.substr(out.size() - ending.size()), ending);
}

// The module sources that the language driver adds do not count as files
// that -o with -c would name.
TEST(Zxx, ArtificialInputsDoNotCountAgainstOutput) {
  ste t;
  program_result r = t.run({"--compile-std-module", "-c", "-o", "x.o", "a.cc"});
  EXPECT_EQ(r.standard_error.find("cannot specify"), std::string::npos);
  program_result two = t.run({"--compile-std-module", "-c", "-o", "x.o", "a.cc", "b.cc"});
  EXPECT_EQ(two.exit_status, 1);
  EXPECT_EQ(two.standard_error,
            "z++: fatal error: cannot specify '-o' with '-c', '-S' or '-E' with multiple files\n"
            "compilation terminated.\n");
}

TEST(Zxx, TruncateEmptiesTheFileOnlyWithoutErrors) {
  ste t;
  t.dir().write_file("a.o", "object");
  t.dir().write_file("keep", "contents");
  t.dir().write_file("empty-me", "contents");
  EXPECT_EQ(t.run({"-c", "a.o", "missing.o", "-truncate", "keep"}).exit_status, 1);
  EXPECT_EQ(read_file(t.path("keep")), "contents");
  EXPECT_EQ(t.run({"-c", "a.o", "-truncate", "empty-me"}).exit_status, 0);
  EXPECT_EQ(read_file(t.path("empty-me")), "");
}

TEST(Zxx, TimeReportFileIsOpenedForAppending) {
  ste t;
  t.dir().write_file("a.o", "object");
  t.dir().write_file("times", "before\n");
  EXPECT_EQ(t.run({"-time=times", "-c", "a.o"}).exit_status, 0);
  EXPECT_EQ(read_file(t.path("times")), "before\n");
}

TEST(Zxx, ResponseFilesAreExpanded) {
  ste t;
  t.dir().write_file("args", "-c a.o -x c\n");
  program_result r = t.run({"@args"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error, "z++: warning: '-x c' after last input file has no effect\n"
                              "z++: warning: a.o" +
                                  no_link +
                                  "z++: error: a.o: linker input file not found: No such file "
                                  "or directory\n");
}

// A backslash-newline at the end of a response file only joins lines: it
// adds no empty input.
TEST(Zxx, BackslashNewlineAddsNoInput) {
  ste t;
  t.dir().write_file("a.o", "object");
  t.dir().write_file("args", "-c a.o \\\n");
  program_result r = t.run({"@args"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_error, "z++: warning: a.o" + no_link);
}

// The @file errors name the program as every other message does, whatever
// path it was run by (here the full path of the build tree), and a file
// named inside its own words is the budget's error at once.
TEST(Zxx, ResponseFileErrorsNameTheProgram) {
  ste t;
  t.dir().make_dir("folder");
  t.dir().write_file("self", "-c @self a.o\n");
  t.dir().write_file("a", "@b\n");
  t.dir().write_file("b", "-O2 @a\n");
  const std::pair<const char *, const char *> cases[] = {
      {"@folder", "z++: error: @-file refers to a directory\n"},
      {"@self", "z++: error: too many @-files encountered\n"},
      {"@a", "z++: error: too many @-files encountered\n"},
  };
  for (const auto &[arg, err] : cases) {
    program_result r = t.run({"-###", arg});
    EXPECT_EQ(r.exit_status, 1) << arg;
    EXPECT_EQ(r.standard_error, err) << arg;
  }
}

} // namespace
