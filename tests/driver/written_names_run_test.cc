// Every name the driver writes, or hands a child as an output, is checked
// against the run's own files, whatever makes the name: a kept response
// file, a kept intermediate that the run's output also names, an output a
// spec makes from an input's base name.  The user's files keep their bytes
// whether they meet that name by its text, through a symbolic link or as a
// hard link.
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;
namespace fs = std::filesystem;

// How a name the run would write is made to meet a user's file.
enum class meeting {
  input,     // the name is itself an input of the run
  symlink,   // the name is a symbolic link to TARGET
  hard_link, // the name is a hard link of TARGET
};

struct written_name_case {
  const char *name;
  const char *program;
  std::vector<std::string> args; // "@opts" stands for the run's @file
  const char *met;               // the name the run would write
  meeting how;
  const char *target = "a.c"; // for a link
};

const std::map<std::string, std::string> sources = {
    {"a.c", "int a;\n"}, {"b.cc", "int b;\n"}, {"a.i", "int ai;\n"},  {"r.c", "int r;\n"},
    {"m.F90", "end\n"},  {"a.f90", "end\n"},   {"l.o", "user obj\n"},
};

// Writes the sources and the name the case meets; gives back every user
// file with its bytes (a link by the bytes it leads to).
std::map<std::string, std::string> set_up(const stand_in_env &env, const written_name_case &c) {
  env.base().dir().make_dir("sub");
  env.write("opts", "-O2\n");
  std::map<std::string, std::string> files = sources;
  for (const auto &[name, text] : sources)
    env.write(name, text);
  switch (c.how) {
  case meeting::input:
    files[c.met] = std::string("user ") + c.met + "\n";
    env.write(c.met, files[c.met]);
    break;
  case meeting::symlink:
    fs::create_symlink(fs::relative(env.path(c.target), fs::path(env.path(c.met)).parent_path()),
                       env.path(c.met));
    break;
  case meeting::hard_link:
    fs::create_hard_link(env.path(c.target), env.path(c.met));
    break;
  }
  return files;
}

std::vector<std::string> arguments(const stand_in_env &env, const written_name_case &c) {
  std::vector<std::string> args;
  for (const std::string &arg : c.args)
    args.push_back(arg == "@opts" ? "@" + env.path("opts") : arg);
  return args;
}

void expect_files_kept(const stand_in_env &env, const std::map<std::string, std::string> &files,
                       const written_name_case &c) {
  for (const auto &[name, text] : files)
    EXPECT_EQ(read_file(env.path(name)), text) << name;
  if (c.how == meeting::symlink)
    EXPECT_TRUE(fs::is_symlink(env.path(c.met))) << c.met;
}

// Whether WORD, a name a child was given in the run's folder, is the file
// NAME is there (links followed, also to a file not there yet).
class names_file {
public:
  names_file(const stand_in_env &env, const std::string &name)
      : m_folder(env.path("")), m_file(fs::weakly_canonical(env.path(name)).string()) {}
  bool operator()(const std::string &word) const {
    return fs::weakly_canonical(fs::path(m_folder) / word).string() == m_file;
  }

private:
  std::string m_folder;
  std::string m_file;
};

// Calls CHECK(record, record_index, arg_index) for every word each child
// was given.
template <class check>
void for_each_given_word(const std::vector<stub_record> &records, check &&each) {
  for (size_t i = 0; i < records.size(); i++)
    for (size_t j = 0; j < records[i].args.size(); j++)
      each(records[i], i, j);
}

// A kept response file of -save-temps whose name is a user's file: an
// input the link reads, or a link to the source.  A temporary file takes
// its place.
const written_name_case response_file_cases[] = {
    {"InputOfTheLink",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "@opts", "a.c", "a.args.0"},
     "a.args.0",
     meeting::input},
    {"LinkToTheSource",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "@opts", "a.c"},
     "a.args.0",
     meeting::symlink},
    {"HardLinkOfTheSource",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "@opts", "a.c"},
     "a.args.0",
     meeting::hard_link},
    {"AfterTheOutput",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "@opts", "-o", "out", "a.c", "out.args.0"},
     "out.args.0",
     meeting::input},
    {"AfterTheOutputLinkToSource",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "@opts", "-o", "out", "a.c"},
     "out.args.0",
     meeting::symlink},
    {"AfterTheDumpBase",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "@opts", "-dumpbase", "q.c", "a.c", "q.c.args.0"},
     "q.c.args.0",
     meeting::input},
    {"InTheDumpFolder",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "@opts", "-dumpdir", "sub/", "a.c"},
     "sub/.args.0",
     meeting::symlink},
    {"InTheDumpFolderWithPrefix",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "@opts", "-dumpdir", "sub/p-", "a.c"},
     "sub/p-.args.0",
     meeting::hard_link},
    // The compile stage's include options go into a response file named
    // after the link output.
    {"CompileStage",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "@opts", "-Isub", "-o", "exe", "a.c"},
     "exe-args.0",
     meeting::symlink},
    {"Zfortran",
     WOX_ZFORTRAN_PROGRAM,
     {"-save-temps", "@opts", "a.f90"},
     "a.args.0",
     meeting::symlink,
     "a.f90"},
};

