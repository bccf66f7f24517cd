// The traditional-mode state a reader carries: the output buffer, the
// overlay, and the text contexts of the replacements being scanned.
#pragma once

#include "libpreproc/traditional-internal.h"

#include "portability/alloc-or-die.h"

#include <cstring>
#include <string>
#include <vector>

struct trad_output {
  unsigned char *base = nullptr;
  unsigned char *limit = nullptr;
  unsigned char *cur = nullptr;
  // The line table's line where the current line began.
  location_t line = 0;

  std::size_t used() const { return std::size_t(cur - base); }
  // Room for N more bytes (and the 16 spare bytes the lexer may read
  // after an overlaid line): 3/2 of what the line then needs.
  void ensure(std::size_t n) {
    if (std::size_t(limit - cur) >= n + 17)
      return;
    const std::size_t used_bytes = used();
    const std::size_t size = (used_bytes + n + 17) * 3 / 2;
    base = static_cast<unsigned char *>(realloc_or_die(base, size));
    cur = base + used_bytes;
    limit = base + size;
  }
  void put(unsigned char c) {
    if (limit - cur <= 17)
      ensure(1);
    *cur++ = c;
  }
  void append(const unsigned char *text, std::size_t length) {
    ensure(length);
    std::memcpy(cur, text, length);
    cur += length;
  }
};

struct cpp_trad_state {
  trad_output out;
  // The buffer a directive line's output is overlaid on, and its fields.
  cpp_input_buffer *overlaid = nullptr;
  const unsigned char *saved_cursor = nullptr;
  unsigned char *saved_text_end = nullptr;
  const unsigned char *saved_line_start = nullptr;
  unsigned char *saved_next_line_start = nullptr;
  cpp_line_note *saved_notes = nullptr;
  std::uint32_t saved_next_note = 0;
  std::uint32_t saved_note_count = 0;
  cpp_line_note overlay_note{};
  bool in_expression = false;
  // Replacement text pushed while the current logical line is copied, and
  // whether the line was told that its budget ran out.
  std::size_t line_expansion_bytes = 0;
  bool budget_reported = false;
  bool directive_prepared = false;
  // The blocks of the body being defined, committed at its last block.
  std::vector<unsigned char> blocks;
};

cpp_trad_state &trad_state_of(cpp_preprocessor *reader);

// Pushes TEXT as a text context for NODE; the context owns OWNED (a pool
// block holding the text, or null) and releases it when popped.
void push_trad_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                    const unsigned char *text, std::size_t length, cpp_pool_buffer *owned);
// Whether the current line may expand one more macro: replacements feed
// on each other, so a few definitions can ask for text exponential in
// their number. Text has no tokens to count, so the expansion bound
// max_expansion_tokens counts the bytes of replacement text a line pushes;
// past it the rest of the line is left as written, after one error.
bool trad_expansion_allowed(cpp_preprocessor *reader);
inline bool trad_in_base_context(const cpp_preprocessor *reader) {
  return !reader->context || !reader->context->prev;
}
bool trad_recursive_macro_p(cpp_preprocessor *reader, cpp_identifier_node *node);

// Saves the output so far as the next block of MACRO's body, ending in
// parameter ARG_INDEX (0 ends the body), and restarts the output.
void save_trad_replacement_text(cpp_preprocessor *reader, cpp_macro_record *macro,
                                unsigned arg_index);

// A built-in macro's text at LOCATION.
std::string trad_builtin_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                              location_t location);
// A has-operator's text for the argument text ARGUMENT (what followed its
// '(' up to and including the ')').
std::string trad_has_operator_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                                   const std::string &argument, location_t location);
