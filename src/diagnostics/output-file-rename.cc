// Writing a regular output file through a new file renamed over it, so
// that a run stopped midway (a signal, a crash, a full disk) leaves the
// name with the file the output emptied or with its whole text.
#include "diagnostics/output-file.h"

#include "portability/alloc-or-die.h"
#include "portability/temp-files.h"
#include "wox-assert.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace diagnostics {

namespace {

struct new_file_request {
  const char *target;
  int descriptor;
};

// Makes an empty file beside REQUEST's target, named after it, with the
// mode a newly created output gets; its heap name, or null.
char *make_new_file_beside(const void *context) {
  auto *request = static_cast<new_file_request *>(const_cast<void *>(context));
  const char *slash = std::strrchr(request->target, '/');
  wox_assert(slash);
  const int folder_length = int(slash + 1 - request->target);
  // ".BASE.XXXXXX" must fit the longest name the folder takes, or the text
  // would go directly under a name as long as that; the base is cut.
  const std::string folder(request->target, size_t(folder_length));
  const long name_max = pathconf(folder.c_str(), _PC_NAME_MAX);
  const size_t fitting = size_t(name_max > 8 ? name_max : NAME_MAX) - std::strlen("..XXXXXX");
  const int base_length = int(std::min(std::strlen(slash + 1), fitting));
  char *name =
      asprintf_or_die("%.*s.%.*s.XXXXXX", folder_length, request->target, base_length, slash + 1);
  const int fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) {
    std::free(name);
    return nullptr;
  }
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) {
    close(fd);
    unlink(name);
    std::free(name);
    return nullptr;
  }
  request->descriptor = fd;
  return name;
}

} // namespace

bool output_file::write_to_new_file() {
  wox_assert(!m_new_name);
  struct stat st;
  if (!m_stream || !m_owned || fstat(fileno(m_stream), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  // The file the name leads to now, through every symbolic link: an output
  // this one replaced may have put a new file there since it was opened.
  char *target = realpath(m_filename, nullptr);
  struct stat named;
  if (!target || stat(target, &named) != 0 || !S_ISREG(named.st_mode)) {
    std::free(target);
    return false;
  }
  new_file_request request = {target, -1};
  char *new_name = make_owned_temp_file(make_new_file_beside, &request);
  FILE *stream = new_name ? fdopen(request.descriptor, "w") : nullptr;
  if (!stream) {
    if (new_name) {
      close(request.descriptor);
      remove_owned_temp_file(new_name);
    }
    std::free(new_name);
    std::free(target);
    return false;
  }
  m_replaced_stream = std::exchange(m_stream, stream);
  m_new_name = new_name;
  m_target_name = target;
  return true;
}

int output_file::settle_new_file(int error) {
  wox_assert(m_new_name && m_replaced_stream);
  if (!error && rename(m_new_name, m_target_name) != 0)
    error = errno;
  if (error)
    remove_owned_temp_file(m_new_name);
  else
    forget_owned_temp_file(m_new_name);
  std::free(std::exchange(m_new_name, nullptr));
  std::free(std::exchange(m_target_name, nullptr));
  std::fclose(std::exchange(m_replaced_stream, nullptr));
  return error;
}

} // namespace diagnostics
