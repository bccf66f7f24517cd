// MD5 throughput over buffers of several sizes, aligned and not, and fed in
// small pieces.
#include "portability/md5.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<char> message(size_t size) {
  std::vector<char> bytes(size + 1);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = char(i * 31 + 7);
  return bytes;
}

void buffer(benchmark::State &state) {
  size_t size = size_t(state.range(0));
  size_t offset = size_t(state.range(1));
  std::vector<char> bytes = message(size);
  unsigned char digest[md5_digest_size];
  for (auto _ : state) {
    md5_of_buffer(bytes.data() + offset, size, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(buffer)->ArgsProduct({{64, 4096, 1 << 20}, {0, 1}});

void pieces(benchmark::State &state) {
  size_t piece = size_t(state.range(0));
  std::vector<char> bytes = message(1 << 16);
  unsigned char digest[md5_digest_size];
  for (auto _ : state) {
    md5_context context;
    md5_context_init(&context);
    for (size_t done = 0; done < bytes.size(); done += piece)
      md5_feed(bytes.data() + done, std::min(piece, bytes.size() - done), &context);
    md5_finish(&context, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(pieces)->Arg(1)->Arg(13)->Arg(100);

} // namespace
