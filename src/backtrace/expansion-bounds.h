// The most a compressed stream can expand to, per format. A size that a
// section header, a "ZLIB" header or an xz index claims is checked against
// it before anything is allocated: a file of a few kilobytes must not make
// an internal-error report map gigabytes. The bounds never refuse real
// data; compressed zeros, the densest input there is, come within a few
// per cent of them.
#pragma once

#include <cstdint>

namespace framewalk {

// DEFLATE: the longest match, 258 bytes at distance 1, costs at least two
// bits (a one-bit length code and a one-bit distance code, neither with
// extra bits), so a byte of input yields at most 8 * 258 / 2 bytes.
inline constexpr uint64_t deflate_expansion = 1032;

// Zstandard: no block may hold or produce more than 128 KiB (less when the
// window is smaller), and the densest block is a run-length block of four
// bytes (a 3-byte header and the byte to repeat).
inline constexpr uint64_t zstd_block_maximum = 128 * 1024;
inline constexpr uint64_t zstd_expansion = zstd_block_maximum / 4;

// LZMA2: a range-coded decision costs at least -log2(2017/2048) of a bit,
// as an 11-bit probability never passes 2048 - 31, and no decision yields
// more than a 273-byte repeated match spread over 14 decisions (is-match,
// is-rep, is-rep0, is-rep0-long, two length choices and eight bits of the
// high length tree). That is about 7,100 bytes per input byte; the bound
// leaves room above it.
inline constexpr uint64_t lzma2_expansion = 8192;

// Whether COMPRESSED_SIZE input bytes of a format expanding at most
// EXPANSION times can produce CLAIMED bytes.
inline bool claim_within_bound(uint64_t claimed, uint64_t compressed_size, uint64_t expansion) {
  return compressed_size > UINT64_MAX / expansion || claimed <= compressed_size * expansion;
}

} // namespace framewalk
