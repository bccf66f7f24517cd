// xz streams (the xz file format with one LZMA2 block), as the ".gnu_debugdata"
// section holds mini debug information.
#pragma once

#include "backtrace/state.h"

#include <cstddef>
#include <cstdint>

namespace framewalk {

// Size of the LZMA probability model, allocated for each decode.
inline constexpr size_t lzma_probabilities_size = 28268;

// Decodes the one-stream INPUT. Returns 1 with *OUT (*OUT_SIZE bytes from
// alloc_decode_buffer; null for a stream without blocks), or 0. Only the
// allocator reports, with "mmap".
int decode_xz(backtrace_state *state, const unsigned char *input, size_t input_size,
              error_callback on_error, void *data, unsigned char **out, size_t *out_size);

// decode_xz for a single buffer.
int uncompress_xz_buffer(backtrace_state *state, const unsigned char *input, size_t input_size,
                         error_callback on_error, void *data, unsigned char **out,
                         size_t *out_size);

// Decodes the LZMA2 chunks at INPUT (INPUT_SIZE bytes at most) into exactly
// OUTPUT_SIZE bytes at OUTPUT, with PROBABILITIES as the model. Returns the
// bytes of input used, through the end marker, or 0 for malformed input.
size_t decode_lzma2(const unsigned char *input, size_t input_size, uint16_t *probabilities,
                    unsigned char *output, size_t output_size);

} // namespace framewalk
