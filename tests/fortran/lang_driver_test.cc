// The Fortran language driver over decoded command lines: the array it
// hands back, compared by the command-line text of every element after the
// program name, or by identity when the driver must get its own array back.
#include "fortran/zfortranspec.h"
#include "opts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The decoded "zfortran ARGS..." and what the hook made of it.
class rewritten {
public:
  explicit rewritten(const std::vector<const char *> &args) {
    // The option obstack is the process's own: set up once, as a program
    // does, so tests sharing a process leave none behind.
    static const bool obstack_ready = (init_option_obstack(), true);
    (void)obstack_ready;
    init_options_struct(&global_options, &global_options_set);
    std::vector<const char *> argv = {"zfortran"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    decode_argv_options(unsigned(argv.size() - 1), argv.data(), OPTION_DRIVER, &input_, &count_);
    input_count_ = count_;
    output_ = input_;
    fortran::lang_specific_driver(&output_, &count_, &added_libraries_);
  }
  ~rewritten() {
    if (output_ != input_)
      std::free(output_);
    std::free(input_);
  }
  rewritten(const rewritten &) = delete;
  rewritten &operator=(const rewritten &) = delete;

  bool same_array() const { return output_ == input_ && count_ == input_count_; }
  const decoded_option &operator[](unsigned i) const { return output_[i]; }
  unsigned count() const { return count_; }
  int added_libraries() const { return added_libraries_; }

  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (unsigned i = 1; i < count_; i++)
      result.emplace_back(output_[i].command_line_text);
    return result;
  }

private:
  decoded_option *input_ = nullptr;
  decoded_option *output_ = nullptr;
  unsigned input_count_ = 0;
  unsigned count_ = 0;
  int added_libraries_ = 7; // the hook leaves it as the driver set it
};

struct rewrite_case {
  const char *name;
  std::vector<const char *> args;
  std::optional<std::vector<std::string>> out; // none: the driver's own array
};

void PrintTo(const rewrite_case &c, std::ostream *os) {
  *os << c.name;
}

const std::nullopt_t same = std::nullopt;

