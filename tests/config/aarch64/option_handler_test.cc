// The target's option handler: stored texts and values, target flag bits,
// and the effective ISA flags under -mgeneral-regs-only.
#include "describe.h"

#include "common/config/aarch64/aarch64-option-handler.h"
#include "options.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Aarch64OptionHandler : public ::testing::Test {
protected:
  bool handle(size_t code, const char *arg = nullptr, int value = 1) {
    return aarch64_handle_option(&opts, code, arg, value);
  }
  option_values opts = default_option_values;
};

TEST_F(Aarch64OptionHandler, StoresValues) {
  EXPECT_TRUE(handle(OPT_march_, "armv8.2-a+crc"));
  EXPECT_TRUE(handle(OPT_mcpu_, "cortex-a53"));
  EXPECT_TRUE(handle(OPT_mtune_, "cortex-a72"));
  EXPECT_STREQ(opts.aarch64_arch, "armv8.2-a+crc");
  EXPECT_STREQ(opts.aarch64_cpu, "cortex-a53");
  EXPECT_STREQ(opts.aarch64_tune, "cortex-a72");
  EXPECT_TRUE(handle(OPT_mfix_cortex_a53_835769, nullptr, 0));
  EXPECT_TRUE(handle(OPT_mmax_vectorization, nullptr, 1));
  EXPECT_TRUE(handle(OPT_momit_leaf_frame_pointer, nullptr, 1));
  EXPECT_TRUE(handle(OPT_moutline_atomics, nullptr, 0));
  EXPECT_EQ(opts.aarch64_fix_cortex_a53_835769, 0);
  EXPECT_EQ(opts.aarch64_max_vectorization, 1);
  EXPECT_EQ(opts.aarch64_omit_leaf_frame_pointer, 1);
  EXPECT_EQ(opts.aarch64_outline_atomics, 0);
  // Other options are accepted and change nothing here.
  const option_values before = opts;
  EXPECT_TRUE(handle(OPT_mabi_, "lp64"));
  EXPECT_EQ(std::memcmp(&before, &opts, sizeof opts), 0);
}

TEST_F(Aarch64OptionHandler, TargetFlags) {
  const int strict = int(option_table[OPT_mstrict_align].variable_value);
  const int general = int(option_table[OPT_mgeneral_regs_only].variable_value);
  EXPECT_TRUE(handle(OPT_mstrict_align));
  EXPECT_EQ(opts.target_flags & (strict | general), strict);
  EXPECT_TRUE(handle(OPT_mstrict_align, nullptr, 0));
  EXPECT_EQ(opts.target_flags & strict, 0);
  EXPECT_TRUE(handle(OPT_mgeneral_regs_only));
  EXPECT_EQ(opts.target_flags & (strict | general), general);
}

// Only the features that need no FP or SIMD registers stay effective; the
// version bits, rdma and fp16fml are among them.
TEST_F(Aarch64OptionHandler, GeneralRegistersOnly) {
  const aarch64_feature_set flags = arch_flags("armv8.4-a+sve+crypto");
  aarch64_set_isa_flags(&opts, flags);
  EXPECT_EQ(aarch64_isa_flags(&opts), flags);
  EXPECT_EQ(aarch64_effective_isa_flags(&opts), flags);
  // Both sets live in the options record, as two words each.
  EXPECT_EQ(opts.aarch64_isa_flags_low, flags.low);
  EXPECT_EQ(opts.aarch64_isa_flags_high, flags.high);
  EXPECT_TRUE(handle(OPT_mgeneral_regs_only));
  EXPECT_EQ(aarch64_isa_flags(&opts), flags);
  EXPECT_EQ(describe(aarch64_effective_isa_flags(&opts)),
            "armv8-a armv8.1-a armv8.2-a armv8.3-a armv8.4-a flagm lse "
            "rdma crc fp16fml rcpc rcpc2 pauth");
  aarch64_set_isa_flags(&opts, arch_flags("armv8-a+crc"));
  EXPECT_EQ(describe(aarch64_effective_isa_flags(&opts)), "armv8-a crc");
  EXPECT_TRUE(handle(OPT_mgeneral_regs_only, nullptr, 0));
  EXPECT_EQ(describe(aarch64_effective_isa_flags(&opts)), "armv8-a fp simd crc");
}

} // namespace
