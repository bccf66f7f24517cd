// Specs files given with -specs=: sections, directives, their errors, and
// the nesting limits of files and specs.
#include "echo-filter.h"
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using named_cases::PrintTo;

struct specs_case {
  const char *name;
  std::string file; // "$W" stands for the scratch directory
  std::vector<std::string> args;
  int status;
  std::string err;
};

std::string fatal(const std::string &message) {
  return "z++: fatal error: " + message + "\ncompilation terminated.\n";
}

const specs_case error_cases[] = {
    {"IncludeWithoutAngles",
     "%include foo\n",
     {"-c", "x.o"},
     1,
     fatal("specs %include syntax malformed after 10 characters")},
    {"IncludeWithoutClosingAngle",
     "\n%include <foo\n",
     {"-c", "x.o"},
     1,
     fatal("specs %include syntax malformed after 11 characters")},
    {"RenameOneWord",
     "%rename a\n",
     {"-c", "x.o"},
     1,
     fatal("specs %rename syntax malformed after 9 characters")},
    {"RenameUnknown",
     "%rename nosuch other\n",
     {"-c", "x.o"},
     1,
     fatal("specs nosuch spec was not found to be renamed")},
    {"RenameOntoExisting",
     "%rename link lib\n",
     {"-c", "x.o"},
     1,
     fatal("$W/f.specs: attempt to rename spec 'link' to already defined spec 'lib'")},
    {"UnknownDirective",
     "%bogus x\n",
     {"-c", "x.o"},
     1,
     fatal("specs unknown % command after 0 characters")},
    {"SectionEndsAtColon",
     "*foo:",
     {"-c", "x.o"},
     1,
     fatal("specs file malformed after 5 characters")},
    {"SectionWithoutColon",
     "foo\n",
     {"-c", "x.o"},
     1,
     fatal("specs file malformed after 3 characters")},
    {"IncludesItself",
     "%include <$W/f.specs>\n",
     {"-c", "x.o"},
     1,
     fatal("specs file '$W/f.specs' is nested too deeply")},
    {"SpecExpandsItself",
     "*a:\n%(a)\n\n.zz:\n%(a)\n",
     {"-c", "x.zz"},
     1,
     fatal("spec 'a' is nested too deeply")},
    {"MissingInclude",
     "%include <nosuch.specs>\n",
     {"-c", "x.o"},
     1,
     fatal("cannot read spec file 'nosuch.specs': No such file or directory")},
    {"MissingIncludeNoError",
     "%include_noerr <nosuch.specs>\n",
     {"-c", "x.o"},
     0,
     "z++: warning: x.o: linker input file unused because linking not done\n"},
    {"InvalidBraces",
     ".zz:\n%{!a&b}\n",
     {"-c", "x.zz"},
     1,
     fatal("braced spec '!a&b}' is invalid at '&'")},
    {"StarBodyWithoutStar",
     ".zz:\n%{pie:%*}\n",
     {"-pie", "-c", "x.zz"},
     1,
     fatal("braced spec body '%*}' is invalid")},
    {"UnknownFunction",
     ".zz:\n%:nosuch()\n",
     {"-c", "x.zz"},
     1,
     fatal("unknown spec function 'nosuch'")},
    // A self spec that fails gives no switches and frees what it made (the
    // leak check of the sanitizer build fails a run that does not).
    {"SelfSpecErrorEscape",
     "*self_spec:\n%{!c:%e need -c}\n\n",
     {"x.o"},
     1,
     "z++: error:  need -c\n"},
    {"SelfSpecErrorAfterWords",
     "*self_spec:\n-O2 %e stop here\n\n",
     {"-c", "x.o"},
     1,
     "z++: error:  stop here\n"},
    {"SelfSpecErrorInANamedSpec",
     "*foo:\n%e bad\n\n*self_spec:\n%(foo)\n\n",
     {"-c", "x.o"},
     1,
     "z++: error:  bad\n"},
    {"UnknownEscapeGoesOn",
     ".zz:\n%q ko51 %i\n",
     {"-###", "-c", "x.zz"},
     1,
     "Using built-in specs.\nReading specs from $W/f.specs\nz++: error: spec failure: unrecognized "
     "spec option 'q'\n"
     " $S/ko51 x.zz\n"},
};

