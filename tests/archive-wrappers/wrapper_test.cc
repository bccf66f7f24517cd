// The wrapper programs end to end, against stand-in archive tools that
// record the arguments they get.
#include "../driver/signal-run.h"
#include "../portability/response-file-text.h"
#include "run-program.h"
#include "scratch-dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct personality {
  const char *program; // the built wrapper
  const char *tool;
};

const personality wox_ar{WOX_AR_PROGRAM, "ar"};
const personality wox_nm{WOX_NM_PROGRAM, "nm"};
const personality wox_ranlib{WOX_RANLIB_PROGRAM, "ranlib"};
const personality all_personalities[] = {wox_ar, wox_nm, wox_ranlib};

using strings = std::vector<std::string>;

strings concat(strings head, const strings &tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The relocated installation below inst/, for a program that believes it
// lives in inst/bin/ (WOX_EXEC_PREFIX=inst/bin/).
constexpr char relocated_tool_dir[] =
    "/bin/../lib/wox17/wox/aarch64-portbld-freebsd14.4/17.0.0/../../../../../"
    "aarch64-portbld-freebsd14.4/bin/";
constexpr char relocated_libexec_dir[] =
    "/bin/../libexec/wox17/wox/aarch64-portbld-freebsd14.4/17.0.0/";

// A scratch tree:
//   b/        -B directory with every tool and the plug-in
//   tmp/      the temporary directory (TMPDIR) for response files
//   empty/    PATH when a test wants nothing found there
//   log       what the last tool run got (NUL-separated)
class WrapperTest : public testing::Test {
protected:
  void SetUp() override {
    for (const personality &p : all_personalities)
      install_tool("b/" + std::string(p.tool));
    install_plugin("b/libipo_plugin.so");
    dir.make_dir("tmp");
    dir.make_dir("empty");
    b = dir / "b";
  }

  void install_tool(const std::string &relative) const {
    dir.write_file(relative, read_file(WOX_STAND_IN_TOOL), fs::perms(0755));
  }
  void install_plugin(const std::string &relative) const { dir.write_file(relative, ""); }

  // A run of a wrapper with PATH=empty/ unless EXTRA_ENV sets PATH; tests
  // adjust the rest before running it.
  program_run prepare(const personality &p, const strings &args, strings extra_env = {}) const {
    program_run r{.executable = p.program,
                  .argv = concat({p.program}, args),
                  .environment = {"TMPDIR=" + dir / "tmp", "WOX_STAND_IN_LOG=" + dir / "log"},
                  .capture_dir = dir.path().string()};
    bool path_set = false;
    for (const std::string &entry : extra_env)
      path_set |= entry.starts_with("PATH=");
    if (!path_set)
      r.environment.push_back("PATH=" + dir / "empty");
    r.environment.insert(r.environment.end(), extra_env.begin(), extra_env.end());
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char *value = getenv(name))
        r.environment.push_back(std::string(name) + "=" + value);
    return r;
  }

  program_result run(const personality &p, const strings &args, strings extra_env = {}) const {
    return run_program(prepare(p, args, std::move(extra_env)));
  }

  // The arguments the last tool run got, argument 0 included; empty when no
  // tool ran.
  strings tool_arguments() const {
    bool found = false;
    std::string log = read_file(dir / "log", &found);
    strings result;
    if (!found)
      return result;
    size_t start = 0;
    for (size_t end; (end = log.find('\0', start)) != std::string::npos; start = end + 1)
      result.push_back(log.substr(start, end - start));
    fs::remove(dir / "log");
    return result;
  }

  // What the tool got from B/, with the plug-in from B/ too.
  strings from_b(const personality &p, const strings &args) const {
    return concat({b + "/" + p.tool, "--plugin", b + "/libipo_plugin.so"}, args);
  }

  // An installation tree, inst/, with "ar" in the target's bin directory,
  // and "nm" and the plug-in in the versioned libexec directory; returns
  // its path.
  std::string make_installation() const {
    dir.make_dir("inst/bin");
    dir.make_dir("inst/lib/wox17/wox/aarch64-portbld-freebsd14.4/17.0.0");
    install_tool("inst/aarch64-portbld-freebsd14.4/bin/ar");
    install_tool("inst/libexec/wox17/wox/aarch64-portbld-freebsd14.4/17.0.0/nm");
    install_plugin("inst/libexec/wox17/wox/aarch64-portbld-freebsd14.4/17.0.0/libipo_plugin.so");
    return dir / "inst";
  }

  strings temporary_files() const {
    strings names;
    for (const auto &entry : fs::directory_iterator(dir / "tmp"))
      names.push_back(entry.path().string());
    return names;
  }

  scratch_dir dir;
  std::string b;
};

