// The decoders on what the real compressors write (fixtures made by
// tools/make-decoder-fixtures, compared with their originals), and the
// ceilings on how far a claimed size may exceed its compressed bytes.
#include "backtrace/compressed-sections.h"
#include "backtrace/expansion-bounds.h"
#include "backtrace/inflate.h"
#include "backtrace/memory.h"
#include "backtrace/xz.h"
#include "backtrace/zstd.h"
#include "stream-builders.h"
#include "test-support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace backtrace_test;

const bytes zeros(16 << 20, '\0');

bytes fixture(const std::string &name) {
  return read_file(std::string(WOX_BACKTRACE_FIXTURES) + "/" + name);
}

const unsigned char *data_of(const bytes &b) {
  return reinterpret_cast<const unsigned char *>(b.data());
}

// Decodes a Zstandard frame into SIZE bytes; null when it fails.
std::unique_ptr<bytes> unzstd(const bytes &stream, size_t size) {
  auto work = std::make_unique<framewalk::zstd_work>();
  auto out = std::make_unique<bytes>(size, '\0');
  if (!framewalk::decode_zstd(data_of(stream), stream.size(), work.get(),
                              reinterpret_cast<unsigned char *>(out->data()), size))
    return nullptr;
  return out;
}

// Decodes an xz stream through STATE; null when it fails.
std::unique_ptr<bytes> unxz(backtrace_state *state, const bytes &stream) {
  unsigned char *out = nullptr;
  size_t size = 0;
  if (!framewalk::decode_xz(state, data_of(stream), stream.size(), nullptr, nullptr, &out, &size))
    return nullptr;
  auto decoded = std::make_unique<bytes>(reinterpret_cast<const char *>(out), size);
  framewalk::block_free(state, out, size, nullptr, nullptr);
  return decoded;
}

// The Zstandard fixture ZST, and the xz fixture XZ unless null, decode to
// ORIGINAL.
void expect_decodes_to(const char *zst, const char *xz, const bytes &original) {
  const std::unique_ptr<bytes> from_zstd = unzstd(fixture(zst), original.size());
  ASSERT_NE(from_zstd, nullptr) << zst;
  EXPECT_EQ(*from_zstd, original) << zst;
  if (!xz)
    return;
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  const std::unique_ptr<bytes> from_xz = unxz(state, fixture(xz));
  ASSERT_NE(from_xz, nullptr) << xz;
  EXPECT_EQ(*from_xz, original) << xz;
}

// The stream with its index's uncompressed size replaced by CLAIM, index
// and footer checksums made to match.
bytes with_claimed_size(const bytes &stream, uint64_t claim) {
  const bytes footer = stream.substr(stream.size() - 12);
  const size_t index_size = (size_t(uint8_t(footer[4])) | size_t(uint8_t(footer[5])) << 8) * 4 + 4;
  const size_t index_at = stream.size() - 12 - index_size;
  const bytes index = stream.substr(index_at, index_size);
  size_t at = 2;
  auto skip_number = [&] {
    while (uint8_t(index[at++]) & 0x80) {
    }
  };
  const size_t unpadded_at = at;
  skip_number();
  bytes rebuilt = index.substr(0, 2) + index.substr(unpadded_at, at - unpadded_at);
  for (uint64_t v = claim;; v >>= 7) {
    rebuilt.push_back(char((v & 0x7f) | (v >> 7 ? 0x80 : 0)));
    if (!(v >> 7))
      break;
  }
  while (rebuilt.size() % 4)
    rebuilt.push_back('\0');
  rebuilt += little_endian(crc32_of(rebuilt), 4);
  const bytes backward_and_flags = little_endian(rebuilt.size() / 4 - 1, 4) + footer.substr(8, 2);
  return stream.substr(0, index_at) + rebuilt + little_endian(crc32_of(backward_and_flags), 4) +
         backward_and_flags + "YZ";
}

TEST(DecoderFixtures, ToolOutputDecodesToTheOriginals) {
  // text.txt.xz reaches rep1, rep2, rep3 and short-rep matches; the zstd
  // frames reach FSE-coded Huffman weights, four-stream literals, and
  // FSE-coded (text) and predefined (small) sequence tables.
  const bytes text = fixture("text.txt");
  const bytes small = fixture("small.txt");
  ASSERT_GT(text.size(), 30000u);
  expect_decodes_to("text.txt.zst", "text.txt.xz", text);
  expect_decodes_to("small.txt.zst", nullptr, small);
}

