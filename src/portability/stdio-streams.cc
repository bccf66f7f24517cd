/*
 * Thin wrappers over stdio, plus two queries about what lies under a descriptor or a name.
 */
#include "portability/stdio-streams.h"

#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>

FILE *open_file_unlocked(const char *name, const char *mode) {
  return std::fopen(name, mode);
}

FILE *open_descriptor_unlocked(int descriptor, const char *mode) {
  return fdopen(descriptor, mode);
}

FILE *reopen_file_unlocked(const char *name, const char *mode, FILE *stream) {
  return std::freopen(name, mode, stream);
}

void unlock_stdio_stream() {}

bool descriptor_open_p(int descriptor) {
  return fcntl(descriptor, F_GETFD) != -1;
}

FILE *standard_stream_named(const char *name) {
  struct stat named;
  if (stat(name, &named) != 0)
    return nullptr;
  // Standard error comes first, so when both streams go to one file the answer is stderr. A stream
  // whose descriptor is closed fails fstat and is passed over.
  for (FILE *stream : {stderr, stdout}) {
    struct stat under;
    if (fstat(fileno(stream), &under) == 0 && under.st_dev == named.st_dev &&
        under.st_ino == named.st_ino)
      return stream;
  }
  return nullptr;
}
