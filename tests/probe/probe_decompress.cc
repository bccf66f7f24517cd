// Subcommands for the backtrace library's decoders: inflate, unzstd, unxz.
// Words and output: docs/probe.md, section "Backtrace library".
#include "probe.h"

#include "backtrace/backtrace.h"
#include "backtrace/expansion-bounds.h"
#include "backtrace/inflate.h"
#include "backtrace/memory.h"
#include "backtrace/xz.h"
#include "backtrace/zstd.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Decodes a compressed file into memory with the backtrace library and writes the raw bytes to
// standard output. inflate and unzstd share decode_sized, which takes the expected output size
// from the command line, checks it, allocates that much and hands the buffer to a lambda for the
// format. unxz goes its own way because its decoder supplies both the buffer and its size. A
// backtrace_state is created before each decoder runs, since allocation and decoding both take it.
void print_error(void *, const char *message, int errnum) {
  std::fprintf(stderr, "wox-probe: %s (error %d)\n", message, errnum);
}

// The whole file in one read: decoding is what these commands measure.
bool read_input(const char *path, std::vector<unsigned char> *bytes) {
  std::FILE *file = std::fopen(path, "rb");
  if (!file)
    return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  // Each step runs only if the one before succeeded, with -1 standing for a failed seek, so a file
  // that cannot seek is refused. An empty file reads successfully: the size is 0 and fread returns
  // the 0 asked for.
  const long size = ok ? std::ftell(file) : -1;
  ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(size_t(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
  }
  std::fclose(file);
  return ok;
}

bool parse_size(const char *word, size_t *size) {
  char *end = nullptr;
  // strtoull would skip blanks and accept a sign, turning -1 into the largest 64-bit value. The
  // first character must therefore be a digit, which also refuses an empty word.
  if (*word < '0' || *word > '9')
    return false;
  *size = size_t(std::strtoull(word, &end, 10));
  return *end == '\0';
}

int fail(const char *what, const char *path) {
  std::fprintf(stderr, "wox-probe: %s %s\n", what, path);
  return 1;
}

int write_output(const unsigned char *bytes, size_t size) {
  std::fwrite(bytes, 1, size, stdout);
  return 0;
}

// Runs DECODE(state, input, output) into SIZE bytes from the allocator;
// a SIZE the input cannot expand to (at most EXPANSION times) is refused
// before anything is allocated, as the library refuses such claims.
template <typename Decode>
int decode_sized(const char *name, std::span<char *const> args, uint64_t expansion, Decode decode) {
  size_t size = 0;
  if (args.size() != 2 || !parse_size(args[1], &size))
    return probe::usage_error(name);
  std::vector<unsigned char> input;
  if (!read_input(args[0], &input))
    return fail("cannot read", args[0]);
  // The bound depends on the input's length, so the file has to be read before the claim can be
  // judged.
  if (!framewalk::claim_within_bound(size, input.size(), expansion))
    return fail("cannot decompress", args[0]);
  backtrace_state *state = create_backtrace_state(nullptr, 0, print_error, nullptr);
  auto *output =
      static_cast<unsigned char *>(framewalk::block_alloc(state, size, print_error, nullptr));
  if (!output)
    return fail("cannot decompress", args[0]);
  // Null means success; any other result is the phrase that fail prints before the path, as in
  // "checksum mismatch in FILE".
  const char *failure = decode(state, input, output, size);
  if (failure)
    return fail(failure, args[0]);
  return write_output(output, size);
}

} // namespace

PROBE_COMMAND(inflate, "FILE SIZE") {
  return decode_sized(
      "inflate", args, framewalk::deflate_expansion,
      [](backtrace_state *state, const std::vector<unsigned char> &input, unsigned char *output,
         size_t size) -> const char * {
        auto *work = static_cast<framewalk::inflate_work *>(
            framewalk::block_alloc(state, framewalk::inflate_work_size, print_error, nullptr));
        if (!work || !framewalk::inflate_zlib(input.data(), input.size(), work, output, size))
          return "cannot decompress";
        // A zlib stream ends in a four-byte Adler-32 of the uncompressed data. In a 20-byte input
        // that is bytes 16 to 19; the length test keeps the pointer from falling before the
        // buffer.
        if (input.size() < 4 ||
            !framewalk::verify_adler32(input.data() + input.size() - 4, output, size))
          return "checksum mismatch in";
        return nullptr;
      });
}

PROBE_COMMAND(unzstd, "FILE SIZE") {
  return decode_sized("unzstd", args, framewalk::zstd_expansion,
                      [](backtrace_state *state, const std::vector<unsigned char> &input,
                         unsigned char *output, size_t size) -> const char * {
                        return framewalk::uncompress_zstd_buffer(state, input.data(), input.size(),
                                                                 print_error, nullptr, output, size)
                                   ? nullptr
                                   : "cannot decompress";
                      });
}

PROBE_COMMAND(unxz, "FILE") {
  if (args.size() != 1)
    return probe::usage_error("unxz");
  std::vector<unsigned char> input;
  if (!read_input(args[0], &input))
    return fail("cannot read", args[0]);
  backtrace_state *state = create_backtrace_state(nullptr, 0, print_error, nullptr);
  unsigned char *output = nullptr;
  size_t size = 0;
  if (!framewalk::uncompress_xz_buffer(state, input.data(), input.size(), print_error, nullptr,
                                       &output, &size))
    return fail("cannot decompress", args[0]);
  return write_output(output, size);
}
