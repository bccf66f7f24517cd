// z++ -### with -march=, -mcpu= and -mtune= values: the compiler and
// assembler commands it would run, the Cortex-A53 erratum options on the
// compiler and linker commands, the messages for wrong values, and the
// "native" values answered from CPU description files in tests/.
#include "config/aarch64/aarch64-isa-tables.h"
#include "echo-filter.h"
#include "echoed-word.h"
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

const char erratum_off[] = " -mno-fix-cortex-a53-835769 -mno-fix-cortex-a53-843419";

const char arch_note[] = "z++: note: valid arguments are: armv8-a armv8.1-a armv8.2-a armv8.3-a "
                         "armv8.4-a armv8.5-a armv8.6-a armv8.7-a armv8.8-a armv8.9-a armv8-r "
                         "armv9-a armv9.1-a armv9.2-a armv9.3-a armv9.4-a armv9.5-a armv9.6-a "
                         "native";

// The note listing every extension (in table order) or every core name
// (each once); the lists themselves are checked against the tables in the
// AArch64 tests.
std::string list_note(const char *const *names, size_t count) {
  std::string out = "z++: note: valid arguments are:";
  for (size_t i = 0; i < count; i++)
    out += std::string(" ") + names[i];
  return out;
}

std::string extension_note() {
  std::vector<const char *> names;
  for (const aarch64_extension_row &ext : aarch64_extensions)
    names.push_back(ext.name);
  return list_note(names.data(), names.size());
}

std::string core_note() {
  return list_note(aarch64_core_candidates, aarch64_core_candidate_count);
}

struct march_case {
  const char *name;
  std::vector<std::string> options;
  // The CPU description file in tests/config/aarch64/cpuinfo, if any.
  const char *cpuinfo;
  // The compiler's options between the input and "-o".
  std::string compiler;
  // What is reported between the compiler's and the assembler's command.
  std::string messages;
  // The assembler's options between "-EL" and the ABI.
  std::string assembler;
  int status;
};

// Expected "-###" output of "z++ OPTIONS -c a.cc". The paths in W are
// echoed as "-###" writes them: W, under TMPDIR, may need quoting.
std::string compile_echo(const march_case &c, const stand_in_env &env) {
  const std::string prefix =
      echoed(expand_places("$W/noexec/pfx/aarch64-portbld-freebsd14.4/17.0.0/", env));
  // A temporary name echoed, then masked as the output is.
  const std::string temporary =
      mask_temporaries(echoed(env.base().dir().path().string() + "/tmp/ccXXXXXX.s"), env);
  const std::string fe1plus = expand_places(" $S/fe1plus", env);
  const std::string as = expand_places(" $S/as", env);
  return "Using built-in specs.\n" + fe1plus + " -quiet -iprefix " + prefix + " a.cc" + c.compiler +
         " -o " + temporary + "\n" + c.messages + as + " -EL" + c.assembler +
         " \"-mabi=lp64\" -o a.o " + temporary + "\n";
}

// The compiler options around the -march=/-mcpu=/-mtune= switches (SWITCHES)
// when the erratum workarounds are turned off (OFF) or left alone.
std::string compiler(const std::string &switches, bool off, const std::string &added = "") {
  std::string erratum = off ? erratum_off : "";
  return erratum + " -quiet -dumpbase a.cc -dumpbase-ext .cc" + switches +
         " -mlittle-endian \"-mabi=lp64\"" + added + erratum;
}