const rewrite_case cases[] = {
    {"ProgramNameAlone", {}, same},
    {"PlainLink", {"a.f90"}, {{"a.f90", "-l zfortran", "-l m"}}},
    {"StandardInput", {"-"}, {{"-", "-l zfortran", "-l m"}}},
    {"OutputAndInput", {"-o", "prog", "a.o"}, {{"-o prog", "a.o", "-l zfortran", "-l m"}}},
    {"CompileOnly", {"-c", "a.f90"}, same},
    {"AssembleOnly", {"-S", "a.f90"}, same},
    {"PreprocessOnly", {"-E", "a.f90"}, same},
    {"SyntaxOnly", {"-fsyntax-only", "a.f90"}, same},
    {"NoDefaultLibs", {"a.o", "-nodefaultlibs"}, same},
    {"NoStdlib", {"a.o", "-nostdlib"}, same},
    {"Relocatable", {"-r", "a.o"}, same},
    {"VerboseNoLink", {"-v", "-c", "a.f90"}, same},
    {"OptionsWithoutInputs", {"-O2", "-v"}, same},
    // Without the runtime no library is added anywhere, an explicit -lm or
    // -lzfortran included.
    {"NoLinkKeepsLibraries", {"-c", "a.f90", "-lm", "-l", "zfortran", "b.f90"}, same},
    {"LibraryAlone", {"-lfoo"}, {{"-lfoo", "-l zfortran", "-l m"}}},
    {"StaticRuntime",
     {"-static-libzfortran", "a.o"},
     {{"-static-libzfortran", "a.o", "-Wl,-Bstatic", "-l zfortran", "-Wl,-Bdynamic", "-l m"}}},
    {"StaticRuntimeInStaticLink",
     {"-static", "-static-libzfortran", "a.o"},
     {{"-static", "-static-libzfortran", "a.o", "-l zfortran", "-l m"}}},
    {"RuntimeInTheMiddle",
     {"a.o", "-lzfortran", "-O2"},
     {{"a.o", "-l zfortran", "-l m", "-O2", "-l zfortran", "-l m"}}},
    {"RuntimeBeforeInput",
     {"a.o", "-lzfortran", "b.o"},
     {{"a.o", "-l zfortran", "-l m", "b.o", "-l zfortran", "-l m"}}},
    {"RuntimeAndMathLast", {"a.o", "-lzfortran", "-lm"}, {{"a.o", "-l zfortran", "-lm"}}},
    {"StaticRuntimeInPlace",
     {"-static-libzfortran", "a.o", "-lzfortran", "-lm"},
     {{"-static-libzfortran", "a.o", "-Wl,-Bstatic", "-l zfortran", "-Wl,-Bdynamic", "-lm"}}},
    {"OptionAfterRuntimeAndMath",
     {"a.o", "-lzfortran", "-lm", "-g"},
     {{"a.o", "-l zfortran", "-lm", "-g", "-l zfortran", "-l m"}}},
    {"MathAlone", {"a.o", "-lm"}, {{"a.o", "-l zfortran", "-lm", "-l zfortran", "-l m"}}},
    {"OtherLibraryAfterRuntime",
     {"a.o", "-lzfortran", "-lfoo"},
     {{"a.o", "-l zfortran", "-l m", "-lfoo", "-l zfortran", "-l m"}}},
    // Neither an empty input name nor an option without its argument ends
    // the wait for -lm.
    {"EmptyInputKeepsMathPending", {"a.o", "-lzfortran", ""}, {{"a.o", "-l zfortran", "", "-l m"}}},
    {"MissingArgumentKeepsMathPending",
     {"a.o", "-lzfortran", "-o"},
     {{"a.o", "-l zfortran", "-o", "-l m"}}},
    {"CoarrayShared",
     {"-fcoarray=shared", "a.f90"},
     {{"-fcoarray=lib", "a.f90", "-l zfortran", "-l m", "-l ruvex", "-l pthread"}}},
    {"CoarraySharedAfterRuntimeAndMath",
     {"a.o", "-lzfortran", "-lm", "-fcoarray=shared"},
     {{"a.o", "-l zfortran", "-lm", "-fcoarray=lib", "-l zfortran", "-l m", "-l ruvex",
       "-l pthread"}}},
    {"CoarrayLastTwoLibraries",
     {"-fcoarray=shared", "a.o", "-lzfortran", "-lm"},
     {{"-fcoarray=lib", "a.o", "-l zfortran", "-lm", "-l ruvex", "-l pthread"}}},
    {"CoarraySharedNoLink",
     {"-c", "-fcoarray=shared", "a.f90"},
     {{"-c", "-fcoarray=lib", "a.f90"}}},
    {"CoarraySingle",
     {"-fcoarray=single", "a.f90"},
     {{"-fcoarray=single", "a.f90", "-l zfortran", "-l m"}}},
    {"ForcedLanguage",
     {"-x", "f95", "a.src", "-lzfortran", "-lm", "-lfoo"},
     {{"-x f95", "a.src", "-lzfortran", "-lm", "-lfoo", "-x none", "-l zfortran", "-l m"}}},
    {"ForcedLanguageClosed",
     {"-x", "f95", "a.src", "-x", "none", "b.o"},
     {{"-x f95", "a.src", "-x none", "b.o", "-l zfortran", "-l m"}}},
    {"HelpKeepsArray", {"a.f90", "--help"}, same},
    {"HelpBeforeVersion", {"--help", "a.f90", "--version"}, same},
};

class FortranRewriteTest : public testing::TestWithParam<rewrite_case> {};

TEST_P(FortranRewriteTest, Rewrite) {
  const rewrite_case &c = GetParam();
  rewritten r(c.args);
  if (c.out) {
    EXPECT_FALSE(r.same_array());
    EXPECT_EQ(r.texts(), *c.out);
  } else {
    EXPECT_TRUE(r.same_array());
  }
  EXPECT_STREQ(r[0].command_line_text, "zfortran");
  EXPECT_EQ(r.added_libraries(), 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, FortranRewriteTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<rewrite_case> &info) {
                           return std::string(info.param.name);
                         });

// The added options are made as the driver would decode them: the coarray
// replacement carries the value of "lib", the others the value 1.
TEST(FortranRewriteTest, GeneratedOptions) {
  rewritten r({"-fcoarray=shared", "-x", "f95", "a.src"});
  ASSERT_EQ(r.count(), 9u);
  EXPECT_EQ(r[1].code, size_t(OPT_fcoarray_));
  EXPECT_STREQ(r[1].argument, "lib");
  EXPECT_EQ(r[1].value, 2);
  EXPECT_EQ(r[4].code, size_t(OPT_x));
  EXPECT_STREQ(r[4].argument, "none");
  EXPECT_EQ(r[4].canonical_count, 2u);
  for (unsigned i = 5; i < 9; i++) {
    EXPECT_EQ(r[i].code, size_t(OPT_l)) << i;
    EXPECT_EQ(r[i].value, 1) << i;
    EXPECT_EQ(r[i].errors, 0) << i;
  }
}

// --version answers before anything else, even before a later --help.
TEST(FortranRewriteDeathTest, VersionExits) {
  EXPECT_EXIT(rewritten({"a.f90", "--version", "--help"}), testing::ExitedWithCode(0), "^$");
}

} // namespace