struct vector_case {
  const personality *wrapper;
  strings args;     // after the program name; a "B" (past a leading "-B") is the -B directory
  strings expected; // after the tool's path, "--plugin" and the plug-in's path
};

TEST_F(WrapperTest, ToolGetsThePluginThenTheUsersArguments) {
  const vector_case cases[] = {
      // ar's key letters get their dash, in first place only.
      {&wox_ar, {"-B", "B", "rc", "lib.a", "x.o"}, {"-rc", "lib.a", "x.o"}},
      {&wox_ar, {"-BB", "rc", "lib.a", "x.o"}, {"-rc", "lib.a", "x.o"}},
      {&wox_ar, {"t", "-B", "B", "lib.a"}, {"-t", "lib.a"}},
      {&wox_ar, {"-B", "B", "-rc", "lib.a"}, {"-rc", "lib.a"}},
      {&wox_ar, {"-B", "B", "", "t"}, {"-", "t"}},
      {&wox_ar, {"-B", "B"}, {}},
      {&wox_ar, {"-BB/", "x", "-Bsecond"}, {"-x", "-Bsecond"}},
      // The others pass their first argument on as it is.
      {&wox_nm, {"-B", "B", "rc", "x.o"}, {"rc", "x.o"}},
      {&wox_nm, {"-BB", "-Bsecond", "x.o"}, {"-Bsecond", "x.o"}},
      {&wox_nm, {"-BB"}, {}},
      {&wox_ranlib, {"lib.a", "-BB"}, {"lib.a"}},
      {&wox_ranlib, {"-B", "B/", "t", "", "a b"}, {"t", "", "a b"}},
  };
  for (const vector_case &c : cases) {
    strings args;
    for (std::string arg : c.args) {
      if (size_t at = arg.find('B', arg.starts_with("-B") ? 2 : 0); at != std::string::npos)
        arg.replace(at, 1, b);
      args.push_back(arg);
    }
    std::string label = std::string(c.wrapper->tool) + " " + testing::PrintToString(c.args);
    program_result result = run(*c.wrapper, args);
    EXPECT_EQ(result.exit_status, 0) << label;
    EXPECT_EQ(result.standard_error, "") << label;
    EXPECT_EQ(tool_arguments(), from_b(*c.wrapper, c.expected)) << label;
  }
  EXPECT_EQ(temporary_files(), strings{});
}

TEST_F(WrapperTest, UsageWhenTheOptionLacksItsDirectory) {
  for (const personality &p : all_personalities) {
    for (const strings &args : {strings{"-B"}, strings{"x.o", "-B"}}) {
      program_result result = run(p, args, {"PATH=" + b});
      EXPECT_EQ(result.exit_status, 1) << p.tool;
      EXPECT_EQ(result.standard_error, "Usage: wox-ar [-B prefix] ar arguments ...\n") << p.tool;
      EXPECT_EQ(tool_arguments(), strings{}) << p.tool;
    }
  }
}

