// The three decoders on streams written by the test's own encoders: round
// trips, the formats' edge cases, and damaged streams, which must fail (or
// decode) without reading or writing outside their buffers.
#include "backtrace/backtrace.h"
#include "backtrace/crc64.h"
#include "backtrace/inflate.h"
#include "backtrace/xz.h"
#include "backtrace/zstd.h"
#include "stream-builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace backtrace_test;
using namespace framewalk;

// Text with repeats near and far, runs and every byte value.
bytes sample(size_t size, unsigned seed = 1) {
  // The generator is seeded, so two calls with equal arguments return equal bytes; tests rely on
  // this when they build a stream and its expected output separately.
  std::mt19937 random(seed);
  bytes out;
  static const char *words[] = {"frame ", "line ", "function ", "\n", "debug_info ", "0000"};
  while (out.size() < size) {
    // Of ten picks, six append a word, two a run of 0 to 39 equal bytes and two a single byte. The
    // last piece may overshoot, which resize cuts off.
    const unsigned pick = random() % 10;
    if (pick < 6)
      out += words[pick];
    else if (pick < 8)
      out += bytes(random() % 40, char(random()));
    else
      out.push_back(char(random()));
  }
  out.resize(size);
  return out;
}

// SAMPLE within the bytes a directly stored Huffman description can list.
bytes ascii_sample(size_t size, unsigned seed) {
  bytes out = sample(size, seed);
  for (char &c : out)
    c &= 0x7f;
  return out;
}

// A copy of INPUT placed at address ≡ SHIFT (mod 4), with nothing after it.
struct placed {
  // SHIFT must be 0 to 3, or the loop never ends. It starts at SHIFT and takes at most three
  // steps, so the data begins at most 6 bytes in, within the 8 spare bytes.
  placed(const bytes &input, unsigned shift)
      : storage(new unsigned char[input.size() + 8]), data(storage.get() + shift) {
    while (reinterpret_cast<uintptr_t>(data) % 4 != shift)
      ++data;
    std::memcpy(data, input.data(), input.size());
  }
  // Must be declared before data: members are initialised in this order, and data is computed from
  // it.
  std::unique_ptr<unsigned char[]> storage;
  unsigned char *data;
};

// Returns the decoder's result, 1 for success and 0 for refusal. OUT gets SIZE bytes either way,
// so its contents mean something only after 1. The extra byte in the buffer keeps its address
// non-null when SIZE is 0.
int inflate_into(const bytes &input, bytes *out, size_t size, unsigned shift = 0) {
  placed in(input, shift);
  inflate_work work;
  std::vector<unsigned char> buffer(size + 1);
  const int result = inflate_zlib(in.data, input.size(), &work, buffer.data(), size);
  out->assign(reinterpret_cast<char *>(buffer.data()), size);
  return result;
}

// The Zstandard counterpart of inflate_into. Each call has its own work area, so no tables carry
// over between streams.
int unzstd_into(const bytes &input, bytes *out, size_t size, unsigned shift = 0) {
  placed in(input, shift);
  auto work = std::make_unique<zstd_work>();
  std::vector<unsigned char> buffer(size + 1);
  const int result = decode_zstd(in.data, input.size(), work.get(), buffer.data(), size);
  out->assign(reinterpret_cast<char *>(buffer.data()), size);
  return result;
}

TEST(Inflate, RoundTripsEverySizeAndAlignment) {
  for (deflate_block kind : {deflate_block::stored, deflate_block::fixed, deflate_block::dynamic})
    for (size_t size = 0; size <= 300; ++size) {
      const bytes data = sample(size, unsigned(size));
      const bytes stream = zlib_stream(data, kind);
      for (unsigned shift = 0; shift < 4; ++shift) {
        bytes out;
        ASSERT_EQ(inflate_into(stream, &out, size, shift), 1)
            << "size " << size << " kind " << int(kind) << " shift " << shift;
        EXPECT_EQ(out, data);
        // Inflating succeeds even without the trailing Adler-32, so the checksum is verified on
        // its own, from the stream's last 4 bytes over the original data.
        EXPECT_EQ(verify_adler32(reinterpret_cast<const unsigned char *>(stream.data()) +
                                     stream.size() - 4,
                                 reinterpret_cast<const unsigned char *>(data.data()), size),
                  1);
      }
    }
}

