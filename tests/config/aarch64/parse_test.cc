// Parsing of -march=, -mcpu= and -mtune= values: results, the offending
// extension, and the flags the modifiers leave.
#include "describe.h"

#include "common/config/aarch64/aarch64-common.h"

#include <gtest/gtest.h>

namespace {

using result = aarch64_parse_result;

// One row of the Architectures and Cpus tables. The expected result decides which of the other
// fields count: invalid is compared only for invalid_feature, and flags_change only for ok. An ok
// row must spell out flags_change, "" when nothing changes, because the null default can't be
// turned into a string_view.
struct parse_case {
  const char *value;
  result expected;
  const char *invalid = "";           // for invalid_feature
  const char *flags_change = nullptr; // ok: "+a -b" relative to the bare row
};

// Applies "+name" and "-name" words to FLAGS as plain bit changes.
aarch64_feature_set changed(aarch64_feature_set flags, std::string_view change) {
  // Each pass peels one word off the front: "-fp -simd" gives "-fp", then "-simd", then an empty
  // rest that ends the loop. Words must be separated by exactly one space, since an empty word
  // would make substr(1) throw.
  while (!change.empty()) {
    size_t end = change.find(' ');
    std::string_view word = change.substr(0, end);
    // Without the npos test, end + 1 would wrap to 0 and the last word would be handed back
    // forever.
    change = end == std::string_view::npos ? std::string_view() : change.substr(end + 1);
    aarch64_feature_set bits = features(word.substr(1));
    // Any first character other than '+' clears the bits, so a word written without a sign would
    // lose its first letter and count as a removal.
    if (word[0] == '+')
      flags |= bits;
    else
      flags &= ~bits;
  }
  return flags;
}

TEST(Aarch64Parse, Architectures) {
  // An empty name and an empty modifier both give missing_arg, wherever the empty modifier stands,
  // and "+no" with nothing behind it counts as empty. The name is judged before the modifiers:
  // "armv7-a+foo" is invalid_arg although foo is unknown too. For "+nofoo" the reported extension
  // is "foo", without the "no".
  const parse_case cases[] = {
      {"armv8-a", result::ok, "", ""},
      {"armv8.2-a+crypto", result::ok, "", "+aes +sha2"},
      {"armv8-a+nofp", result::ok, "", "-fp -simd"},
      {"armv8-a+crc+nocrc", result::ok, "", ""},
      {"armv8-a+sve", result::ok, "", "+fp16 +fcma +sve"},
      {"armv8.4-a+nofp", result::ok, "", "-fp -simd -dotprod -jscvt -fcma"},
      {"armv8-a+sve2-aes", result::ok, "", "+aes +fp16 +fcma +sve +sve2 +sve-aes"},
      {"armv8-a+foo", result::invalid_feature, "foo"},
      {"armv8-a+nofoo", result::invalid_feature, "foo"},
      {"armv8-a+crc+bogus+nocrc", result::invalid_feature, "bogus"},
      {"armv8-a+CRC", result::invalid_feature, "CRC"},
      {"armv8-a+", result::missing_arg},
      {"armv8-a+no", result::missing_arg},
      {"armv8-a++crc", result::missing_arg},
      {"armv8-a+crc+", result::missing_arg},
      {"", result::missing_arg},
      {"+crc", result::missing_arg},
      {"cortex-a72", result::invalid_arg},
      {"armv8", result::invalid_arg},
      {"armv8-a-", result::invalid_arg},
      {"armv7-a+foo", result::invalid_arg},
  };
  for (const parse_case &c : cases) {
    int id = -1;
    // Starts non-empty so that a failing parse that cleared the set would be noticed.
    aarch64_feature_set flags = features("rng");
    std::string_view invalid;
    EXPECT_EQ(aarch64_parse_arch(c.value, &id, &flags, &invalid), c.expected) << c.value;
    if (c.expected == result::invalid_feature)
      EXPECT_EQ(invalid, c.invalid) << c.value;
    if (c.expected != result::ok) {
      // Out values stay untouched on failure.
      EXPECT_EQ(id, -1) << c.value;
      EXPECT_EQ(flags, features("rng")) << c.value;
      // The id is still -1 here, so going on would index before the start of the table.
      continue;
    }
    std::string_view value = c.value;
    // A value without '+' makes find return npos, and substr then keeps the whole value.
    std::string_view name = value.substr(0, value.find('+'));
    const aarch64_arch_row &row = aarch64_arches[id];
    EXPECT_EQ(name, row.name);
    // The "-fp" case spells out what "+nofp" clears among armv8.4-a's
    // flags: everything that needs FP except fp16fml and rdma.
    EXPECT_EQ(describe(flags), describe(changed(row.flags, c.flags_change))) << c.value;
  }
}

TEST(Aarch64Parse, Cpus) {
  // Extension names must match as a whole: "crypto2" is not taken as crypto. Two cores joined by a
  // dot count as one unknown name.
  const parse_case cases[] = {
      {"cortex-a53", result::ok, "", ""},
      {"cortex-a53+nocrc", result::ok, "", "-crc"},
      {"apple-m1+sve", result::ok, "", "+sve +fp16"},
      {"cortex-a72+nosimd+fp16", result::ok, "", "-simd +fp16"},
      {"cortex-a53+crypto2", result::invalid_feature, "crypto2"},
      {"armv8-a", result::invalid_arg},
      {"cortex-a53.cortex-a72", result::invalid_arg},
      {"", result::missing_arg},
      {"+crc", result::missing_arg},
      {"cortex-a53+", result::missing_arg},
  };
  for (const parse_case &c : cases) {
    int id = -1;
    // No starting value is needed, as the flags are compared only after a successful parse.
    aarch64_feature_set flags;
    std::string_view invalid;
    EXPECT_EQ(aarch64_parse_cpu(c.value, &id, &flags, &invalid), c.expected) << c.value;
    if (c.expected == result::invalid_feature)
      EXPECT_EQ(invalid, c.invalid) << c.value;
    if (c.expected != result::ok) {
      EXPECT_EQ(id, -1) << c.value;
      continue;
    }
    std::string_view value = c.value;
    EXPECT_EQ(value.substr(0, value.find('+')), aarch64_cores[id].name);
    EXPECT_EQ(describe(flags), describe(changed(aarch64_cores[id].flags, c.flags_change)))
        << c.value;
  }
}

// The first row of a repeated name wins; tune takes no modifiers.
TEST(Aarch64Parse, Tune) {
  struct tune_case {
    const char *value;
    result expected;
    int core_id;
  };
  // These ids are literal, unlike in the tests above, which look up the row's name, so renumbering
  // the cores means updating 68 and 115. The whole value is taken as a name, which is why an empty
  // one is invalid_arg here and not missing_arg.
  const tune_case cases[] = {
      {"cortex-a34", result::ok, 0}, {"generic-armv9-a", result::ok, 115},
      {"apple-m1", result::ok, 68},  {"cortex-a53+crc", result::invalid_arg, -1},
      {"", result::invalid_arg, -1}, {"armv8-a", result::invalid_arg, -1},
  };
  for (const tune_case &c : cases) {
    int id = -1;
    EXPECT_EQ(aarch64_parse_tune(c.value, &id), c.expected) << c.value;
    // Failing rows expect -1, the starting value, so this also checks that a failure leaves the id
    // alone.
    EXPECT_EQ(id, c.core_id) << c.value;
  }
}

} // namespace
