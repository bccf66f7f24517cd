#include "portability/whole-file.h"

#include "portability/alloc-or-die.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

// One read() returns at most about 2 GiB however much is asked for, so
// every read loops; a chunk this size keeps each call well inside that.
constexpr size_t read_chunk = size_t(1) << 30;

whole_file failure(char *text) {
  const int error = errno;
  std::free(text);
  errno = error;
  return {whole_file_status::failed, nullptr, 0};
}

whole_file too_large(char *text) {
  std::free(text);
  return {whole_file_status::too_large, nullptr, 0};
}

// Reads into TEXT from *LENGTH on until it holds END bytes or the file
// ends; false when a read fails.
bool read_until(int fd, char *text, uint64_t *length, uint64_t end) {
  while (*length < end) {
    const ssize_t got =
        read(fd, text + *length, size_t(std::min<uint64_t>(end - *length, read_chunk)));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      break;
    *length += uint64_t(got);
  }
  return true;
}

// Reads what the writer sends until it closes its end; the buffer doubles
// up to one byte past the limit, which tells a file that is too large.
whole_file read_to_end(int fd, uint64_t limit) {
  const uint64_t most = limit + 2; // LIMIT + 1 bytes and the NUL
  uint64_t capacity = std::min<uint64_t>(4096, most);
  char *text = static_cast<char *>(malloc_or_die(capacity));
  uint64_t length = 0;
  for (;;) {
    if (!read_until(fd, text, &length, capacity - 1))
      return failure(text);
    if (length < capacity - 1)
      break;
    if (capacity == most)
      return too_large(text);
    capacity = std::min(capacity * 2, most);
    text = static_cast<char *>(realloc_or_die(text, capacity));
  }
  text[length] = '\0';
  return {whole_file_status::read, text, size_t(length)};
}

// Reads SIZE bytes, or what there is when the file ends before them (it
// shrank after it was sized).
whole_file read_sized(int fd, uint64_t size, uint64_t limit) {
  if (size > limit)
    return too_large(nullptr);
  char *text = static_cast<char *>(malloc_or_die(size + 1));
  uint64_t length = 0;
  if (!read_until(fd, text, &length, size))
    return failure(text);
  text[length] = '\0';
  return {whole_file_status::read, text, size_t(length)};
}

} // namespace

whole_file read_whole_file(int fd, const struct stat &info, uint64_t limit) {
  // What seeking to a folder's end gives depends on its file system (a
  // hash offset, 0, or an error); reading it fails alike everywhere.
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return failure(nullptr);
  }
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ||
      (S_ISREG(info.st_mode) && info.st_size == 0))
    return read_to_end(fd, limit);
  if (S_ISREG(info.st_mode))
    return read_sized(fd, uint64_t(info.st_size), limit);
  // A device: as long as seeking to its end says.
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0 || lseek(fd, 0, SEEK_SET) < 0)
    return failure(nullptr);
  return read_sized(fd, uint64_t(end), limit);
}
