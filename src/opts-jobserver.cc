// The make jobserver client.  It never reports anything itself; the driver
// only asks whether the jobserver is usable and what to export when not.
#include "opts-jobserver.h"

#include "diagnostic-core.h"
#include "portability/stdio-streams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char auth_word[] = "--jobserver-auth=";
constexpr char fifo_prefix[] = "fifo:";

} // namespace

jobserver_client::jobserver_client() {
  const char *makeflags = std::getenv("MAKEFLAGS");
  if (!makeflags) {
    error_message = "%<MAKEFLAGS%> environment variable is unset";
  } else {
    // Only the last occurrence counts: make appends, so it is the newest.
    const std::string flags = makeflags;
    const size_t found = flags.rfind(auth_word);
    if (found == std::string::npos) {
      error_message = "%<--jobserver-auth=%> is not present in %<MAKEFLAGS%>";
    } else {
      const char *rest = makeflags + found + sizeof auth_word - 1;
      if (std::strncmp(rest, fifo_prefix, sizeof fifo_prefix - 1) == 0) {
        const char *path = rest + sizeof fifo_prefix - 1;
        fifo_path.assign(path, std::strcspn(path, " "));
        active = true;
      } else if (std::sscanf(rest, "%d,%d", &read_fd, &write_fd) == 2 && read_fd > 0 &&
                 write_fd > 0 && descriptor_open_p(read_fd) && descriptor_open_p(write_fd)) {
        active = true;
      } else {
        error_message = "cannot access %<--jobserver-auth=%> file descriptors";
        if (read_fd >= 0 || write_fd >= 0) {
          // Only the word goes: the blanks on both sides of it stay.
          skipped_makeflags = "MAKEFLAGS=" + flags.substr(0, found);
          const size_t blank = flags.find(' ', found);
          if (blank != std::string::npos)
            skipped_makeflags += flags.substr(blank);
        }
      }
    }
  }
  if (!error_message.empty())
    error_message = "jobserver is not available: " + error_message;
}

void jobserver_client::connect() {
  if (!fifo_path.empty())
    fifo_fd = open(fifo_path.c_str(), O_RDWR | O_NONBLOCK);
  connected = true;
}

void jobserver_client::disconnect() {
  if (!fifo_path.empty()) {
    if (close(fifo_fd) != 0)
      internal_error("close failed");
    fifo_fd = -1;
  }
}

bool jobserver_client::get_token() {
  const int fd = fifo_path.empty() ? read_fd : fifo_fd;
  char token;
  for (;;) {
    const ssize_t got = read(fd, &token, 1);
    if (got == 1)
      return true;
    // A signal that arrives while waiting is no failure of the jobserver.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && errno == EAGAIN)
      return false;
    internal_error("failed to read a jobserver token");
  }
}

void jobserver_client::return_token() {
  const int fd = fifo_path.empty() ? write_fd : fifo_fd;
  const char token = 'G';
  ssize_t written;
  do
    written = write(fd, &token, 1);
  while (written < 0 && errno == EINTR);
  if (written != 1)
    internal_error("failed to return a jobserver token");
}