TEST(Inflate, LongMatchesRunsAndLargeInputs) {
  // Deflate matches copy at most 258 bytes and stored blocks hold at most 65,535, so the larger
  // inputs cannot fit in one stored block. The last input has a run three times the longest match.
  const bytes cases[] = {bytes(100000, 'a'), bytes(70000, '\0') + "tail", sample(200000, 7),
                         bytes(300, 'x') + bytes(258 * 3, 'y')};
  for (const bytes &data : cases)
    for (deflate_block kind :
         {deflate_block::stored, deflate_block::fixed, deflate_block::dynamic}) {
      bytes out;
      ASSERT_EQ(inflate_into(zlib_stream(data, kind), &out, data.size()), 1);
      EXPECT_EQ(out, data);
    }
}

TEST(Inflate, RefusesMalformedStreams) {
  const bytes data = sample(64);
  const bytes good = zlib_stream(data, deflate_block::fixed);
  struct case_t {
    const char *name;
    bytes stream;
    size_t size;
  };
  bytes preset = good;
  preset[1] = char(uint8_t(preset[1]) | 0x20); // preset dictionary (header no longer % 31)
  bytes big_window = good;
  // The low four bits, 8, still mean deflate; the high four bits, also 8, exceed the largest
  // window code, 7.
  big_window[0] = char(0x88); // window size 8
  bytes not_deflate = good;
  not_deflate[0] = char(0x79);
  bytes bad_check = good;
  bad_check[1] = char(uint8_t(bad_check[1]) ^ 1);
  bytes stored = zlib_stream(data, deflate_block::stored);
  bytes bad_nlen = stored;
  // Two zlib header bytes, one byte with the final flag and block type, and the 2 bytes of LEN
  // come first, so NLEN starts at index 5.
  bad_nlen[2 + 1 + 2] ^= 1; // NLEN's low byte
  bit_writer type3;
  type3.put(1, 1);
  type3.put(3, 2);
  // Starts a dynamic block with the given code counts, stored less 257 and 1: 287 and 31 both
  // become 30. The 5-bit fields can hold that, but deflate allows at most 286 and 30 codes.
  auto dynamic_header = [](unsigned hlit, unsigned hdist) {
    bit_writer w;
    w.put(1, 1);
    w.put(2, 2);
    w.put(hlit - 257, 5);
    w.put(hdist - 1, 5);
    w.put(0, 4);
    for (int i = 0; i < 4; ++i)
      w.put(2, 3); // 16, 17, 18 and 0 all of length 2
    return bytes("\x78\x9c", 2) + w.data() + bytes(8, '\0');
  };
  // SIZE is the exact length the stream must produce, so 65 and 63 both fail for 64 bytes. The
  // truncated case drops 6 bytes, since losing just the 4 checksum bytes would go unnoticed here.
  const case_t cases[] = {
      {"preset dictionary", preset, 64},
      {"window of 8", big_window, 64},
      {"not deflate", not_deflate, 64},
      {"header not a multiple of 31", bad_check, 64},
      {"NLEN not the complement", bad_nlen, 64},
      {"block type 3", bytes("\x78\x9c", 2) + type3.data() + bytes(8, '\0'), 0},
      {"287 literal codes", dynamic_header(287, 1), 0},
      {"31 distance codes", dynamic_header(257, 31), 0},
      {"output one byte larger", good, 65},
      {"output one byte smaller", good, 63},
      {"truncated", good.substr(0, good.size() - 6), 64},
  };
  for (const case_t &c : cases) {
    bytes out;
    EXPECT_EQ(inflate_into(c.stream, &out, c.size), 0) << c.name;
  }
}

