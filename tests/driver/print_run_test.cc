// The print queries, --help, --version and -v, run end to end.
#include "build-config.h"
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct query_case {
  const char *name;
  std::vector<std::string> args;
  const char *out; // $W and $S expanded
  // A nonzero status also makes the test expect the sysroot headers message, so a row failing for
  // another reason would need the test extended.
  int status;
};

// A file or program that is not found is no error: its name is printed back with status 0. When
// two queries are given, the driver's own order decides, not the command line's: -print-multi-lib
// comes first in FirstQueryWins, yet the answer is the 3 of the other option.
const query_case query_cases[] = {
    {"MultiLib", {"-print-multi-lib"}, ".;\n", 0},
    {"MultiDirectory", {"-print-multi-directory"}, ".\n", 0},
    {"Multiarch", {"-print-multiarch"}, "\n", 0},
    {"MultiOsDirectory", {"-print-multi-os-directory"}, ".\n", 0},
    {"SysrootUnset", {"-print-sysroot"}, "", 0},
    {"Sysroot", {"--sysroot=/r", "-print-sysroot"}, "/r\n", 0},
    {"AutofdoVersion", {"-print-autofdo-zcov-version"}, "3\n", 0},
    {"FileFoundNowhere", {"-print-file-name=libnothing.a"}, "libnothing.a\n", 0},
    {"FileOnTheStartfilePrefixes", {"-B$W/lib/", "-print-file-name=libx.a"}, "$W/lib/libx.a\n", 0},
    {"LibwoxFoundNowhere", {"-print-libwox-file-name"}, "libwox.a\n", 0},
    {"ProgramFoundNowhere", {"-print-prog-name=fe1plus"}, "fe1plus\n", 0},
    {"ProgramOnTheStandIns", {"-B$S/", "-print-prog-name=fe1plus"}, "$S/fe1plus\n", 0},
    {"LinkerWithItsSuffix", {"-fuse-ld=pewter", "-print-prog-name=ld"}, "ld.pewter\n", 0},
    {"FirstQueryWins", {"-print-multi-lib", "-print-autofdo-zcov-version"}, "3\n", 0},
    {"QueryBeforeHelp", {"--help", "-print-multi-directory"}, ".\n", 0},
    {"HeadersSuffixNotConfigured", {"-print-sysroot-headers-suffix"}, "", 1},
};

class PrintQuery : public testing::TestWithParam<query_case> {};

TEST_P(PrintQuery, PrintsItsAnswer) {
  const query_case &c = GetParam();
  stand_in_env env;
  // Only the row that passes -B$W/lib/ finds this file; libnothing.a has no counterpart, so its
  // name comes back unchanged.
  env.write("lib/libx.a", "");
  std::vector<std::string> args;
  for (const std::string &arg : c.args)
    args.push_back(expand_places(arg, env));
  program_result r = env.base().run(args);
  EXPECT_EQ(r.exit_status, c.status);
  EXPECT_EQ(r.standard_output, expand_places(c.out, env));
  EXPECT_EQ(r.standard_error, c.status
                                  ? "z++: fatal error: not configured with sysroot headers suffix\n"
                                    "compilation terminated.\n"
                                  : "");
}

