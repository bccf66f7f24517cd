// Tests of wox-optgen itself: what it generates from small definition files
// and how it refuses inconsistent ones.
#include "../portability/scratch-directory.h"
#include "../shell-quote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Runs the wox-optgen program on definition texts written to a scratch directory, then checks its
// exit status, its messages and the header and sources it generates. A test calls run() first: it
// writes test.opt, starts the generator through the shell and leaves the combined output in
// output_. After that generated() reads back one of the output files from the same scratch_
// directory. One test looks for exact fragments generated from a small table, the other feeds
// broken definitions and looks for the message together with its file and line.
class OptgenTest : public ::testing::Test {
protected:
  // Writes DEFINITIONS to a file and runs the generator; returns its exit
  // status and stores what it printed.
  int run(const std::string &definitions) {
    scratch_.write("test.opt", definitions);
    std::string command =
        shell_quoted(WOX_OPTGEN_PATH) + " " + shell_quoted(scratch_ / "options.h") + " " +
        shell_quoted(scratch_ / "options.cc") + " " +
        shell_quoted(scratch_ / "option-implications.cc") + " " + shell_quoted(file()) + " 2>&1";
    // The 2>&1 at the end of the command sends diagnostics into the same pipe, so output_ holds
    // the error messages the tests search for.
    FILE *pipe = popen(command.c_str(), "r");
    output_.clear();
    char buf[4096];
    size_t n;
    // Reads to end of file before pclose, so a long output cannot fill the pipe and stall the
    // generator.
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
      output_.append(buf, n);
    // pclose returns a wait status, from which the exit code must be unpacked. A generator ended
    // by a signal gives -1, which equals neither the 0 nor the 1 the tests expect.
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A file that was not generated reads as an empty string, so the searches in it fail instead of
  // stopping the test.
  std::string generated(const char *name) {
    std::ifstream in(scratch_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string file() const { return scratch_ / "test.opt"; }

  scratch_directory scratch_;
  std::string output_;
};

// The rows are deliberately out of byte order. Sorted they are -Wsize= 0, -fcolor 1, -fcolor= 2,
// -fold 3, -g 4, -gno- 5, -gno-pubnames 6 and -gpubnames 7, and the expected fragments below use
// these numbers.
const char *const small_table = R"(# A small table.
-g joined driver common missing-argument-ok reject-negative help="Debug."
-gno- joined undocumented
-gno-pubnames driver reject-negative cancels=-gpubnames var=pub kind=equal value=0
-gpubnames driver reject-negative cancels=-gno-pubnames var=pub kind=equal value=1 init=-1
-fcolor= joined common reject-negative cancels=self var=color kind=enum enum=color
-fcolor common alias=-fcolor= alias-arg="always" negative-alias-arg="never"
-fold common removed
-Wsize= joined common warning byte-size wide var=size kind=size range=0..100 help="-Wsize=<n>\tSize."
enum color index=0 heading="Colours:"
  value "always" 1
  value "never" 0
remap "-fno-" new="-f" negated
field level int init=3
level suite 3 -gpubnames
level target 1 -fcolor= value=0
implies -gpubnames -gno-pubnames when-all=-gpubnames
implies -fcolor= -gpubnames
implies -g lang=C,ObjC
expect rows 8
expect class driver 3
expect ring 2
expect enums 1
expect remaps 1
)";

TEST_F(OptgenTest, GeneratesTheTables) {
  ASSERT_EQ(run(small_table), 0) << output_;
  std::string h = generated("options.h");
  EXPECT_NE(h.find("  OPT_fcolor = 1, // -fcolor\n"), std::string::npos) << h;
  EXPECT_NE(h.find("  OPT_fcolor_ = 2, // -fcolor=\n"), std::string::npos) << h;
  // Eight rows give OPTION_COUNT 8, and the pseudo-codes count on from there. 8 in an alias or
  // chain column therefore means none.
  EXPECT_NE(h.find("  OPTION_COUNT = 8,\n  SPECIAL_UNKNOWN = 9,\n  SPECIAL_IGNORE = 10,\n"),
            std::string::npos)
      << h;
  EXPECT_NE(h.find("struct option_values {\n  int64_t size;\n  int color;\n  int pub;\n"
                   "  int level;\n};"),
            std::string::npos)
      << h;
  // After the six strings a row holds alias target, back chain, text length without the leading
  // dash, and negative index. For -gno-pubnames that is 8 (no alias), 5 (-gno-), 12 (13 characters
  // less one) and 7 (-gpubnames, which it cancels).
  std::string s = generated("options.cc");
  // -fcolor: an alias of -fcolor= (row 2) with both arguments.
  EXPECT_NE(s.find("{\"-fcolor\", nullptr, nullptr, nullptr, \"always\", \"never\", 2, 8, 6, -1, "
                   "0x200000,"),
            std::string::npos)
      << s;
  // -gno-pubnames chains to -gno- (row 5), which chains to -g (row 4).
  EXPECT_NE(
      s.find("{\"-gno-pubnames\", nullptr, nullptr, nullptr, nullptr, nullptr, 8, 5, 12, 7, "),
      std::string::npos)
      << s;
  EXPECT_NE(s.find("{\"-gno-\", nullptr, nullptr, nullptr, nullptr, nullptr, 8, 4, 4, -1, "),
            std::string::npos)
      << s;
  // A removed option has pseudo-code 11 as its alias target, one above SPECIAL_IGNORE, which is
  // 10.
  EXPECT_NE(s.find("{\"-fold\", nullptr, nullptr, nullptr, nullptr, nullptr, 11, 8, 4,"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("VAR_SIZE, 0, 0, 100},"), std::string::npos) << s;
  // The row with a null text ends the value list; code walking the values stops there, as no count
  // is stored beside them.
  EXPECT_NE(s.find("    {\"always\", 1, 0},\n    {\"never\", 0, 0},\n    {nullptr, 0, 0},"),
            std::string::npos)
      << s;
  // Only -gpubnames gives an init for pub, and that is enough for the variable both options share.
  // The field record supplies the 3, and variables without init start at 0.
  EXPECT_NE(s.find("    0, // size\n    0, // color\n    -1, // pub\n    3, // level\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("{\"-fno-\", nullptr, \"-f\", false, true},"), std::string::npos) << s;
  // A level rule without value= stores 1, while the -fcolor= rule below stores its explicit 0. The
  // zero row closes each table and is not counted in SUITE_LEVEL_ROW_COUNT.
  EXPECT_NE(s.find("const default_option_row suite_option_level_table[] = {\n"
                   "    {3, OPT_gpubnames, nullptr, 1},\n    {0, 0, nullptr, 0},\n};"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("const default_option_row target_option_level_table[] = {\n"
                   "    {1, OPT_fcolor_, nullptr, 0},\n    {0, 0, nullptr, 0},\n};"),
            std::string::npos)
      << s;
  EXPECT_NE(h.find("SUITE_LEVEL_ROW_COUNT = 1;"), std::string::npos) << h;

  std::string i = generated("option-implications.cc");
  // The opts_set test keeps an implication from overriding a variable that was set explicitly.
  // With when-all= the value passed on is computed from the named options; the -fcolor= case below
  // has no condition and passes on the trigger's value.
  EXPECT_NE(i.find("  case OPT_gpubnames:\n    if (!opts_set->pub)\n"
                   "      apply_generated_option(opts, opts_set, OPT_gno_pubnames, nullptr, "
                   "(opts->pub) ? 1 : 0,"),
            std::string::npos)
      << i;
  EXPECT_NE(i.find("  case OPT_fcolor_:\n    if (!opts_set->pub)\n"
                   "      apply_generated_option(opts, opts_set, OPT_gpubnames, nullptr, value,"),
            std::string::npos)
      << i;
  // An implication that names languages instead of an option puts its trigger into the list of
  // each language named, closed by OPTION_COUNT.
  EXPECT_NE(i.find("const unsigned c_option_auto_triggers[] = {OPT_g, OPTION_COUNT};"),
            std::string::npos)
      << i;
  EXPECT_NE(i.find("const unsigned objc_option_auto_triggers[] = {OPT_g, OPTION_COUNT};"),
            std::string::npos)
      << i;
  EXPECT_NE(i.find("  return c_handle_option_auto(opts, opts_set, decoded"), std::string::npos)
      << i;
}

TEST_F(OptgenTest, RefusesInconsistentDefinitions) {
  const struct {
    const char *definitions;
    // Line of the definitions the error must point at, counted from 1 with blank lines included. 0
    // marks an error that is expected without checking a position, such as two options whose code
    // names collide.
    int line;
    const char *message;
  } cases[] = {
      {"-a\n\nexpect rows 2\n", 3, "expected 2 for 'rows', the definitions give 1"},
      {"-a alias=-b\n", 1, "alias target '-b' of '-a' is not an option"},
      {"-a\n-a\n", 2, "option '-a' is defined twice"},
      {"-a cancels=-b\n-b\n", 1, "the ring of '-a' does not close"},
      {"-a var=x\n-b joined var=x kind=string\n", 2,
       "variable 'x' is const char * here but int at "},
      {"-a joined var=x kind=enum enum=e\nenum e index=0\n  value \"b\" 1\n  value \"a\" 0\n", 4,
       "values of 'e' are not in byte order of their text"},
      {"-a joined var=x kind=enum enum=e\nenum e index=0\n  value \"a\" 1 canonical\n  value \"b\" "
       "1\n",
       3, "'a' shares its value with 'b', so neither can be canonical"},
      {"-a joined var=x kind=enum enum=e value=1\nenum e index=0\n  value \"a\" 1 set=1\n", 2,
       "the sets of 'e' must run without gap from 1 to at least 2"},
      {"-a range=0..2 var=x\n", 1, "'-a': a range needs an unsigned or wide argument"},
      {"-a kind=string\n", 1, "'-a': a string option takes an argument"},
      {"-a joined kind=enum enum=e\nenum e index=0\n  value \"a\" 0\n", 1,
       "'-a': a enum option needs a variable"},
      {"enum e index=1\n  value \"a\" 0\n", 1, "enumeration 'e' has index 1 where 0 is next"},
      {"enum e\n", 1, "enumeration 'e' without index=N"},
      {"-a init=010 var=x\n-b init=8 var=x\n", 2, "variable 'x' has two different initial values"},
      {"-a\nlevel suite 12 -a\n", 2, "level rules run from 1 to 11"},
      {"-a\nlevel suite 3 -b\n", 2, "level option '-b' is not an option"},
      {"-a\n-b\nimplies -a -b\n", 3, "implied option '-b' has no variable"},
      {"-a var=x\nimplies -a -a lang=C\n", 2,
       "an implication names either an implied option or the languages of a trigger"},
      {"-a frobnicate\n", 1, "unknown attribute 'frobnicate'"},
      {"-a help=\"open\n", 1, "unterminated string"},
      {"-a+b\n-axb\n", 0, "have the same code name OPT_axb"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(c.definitions), 1) << c.definitions;
    std::string where = c.line ? file() + ":" + std::to_string(c.line) + ": " : "";
    // A substring search, so a message may be given in part: "but int at " stops before the
    // location, which contains the scratch path.
    EXPECT_NE(output_.find(where + c.message), std::string::npos) << c.definitions << "\n"
                                                                  << output_;
  }
}

} // namespace
