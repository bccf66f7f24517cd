// The generated tables: the closures the generator computes, the alias
// rows, and the driver's copies agreeing with the target's tables.
#include "describe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// Finds the first row whose name equals NAME, for any row type with a C string called name. The
// reference points into the table itself, so it stays valid after the call.
template <typename Row> const Row &row_named(std::span<const Row> rows, const char *name) {
  auto found = std::find_if(rows.begin(), rows.end(),
                            [&](const Row &row) { return !std::strcmp(row.name, name); });
  EXPECT_NE(found, rows.end()) << name;
  return *found;
}

// The span is spelled out because template deduction does not convert an array to a span.
const aarch64_extension_row &ext(const char *name) {
  return row_named(std::span<const aarch64_extension_row>(aarch64_extensions), name);
}

// The expected text has to follow the order of describe: versions first, then extensions, each in
// table order and not in the order of the definition.
struct named_set {
  const char *name;
  const char *expected;
};

// The generator refuses definitions with other numbers of architectures, extensions or cores, so a
// new row means changing the count there as well as here.
TEST(Aarch64Tables, Counts) {
  EXPECT_EQ(aarch64_arch_count, 18u);
  EXPECT_EQ(aarch64_extension_count, 107u);
  EXPECT_EQ(aarch64_core_count, 116u);
  EXPECT_EQ(aarch64_core_candidate_count, 104u);
}

// An architecture holds its own version, its bases' flags and exactly the
// extensions it adds: armv8.4-a holds fp16fml without fp16.
TEST(Aarch64Tables, ArchitectureFlags) {
  // For example, armv8.1-a takes armv8-a, fp and simd from its base and then adds its own version
  // bit, lse, rdma and crc.
  const named_set cases[] = {
      {"armv8-a", "armv8-a fp simd"},
      {"armv8.1-a", "armv8-a armv8.1-a lse fp simd rdma crc"},
      {"armv8.4-a",
       "armv8-a armv8.1-a armv8.2-a armv8.3-a armv8.4-a flagm lse fp simd dotprod rdma "
       "crc fp16fml jscvt fcma rcpc rcpc2 pauth"},
      {"armv8-r", "armv8-a armv8.1-a armv8.2-a armv8.3-a armv8.4-a armv8-r flagm lse fp simd "
                  "dotprod rdma crc fp16fml jscvt fcma rcpc rcpc2 pauth"},
      {"armv9.1-a", "armv8-a armv8.1-a armv8.2-a armv8.3-a armv8.4-a armv8.5-a armv8.6-a armv9-a "
                    "armv9.1-a flagm flagm2 lse fp simd dotprod rdma crc fp16 fp16fml jscvt fcma "
                    "rcpc rcpc2 frintts i8mm bf16 sve sve2 sb predres ssbs pauth"},
  };
  for (const named_set &c : cases)
    EXPECT_EQ(describe(row_named(std::span<const aarch64_arch_row>(aarch64_arches), c.name).flags),
              c.expected)
        << c.name;
  // The identifier must equal the row's position, since the tables are indexed with aarch64_arch
  // values and positions are cast back to them.
  for (size_t a = 0; a < aarch64_arch_count; a++)
    EXPECT_EQ(aarch64_arches[a].arch_id, int(a));
}

// A core holds its architecture's flags and exactly the listed extensions.
TEST(Aarch64Tables, CoreFlags) {
  const named_set cases[] = {
      {"cortex-a72", "armv8-a fp simd crc"},
      {"thunderx", "armv8-a fp simd crc sha2 aes"},
      {"a64fx", "armv8-a armv8.1-a armv8.2-a lse fp simd rdma crc fp16 fcma sve"},
  };
  std::span<const aarch64_core_row> cores(aarch64_cores);
  for (const named_set &c : cases)
    EXPECT_EQ(describe(row_named(cores, c.name).flags), c.expected) << c.name;
  // This core adds no extension, so its flags are exactly those of its architecture.
  EXPECT_EQ(row_named(cores, "cortex-r82").flags,
            aarch64_arches[size_t(aarch64_arch::armv8_r)].flags);
}

