#include "backtrace/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace framewalk {

int open_input_file(const char *path, error_callback on_error, void *data, bool *does_not_exist) {
  if (does_not_exist)
    *does_not_exist = false;
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    if (does_not_exist && (errno == ENOENT || errno == EACCES))
      *does_not_exist = true;
    else if (on_error)
      on_error(data, path, errno);
    return -1;
  }
  // Older systems ignore O_CLOEXEC; the descriptor must not leak into the
  // programs a failing driver may still start.
  fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  return descriptor;
}

int close_input_file(int descriptor, error_callback on_error, void *data) {
  if (close(descriptor) < 0) {
    if (on_error)
      on_error(data, "close", errno);
    return 0;
  }
  return 1;
}

} // namespace framewalk
