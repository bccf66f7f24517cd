/*
 * Cuts, compares and trims byte ranges without copying, so each resulting slice points into the
 * caller's text and lasts only as long as that text.
 */
#include "string-slice.h"

#include "portability/char-classes.h"
#include "wox-assert.h"

#include <cstring>

string_slice::string_slice(const char *text) : m_data(text), m_size(uint32_t(std::strlen(text))) {}

const char *string_slice::begin() const {
  wox_assert(is_valid());
  return m_data;
}

const char *string_slice::end() const {
  wox_assert(is_valid());
  return m_data + m_size;
}

string_slice string_slice::tokenize(string_slice &source, string_slice delimiters) {
  const char *delimiter_bytes = delimiters.begin();
  const char *start = source.begin();
  // A default slice yields one empty token and ends the walk.
  if (!start) {
    source = invalid();
    return string_slice();
  }
  for (uint32_t i = 0; delimiters.m_size && i < source.m_size; i++)
    if (std::memchr(delimiter_bytes, start[i], delimiters.m_size)) {
      string_slice token(start, i);
      // With "," as delimiter, "a," gives "a", then an empty but valid rest, which yields one last
      // empty token before the source turns invalid.
      source = string_slice(start + i + 1, source.m_size - i - 1);
      return token;
    }
  string_slice token = source;
  source = invalid();
  return token;
}

int string_slice::strcmp(string_slice a, string_slice b) {
  const uint32_t common = a.m_size < b.m_size ? a.m_size : b.m_size;
  // An empty slice may have null data, which memcmp must not receive.
  if (common) {
    // memcmp compares as unsigned bytes.
    const int r = std::memcmp(a.m_data, b.m_data, common);
    if (r != 0)
      return r < 0 ? -1 : 1;
  }
  if (a.m_size == b.m_size)
    return 0;
  return a.m_size < b.m_size ? -1 : 1;
}

string_slice string_slice::strip() const {
  const char *start = begin();
  if (!start)
    return string_slice();
  const char *finish = start + m_size;
  while (start < finish && is_space_char(*start))
    start++;
  // For all-blank text, start has already reached finish, leaving an empty slice.
  while (finish > start && is_space_char(finish[-1]))
    finish--;
  return string_slice(start, uint32_t(finish - start));
}
