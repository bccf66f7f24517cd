// The outputs of crash-reproduction runs are whatever the programs wrote:
// comparing any two must stay inside the chunks read, be symmetric, and
// find every file equal to itself.
#include "wox-crash-report.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string write_temporary(const uint8_t *data, size_t size) {
  char name[] = "/tmp/outputs-equal-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0)
    std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0)
      std::abort();
    done += size_t(n);
  }
  close(fd);
  return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first NUL byte separates the two files.
  size_t split = 0;
  while (split < size && data[split] != 0)
    split++;
  std::string a = write_temporary(data, split);
  std::string b =
      split < size ? write_temporary(data + split + 1, size - split - 1) : write_temporary(data, 0);
  bool ab = outputs_equal_ignoring_addresses(a.c_str(), b.c_str());
  bool ba = outputs_equal_ignoring_addresses(b.c_str(), a.c_str());
  if (ab != ba || !outputs_equal_ignoring_addresses(a.c_str(), a.c_str()))
    __builtin_trap();
  unlink(a.c_str());
  unlink(b.c_str());
  return 0;
}
