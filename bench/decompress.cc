// Decoding throughput of the three decoders on one corpus, 20 MB of text,
// as gzip, zstd and xz compress it at their default levels, and xz also at
// -9e; beside our xz decoder, `xz -d` itself on the same files (its speed
// only: the output goes to /dev/null), and the LZMA2 decoding loop alone.
#include "backtrace/backtrace.h"
#include "backtrace/inflate.h"
#include "backtrace/memory.h"
#include "backtrace/xz.h"
#include "backtrace/zstd.h"

#include "../tests/backtrace/stream-builders.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

using backtrace_test::bytes;

constexpr size_t text_size = 20 << 20;

// Words and numbers in lines, as debug strings and source text look.
const bytes &text() {
  static const bytes made = [] {
    static const char *words[] = {
        "static",     "const", "unsigned", "return", "frame", "backtrace_state",
        "debug_info", "line",  "(",        ")",      "{",     "}",
        ";",          "int",   "size_t",   "->",     "::",    "template"};
    std::mt19937 random(42);
    bytes out;
    out.reserve(text_size + 64);
    while (out.size() < text_size) {
      out += words[random() % std::size(words)];
      out += random() % 8 ? " " : "\n";
      if (random() % 16 == 0)
        out += std::to_string(random() % 100000);
    }
    out.resize(text_size);
    return out;
  }();
  return made;
}

bool run(std::vector<std::string> argv) {
  std::vector<char *> args;
  for (std::string &arg : argv)
    args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  return posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs ARGV with the file at INPUT as its standard input and gives its
// standard output.
bytes output_of(std::vector<std::string> argv, const std::string &input, const std::string &dir) {
  const std::string out = dir + "/out";
  std::vector<std::string> shell = {"sh", "-c",  "in=$1 out=$2; shift 2; \"$@\" <\"$in\" >\"$out\"",
                                    "sh", input, out};
  shell.insert(shell.end(), argv.begin(), argv.end());
  if (!run(shell))
    return {};
  std::ifstream in(out, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), {});
}

// The text as the tools compress it at their default levels: gzip's
// DEFLATE data framed as a zlib stream (a 2-byte header, and the Adler-32
// of the text after it), and the zstd and xz files as they are.
struct compressed_text {
  bytes zlib;
  bytes zstd;
  bytes xz;
  bytes xz9e;
};

const compressed_text &compressed() {
  static const compressed_text made = [] {
    compressed_text out;
    char pattern[] = "/tmp/wox-bench-XXXXXX";
    if (!mkdtemp(pattern))
      return out;
    const std::string dir = pattern;
    const std::string plain = dir + "/text";
    std::ofstream(plain, std::ios::binary).write(text().data(), std::streamsize(text().size()));
    const bytes gzip = output_of({"gzip", "-n", "-c"}, plain, dir);
    if (gzip.size() > 18)
      out.zlib = bytes("\x78\x9c", 2) + gzip.substr(10, gzip.size() - 18) +
                 backtrace_test::big_endian(backtrace_test::adler32_of(text()), 4);
    // zstd reads the file itself, so that the frame states its size.
    out.zstd = output_of({"zstd", "-q", "-c", plain}, "/dev/null", dir);
    out.xz = output_of({"xz", "-T1", "-c"}, plain, dir);
    out.xz9e = output_of({"xz", "-T1", "-9e", "-c"}, plain, dir);
    std::filesystem::remove_all(dir);
    return out;
  }();
  return made;
}

