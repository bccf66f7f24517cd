// Least form of the jobserver client until the option library's lands: it
// reads MAKEFLAGS and decides whether the jobserver is usable; the token
// operations, which the driver never calls, are not here.
#pragma once

#include <string>

struct jobserver_client {
  jobserver_client();

  std::string error_message;
  std::string skipped_makeflags;
  int read_fd = -1;
  int write_fd = -1;
  std::string fifo_path;
  bool active = false;
};