// xz's default check: a stream the real xz wrote with CRC-64 decodes, and
// with any one bit of its stored check flipped it fails rather than hand
// back bytes it cannot vouch for.
TEST(DecoderFixtures, XzCrc64IsVerified) {
  const bytes text = fixture("text.txt");
  const bytes stream = fixture("text.txt.crc64.xz");
  ASSERT_EQ(stream[7], 4) << "the fixture's check type is CRC-64";
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  const std::unique_ptr<bytes> decoded = unxz(state, stream);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(*decoded, text);
  // The check is the 8 bytes before the index, which the footer locates.
  const bytes footer = stream.substr(stream.size() - 12);
  const size_t index_size = (size_t(uint8_t(footer[4])) | size_t(uint8_t(footer[5])) << 8) * 4 + 4;
  const size_t check_at = stream.size() - 12 - index_size - 8;
  for (int bit : {0, 7, 8, 31, 32, 45, 63}) {
    bytes flipped = stream;
    flipped[check_at + size_t(bit / 8)] ^= char(1 << (bit % 8));
    EXPECT_EQ(unxz(state, flipped), nullptr) << bit;
  }
}

// Zeros are the densest input of every format: the real compressors come
// close to each bound, which must still let them through.
TEST(ExpansionBounds, ZerosFromTheToolsComeCloseAndDecode) {
  struct case_t {
    const char *name;
    uint64_t bound;
  } cases[] = {{"zeros.zlib", framewalk::deflate_expansion},
               {"zeros.zst", framewalk::zstd_expansion},
               {"zeros.xz", framewalk::lzma2_expansion}};
  for (const case_t &c : cases) {
    const bytes stream = fixture(c.name);
    ASSERT_FALSE(stream.empty()) << c.name;
    EXPECT_GE(double(zeros.size()) / double(stream.size()), 0.75 * double(c.bound)) << c.name;
    EXPECT_TRUE(framewalk::claim_within_bound(zeros.size(), stream.size(), c.bound)) << c.name;
  }

  // Through the decoders.
  const bytes zlib = fixture("zeros.zlib");
  auto inflate_work = std::make_unique<framewalk::inflate_work>();
  bytes out(zeros.size(), 'x');
  auto *out_data = reinterpret_cast<unsigned char *>(out.data());
  EXPECT_EQ(
      framewalk::inflate_zlib(data_of(zlib), zlib.size(), inflate_work.get(), out_data, out.size()),
      1);
  EXPECT_EQ(framewalk::verify_adler32(data_of(zlib) + zlib.size() - 4, out_data, out.size()), 1);
  EXPECT_EQ(out, zeros);
  expect_decodes_to("zeros.zst", "zeros.xz", zeros);
}

// A debug section holding CONTENTS (SHF_COMPRESSED when COMPRESSED, else
// the old form standing in for .debug_info), expanded as the ELF reader
// does; how much memory the state mapped for it goes to *MAPPED.
std::unique_ptr<bytes> expand_section(const bytes &contents, bool compressed, size_t *mapped) {
  framewalk::debug_section_info plain[framewalk::debug_section_count] = {};
  framewalk::debug_section_info old_form[framewalk::debug_section_count] = {};
  framewalk::file_view views[framewalk::debug_section_count] = {};
  (compressed ? plain : old_form)[framewalk::debug_info] = {0, contents.size(), data_of(contents),
                                                            true, compressed};
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  const size_t before = framewalk::mapped_byte_count(state);
  framewalk::expand_compressed_sections(state, plain, old_form, false, views, nullptr, nullptr);
  *mapped = framewalk::mapped_byte_count(state) - before;
  const framewalk::debug_section_info &out = plain[framewalk::debug_info];
  if (!out.present)
    return nullptr;
  return std::make_unique<bytes>(reinterpret_cast<const char *>(out.data), size_t(out.size));
}

bytes compression_header(uint32_t type, uint64_t size) {
  return little_endian(type, 4) + bytes(4, '\0') + little_endian(size, 8) + little_endian(1, 8);
}

