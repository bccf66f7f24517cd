/*
 * Provides read-only, bounds-checked views of byte ranges, either mapped from a descriptor or
 * sliced from an image in memory. For a descriptor, measure_file has to set the size before
 * get_view can check ranges against it. A mapped view keeps the page-aligned base and length for
 * unmap_view beside the pointer to the requested byte; a null base means there is nothing to
 * unmap.
 */
#include "backtrace/views.h"

#include "backtrace/memory.h"

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>

namespace framewalk {
namespace {

// Stands in for the data of empty ranges, which cannot be mapped.
const unsigned char empty_range[1] = {0};

// Written without offset + size, which could wrap: offset 8 with size 2^64 - 4 would sum to 4 and
// seem to fit.
bool within(uint64_t offset, uint64_t size, uint64_t limit) {
  return offset <= limit && size <= limit - offset;
}

} // namespace

int measure_file(elf_input *input, error_callback on_error, void *data) {
  struct stat status;
  if (fstat(input->descriptor, &status) < 0) {
    if (on_error)
      on_error(data, "fstat", errno);
    return 0;
  }
  input->size = uint64_t(status.st_size);
  return 1;
}

int get_view(backtrace_state *state, const elf_input &input, uint64_t offset, uint64_t size,
             error_callback on_error, void *data, file_view *view) {
  if (input.descriptor >= 0)
    return map_view(state, input.descriptor, input.size, offset, size, on_error, data, view);
  if (!within(offset, size, input.size)) {
    if (on_error)
      on_error(data, "out of range for in-memory file", 0);
    return 0;
  }
  *view = {input.image + offset, nullptr, 0};
  return 1;
}

int map_view(backtrace_state *, int descriptor, uint64_t file_size, uint64_t offset, uint64_t size,
             error_callback on_error, void *data, file_view *view) {
  if (!within(offset, size, file_size)) {
    if (on_error)
      on_error(data, "out of range for file", 0);
    return 0;
  }
  if (size == 0) {
    *view = {empty_range, nullptr, 0};
    return 1;
  }
  const uint64_t page = page_size();
  // mmap needs a page-aligned file offset. With 4096-byte pages, offset 5000 and size 100 give
  // start 4096 and length 4096, and the data begins 904 bytes into the mapping.
  const uint64_t start = offset & ~(page - 1);
  const uint64_t end = offset + size;
  const uint64_t length = ((end - start) + page - 1) & ~(page - 1);
  void *base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, off_t(start));
  if (base == MAP_FAILED) {
    if (on_error)
      on_error(data, "mmap", errno);
    return 0;
  }
  *view = {static_cast<const unsigned char *>(base) + (offset - start), base, size_t(length)};
  return 1;
}

void unmap_view(backtrace_state *, file_view *view, error_callback on_error, void *data) {
  // The view is emptied even when munmap fails, so a second call does nothing.
  if (view->base && munmap(view->base, view->length) < 0 && on_error)
    on_error(data, "munmap", errno);
  *view = {nullptr, nullptr, 0};
}

} // namespace framewalk
