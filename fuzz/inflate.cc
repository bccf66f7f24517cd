// zlib streams come from outside (compressed debug sections): any input
// must inflate or fail without touching memory outside its buffers. The
// first 4 bytes (little-endian) give the output size, capped at 16 MiB.
#include "backtrace/inflate.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  const size_t out_size =
      (data[0] | data[1] << 8 | data[2] << 16 | size_t(data[3]) << 24) & ((size_t(1) << 24) - 1);
  static framewalk::inflate_work work;
  std::vector<unsigned char> out(out_size);
  if (framewalk::inflate_zlib(data + 4, size - 4, &work, out.data(), out_size) && size >= 8)
    framewalk::verify_adler32(data + size - 4, out.data(), out_size);
  return 0;
}
