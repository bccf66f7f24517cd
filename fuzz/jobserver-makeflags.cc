// MAKEFLAGS comes from whoever started the program: any value must give a
// client whose fields agree with each other.
#include "opts-jobserver.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The environment entry the client reads.  setenv would copy every value
// and keep each one it replaced, so the memory of a long run would grow
// with the number of inputs; putenv takes this buffer itself instead.
std::string makeflags_entry;

void put_makeflags(const std::string &value) {
  // Out of the environment before the buffer changes, so that the
  // environment never points at freed memory.
  unsetenv("MAKEFLAGS");
  makeflags_entry.assign("MAKEFLAGS=").append(value);
  putenv(makeflags_entry.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string value(reinterpret_cast<const char *>(data), size);
  value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
  put_makeflags(value);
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
