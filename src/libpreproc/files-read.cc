// Reading a whole file into a converted buffer: the core the file layer
// uses for every file it pushes, and the stand-alone converted-source
// reader the source file cache uses.

#include "libpreproc/files-read.h"

#include "diagnostics/file-cache.h"
#include "portability/alloc-or-die.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads until end of file or until the buffer's LIMIT; grows it by
// doubling when GROW is set. Returns the bytes read, or -1 with errno set.
std::int64_t read_all(int descriptor, unsigned char **buffer, std::size_t *size,
                      std::size_t limit_slack, bool grow) {
  std::size_t total = 0;
  for (;;) {
    if (total == *size - limit_slack) {
      if (!grow)
        return std::int64_t(total);
      *size = (*size - limit_slack) * 2 + limit_slack;
      *buffer = static_cast<unsigned char *>(realloc_or_die(*buffer, *size));
    }
    ssize_t got = read(descriptor, *buffer + total, *size - limit_slack - total);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return -1;
    if (got == 0)
      return std::int64_t(total);
    total += std::size_t(got);
  }
}

constexpr std::size_t padding = 16;
constexpr std::size_t unknown_size_start = 8192;

} // namespace

bool _cpp_read_file_contents(cpp_preprocessor *reader, int descriptor, const char *path,
                             location_t location, const char *input_charset,
                             cpp_file_contents *out) {
  struct stat st;
  if (fstat(descriptor, &st) != 0) {
    if (reader)
      cpp_report_errno_for_file(reader, CPP_DL_ERROR, path, location);
    return false;
  }
  if (S_ISBLK(st.st_mode)) {
    if (reader)
      cpp_report_error_at(reader, CPP_DL_ERROR, location, "%s is a block device", path);
    return false;
  }

  const bool regular = S_ISREG(st.st_mode);
  std::size_t size = (regular ? std::size_t(st.st_size) : unknown_size_start) + padding;
  auto *buffer = static_cast<unsigned char *>(malloc_or_die(size));
  std::int64_t total = read_all(descriptor, &buffer, &size, padding, !regular);
  if (total < 0) {
    if (reader)
      cpp_report_errno_for_file(reader, CPP_DL_ERROR, path, location);
    free(buffer);
    return false;
  }
  if (regular && total < st.st_size && reader)
    cpp_report_error_at(reader, CPP_DL_WARNING, location, "%s is shorter than expected", path);

  unsigned char *start;
  std::size_t length;
  unsigned char *data = cpp_convert_source_buffer(reader, input_charset, buffer, size,
                                                  std::size_t(total), &start, &length);
  if (!data)
    return false;
  *out = {start, data, length};
  return true;
}

cpp_converted_source cpp_read_converted_source(const char *path, const char *input_charset) {
  cpp_converted_source result = {nullptr, nullptr, 0};
  int descriptor = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0)
    return result;
  cpp_file_contents contents;
  const bool read = _cpp_read_file_contents(nullptr, descriptor, path, 0, input_charset, &contents);
  close(descriptor);
  if (read)
    result = {reinterpret_cast<char *>(contents.start), reinterpret_cast<char *>(contents.data),
              contents.length};
  return result;
}

void cpp_install_converted_source_reader() {
  file_cache::set_converted_source_reader(cpp_read_converted_source);
}
