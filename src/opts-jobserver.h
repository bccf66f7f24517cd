// The client side of the make jobserver protocol, as MAKEFLAGS describes it.
#pragma once

#include <string>

class jobserver_client {
public:
  // Reads MAKEFLAGS and decides whether the jobserver can be used.
  jobserver_client();

  // Opens the named pipe (non-blocking) in that mode; marks the client
  // connected.
  void connect();
  void disconnect();
  // True when a token was read, false when none is available now.
  bool get_token();
  void return_token();

  // Why the jobserver cannot be used; empty when it can.
  std::string error_message;
  // "MAKEFLAGS=" and MAKEFLAGS without the jobserver word, to export when
  // the inherited descriptors turned out unusable; empty otherwise.
  std::string skipped_makeflags;
  int read_fd = -1;
  int write_fd = -1;
  std::string fifo_path;
  int fifo_fd = -1;
  bool active = false;
  bool connected = false;
};
