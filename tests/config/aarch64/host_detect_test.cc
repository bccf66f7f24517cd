// Host CPU detection over small CPU descriptions, and the check behind the
// Cortex-A53 erratum options.
#include "describe.h"

#include "../../portability/scratch-directory.h"
#include "config/aarch64/driver-aarch64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs one detection over TEXT as if it were the CPU description file. An empty result becomes
// "(none)", so that a table can hold it as a plain string.
std::string detect(const std::string &text, aarch64_detect_request request) {
  // A buffer of size zero may be refused by fmemopen, so empty text is passed as one blank line.
  std::string buffer = text.empty() ? "\n" : text;
  FILE *file = fmemopen(buffer.data(), buffer.size(), "r");
  EXPECT_NE(file, nullptr);
  if (!file)
    return "";
  std::optional<std::string> option = aarch64_detect_from_file(file, request);
  std::fclose(file);
  return option ? *option : "(none)";
}

const std::string implementer_41 = "CPU implementer\t: 0x41\n";
const std::string a72_features = "Features\t: fp asimd evtstrm aes pmull sha1 sha2 crc32 cpuid\n";
// Every feature word neoverse-n1 and cortex-a78 can show, but ssbs.
const std::string n1_features =
    "Features\t: fp asimd atomics asimdrdm crc32 asimddp fphp asimdhp lrcpc\n";

// Both builders end their line with a newline, so descriptions can be put together with plain +.
std::string part(const char *number) {
  return std::string("CPU part\t: ") + number + "\n";
}
std::string variant(const char *number) {
  return std::string("CPU variant\t: ") + number + "\n";
}

// One description and the option expected for each of the three requests.
struct detect_case {
  const char *what;
  std::string text;
  const char *arch, *cpu, *tune;
};

