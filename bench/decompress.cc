// Decoding throughput of the three decoders on one corpus, 20 MB of text,
// as gzip, zstd and xz compress it at their default levels, and xz also at
// -9e; beside each decoder, `gzip -d`, `zstd -d` or `xz -d` itself on the
// same files (its speed only: the output goes to /dev/null), with the user
// and system time of both; and the LZMA2 decoding loop alone.
#include "backtrace/backtrace.h"
#include "backtrace/inflate.h"
#include "backtrace/memory.h"
#include "backtrace/xz.h"
#include "backtrace/zstd.h"

#include "../tests/backtrace/stream-builders.h"
#include "process-times.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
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
  bytes gzip;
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
    out.gzip = output_of({"gzip", "-n", "-c"}, plain, dir);
    const bytes &gzip = out.gzip;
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

// The decoders' processor time, beside the peer tools' own: system time
// is mostly the page faults of fresh output.
using bench_times::processor_time;

// Decodes STREAM into the text's size with DECODE(input, size, work,
// output, output size) and a work table of type WORK. The output is mapped
// afresh for every decode, as a section's is, unless FRESH_OUTPUT is false:
// then one output, written before, serves every decode.
template <typename Work, typename Decode>
void decode_text(benchmark::State &state, const bytes &stream, Decode decode,
                 bool fresh_output = true) {
  if (stream.empty()) {
    state.SkipWithError("the compressor could not be run");
    return;
  }
  backtrace_state *bt = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  auto work = std::make_unique<Work>();
  std::vector<unsigned char> written(fresh_output ? 0 : text_size, 1);
  // Decodes once; COMPARE checks the bytes too (outside the timed loop).
  auto decode_once = [&](bool compare) {
    auto *out =
        fresh_output
            ? static_cast<unsigned char *>(framewalk::block_alloc(bt, text_size, nullptr, nullptr))
            : written.data();
    if (!out)
      return false;
    bool ok = decode(reinterpret_cast<const unsigned char *>(stream.data()), stream.size(),
                     work.get(), out, text_size) == 1;
    if (compare)
      ok = ok && std::equal(out, out + text_size, text().begin());
    if (fresh_output)
      framewalk::block_free(bt, out, text_size, nullptr, nullptr);
    return ok;
  };
  bool ok = decode_once(true);
  const processor_time time;
  for (auto _ : state)
    ok &= decode_once(false);
  time.report(state);
  report(state, ok);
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
  const processor_time time;
  for (auto _ : state)
    ok &= decode(false);
  time.report(state);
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
      },
      false);
}

// The peer tool (gzip, zstd or xz) decoding the same stream, read from a
// file and written to /dev/null, one thread: the processor time of the
// whole process (user and system, as the decoders' own benchmarks count
// processor time), which starts in about a millisecond.
void tool_text(benchmark::State &state, const char *tool, const bytes &stream) {
  char pattern[] = "/tmp/wox-bench-XXXXXX";
  if (stream.empty() || !mkdtemp(pattern)) {
    state.SkipWithError("the compressor could not be run");
    return;
  }
  const std::string dir = pattern;
  const std::string file = dir + "/text";
  std::ofstream(file, std::ios::binary).write(stream.data(), std::streamsize(stream.size()));
  std::vector<std::string> args = {tool, "-d", "-c"};
  if (std::string(tool) == "xz")
    args.push_back("-T1");
  args.push_back(file);
  const bool ok = bench_times::time_peer(state, args);
  std::filesystem::remove_all(dir);
  report(state, ok);
}

void gzip_tool_text(benchmark::State &state) {
  tool_text(state, "gzip", compressed().gzip);
}

void zstd_tool_text(benchmark::State &state) {
  tool_text(state, "zstd", compressed().zstd);
}

void xz_tool_text(benchmark::State &state, bytes compressed_text::*level) {
  tool_text(state, "xz", compressed().*level);
}

BENCHMARK(inflate_text)->Unit(benchmark::kMillisecond);
BENCHMARK(gzip_tool_text)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(zstd_text)->Unit(benchmark::kMillisecond);
BENCHMARK(zstd_tool_text)->UseManualTime()->Unit(benchmark::kMillisecond);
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
