// The environment the stand-ins see: what the driver exports, and when.
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The value of NAME in RECORD's environment, or "(unset)".
std::string env_of(const stub_record &record, const std::string &name) {
  // The equals sign is part of what is compared, so AMASS_WOX does not match an AMASS_WOX_OPTIONS
  // entry. A variable set to nothing gives an empty string, which differs from "(unset)".
  for (const std::string &entry : record.env)
    if (entry.rfind(name + "=", 0) == 0)
      return entry.substr(name.size() + 1);
  return "(unset)";
}

// Gives the first record of a tool that ran more than once. For a tool that never ran, the test is
// marked as failed but goes on with an empty record, in which env_of finds nothing.
stub_record record_of(const std::vector<stub_record> &records, const std::string &tool) {
  for (const stub_record &record : records)
    if (record.tool == tool)
      return record;
  ADD_FAILURE() << tool << " did not run";
  return {};
}

TEST(ExportsRun, EveryProgramSeesTheDriverAndItsOptions) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r = env.run({"-Wa,it's,-mx", "-DA='q'", "x.cc"}, {}, true);
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  std::vector<stub_record> records = env.records();
  // Ends right after -dumpdir because its value depends on the step: the compiler sees 'a-' and
  // the linker 'a.', both from the default output name.
  std::string options = expand_places("'-B' '$S/' '--sysroot=$W/root' '-D' 'A='\\\\''q'\\\\''' "
                                      "'-shared-libwox' '-mlittle-endian' '-mabi=lp64' '-dumpdir' ",
                                      env);
  // record_of returns by value; binding the result to a const reference keeps it alive to the end
  // of the test.
  const stub_record &compiler = record_of(records, "fe1plus");
  EXPECT_EQ(env_of(compiler, "AMASS_WOX"), WOX_ZXX_PROGRAM);
  EXPECT_EQ(env_of(compiler, "AMASS_WOX_OPTIONS"), options + "'a-'");
  // A quote inside an assembler option is written '\'' (the log doubles
  // each backslash).
  EXPECT_EQ(env_of(compiler, "AMASS_AS_OPTIONS"), "'it'\\\\''s' '-mx'");
  // The search paths are not yet set while compiling. The linker's record below has them, so they
  // are exported between the two steps.
  EXPECT_EQ(env_of(compiler, "COMPILER_PATH"), "(unset)");
  EXPECT_EQ(env_of(compiler, "OFFLOAD_TARGET_NAMES"), "(unset)");
  const stub_record &linker = record_of(records, "amass2");
  EXPECT_EQ(env_of(linker, "AMASS_WOX_OPTIONS"), options + "'a.'");
  EXPECT_EQ(env_of(linker, "COMPILER_PATH"), WOX_STAND_INS_DIR);
  EXPECT_EQ(env_of(linker, "LIBRARY_PATH"), WOX_STAND_INS_DIR);
}

TEST(ExportsRun, VerboseEchoesEachEntryOnItsOwnLine) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  program_result r = env.run({"-v", "-c", "x.cc"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  std::string entry = expand_places("\nAMASS_WOX_OPTIONS='-B' '$S/' '-v' '-c' '-shared-libwox' "
                                    "'-mlittle-endian' '-mabi=lp64'\n $S/",
                                    env);
  size_t first = r.standard_error.find(entry);
  ASSERT_NE(first, std::string::npos) << r.standard_error;
  // Searching on from the first hit shows that the entry is echoed again for a second command.
  EXPECT_NE(r.standard_error.find(entry, first + 1), std::string::npos) << r.standard_error;
  EXPECT_NE(r.standard_error.find(std::string("\nAMASS_WOX=") + WOX_ZXX_PROGRAM + "\n"),
            std::string::npos);
}

// Enough -D options to make AMASS_WOX_OPTIONS longer than 1024 characters.
std::vector<std::string> many_options() {
  std::vector<std::string> args;
  // Each definition is at least 31 characters long even without its -D and quotes, so 40 of them
  // come to 1240 or more.
  for (int i = 0; i < 40; i++)
    args.push_back("-DNAME_NUMBER_" + std::to_string(i) + "=value with blanks");
  return args;
}

TEST(ExportsRun, LongOptionListsGoThroughAResponseFile) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  std::vector<std::string> args = many_options();
  args.insert(args.end(), {"-c", "x.cc"});
  program_result r = env.run(args);
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  const stub_record &compiler = record_of(env.records(), "fe1plus");
  std::string value = env_of(compiler, "AMASS_WOX_OPTIONS");
  // An assertion, because the file name expected below is cut out of this value.
  ASSERT_EQ(value.rfind("@" + env.path("tmp") + "/", 0), 0u) << value;
  // The log names the file and then gives one line for each word in it. -D and its definition are
  // two words, and the backslash before each blank is doubled by the log.
  std::vector<std::string> expected{"file " + value.substr(1), expand_places("data -B", env),
                                    expand_places("data $S/", env)};
  for (int i = 0; i < 40; i++) {
    expected.push_back("data -D");
    expected.push_back("data NAME_NUMBER_" + std::to_string(i) + "=value\\\\ with\\\\ blanks");
  }
  for (const char *word : {"-c", "-shared-libwox", "-mlittle-endian", "-mabi=lp64"})
    expected.push_back(std::string("data ") + word);
  EXPECT_EQ(compiler.files, expected);
  // Without -save-temps no response file may be left once the driver has ended.
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

TEST(ExportsRun, SaveTempsKeepsTheResponseFiles) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  std::vector<std::string> args = many_options();
  args.insert(args.end(), {"-save-temps", "-c", "x.cc"});
  program_result r = env.run(args);
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  std::string value = env_of(record_of(env.records(), "fe1plus"), "AMASS_WOX_OPTIONS");
  // Checked before the first character is cut off, so that what remains is the path of a response
  // file.
  ASSERT_EQ(value[0], '@');
  // The driver has ended by now, so the file outlived its cleanup.
  EXPECT_TRUE(std::filesystem::exists(value.substr(1)));
}

