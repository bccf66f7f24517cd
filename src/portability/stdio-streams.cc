#include "portability/stdio-streams.h"

#include <fcntl.h>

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
