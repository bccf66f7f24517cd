// Where the bodies of a spec text's brace groups end.  A body runs to the
// ';' or '}' at its own level; finding that end by reading ahead at every
// level would read a deeply nested text once per level, so the first read
// of a body also records the end of every body nested inside it.
#pragma once

#include <unordered_map>
#include <vector>

struct body_extent {
  const char *end; // the ';' or '}' that ends the body
  bool has_subst;  // "%*" at the body's own level
};

class body_ends {
public:
  // The extent of the body that starts at BODY in a text that ends at
  // TEXT_END; false when the body runs into the end of the text.
  bool find(const char *body, const char *text_end, body_extent *extent);

private:
  void scan(const char *body, const char *text_end);

  std::unordered_map<const char *, body_extent> m_known;
  // Scratch of scan, kept to reuse its storage.
  struct open_body {
    const char *start;
    int depth;
  };
  std::vector<open_body> m_open;
  std::vector<const char *> m_last_subst;
};
