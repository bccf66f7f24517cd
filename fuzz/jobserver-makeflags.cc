// MAKEFLAGS comes from whoever started the program: any value must give a
// client whose fields agree with each other.
#include "opts-jobserver.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string value(reinterpret_cast<const char *>(data), size);
  value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
  setenv("MAKEFLAGS", value.c_str(), 1);
  jobserver_client client;
  if (client.active != client.error_message.empty())
    __builtin_trap();
  if (client.active && !client.skipped_makeflags.empty())
    __builtin_trap();
  if (!client.skipped_makeflags.empty() &&
      (client.skipped_makeflags.compare(0, 10, "MAKEFLAGS=") != 0 ||
       client.skipped_makeflags.size() > value.size() + 10))
    __builtin_trap();
  return 0;
}
