// Stand-in for the preprocessor's converted-source reader; see the header.

#include "libpreproc/converted-source-fallback.h"

#include "portability/alloc-or-die.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A growing byte buffer owned by the caller of its functions.
struct byte_buffer {
  char *bytes = nullptr;
  std::size_t length = 0;
  std::size_t allocated = 0;

  void reserve(std::size_t n) {
    if (allocated - length >= n)
      return;
    std::size_t wanted = allocated ? allocated : 4096;
    while (wanted - length < n)
      wanted *= 2;
    bytes = static_cast<char *>(realloc_or_die(bytes, wanted));
    allocated = wanted;
  }
};

// Reads every byte of the file; false when it cannot be opened or read.
bool read_file(const char *path, byte_buffer &out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  // A regular file's size is a good first guess; pipes and devices grow the
  // buffer as they go.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(static_cast<std::size_t>(st.st_size) + 1);
  for (;;) {
    out.reserve(1);
    ssize_t n = read(fd, out.bytes + out.length, out.allocated - out.length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0)
      break;
    out.length += static_cast<std::size_t>(n);
  }
  close(fd);
  // An empty file still has a text, just an empty one.
  out.reserve(1);
  return true;
}

bool names_utf8(const char *charset) {
  return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
}

// Converts IN from CHARSET to UTF-8 into OUT; false when the host cannot
// convert from that set or the bytes are not valid in it.
bool convert_to_utf8(const char *charset, const byte_buffer &in, byte_buffer &out) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return false;
  char *inp = in.bytes;
  std::size_t inleft = in.length;
  out.reserve(in.length + in.length / 2 + 16);
  bool flushing = false;
  for (;;) {
    char *outp = out.bytes + out.length;
    std::size_t outleft = out.allocated - out.length;
    std::size_t r = flushing ? iconv(cd, nullptr, nullptr, &outp, &outleft)
                             : iconv(cd, &inp, &inleft, &outp, &outleft);
    out.length = static_cast<std::size_t>(outp - out.bytes);
    if (r != static_cast<std::size_t>(-1)) {
      if (flushing)
        break;
      flushing = true;
      continue;
    }
    if (errno != E2BIG) {
      iconv_close(cd);
      return false;
    }
    out.reserve(out.allocated);
  }
  iconv_close(cd);
  out.reserve(1);
  return true;
}

} // namespace

cpp_converted_source cpp_read_converted_source(const char *path, const char *input_charset) {
  cpp_converted_source result = {nullptr, nullptr, 0};
  byte_buffer raw;
  if (!read_file(path, raw)) {
    free(raw.bytes);
    return result;
  }
  byte_buffer text;
  if (!input_charset || names_utf8(input_charset)) {
    text = raw;
  } else {
    bool ok = convert_to_utf8(input_charset, raw, text);
    free(raw.bytes);
    if (!ok) {
      free(text.bytes);
      return result;
    }
  }
  int bom = cpp_utf8_bom_length(reinterpret_cast<unsigned char *>(text.bytes), text.length);
  result.to_free = text.bytes;
  result.data = text.bytes + bom;
  result.len = text.length - static_cast<std::size_t>(bom);
  return result;
}

int cpp_utf8_bom_length(const unsigned char *data, std::size_t length) {
  if (length > 2 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
    return 3;
  return 0;
}
