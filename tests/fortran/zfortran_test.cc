// zfortran end to end: its own answers (the version banner, the output
// without inputs, the "Driving:" line) and a link through the stand-ins,
// where the runtime and the maths library follow the inputs and the
// runtime's specs file is read before the link.
#include "../driver/self-spec-pairs.h"
#include "../driver/stand-ins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string version_banner = "ZEB Fortran (wox) 17.0.0 20260621 (experimental)\n"
                                   "Copyright (C) 2026 The wox authors.\n"
                                   "This is free software; see the source for copying "
                                   "conditions; no warranty.\n";

const std::string unwilling = "zfortran: fatal error: no input files; unwilling to write output "
                              "files\ncompilation terminated.\n";

struct early_case {
  const char *name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

void PrintTo(const early_case &c, std::ostream *os) {
  *os << c.name;
}

const early_case early_cases[] = {
    {"Version", {"--version"}, 0, version_banner, ""},
    // The banner comes before anything the driver would say of the rest.
    {"VersionFirst", {"-v", "--version", "--help", "-fzzzz", "a.f90"}, 0, version_banner, ""},
    {"OutputWithoutInput", {"-o", "out"}, 1, "", unwilling},
    // The check comes before the "Driving:" line.
    {"OutputWithOptionsOnly", {"-v", "-O2", "-o", "out", "-fcoarray=shared"}, 1, "", unwilling},
};

class ZfortranEarlyTest : public testing::TestWithParam<early_case> {};

TEST_P(ZfortranEarlyTest, Run) {
  const early_case &c = GetParam();
  ste t(WOX_ZFORTRAN_PROGRAM);
  program_result r = t.run(c.args);
  EXPECT_EQ(r.exit_status, c.status);
  EXPECT_EQ(r.standard_output, c.out);
  EXPECT_EQ(r.standard_error, c.err);
  EXPECT_TRUE(t.temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ZfortranEarlyTest, testing::ValuesIn(early_cases),
                         [](const testing::TestParamInfo<early_case> &info) {
                           return std::string(info.param.name);
                         });

std::string first_line(const std::string &text) {
  return text.substr(0, text.find('\n') + 1);
}

std::string after_first_line(const std::string &text) {
  return text.substr(text.find('\n') + 1);
}

// Both drivers' banners end with the same notices.
TEST(Zfortran, VersionSharesTheNoticesOfZxx) {
  ste fortran(WOX_ZFORTRAN_PROGRAM);
  ste cplus(WOX_ZXX_PROGRAM);
  program_result f = fortran.run({"--version"});
  program_result c = cplus.run({"--version"});
  EXPECT_EQ(c.exit_status, 0);
  EXPECT_EQ(first_line(f.standard_output), "ZEB Fortran (wox) 17.0.0 20260621 (experimental)\n");
  EXPECT_EQ(after_first_line(f.standard_output), after_first_line(c.standard_output));
  EXPECT_NE(after_first_line(f.standard_output), "");
}

// --help, even before --version, leaves the command line to the driver,
// whose usage text names zfortran where z++'s names z++.
TEST(Zfortran, HelpIsTheDriversWithItsName) {
  ste fortran(WOX_ZFORTRAN_PROGRAM);
  ste cplus(WOX_ZXX_PROGRAM);
  program_result f = fortran.run({"--help", "--version", "a.f90"});
  program_result c = cplus.run({"--help", "--version", "a.f90"});
  EXPECT_EQ(f.exit_status, 0);
  EXPECT_EQ(f.standard_error, "");
  EXPECT_EQ(first_line(f.standard_output), "Usage: zfortran [options] file...\n");
  std::string expected = c.standard_output;
  for (size_t at = 0; (at = expected.find("z++", at)) != std::string::npos; at += 8)
    expected.replace(at, 3, "zfortran");
  EXPECT_EQ(f.standard_output, expected);
}

// The "Driving:" line shows the new array: the words as the user wrote
// them, the added ones in their canonical form.
TEST(Zfortran, DrivingLineShowsTheRewrittenCommandLine) {
  stand_in_env env(WOX_ZFORTRAN_PROGRAM);
  program_result r = env.run({"-###", "-v", "-fcoarray=shared", "-static-libzfortran", "-x", "f95",
                              "a.src", "-lzfortran", "-lm", "-ofoo"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(first_line(r.standard_error),
            expand_places("Driving: " WOX_ZFORTRAN_PROGRAM " -B$S/ -### -v -fcoarray=lib "
                          "-static-libzfortran -x f95 a.src -lzfortran -lm -ofoo -x none "
                          "-Wl,-Bstatic -l zfortran -Wl,-Bdynamic -l m -l ruvex -l pthread\n",
                          env));
}

// Without -v, or when nothing changes, there is no "Driving:" line.
TEST(Zfortran, NoDrivingLineWithoutVerboseOrChange) {
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"-###", "a.f90"}, {"-###", "-v", "-c", "a.f90"}}) {
    stand_in_env env(WOX_ZFORTRAN_PROGRAM);
    program_result r = env.run(args);
    EXPECT_EQ(r.exit_status, 0) << r.standard_error;
    EXPECT_EQ(r.standard_error.find("Driving:"), std::string::npos) << r.standard_error;
  }
}

// The index of WORD in WORDS, or WORDS.size().
size_t position(const std::vector<std::string> &words, const std::string &word) {
  return size_t(std::find(words.begin(), words.end(), word) - words.begin());
}

TEST(Zfortran, CompilesAndLinksWithTheRuntimeAfterTheInputs) {
  stand_in_env env(WOX_ZFORTRAN_PROGRAM);
  env.write("hello.f90", "end\n");
  program_result r = env.run({"hello.f90", "-o", "hello"}, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_error, "");
  EXPECT_EQ(read_file(env.path("hello")), "stub exe\n");
  std::vector<stub_record> records = env.records();
  ASSERT_EQ(env.tools(), (std::vector<std::string>{"ko51", "as", "amass2"}));
  // The linker gets the object the assembler wrote, then the runtime and
  // the maths library.
  const std::vector<std::string> &as = records[1].args;
  std::string object = as[as.size() - 2];
  const std::vector<std::string> &link = records[2].args;
  size_t at = position(link, object);
  ASSERT_LT(at + 2, link.size());
  EXPECT_EQ(link[at + 1], "-lzfortran");
  EXPECT_EQ(link[at + 2], "-lm");
  EXPECT_EQ(position(link, "-lruvex"), link.size());
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

// The runtime's specs file is read before the link, from the startfile
// prefixes or, when it is not there, by its name; it can change the link.
TEST(Zfortran, RuntimeSpecsFileExtendsTheLink) {
  for (const char *place : {"rt/libzfortran.spec", "libzfortran.spec"}) {
    ste t(WOX_ZFORTRAN_PROGRAM);
    t.dir().write_file("rt/libipo_plugin.so", "", std::filesystem::perms(0755));
    t.dir().write_file(place, "*lib:\n+ -lextra\n");
    program_result r = t.run({"-B" + t.path("rt/"), "-###", "a.o"});
    EXPECT_EQ(r.exit_status, 0) << r.standard_error;
    std::string found = place[0] == 'r' ? t.path(place) : place;
    EXPECT_NE(r.standard_error.find("\nReading specs from " + found + "\n"), std::string::npos)
        << r.standard_error;
    EXPECT_NE(r.standard_error.find(" a.o -lzfortran -lm "), std::string::npos) << r.standard_error;
    EXPECT_NE(r.standard_error.find(" -lc -lextra "), std::string::npos) << r.standard_error;
  }
}

// Without the runtime there is nothing to read, so the missing specs file
// does not matter; with it, the file must be readable.
TEST(Zfortran, RuntimeSpecsFileOnlyWhenLinkingTheRuntime) {
  ste t(WOX_ZFORTRAN_PROGRAM);
  program_result compile = t.run({"-###", "-c", "a.f90"});
  EXPECT_EQ(compile.exit_status, 0) << compile.standard_error;
  EXPECT_EQ(compile.standard_error.find("libzfortran.spec"), std::string::npos);
  program_result link = t.run({"-###", "a.o"});
  EXPECT_EQ(link.exit_status, 1);
  EXPECT_EQ(link.standard_error.substr(link.standard_error.find("Reading specs from ")),
            "Reading specs from libzfortran.spec\n"
            "zfortran: fatal error: cannot read spec file 'libzfortran.spec': No such file or "
            "directory\ncompilation terminated.\n");
}

// A self spec's words come after the command line for the language driver
// too: -c, -S, -E or -fsyntax-only there leaves the runtime out, and so its
// specs file, which need not exist.
TEST(Zfortran, SelfSpecThatOnlyCompilesLinksNoRuntime) {
  for (const char *word : {"-c", "-S"}) {
    SCOPED_TRACE(word);
    ste t(WOX_ZFORTRAN_PROGRAM);
    t.dir().write_file("s.specs", std::string("*self_spec:\n") + word + "\n\n");
    program_result r = t.run({"-###", "a.f90", "-specs=" + t.path("s.specs")});
    EXPECT_EQ(r.exit_status, 0) << r.standard_error;
    EXPECT_EQ(r.standard_error.find("libzfortran.spec"), std::string::npos) << r.standard_error;
  }
}

std::vector<self_spec_pair> self_spec_pairs() {
  const std::vector<std::vector<std::string>> command_lines = {
      {"a.f90"},
      {"-c", "a.f90"},
      {"a.f90", "-x", "c"},
      {"a.f90", "-lzfortran", "-lm"},
      {"a.f90", "-lm"},
      {"-lzfortran", "a.f90"},
      {"-v", "a.f90"},
      {"-v", "a.f90", "-lm"},
      // The runtime taken back sits before a -x that no input follows.
      {"a.f90", "-lm", "-x", "c"},
      {"-lzfortran", "a.f90", "-x", "c"}};
  const std::vector<std::vector<std::string>> words = {
      {"-c"},        {"-S"},      {"-E"},          {"-fsyntax-only"},
      {"-nostdlib"}, {"-r"},      {"-v"},          {"-x", "c"},
      {"-x", "none"}, {"-O2"},    {"-lzfortran"},  {"-lm"},
      {"-Wl,-foo"},  {"-static-libzfortran"},      {"-fcoarray=shared"},
      {"-o", "out"}, {"-nodefaultlibs"}};
  std::vector<self_spec_pair> pairs;
  auto names_a_library = [](const std::vector<std::string> &args) {
    return std::find(args.begin(), args.end(), "-lm") != args.end() ||
           std::find(args.begin(), args.end(), "-lzfortran") != args.end();
  };
  for (const auto &args : command_lines)
    for (const auto &w : words)
      // Not made to agree: the runtime added next to an explicit -lm or
      // -lzfortran on the command line stays as it was linked before the
      // words came, not made static by them.
      if (!names_a_library(args) || w[0] != "-static-libzfortran")
        pairs.push_back({args, w});
  return pairs;
}

class ZfortranSelfSpec : public testing::TestWithParam<self_spec_pair> {};

// Words a self spec gives act as the same words at the end of the command
// line would: the runtime and the maths library, what -c and its kin
// leave out, -x after the last input, the "Driving:" line of -v, the
// options exported to the programs.
TEST_P(ZfortranSelfSpec, ActsAsTheEndOfTheCommandLine) {
  expect_words_act_as_the_end(WOX_ZFORTRAN_PROGRAM, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Run, ZfortranSelfSpec, testing::ValuesIn(self_spec_pairs()));

} // namespace