TEST(ExpansionBounds, ClaimsOneStepAboveTheBoundFailBeforeAllocating) {
  const bytes zlib = fixture("zeros.zlib");
  const bytes zstd = fixture("zeros.zst");
  struct case_t {
    const char *name;
    bytes stream;
    uint32_t type; // 0: the old "ZLIB" form
    uint64_t bound;
  } cases[] = {{"SHF_COMPRESSED zlib", zlib, 1, zlib.size() * framewalk::deflate_expansion},
               {"SHF_COMPRESSED zstd", zstd, 2, zstd.size() * framewalk::zstd_expansion},
               {"old form", zlib, 0, zlib.size() * framewalk::deflate_expansion}};
  for (const case_t &c : cases) {
    for (uint64_t claim : {uint64_t(zeros.size()), c.bound + 1}) {
      const bytes section = c.type ? compression_header(c.type, claim) + c.stream
                                   : "ZLIB" + big_endian(claim, 8) + c.stream;
      size_t mapped = 0;
      const std::unique_ptr<bytes> out = expand_section(section, c.type != 0, &mapped);
      if (claim == zeros.size()) {
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(*out, zeros) << c.name;
      } else {
        EXPECT_EQ(out, nullptr) << c.name;
        // Work tables only, never the claimed output.
        EXPECT_LT(mapped, size_t(1) << 20) << c.name;
      }
    }
  }

  // An xz index that claims one byte more than the bound.
  const bytes xz = fixture("zeros.xz");
  const bytes above = with_claimed_size(xz, xz.size() * framewalk::lzma2_expansion + 1);
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  const size_t before = framewalk::mapped_byte_count(state);
  EXPECT_EQ(unxz(state, above), nullptr);
  EXPECT_LT(framewalk::mapped_byte_count(state) - before, size_t(1) << 20);
  // The same rewriting with the true size still decodes.
  const std::unique_ptr<bytes> same = unxz(state, with_claimed_size(xz, zeros.size()));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(*same, zeros);
}

// No Zstandard block may hold or produce more than 128 KiB, nor more than
// a smaller window: raw and run-length blocks past it fail, and so does a
// compressed block whose sequences produce more.
TEST(ExpansionBounds, ZstdBlocksStayWithinTheBlockMaximum) {
  constexpr size_t maximum = 128 * 1024;
  const bytes big(maximum + 1, 'r');
  // A frame header with a window of 2^(10 + EXPONENT) bytes and a 4-byte
  // content size.
  auto windowed_header = [](unsigned exponent, size_t size) {
    return bytes("\x28\xb5\x2f\xfd\x80", 5) + bytes(1, char(exponent << 3)) +
           little_endian(size, 4);
  };
  // 60 sequences of 4 literals and a match of 34 at distance 4: 2,280
  // bytes from one block.
  bytes literals;
  for (int i = 0; i < 60; ++i)
    literals += "abcd";
  const bytes sixty_sequences = zstd_sequences_block(literals, 60, 4, 34, 2, 3, true);
  struct case_t {
    const char *name;
    bytes frame;
    size_t size;
    bool decodes;
  } cases[] = {
      {"raw block at the maximum",
       zstd_frame_header(maximum) + zstd_raw_block(big.substr(0, maximum), true), maximum, true},
      {"raw block one past", zstd_frame_header(maximum + 1) + zstd_raw_block(big, true),
       maximum + 1, false},
      {"run-length block at the maximum",
       zstd_frame_header(maximum) + zstd_rle_block('r', maximum, true), maximum, true},
      {"run-length block of 200,000 bytes",
       zstd_frame_header(200000) + zstd_rle_block('r', 200000, true), 200000, false},
      {"two run-length blocks of 100,000",
       zstd_frame_header(200000) + zstd_rle_block('r', 100000, false) +
           zstd_rle_block('r', 100000, true),
       200000, true},
      {"sequences within a 4 KiB window", windowed_header(2, 2280) + sixty_sequences, 2280, true},
      {"sequences past a 1 KiB window", windowed_header(0, 2280) + sixty_sequences, 2280, false},
  };
  for (const case_t &c : cases) {
    const std::unique_ptr<bytes> out = unzstd(c.frame, c.size);
    EXPECT_EQ(out != nullptr, c.decodes) << c.name;
  }
}

} // namespace
