// Reading files: the one path every source and #embed resource is read
// through, bounded so that a device or a pipe that never ends cannot fill
// memory; whole files converted for pushing, and the stand-alone
// converted-source reader the source file cache uses.

#include "libpreproc/files-read.h"

#include "diagnostics/file-cache.h"
#include "portability/alloc-or-die.h"
#include "portability/regular-files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t unknown_size_start = 8192;
constexpr std::size_t skip_chunk = 32768;
constexpr std::size_t contents_padding = 16;

// One read that EINTR does not cut short: the byte count, 0 at the end,
// or -1 with errno set.
ssize_t read_some(int descriptor, unsigned char *into, std::size_t size) {
  for (;;) {
    ssize_t got = read(descriptor, into, size);
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

// Reads a file within a budget of bytes, telling a file that ends right at
// the budget from one that goes on past it.
class budget_reader {
public:
  budget_reader(int descriptor, std::uint64_t budget)
      : m_descriptor(descriptor), m_budget(budget) {}

  std::uint64_t left() const { return m_budget; }

  // Up to SIZE bytes, at most what the budget leaves; -1 on an error.
  ssize_t read_into(unsigned char *into, std::size_t size) {
    ssize_t got = read_some(m_descriptor, into, std::size_t(std::min<std::uint64_t>(size, m_budget)));
    if (got > 0)
      m_budget -= std::uint64_t(got);
    return got;
  }

  // Whether one more byte can be had: 1 (the byte in *BYTE, counted
  // against the budget, which must not be spent), 0 at the end, -1 on an
  // error.
  int one_more(unsigned char *byte) {
    ssize_t got = read_some(m_descriptor, byte, 1);
    if (got > 0 && m_budget > 0)
      m_budget--;
    return int(got);
  }

  // Reads past COUNT bytes in chunks; the status of the skip.
  cpp_read_status skip(std::uint64_t count) {
    unsigned char chunk[skip_chunk];
    while (count) {
      if (m_budget == 0) {
        unsigned char byte;
        int more = one_more(&byte);
        return more < 0 ? cpp_read_status::failed
                        : more ? cpp_read_status::too_large : cpp_read_status::ok;
      }
      ssize_t got = read_into(chunk, std::size_t(std::min<std::uint64_t>(count, sizeof chunk)));
      if (got < 0)
        return cpp_read_status::failed;
      if (got == 0)
        break;
      count -= std::uint64_t(got);
    }
    return cpp_read_status::ok;
  }

private:
  int m_descriptor;
  std::uint64_t m_budget;
};

// The data after the file's position, up to WANTED bytes, into OUT.
cpp_read_status read_data(budget_reader &file, std::uint64_t wanted, std::uint64_t first_room,
                          std::size_t padding, cpp_read_bytes *out) {
  std::size_t room = std::size_t(std::min({first_room, wanted, file.left()}));
  std::size_t total = 0;
  auto *buffer = static_cast<unsigned char *>(malloc_or_die(room + padding + 1));
  while (total < wanted) {
    if (total == room) {
      // Full: room grows only once a byte shows there is more to read.
      unsigned char byte;
      const bool spent = file.left() == 0;
      const int more = file.one_more(&byte);
      if (more < 0 || (more > 0 && spent)) {
        std::free(buffer);
        return more < 0 ? cpp_read_status::failed : cpp_read_status::too_large;
      }
      if (more == 0)
        break;
      buffer[total++] = byte;
      if (total == wanted)
        break;
      const std::uint64_t doubled = std::max<std::uint64_t>(2 * std::uint64_t(room), unknown_size_start);
      room = std::size_t(std::min({doubled, wanted, std::uint64_t(total) + file.left()}));
      buffer = static_cast<unsigned char *>(realloc_or_die(buffer, room + padding + 1));
      continue;
    }
    ssize_t got = file.read_into(buffer + total, room - total);
    if (got < 0) {
      std::free(buffer);
      return cpp_read_status::failed;
    }
    if (got == 0)
      break;
    total += std::size_t(got);
  }
  *out = {buffer, total, room + padding + 1};
  return cpp_read_status::ok;
}

void report(const cpp_read_request &request, cpp_read_status status) {
  if (!request.reader)
    return;
  if (status == cpp_read_status::too_large)
    cpp_report_error_at(request.reader, CPP_DL_ERROR, request.location, "%s is too large",
                        request.path);
  else if (status == cpp_read_status::failed)
    cpp_report_errno_for_file(request.reader, CPP_DL_ERROR, request.path, request.location);
}

} // namespace

std::uint64_t _cpp_max_file_size(const cpp_preprocessor *reader) {
  if (reader)
    return reader->opts.max_file_size;
  cpp_option_block defaults{};
  _cpp_set_option_defaults(&defaults);
  return defaults.max_file_size;
}

cpp_read_status _cpp_read_bytes(int descriptor, const struct stat &status,
                                const cpp_read_request &request, cpp_read_bytes *out) {
  *out = {};
  if (S_ISBLK(status.st_mode)) {
    if (request.reader)
      cpp_report_error_at(request.reader, CPP_DL_ERROR, request.location, "%s is a block device",
                          request.path);
    return cpp_read_status::failed;
  }
  const bool regular = S_ISREG(status.st_mode);
  const std::uint64_t wanted =
      request.limit < 0 ? ~std::uint64_t(0) : std::uint64_t(request.limit);
  // What a regular file's size promises after the offset.
  const std::uint64_t size = std::uint64_t(std::max<off_t>(status.st_size, 0));
  const std::uint64_t promised =
      std::min(wanted, request.offset < size ? size - request.offset : 0);
  budget_reader file(descriptor, request.max_bytes);
  cpp_read_status result = cpp_read_status::ok;
  if (regular && promised > request.max_bytes)
    result = cpp_read_status::too_large;
  else if (regular && request.offset != 0 && wanted != 0)
    result = lseek(descriptor, off_t(request.offset), SEEK_SET) < 0 ? cpp_read_status::failed
                                                                    : cpp_read_status::ok;
  else if (!regular)
    result = file.skip(request.offset);
  if (result == cpp_read_status::ok && wanted != 0)
    result = read_data(file, wanted, regular ? promised : unknown_size_start, request.padding, out);
  else if (result == cpp_read_status::ok)
    *out = {static_cast<unsigned char *>(malloc_or_die(request.padding + 1)), 0,
            request.padding + 1};
  if (result != cpp_read_status::ok) {
    const int error = errno;
    report(request, result);
    errno = error;
    return result;
  }
  if (regular && out->length < promised && request.reader)
    cpp_report_error_at(request.reader, CPP_DL_WARNING, request.location,
                        "%s is shorter than expected", request.path);
  return result;
}

bool _cpp_read_file_contents(cpp_preprocessor *reader, int descriptor, const char *path,
                             location_t location, const char *input_charset,
                             cpp_file_contents *out) {
  struct stat st;
  if (fstat(descriptor, &st) != 0) {
    if (reader)
      cpp_report_errno_for_file(reader, CPP_DL_ERROR, path, location);
    return false;
  }
  const cpp_read_request request = {reader, path,  location, 0, -1, _cpp_max_file_size(reader),
                                    contents_padding};
  cpp_read_bytes bytes;
  if (_cpp_read_bytes(descriptor, st, request, &bytes) != cpp_read_status::ok)
    return false;
  unsigned char *start;
  std::size_t length;
  unsigned char *data = cpp_convert_source_buffer(reader, input_charset, bytes.data,
                                                  bytes.allocated, bytes.length, &start, &length);
  if (!data)
    return false;
  *out = {start, data, length};
  return true;
}

cpp_converted_source cpp_read_converted_source(const char *path, const char *input_charset) {
  cpp_converted_source result = {nullptr, nullptr, 0};
  struct stat status;
  int descriptor = open_regular_file(path, &status);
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
