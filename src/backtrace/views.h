// Ranges of the file being read, mapped into memory (or sliced out of an
// image already in memory). Every range is checked against the input's
// size first: a truncated file must fail cleanly rather than fault when the
// mapped pages past its end are touched.
#pragma once

#include "backtrace/state.h"

#include <cstdint>

namespace framewalk {

struct file_view {
  const unsigned char *data;
  // What was mapped and must be unmapped; null for slices of an image.
  void *base;
  size_t length;
};

// An open file (DESCRIPTOR >= 0, SIZE from fstat) or an in-memory image.
struct elf_input {
  int descriptor;
  const unsigned char *image;
  uint64_t size;
};

// Fills INPUT->size from fstat. Returns 1, or 0 after reporting "fstat".
int measure_file(elf_input *input, error_callback on_error, void *data);

// A view of SIZE bytes at OFFSET of INPUT. Returns 1, or 0 after reporting
// "out of range for in-memory file", "out of range for file" (both with
// error number 0) or "mmap".
int get_view(backtrace_state *state, const elf_input &input, uint64_t offset, uint64_t size,
             error_callback on_error, void *data, file_view *view);

// Maps SIZE bytes at OFFSET of DESCRIPTOR, a file of FILE_SIZE bytes.
int map_view(backtrace_state *state, int descriptor, uint64_t file_size, uint64_t offset,
             uint64_t size, error_callback on_error, void *data, file_view *view);

// Releases VIEW (reporting "munmap" on failure) and empties it.
void unmap_view(backtrace_state *state, file_view *view, error_callback on_error, void *data);

} // namespace framewalk