TEST(Inflate, DynamicBlockNeedsEndOfBlockCode) {
  // Code-length code: symbols 0 and 1 (lengths 1); literal codes 0..256
  // with length 1 only for symbols 0 and 1, so 256 has none.
  bit_writer w;
  w.put(1, 1);
  w.put(2, 2);
  w.put(0, 5);      // 257 literal/length codes
  w.put(0, 5);      // 1 distance code
  w.put(15 - 4, 4); // up to code-length symbol 1 in the order
  static const unsigned order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
  for (unsigned i = 0; i < 15; ++i)
    w.put(order[i] == 0 || order[i] == 1 ? 1 : 0, 3);
  // Canonical codes: symbol 0 -> 0, symbol 1 -> 1.
  for (unsigned i = 0; i < 258; ++i)
    w.put_code(i < 2 ? 1 : 0, 1);
  const bytes stream = bytes("\x78\x9c", 2) + w.data() + bytes(8, '\0');
  bytes out;
  EXPECT_EQ(inflate_into(stream, &out, 0), 0);
}

TEST(Inflate, DamagedStreamsStayInBounds) {
  const bytes data = sample(400, 3);
  std::mt19937 random(5);
  for (deflate_block kind : {deflate_block::stored, deflate_block::fixed, deflate_block::dynamic}) {
    const bytes stream = zlib_stream(data, kind);
    for (size_t cut = 0; cut < stream.size(); ++cut) {
      bytes out;
      if (inflate_into(stream.substr(0, cut), &out, data.size()) == 1)
        EXPECT_EQ(out, data); // only the checksum can be missing
    }
    // The result is ignored because a changed literal can still decode; only staying within the
    // buffers matters. The fixed seed repeats the same damage in each run.
    for (int round = 0; round < 300; ++round) {
      bytes damaged = stream;
      damaged[random() % damaged.size()] ^= char(1u << (random() % 8));
      bytes out;
      inflate_into(damaged, &out, data.size());
    }
  }
}

// 5,552 bytes is the longest run whose sums surely fit 32 bits before the reduction modulo 65521,
// so lengths on both sides of it are tried. The long input is all 0xff to make the sums large.
TEST(Adler32, MatchesDefinitionAcrossReductionRuns) {
  for (size_t size : {0, 1, 5551, 5552, 5553, 100000}) {
    const bytes data = size == 100000 ? bytes(size, '\xff') : sample(size);
    const bytes stored = big_endian(adler32_of(data), 4);
    const auto *d = reinterpret_cast<const unsigned char *>(data.data());
    const auto *s = reinterpret_cast<const unsigned char *>(stored.data());
    EXPECT_EQ(verify_adler32(s, d, size), 1) << size;
    bytes wrong = stored;
    wrong[3] ^= 1;
    EXPECT_EQ(verify_adler32(reinterpret_cast<const unsigned char *>(wrong.data()), d, size), 0);
  }
}