// The three requests succeed or fail separately. An unknown part still gives an architecture and a
// generic CPU but no tuning, while a missing Features line leaves only the tuning. A pair of parts
// is looked up in either order: 0xd03 with 0xd08 gives cortex-a72.cortex-a53 both ways. An
// implementer that cannot be read is passed over while none is known yet, but once one is known, a
// later line that differs or cannot be read ends the detection.
TEST(Aarch64HostDetect, Descriptions) {
  // The base description that many cases extend; it is complete by itself, so an added line is
  // what changes the result.
  const std::string a72 = implementer_41 + variant("0x0") + part("0xd08") + a72_features;
  const detect_case cases[] = {
      {"one part", a72, "-march=armv8-a+crc+crypto", "-mcpu=cortex-a72+crc+crypto",
       "-mtune=cortex-a72"},
      {"the same core twice", a72 + "\n" + a72, "-march=armv8-a+crc+crypto",
       "-mcpu=cortex-a72+crc+crypto", "-mtune=cortex-a72"},
      {"big.LITTLE pair", a72 + implementer_41 + part("0xd03"), "-march=armv8-a+crc+crypto",
       "-mcpu=cortex-a72.cortex-a53+crc+crypto", "-mtune=cortex-a72.cortex-a53"},
      {"pair in the other order", implementer_41 + part("0xd03") + part("0xd08") + a72_features,
       "-march=armv8-a+crc+crypto", "-mcpu=cortex-a72.cortex-a53+crc+crypto",
       "-mtune=cortex-a72.cortex-a53"},
      {"pair missing from the table", a72 + part("0xd05"), "-march=armv8-a+crc+crypto",
       "-mcpu=generic-armv8-a+crc+crypto", "(none)"},
      {"three parts", a72 + part("0xd03") + part("0xd05"), "(none)", "(none)", "(none)"},
      {"unknown part", implementer_41 + part("0xfff") + a72_features, "-march=armv8-a+crc+crypto",
       "-mcpu=generic-armv8-a+crc+crypto", "(none)"},
      {"no Features line", implementer_41 + variant("0x0") + part("0xd08"), "(none)", "(none)",
       "-mtune=cortex-a72"},
      {"no part line", implementer_41 + a72_features, "(none)", "(none)", "(none)"},
      {"a part line without a colon", implementer_41 + "CPU part 0xd08\n" + a72_features, "(none)",
       "(none)", "(none)"},
      {"no implementer", variant("0x0") + part("0xd08") + a72_features, "(none)", "(none)",
       "(none)"},
      {"implementer 0xff", "CPU implementer\t: 0xff\n" + part("0xd08") + a72_features, "(none)",
       "(none)", "(none)"},
      {"0xff after a known implementer", a72 + "CPU implementer\t: 0xff\n", "(none)", "(none)",
       "(none)"},
      {"mismatched implementer", a72 + "CPU implementer\t: 0x43\n", "(none)", "(none)", "(none)"},
      {"unreadable first implementer", "CPU implementer\t: none\n" + a72,
       "-march=armv8-a+crc+crypto", "-mcpu=cortex-a72+crc+crypto", "-mtune=cortex-a72"},
      {"unreadable later implementer", a72 + "CPU implementer\t: -\n", "(none)", "(none)",
       "(none)"},
      // Only the first Features line counts.
      {"second Features line", a72 + "Features\t: fp asimd sve\n", "-march=armv8-a+crc+crypto",
       "-mcpu=cortex-a72+crc+crypto", "-mtune=cortex-a72"},
      {"first Features line without crypto",
       implementer_41 + part("0xd08") + "Features\t: fp asimd crc32\n" + a72_features,
       "-march=armv8-a+crc", "-mcpu=cortex-a72+crc", "-mtune=cortex-a72"},
      // A repeated third variant is the same variant, not a fourth one.
      {"repeated third variant",
       implementer_41 + variant("0x1") + variant("0x2") + variant("0x3") + variant("0x3") +
           part("0xd0c") + n1_features,
       "-march=armv8.2-a+dotprod+crc+fp16+rcpc", "-mcpu=neoverse-n1+crc", "-mtune=neoverse-n1"},
      {"four variants",
       implementer_41 + variant("0x1") + variant("0x2") + variant("0x3") + variant("0x4") +
           part("0xd0c") + n1_features,
       "(none)", "(none)", "(none)"},
      // Extensions that cannot be detected stay when the defaults hold
      // them (cortex-a78's profile); ssbs is missing from the words.
      {"undetectable extension kept", implementer_41 + part("0xd41") + n1_features,
       "-march=armv8.2-a+dotprod+crc+fp16+rcpc", "-mcpu=cortex-a78+crc+nossbs",
       "-mtune=cortex-a78"},
  };
  for (const detect_case &c : cases) {
    // Each call opens the text afresh, so no request sees a stream that another has already read.
    EXPECT_EQ(detect(c.text, aarch64_detect_request::arch), c.arch) << c.what;
    EXPECT_EQ(detect(c.text, aarch64_detect_request::cpu), c.cpu) << c.what;
    EXPECT_EQ(detect(c.text, aarch64_detect_request::tune), c.tune) << c.what;
  }
}