class SpecsFile : public testing::TestWithParam<specs_case> {};

TEST_P(SpecsFile, ReportsWhereItStopped) {
  const specs_case &c = GetParam();
  stand_in_env env;
  env.write("f.specs", expand_places(c.file, env));
  env.write("x.o", "");
  std::vector<std::string> args{"-specs=" + env.path("f.specs")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  program_result r = env.run(args);
  EXPECT_EQ(r.exit_status, c.status);
  EXPECT_EQ(without_echoed_details(r.standard_error), expand_places(c.err, env));
}

INSTANTIATE_TEST_SUITE_P(Run, SpecsFile, testing::ValuesIn(error_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// What a link with SPECS echoes under -###, without the banner.
std::string link_echo(const std::string &specs) {
  stand_in_env env;
  env.write("f.specs", specs);
  program_result r = env.run({"-###", "-specs=" + env.path("f.specs"), "x.o"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  std::string text = r.standard_error;
  std::string w = env.base().dir().path().string();
  return std::regex_replace(test_text::replace_all(text, w, "W"),
                            std::regex("W/tmp/cc[A-Za-z0-9]{6}"), "TEMP");
}

TEST(SpecsFile, PlusAppendsToASpecAndOtherTextReplacesIt) {
  std::string plain = link_echo("");
  std::string appended = link_echo("*link:\n+ --extra-word\n");
  std::string replaced = link_echo("*link:\n--only-word\n");
  std::string literal = link_echo("*link:\n+x\n");
  EXPECT_EQ(plain.find("--extra-word"), std::string::npos);
  EXPECT_NE(appended.find(" -EL --extra-word "), std::string::npos) << appended;
  EXPECT_EQ(replaced.find("-maarch64fbsd"), std::string::npos) << replaced;
  EXPECT_NE(replaced.find(" --only-word "), std::string::npos) << replaced;
  EXPECT_NE(literal.find(" \"+x\" "), std::string::npos) << literal;
}

TEST(SpecsFile, CarriageReturnsReadLikeLineFeeds) {
  std::string lf = link_echo("# a comment\n*link:\n+ --a \\\n--b # dropped\n\n%rename lib oldlib\n"
                             "*lib:\n%(oldlib) --c\n");
  std::string crlf = link_echo("# a comment\r\n*link:\r\n+ --a \\\r\n--b # dropped\r\n\r\n"
                               "%rename lib oldlib\r\n*lib:\r\n%(oldlib) --c\r\n");
  EXPECT_EQ(lf, crlf);
  EXPECT_NE(lf.find(" --a --b "), std::string::npos) << lf;
  EXPECT_EQ(lf.find("dropped"), std::string::npos) << lf;
  EXPECT_NE(lf.find(" -lc --c "), std::string::npos) << lf;
}

TEST(SpecsFile, SectionWithoutAsteriskAddsACompilerForItsSuffix) {
  stand_in_env env;
  env.write("f.specs", ".zz:\nko51 %i %{O*} -o %w%b.zo\n\n*self_spec:\n-O1\n");
  program_result r = env.run({"-###", "-specs=" + env.path("f.specs"), "-O2", "-c", "t.zz"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(
      without_echoed_details(r.standard_error),
      expand_places(
          "Using built-in specs.\nReading specs from $W/f.specs\n $S/ko51 t.zz -O2 -O1 -o t.zo\n",
          env));
}

// Named pipes have no size on disk: an @file and a -specs= file that are
// pipes are read to the end of what their writers send.
TEST(SpecsFile, PipesAreReadToTheirEnd) {
  stand_in_env env;
  std::vector<std::thread> writers;
  auto feed = [&](const std::string &name, const std::string &text) {
    std::string path = env.path(name);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    writers.emplace_back([path, text] {
      if (FILE *stream = std::fopen(path.c_str(), "w")) {
        std::fputs(text.c_str(), stream);
        std::fclose(stream);
      }
    });
  };
  // The response file names the specs file relative to W, where the driver
  // runs: its words split at blanks, and W, under TMPDIR, may hold some.
  feed("args.fifo", "-specs=specs.fifo -O2 -c t.zz\n");
  feed("specs.fifo", ".zz:\nko51 %i %{O*} -o %w%b.zo\n\n");
  program_result r = env.run({"-###", "@" + env.path("args.fifo")});
  // A pipe the driver left unread gets a reader here, so that its writer
  // is not left waiting.
  std::vector<int> readers;
  for (const char *name : {"args.fifo", "specs.fifo"})
    readers.push_back(open(env.path(name).c_str(), O_RDONLY | O_NONBLOCK));
  for (std::thread &writer : writers)
    writer.join();
  for (int fd : readers)
    close(fd);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_NE(r.standard_error.find(expand_places("\n $S/ko51 t.zz -O2 -o t.zo\n", env)),
            std::string::npos)
      << r.standard_error;
}

// An installed specs file (found as "specs" on the startfile prefixes) may
// set the startfile prefix spec: its words become prefixes after the
// others, and the words of the evaluation are not kept twice.
TEST(SpecsFile, InstalledStartfilePrefixSpecAddsItsWords) {
  stand_in_env env;
  env.base().dir().make_dir("inst");
  env.write("inst/specs", "*link_command:\nld\n\n*startfile_prefix_spec:\n/st-a/ /st-b/\n\n");
  program_result r = env.run({"-B" + env.path("inst") + "/", "-print-search-dirs"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_error, "");
  std::string tail = ":/st-a/aarch64-portbld-freebsd14.4/17.0.0/:/st-a/"
                     ":/st-b/aarch64-portbld-freebsd14.4/17.0.0/:/st-b/\n";
  EXPECT_TRUE(r.standard_output.ends_with(tail)) << r.standard_output;
}

// A temporary file is removed whatever word its name ends up in: one that
// starts with "-" and has no "=" (or text after the "="), or one that
// starts with other text, names no file of its own.
TEST(SpecsFile, TemporaryFilesInsideWordsAreRemoved) {
  for (const char *word : {"--extra-w%Uord", "-a=b,%g.q", "x%u.y"}) {
    stand_in_env env;
    env.write("f.specs", std::string("*link:\n+ ") + word + "\n\n");
    env.write("x.o", "");
    program_result r = env.run({"-specs=" + env.path("f.specs"), "x.o"}, {}, true);
    EXPECT_EQ(r.exit_status, 0) << word;
    EXPECT_EQ(r.standard_error, "") << word;
    EXPECT_TRUE(env.base().temporary_directory_empty()) << word;
  }
}

struct whole_file_case {
  const char *name;
  const char *program;  // z++ or zfortran
  std::string argument; // "$W" as above; huge.sparse is a 3 GiB sparse file
  std::string input;    // what the program reads on standard input, if anything
  int status;
  std::string err; // a part of standard error
};

class WholeFiles : public testing::TestWithParam<whole_file_case> {};

// @files and specs files that are endless devices, huge, pipes or empty,
// read with a memory limit the old readers ran into: an endless device is
// as long as seeking to its end says (empty), a file larger than any
// argument vector or specs text is an error, and /dev/stdin from a pipe is
// read to its end.  A folder (a symbolic link to one too) is no specs file
// on any file system, and no @file either.  The sanitizers' shadow memory
// does not fit under a limit, so they run without one.
TEST_P(WholeFiles, AreReadWithinTheirBounds) {
  const whole_file_case &c = GetParam();
  stand_in_env env(c.program);
  env.write("a.cc", "");
  env.write("huge.sparse", "");
  if (truncate(env.path("huge.sparse").c_str(), off_t(3) << 30) != 0)
    GTEST_SKIP() << "no sparse files here";
  env.base().dir().make_dir("folder");
  ASSERT_EQ(symlink(env.path("folder").c_str(), env.path("folder-link").c_str()), 0);
  program_run run = env.command({"-###", expand_places(c.argument, env), "-c", "a.cc"});
  run.input_from_pipe = !c.input.empty();
  run.standard_input = c.input;
#if !defined(__has_feature)
  run.address_space_limit = 512l << 20;
#elif !__has_feature(address_sanitizer)
  run.address_space_limit = 512l << 20;
#endif
  program_result r = run_program(run);
  EXPECT_EQ(r.exit_status, c.status) << r.standard_error;
  EXPECT_NE(r.standard_error.find(expand_places(c.err, env)), std::string::npos)
      << r.standard_error;
}

const std::string compile_line = " -dumpbase a.cc ";

INSTANTIATE_TEST_SUITE_P(
    SpecsFile, WholeFiles,
    testing::Values(
        whole_file_case{"AtFileDevZero", WOX_ZXX_PROGRAM, "@/dev/zero", "", 0, compile_line},
        whole_file_case{"AtFileDevNull", WOX_ZXX_PROGRAM, "@/dev/null", "", 0, compile_line},
        whole_file_case{"SpecsDevZero", WOX_ZXX_PROGRAM, "-specs=/dev/zero", "", 0, compile_line},
        whole_file_case{"SpecsDevUrandom", WOX_ZFORTRAN_PROGRAM, "-specs=/dev/urandom", "", 0,
                        "Reading specs from /dev/urandom\n"},
        whole_file_case{"AtFileHugeSparse", WOX_ZXX_PROGRAM, "@huge.sparse", "", 1,
                        "z++: error: @-file is larger than 2147483647 bytes\n"},
        whole_file_case{"SpecsHugeSparse", WOX_ZXX_PROGRAM, "-specs=$W/huge.sparse", "", 1,
                        "Reading specs from $W/huge.sparse\n" +
                            fatal("cannot read spec file '$W/huge.sparse': File too large")},
        whole_file_case{"SpecsFolderOfTheBuildTree", WOX_ZXX_PROGRAM, "-specs=" WOX_STAND_INS_DIR,
                        "", 1,
                        fatal("cannot read spec file '" WOX_STAND_INS_DIR "': Is a directory")},
        whole_file_case{"SpecsProc", WOX_ZXX_PROGRAM, "-specs=/proc", "", 1,
                        fatal("cannot read spec file '/proc': Is a directory")},
        whole_file_case{"SpecsDev", WOX_ZFORTRAN_PROGRAM, "-specs=/dev", "", 1,
                        "zfortran: fatal error: cannot read spec file '/dev': Is a directory\n"},
        whole_file_case{"SpecsLinkToAFolder", WOX_ZXX_PROGRAM, "-specs=$W/folder-link", "", 1,
                        fatal("cannot read spec file '$W/folder-link': Is a directory")},
        whole_file_case{"AtFileFolder", WOX_ZXX_PROGRAM, "@/proc", "", 1,
                        "z++: error: @-file refers to a directory\n"},
        whole_file_case{"AtFileStdinPipe", WOX_ZXX_PROGRAM, "@/dev/stdin", "-O2 '-DX=a b'\n", 0,
                        " -D \"X=a b\" a.cc "},
        whole_file_case{"SpecsStdinPipe", WOX_ZXX_PROGRAM, "-specs=/dev/stdin",
                        "*asm:\n+ --from-stdin\n", 0, " --from-stdin "}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SpecsFile, DumpSpecsMatchesTheGoldenFile) {
  ste env;
  program_result r = env.run({"-dumpspecs"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_output, read_file(WOX_TEST_SOURCE_DIR "/driver/golden/dumpspecs.txt"));
}

} // namespace

namespace {

struct function_case {
  const char *name;
  std::string call; // the rest of the command after "ko51"
  std::vector<std::string> environment;
  std::vector<std::string> args; // more options; "$W" as above
  int status;
  std::string err; // after the two set-up lines of -###
};

const function_case function_cases[] = {
    {"GetenvEscapesEveryCharacter",
     "%:getenv(WORDS /x)",
     {"WORDS=a b"},
     {},
     0,
     " $S/ko51 \"a b/x\"\n"},
    {"GetenvUnset",
     "%:getenv(WORDS /x)",
     {},
     {},
     1,
     fatal("environment variable 'WORDS' not defined")},
    {"IfExistsThenElseNeedsAnAbsolutePath",
     "%:if-exists-then-else(f.specs yes no)",
     {},
     {},
     0,
     " $S/ko51 no\n"},
    // The stand-ins' folder stands for an absolute path without blanks: the
    // spec text splits its words at blanks, and W, under TMPDIR, may hold some.
    {"IfExistsThenElseAbsolute",
     "%:if-exists-then-else($S/ko51 yes no)",
     {},
     {},
     0,
     " $S/ko51 yes\n"},
    {"VersionCompareRejectsLeadingZeros",
     "%:version-compare(>= 1.2 ffile-prefix-map= new)",
     {},
     {"-ffile-prefix-map=01"},
     1,
     fatal("invalid version number '01'")},
    {"VersionCompareUnknownOperator",
     "%:version-compare(== 1.2 ffile-prefix-map= new)",
     {},
     {},
     1,
     fatal("unknown operator '==' in %:version-compare")},
    {"VersionCompareTwoBounds",
     "%:version-compare(>< 1.2 2 ffile-prefix-map= in)",
     {},
     {"-ffile-prefix-map=1.10"},
     0,
     " $S/ko51 in\n"},
    {"VersionCompareTwoBoundsMissingOne",
     "%:version-compare(<> 1.2 ffile-prefix-map= in)",
     {},
     {},
     1,
     fatal("too many arguments to %:version-compare")},
    {"VersionCompareTooFew",
     "%:version-compare(>=)",
     {},
     {},
     1,
     fatal("too few arguments to %:version-compare")},
    {"LeakSanitizerAlone",
     "%{%:sanitize(leak):L} %{%:sanitize(address):A}",
     {},
     {"-fsanitize=address", "-fno-sanitize=address", "-fsanitize=leak"},
     0,
     " $S/ko51 L\n"},
    {"DebugLevelWrongCount",
     "%:debug-level-gt(1 2)",
     {},
     {},
     1,
     fatal("wrong number of arguments to %:debug-level-gt")},
    // A relative prefix: the file found is put into the spec text, which
    // splits its words at blanks, and W, under TMPDIR, may hold some.
    {"FindFileOnTheStartfilePrefixes",
     "%:find-file(f.specs) %:find-file(nosuch.a)",
     {},
     {"-B./"},
     0,
     " $S/ko51 ./f.specs nosuch.a\n"},
    {"DumpsNameTheDumpFiles",
     "%:dumps()",
     {},
     {},
     0,
     " $S/ko51 -dumpbase x.zz -dumpbase-ext .zz\n"},
};

class SpecFunction : public testing::TestWithParam<function_case> {};

TEST_P(SpecFunction, ExpandsInAUserSpec) {
  const function_case &c = GetParam();
  stand_in_env env;
  env.write("f.specs", expand_places(".zz:\nko51 " + c.call + "\n", env));
  std::vector<std::string> args{"-###", "-specs=" + env.path("f.specs"), "-c", "x.zz"};
  for (const std::string &arg : c.args)
    args.push_back(expand_places(arg, env));
  program_result r = env.run(args, c.environment);
  EXPECT_EQ(r.exit_status, c.status);
  std::string head = expand_places("Using built-in specs.\nReading specs from $W/f.specs\n", env);
  EXPECT_EQ(without_echoed_details(r.standard_error), head + expand_places(c.err, env));
}

INSTANTIATE_TEST_SUITE_P(Run, SpecFunction, testing::ValuesIn(function_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
