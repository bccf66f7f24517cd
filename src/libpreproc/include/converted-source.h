// Reading a whole source file converted to UTF-8, which the source file
// cache uses for files in another character set. The preprocessor library
// provides the reader and installs it into the cache; without it the cache
// reads files unconverted.
#pragma once

#include <cstddef>

// A file's text in UTF-8. DATA may lie after TO_FREE (a skipped byte order
// mark); the owner frees TO_FREE. All three are 0 when the file could not be
// opened, read or converted.
struct cpp_converted_source {
  char *to_free;
  char *data;
  std::size_t len;
};

using cpp_converted_source_reader = cpp_converted_source (*)(const char *path,
                                                             const char *input_charset);

// The preprocessor library's reader, and the call that installs it into the
// source file cache (cpp_new_reader makes it too).
cpp_converted_source cpp_read_converted_source(const char *path, const char *input_charset);
void cpp_install_converted_source_reader();