program_result run_compile(const stand_in_env &env, const march_case &c) {
  std::vector<std::string> args{"-###", "-c", "a.cc"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  std::vector<std::string> environment;
  if (c.cpuinfo)
    environment.push_back(std::string("WOX_CPUINFO=") + WOX_TEST_SOURCE_DIR +
                          "/config/aarch64/cpuinfo/" + c.cpuinfo);
  return env.run(args, environment);
}

class Aarch64Compile : public testing::TestWithParam<march_case> {};

TEST_P(Aarch64Compile, Commands) {
  const march_case &c = GetParam();
  stand_in_env env;
  program_result r = run_compile(env, c);
  EXPECT_EQ(r.exit_status, c.status);
  EXPECT_EQ(mask_temporaries(without_echoed_details(r.standard_error), env), compile_echo(c, env));
}

const march_case value_cases[] = {
    // An alias names AES and SHA2 together; CRC is always named.
    {"ArchitectureWithAlias",
     {"-march=armv8.2-a+crypto"},
     nullptr,
     compiler(" \"-march=armv8.2-a+crypto\"", true),
     "",
     " \"-march=armv8.2-a+crc+crypto\"",
     0},
    {"BaseArchitectureKeepsWorkarounds",
     {"-march=armv8-a+nofp"},
     nullptr,
     compiler(" \"-march=armv8-a+nofp\"", false),
     "",
     " \"-march=armv8-a+nofp\"",
     0},
    {"SveTurnsWorkaroundsOff",
     {"-march=armv8-a+sve"},
     nullptr,
     compiler(" \"-march=armv8-a+sve\"", true),
     "",
     " \"-march=armv8-a+sve\"",
     0},
    // Removing SIMD keeps RDMA, which the architecture holds.
    {"RemovalAfterAddition",
     {"-march=armv8.2-a+crypto+nosimd"},
     nullptr,
     compiler(" \"-march=armv8.2-a+crypto+nosimd\"", true),
     "",
     " \"-march=armv8.2-a+crc+nosimd\"",
     0},
    {"CpuBecomesArchitecture",
     {"-mcpu=cortex-a72"},
     nullptr,
     compiler(" \"-mcpu=cortex-a72\"", true),
     "",
     " \"-march=armv8-a+crc\"",
     0},
    {"CortexA53WithoutCrc",
     {"-mcpu=cortex-a53+nocrc"},
     nullptr,
     compiler(" \"-mcpu=cortex-a53+nocrc\"", false),
     "",
     " \"-march=armv8-a\"",
     0},
    {"PairWithCortexA53",
     {"-mcpu=cortex-a57.cortex-a53"},
     nullptr,
     compiler(" \"-mcpu=cortex-a57.cortex-a53\"", false),
     "",
     " \"-march=armv8-a+crc\"",
     0},
    // The Armv8-R defaults hold CRC, so it is not named.
    {"ArmV8RCpu",
     {"-mcpu=cortex-r82"},
     nullptr,
     compiler(" \"-mcpu=cortex-r82\"", true),
     "",
     " \"-march=armv8-r\"",
     0},
    // The assembler takes -march= first, the erratum choice -mcpu= first.
    {"ArchitectureAndCpu",
     {"-march=armv8-a", "-mcpu=cortex-a72"},
     nullptr,
     compiler(" \"-march=armv8-a\" \"-mcpu=cortex-a72\"", true),
     "",
     " \"-march=armv8-a\"",
     0},
    {"WorkaroundAsked",
     {"-mfix-cortex-a53-835769"},
     nullptr,
     compiler(" -mfix-cortex-a53-835769", false),
     "",
     "",
     0},
    // The driver passes -mtune= on without checking it.
    {"TuneIsNotChecked",
     {"-mtune=bogus"},
     nullptr,
     compiler(" \"-mtune=bogus\"", false),
     "",
     "",
     0},
};

INSTANTIATE_TEST_SUITE_P(Values, Aarch64Compile, testing::ValuesIn(value_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A wrong value is reported when the assembler's command is built; the
// assembler then gets an empty architecture and the run fails.
const march_case error_cases[] = {
    {"UnknownExtension",
     {"-march=armv8-a+foo"},
     nullptr,
     compiler(" \"-march=armv8-a+foo\"", false),
     "z++: error: invalid feature modifier 'foo' in '-march=armv8-a+foo'\n" + extension_note() +
         "\n",
     " \"-march=\"",
     1},
    {"CloseExtension",
     {"-mcpu=cortex-a53+sve2x"},
     nullptr,
     compiler(" \"-mcpu=cortex-a53+sve2x\"", true),
     "z++: error: invalid feature modifier 'sve2x' in '-mcpu=cortex-a53+sve2x'\n" +
         extension_note() + "; did you mean 'sve2'?\n",
     " \"-march=\"",
     1},
    {"CpuGivenAsArchitecture",
     {"-march=cortex-a72"},
     nullptr,
     compiler(" \"-march=cortex-a72\"", true),
     "z++: error: unknown value 'cortex-a72' for '-march'\n" + std::string(arch_note) +
         "\nz++: note: did you mean '-mcpu=cortex-a72'?\n",
     " \"-march=\"",
     1},
    {"CloseArchitecture",
     {"-march=armv8.2a"},
     nullptr,
     compiler(" \"-march=armv8.2a\"", true),
     "z++: error: unknown value 'armv8.2a' for '-march'\n" + std::string(arch_note) +
         "; did you mean 'armv8.2-a'?\n",
     " \"-march=\"",
     1},
    {"ArchitectureGivenAsCpu",
     {"-mcpu=armv8-a"},
     nullptr,
     compiler(" \"-mcpu=armv8-a\"", false),
     "z++: error: unknown value 'armv8-a' for '-mcpu'\n" + core_note() +
         "\nz++: note: did you mean '-march=armv8-a'?\n",
     " \"-march=\"",
     1},
    {"NoArchitectureName",
     {"-march=+crc"},
     nullptr,
     compiler(" \"-march=+crc\"", true),
     "z++: error: missing arch name in '-march=+crc'\n",
     " \"-march=\"",
     1},
    {"LoneNo",
     {"-march=armv8-a+no"},
     nullptr,
     compiler(" \"-march=armv8-a+no\"", false),
     "z++: error: missing arch name in '-march=armv8-a+no'\n",
     " \"-march=\"",
     1},
    {"NoCpuName",
     {"-mcpu=+crc"},
     nullptr,
     compiler(" \"-mcpu=+crc\"", true),
     "z++: error: missing cpu name in '-mcpu=+crc'\n",
     " \"-march=\"",
     1},
};

INSTANTIATE_TEST_SUITE_P(Errors, Aarch64Compile, testing::ValuesIn(error_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The "native" switch is gone and the detected one follows the ABI.
const march_case native_cases[] = {
    {"Cpu",
     {"-mcpu=native"},
     "cortex-a72.txt",
     compiler("", true, " \"-mcpu=cortex-a72+crc+crypto\""),
     "",
     " \"-march=armv8-a+crc+crypto\"",
     0},
    {"ArchAlone",
     {"-march=native"},
     "cortex-a72.txt",
     compiler("", true, " \"-mcpu=cortex-a72+crc+crypto\""),
     "",
     " \"-march=armv8-a+crc+crypto\"",
     0},
    {"ArchWithTune",
     {"-march=native", "-mtune=cortex-a53"},
     "cortex-a72.txt",
     compiler(" \"-mtune=cortex-a53\"", false, " \"-march=armv8-a+crc+crypto\""),
     "",
     " \"-march=armv8-a+crc+crypto\"",
     0},
    {"Tune",
     {"-mtune=native"},
     "cortex-a72.txt",
     compiler("", false, " \"-mtune=cortex-a72\""),
     "",
     "",
     0},
    {"BigLittle",
     {"-mcpu=native"},
     "big-little.txt",
     compiler("", false, " \"-mcpu=cortex-a72.cortex-a53+crc+crypto\""),
     "",
     " \"-march=armv8-a+crc+crypto\"",
     0},
    {"MissingFeature",
     {"-mcpu=native"},
     "cortex-a53-no-crc.txt",
     compiler("", false, " \"-mcpu=cortex-a53+nocrc\""),
     "",
     " \"-march=armv8-a\"",
     0},
    // The stand-in name holds "armv8-a", so the workarounds stay.
    {"UnknownPair",
     {"-mcpu=native"},
     "unknown-pair.txt",
     compiler("", false, " \"-mcpu=generic-armv8-a+crc\""),
     "",
     " \"-march=armv8-a+crc\"",
     0},
    {"UnknownPairTune", {"-mtune=native"}, "unknown-pair.txt", compiler("", false), "", "", 0},
    {"UnknownPairArch",
     {"-march=native", "-mtune=generic"},
     "unknown-pair.txt",
     compiler(" \"-mtune=generic\"", false, " \"-march=armv8-a+crc\""),
     "",
     " \"-march=armv8-a+crc\"",
     0},
    {"NoFeaturesCpu", {"-mcpu=native"}, "no-features.txt", compiler("", false), "", "", 0},
    {"NoFeaturesTune",
     {"-mtune=native"},
     "no-features.txt",
     compiler("", false, " \"-mtune=cortex-a72\""),
     "",
     "",
     0},
    {"MissingFile", {"-mcpu=native"}, "absent.txt", compiler("", false), "", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Native, Aarch64Compile, testing::ValuesIn(native_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Aarch64Run, EmptyArchitectureIsAMissingArgument) {
  stand_in_env env;
  for (const char *option : {"-march=", "-mcpu="}) {
    program_result r = env.run({"-###", "-c", "a.cc", option});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(without_echoed_details(r.standard_error), "z++: error: missing argument to '" +
                                                            std::string(option) +
                                                            "'\nUsing built-in specs.\n");
  }
}

// AMASS_WOX_OPTIONS lists the detected switch in place of the removed
// "native" one, whose separating blank stays.
TEST(Aarch64Run, OptionsForTheLinkerWrapperLeaveNativeOut) {
  const struct {
    std::vector<std::string> options;
    const char *cpuinfo;
    std::string entry;
  } cases[] = {
      {{"-mcpu=native"},
       "cortex-a72.txt",
       "'-c'  '-shared-libwox' '-mlittle-endian' '-mabi=lp64' '-mcpu=cortex-a72+crc+crypto'"},
      {{"-march=native", "-mtune=cortex-a53"},
       "cortex-a72.txt",
       "'-c'  '-mtune=cortex-a53' '-shared-libwox' '-mlittle-endian' '-mabi=lp64' "
       "'-march=armv8-a+crc+crypto'"},
      {{"-mtune=native"},
       "big-little.txt",
       "'-c'  '-shared-libwox' '-mlittle-endian' '-mabi=lp64' '-mtune=cortex-a72.cortex-a53'"},
      {{"-mcpu=native"},
       "no-features.txt",
       "'-c'  '-shared-libwox' '-mlittle-endian' '-mabi=lp64'"},
  };
  for (const auto &c : cases) {
    stand_in_env env;
    program_result r = run_compile(env, {"", c.options, c.cpuinfo, "", "", "", 0});
    ASSERT_EQ(r.exit_status, 0) << r.standard_error;
    std::string line = expand_places("\nAMASS_WOX_OPTIONS='-B' '$S/' ", env) + c.entry + "\n";
    size_t at = r.standard_error.find(line);
    EXPECT_NE(at, std::string::npos) << r.standard_error;
    EXPECT_EQ(r.standard_error.find("native"), std::string::npos) << r.standard_error;
  }
}

// The linker gets the erratum workarounds asked for, unless -mcpu= (first)
// or -march= names a CPU or architecture that does not need them.
TEST(Aarch64Run, ErratumWorkaroundsOnTheLinkCommand) {
  const struct {
    std::vector<std::string> options;
    const char *link;
  } cases[] = {
      {{"-mfix-cortex-a53-835769"}, " --fix-cortex-a53-835769"},
      {{"-mfix-cortex-a53-843419"}, " --fix-cortex-a53-843419"},
      {{"-mcpu=cortex-a53", "-mfix-cortex-a53-835769", "-mfix-cortex-a53-843419"},
       " --fix-cortex-a53-835769 --fix-cortex-a53-843419"},
      {{"-mcpu=cortex-a72", "-mfix-cortex-a53-835769", "-mfix-cortex-a53-843419"}, ""},
      {{"-march=armv8-a", "-mfix-cortex-a53-843419"}, " --fix-cortex-a53-843419"},
      {{"-march=armv8-a+sve", "-mfix-cortex-a53-843419"}, ""},
      {{"-march=armv8-a", "-mcpu=cortex-a72", "-mfix-cortex-a53-835769"}, ""},
      {{"-mcpu=cortex-a53"}, ""},
  };
  for (const auto &c : cases) {
    stand_in_env env;
    std::vector<std::string> args{"-###", "a.cc"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    program_result r = env.run(args, {}, true);
    ASSERT_EQ(r.exit_status, 0) << r.standard_error;
    std::string segment = std::string(" -X -maarch64fbsd -EL") + c.link + " crt1.o ";
    EXPECT_NE(r.standard_error.find(segment), std::string::npos) << c.options[0] << "\n"
                                                                 << r.standard_error;
  }
}

// A CPU that does not need the workarounds removes their "fix" switches
// from the compiler's command; the "no-fix" switches stay.
TEST(Aarch64Run, CpuRemovesErratumSwitchesFromTheCompiler) {
  stand_in_env env;
  program_result r = env.run({"-###", "-c", "a.cc", "-mcpu=cortex-a72", "-mfix-cortex-a53-835769",
                              "-mno-fix-cortex-a53-843419"});
  EXPECT_EQ(r.exit_status, 0);
  const march_case c{"",      {},
                     nullptr, compiler(" \"-mcpu=cortex-a72\" -mno-fix-cortex-a53-843419", true),
                     "",      " \"-march=armv8-a+crc\"",
                     0};
  EXPECT_EQ(mask_temporaries(without_echoed_details(r.standard_error), env), compile_echo(c, env));
}

} // namespace
