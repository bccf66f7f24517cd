// A text that its holder may or may not own: labels, option names and URLs
// are sometimes literals and sometimes built on the heap, and the receiver
// must know whether to free them.
#pragma once

#include <cstdlib>

class maybe_owned_text {
public:
  maybe_owned_text() : m_text(nullptr), m_owned(false) {}
  static maybe_owned_text borrowed(const char *text) { return maybe_owned_text(text, false); }
  // TEXT comes from malloc and is freed with free.
  static maybe_owned_text owned(char *text) { return maybe_owned_text(text, true); }

  maybe_owned_text(maybe_owned_text &&other) : m_text(other.m_text), m_owned(other.m_owned) {
    other.m_text = nullptr;
    other.m_owned = false;
  }
  maybe_owned_text &operator=(maybe_owned_text &&other) {
    if (this != &other) {
      reset();
      m_text = other.m_text;
      m_owned = other.m_owned;
      other.m_text = nullptr;
      other.m_owned = false;
    }
    return *this;
  }
  maybe_owned_text(const maybe_owned_text &) = delete;
  maybe_owned_text &operator=(const maybe_owned_text &) = delete;
  ~maybe_owned_text() { reset(); }

  const char *get() const { return m_text; }
  bool is_owned() const { return m_owned; }

  // Frees an owned text and makes the value empty.
  void reset() {
    if (m_owned)
      free(const_cast<char *>(m_text));
    m_text = nullptr;
    m_owned = false;
  }

private:
  maybe_owned_text(const char *text, bool owned) : m_text(text), m_owned(owned) {}

  const char *m_text;
  bool m_owned;
};
