// Reading ELF files: their symbol tables, their debug sections, and the
// separate debug files they lead to.
#pragma once

#include "backtrace/dwarf.h"
#include "backtrace/elf-format.h"
#include "backtrace/views.h"

namespace framewalk {

// The function descriptors of 64-bit PowerPC ELFv1 files (".opd"): a
// symbol whose value lies inside names the descriptor, whose first word is
// the code address.
struct opd_table {
  const unsigned char *data;
  uint64_t address;
  uint64_t size;
  elf::byte_order order;
};

struct elf_read_request {
  // The file's name, used only to find its debug-link files.
  const char *path;
  // The file (INPUT.descriptor, owned by the reading and closed by it
  // unless the result is -1) or an in-memory image.
  elf_input input;
  uintptr_t base_address;
  const opd_table *opd;
  // The main executable: an ET_DYN file answers -1 without being read.
  bool executable;
  bool debug_file;
  // An alternate file, or a file reached from one: alternate links are not
  // followed, so files that name each other cannot recurse.
  bool alternate;
  // An alternate file must carry the build ID its link named.
  bool check_build_id;
  const unsigned char *expected_build_id;
  size_t expected_build_id_size;
};

struct elf_read_result {
  lines_resolver_fn lines_resolver;
  dwarf_module *dwarf;
  bool found_symbols;
  bool found_dwarf;
};

// Reads one file. Returns 1, 0 after reporting why the file cannot be read,
// or -1 for a position-independent main executable (descriptor kept open).
int read_elf_file(backtrace_state *state, const elf_read_request &request, error_callback on_error,
                  void *data, elf_read_result *result);

// Reads the executable open at DESCRIPTOR (named PATH) and every object
// loaded into the process, installs the symbol resolver and gives the lines
// resolver to install. Returns 1, or 0 when the executable cannot be read.
int init_executable_reader(backtrace_state *state, const char *path, int descriptor,
                           error_callback on_error, void *data, lines_resolver_fn *resolver);

// Test seams. Read the one file PATH at load address 0 (with its separate
// debug files under DEBUG_ROOT, unless the state turns them off), or the
// in-memory IMAGE without separate files, and install both resolvers.
// Return 1, or 0 when the input cannot be read.
int init_file_reader(backtrace_state *state, const char *path, const char *debug_root,
                     error_callback on_error, void *data);
int init_image_reader(backtrace_state *state, const unsigned char *image, size_t size,
                      error_callback on_error, void *data);

// Test seam for the fuzzer, which reads many images with one state: gives
// the symbol tables and debug information back to the allocator and
// forgets the resolvers, so the next image is read afresh. Only for states
// read from images.
void forget_image(backtrace_state *state);

} // namespace framewalk
