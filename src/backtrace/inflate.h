// zlib streams (RFC 1950) of DEFLATE data (RFC 1951), as the old ".zdebug_"
// sections and SHF_COMPRESSED sections of type 1 carry them.
#pragma once

#include "backtrace/state.h"

#include <cstddef>
#include <cstdint>

namespace framewalk {

// The caller's work table: the two decoding tables, scratch links for
// building them, and the code lengths of one dynamic block.
struct inflate_work {
  uint16_t literal_table[1024];
  uint16_t distance_table[1024];
  uint16_t links[316];
  unsigned char lengths[316];
};
inline constexpr size_t inflate_work_size = 5044;
static_assert(sizeof(inflate_work) == inflate_work_size);

// Inflates the zlib streams of INPUT into exactly OUTPUT_SIZE bytes.
// Returns 1, or 0 for malformed input or output of another size. The
// trailing Adler-32 is left to verify_adler32.
int inflate_zlib(const unsigned char *input, size_t input_size, inflate_work *work,
                 unsigned char *output, size_t output_size);

// 1 when the Adler-32 of DATA equals the 4 big-endian bytes at STORED.
int verify_adler32(const unsigned char *stored, const unsigned char *data, size_t size);

// An old-form section: "ZLIB", the 8-byte big-endian size, a zlib stream.
// Returns 0 only when memory cannot be had; otherwise 1, with *OUT set
// (*OUT_SIZE bytes from alloc_decode_buffer) only when inflating and the
// checksum succeeded.
int uncompress_zdebug(backtrace_state *state, const unsigned char *section, size_t size,
                      inflate_work *work, error_callback on_error, void *data, unsigned char **out,
                      size_t *out_size);

// uncompress_zdebug with a work table of its own.
int uncompress_zdebug_buffer(backtrace_state *state, const unsigned char *section, size_t size,
                             error_callback on_error, void *data, unsigned char **out,
                             size_t *out_size);

} // namespace framewalk
