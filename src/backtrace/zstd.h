// Zstandard frames (RFC 8878), as SHF_COMPRESSED sections of type 2 carry
// them: frames without dictionaries that state their content size, one
// after another.
#pragma once

#include "backtrace/fse-table.h"
#include "backtrace/state.h"

#include <cstddef>
#include <cstdint>

namespace framewalk {

// The caller's work table: the three sequence tables and the literals'
// Huffman table, kept from block to block for reuse, and scratch for
// reading table descriptions.
struct zstd_work {
  fse_entry literal_lengths[512];
  fse_entry offsets[256];
  fse_entry match_lengths[512];
  uint16_t huffman[2048];
  fse_entry weight_table[64];
  int16_t counts[256];
  uint16_t next_state[256];
  unsigned char weights[256];
};
inline constexpr size_t zstd_work_size = 16384;
static_assert(sizeof(zstd_work) <= zstd_work_size);

// Decodes the frames of INPUT into exactly OUTPUT_SIZE bytes. Returns 1,
// or 0 for malformed or unsupported input or output of another size.
// Content checksums are skipped, not checked.
int decode_zstd(const unsigned char *input, size_t input_size, zstd_work *work,
                unsigned char *output, size_t output_size);

// decode_zstd with a work table of its own (from block_alloc). Returns 1 or
// 0, as decode_zstd does, and 0 when the table cannot be had.
int uncompress_zstd_buffer(backtrace_state *state, const unsigned char *input, size_t input_size,
                           error_callback on_error, void *data, unsigned char *output,
                           size_t output_size);

} // namespace framewalk
