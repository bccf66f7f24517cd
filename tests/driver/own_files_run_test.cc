// The driver never writes over a file the user gave it as an input: not
// through an output name a self spec adds, not through a name kept under
// -save-temps, and not through another name of the same file.  And what a
// self spec adds is decided on as if it had been on the command line.
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

// The user's files of every case, with their bytes.
const std::map<std::string, std::string> user_files = {
    {"a.c", "int a;\n"}, {"a.cc", "int c;\n"},     {"a.s", "user asm\n"}, {"a.i", "int ai;\n"},
    {"b.i", "int b;\n"}, {"b.cc", "int bb;\n"},    {"b.ii", "int bi;\n"}, {"a.f90", "end\n"},
    {"a.F90", "end\n"},  {"sub/a.s", "sub asm\n"}, {"x.s", "x asm\n"},
};

void write_user_files(const stand_in_env &env) {
  env.base().dir().make_dir("sub");
  for (const auto &[name, text] : user_files)
    env.write(name, text);
}

void expect_user_files_unchanged(const stand_in_env &env) {
  for (const auto &[name, text] : user_files)
    EXPECT_EQ(read_file(env.path(name)), text) << name;
}

void hard_link(const stand_in_env &env, const std::string &from, const std::string &to) {
  std::filesystem::create_hard_link(env.path(from), env.path(to));
}

struct self_spec_case {
  const char *name;
  const char *program;
  std::vector<std::string> args;
  const char *self_spec; // words without blanks in them
};

// Each self spec adds switches the driver derives names and checks from;
// the commands it then prints are those of the same words given at the end
// of the command line (a shorter or longer dump directory than the one
// given first, one that is "/", a dump base, an output name, -save-temps
// after -pipe).
const self_spec_case as_command_line_cases[] = {
    {"ShorterDumpdir",
     WOX_ZXX_PROGRAM,
     {"-dumpdir", "longlonglonglongdir/", "-save-temps", "-c", "b.i"},
     "-dumpdir s/"},
    {"LongerDumpdirWithPipe",
     WOX_ZXX_PROGRAM,
     {"-dumpbase", "x", "-dumpdir", "x", "-save-temps=obj", "-x", "c++", "-pipe", "b.i", "a.cc"},
     "-dumpdir sub/longer/"},
    {"RootDumpdir", WOX_ZXX_PROGRAM, {"-save-temps", "-c", "a.c"}, "-dumpdir /"},
    {"DumpbaseSeveralInputs", WOX_ZXX_PROGRAM, {"-save-temps", "-S", "a.c", "b.cc"}, "-dumpbase q"},
    {"DumpbaseExt",
     WOX_ZXX_PROGRAM,
     {"-save-temps", "-dumpbase", "y.cc", "-c", "a.cc"},
     "-dumpbase-ext .cc"},
    {"SaveTempsAfterPipe", WOX_ZXX_PROGRAM, {"-pipe", "-c", "a.c"}, "-save-temps"},
    {"OutputAndCompileOnly", WOX_ZXX_PROGRAM, {"-save-temps", "a.c"}, "-c -o sub/q.o"},
    {"Link", WOX_ZXX_PROGRAM, {"-save-temps", "a.c", "b.cc"}, "-o sub/prog"},
    {"Zfortran", WOX_ZFORTRAN_PROGRAM, {"-save-temps", "-c", "a.F90"}, "-dumpdir s/"},
};

// The commands that -### shows, temporary names masked (the options that
// it exports list the switches in the order they were added).
std::string commands(const std::string &shown, const stand_in_env &env) {
  std::string result;
  for (size_t at = 0; at < shown.size();) {
    size_t end = shown.find('\n', at);
    end = end == std::string::npos ? shown.size() : end + 1;
    if (shown[at] == ' ' || shown.compare(at, 9, "z++: warn") == 0)
      result.append(shown, at, end - at);
    at = end;
  }
  EXPECT_NE(result, "");
  return mask_temporaries(result, env);
}

class SelfSpecAsCommandLine : public testing::TestWithParam<self_spec_case> {};