// Flags on: the extension and everything it needs; an alias keeps no bit of
// its own.
TEST(Aarch64Tables, FlagsOn) {
  // Needs are followed through several steps: d128 brings in lse128, which brings in lse. An alias
  // shows its parts and their needs instead of itself, so crypto gives fp, simd, sha2 and aes.
  const named_set cases[] = {
      {"rng", "rng"},
      {"crypto", "fp simd sha2 aes"},
      {"sve", "fp simd fp16 fcma sve"},
      {"sme", "fp simd fp16 fp16fml fcma bf16 sme"},
      {"sve2-aes", "fp simd aes fp16 fcma sve sve2 sve-aes"},
      {"d128", "lse lse128 d128"},
      {"mops-go", "memtag mops mops-go"},
  };
  for (const named_set &c : cases)
    EXPECT_EQ(describe(ext(c.name).flags_on), c.expected) << c.name;
}

// Flags off: the extension and everything that needs it, with the listed
// exceptions of fp and simd, and an alias's parts with what needs them.
TEST(Aarch64Tables, FlagsOff) {
  // The same links followed backwards: removing lse also takes lse128 and d128. Removing sve2-aes
  // takes the same set as removing its part sve-aes. Removing crypto takes sm4 along, and this is
  // why the extension string avoids "+nocrypto" while sm4 is wanted.
  const named_set cases[] = {
      {"crc", "crc"},
      {"lse", "lse lse128 d128"},
      {"sve-aes", "sve-aes sve2-aes ssve-aes"},
      {"sve2-aes", "sve-aes sve2-aes ssve-aes"},
      {"crypto", "sm4 sha2 aes crypto sha3 sve-aes sve2-aes sve-sha3 sve2-sha3 sve-sm4 sve2-sm4 "
                 "ssve-aes"},
  };
  for (const named_set &c : cases)
    EXPECT_EQ(describe(ext(c.name).flags_off), c.expected) << c.name;

  // Here contains asks for all the named bits, and a false intersects means that none of them is
  // there. The two rows differ on bf16, which goes with fp but survives the removal of simd; rdma
  // survives both.
  const aarch64_feature_set fp_off = ext("fp").flags_off, simd_off = ext("simd").flags_off;
  EXPECT_TRUE(fp_off.contains(features("fp simd fp16 sve sme dotprod bf16")));
  EXPECT_FALSE(fp_off.intersects(features("fp16fml rdma")));
  EXPECT_TRUE(simd_off.contains(features("simd dotprod fcma sve sme")));
  EXPECT_FALSE(simd_off.intersects(features("fp bf16 rdma")));
}

TEST(Aarch64Tables, AliasRows) {
  const named_set cases[] = {
      {"crypto", "sha2 aes"},    {"sve2-aes", "sve-aes"}, {"sve2-bitperm", "sve-bitperm"},
      {"sve2-sha3", "sve-sha3"}, {"sve2-sm4", "sve-sm4"},
  };
  // The loop shows that each alias row is expected, and the count at the end shows that each
  // expected alias was met.
  size_t aliases = 0;
  for (const aarch64_extension_row &row : aarch64_extensions) {
    if (!row.is_alias())
      continue;
    aliases++;
    auto found = std::find_if(std::begin(cases), std::end(cases),
                              [&](const named_set &c) { return !std::strcmp(c.name, row.name); });
    // This must be an ASSERT, since found is dereferenced below.
    ASSERT_NE(found, std::end(cases)) << row.name;
    aarch64_feature_set parts;
    // The parts are stored as indexes into aarch64_extensions and not as flags, so they depend on
    // the row order.
    for (unsigned p = 0; p < row.part_count; p++)
      parts |= aarch64_extensions[row.parts[p]].flag;
    EXPECT_EQ(describe(parts), found->expected);
    EXPECT_FALSE(row.flags_on.intersects(row.flag)) << row.name;
  }
  EXPECT_EQ(aliases, std::size(cases));
}

