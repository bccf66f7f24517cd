// The reading core of the file layer.
#pragma once

#include "libpreproc/internal.h"

#include <cstddef>

// A file's converted contents: START is the allocation to free, DATA the
// first character after any byte order mark, LENGTH the text's length.
struct cpp_file_contents {
  unsigned char *start;
  unsigned char *data;
  std::size_t length;
};

// Reads the open DESCRIPTOR of PATH whole and converts it from
// INPUT_CHARSET. A regular file is read into a buffer of its size plus 16
// bytes, anything else into 8192 plus 16 bytes, doubling; block devices are
// refused. Problems go to READER at LOCATION, or nowhere without a reader.
// False when nothing usable was read; the descriptor stays open.
bool _cpp_read_file_contents(cpp_preprocessor *reader, int descriptor, const char *path,
                             location_t location, const char *input_charset,
                             cpp_file_contents *out);
