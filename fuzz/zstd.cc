// Zstandard frames come from outside (compressed debug sections): any
// input must decode or fail without touching memory outside its buffers.
// The first 4 bytes (little-endian) give the output size, capped at 16 MiB.
#include "backtrace/zstd.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  const size_t out_size =
      (data[0] | data[1] << 8 | data[2] << 16 | size_t(data[3]) << 24) & ((size_t(1) << 24) - 1);
  static const auto work = std::make_unique<framewalk::zstd_work>();
  std::vector<unsigned char> out(out_size);
  framewalk::decode_zstd(data + 4, size - 4, work.get(), out.data(), out_size);
  return 0;
}
