// A non-owning view of a byte string, which may hold NUL bytes. A slice with
// null data and a non-zero size is invalid; the default slice is empty and
// valid.
#pragma once

#include <cstdint>

class string_slice {
public:
  constexpr string_slice() = default;
  constexpr string_slice(const char *data, uint32_t size) : m_data(data), m_size(size) {}
  // The slice of a NUL-terminated string, without the terminator.
  string_slice(const char *text);

  // Null data with every bit of the size set.
  static constexpr string_slice invalid() { return string_slice(nullptr, UINT32_MAX); }

  bool is_valid() const { return m_data || m_size == 0; }
  uint32_t size() const { return m_size; }
  const char *data() const { return m_data; }
  const char *begin() const;
  const char *end() const;

  // The text of SOURCE up to the first byte that is one of DELIMITERS;
  // SOURCE becomes the rest after that byte, or invalid when no delimiter
  // is left. Callers stop once SOURCE is invalid.
  static string_slice tokenize(string_slice &source, string_slice delimiters);
  // -1, 0 or 1, comparing bytes as unsigned; a proper prefix is smaller.
  static int strcmp(string_slice a, string_slice b);
  // Without leading and trailing white space.
  string_slice strip() const;

private:
  const char *m_data = nullptr;
  uint32_t m_size = 0;
};

inline bool operator==(string_slice a, string_slice b) {
  return string_slice::strcmp(a, b) == 0;
}
inline bool operator!=(string_slice a, string_slice b) {
  return !(a == b);
}
inline bool operator==(string_slice a, const char *b) {
  return a == string_slice(b);
}
inline bool operator!=(string_slice a, const char *b) {
  return !(a == b);
}