TEST_F(WrapperTest, InstallationDirectoriesFoundThroughExecPrefix) {
  std::string inst = make_installation();
  install_tool("path/ar");
  install_tool("path/nm");
  install_tool("path/ranlib");
  install_plugin("path/libipo_plugin.so");
  strings env{"WOX_EXEC_PREFIX=" + inst + "/bin/", "PATH=" + dir / "empty" + ":" + dir / "path"};
  std::string plugin = inst + relocated_libexec_dir + "libipo_plugin.so";

  // The installation's tool directories come first, in their order.
  EXPECT_EQ(run(wox_ar, {"t"}, env).exit_status, 0);
  EXPECT_EQ(tool_arguments(),
            strings({inst + relocated_tool_dir + "ar", "--plugin", plugin, "-t"}));
  EXPECT_EQ(run(wox_nm, {"x.o"}, env).exit_status, 0);
  EXPECT_EQ(tool_arguments(),
            strings({inst + relocated_libexec_dir + "nm", "--plugin", plugin, "x.o"}));
  // A tool the installation lacks comes from PATH.
  EXPECT_EQ(run(wox_ranlib, {"lib.a"}, env).exit_status, 0);
  EXPECT_EQ(tool_arguments(), strings({dir / "path/ranlib", "--plugin", plugin, "lib.a"}));
  // The -B directory wins over both, for the tool and the plug-in.
  EXPECT_EQ(run(wox_nm, {"-B", b, "x.o"}, env).exit_status, 0);
  EXPECT_EQ(tool_arguments(), from_b(wox_nm, {"x.o"}));
  // A -B directory that lacks the tool still gives the plug-in.
  dir.make_dir("plugin-only");
  install_plugin("plugin-only/libipo_plugin.so");
  EXPECT_EQ(run(wox_ranlib, {"-B" + dir / "plugin-only", "lib.a"}, env).exit_status, 0);
  EXPECT_EQ(tool_arguments(), strings({dir / "path/ranlib", "--plugin",
                                       dir / "plugin-only/libipo_plugin.so", "lib.a"}));
}

TEST_F(WrapperTest, InstallationFoundFromWhereTheProgramIs) {
  std::string inst = fs::canonical(make_installation()).string();
  fs::copy_file(WOX_NM_PROGRAM, inst + "/bin/wox-nm");
  dir.make_dir("links");
  fs::create_symlink(inst + "/bin/wox-nm", dir / "links/wox-nm");
  strings expected{inst + relocated_libexec_dir + "nm", "--plugin",
                   inst + relocated_libexec_dir + "libipo_plugin.so", "x.o"};

  program_run r = prepare(wox_nm, {"x.o"}, {"PATH=" + dir / "empty" + ":" + inst + "/bin"});
  // By its path, by its name along PATH, and through a symbolic link.
  for (const std::string &name :
       {inst + "/bin/wox-nm", std::string("wox-nm"), dir / "links/wox-nm"}) {
    r.executable = name.starts_with("/") ? name : inst + "/bin/wox-nm";
    r.argv[0] = name;
    program_result result = run_program(r);
    EXPECT_EQ(result.exit_status, 0) << name << ": " << result.standard_error;
    EXPECT_EQ(tool_arguments(), expected) << name;
  }

  // A copy outside any installation finds nothing.
  dir.make_dir("elsewhere");
  fs::copy_file(WOX_NM_PROGRAM, dir / "elsewhere/wox-nm");
  r.executable = r.argv[0] = dir / "elsewhere/wox-nm";
  program_result result = run_program(r);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, r.argv[0] + ": Cannot find plugin 'libipo_plugin.so'\n");
}

