#include "diagnostics/output-file.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cerrno>
#include <cstdlib>

namespace diagnostics {

output_file::output_file(FILE *stream, bool owned, const char *name, bool name_owned)
    : m_stream(stream), m_owned(owned), m_filename(name), m_filename_owned(name_owned) {
  wox_assert(name);
  wox_assert(stream || !owned);
}

output_file::output_file(output_file &&other)
    : m_stream(other.m_stream), m_owned(other.m_owned), m_filename(other.m_filename),
      m_filename_owned(other.m_filename_owned) {
  other.m_stream = nullptr;
  other.m_owned = false;
  other.m_filename = nullptr;
  other.m_filename_owned = false;
}

output_file &output_file::operator=(output_file &&other) {
  if (this != &other) {
    release();
    m_stream = other.m_stream;
    m_owned = other.m_owned;
    m_filename = other.m_filename;
    m_filename_owned = other.m_filename_owned;
    other.m_stream = nullptr;
    other.m_owned = false;
    other.m_filename = nullptr;
    other.m_filename_owned = false;
  }
  return *this;
}

output_file::~output_file() {
  release();
}

int output_file::close_stream() {
  if (!m_stream)
    return 0;
  int err = 0;
  if (std::fflush(m_stream) != 0)
    err = errno;
  if (!err && std::ferror(m_stream))
    err = EIO;
  if (m_owned && std::fclose(m_stream) != 0 && !err)
    err = errno;
  m_stream = nullptr;
  m_owned = false;
  return err;
}

void output_file::release() {
  if (m_owned) {
    wox_assert(m_stream);
    std::fclose(m_stream);
  }
  if (m_filename_owned)
    std::free(const_cast<char *>(m_filename));
  m_stream = nullptr;
  m_owned = false;
  m_filename = nullptr;
  m_filename_owned = false;
}

output_file output_file::try_to_open(const char *path, const char *mode) {
  FILE *stream = std::fopen(path, mode);
  if (!stream)
    return output_file();
  return output_file(stream, true, strdup_or_die(path), true);
}

} // namespace diagnostics
