// Where the bodies of a spec text's brace groups end, and where the
// arguments of its spec function calls end.  A body runs to the ';' or '}'
// at its own level, arguments to the ')' that matches their '('; finding
// that end by reading ahead at every level would read a deeply nested text
// once per level, so the first read from a start also records the end of
// everything of its kind nested inside it.
#pragma once

#include <cstddef>

struct body_extent {
  const char *end; // the ';' or '}' that ends the body
  bool has_subst;  // "%*" at the body's own level
};

class body_ends {
public:
  body_ends();
  ~body_ends();
  body_ends(const body_ends &) = delete;
  body_ends &operator=(const body_ends &) = delete;

  // The extent of the body that starts at BODY in a text that ends at
  // TEXT_END; false when the body runs into the end of the text.
  bool find(const char *body, const char *text_end, body_extent *extent);
  // The ')' that matches the '(' at OPEN, before TEXT_END; null when
  // there is none.
  const char *find_close(const char *open, const char *text_end);

  // The recorded ends of one kind: this text's entries of a store shared
  // by every text under evaluation.  Texts being evaluated nest, so each
  // one's entries follow those of the text that is waiting for it.
  struct range {
    std::size_t base; // the first entry of this text
    std::size_t next; // the entry to try first
  };

private:
  void scan_body(const char *body, const char *text_end);
  void scan_parens(const char *open, const char *text_end);

  range m_bodies;
  range m_parens;
};
