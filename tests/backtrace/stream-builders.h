// Test-only writers of the compressed forms the library reads: zlib
// streams with stored, fixed-code and dynamic-code blocks, Zstandard frames
// with raw, run-length and compressed blocks, and xz streams around LZMA2
// chunks. They favour plainness over ratio; each is a direct reading of
// the format's definition.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace backtrace_test {

using bytes = std::string;

// One section of a little-endian 64-bit ELF file (empty CONTENTS for
// sections without file data).
struct elf_section {
  uint64_t flags;
  uint64_t offset;
  bytes contents;
};

// The sections of the ELF file at PATH, by name; empty when unreadable.
std::map<std::string, elf_section> read_elf_sections(const std::string &path);

// LZMA2 chunks of DATA, with end marker: one coder over the whole input,
// flushed into a new chunk every 32 KiB, the first resetting everything.
bytes lzma2_lzma_chunks(const bytes &data, unsigned props);

// Bits packed least significant first, as both DEFLATE and Zstandard's
// streams store them.
class bit_writer {
public:
  void put(uint64_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (used_ % 8 == 0)
        out_.push_back('\0');
      out_.back() = char(uint8_t(out_.back()) | ((value >> i) & 1) << (used_ % 8));
      ++used_;
    }
  }
  // A prefix code, first bit the code's most significant.
  void put_code(unsigned code, unsigned length) {
    for (unsigned i = length; i-- > 0;)
      put(code >> i & 1, 1);
  }
  void align() { used_ = (used_ + 7) / 8 * 8; }
  const bytes &data() const { return out_; }

private:
  bytes out_;
  size_t used_ = 0;
};

// Adler-32 straight from its definition (reduced after every byte).
inline uint32_t adler32_of(const bytes &data) {
  uint32_t low = 1, high = 0;
  for (unsigned char c : data) {
    low = (low + c) % 65521;
    high = (high + low) % 65521;
  }
  return high << 16 | low;
}

inline bytes big_endian(uint64_t value, unsigned size) {
  bytes out;
  for (unsigned i = size; i-- > 0;)
    out.push_back(char(value >> (8 * i)));
  return out;
}

inline bytes little_endian(uint64_t value, unsigned size) {
  bytes out;
  for (unsigned i = 0; i < size; ++i)
    out.push_back(char(value >> (8 * i)));
  return out;
}

enum class deflate_block { stored, fixed, dynamic };

// A zlib stream of DATA in one block of KIND, with its Adler-32. Coded
// blocks use greedy matches found by a plain search of the window.
bytes zlib_stream(const bytes &data, deflate_block kind);
// The DEFLATE blocks alone (without zlib header and trailer).
bytes deflate_blocks(const bytes &data, deflate_block kind);

// Zstandard pieces.
bytes zstd_frame_header(uint64_t content_size, bool checksum = false);
bytes zstd_raw_block(const bytes &data, bool last);
bytes zstd_rle_block(char byte, size_t count, bool last);
// A compressed block of literals only, Huffman-coded with directly stored
// weights in one stream (DATA: at most 1023 bytes, at least two distinct
// values, all below 129).
bytes zstd_huffman_literals_block(const bytes &data, bool last);
// One sequence repeated COUNT times through single-symbol tables: raw
// LITERALS (COUNT * LITERAL_LENGTH bytes, lengths below 16), each
// followed by a match of MATCH_LENGTH (3 to 34) at offset code OFFSET_CODE
// with the EXTRA bits. MODES overrides the mode byte (e.g. repeat modes).
bytes zstd_sequences_block(const bytes &literals, unsigned count, unsigned literal_length,
                           unsigned match_length, unsigned offset_code, uint32_t extra, bool last,
                           int modes = -1);
// A whole frame of raw blocks of at most BLOCK bytes.
bytes zstd_raw_frame(const bytes &data, size_t block = 1000);

// xz pieces: a stream of one block holding CHUNKS (LZMA2 data, its end
// marker included) that decodes to UNCOMPRESSED bytes, with CHECK_TYPE.
bytes xz_stream(const bytes &chunks, const bytes &uncompressed, unsigned check_type);
// A stream without blocks.
bytes xz_empty_stream(unsigned check_type);
// LZMA2 uncompressed chunks of DATA (the first resets the dictionary).
bytes lzma2_stored(const bytes &data);
// An LZMA chunk coding DATA as literals and rep0/plain matches, with the
// given control byte (0xe0: everything reset, properties byte PROPS).
// Matches may reach into BEFORE, the bytes the chunk follows.
bytes lzma2_lzma_chunk(const bytes &data, unsigned control, unsigned props,
                       const bytes &before = "");

uint32_t crc32_of(const bytes &data);
// The CRC-64 of xz's default check, bit by bit.
uint64_t crc64_of(const bytes &data);

} // namespace backtrace_test
