// Compressed debug sections: the old ".zdebug_" form ("ZLIB", a big-endian
// size, a zlib stream) and SHF_COMPRESSED sections (zlib or Zstandard
// behind a compression header). The expanded bytes live as long as the
// state, as the DWARF built from them does.
#include "backtrace/compressed-sections.h"

#include "backtrace/decode-buffers.h"
#include "backtrace/expansion-bounds.h"
#include "backtrace/inflate.h"
#include "backtrace/xz.h"
#include "backtrace/zstd.h"

#include <cstring>

namespace framewalk {
namespace {

// The 64-bit ELF layout: a 4-byte type, 4 reserved bytes, an 8-byte expanded size and an 8-byte
// alignment.
constexpr size_t compression_header_size = 24;
constexpr uint32_t compress_zlib = 1;
constexpr uint32_t compress_zstd = 2;

// Assembles the number byte by byte, so neither the host's byte order nor P's alignment matters.
// The bytes 01 02 read as 258 when big-endian and as 513 when little-endian. SIZE is at most 8.
uint64_t read_number(const unsigned char *p, size_t size, bool big_endian) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i)
    value |= uint64_t(p[i]) << (8 * (big_endian ? size - 1 - i : i));
  return value;
}

// The old form, standing in for an absent plain section. Returns 0 only
// when memory ran out.
int expand_old_form(backtrace_state *state, const debug_section_info &section, inflate_work *work,
                    error_callback on_error, void *data, debug_section_info *plain) {
  // Twelve bytes are the 4-byte magic and the 8-byte size. A malformed section counts as handled,
  // so the caller goes on to the next one and the plain section stays absent.
  if (section.size < 12 || std::memcmp(section.data, "ZLIB", 4) != 0)
    return 1;
  unsigned char *out = nullptr;
  size_t out_size = 0;
  if (!uncompress_zdebug(state, section.data, size_t(section.size), work, on_error, data, &out,
                         &out_size))
    return 0;
  // Success without a buffer leaves the plain section absent.
  if (out) {
    plain->data = out;
    plain->size = out_size;
    plain->present = true;
    plain->expanded = true;
  }
  return 1;
}

// An SHF_COMPRESSED section: true with the expanded bytes, false when it
// cannot be expanded.
bool expand_shf_compressed(backtrace_state *state, debug_section_info *section, bool big_endian,
                           void *work, error_callback on_error, void *data) {
  // Also keeps the subtraction for input_size below from wrapping: a 30-byte section leaves 6
  // bytes of input, a 24-byte one leaves none.
  if (section->size < compression_header_size)
    return false;
  const unsigned char *header = section->data;
  const uint32_t type = uint32_t(read_number(header, 4, big_endian));
  const uint64_t claimed = read_number(header + 8, 8, big_endian);
  const unsigned char *input = header + compression_header_size;
  const size_t input_size = size_t(section->size) - compression_header_size;
  // The claim comes from the file, so it is tested against what the input could expand to before
  // anything is allocated. The SIZE_MAX test matters where size_t is narrower than 64 bits, since
  // the cast below would cut the value.
  if ((type != compress_zlib && type != compress_zstd) || claimed > SIZE_MAX ||
      !claim_within_bound(claimed, input_size,
                          type == compress_zlib ? deflate_expansion : zstd_expansion))
    return false;
  const size_t size = size_t(claimed);
  auto *out = static_cast<unsigned char *>(alloc_decode_buffer(state, size, on_error, data));
  if (!out)
    return false;
  // The order matters for zlib: the length test keeps the 4-byte checksum trailer inside the
  // input, and the checksum is taken only over output that inflating has filled.
  const bool ok =
      type == compress_zlib
          ? input_size >= 4 &&
                inflate_zlib(input, input_size, static_cast<inflate_work *>(work), out, size) &&
                verify_adler32(input + input_size - 4, out, size)
          : decode_zstd(input, input_size, static_cast<zstd_work *>(work), out, size);
  if (!ok) {
    free_decode_buffer(state, out, size, on_error, data);
    return false;
  }
  // The section changes only after a complete decode. From here its data is an allocated buffer,
  // which the expanded flag records for whoever must keep or free it.
  section->data = out;
  section->size = size;
  section->compressed = false;
  section->expanded = true;
  return true;
}

} // namespace