// With one part the variant must match a row's variant unless there is not
// exactly one variant; a row without a variant matches any.
TEST(Aarch64HostDetect, VariantRule) {
  // Two rows share implementer 0x50 and part 0x000: emag, which asks for variant 3, and xgene1,
  // which takes the rest. The thunderx3t110 row asks for variant 10, written 0xa here, and has no
  // such fallback, so another variant or none at all finds nothing.
  const std::string emag = "CPU implementer\t: 0x50\n" + part("0x000");
  const std::string thunderx3 = "CPU implementer\t: 0x43\n" + part("0x0b8");
  // Variants 0x3 and 0x4 together are two variants, so emag is not chosen, but 0x3 given twice
  // counts once and still selects it.
  const struct {
    std::string text;
    const char *tune;
  } cases[] = {
      {emag + variant("0x3"), "-mtune=emag"},
      {emag, "-mtune=xgene1"},
      {emag + variant("0x4"), "-mtune=xgene1"},
      {emag + variant("0x3") + variant("0x4"), "-mtune=xgene1"},
      {emag + variant("0x3") + variant("0x3"), "-mtune=emag"},
      {thunderx3 + variant("0xa"), "-mtune=thunderx3t110"},
      {thunderx3 + variant("0x1"), "(none)"},
      {thunderx3, "(none)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(detect(c.text, aarch64_detect_request::tune), c.tune) << c.text;
}

// Every word of one alternative must be listed; either alternative will do.
TEST(Aarch64HostDetect, FeatureWords) {
  // The words of sve-aes are "sveaes | smeaes", so either word alone turns it on, and each also
  // turns on a second extension that lists it. In contrast sm4 needs both sm4 and sm3, so sm3
  // alone gives nothing. Words are compared with their case, and extra blanks or tabs between them
  // do not matter.
  const struct {
    const char *line;
    const char *detected;
  } cases[] = {
      {"Features : sveaes", "sve-aes sve2-aes"},
      {"Features : smeaes", "sve-aes ssve-aes"},
      {"Features : sve", "sve"},
      {"Features : sm3", ""},
      {"Features : sm4 sm3", "sm4"},
      {"Features : aes pmull sha1 sha2", "sha2 aes crypto"},
      {"Features : \tfp  asimd\n", "fp simd"},
      {"Features:fp", "fp"},
      {"Features : FP ASIMD fp16", ""},
  };
  for (const auto &c : cases) {
    // A fresh record for each line, because features_done stays set after the first Features line
    // and later ones no longer count.
    aarch64_cpuinfo info;
    aarch64_cpuinfo_line(info, c.line, false);
    EXPECT_TRUE(info.features_done);
    EXPECT_EQ(describe(info.detected), c.detected) << c.line;
    // These are the extensions without any host words, such as memtag, so the set is the same
    // whatever the line says.
    EXPECT_EQ(describe(info.undetectable),
              "memtag predres profile tme ls64 xs cpa lsui occmo pcdphint pops poe2 tev tlbid "
              "gcie mpamv2 lscp mops-go sve2p3 sme2p3 f16f32dot sve-b16mm mtetc f16f32mm f16mm");
  }
  aarch64_cpuinfo tune_info;
  // With true as the last argument, as for a tuning request, the Features line is passed over and
  // not marked as done.
  aarch64_cpuinfo_line(tune_info, "Features : fp", true);
  EXPECT_FALSE(tune_info.features_done);
}

class Aarch64LocalCpuDetect : public ::testing::Test {
protected:
  // The environment belongs to the whole process, so the variable must not leak into later tests.
  void TearDown() override { unsetenv("WOX_CPUINFO"); }
  scratch_directory dir;
};

TEST_F(Aarch64LocalCpuDetect, ReadsTheNamedFile) {
  setenv("WOX_CPUINFO", dir.write("cpuinfo", implementer_41 + part("0xd08") + a72_features).c_str(),
         1);
  const struct {
    const char *word;
    const char *expected;
  } cases[] = {
      {"cpu", "-mcpu=cortex-a72+crc+crypto"},
      {"arch", "-march=armv8-a+crc+crypto"},
      {"tune", "-mtune=cortex-a72"},
      {"native", nullptr},
      {"", nullptr},
  };
  // Only the three request words give an option; "native" and the empty word give null although
  // the file is readable.
  for (const auto &c : cases) {
    const char *const argv[] = {c.word};
    // The request word is argv[0]; no program name comes before it.
    maybe_owned_text text = host_detect_local_cpu(1, argv);
    if (c.expected)
      EXPECT_STREQ(text.get(), c.expected);
    else
      EXPECT_EQ(text.get(), nullptr) << c.word;
  }
  // A valid word still gives null when the file cannot be opened.
  setenv("WOX_CPUINFO", (dir / "missing").c_str(), 1);
  const char *const cpu[] = {"cpu"};
  EXPECT_EQ(host_detect_local_cpu(1, cpu).get(), nullptr);
}

// The answer lies in the pointer and not in the text: yes is an empty string and no is null, so a
// caller must not test for emptiness. Adding crc to armv8-a or cortex-a53 keeps the answer at no,
// while sve or sve2 turns it to yes. The empty word also counts as yes.
TEST(Aarch64NotArmv8Base, Words) {
  const struct {
    const char *word;
    bool expected;
  } cases[] = {
      {"cortex-a53", false},     {"armv8-a", false},     {"armv8-a+sve", true},
      {"cortex-a53+sve2", true}, {"cortex-a72", true},   {"armv8.2-a", true},
      {"cortex-a53+crc", false}, {"armv8-a+crc", false}, {"", true},
  };
  for (const auto &c : cases) {
    const char *const argv[] = {c.word};
    maybe_owned_text answer = is_host_cpu_not_armv8_base(1, argv);
    EXPECT_EQ(answer.get() != nullptr, c.expected) << c.word;
    if (answer.get())
      EXPECT_STREQ(answer.get(), "");
  }
}

} // namespace
