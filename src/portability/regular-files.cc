/*
 * Opens a path for reading only if it is a regular file, checking the kind by path before the open
 * and on the descriptor after it, then makes the descriptor blocking again.
 */
#include "portability/regular-files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// open is variadic, so it needs this wrapper to fit the fixed three-argument opener type.
int plain_open(const char *path, int flags, int mode) {
  return open(path, flags, mode);
}

int plain_stat(const char *path, struct stat *info) {
  return stat(path, info);
}

int kind_error(const struct stat &info) {
  return S_ISREG(info.st_mode) ? 0 : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
}

} // namespace

int open_regular_file(const char *path, struct stat *info, regular_file_opener opener,
                      regular_file_status status) {
  if (!opener)
    opener = plain_open;
  if (!status)
    status = plain_stat;
  struct stat seen;
  if (status(path, &seen) != 0)
    return -1;
  if (int error = kind_error(seen)) {
    errno = error;
    return -1;
  }
  // The path may name something else by now: the open does not wait, and
  // what it opened is looked at again.
  const int descriptor = opener(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor < 0)
    return -1;
  int error = 0;
  if (fstat(descriptor, info) != 0)
    error = errno;
  else if ((error = kind_error(*info)) == 0 &&
           fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0)
    return descriptor;
  close(descriptor);
  // Set after close, which may change errno itself, so the caller sees the first failure.
  errno = error;
  return -1;
}
