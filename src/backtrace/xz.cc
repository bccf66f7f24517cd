// The xz container around one LZMA2 block: header, footer and index are
// checked before anything is allocated, so the output can be sized once
// from the index.
#include "backtrace/xz.h"

#include "backtrace/crc32.h"
#include "backtrace/crc64.h"
#include "backtrace/decode-buffers.h"
#include "backtrace/expansion-bounds.h"

namespace framewalk {
namespace {

constexpr size_t header_size = 12;
constexpr size_t footer_size = 12;
constexpr unsigned lzma2_filter = 0x21;
constexpr unsigned max_dictionary_byte = 40;

uint32_t read_le32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The stored CRC is little-endian whatever the host's byte order.
bool crc_matches(const unsigned char *bytes, size_t size, const unsigned char *stored) {
  return crc32_update(0, bytes, size) == read_le32(stored);
}

// A variable-length integer: 7 bits a byte, at most 9 bytes.
bool read_number(const unsigned char **p, const unsigned char *end, uint64_t *value) {
  *value = 0;
  // The lowest seven bits come first, so 0x80 0x01 reads as 128. Nine bytes give at most 63 bits,
  // which keeps the shift within the 64-bit value.
  for (unsigned i = 0; i < 9; ++i) {
    if (*p == end)
      return false;
    const unsigned byte = *(*p)++;
    *value |= uint64_t(byte & 0x7f) << (7 * i);
    if (!(byte & 0x80))
      return true;
  }
  return false;
}

// Alignment is counted from BASE, the start of the index or block, not from the memory address.
bool zero_padding(const unsigned char **p, const unsigned char *end, const unsigned char *base) {
  while ((*p - base) % 4) {
    if (*p == end || **p)
      return false;
    ++*p;
  }
  return true;
}

// Bytes of the check of each type this reader accepts; -1 for the others.
int check_size(unsigned type) {
  switch (type) {
  case 0:
    return 0;
  case 1:
    return 4;
  case 4:
    return 8;
  // decode_xz turns these types away before it allocates, so decode_block never sees -1.
  default:
    return -1;
  }
}

// What read_layout learns from both ends of the stream. The index pointer also marks the end of
// the block's area, and both sizes stay unset when there are no records.
struct stream_layout {
  unsigned check_type;
  const unsigned char *index;
  uint64_t records;
  uint64_t unpadded_size;
  uint64_t uncompressed_size;
};

bool read_layout(const unsigned char *input, size_t size, stream_layout *layout) {
  static constexpr unsigned char magic[6] = {0xfd, '7', 'z', 'X', 'Z', 0};
  if (size < header_size + footer_size)
    return false;
  for (int i = 0; i < 6; ++i)
    if (input[i] != magic[i])
      return false;
  // The two flag bytes carry their own CRC, and the footer must repeat them below.
  if (input[6] != 0 || input[7] > 7 || !crc_matches(input + 6, 2, input + 8))
    return false;
  layout->check_type = input[7];
  const unsigned char *footer = input + size - footer_size;
  if (footer[10] != 'Y' || footer[11] != 'Z' || footer[8] != 0 || footer[9] != input[7] ||
      !crc_matches(footer + 4, 6, footer))
    return false;
  // The footer stores the index size in four-byte units less one, so 1 means 8 bytes. Widening to
  // 64 bits first keeps the largest stored value from wrapping.
  const uint64_t index_size = (uint64_t(read_le32(footer + 4)) + 1) * 4;
  // The size check at the top guarantees room for header and footer, so this subtraction cannot go
  // below zero.
  if (index_size > size_t(footer - input) - header_size)
    return false;
  const unsigned char *index = footer - index_size;
  const unsigned char *p = index;
  if (*p++ != 0 || !read_number(&p, footer, &layout->records) || layout->records > 1)
    return false;
  if (layout->records == 1 && (!read_number(&p, footer, &layout->unpadded_size) ||
                               !read_number(&p, footer, &layout->uncompressed_size)))
    return false;
  // After the padding, exactly the four CRC bytes must remain before the footer.
  if (!zero_padding(&p, footer, index) || footer - p != 4 ||
      !crc_matches(index, size_t(p - index), p))
    return false;
  layout->index = index;
  // Without records there is no block, so the index has to follow the header directly.
  return layout->records == 1 || index == input + header_size;
}

// Checks the block header at P (below LIMIT) and returns its size, or 0.
size_t read_block_header(const unsigned char *p, const unsigned char *limit) {
  // A size byte of 2 means a 12-byte header. Zero is refused because that byte marks an index
  // instead of a block.
  const size_t size = (size_t(p[0]) + 1) * 4;
  if (!p[0] || size > size_t(limit - p))
    return 0;
  // The last four bytes are the header's CRC, so the fields must end before them.
  const unsigned char *end = p + size - 4;
  const unsigned flags = p[1];
  if (flags & 0x3f)
    return 0; // reserved bits, or more than one filter
  const unsigned char *q = p + 2;
  uint64_t value;
  // The optional compressed and uncompressed sizes are read only to step past them; decoding
  // relies on the sizes in the index.
  if ((flags & 0x40) && !read_number(&q, end, &value))
    return 0;
  if ((flags & 0x80) && !read_number(&q, end, &value))
    return 0;
  // One LZMA2 filter with a single property byte is accepted. That dictionary size is only
  // range-checked and sizes no buffer here.
  if (!read_number(&q, end, &value) || value != lzma2_filter || !read_number(&q, end, &value) ||
      value != 1 || q == end || *q++ > max_dictionary_byte)
    return 0;
  for (; q < end; ++q)
    if (*q)
      return 0;
  return crc_matches(p, size - 4, end) ? size : 0;
}

// Decodes the block into OUTPUT; true when it and its check are sound.
bool decode_block(const unsigned char *input, const stream_layout &layout, uint16_t *probabilities,
                  unsigned char *output, size_t output_size) {
  const unsigned char *block = input + header_size;
  const size_t header = read_block_header(block, layout.index);
  if (!header)
    return false;
  const unsigned char *data = block + header;
  const size_t used =
      decode_lzma2(data, size_t(layout.index - data), probabilities, output, output_size);
  const int check_bytes = check_size(layout.check_type);
  // The unpadded size covers header, compressed data and check, but not the padding. A 12-byte
  // header, 101 bytes of data and a 4-byte check must match 117, with three zero bytes before the
  // check.
  if (!used || header + used + unsigned(check_bytes) != layout.unpadded_size)
    return false;
  const unsigned char *p = data + used;
  // Whatever lies between the padding and the index has to be exactly the check.
  if (!zero_padding(&p, layout.index, block) || layout.index - p != check_bytes)
    return false;
  switch (layout.check_type) {
  case 1:
    return crc_matches(output, output_size, p);
  case 4:
    // The 64-bit check is stored little-endian, so its high half comes second.
    return crc64_update(0, output, output_size) ==
           (uint64_t(read_le32(p + 4)) << 32 | read_le32(p));
  default:
    return true;
  }
}

} // namespace

int decode_xz(backtrace_state *state, const unsigned char *input, size_t input_size,
              error_callback on_error, void *data, unsigned char **out, size_t *out_size) {
  *out = nullptr;
  *out_size = 0;
  stream_layout layout{};
  if (!read_layout(input, input_size, &layout) || check_size(layout.check_type) < 0)
    return 0;
  // A stream without blocks is a success with null output, not an error.
  if (layout.records == 0)
    return 1;
  // The claimed size is bounded by the input's length before it is allocated, so a small input
  // cannot demand a huge buffer.
  if (layout.uncompressed_size > SIZE_MAX ||
      !claim_within_bound(layout.uncompressed_size, input_size, lzma2_expansion))
    return 0;
  const size_t size = size_t(layout.uncompressed_size);
  auto *probabilities =
      static_cast<uint16_t *>(alloc_decode_buffer(state, lzma_probabilities_size, on_error, data));
  if (!probabilities)
    return 0;
  auto *output = static_cast<unsigned char *>(alloc_decode_buffer(state, size, on_error, data));
  // A failed output allocation skips decoding but still reaches the release of the probabilities
  // below.
  const bool ok = output && decode_block(input, layout, probabilities, output, size);
  free_decode_buffer(state, probabilities, lzma_probabilities_size, on_error, data);
  if (!ok) {
    // Only a successful decode hands the buffer to the caller; a failed one frees it here and
    // leaves *OUT null.
    if (output)
      free_decode_buffer(state, output, size, on_error, data);
    return 0;
  }
  *out = output;
  *out_size = size;
  return 1;
}

int uncompress_xz_buffer(backtrace_state *state, const unsigned char *input, size_t input_size,
                         error_callback on_error, void *data, unsigned char **out,
                         size_t *out_size) {
  return decode_xz(state, input, input_size, on_error, data, out, out_size);
}

} // namespace framewalk