class KeptResponseFileIsUserFile : public testing::TestWithParam<written_name_case> {};

TEST_P(KeptResponseFileIsUserFile, TemporaryFileTakesItsPlace) {
  const written_name_case &c = GetParam();
  stand_in_env env(c.program);
  std::map<std::string, std::string> files = set_up(env, c);
  program_result r = env.run(arguments(env, c), {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  // A response file was passed, and it was not the user's file.
  bool passed = false;
  for_each_given_word(env.records(), [&](const stub_record &record, size_t, size_t j) {
    const std::string &arg = record.args[j];
    if (arg[0] != '@')
      return;
    passed = true;
    EXPECT_NE(fs::path(arg.substr(1)).filename(), fs::path(c.met).filename()) << arg;
  });
  EXPECT_TRUE(passed);
  expect_files_kept(env, files, c);
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, KeptResponseFileIsUserFile, testing::ValuesIn(response_file_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// With a dump folder the user gave, the kept response file is named in it
// as it is: after the folder's own text and ".args.N".
TEST(KeptResponseFile, InAGivenDumpFolder) {
  for (const std::string dumpdir : {"sub/", "sub/p-"}) {
    stand_in_env env;
    env.base().dir().make_dir("sub");
    env.write("a.c", "int a;\n");
    env.write("opts", "-O2\n");
    program_result r =
        env.run({"-save-temps", "@" + env.path("opts"), "-dumpdir", dumpdir, "a.c"}, {}, true);
    EXPECT_EQ(r.exit_status, 0) << r.standard_error;
    EXPECT_TRUE(fs::exists(env.path(dumpdir + ".args.0"))) << dumpdir;
  }
}

struct output_case {
  const char *name;
  std::vector<std::string> args;
  const char *output;            // the name the last stage writes
  const char *link_to = nullptr; // made a symbolic link to the output first
};

// A kept intermediate that is the run's own output (by name, spelt
// otherwise, in the object folder, or as a link to it) would be read and
// written by one stage, or replaced by a later one: a temporary file takes
// its place.
const output_case kept_output_cases[] = {
    {"AssemblyIsTheObject", {"-save-temps", "-c", "a.c", "-o", "a.s"}, "a.s"},
    {"AssemblyIsTheObjectSpeltOtherwise", {"-save-temps", "-c", "a.c", "-o", "./a.s"}, "./a.s"},
    {"PreprocessedIsTheAssembly", {"-save-temps", "-S", "a.c", "-o", "a.ii"}, "a.ii"},
    {"PreprocessedIsTheObject", {"-save-temps", "-c", "a.c", "-o", "a.ii"}, "a.ii"},
    {"InTheObjectFolder", {"-save-temps=obj", "-c", "a.c", "-o", "sub/a.s"}, "sub/a.s"},
    {"InTheDumpFolder",
     {"-save-temps", "-dumpdir", "sub/", "-c", "a.c", "-o", "sub/a.s"},
     "sub/a.s"},
    // The kept names follow the output's base name, out.
    {"LinkToTheObject", {"-save-temps", "-c", "a.c", "-o", "out.o"}, "out.o", "out.s"},
};

class KeptNameIsTheOutput : public testing::TestWithParam<output_case> {};

TEST_P(KeptNameIsTheOutput, OnlyTheLastStageWritesIt) {
  const output_case &c = GetParam();
  stand_in_env env;
  env.base().dir().make_dir("sub");
  env.write("a.c", "int a;\n");
  if (c.link_to)
    fs::create_symlink(c.output, env.path(c.link_to));
  program_result r = env.run(c.args, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  names_file is_output(env, c.output);
  std::vector<stub_record> records = env.records();
  ASSERT_FALSE(records.empty());
  for_each_given_word(records, [&](const stub_record &record, size_t i, size_t j) {
    const std::string &arg = record.args[j];
    bool as_output = j > 0 && record.args[j - 1] == "-o";
    bool last_output = i + 1 == records.size() && as_output;
    EXPECT_TRUE(!is_output(arg) || last_output)
        << record.tool << " names the output " << c.output << " as " << arg;
  });
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, KeptNameIsTheOutput, testing::ValuesIn(kept_output_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// An output that a spec names from an input's base name (the object of -c,
// the assembly of -S) and that is an input the run reads, by name, link or
// hard link, before or after that input is compiled: the run stops with
// the message that -o gives, and the input keeps its bytes.
const written_name_case implicit_output_cases[] = {
    {"ObjectOfAssemblerInput",
     WOX_ZXX_PROGRAM,
     {"-c", "-x", "assembler", "l.o"},
     "l.o",
     meeting::input},
    {"AssemblyIsLinkToLaterInput",
     WOX_ZXX_PROGRAM,
     {"-S", "r.c", "a.i"},
     "r.s",
     meeting::symlink,
     "a.i"},
    {"AssemblyIsHardLinkOfLaterInput",
     WOX_ZXX_PROGRAM,
     {"-S", "r.c", "a.i"},
     "r.s",
     meeting::hard_link,
     "a.i"},
    {"AssemblyIsLinkToEarlierInput",
     WOX_ZXX_PROGRAM,
     {"-S", "a.i", "r.c"},
     "r.s",
     meeting::symlink,
     "a.i"},
    {"ObjectIsLinkToOtherSource",
     WOX_ZXX_PROGRAM,
     {"-c", "a.c", "b.cc"},
     "a.o",
     meeting::symlink,
     "b.cc"},
    {"Zfortran", WOX_ZFORTRAN_PROGRAM, {"-c", "m.F90", "a.f90"}, "m.o", meeting::symlink, "a.f90"},
};

class ImplicitOutputIsInput : public testing::TestWithParam<written_name_case> {};

TEST_P(ImplicitOutputIsInput, StopsAsForOutputOption) {
  const written_name_case &c = GetParam();
  stand_in_env env(c.program);
  std::map<std::string, std::string> files = set_up(env, c);
  program_result r = env.run(c.args);
  EXPECT_EQ(r.exit_status, 1);
  std::string program = c.program == std::string(WOX_ZXX_PROGRAM) ? "z++" : "zfortran";
  EXPECT_EQ(r.standard_error, program + ": fatal error: input file '" + c.met +
                                  "' is the same as output file\ncompilation terminated.\n");
  expect_files_kept(env, files, c);
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, ImplicitOutputIsInput, testing::ValuesIn(implicit_output_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A file a child writes for the user under a name made from the input's
// base name or the output's (the dependency file of -MD and -MMD, the
// dependency file of -fdeps-format=, split debug information) that is a
// user's file, an input of the run or a link to one: a temporary file
// takes its place, so that no child writes the user's file, and the run
// says so.
const written_name_case made_output_cases[] = {
    {"DependencyFileIsTheSource",
     WOX_ZXX_PROGRAM,
     {"-c", "-MD", "-x", "c++", "x.d", "-o", "x.o"},
     "x.d",
     meeting::input},
    {"DependencyFileIsLinkToSource",
     WOX_ZXX_PROGRAM,
     {"-c", "-MD", "a.c", "-o", "x.o"},
     "x.d",
     meeting::symlink},
    {"DependencyFileIsHardLinkOfSource",
     WOX_ZXX_PROGRAM,
     {"-c", "-MMD", "a.c", "-o", "x.o"},
     "x.d",
     meeting::hard_link},
    {"PreprocessedDependencyFile",
     WOX_ZXX_PROGRAM,
     {"-E", "-MD", "a.c", "-o", "x.i"},
     "x.d",
     meeting::symlink},
    {"DependencyFileOfTheInputIsLinkToSource",
     WOX_ZXX_PROGRAM,
     {"-c", "-MD", "a.c"},
     "a.d",
     meeting::symlink},
    {"DependencyFileOfTheInputIsAnotherInput",
     WOX_ZXX_PROGRAM,
     {"-c", "-MMD", "a.c", "-x", "assembler", "a.d"},
     "a.d",
     meeting::input},
    {"SplitDebugInformationIsLinkToSource",
     WOX_ZXX_PROGRAM,
     {"-c", "-gsplit-dwarf", "a.c"},
     "a.dwo",
     meeting::symlink},
    {"SplitDebugInformationIsHardLinkOfSource",
     WOX_ZXX_PROGRAM,
     {"-c", "-gsplit-dwarf", "r.c"},
     "r.dwo",
     meeting::hard_link,
     "r.c"},
    {"ModuleDependenciesOfTheInputIsLinkToSource",
     WOX_ZXX_PROGRAM,
     {"-c", "-fdeps-format=p1689r5", "a.c"},
     "a.ddi",
     meeting::symlink},
    // Joined by a spec function from the output's stem and a new suffix.
    {"ModuleDependenciesAfterTheOutputIsLinkToSource",
     WOX_ZXX_PROGRAM,
     {"-c", "-fdeps-format=p1689r5", "a.c", "-o", "x.o"},
     "x.ddi",
     meeting::symlink},
    {"ModuleDependenciesAfterTheOutputIsHardLinkOfSource",
     WOX_ZXX_PROGRAM,
     {"-c", "-fdeps-format=p1689r5", "b.cc", "-o", "sub/y.o"},
     "sub/y.ddi",
     meeting::hard_link,
     "b.cc"},
    {"ModuleDependenciesAfterTheOutputIsInputOfTheLink",
     WOX_ZXX_PROGRAM,
     {"-fdeps-format=p1689r5", "a.c", "x.ddi", "-o", "x"},
     "x.ddi",
     meeting::input},
    {"Zfortran",
     WOX_ZFORTRAN_PROGRAM,
     {"-c", "-gsplit-dwarf", "a.f90"},
     "a.dwo",
     meeting::symlink,
     "a.f90"},
};

// The name a child writes as WORD J of RECORD, or an empty text.
std::string written_by(const stub_record &record, size_t j) {
  const std::string &arg = record.args[j];
  if (j > 0 && (record.args[j - 1] == "-MD" || record.args[j - 1] == "-MMD"))
    return arg;
  if (arg.rfind("-fdeps-file=", 0) == 0)
    return arg.substr(std::strlen("-fdeps-file="));
  if (record.tool == "objcopy" && record.args[0] == "--extract-dwo" && j + 1 == record.args.size())
    return arg;
  return "";
}

class MadeOutputIsUserFile : public testing::TestWithParam<written_name_case> {};

TEST_P(MadeOutputIsUserFile, TemporaryFileTakesItsPlace) {
  const written_name_case &c = GetParam();
  stand_in_env env(c.program);
  std::map<std::string, std::string> files = set_up(env, c);
  program_result r = env.run(c.args, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  std::string program = c.program == std::string(WOX_ZXX_PROGRAM) ? "z++" : "zfortran";
  EXPECT_NE(r.standard_error.find(program + ": warning: '" + c.met +
                                  "' names an input or the output of the run; a temporary file "
                                  "is written in its place\n"),
            std::string::npos)
      << r.standard_error;
  names_file is_met(env, c.met);
  bool named = false;
  for_each_given_word(env.records(), [&](const stub_record &record, size_t, size_t j) {
    std::string written = written_by(record, j);
    if (written.empty())
      return;
    named = true;
    EXPECT_FALSE(is_met(written)) << record.tool << " writes " << c.met << " as " << written;
  });
  EXPECT_TRUE(named);
  expect_files_kept(env, files, c);
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, MadeOutputIsUserFile, testing::ValuesIn(made_output_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A name made from the output's or the input's base name keeps its check
// through spec functions of every kind and depth: the pieces a function is
// given are no name yet, what it gives back is.
TEST(MadeOutputThroughSpecFunction, TemporaryFileTakesItsPlace) {
  for (const std::string made : {"%:join(%{o*:%.dep%*})", "%:join(%:join(%{o*:%.dep%*}))",
                                 "%:if-exists-else(/no/such %:join(%{o*:%.dep%*}))",
                                 "%:join(%b.dep)", "%:if-exists-else(/no/such %b.dep)"}) {
    stand_in_env env;
    env.write("x.t1", "input\n");
    env.write("u.specs", ".t1:\nas -MF " + made + " -o %w%b.o %i\n\n");
    fs::create_symlink("x.t1", env.path("x.dep"));
    program_result r = env.run({"-specs=u.specs", "-c", "x.t1", "-o", "x.o"});
    EXPECT_EQ(r.exit_status, 0) << made << r.standard_error;
    EXPECT_EQ(r.standard_error, "z++: warning: 'x.dep' names an input or the output of the run; "
                                "a temporary file is written in its place\n")
        << made;
    names_file is_source(env, "x.t1");
    bool named = false;
    for_each_given_word(env.records(), [&](const stub_record &record, size_t, size_t j) {
      if (j == 0 || record.args[j - 1] != "-MF")
        return;
      named = true;
      EXPECT_FALSE(is_source(record.args[j])) << made << ": " << record.args[j];
    });
    EXPECT_TRUE(named) << made;
    EXPECT_EQ(read_file(env.path("x.t1")), "input\n");
    EXPECT_TRUE(env.base().temporary_directory_empty());
  }
}

// A linker input that the run does not read, since it only compiles, is
// the run's to replace with the object of the same name.
TEST(ImplicitOutput, ReplacesALinkerInputTheRunDoesNotRead) {
  stand_in_env env;
  env.write("a.c", "int a;\n");
  env.write("a.o", "user obj\n");
  program_result r = env.run({"-c", "a.c", "a.o"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_error, "z++: warning: a.o: linker input file unused because linking not "
                              "done\n");
  EXPECT_EQ(read_file(env.path("a.o")), "stub object\n");
}

} // namespace
