// MD5 throughput over buffers of several sizes, aligned and not, and fed in
// small pieces; and over a file of 200 MB of random bytes through the
// stream, beside `md5sum` on the same file (its speed only: its output goes
// to /dev/null), with the user and system time of both.
#include "portability/md5.h"

#include "process-times.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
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

constexpr size_t file_size = 200'000'000;

// The random file, written once into a directory of its own, which goes
// when the program ends.
const std::string &random_file() {
  static const std::string path = [] {
    char pattern[] = "/tmp/wox-bench-XXXXXX";
    if (!mkdtemp(pattern))
      return std::string();
    static std::string dir = pattern;
    std::atexit([] { std::filesystem::remove_all(dir); });
    std::mt19937_64 random(42);
    std::vector<uint64_t> chunk(1 << 16);
    std::ofstream out(dir + "/random", std::ios::binary);
    for (size_t written = 0; written < file_size;) {
      for (uint64_t &word : chunk)
        word = random();
      const size_t n = std::min(chunk.size() * sizeof(uint64_t), file_size - written);
      out.write(reinterpret_cast<const char *>(chunk.data()), std::streamsize(n));
      written += n;
    }
    return out ? dir + "/random" : std::string();
  }();
  return path;
}

// Each iteration's time is its processor time, as md5sum's is.
void stream_file(benchmark::State &state) {
  const std::string &path = random_file();
  bool ok = !path.empty();
  unsigned char digest[md5_digest_size];
  for (auto _ : state) {
    const bench_times::processor_time time;
    FILE *file = ok ? std::fopen(path.c_str(), "rb") : nullptr;
    ok = file && md5_of_stream(file, digest) == 0;
    if (file)
      std::fclose(file);
    benchmark::DoNotOptimize(digest);
    state.SetIterationTime(time.report(state));
  }
  if (!ok)
    state.SkipWithError("the file could not be read");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file_size));
}
BENCHMARK(stream_file)->UseManualTime()->Unit(benchmark::kMillisecond);

void md5sum_file(benchmark::State &state) {
  const std::string &path = random_file();
  if (path.empty() || !bench_times::time_peer(state, {"md5sum", path}))
    state.SkipWithError("md5sum could not be run");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file_size));
}
BENCHMARK(md5sum_file)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
