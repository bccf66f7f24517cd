// A stream with its file name, either owned (closed and freed with the
// object) or borrowed, such as standard error. The diagnostics log and the
// file outputs keep one.
#pragma once

#include <cstdio>

namespace diagnostics {

class output_file {
public:
  // An empty value: no stream, no name.
  output_file() = default;
  // NAME must not be null; an owned STREAM must not be null.
  output_file(FILE *stream, bool owned, const char *name, bool name_owned);
  output_file(output_file &&other);
  output_file &operator=(output_file &&other);
  output_file(const output_file &) = delete;
  output_file &operator=(const output_file &) = delete;
  ~output_file();

  // Opens PATH with MODE; on failure the result has no stream (errno tells
  // why). The result owns a copy of PATH.
  static output_file try_to_open(const char *path, const char *mode);

  // Flushes the stream and closes it when owned; the value keeps its name
  // but no stream. Returns 0, or the error number of the first failure
  // (EIO when the stream had failed earlier without one).
  int close_stream();

  explicit operator bool() const { return m_stream != nullptr; }
  FILE *get_open_file() const { return m_stream; }
  const char *get_filename() const { return m_filename; }

private:
  void release();

  FILE *m_stream = nullptr;
  bool m_owned = false;
  const char *m_filename = nullptr;
  bool m_filename_owned = false;
};

} // namespace diagnostics
