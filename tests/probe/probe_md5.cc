// The md5 subcommand: digests of a file through the stream, buffer and
// piecewise forms.
#include "probe.h"

#include "portability/md5.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

// Parses "N,N,..." of positive sizes; false on anything else.
bool parse_pieces(const char *text, std::vector<size_t> &pieces) {
  while (*text) {
    char *end;
    errno = 0;
    unsigned long long n = std::strtoull(text, &end, 10);
    if (end == text || *text == '-' || *text == '+' || errno != 0 || n == 0)
      return false;
    pieces.push_back(size_t(n));
    text = end;
    if (*text == ',' && text[1])
      ++text;
    else if (*text)
      return false;
  }
  return !pieces.empty();
}

// The rest of a stream in memory, SHIFT (0 to 3) bytes past a 16-byte
// boundary. The room is left uninitialised: the read fills what is used.
struct placed_bytes {
  std::unique_ptr<char[]> room;
  char *start = nullptr;
  size_t size = 0;

  const char *data() const { return start; }
};

// Reads the rest of FILE straight into its place, in one pass: into room
// of the file's size when it is a regular file, and otherwise into room
// that doubles as it fills. False on a read error.
bool read_placed(FILE *file, int shift, placed_bytes &out) {
  // Room for the alignment, and one byte past a regular file's end so that
  // the read that fills it also finds the end.
  constexpr size_t slack = 15 + 3 + 1;
  size_t capacity = size_t(1) << 16;
  struct stat status;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
    capacity = size_t(status.st_size);
  for (;;) {
    std::unique_ptr<char[]> room(new char[capacity + slack]);
    const auto address = reinterpret_cast<uintptr_t>(room.get());
    char *start = room.get() + (((address + 15) & ~uintptr_t(15)) - address) + shift;
    if (out.size)
      std::memcpy(start, out.start, out.size);
    out.room = std::move(room);
    out.start = start;
    const size_t space = capacity + 1 - out.size;
    const size_t n = std::fread(out.start + out.size, 1, space, file);
    out.size += n;
    if (n < space)
      return !std::ferror(file);
    capacity *= 2;
  }
}

} // namespace

PROBE_COMMAND(md5, "[--buffer | --pieces=N,N,...] [--offset=K] FILE|-") {
  bool buffer = false;
  std::vector<size_t> pieces;
  int offset = -1;
  size_t i = 0;
  for (; i + 1 < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--buffer" && !buffer) {
      buffer = true;
    } else if (arg.starts_with("--pieces=") && pieces.empty()) {
      if (!parse_pieces(args[i] + 9, pieces))
        return probe::usage_error("md5");
    } else if (arg.size() == 10 && arg.starts_with("--offset=") && offset < 0 && arg[9] >= '0' &&
               arg[9] <= '3') {
      offset = arg[9] - '0';
    } else {
      return probe::usage_error("md5");
    }
  }
  bool in_memory = buffer || !pieces.empty();
  if (i + 1 != args.size() || (buffer && !pieces.empty()) || (offset >= 0 && !in_memory))
    return probe::usage_error("md5");

  const char *name = args[i];
  bool standard_input = std::strcmp(name, "-") == 0;
  FILE *file = standard_input ? stdin : std::fopen(name, "rb");
  if (!file) {
    std::fprintf(stderr, "wox-probe: %s: %s\n", name, std::strerror(errno));
    return 1;
  }
  unsigned char digest[md5_digest_size];
  bool read_error;
  if (!in_memory) {
    read_error = md5_of_stream(file, digest) != 0;
  } else {
    placed_bytes data;
    read_error = !read_placed(file, offset < 0 ? 0 : offset, data);
    const char *placed = data.data();
    if (buffer) {
      md5_of_buffer(placed, data.size, digest);
    } else {
      md5_context context;
      md5_context_init(&context);
      size_t done = 0;
      for (size_t k = 0; done < data.size; k = (k + 1) % pieces.size()) {
        size_t piece = std::min(pieces[k], data.size - done);
        md5_feed(placed + done, piece, &context);
        done += piece;
      }
      md5_finish(&context, digest);
    }
  }
  if (!standard_input)
    std::fclose(file);
  if (read_error) {
    std::fprintf(stderr, "wox-probe: %s: read error\n", name);
    return 1;
  }
  for (unsigned char byte : digest)
    std::printf("%02x", byte);
  std::printf("\n");
  return 0;
}
