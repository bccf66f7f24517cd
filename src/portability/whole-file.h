// A whole file read into memory, as the drivers read @files and specs
// files.  Only what has an end is read to its end: pipes, named pipes,
// sockets, and regular files that show no size (such as those under
// /proc).  A regular file is read to the size it shows, and any other file
// (a device) to the size that seeking to its end gives, so that an endless
// device such as /dev/zero reads as the empty text its size claims.  A
// folder is not read: it fails with EISDIR.  No read goes past a limit,
// and running out of memory ends the program through malloc_or_die.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

// No argument vector or specs text can be longer than this.
constexpr uint64_t whole_file_limit = INT_MAX;

enum class whole_file_status {
  read,      // TEXT and LENGTH hold the contents
  failed,    // reading or sizing failed; errno tells why
  too_large, // the file holds more than the limit
};

struct whole_file {
  whole_file_status status;
  // With status read: a heap block of LENGTH bytes and a NUL after them.
  char *text;
  size_t length;
};

// Reads the file just opened for reading on FD, which fstat described as
// INFO, taking at most LIMIT bytes.
whole_file read_whole_file(int fd, const struct stat &info, uint64_t limit = whole_file_limit);