void report(benchmark::State &state, bool ok) {
  if (!ok)
    state.SkipWithError("decoding failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text_size));
}

// Decodes STREAM into the text's size with DECODE(input, size, work,
// output, output size) and a work table of type WORK.
template <typename Work, typename Decode>
void decode_text(benchmark::State &state, const bytes &stream, Decode decode) {
  if (stream.empty()) {
    state.SkipWithError("the compressor could not be run");
    return;
  }
  auto work = std::make_unique<Work>();
  std::vector<unsigned char> out(text_size);
  bool ok = true;
  for (auto _ : state)
    ok &= decode(reinterpret_cast<const unsigned char *>(stream.data()), stream.size(), work.get(),
                 out.data(), out.size()) == 1;
  report(state, ok && bytes(out.begin(), out.end()) == text());
}

void inflate_text(benchmark::State &state) {
  decode_text<framewalk::inflate_work>(state, compressed().zlib, framewalk::inflate_zlib);
}

void zstd_text(benchmark::State &state) {
  decode_text<framewalk::zstd_work>(state, compressed().zstd, framewalk::decode_zstd);
}

void xz_text(benchmark::State &state, bytes compressed_text::*level) {
  const bytes &stream = compressed().*level;
  if (stream.empty()) {
    state.SkipWithError("the compressor could not be run");
    return;
  }
  backtrace_state *bt = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  // Decodes once; COMPARE checks the bytes too (outside the timed loop).
  auto decode = [&](bool compare) {
    unsigned char *out = nullptr;
    size_t size = 0;
    const bool decoded =
        framewalk::decode_xz(bt, reinterpret_cast<const unsigned char *>(stream.data()),
                             stream.size(), nullptr, nullptr, &out, &size) == 1 &&
        size == text_size && (!compare || std::equal(out, out + size, text().begin()));
    if (out)
      framewalk::block_free(bt, out, size, nullptr, nullptr);
    return decoded;
  };
  bool ok = decode(true);
  for (auto _ : state)
    ok &= decode(false);
  report(state, ok);
}

// The LZMA2 data of the same stream's one block alone, into an output
// written before: the decoding loop without mapping the output, checking
// the container or computing the check.
void lzma2_text(benchmark::State &state, bytes compressed_text::*level) {
  const bytes &stream = compressed().*level;
  // The block header follows the 12-byte stream header; its first byte
  // gives its size in 4-byte units, less one.
  const size_t data = stream.size() > 12 ? 12 + (size_t(uint8_t(stream[12])) + 1) * 4 : 0;
  decode_text<std::array<uint16_t, framewalk::lzma_probabilities_size / 2>>(
      state, data < stream.size() ? stream.substr(data) : bytes(),
      [](const unsigned char *input, size_t size, auto *probabilities, unsigned char *out,
         size_t out_size) {
        return int(framewalk::decode_lzma2(input, size, probabilities->data(), out, out_size) != 0);
      });
}

// `xz -d` on the same stream, read from a file and written to /dev/null,
// one thread: the processor time of the whole process (user and system,
// as the decoders' own benchmarks count processor time), which starts in
// about a millisecond.
void xz_tool_text(benchmark::State &state, bytes compressed_text::*level) {
  const bytes &stream = compressed().*level;
  char pattern[] = "/tmp/wox-bench-XXXXXX";
  if (stream.empty() || !mkdtemp(pattern)) {
    state.SkipWithError("the compressor could not be run");
    return;
  }
  const std::string dir = pattern;
  const std::string file = dir + "/text.xz";
  std::ofstream(file, std::ios::binary).write(stream.data(), std::streamsize(stream.size()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string args[] = {"xz", "-d", "-T1", "-c", file};
  char *argv[] = {args[0].data(), args[1].data(), args[2].data(),
                  args[3].data(), args[4].data(), nullptr};
  bool ok = true;
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    ok &= posix_spawnp(&pid, "xz", &actions, nullptr, argv, environ) == 0 &&
          wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + 1e-6 * t.tv_usec; };
    state.SetIterationTime(seconds(usage.ru_utime) + seconds(usage.ru_stime));
  }
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::remove_all(dir);
  report(state, ok);
}

BENCHMARK(inflate_text)->Unit(benchmark::kMillisecond);
BENCHMARK(zstd_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(xz_text, level6, &compressed_text::xz)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lzma2_text, level6, &compressed_text::xz)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(xz_tool_text, level6, &compressed_text::xz)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(xz_text, level9e, &compressed_text::xz9e)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lzma2_text, level9e, &compressed_text::xz9e)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(xz_tool_text, level9e, &compressed_text::xz9e)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
