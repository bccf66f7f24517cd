// Reading a source file as UTF-8, the part of the preprocessor library that
// the source file cache needs. This is a stand-in with the library's
// interface: the preprocessor brings the full reader (with its own
// character-set converters) and then takes the place of this header and its
// source file.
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

// Reads the whole file at PATH and converts it from the character set named
// INPUT_CHARSET to UTF-8, dropping a leading UTF-8 byte order mark.
cpp_converted_source cpp_read_converted_source(const char *path, const char *input_charset);

// 3 when the LENGTH bytes at DATA start with a UTF-8 byte order mark and
// hold more than that, else 0.
int cpp_utf8_bom_length(const unsigned char *data, std::size_t length);
