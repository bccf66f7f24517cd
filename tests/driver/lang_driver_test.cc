// The C++ language driver over decoded command lines, through
// "wox-probe lang-driver".
#include "../probe/probe-run.h"
#include "named-case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

// A row of the table: the words typed after "lang-driver" and the whole text expected on standard
// output. The probe prints one rewritten option per line, an option and its separate argument
// sharing that line, and ends with "added N".
struct lang_case {
  const char *name;
  std::vector<std::string> args;
  const char *out;
};

// N counts the -l lines that were not typed: {"x.o", "-lm"} gives 1, since only cpprt is new,
// while {"x.o", "-lc"} gives 2, for cpprt and m. The -x wrappers, the -Bstatic and -Bdynamic
// brackets, the artificial module inputs and -shared-libwox are not counted. Some options steer
// the rewrite and are then dropped from the output, as -nostdlib++ and -static-libcpprt are.
const lang_case cases[] = {
    {"NoOptions", {}, "-shared-libwox\nadded 0\n"},
    {"CInputCompilesAsCxx",
     {"a.c"},
     "-x c++\na.c\n-x none\n-l cpprt\n-l m\n-shared-libwox\nadded 2\n"},
    {"PreprocessedInput",
     {"a.i"},
     "-x c++-cpp-output\na.i\n-x none\n-l cpprt\n-l m\n-shared-libwox\nadded 2\n"},
    {"CompileOnlyAddsNoLibrary", {"-c", "a.cc"}, "-c\na.cc\n-shared-libwox\nadded 0\n"},
    {"MathLibraryMovesAfterRuntime",
     {"x.o", "-lm"},
     "x.o\n-l cpprt\n-l m\n-shared-libwox\nadded 1\n"},
    {"CLibraryMovesLast", {"x.o", "-lc"}, "x.o\n-l cpprt\n-l m\n-l c\n-shared-libwox\nadded 2\n"},
    {"StaticRuntime",
     {"-static-libcpprt", "x.o"},
     "x.o\n-Wl,-Bstatic\n-l cpprt\n-Wl,-Bdynamic\n-l m\n-shared-libwox\nadded 2\n"},
    {"StaticLinkNeedsNoBracket",
     {"-static", "-static-libcpprt", "x.o"},
     "-static\nx.o\n-l cpprt\n-l m\nadded 2\n"},
    {"OtherRuntime",
     {"-stdlib=libc++", "x.o"},
     "-stdlib=libc++\nx.o\n-l c++\n-l cxxrt\n-l m\n-shared-libwox\nadded 3\n"},
    {"Contracts",
     {"-fcontracts", "x.o"},
     "-fcontracts\nx.o\n-l cpprtexp\n-l cpprt\n-l m\n-shared-libwox\nadded 3\n"},
    {"ContractsWithOtherRuntime",
     {"-fcontracts", "-stdlib=libc++", "x.o"},
     "-fcontracts\n-stdlib=libc++\nx.o\n-l c++\n-l cxxrt\n-l m\n-shared-libwox\nadded 3\n"},
    {"ProfilingMathLibrary",
     {"-pg", "x.o"},
     "-pg\nx.o\n-l cpprt\n-l m_p\n-shared-libwox\nadded 2\n"},
    {"HeaderAddsNoRuntime", {"x.h"}, "-x c++-header\nx.h\n-x none\n-shared-libwox\nadded 0\n"},
    {"OtherHeadersAddNoRuntime",
     {"x.hh", "y.tcc", "z.hpp"},
     "x.hh\ny.tcc\nz.hpp\n-shared-libwox\nadded 0\n"},
    {"LanguageGivenIsNotWrapped", {"-x", "c", "a.c"}, "-x c\na.c\n-shared-libwox\nadded 0\n"},
    {"CxxLanguageAddsRuntime",
     {"-x", "c++", "a.c"},
     "-x c++\na.c\n-l cpprt\n-l m\n-shared-libwox\nadded 2\n"},
    {"LinkerOptionAddsRuntime",
     {"-Wl,-q", "x.h"},
     "-Wl,-q\n-x c++-header\nx.h\n-x none\n-l cpprt\n-l m\n-shared-libwox\nadded 2\n"},
    {"StandardModules",
     {"--compile-std-module", "a.cc"},
     "-x c++-system-header\nbits/cpprt.h [artificial]\n-x c++-system-module\n"
     "bits/std.cc [artificial]\nbits/std.compat.cc [artificial]\n-x none\na.cc\n-l cpprt\n-l m\n"
     "-shared-libwox\nadded 2\n"},
    {"StandardModulesBeforeFirstInput",
     {"-c", "a.cc", "--compile-std-module"},
     "-c\n-x c++-system-header\nbits/cpprt.h [artificial]\n-x c++-system-module\n"
     "bits/std.cc [artificial]\nbits/std.compat.cc [artificial]\n-x none\na.cc\n"
     "-shared-libwox\nadded 0\n"},
    {"NoStdlibxx", {"-nostdlib++", "x.o"}, "x.o\n-shared-libwox\nadded 0\n"},
    {"StaticLibwox", {"-static-libwox", "x.o"}, "-static-libwox\nx.o\n-l cpprt\n-l m\nadded 2\n"},
    {"ShortInputsIgnored", {"c", "x.o"}, "c\nx.o\n-l cpprt\n-l m\n-shared-libwox\nadded 2\n"},
};

// The fixture holds no state; a row's own scratch directory and word list are made in the test
// body.
class LangDriverTest : public testing::TestWithParam<lang_case> {};

// Output is compared whole, so a change in the order of options fails a row just as a missing
// library does. Standard error must be empty, so a stray warning fails it too.
TEST_P(LangDriverTest, Rewrite) {
  const lang_case &c = GetParam();
  scratch_directory dir;
  // The first word picks the probe's mode; the row's words must follow it unchanged and in order.
  std::vector<std::string> words = {"lang-driver"};
  words.insert(words.end(), c.args.begin(), c.args.end());
  probe_run::run_result r = probe_run::run_probe(dir, words);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, LangDriverTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<lang_case> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