TEST(Zstd, DecodesHandBuiltFrames) {
  // At 500 bytes its size fits the two-byte content-size field, which stores the size less 256:
  // 244.
  const bytes text = ascii_sample(500, 9);
  const bytes huffman = zstd_huffman_literals_block(text, true);
  // Literals "abcd", then 3 times: 4 literals and a match of 8 at offset 4
  // (offset code 3 with extra 3: value 11, offset 8; value - 3 = 8).
  const bytes seq_literals = "abcdefghijklmnop";
  // In the first case below, "abcd" and a match of 3 at offset 1 add "ddd", making 15 bytes. The
  // next match has no literals, so value 2 means offset 8: it copies 5 bytes from position 7,
  // "7abcd".
  struct case_t {
    const char *name;
    bytes stream;
    bytes expected;
  };
  // First sequence needs 8 bytes behind it: start with a raw block.
  const bytes raw8 = "01234567";
  // Does by hand what the four sequences ask for. In the first, "abcd" follows the raw block and
  // the match copies 8 bytes from position 12 - 8 = 4, "4567abcd". The total is 8 + 4 * 12 = 56
  // bytes.
  bytes seq_expected = raw8;
  for (int i = 0; i < 4; ++i) {
    seq_expected += seq_literals.substr(size_t(i) * 4, 4);
    const size_t at = seq_expected.size();
    for (int k = 0; k < 8; ++k)
      seq_expected.push_back(seq_expected[at - 8 + size_t(k)]);
  }
  // Repeat offsets start as 1, 4 and 8. Offset value 1 after literals
  // takes the first; with no literals, value 2 means the third.
  const case_t cases[] = {
      {"repeat offsets",
       zstd_frame_header(20) + zstd_raw_block(raw8, false) +
           zstd_sequences_block("abcd", 1, 4, 3, 0, 0, false) +
           zstd_sequences_block("", 1, 0, 5, 1, 0, true),
       raw8 + "abcdddd" + "7abcd"},
      {"empty", "", ""},
      {"raw blocks", zstd_raw_frame(text, 100), text},
      {"run-length block", zstd_frame_header(300) + zstd_rle_block('z', 300, true),
       bytes(300, 'z')},
      {"checksum skipped",
       zstd_frame_header(3, true) + zstd_raw_block("abc", true) + "\x01\x02\x03\x04", "abc"},
      {"two frames", zstd_raw_frame("first") + zstd_raw_frame("second"), "firstsecond"},
      {"large content size field", zstd_raw_frame(sample(70000, 2), 60000), sample(70000, 2)},
      {"window descriptor and content size",
       bytes("\x28\xb5\x2f\xfd\x40\x58", 6) + little_endian(text.size() - 256, 2) +
           zstd_raw_block(text, true),
       text},
      {"huffman literals", zstd_frame_header(text.size()) + huffman, text},
      {"sequences",
       zstd_frame_header(seq_expected.size()) + zstd_raw_block(raw8, false) +
           zstd_sequences_block(seq_literals, 4, 4, 8, 3, 3, true),
       seq_expected},
  };
  for (const case_t &c : cases) {
    bytes out;
    ASSERT_EQ(unzstd_into(c.stream, &out, c.expected.size()), 1) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(Zstd, RepeatModesReuseTheFrameTables) {
  // Block 1 sets single-symbol tables; block 2 repeats all three (0xfc).
  const bytes raw8 = "01234567";
  bytes expected = raw8;
  // Mirrors a block of two sequences, each with 2 literals and a match of 5 at offset 8. After the
  // raw block, "ab" is followed by 5 bytes from position 10 - 8 = 2, "23456".
  auto apply = [&](const bytes &lits) {
    for (int i = 0; i < 2; ++i) {
      expected += lits.substr(size_t(i) * 2, 2);
      const size_t at = expected.size();
      for (int k = 0; k < 5; ++k)
        expected.push_back(expected[at - 8 + size_t(k)]);
    }
  };
  apply("abcd");
  apply("wxyz");
  const bytes frame = zstd_frame_header(expected.size()) + zstd_raw_block(raw8, false) +
                      zstd_sequences_block("abcd", 2, 2, 5, 3, 3, false) +
                      zstd_sequences_block("wxyz", 2, 2, 5, 3, 3, true, 0xfc);
  bytes out;
  ASSERT_EQ(unzstd_into(frame, &out, expected.size()), 1);
  EXPECT_EQ(out, expected);
  // With no earlier block, repeat mode has no table to reuse.
  const bytes alone = zstd_frame_header(14) + zstd_raw_block(raw8, false) +
                      zstd_sequences_block("wxyz", 2, 2, 5, 3, 3, true, 0xfc);
  EXPECT_EQ(unzstd_into(alone, &out, 22), 0);
}

TEST(Zstd, RefusesUnsupportedAndMalformedFrames) {
  const bytes good = zstd_raw_frame("hello");
  // Byte 4, after the magic, is the frame descriptor: 0x20 marks a single segment, the low two
  // bits announce a dictionary ID and 0x08 is reserved.
  bytes multi_segment = good;
  multi_segment[4] = char(uint8_t(multi_segment[4]) & ~0x20);
  bytes dictionary = good;
  dictionary[4] = char(uint8_t(dictionary[4]) | 0x01);
  bytes reserved = good;
  reserved[4] = char(uint8_t(reserved[4]) | 0x08);
  bytes skippable = good;
  skippable[0] = char(0x50);
  bytes block_type3 = good;
  // Five bytes of content need a one-byte size field, so the first block header starts at index 4
  // + 1 + 1 = 6. Its type is in bits 1 and 2; setting both gives the reserved type 3.
  block_type3[6] = char(uint8_t(block_type3[6]) | 0x06);
  struct case_t {
    const char *name;
    bytes stream;
    size_t size;
  };
  // For the zero offset, code 1 with extra 1 gives value 3, which without literals means the first
  // repeat offset less one: 1 - 1 = 0. In the last case the offset is 8 while only 4 bytes have
  // been written.
  const case_t cases[] = {
      {"no single segment, so no content size", multi_segment, 5},
      {"dictionary", dictionary, 5},
      {"reserved bit", reserved, 5},
      {"other magic", skippable, 5},
      {"block type 3", block_type3, 5},
      {"content larger than output", good, 4},
      {"output not full", good, 6},
      {"empty input, non-empty output", "", 1},
      {"truncated", good.substr(0, good.size() - 1), 5},
      {"repeat offset of zero",
       zstd_frame_header(20) + zstd_raw_block("01234567", false) +
           zstd_sequences_block("abcd", 1, 4, 3, 0, 0, false) +
           zstd_sequences_block("", 1, 0, 5, 1, 1, true),
       20},
      {"offset before the output",
       zstd_frame_header(12) + zstd_sequences_block("abcd", 1, 4, 8, 3, 3, true), 12},
  };
  for (const case_t &c : cases) {
    bytes out;
    EXPECT_EQ(unzstd_into(c.stream, &out, c.size), 0) << c.name;
  }
}

TEST(Zstd, RoundTripsEverySizeAndAlignment) {
  for (size_t size = 0; size <= 300; ++size) {
    const bytes data = ascii_sample(size, unsigned(size) + 11);
    // A Huffman code needs at least two symbols, so empty input and input of one repeated byte go
    // into a raw frame instead.
    bool distinct = false;
    for (char c : data)
      distinct |= c != data[0];
    const bytes frame = distinct ? zstd_frame_header(size) + zstd_huffman_literals_block(data, true)
                                 : zstd_raw_frame(data);
    for (unsigned shift = 0; shift < 4; ++shift) {
      bytes out;
      ASSERT_EQ(unzstd_into(frame, &out, size, shift), 1) << size << " " << shift;
      EXPECT_EQ(out, data);
    }
  }
}

TEST(Zstd, DamagedFramesStayInBounds) {
  const bytes data = ascii_sample(600, 4);
  const bytes frame = zstd_frame_header(data.size()) + zstd_huffman_literals_block(data, true);
  std::mt19937 random(6);
  // Unlike the zlib stream, this frame ends without a checksum, so each cut removes something the
  // decoder needs.
  for (size_t cut = 0; cut < frame.size(); ++cut) {
    bytes out;
    EXPECT_EQ(unzstd_into(frame.substr(0, cut), &out, data.size()), 0) << cut;
  }
  for (int round = 0; round < 500; ++round) {
    bytes damaged = frame;
    damaged[random() % damaged.size()] ^= char(1u << (random() % 8));
    bytes out;
    unzstd_into(damaged, &out, data.size());
  }
}

struct xz_result {
  int status;
  bytes out;
};

// Shares one state among its calls and copies the result out of the decoder's buffer. The caller
// gives no output size, unlike with the other two decoders; decode_xz reports it.
xz_result unxz(const bytes &stream) {
  static backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  placed in(stream, 0);
  unsigned char *out = nullptr;
  size_t size = 0;
  const int status = decode_xz(state, in.data, stream.size(), nullptr, nullptr, &out, &size);
  return {status, out ? bytes(reinterpret_cast<char *>(out), size) : bytes()};
}

TEST(Xz, DecodesStreams) {
  const bytes text = sample(3000, 12);
  const bytes small = sample(40, 13);
  struct case_t {
    const char *name;
    bytes stream;
    bytes expected;
  };
  // The last argument of xz_stream is the check: 0 none, 1 CRC-32, 4 CRC-64. The added zero byte
  // is the LZMA2 end marker. Property bytes are lc + 9 * lp + 45 * pb, so 93 means lc=3, lp=0,
  // pb=2. A stored chunk holds at most 64 KiB, so 150,000 bytes take at least three.
  const case_t cases[] = {
      {"no check", xz_stream(lzma2_stored(text) + bytes(1, '\0'), text, 0), text},
      {"CRC-32", xz_stream(lzma2_stored(text) + bytes(1, '\0'), text, 1), text},
      {"CRC-64", xz_stream(lzma2_stored(text) + bytes(1, '\0'), text, 4), text},
      {"long stored data",
       xz_stream(lzma2_stored(bytes(150000, 'q')) + bytes(1, '\0'), bytes(150000, 'q'), 1),
       bytes(150000, 'q')},
      {"LZMA chunk", xz_stream(lzma2_lzma_chunk(text, 0xe0, 93) + bytes(1, '\0'), text, 1), text},
      {"lc=0 lp=2 pb=0",
       xz_stream(lzma2_lzma_chunk(text, 0xe0, 0 + 9 * 2) + bytes(1, '\0'), text, 1), text},
      {"lc=4 lp=0 pb=4",
       xz_stream(lzma2_lzma_chunk(text, 0xe0, 4 + 45 * 4) + bytes(1, '\0'), text, 1), text},
      {"chunks continuing state and dictionary",
       xz_stream(lzma2_lzma_chunks(sample(100000, 17), 93), sample(100000, 17), 1),
       sample(100000, 17)},
      {"dictionary resets between chunks",
       xz_stream(lzma2_lzma_chunk(text, 0xe0, 93) + lzma2_stored(small) +
                     lzma2_lzma_chunk(text, 0xe0, 3) + bytes(1, '\0'),
                 text + small + text, 1),
       text + small + text},
  };
  for (const case_t &c : cases) {
    const xz_result r = unxz(c.stream);
    ASSERT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, c.expected) << c.name;
  }
  const xz_result empty = unxz(xz_empty_stream(1));
  EXPECT_EQ(empty.status, 1);
  EXPECT_TRUE(empty.out.empty());
}

TEST(Xz, RefusesMalformedStreams) {
  const bytes text = sample(200, 14);
  const bytes good = xz_stream(lzma2_stored(text) + bytes(1, '\0'), text, 1);
  bytes bad_crc = good;
  bad_crc[good.size() - 40] ^= 1; // inside the data: CRC-32 no longer matches
  const bytes good64 = xz_stream(lzma2_stored(text) + bytes(1, '\0'), text, 4);
  bytes bad_crc64 = good64;
  // After the data come the end marker, up to 3 bytes of padding, the 8-byte check, a 12-byte
  // index and a 12-byte footer, 36 bytes at most; 40 from the end is still data.
  bad_crc64[good64.size() - 40] ^= 0x10;
  bytes two_blocks = good;
  // The record count of the index (found from the footer) set to 2.
  const size_t index_size = (size_t(uint8_t(good[good.size() - 8])) + 1) * 4;
  // The footer stores the index size in 4-byte units less one, so 2 means 12 bytes. The record
  // count follows the index's first byte, the zero indicator.
  two_blocks[good.size() - 12 - index_size + 1] = 2;
  // Control byte 0x80 is an LZMA chunk that brings no properties and resets nothing. Both sizes
  // are stored less one: 199 for 200 bytes of output, 10 for the 11 bytes that follow.
  bytes props_first(1, char(0x80));
  props_first += big_endian(text.size() - 1, 2) + big_endian(10, 2) + bytes(11, '\0');
  // Check 10, SHA-256, is part of the format but refused here. The longer chunk holds 201 bytes
  // against 200 in the index, and 23 bytes are one fewer than the 12-byte header and footer
  // together.
  const struct {
    const char *name;
    bytes stream;
  } cases[] = {
      {"SHA-256 check", xz_stream(lzma2_stored(text) + bytes(1, '\0'), text, 10)},
      {"wrong CRC-32", bad_crc},
      {"wrong CRC-64", bad_crc64},
      {"two blocks", two_blocks},
      {"LZMA chunk before properties", xz_stream(props_first + bytes(1, '\0'), text, 0)},
      {"chunk longer than the index says",
       xz_stream(lzma2_stored(text + "x") + bytes(1, '\0'), text, 0)},
      {"no end marker", xz_stream(lzma2_stored(text), text, 0)},
      {"control byte 3", xz_stream(bytes(1, '\x03') + bytes(1, '\0'), "", 0)},
      {"short", good.substr(0, 23)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(unxz(c.stream).status, 0) << c.name;
}

// The table-driven CRC-64, four bytes a step, against the bit-by-bit
// model, over every length and split of a few hundred bytes.
TEST(Xz, Crc64AgreesWithTheBitwiseModel) {
  const bytes data = sample(300, 18);
  // Steps of 7 give lengths 0 to 294 with each remainder modulo 4, so bytes left over after whole
  // four-byte steps are covered too.
  for (size_t size = 0; size <= data.size(); size += 7) {
    const bytes part = data.substr(0, size);
    const auto *p = reinterpret_cast<const unsigned char *>(part.data());
    EXPECT_EQ(framewalk::crc64_update(0, p, size), crc64_of(part)) << size;
    const size_t split = size / 3;
    EXPECT_EQ(
        framewalk::crc64_update(framewalk::crc64_update(0, p, split), p + split, size - split),
        crc64_of(part))
        << size;
  }
  // The known check value of this CRC tests the model itself, so that table and model cannot agree
  // on the same mistake.
  EXPECT_EQ(crc64_of("123456789"), 0x995dc9bbdf1939fau);
}

// A chunk whose first match reaches back into TEXT, behind two stored
// bytes that reset the dictionary or not.
TEST(Xz, MatchesStayAfterTheDictionaryReset) {
  const bytes text = sample(300, 16);
  const bytes gap = "ab";
  // Control byte 1 stores bytes after a dictionary reset, 2 without one. The last chunk is encoded
  // with TEXT and GAP as history, and its 0xa0 does not reset the dictionary; after control byte 1
  // its match would reach behind the reset and must fail.
  for (const bool reset : {false, true}) {
    // lc=3, lp=0, pb=0: the position since the reset plays no part.
    const bytes chunks = lzma2_lzma_chunk(text, 0xe0, 3) + bytes(1, char(reset ? 1 : 2)) +
                         big_endian(gap.size() - 1, 2) + gap +
                         lzma2_lzma_chunk(text, 0xa0, 3, text + gap) + bytes(1, '\0');
    const bytes expected = text + gap + text;
    const xz_result r = unxz(xz_stream(chunks, expected, 1));
    EXPECT_EQ(r.status, reset ? 0 : 1) << reset;
    if (!reset)
      EXPECT_EQ(r.out, expected);
  }
}

TEST(Xz, DamagedStreamsStayInBounds) {
  const bytes text = sample(500, 15);
  // Check type 0 leaves no checksum over the data, so damage there can reach the output instead of
  // being caught at the end.
  const bytes stream = xz_stream(lzma2_lzma_chunk(text, 0xe0, 93) + bytes(1, '\0'), text, 0);
  std::mt19937 random(8);
  for (size_t cut = 0; cut < stream.size(); ++cut)
    EXPECT_EQ(unxz(stream.substr(0, cut)).status, 0) << cut;
  for (int round = 0; round < 500; ++round) {
    bytes damaged = stream;
    damaged[random() % damaged.size()] ^= char(1u << (random() % 8));
    const xz_result r = unxz(damaged);
    if (r.status == 1 && !r.out.empty())
      EXPECT_EQ(r.out.size(), text.size());
  }
}

} // namespace
