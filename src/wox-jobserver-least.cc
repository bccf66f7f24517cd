/*
 * Parses MAKEFLAGS once, in the constructor, and leaves either active set or error_message filled.
 * A fifo is accepted by its name alone, a descriptor pair only when both are open.
 */
#include "wox-jobserver-least.h"

#include "portability/stdio-streams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

jobserver_client::jobserver_client() {
  const char *makeflags = std::getenv("MAKEFLAGS");
  if (!makeflags) {
    error_message = "jobserver is not available: %<MAKEFLAGS%> environment variable is unset";
    return;
  }
  static const char auth[] = "--jobserver-auth=";
  const char *found = nullptr;
  // The last occurrence wins when the option is repeated.
  for (const char *p = std::strstr(makeflags, auth); p; p = std::strstr(p + 1, auth))
    found = p;
  if (!found) {
    error_message =
        "jobserver is not available: %<--jobserver-auth=%> is not present in %<MAKEFLAGS%>";
    return;
  }
  const char *rest = found + sizeof auth - 1;
  if (std::strstr(rest, "fifo:") == rest) {
    const char *path = rest + 5;
    fifo_path.assign(path, std::strcspn(path, " "));
    active = true;
    return;
  }
  if (std::sscanf(rest, "%d,%d", &read_fd, &write_fd) == 2 && read_fd > 0 && write_fd > 0 &&
      descriptor_open_p(read_fd) && descriptor_open_p(write_fd)) {
    active = true;
    return;
  }
  error_message =
      "jobserver is not available: cannot access %<--jobserver-auth=%> file descriptors";
  // Negative or unreadable descriptors leave skipped_makeflags empty.
  if (read_fd < 0 && write_fd < 0)
    return;
  // MAKEFLAGS without the word that names the jobserver.
  skipped_makeflags = "MAKEFLAGS=";
  // Cuts from the option to the next blank: "j4 --jobserver-auth=3,4 -k" keeps "j4 " and " -k".
  skipped_makeflags.append(makeflags, size_t(found - makeflags));
  if (const char *blank = std::strchr(found, ' '))
    skipped_makeflags += blank;
}