// The note after an unknown core lists each name once, in first-row order.
TEST(Aarch64Tables, CoreCandidates) {
  std::span<const char *const> names(aarch64_core_candidates);
  EXPECT_STREQ(names.front(), "cortex-a34");
  EXPECT_STREQ(names.back(), "generic-armv9-a");
  // The neighbours are checked relative to apple-m1, so names added elsewhere in the list do not
  // disturb them.
  auto m1 = std::find_if(names.begin(), names.end(),
                         [](const char *n) { return !std::strcmp(n, "apple-m1"); });
  ASSERT_NE(m1, names.end());
  EXPECT_STREQ(m1[-1], "apple-a12");
  EXPECT_STREQ(m1[1], "apple-m2");
  EXPECT_STREQ(m1[4], "apple-m5");
  EXPECT_STREQ(m1[5], "cortex-a510");
}

// The driver's copies come from the same run and agree with the target's.
TEST(Aarch64Tables, DriverCopies) {
  // Rows are compared index by index, because a position in one table must mean the same row in
  // the other.
  for (size_t a = 0; a < aarch64_arch_count; a++) {
    EXPECT_STREQ(aarch64_host_arches[a].name, aarch64_arches[a].name);
    EXPECT_EQ(aarch64_host_arches[a].flags, aarch64_arches[a].flags);
  }
  // The identifier is the spelling used in the definitions file, not the name given to -march=.
  EXPECT_STREQ(aarch64_host_arches[size_t(aarch64_arch::armv8_1_a)].identifier, "8_1A");
  EXPECT_STREQ(aarch64_host_arches[size_t(aarch64_arch::armv8_r)].identifier, "8R");
  for (size_t c = 0; c < aarch64_core_count; c++) {
    EXPECT_STREQ(aarch64_host_cpus[c].name, aarch64_cores[c].name);
    EXPECT_EQ(aarch64_host_cpus[c].flags, aarch64_cores[c].flags);
    EXPECT_EQ(aarch64_host_cpus[c].arch, aarch64_cores[c].arch_id);
  }
  for (size_t e = 0; e < aarch64_extension_count; e++) {
    EXPECT_STREQ(aarch64_host_extensions[e].name, aarch64_extensions[e].name);
    EXPECT_EQ(aarch64_host_extensions[e].flag, aarch64_extensions[e].flag);
  }
  struct cpu_case {
    const char *name;
    int implementer, part, variant;
  };
  // A pair keeps both parts in one number, the first shifted left by 12 bits: 0xd07 and 0xd03 give
  // 0xd07d03. A variant of -1 means that the row names none, and thunderx3t110 has 10, which is
  // 0xa in a CPU description.
  const cpu_case cpus[] = {
      {"cortex-a57.cortex-a53", 0x41, 0xd07d03, -1},
      {"emag", 0x50, 0x000, 3},
      {"thunderx3t110", 0x43, 0x0b8, 10},
      {"neoverse-512tvb", 0xff, -1, -1},
  };
  for (const cpu_case &c : cpus) {
    const aarch64_host_cpu_row &row =
        row_named(std::span<const aarch64_host_cpu_row>(aarch64_host_cpus), c.name);
    EXPECT_EQ(row.implementer, c.implementer) << c.name;
    EXPECT_EQ(row.part, c.part) << c.name;
    EXPECT_EQ(row.variant, c.variant) << c.name;
  }
  // A bar separates alternatives, so "sveaes | smeaes" counts as two. Zero alternatives mark an
  // extension that the host cannot report.
  const aarch64_host_extension_row &sve_aes =
      row_named(std::span<const aarch64_host_extension_row>(aarch64_host_extensions), "sve-aes");
  EXPECT_STREQ(sve_aes.feature_words, "sveaes | smeaes");
  EXPECT_EQ(sve_aes.alternative_count, 2);
  EXPECT_EQ(
      row_named(std::span<const aarch64_host_extension_row>(aarch64_host_extensions), "memtag")
          .alternative_count,
      0);
}

} // namespace
