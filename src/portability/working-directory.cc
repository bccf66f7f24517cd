/*
 * Finds the current directory on the first call and answers later ones from two statics, the path
 * or the error number of the failure.
 */
#include "portability/working-directory.h"

#include "portability/alloc-or-die.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *working_directory;
int working_directory_error;

bool pwd_names_current_directory_p(const char *pwd) {
  struct stat pwd_info, dot_info;
  return pwd && pwd[0] == '/' && stat(pwd, &pwd_info) == 0 && stat(".", &dot_info) == 0 &&
         pwd_info.st_dev == dot_info.st_dev && pwd_info.st_ino == dot_info.st_ino;
}

} // namespace

const char *get_working_directory() {
  if (working_directory)
    return working_directory;
  // Clears errno on a first call and brings the saved error back after a failure.
  errno = working_directory_error;
  if (working_directory_error)
    return nullptr;

  const char *pwd = getenv("PWD");
  if (pwd_names_current_directory_p(pwd)) {
    working_directory = pwd;
    return working_directory;
  }

  // ERANGE means the path did not fit, so the size doubles: 1025, 2050, 4100. Any other error is
  // final.
  for (size_t size = 1025;; size *= 2) {
    char *buffer = static_cast<char *>(malloc_or_die(size));
    if (getcwd(buffer, size)) {
      working_directory = buffer;
      return working_directory;
    }
    // Saved first, because free may change errno.
    int error = errno;
    std::free(buffer);
    if (error != ERANGE) {
      working_directory_error = error;
      errno = error;
      return nullptr;
    }
  }
}