TEST_F(WrapperTest, ToolOnPathButNeverThePlugin) {
  dir.make_dir("plugin-only");
  install_plugin("plugin-only/libipo_plugin.so");
  install_tool("path/nm");
  install_plugin("path/libipo_plugin.so");
  strings env{"PATH=" + dir / "path"};
  EXPECT_EQ(run(wox_nm, {"-B", dir / "plugin-only", "a.o"}, env).exit_status, 0);
  EXPECT_EQ(tool_arguments(),
            strings({dir / "path/nm", "--plugin", dir / "plugin-only/libipo_plugin.so", "a.o"}));

  program_result result = run(wox_nm, {"a.o"}, env);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error,
            std::string(WOX_NM_PROGRAM) + ": Cannot find plugin 'libipo_plugin.so'\n");
  EXPECT_EQ(tool_arguments(), strings{});
}

TEST_F(WrapperTest, MissingToolIsReported) {
  dir.make_dir("plugin-only");
  install_plugin("plugin-only/libipo_plugin.so");
  for (const personality &p : all_personalities) {
    program_result result = run(p, {"-B", dir / "plugin-only", "x"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error,
              std::string(p.program) + ": Cannot find binary '" + p.tool + "'\n");
  }
  EXPECT_EQ(tool_arguments(), strings{});
}

TEST_F(WrapperTest, OneCharacterPrefixIsADirectory) {
  program_run r = prepare(wox_ranlib, {"-B", ".", "lib.a"});
  r.working_dir = b;
  program_result result = run_program(r);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(tool_arguments(), strings({"./ranlib", "--plugin", "./libipo_plugin.so", "lib.a"}));
}

TEST_F(WrapperTest, PrefixOptionAsProgramName) {
  // The option is looked for from the program name on.
  program_run r = prepare(wox_ar, {});
  r.argv[0] = "-B" + b;
  program_result result = run_program(r);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(tool_arguments(), from_b(wox_ar, {}));
  // When the program name was all there was, messages use the wrapper's.
  r.argv[0] = "-B" + dir / "empty";
  result = run_program(r);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "wox-ar: Cannot find plugin 'libipo_plugin.so'\n");
  // With the directory apart, the argument after it becomes the name.
  r = prepare(wox_nm, {b, "x.o"});
  r.argv[0] = "-B";
  result = run_program(r);
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(tool_arguments(), from_b(wox_nm, {}));
}

TEST_F(WrapperTest, ToolExitStatusPassesThrough) {
  for (const char *status : {"3", "1", "0", "255"}) {
    program_result result =
        run(wox_ranlib, {"-B", b, "lib.a"}, {std::string("WOX_STAND_IN_EXIT=") + status});
    EXPECT_EQ(result.exit_status, atoi(status));
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(tool_arguments(), from_b(wox_ranlib, {"lib.a"}));
  }
}

