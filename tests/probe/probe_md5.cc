// The md5 subcommand: digests of a file through the stream, buffer and
// piecewise forms.
#include "probe.h"

#include "portability/md5.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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

// Reads the rest of the stream; false on a read error.
bool read_all(FILE *file, std::string &data) {
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    data.append(chunk, n);
  return !std::ferror(file);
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
    std::string data;
    read_error = !read_all(file, data);
    // Room to place the data at the asked distance from a 16-byte boundary.
    std::vector<char> room(data.size() + 32);
    uintptr_t base = (reinterpret_cast<uintptr_t>(room.data()) + 15) & ~uintptr_t(15);
    char *placed = reinterpret_cast<char *>(base) + (offset < 0 ? 0 : offset);
    std::memcpy(placed, data.data(), data.size());
    if (buffer) {
      md5_of_buffer(placed, data.size(), digest);
    } else {
      md5_context context;
      md5_context_init(&context);
      size_t done = 0;
      for (size_t k = 0; done < data.size(); k = (k + 1) % pieces.size()) {
        size_t piece = std::min(pieces[k], data.size() - done);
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
