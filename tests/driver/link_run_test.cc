// Links end to end: the linker plug-in as it is installed (readable, not
// executable), the sanitizer runtimes the options leave on, the sysroot
// suffix specs, and a driver run from an installation tree with neither
// WOX_EXEC_PREFIX nor -B.
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

namespace fs = std::filesystem;

// The words of the echoed line that starts the linker.
std::vector<std::string> link_line(const std::string &echo) {
  // The first line that holds "/amass2 " is taken. The slash and the blank make it match a program
  // path followed by arguments, not a longer file name that merely contains the linker's name.
  std::istringstream lines(echo);
  for (std::string line; std::getline(lines, line);)
    if (line.find("/amass2 ") != std::string::npos) {
      // Words are split at blanks and quotes are not undone. A word that the driver quotes keeps
      // its quotes here, and a path with a blank in it would fall apart into two words.
      std::vector<std::string> words;
      std::istringstream in(line);
      for (std::string word; in >> word;)
        words.push_back(word);
      return words;
    }
  // No linker line gives an empty list, for which has() is false and plugin_of() is "". A test for
  // the absence of a word must therefore first check that the list is not empty.
  return {};
}

// Compares whole words, so a library name that is the start of a longer one does not match it.
bool has(const std::vector<std::string> &words, const std::string &word) {
  for (const std::string &w : words)
    if (w == word)
      return true;
  return false;
}

// The path that follows "-plugin" on the link line.
std::string plugin_of(const std::vector<std::string> &words) {
  // Writing the bound as i + 1 < size() keeps an empty list from wrapping round, as size() - 1
  // would, and ignores a "-plugin" that is the last word and has no path after it.
  for (size_t i = 0; i + 1 < words.size(); i++)
    if (words[i] == "-plugin")
      return words[i + 1];
  return "";
}

// The expected path is joined without a separator, so WOX_STAND_INS_DIR has to end in a slash.
TEST(Link, BothDriversFindAReadablePlugin) {
  for (const char *program : {WOX_ZXX_PROGRAM, WOX_ZFORTRAN_PROGRAM}) {
    stand_in_env env(program);
    // An empty object is enough, as -### prints the commands instead of running them.
    env.write("x.o", "");
    program_result r = env.run({"-###", "x.o"}, {}, true);
    EXPECT_EQ(r.exit_status, 0) << program << r.standard_error;
    EXPECT_EQ(plugin_of(link_line(r.standard_error)),
              std::string(WOX_STAND_INS_DIR) + "libipo_plugin.so")
        << program;
  }
}

