// The modifier text that turns default flags into wanted flags.
#include "describe.h"

#include "common/config/aarch64/aarch64-common.h"

#include <gtest/gtest.h>

namespace {

struct string_case {
  const char *wanted;   // as -march= parses it
  const char *defaults; // an architecture value
  const char *expected;
};

TEST(Aarch64ExtensionString, FromArchitectureValues) {
  const string_case cases[] = {
      // CRC is named whenever it is wanted; AES and SHA2 fold into crypto.
      {"armv8-a+crc+aes+sha2", "armv8-a", "+crc+crypto"},
      {"armv8-a+aes+sha2", "armv8-a", "+crypto"},
      {"armv8-a+crypto", "armv8-a", "+crypto"},
      {"armv8.1-a", "armv8.1-a", "+crc"},
      {"armv8.2-a+crypto", "armv8.2-a", "+crc+crypto"},
      // Over the Armv8-R defaults CRC is not named.
      {"armv8-r", "armv8-r", ""},
      {"armv8-r+crc", "armv8-r", ""},
      {"armv8-r+sha2", "armv8-r", "+sha2"},
      {"armv8-a", "armv8-a", ""},
      // Removals follow the additions, in table order.
      {"armv8-a+nofp", "armv8-a", "+nofp"},
      {"armv8-a+nosimd", "armv8-a", "+nosimd"},
      {"armv8.2-a+nolse+nocrc", "armv8.2-a", "+nolse+nocrc"},
      {"armv8.4-a+nofp16", "armv8.4-a", "+crc+nofp16fml"},
      {"armv8-a+crc+nosimd", "armv8-a", "+crc+nosimd"},
      // A requirement added by a later row is not named again.
      {"armv8-a+sve", "armv8-a", "+sve"},
      {"armv8-a+fp16+fcma+sve", "armv8-a", "+sve"},
      {"armv8.2-a", "armv8-a", "+lse+rdma+crc"},
      // Without SHA2 the crypto alias does not stand for AES.
      {"armv8.2-a+sm4+crypto+nosha2", "armv8.2-a", "+sm4+crc+aes"},
      // Each SVE2 alias folds its part when SVE2 is there too.
      {"armv9-a+sve2-aes", "armv9-a", "+crc+sve2-aes"},
      {"armv9-a+sve2-bitperm", "armv9-a", "+crc+sve2-bitperm"},
      {"armv9-a+sve2-sha3", "armv9-a", "+crc+sve2-sha3"},
      {"armv9-a+sve2-sm4", "armv9-a", "+crc+sve2-sm4"},
      {"armv8-a+sve-aes", "armv8-a", "+sve-aes"},
      // A removed part is written as its alias when nothing the alias turns
      // off is wanted; fcma needs no fp16, so it is removed on its own.
      {"armv8-a", "armv8-a+crypto", "+nocrypto"},
      {"armv8-a", "armv8-a+sve2-bitperm", "+nofp16+nofcma+nosve2-bitperm"},
      // "+nocrypto" would remove SM4 too, so it is not used while SM4 stays.
      {"armv8-a+sm4", "armv8-a+crypto+sm4", "+nosha2+noaes"},
      {"armv8-a", "armv8-a+crypto+sm4", "+nocrypto"},
  };
  for (const string_case &c : cases)
    EXPECT_EQ(
        aarch64_get_extension_string_for_isa_flags(arch_flags(c.wanted), arch_flags(c.defaults)),
        c.expected)
        << c.wanted << " over " << c.defaults;
}

// Wanted sets that no value spells: the alias's own bit in the wanted set
// changes nothing, and version bits are no rows.
TEST(Aarch64ExtensionString, FromPlainSets) {
  const aarch64_feature_set armv8 = arch_flags("armv8-a");
  EXPECT_EQ(aarch64_get_extension_string_for_isa_flags(features("fp simd aes sha2 crypto"), armv8),
            "+crypto");
  EXPECT_EQ(aarch64_get_extension_string_for_isa_flags(features("fp simd"), armv8), "");
  EXPECT_EQ(aarch64_get_extension_string_for_isa_flags(features(""), armv8), "+nofp");
}

} // namespace
