// Compressed forms of the debug sections and the compressed mini debug
// information.
#pragma once

#include "backtrace/dwarf.h"
#include "backtrace/views.h"

namespace framewalk {

// Where one debug section lies in its file, and its data once mapped.
struct debug_section_info {
  uint64_t offset;
  uint64_t size;
  const unsigned char *data;
  bool present;
  bool compressed; // SHF_COMPRESSED
  // DATA is an expanded copy from block_alloc, not a view of the file.
  bool expanded = false;
};

// Replaces each compressed section by its expanded bytes: PLAIN sections
// with the compressed flag, and OLD_FORM (".zdebug_") sections standing in
// for absent plain ones. A section that cannot be expanded counts as absent.
// OWN_VIEWS (one per section, empty unless the section was mapped on its
// own) are released once their section is expanded.
void expand_compressed_sections(backtrace_state *state, debug_section_info *plain,
                                const debug_section_info *old_form, bool big_endian,
                                file_view *own_views, error_callback on_error, void *data);

// A buffer the state keeps for data read from it.
struct kept_buffer {
  kept_buffer *next;
  void *data;
  size_t size;
};

// Hands the expanded copies among PLAIN to the state, which keeps them
// while the DWARF built from them is in use.
void keep_expanded_sections(backtrace_state *state, debug_section_info *plain,
                            error_callback on_error, void *data);

// Gives every buffer the state keeps back; for states whose files are
// forgotten and read again.
void release_kept_buffers(backtrace_state *state);

// Gives the expanded copies among PLAIN back, when nothing came to use them.
void free_expanded_sections(backtrace_state *state, debug_section_info *plain,
                            error_callback on_error, void *data);

// Decodes the SIZE-byte ".gnu_debugdata" section into an ELF image that
// the state keeps. Returns 1 with the image, or 0 when it
// cannot; only a failed allocation is reported.
int decode_mini_debuginfo(backtrace_state *state, const file_view &section, uint64_t size,
                          error_callback on_error, void *data, const unsigned char **image,
                          size_t *image_size);

} // namespace framewalk