TEST(Link, PluginSearchTriesTheVersionDirectoryFirst) {
  stand_in_env env;
  env.write("x.o", "");
  // Below a -B directory the driver looks in TARGET/VERSION/ before the directory itself. A copy
  // of the plug-in is put in both places, so only the search order decides which path is printed.
  std::string version_dir = "plug/aarch64-portbld-freebsd14.4/17.0.0/";
  fs::create_directories(env.path(version_dir));
  env.write("plug/libipo_plugin.so", "");
  env.write(version_dir + "libipo_plugin.so", "");
  // -B directories keep their order; the plug-in directory comes first.
  // It is named relative to W, where the driver runs, so that the link line
  // splits into its words at blanks: W, under TMPDIR, may hold some.
  program_result r = env.base().run({"-Bplug/", std::string("-B") + WOX_STAND_INS_DIR,
                                     "--sysroot=" + env.path("root"), "-###", "x.o"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(plugin_of(link_line(r.standard_error)), version_dir + "libipo_plugin.so");
}

// The words in present must all be on the link line and those in absent must not be; both are
// compared as whole words. A word in neither list is not checked, so a row names only what its
// options decide.
struct sanitizer_case {
  const char *name;
  std::vector<std::string> options;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

class SanitizerRuntimes : public testing::TestWithParam<sanitizer_case> {};

TEST_P(SanitizerRuntimes, FollowTheOptionsRecord) {
  stand_in_env env;
  env.write("x.o", "");
  // Turning the linker plug-in off keeps these links to the sanitizer question alone, so a plug-in
  // that is not found cannot fail them.
  std::vector<std::string> args{"-###", "-fno-use-linker-plugin"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  args.push_back("x.o");
  program_result r = env.run(args, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  std::vector<std::string> words = link_line(r.standard_error);
  // Stops here when no linker line was found: the checks for absent words would otherwise all pass
  // on an empty list.
  ASSERT_FALSE(words.empty()) << r.standard_error;
  for (const std::string &word : GetParam().present)
    EXPECT_TRUE(has(words, word)) << word;
  for (const std::string &word : GetParam().absent)
    EXPECT_FALSE(has(words, word)) << word;
}

// Serves both ways: "Address" wants all three words present, and the rows that take the option
// back want all three gone, so a start-up object or -lpthread left behind fails them as well.
const std::vector<std::string> asan{"libasan_preinit.o", "-lasan", "-lpthread"};

// Later options override earlier ones, and the runtime follows what is left. With
// -fsanitize=undefined, trapping the whole group drops -lubsan, but trapping alignment alone keeps
// it, since the other checks still call the runtime. Address with leak links -lasan alone, without
// -llsan.
INSTANTIATE_TEST_SUITE_P(
    Options, SanitizerRuntimes,
    testing::Values(
        sanitizer_case{"Address", {"-fsanitize=address"}, asan, {"-llsan"}},
        sanitizer_case{
            "AddressTakenBack", {"-fsanitize=address", "-fno-sanitize=address"}, {}, asan},
        sanitizer_case{
            "AddressTakenBackByAll", {"-fsanitize=address", "-fno-sanitize=all"}, {}, asan},
        sanitizer_case{"AddressWithLeak", {"-fsanitize=address,leak"}, {"-lasan"}, {"-llsan"}},
        sanitizer_case{"Leak", {"-fsanitize=leak"}, {"-llsan"}, {"-lasan"}},
        sanitizer_case{"Thread", {"-fsanitize=thread"}, {"-ltsan"}, {"-lubsan"}},
        sanitizer_case{"Undefined", {"-fsanitize=undefined"}, {"-lubsan"}, {}},
        sanitizer_case{"OneUndefinedCheck", {"-fsanitize=alignment"}, {"-lubsan"}, {}},
        sanitizer_case{"UndefinedTrappedByName",
                       {"-fsanitize=undefined", "-fsanitize-trap=undefined"},
                       {},
                       {"-lubsan"}},
        sanitizer_case{"UndefinedTrapWithoutList",
                       {"-fsanitize=undefined", "-fsanitize-trap"},
                       {},
                       {"-lubsan"}},
        sanitizer_case{"UndefinedTrapOnError",
                       {"-fsanitize=undefined", "-fsanitize-undefined-trap-on-error"},
                       {},
                       {"-lubsan"}},
        sanitizer_case{"OtherCheckTrapped",
                       {"-fsanitize=undefined", "-fsanitize-trap=alignment"},
                       {"-lubsan"},
                       {}},
        sanitizer_case{"TrapTakenBack",
                       {"-fsanitize=undefined", "-fsanitize-trap", "-fno-sanitize-trap"},
                       {"-lubsan"},
                       {}},
        sanitizer_case{"StaticAndTakenBack",
                       {"-static", "-fsanitize=address", "-fno-sanitize=all"},
                       {},
                       asan}),
    [](const auto &info) { return std::string(info.param.name); });

// An installed specs file that sets both sysroot suffix specs.
class SysrootSuffix : public testing::Test {
protected:
  // Starts from the driver's own dumped specs and appends the two entries, so everything else
  // stays as built in. A blank line ends each entry. If the dump fails, the ASSERT ends SetUp and
  // the test body is not run.
  void SetUp() override {
    program_result dump = env_.base().run({"-dumpspecs"});
    ASSERT_EQ(dump.exit_status, 0);
    fs::create_directories(env_.path("inst"));
    env_.write("inst/specs",
               dump.standard_output +
                   "*sysroot_suffix_spec:\n/suf\n\n*sysroot_hdrs_suffix_spec:\n/hsuf\n\n");
  }
  // The argument list is taken by value so that the two options can be put in front of the
  // caller's. The -B directory is what makes the driver read inst/specs.
  program_result run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-B" + env_.path("inst/"), "--sysroot=/r"});
    return env_.base().run(args);
  }
  stand_in_env env_;
};

// The suffix is joined to the sysroot, so /r and /suf print as /r/suf, while the headers suffix is
// printed by itself. When turned off, the headers query still prints its line, but an empty one.
TEST_F(SysrootSuffix, AppliesUnlessTurnedOff) {
  EXPECT_EQ(run({"-print-sysroot"}).standard_output, "/r/suf\n");
  EXPECT_EQ(run({"-print-sysroot-headers-suffix"}).standard_output, "/hsuf\n");
  EXPECT_EQ(run({"--no-sysroot-suffix", "-print-sysroot"}).standard_output, "/r\n");
  EXPECT_EQ(run({"--no-sysroot-suffix", "-print-sysroot-headers-suffix"}).standard_output, "\n");
}

TEST_F(SysrootSuffix, NamesTheLinkSysroot) {
  env_.write("x.o", "");
  std::string plugin = std::string("-B") + WOX_STAND_INS_DIR;
  // -### quotes words with '='.
  EXPECT_TRUE(has(link_line(run({plugin, "-###", "x.o"}).standard_error), "\"--sysroot=/r/suf\""));
  // With the suffix off the word must be exactly /r in its quotes, so a leftover /suf would fail
  // the match.
  EXPECT_TRUE(has(link_line(run({plugin, "--no-sysroot-suffix", "-###", "x.o"}).standard_error),
                  "\"--sysroot=/r\""));
}

// Paths that were only taken by hand: the exec prefix found from the
// program's own place, header units, the standard module.  Under the leak
// checker of the sanitizer build, a leak fails the run.
TEST(InstallTree, CompilesAndLinksWithoutExecPrefixOrB) {
  stand_in_env env;
  // The tools sit where the driver expects them relative to its own bin directory: from inst/bin,
  // up one level and down into libexec.
  std::string tools = "inst/libexec/wox17/wox/aarch64-portbld-freebsd14.4/17.0.0/";
  fs::create_directories(env.path(tools));
  fs::create_directories(env.path("inst/bin"));
  // A real copy gives the program a place inside the tree, from which it works out its prefix.
  // copy_file carries the permission bits over, so this copy and the tools below stay executable.
  fs::copy_file(WOX_ZXX_PROGRAM, env.path("inst/bin/z++"));
  for (const char *name : {"fe1plus", "as", "amass2"})
    fs::copy_file(std::string(WOX_STAND_INS_DIR) + name, env.path(tools + name));
  env.write(tools + "libipo_plugin.so", "");
  // The mode becomes 0644, with no execute bit for anyone. A search that asked for an executable
  // file, as is right for the tools, would miss the plug-in.
  fs::permissions(env.path(tools + "libipo_plugin.so"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);
  env.write("a.cc", "int main() {}\n");
  // Neither argv nor the listed environment names a prefix, so the driver has only the path it was
  // started by to go on.
  program_run run{
      .executable = env.path("inst/bin/z++"),
      .argv = {env.path("inst/bin/z++"), "-v", "--sysroot=" + env.path("root"), "a.cc"},
      .environment = {"TMPDIR=" + env.path("tmp"), "LC_ALL=C", "STUB_LOG=" + env.path("log")},
      .capture_dir = env.path(""),
      .working_dir = env.path(""),
      .pipe_outputs = true};
  program_result r = run_program(run);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  // The driver builds the prefix from its bin directory without tidying it, so "bin/../" is part
  // of the expected text. The blanks on both sides in the searches make sure that the whole
  // argument matches.
  std::string prefix = env.path("inst/bin/../lib/wox17/wox/aarch64-portbld-freebsd14.4/17.0.0/");
  EXPECT_NE(r.standard_error.find(" -iprefix " + prefix + " "), std::string::npos)
      << r.standard_error;
  std::string libexec =
      env.path("inst/bin/../libexec/wox17/wox/aarch64-portbld-freebsd14.4/17.0.0/");
  EXPECT_NE(r.standard_error.find(" -plugin " + libexec + "libipo_plugin.so "), std::string::npos)
      << r.standard_error;
  // The list is compared whole: compiler, assembler and linker ran once each and in this order.
  EXPECT_EQ(env.tools(), (std::vector<std::string>{"fe1plus", "as", "amass2"}));
}

// A specs file may set the link command more than once; the text it
// replaces is freed (the leak checker of the sanitizer build would fail
// the run).
TEST(InstallTree, LinkCommandSetTwice) {
  stand_in_env env;
  env.write("x.o", "");
  // Both entries have the same name, so the second replaces the first. %o stands for the object
  // files, which makes the final command "second x.o".
  env.write("u.specs", "*link_command:\nfirst %o\n\n*link_command:\nsecond %o\n\n");
  program_result r = env.run({"-###", "-specs=u.specs", "x.o"});
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  // An echoed command starts its line with a blank, so this matches the start of a command and not
  // some text inside another line.
  EXPECT_NE(r.standard_error.find("\n second x.o "), std::string::npos) << r.standard_error;
  EXPECT_EQ(r.standard_error.find("first"), std::string::npos) << r.standard_error;
}

TEST(OutputSlots, HeaderUnitAndStandardModuleCompile) {
  stand_in_env env;
  env.write("x.h", "int x;\n");
  env.write("a.cc", "int a;\n");
  // --compile-std-module adds inputs named under bits/, so the directory is made before that run.
  fs::create_directories(env.path("bits"));
  program_result header = env.run({"-c", "x.h"});
  EXPECT_EQ(header.exit_status, 0) << header.standard_error;
  // With -c, a header given as the input is compiled to a file named after it, with .zch added.
  EXPECT_TRUE(fs::exists(env.path("x.h.zch")));
  program_result module = env.run({"-c", "--compile-std-module", "a.cc"});
  EXPECT_EQ(module.exit_status, 0) << module.standard_error;
}

} // namespace