TEST_P(SelfSpecAsCommandLine, DerivesWhatTheCommandLineWould) {
  const self_spec_case &c = GetParam();
  stand_in_env env(c.program);
  write_user_files(env);
  std::vector<std::string> args{"-###", "-specs=" + env.path("s.specs")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const std::string words = c.self_spec;

  env.write("s.specs", "*self_spec:\n%<nosuch\n\n");
  std::vector<std::string> on_command_line = args;
  for (size_t at = 0; at < words.size();) {
    size_t blank = words.find(' ', at);
    if (blank == std::string::npos)
      blank = words.size();
    on_command_line.push_back(words.substr(at, blank - at));
    at = blank + 1;
  }
  program_result plain = env.run(on_command_line);
  ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;

  env.write("s.specs", "*self_spec:\n" + words + "\n\n");
  program_result r = env.run(args);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(commands(r.standard_error, env), commands(plain.standard_error, env));
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, SelfSpecAsCommandLine, testing::ValuesIn(as_command_line_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct same_file_case {
  const char *name;
  const char *program;
  std::vector<std::string> args;
  const char *self_spec; // null: the output is on the command line
  const char *reported;  // the output the message names
};

// An output that is an input, by name or as a hard link of it (hl.c is a
// hard link of a.c), stops the run before anything is written; so does one
// a self spec adds, with the same message.
const same_file_case same_file_cases[] = {
    {"SelfSpecCompile", WOX_ZXX_PROGRAM, {"-c", "a.c"}, "-o a.c", "a.c"},
    {"SelfSpecAssembly", WOX_ZXX_PROGRAM, {"-S", "a.c"}, "-o a.c", "a.c"},
    {"SelfSpecPreprocess", WOX_ZXX_PROGRAM, {"-E", "a.c"}, "-o a.c", "a.c"},
    {"SelfSpecLink", WOX_ZXX_PROGRAM, {"a.c"}, "-o a.c", "a.c"},
    {"SelfSpecSecondInput",
     WOX_ZXX_PROGRAM,
     {"-c", "b.cc", "a.c", "-o", "x.o"},
     "-o ./a.c",
     "./a.c"},
    {"SelfSpecHardLink", WOX_ZXX_PROGRAM, {"-c", "a.c"}, "-o hl.c", "hl.c"},
    {"SelfSpecZfortran", WOX_ZFORTRAN_PROGRAM, {"-c", "a.f90"}, "-o a.f90", "a.f90"},
    {"HardLinkCompile", WOX_ZXX_PROGRAM, {"-c", "a.c", "-o", "hl.c"}, nullptr, "hl.c"},
    {"HardLinkAssembly", WOX_ZXX_PROGRAM, {"-S", "a.c", "-o", "hl.c"}, nullptr, "hl.c"},
    {"HardLinkPreprocess", WOX_ZXX_PROGRAM, {"-E", "a.c", "-o", "hl.c"}, nullptr, "hl.c"},
    {"HardLinkLink", WOX_ZXX_PROGRAM, {"a.c", "-o", "hl.c"}, nullptr, "hl.c"},
    {"HardLinkInOtherFolder",
     WOX_ZXX_PROGRAM,
     {"-c", "sub/../a.c", "-o", "sub/hl.c"},
     nullptr,
     "sub/hl.c"},
    {"HardLinkZfortran", WOX_ZFORTRAN_PROGRAM, {"-c", "hl.f90", "-o", "a.f90"}, nullptr, "a.f90"},
};

class OutputIsInput : public testing::TestWithParam<same_file_case> {};

TEST_P(OutputIsInput, StopsBeforeWriting) {
  const same_file_case &c = GetParam();
  stand_in_env env(c.program);
  write_user_files(env);
  hard_link(env, "a.c", "hl.c");
  hard_link(env, "a.c", "sub/hl.c");
  hard_link(env, "a.f90", "hl.f90");
  std::vector<std::string> args;
  if (c.self_spec) {
    env.write("s.specs", std::string("*self_spec:\n") + c.self_spec + "\n\n");
    args.push_back("-specs=" + env.path("s.specs"));
  }
  args.insert(args.end(), c.args.begin(), c.args.end());
  // A failing assembler would have the failure-delete list remove the
  // output: the input itself when the check lets it through.
  program_result r = env.run(args, {"STUB_AS_EXIT=1"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.standard_error, std::string("z") +
                                  (c.program == std::string(WOX_ZXX_PROGRAM) ? "++" : "fortran") +
                                  ": fatal error: input file '" + c.reported +
                                  "' is the same as output file\ncompilation terminated.\n");
  EXPECT_TRUE(env.tools().empty());
  expect_user_files_unchanged(env);
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, OutputIsInput, testing::ValuesIn(same_file_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct kept_name_case {
  const char *name;
  const char *program;
  std::vector<std::string> args;
};

// Under -save-temps a kept intermediate would have the name of another
// input (or of this one, or of a hard link of one: a.s is made a hard link
// of x.s where a case names x.s): a temporary file takes its place, the
// run goes on, and every input keeps its bytes.  (A file that is no input,
// such as a.s beside a.c under -S, is the run's to write.)
const kept_name_case kept_name_cases[] = {
    {"AssemblyOverOtherInput", WOX_ZXX_PROGRAM, {"-save-temps", "-c", "a.c", "a.s"}},
    {"PreprocessedOverItsOwnInput", WOX_ZXX_PROGRAM, {"-save-temps", "-x", "c", "b.i", "-c"}},
    {"PreprocessedOverOtherInput", WOX_ZXX_PROGRAM, {"-save-temps", "-c", "b.cc", "b.ii"}},
    {"PreprocessedBeforeAssembly", WOX_ZXX_PROGRAM, {"-save-temps", "-S", "a.c", "a.ii"}},
    {"WithPipe", WOX_ZXX_PROGRAM, {"-save-temps", "-pipe", "-c", "a.s", "a.c"}},
    {"InDumpdir", WOX_ZXX_PROGRAM, {"-save-temps", "-dumpdir", "sub/", "-c", "a.c", "sub/a.s"}},
    {"ObjFolderLink", WOX_ZXX_PROGRAM, {"-save-temps=obj", "-o", "sub/p", "a.c", "sub/p-a.s"}},
    {"SharedBaseName", WOX_ZXX_PROGRAM, {"-save-temps", "-c", "sub/a.c", "a.ii", "a.s"}},
    {"HardLinkOfInput", WOX_ZXX_PROGRAM, {"-save-temps", "-c", "a.c", "x.s"}},
    {"Zfortran", WOX_ZFORTRAN_PROGRAM, {"-save-temps", "-c", "a.F90", "a.s"}},
};

class KeptNameIsInput : public testing::TestWithParam<kept_name_case> {};

TEST_P(KeptNameIsInput, InputKeepsItsBytes) {
  const kept_name_case &c = GetParam();
  stand_in_env env(c.program);
  write_user_files(env);
  std::map<std::string, std::string> inputs;
  for (size_t i = 0; i < c.args.size(); i++) {
    const std::string &arg = c.args[i];
    if (arg[0] == '-' ||
        (i > 0 && (c.args[i - 1] == "-o" || c.args[i - 1] == "-x" || c.args[i - 1] == "-dumpdir")))
      continue;
    auto known = user_files.find(arg);
    inputs[arg] = known != user_files.end() ? known->second : "own " + arg + "\n";
    if (known == user_files.end())
      env.write(arg, inputs[arg]);
  }
  if (inputs.count("x.s")) {
    std::filesystem::remove(env.path("a.s"));
    hard_link(env, "x.s", "a.s");
  }
  program_result r = env.run(c.args);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_FALSE(env.tools().empty());
  for (const auto &[name, text] : inputs)
    EXPECT_EQ(read_file(env.path(name)), text) << name;
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Run, KeptNameIsInput, testing::ValuesIn(kept_name_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Linking several inputs from an @file under -save-temps keeps the list of
// objects in a response file named after the link output, beside it: not
// in a folder made by cutting the first character off the output's name.
TEST(KeptResponseFile, IsNamedAfterTheLinkOutput) {
  stand_in_env env;
  write_user_files(env);
  env.write("inputs", "a.c b.cc\n");
  program_result r = env.run({"-save-temps", "-o", "sub/prog", "@" + env.path("inputs")}, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_TRUE(std::filesystem::exists(env.path("sub/prog.args.0")));
  EXPECT_FALSE(std::filesystem::exists(env.path("ub")));
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

} // namespace