// Works in two passes: old-form sections first, filling in only absent plain ones, then plain
// sections marked compressed. Each pass allocates its work table on first need and shares it
// between sections, so a file without compressed sections costs no allocation here.
void expand_compressed_sections(backtrace_state *state, debug_section_info *plain,
                                const debug_section_info *old_form, bool big_endian,
                                file_view *own_views, error_callback on_error, void *data) {
  inflate_work *inflate_table = nullptr;
  void *shared_table = nullptr;
  for (int i = 0; i < debug_section_count; ++i) {
    if (old_form[i].present && !plain[i].present) {
      if (!inflate_table) {
        inflate_table = static_cast<inflate_work *>(
            alloc_decode_buffer(state, inflate_work_size, on_error, data));
        if (!inflate_table)
          break;
      }
      // Zero means memory ran out, so the remaining old-form sections are not tried.
      if (!expand_old_form(state, old_form[i], inflate_table, on_error, data, &plain[i]))
        break;
      unmap_view(state, &own_views[i], on_error, data);
    }
  }
  for (int i = 0; i < debug_section_count; ++i) {
    if (!plain[i].present || !plain[i].compressed)
      continue;
    // One table serves both decoders, so zstd_work_size must not be smaller than
    // inflate_work_size.
    if (!shared_table)
      shared_table = alloc_decode_buffer(state, zstd_work_size, on_error, data);
    if (!shared_table ||
        !expand_shf_compressed(state, &plain[i], big_endian, shared_table, on_error, data))
      plain[i].present = false;
    // Unmapping has to wait until here because the decoder reads its input from the section's
    // data. It happens whether or not the expansion worked.
    if (own_views[i].base)
      unmap_view(state, &own_views[i], on_error, data);
  }
  if (inflate_table)
    free_decode_buffer(state, inflate_table, inflate_work_size, on_error, data);
  if (shared_table)
    free_decode_buffer(state, shared_table, zstd_work_size, on_error, data);
}

namespace {

// Keeps SIZE bytes at BUFFER with the state; false when the record cannot
// be had, and then the caller still owns the buffer.
bool keep_buffer_with_state(backtrace_state *state, void *buffer, size_t size,
                            error_callback on_error, void *data) {
  auto *kept = static_cast<kept_buffer *>(block_alloc(state, sizeof(kept_buffer), on_error, data));
  if (!kept)
    return false;
  kept->data = buffer;
  kept->size = size;
  kept_buffer *head = load_shared(state, &state->kept_buffers);
  // Lock-free push onto the state's list. When another thread got in first, the failed exchange
  // stores the current head in HEAD and the loop links to that instead. The release order makes
  // the record's fields visible before the record itself can be reached.
  do
    kept->next = head;
  while (!__atomic_compare_exchange_n(&state->kept_buffers, &head, kept, true, __ATOMIC_RELEASE,
                                      __ATOMIC_RELAXED));
  return true;
}

} // namespace

// Clearing the expanded flag hands the buffer over to the state, so a later free_expanded_sections
// leaves it alone. Where no record could be had the flag stays set, and that call still frees the
// buffer.
void keep_expanded_sections(backtrace_state *state, debug_section_info *plain,
                            error_callback on_error, void *data) {
  for (int i = 0; i < debug_section_count; ++i)
    if (plain[i].expanded &&
        keep_buffer_with_state(state, const_cast<unsigned char *>(plain[i].data),
                               size_t(plain[i].size), on_error, data))
      plain[i].expanded = false;
}

// Reads and clears the list without atomics, so no other thread may be adding to it or using the
// buffers.
void release_kept_buffers(backtrace_state *state) {
  kept_buffer *kept = state->kept_buffers;
  state->kept_buffers = nullptr;
  while (kept) {
    // Read before the record that holds it is freed.
    kept_buffer *next = kept->next;
    free_decode_buffer(state, kept->data, kept->size, nullptr, nullptr);
    block_free(state, kept, sizeof *kept, nullptr, nullptr);
    kept = next;
  }
}

void free_expanded_sections(backtrace_state *state, debug_section_info *plain,
                            error_callback on_error, void *data) {
  for (int i = 0; i < debug_section_count; ++i)
    if (plain[i].expanded) {
      free_decode_buffer(state, const_cast<unsigned char *>(plain[i].data), size_t(plain[i].size),
                         on_error, data);
      // With both flags cleared, a second call frees nothing twice and the section no longer
      // counts as present.
      plain[i].expanded = false;
      plain[i].present = false;
    }
}

// Returns 1 with an image that the state owns, so the caller must not free it. On 0 the two
// outputs are left untouched.
int decode_mini_debuginfo(backtrace_state *state, const file_view &section, uint64_t size,
                          error_callback on_error, void *data, const unsigned char **image,
                          size_t *image_size) {
  unsigned char *out = nullptr;
  size_t out_size = 0;
  if (!decode_xz(state, section.data, size_t(size), on_error, data, &out, &out_size) || !out)
    return 0;
  // Without a record the buffer still belongs to this function, which has to free it before
  // failing.
  if (!keep_buffer_with_state(state, out, out_size, on_error, data)) {
    free_decode_buffer(state, out, out_size, on_error, data);
    return 0;
  }
  *image = out;
  *image_size = out_size;
  return 1;
}

} // namespace framewalk