TEST(ExportsRun, LtoRunnerIsExportedEscapedUnlessCompilingOnly) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  env.write("my tools/lto-runner", "");
  std::filesystem::permissions(env.path("my tools/lto-runner"), std::filesystem::perms(0755));
  std::vector<std::string> args{"-B" + env.path("my tools") + "/", "x.cc"};
  program_result r = env.run(args, {}, true);
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  // Every blank gets its backslash (doubled in the log), those of TMPDIR too.
  std::string escaped = test_text::replace_all(env.path("my tools/lto-runner"), {{" ", "\\\\ "}});
  EXPECT_EQ(env_of(record_of(env.records(), "fe1plus"), "AMASS_LTO_RUNNER"), escaped);
  // On the linker's command line the same path is a word of its own and stays unescaped; only the
  // environment entry has the backslashes.
  std::vector<std::string> linker_args = record_of(env.records(), "amass2").args;
  EXPECT_NE(std::find(linker_args.begin(), linker_args.end(),
                      "-plugin-opt=" + env.path("my tools/lto-runner")),
            linker_args.end());

  // A second environment gives the compile-only run its own directory and log, so its records do
  // not mix with those above. The lto-runner exists here too, which leaves -c as the reason for
  // the missing export.
  stand_in_env compile_only;
  compile_only.write("x.cc", "int x;\n");
  compile_only.write("b/lto-runner", "");
  std::filesystem::permissions(compile_only.path("b/lto-runner"), std::filesystem::perms(0755));
  r = compile_only.run({"-B" + compile_only.path("b") + "/", "-c", "x.cc"});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(env_of(record_of(compile_only.records(), "fe1plus"), "AMASS_LTO_RUNNER"), "(unset)");
}

TEST(ExportsRun, LinkerPluginPathWithABlankStaysOneWord) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  env.write("plug in/libipo_plugin.so", "");
  std::filesystem::permissions(env.path("plug in/libipo_plugin.so"), std::filesystem::perms(0755));
  // The plug-in's directory comes before the stand-ins' own plug-in.
  program_result r =
      env.base().run({"-B" + env.path("plug in") + "/", std::string("-B") + WOX_STAND_INS_DIR,
                      "--sysroot=" + env.path("root"), "x.cc"},
                     {"STUB_LOG=" + env.path("log")});
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  std::vector<std::string> args = record_of(env.records(), "amass2").args;
  // The path has to be the single word after -plugin; split at its blank, it would end at "plug".
  // The two assertions keep plugin[1] inside the list.
  auto plugin = std::find(args.begin(), args.end(), "-plugin");
  ASSERT_NE(plugin, args.end());
  ASSERT_NE(plugin + 1, args.end());
  EXPECT_EQ(plugin[1], env.path("plug in/libipo_plugin.so"));
}

TEST(ExportsRun, UnusableJobserverIsLeftOutOfMakeflagsBeforeLinking) {
  stand_in_env env;
  env.write("x.cc", "int x;\n");
  // The jobserver option names descriptors 57 and 58, which the test does not open for the driver.
  program_result r = env.run({"x.cc"}, {"MAKEFLAGS=-j4 --jobserver-auth=57,58 -k"}, true);
  ASSERT_EQ(r.exit_status, 0) << r.standard_error;
  std::vector<stub_record> records = env.records();
  // The compiler still gets MAKEFLAGS unchanged. Only the linker's copy lacks the jobserver
  // option, and the flag after it has to survive the removal.
  EXPECT_EQ(env_of(record_of(records, "fe1plus"), "MAKEFLAGS"), "-j4 --jobserver-auth=57,58 -k");
  std::string linked = env_of(record_of(records, "amass2"), "MAKEFLAGS");
  EXPECT_EQ(linked.find("jobserver"), std::string::npos) << linked;
  EXPECT_NE(linked.find("-k"), std::string::npos) << linked;
}

} // namespace