TEST_F(WrapperTest, ToolKilledBySignalIsReported) {
  program_result result = run(wox_nm, {"-B", b}, {"WOX_STAND_IN_SIGNAL=KILL"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, b + "/nm terminated with signal 9 [Killed]\n");
  result = run(wox_ar, {"-B", b, "t", "lib.a"}, {"WOX_STAND_IN_SIGNAL=TERM"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, b + "/ar terminated with signal 15 [Terminated]\n");
  EXPECT_EQ(tool_arguments(), from_b(wox_ar, {"-t", "lib.a"}));
}

TEST_F(WrapperTest, ToolThatCannotStartIsReported) {
  dir.write_file("b/nm", "#!/nonexistent/interpreter\n", fs::perms(0755));
  program_result result = run(wox_nm, {"-B", b, "x.o"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "Error running " + b + "/nm: posix_spawnp\n");
}

// With an @file that can be read, the tool gets one argument: "@" and a
// response file of the wrapper's own, gone once the tool has run.
class WrapperResponseFileTest : public WrapperTest {
protected:
  // Checks that the tool got exactly a fresh response file from TMPDIR and
  // returns what that file held.
  std::string response_file_contents(const personality &p) {
    strings got = tool_arguments();
    EXPECT_EQ(got.size(), 2u);
    if (got.size() != 2)
      return "";
    EXPECT_EQ(got[0], b + "/" + p.tool);
    std::string prefix = "@" + dir / "tmp" + "/cc";
    EXPECT_TRUE(got[1].starts_with(prefix)) << got[1];
    EXPECT_EQ(got[1].size(), prefix.size() + 6) << got[1];
    bool found = false;
    std::string contents = read_file(dir / "log.at1", &found);
    EXPECT_TRUE(found);
    fs::remove(dir / "log.at1");
    return contents;
  }

  // The wrapper quotes the words it writes, and TMPDIR may hold blanks.
  std::string plugin_lines() const {
    return response_file_text({"--plugin", b + "/libipo_plugin.so"});
  }
};

TEST_F(WrapperResponseFileTest, ExpandedArgumentsTravelInAFreshResponseFile) {
  dir.write_file("args", "rc lib.a 'x y.o' " + response_file_text({"@" + dir / "more"}));
  dir.write_file("more", "\"q\\\"uote\" '' back\\\\slash\n");
  program_result result = run(wox_ar, {"-B", b, "@" + dir / "args", "z.o"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(response_file_contents(wox_ar), plugin_lines() + "-rc\nlib.a\nx\\ y.o\nq\\\"uote\n"
                                                             "\"\"\nback\\\\slash\nz.o\n");
  EXPECT_EQ(temporary_files(), strings{});

  // The file goes also when the tool fails; an unreadable @file among
  // readable ones stays as it is.
  result = run(wox_nm, {"-a", "@" + dir / "more", "@" + dir / "missing", "-B", b},
               {"WOX_STAND_IN_EXIT=3"});
  EXPECT_EQ(result.exit_status, 3);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(response_file_contents(wox_nm), plugin_lines() +
                                                "-a\nq\\\"uote\n\"\"\nback\\\\slash\n" +
                                                response_file_text({"@" + dir / "missing"}));
  EXPECT_EQ(temporary_files(), strings{});

  // And when a signal kills the tool.
  dir.write_file("letters", "t");
  result = run(wox_ranlib, {"-B", b, "@" + dir / "letters"}, {"WOX_STAND_IN_SIGNAL=KILL"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, b + "/ranlib terminated with signal 9 [Killed]\n");
  EXPECT_EQ(response_file_contents(wox_ranlib), plugin_lines() + "t\n");
  EXPECT_EQ(temporary_files(), strings{});
}

TEST_F(WrapperResponseFileTest, KeyLettersOutOfAnAtFileGetTheirDash) {
  dir.write_file("letters", "t lib.a");
  EXPECT_EQ(run(wox_ar, {"-B", b, "@" + dir / "letters"}).exit_status, 0);
  EXPECT_EQ(response_file_contents(wox_ar), plugin_lines() + "-t\nlib.a\n");
  // An @file holding nothing leaves no arguments, yet was read.
  dir.write_file("nothing", "");
  EXPECT_EQ(run(wox_ar, {"-B", b, "@" + dir / "nothing"}).exit_status, 0);
  EXPECT_EQ(response_file_contents(wox_ar), plugin_lines());
  EXPECT_EQ(temporary_files(), strings{});
}

TEST_F(WrapperResponseFileTest, ResponseFileThatCannotBeWrittenIsReportedAndRemoved) {
  // Writes past the limit fail; the limit leaves room for the message.
  constexpr long limit = 300;
  for (const std::string &words : {std::string(limit, 'x'), std::string(20 * limit, 'y')}) {
    dir.write_file("words", words);
    program_run r = prepare(wox_nm, {"-B", b, "@" + dir / "words"});
    r.file_size_limit = limit;
    program_result result = run_program(r);
    EXPECT_EQ(result.exit_status, 1);
    std::string prefix = "Cannot write to temporary file " + dir / "tmp" + "/cc";
    EXPECT_TRUE(result.standard_error.starts_with(prefix)) << result.standard_error;
    EXPECT_EQ(result.standard_error.size(), prefix.size() + 7) << result.standard_error;
    EXPECT_EQ(tool_arguments(), strings{});
    EXPECT_EQ(temporary_files(), strings{});
  }
}

TEST_F(WrapperResponseFileTest, AtFileNamingADirectoryEndsTheRun) {
  program_result result = run(wox_ar, {"-B", b, "t", "@" + dir / "empty"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error,
            std::string(WOX_AR_PROGRAM) + ": error: @-file refers to a directory\n");
  EXPECT_EQ(tool_arguments(), strings{});
  EXPECT_EQ(temporary_files(), strings{});
}

TEST_F(WrapperResponseFileTest, UnreadableAtFilePassesOnUnchanged) {
  std::string missing = "@" + dir / "missing";
  EXPECT_EQ(run(wox_nm, {"-B", b, missing, "x.o"}).exit_status, 0);
  EXPECT_EQ(tool_arguments(), from_b(wox_nm, {missing, "x.o"}));
  // wox-ar dashes whatever comes first and does not begin with one.
  EXPECT_EQ(run(wox_ar, {"-B", b, missing}).exit_status, 0);
  EXPECT_EQ(tool_arguments(), from_b(wox_ar, {"-" + missing}));
  EXPECT_EQ(temporary_files(), strings{});
}

// A fatal signal sent to the wrapper alone, while the tool runs with the
// wrapper's response file: the tool ends with the same signal before the
// wrapper dies of it, and the response file goes too.
TEST_F(WrapperResponseFileTest, SignalToTheWrapperAloneEndsTheTool) {
  dir.write_file("args", "x.o\n");
  for (const personality &p : all_personalities)
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(p.tool) + " " + strsignal(signal_number));
      std::string marker = dir / "waiting";
      fs::remove(marker);
      program_run run = prepare(p, {"-B", b, "@" + dir / "args"}, {"WOX_STAND_IN_WAIT=" + marker});
      run.working_dir = dir.path().string();
      signalled_run r =
          run_signalled_at_marker(run, marker, signal_number, signal_target::driver_alone);
      ASSERT_TRUE(r.status != -1 && WIFSIGNALED(r.status)) << r.status;
      EXPECT_EQ(WTERMSIG(r.status), signal_number);
      EXPECT_FALSE(r.others_left) << "the tool outlived the wrapper";
      EXPECT_EQ(temporary_files(), strings{});
    }
}

// A tool that ignores the signal the wrapper passes on, or is stopped, is
// ended all the same: the wrapper never waits on it without bound.
TEST_F(WrapperResponseFileTest, ToolThatHoldsTheSignalIsEndedToo) {
  dir.write_file("args", "x.o\n");
  const struct {
    const char *hold;
    int signal_number;
  } holds[] = {{"ignore", SIGPIPE}, {"ignore", SIGTERM}, {"stop", SIGHUP}};
  for (const personality &p : all_personalities)
    for (const auto &h : holds) {
      SCOPED_TRACE(std::string(p.tool) + " " + h.hold + " " + strsignal(h.signal_number));
      std::string marker = dir / "waiting";
      fs::remove(marker);
      program_run run = prepare(p, {"-B", b, "@" + dir / "args"},
                                {"WOX_STAND_IN_WAIT=" + marker, std::string("WOX_STAND_IN_HOLD=") +
                                                                    h.hold});
      run.working_dir = dir.path().string();
      signalled_run r =
          run_signalled_at_marker(run, marker, h.signal_number, signal_target::driver_alone);
      ASSERT_TRUE(r.status != -1 && WIFSIGNALED(r.status)) << r.status;
      EXPECT_EQ(WTERMSIG(r.status), h.signal_number);
      EXPECT_FALSE(r.others_left) << "the tool outlived the wrapper";
      EXPECT_EQ(temporary_files(), strings{});
    }
}

} // namespace
