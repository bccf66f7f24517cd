// The reading core of the file layer: every source and #embed resource is
// read through _cpp_read_bytes.
#pragma once

#include "libpreproc/internal.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

// A file's converted contents: START is the allocation to free, DATA the
// first character after any byte order mark, LENGTH the text's length.
struct cpp_file_contents {
  unsigned char *start;
  unsigned char *data;
  std::size_t length;
};

// What to read of an open file, and whom to tell of problems.
struct cpp_read_request {
  // Problems are reported to READER at LOCATION with PATH; a null reader
  // reads silently.
  cpp_preprocessor *reader;
  const char *path;
  location_t location;
  // Skipped first: sought past in a regular file, read past in anything
  // else.
  std::uint64_t offset;
  // The most bytes wanted after the offset; -1 for all there are.
  std::int64_t limit;
  // The most bytes the file may give (skipped ones included); a file that
  // has more is too large.
  std::uint64_t max_bytes;
  // Spare bytes allocated after the data.
  std::size_t padding;
};

enum class cpp_read_status {
  ok,
  // A read or seek error (errno tells which), or a block device.
  failed,
  // The file passed max_bytes; nothing more was read.
  too_large,
};

// Bytes read: DATA (to free) holds LENGTH of them in ALLOCATED bytes,
// of which at least the request's padding follow the data.
struct cpp_read_bytes {
  unsigned char *data;
  std::size_t length;
  std::size_t allocated;
};

// Reads what REQUEST selects of DESCRIPTOR, whose status is STATUS. A
// regular file is read into room for what its size promises and on past
// it while there is more (a procfs file tells a size of 0); anything else
// into room of 8192 bytes, doubling. Nothing past max_bytes is read: the
// file is then reported as "%s is too large". A block device is refused
// ("%s is a block device"); a regular file that gives less than its size
// gets the warning "%s is shorter than expected". OUT holds the bytes when
// the result is ok, and nothing otherwise.
cpp_read_status _cpp_read_bytes(int descriptor, const struct stat &status,
                                const cpp_read_request &request, cpp_read_bytes *out);

// The most bytes a source or resource may have for READER (the default
// when there is none).
std::uint64_t _cpp_max_file_size(const cpp_preprocessor *reader);

// Reads the open DESCRIPTOR of PATH whole through _cpp_read_bytes and
// converts it from INPUT_CHARSET. Problems go to READER at LOCATION, or
// nowhere without a reader. False when nothing usable was read; the
// descriptor stays open.
bool _cpp_read_file_contents(cpp_preprocessor *reader, int descriptor, const char *path,
                             location_t location, const char *input_charset,
                             cpp_file_contents *out);
