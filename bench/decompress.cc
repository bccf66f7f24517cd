// Decoding throughput of the three decoders on 20 MB of text: zlib and
// Zstandard streams as objcopy writes them into compressed debug sections,
// and xz as the tests' LZMA2 writer produces it.
#include "backtrace/backtrace.h"
#include "backtrace/inflate.h"
#include "backtrace/memory.h"
#include "backtrace/xz.h"
#include "backtrace/zstd.h"

#include "../tests/backtrace/stream-builders.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// PIECE as objcopy compresses a debug section of it (MODE "zlib" or
// "zstd"): the stream after the 24-byte compression header.
bytes objcopy_stream(const bytes &piece, const char *mode) {
  char pattern[] = "/tmp/wox-bench-XXXXXX";
  if (!mkdtemp(pattern))
    return {};
  const std::string dir = pattern;
  const std::string plain = dir + "/text";
  const std::string object = dir + "/text.o";
  const std::string compressed = dir + "/compressed.o";
  std::ofstream(plain, std::ios::binary).write(piece.data(), std::streamsize(piece.size()));
  bytes stream;
  if (run({"objcopy", "-I", "binary", "-O", "elf64-x86-64", "--rename-section",
           ".data=.debug_str,contents,readonly", plain, object}) &&
      run({"objcopy", std::string("--compress-debug-sections=") + mode, object, compressed})) {
    const auto sections = backtrace_test::read_elf_sections(compressed);
    const auto it = sections.find(".debug_str");
    if (it != sections.end() && it->second.contents.size() > 24)
      stream = it->second.contents.substr(24);
  }
  std::filesystem::remove_all(dir);
  return stream;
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
    state.SkipWithError("objcopy could not compress");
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
  static const bytes stream = objcopy_stream(text(), "zlib");
  decode_text<framewalk::inflate_work>(state, stream, framewalk::inflate_zlib);
}

void zstd_text(benchmark::State &state) {
  static const bytes stream = objcopy_stream(text(), "zstd");
  decode_text<framewalk::zstd_work>(state, stream, framewalk::decode_zstd);
}

void xz_text(benchmark::State &state) {
  static const bytes stream =
      backtrace_test::xz_stream(backtrace_test::lzma2_lzma_chunks(text(), 93), text(), 1);
  backtrace_state *bt = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  bool ok = true;
  for (auto _ : state) {
    unsigned char *out = nullptr;
    size_t size = 0;
    ok &= framewalk::decode_xz(bt, reinterpret_cast<const unsigned char *>(stream.data()),
                               stream.size(), nullptr, nullptr, &out, &size) == 1 &&
          size == text_size;
    if (out)
      framewalk::block_free(bt, out, size, nullptr, nullptr);
  }
  report(state, ok);
}

BENCHMARK(inflate_text)->Unit(benchmark::kMillisecond);
BENCHMARK(zstd_text)->Unit(benchmark::kMillisecond);
BENCHMARK(xz_text)->Unit(benchmark::kMillisecond);

} // namespace