INSTANTIATE_TEST_SUITE_P(Queries, PrintQuery, testing::ValuesIn(query_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PrintQueryRun, SearchDirectoriesStartWithTheInstallLine) {
  stand_in_env env;
  program_result r = env.base().run({"-print-search-dirs", "-print-multi-lib"});
  EXPECT_EQ(r.exit_status, 0);
  const std::string &out = r.standard_output;
  // The expected start stops right after the equals sign, leaving the program directories
  // themselves unchecked.
  std::string install = expand_places("install: $W/noexec/pfx/aarch64-portbld-freebsd14.4/17.0.0/\n"
                                      "programs: =",
                                      env);
  ASSERT_EQ(out.rfind(install, 0), 0u) << out;
  std::string libraries = expand_places(
      "\nlibraries: =$W/noexec/pfx/aarch64-portbld-freebsd14.4/17.0.0/:$W/noexec/pfx/:", env);
  EXPECT_NE(out.find(libraries), std::string::npos) << out;
  // The 11 characters are the ten of :/usr/lib/ plus the newline, so this directory must close the
  // list.
  EXPECT_EQ(out.substr(out.size() - 11), ":/usr/lib/\n");
  // Three newlines are the install, programs and libraries lines. An answer to -print-multi-lib as
  // well would add a fourth.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
}

std::string help_golden() {
  return read_file(WOX_TEST_SOURCE_DIR "/driver/golden/help.txt");
}

// The text stops after the address because the endings differ: --help alone adds a full stop and a
// newline, --help with -v just a newline.
const std::string bug_lines =
    std::string("\nFor bug reporting instructions, please see:\n") + WOX_BUG_REPORT_URL;

TEST(HelpRun, HelpAloneEndsWithTheBugReportingLines) {
  ste env;
  program_result r = env.run({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_output, help_golden() + bug_lines + ".\n");
  EXPECT_EQ(r.standard_error, "");
}

TEST(HelpRun, HelpWithVerboseRunsTheProgramsForTheirHelp) {
  stand_in_env env;
  program_result r = env.run({"--help", "-v"}, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  std::string usage = help_golden();
  std::string hint = "  (Use '-v --help' to display command line options of sub-processes).\n";
  // The golden text belongs to --help alone; with -v the hint is not printed. Should the golden
  // file lose this line, find returns npos and erase throws, so the test fails rather than
  // comparing a wrong text.
  usage.erase(usage.find(hint), hint.size());
  // The stubs' lines must stand between the driver's own usage and the bug reporting lines, in the
  // order fe1, as, amass2.
  EXPECT_EQ(r.standard_output,
            usage + "\nstub fe1 help\nstub as help\nstub amass2 help\n" + bug_lines + "\n");
  EXPECT_TRUE(env.base().temporary_directory_empty());
}

// The macros must expand to string literals, since they are joined to their neighbours before any
// + is applied.
const std::string version_banner = std::string("z++ ") +
                                   WOX_PACKAGE_VERSION WOX_VERSION_STRING "\n" +
                                   WOX_VERSION_NOTICE "\n" WOX_WARRANTY_NOTICE "\n";

// Two tests use this text: -v alone must end with exactly it, while --version -v only has to
// contain it.
const std::string version_details = std::string("Target: aarch64-portbld-freebsd14.4\n") +
                                    "Configured with: " WOX_CONFIGURE_COMMAND "\n"
                                    "Thread model: posix\n"
                                    "Supported LTO compression algorithms: zlib\n"
                                    "wox version " WOX_VERSION_STRING " " WOX_PACKAGE_VERSION "\n";

TEST(VersionRun, VersionAlonePrintsTheBannerAndStops) {
  stand_in_env env;
  program_result r = env.run({"--version"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_output, version_banner);
  EXPECT_EQ(r.standard_error, "");
  EXPECT_TRUE(env.records().empty());
}

TEST(VersionRun, VersionWithVerboseGoesOnToTheProgramsVersions) {
  stand_in_env env;
  program_result r = env.run({"--version", "-v"}, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_output,
            version_banner + "\nstub fe1 help\nstub as help\nstub amass2 help\n");
  // The newline in front makes the details begin on a line of their own, while other output may
  // surround them.
  EXPECT_NE(r.standard_error.find("\n" + version_details), std::string::npos) << r.standard_error;
  std::vector<stub_record> records = env.records();
  ASSERT_FALSE(records.empty());
  // The first program started must be fe1, and the --version given to the driver must have been
  // passed on to it.
  EXPECT_EQ(records[0].tool, "fe1");
  EXPECT_NE(std::find(records[0].args.begin(), records[0].args.end(), "--version"),
            records[0].args.end());
}

TEST(VersionRun, VerboseAlonePrintsTheDetailsAndStops) {
  ste env;
  program_result r = env.run({"-v"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(r.standard_error, std::string("Using built-in specs.\nAMASS_WOX=") + WOX_ZXX_PROGRAM +
                                  "\n" + version_details);
}

using named_cases::PrintTo;

struct specs_multilib_case {
  const char *name;
  const char *specs;
  std::vector<std::string> args;
  const char *out;
};

// In be:../lib-be the part before the colon answers -print-multi-directory and the part after it
// -print-multi-os-directory. Without a multilib_matches text, -mbig-endian selects nothing and the
// answer is the default directory. In the printed table a negated option is left out and the extra
// option is added to each line: be mbig-endian with fno-x becomes be;@mbig-endian@fno-x.
const specs_multilib_case specs_multilib_cases[] = {
    {"MatchedOptionSelects",
     "*multilib:\n. !mbig-endian;be:../lib-be mbig-endian;\n\n"
     "*multilib_matches:\nmbig-endian mbig-endian;\n",
     {"-mbig-endian", "-print-multi-directory"},
     "be\n"},
    {"OsDirectoryOfTheSelection",
     "*multilib:\n. !mbig-endian;be:../lib-be mbig-endian;\n\n"
     "*multilib_matches:\nmbig-endian mbig-endian;\n",
     {"-mbig-endian", "-print-multi-os-directory"},
     "../lib-be\n"},
    {"WithoutMatchesNothingIsSelected",
     "*multilib:\n. !mbig-endian;be mbig-endian;\n",
     {"-mbig-endian", "-print-multi-directory"},
     ".\n"},
    {"TableOfTheSpecsFile",
     "*multilib:\n. !mbig-endian;be mbig-endian;\n\n*multilib_extra:\nfno-x\n",
     {"-print-multi-lib"},
     ".;@fno-x\nbe;@mbig-endian@fno-x\n"},
};

class SpecsMultilib : public testing::TestWithParam<specs_multilib_case> {};

TEST_P(SpecsMultilib, SpecsFilesRedefineTheTexts) {
  const specs_multilib_case &c = GetParam();
  stand_in_env env;
  env.write("m.specs", c.specs);
  std::vector<std::string> args{"-specs=" + env.path("m.specs")};
  args.insert(args.end(), c.args.begin(), c.args.end());
  program_result r = env.base().run(args);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_EQ(r.standard_output, c.out);
}

INSTANTIATE_TEST_SUITE_P(Texts, SpecsMultilib, testing::ValuesIn(specs_multilib_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SpecsMultilibRun, MalformedSelectTextStopsTheDriver) {
  stand_in_env env;
  env.write("m.specs", "*multilib:\n. ;be mbig-endian\n");
  program_result r = env.base().run({"-specs=" + env.path("m.specs"), "-print-multi-lib"});
  EXPECT_EQ(r.exit_status, 1);
  // Empty output shows that the driver stopped before printing any part of the table.
  EXPECT_EQ(r.standard_output, "");
  EXPECT_EQ(r.standard_error,
            "z++: fatal error: multilib select '. ;be mbig-endian' '' is invalid\n"
            "compilation terminated.\n");
}

// A quoted option in a driver message as a hyperlink, in each URL form.
struct url_form_case {
  const char *name;
  const char *variable; // WOX_URLS
  // The first opens the terminal's hyperlink sequence and the second ends it, so the address goes
  // between them; both are empty when no links are wanted.
  const char *before, *after;
};

const url_form_case url_form_cases[] = {
    {"None", "no", "", ""},
    {"StringTerminator", "st", "\33]8;;", "\33\\"},
    {"Bell", "bel", "\33]8;;", "\a"},
};

class HyperlinkRun : public testing::TestWithParam<url_form_case> {};

TEST_P(HyperlinkRun, QuotedOptionsLinkToTheirManualPages) {
  const url_form_case &c = GetParam();
  ste env;
  // Links are forced on because the error stream is captured here, not shown on a terminal. The
  // error itself comes from -c and -o with two inputs.
  program_result r = env.run({"-fdiagnostics-urls=always", "-c", "-o", "x.o", "a.cc", "b.cc"},
                             {std::string("WOX_URLS=") + c.variable});
  auto link = [&](const std::string &option, const std::string &page) {
    // Without this, the form with no links would still expect the bare address in the message.
    if (!*c.before)
      return option;
    // A link is the opening sequence with its address, the visible option, then the same sequence
    // with an empty address, which closes it. For -o the address ends in index-o.
    return c.before + std::string(WOX_DOCUMENTATION_URL) + "wox/Overall-Options.html#index-" +
           page + c.after + option + c.before + c.after;
  };
  EXPECT_EQ(r.exit_status, 1);
  // The expected message links -o, -c and -S but leaves -E as plain text.
  EXPECT_EQ(r.standard_error, "z++: fatal error: cannot specify '" + link("-o", "o") + "' with '" +
                                  link("-c", "c") + "', '" + link("-S", "S") +
                                  "' or '-E' with multiple files\ncompilation terminated.\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, HyperlinkRun, testing::ValuesIn(url_form_cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
