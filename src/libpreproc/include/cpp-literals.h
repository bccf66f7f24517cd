// Literal values: universal character names and named escapes, the
// characters identifiers may hold, the interpretation of string literals
// and character constants into the target's execution character sets, and
// the source range of every byte of an interpreted string.
#pragma once

#include "libpreproc/include/cpp-token.h"
#include "libpreproc/include/line-map.h"

#include <cstdint>

struct cpp_preprocessor;
struct cpp_identifier_node;

// An interpreted string: LEN bytes including the terminating NUL code
// unit, in a heap block the caller frees.
struct cpp_byte_string {
  std::uint32_t len;
  unsigned char *text;
};

// What the lexer keeps per identifier to tell whether it is normalised.
// LEVEL only rises: 0 normalised, 1 NFC but not NFKC, 2 and 3 not NFC.
struct cpp_normalization_state {
  std::uint32_t previous;
  unsigned char previous_class;
  int level;
};

// The source ranges of the bytes of an interpreted string.
class cpp_substring_range_list {
public:
  cpp_substring_range_list() = default;
  ~cpp_substring_range_list();
  cpp_substring_range_list(const cpp_substring_range_list &) = delete;
  cpp_substring_range_list &operator=(const cpp_substring_range_list &) = delete;

  void add_range(location_extent range);
  // Adds COUNT ranges, each ending at FINISH with its start at FINISH too.
  void add_n_ranges(unsigned count, const location_extent &range);
  unsigned count() const { return m_count; }
  const location_extent &operator[](unsigned i) const { return m_ranges[i]; }

private:
  location_extent *m_ranges = nullptr;
  unsigned m_count = 0;
  unsigned m_allocated = 0;
};

// Hands out the locations of a string token's bytes in turn.
class cpp_literal_location_reader {
public:
  // For a token whose source range is SPELLING_RANGE in TABLE; the start's
  // spelling location must lie in an ordinary map.
  cpp_literal_location_reader(line_map_table *table, location_extent spelling_range);
  // A reader that starts at LOCATION and steps by STEP.
  cpp_literal_location_reader(location_t location, location_t step)
      : m_next(location), m_step(step) {}

  // The range of one location for the next byte.
  location_extent get_next();

private:
  location_t m_next;
  location_t m_step;
};

// Universal character names.
bool _cpp_valid_ucn(cpp_preprocessor *reader, const unsigned char **cursor,
                    const unsigned char *limit, int identifier_position,
                    cpp_normalization_state *state, std::uint32_t *code_point,
                    location_extent *char_range, cpp_literal_location_reader *location_reader);

// Identifier characters: 0 invalid, 1 valid anywhere, 2 valid but not at
// the start; updates STATE.
int cpp_identifier_char_class(cpp_preprocessor *reader, std::uint32_t code_point,
                              cpp_normalization_state *state);
// 3 XID_Start, 2 XID_Continue only, 0 neither.
int cpp_xid_property(std::uint32_t code_point);
bool _cpp_decode_identifier_utf8(cpp_preprocessor *reader, const unsigned char **cursor,
                                 const unsigned char *limit, int identifier_position,
                                 cpp_normalization_state *state, std::uint32_t *code_point);
cpp_identifier_node *cpp_identifier_to_utf8(cpp_preprocessor *reader, const unsigned char *spelling,
                                            std::uint32_t length);
bool cpp_is_valid_identifier(cpp_preprocessor *reader, const unsigned char *text);

// Character names. The name tree and its fragment pool are the generated
// ones unless a test passes its own.
struct cpp_name_tree {
  const unsigned char *nodes;
  const unsigned char *fragments;
};
const cpp_name_tree &cpp_unicode_name_tree();
// The Unicode version the generated tables follow.
const char *cpp_unicode_tables_version();
// Room a loose-match buffer needs, terminating NUL included.
constexpr unsigned cpp_character_name_buffer_size = 128;
// The code point NAME names, or -1. With LOOSE_MATCH_BUFFER the lookup is
// loose and writes the canonical name of the match there.
std::int32_t cpp_lookup_character_name(const char *name, std::uint32_t length,
                                       const cpp_name_tree &tree, char *loose_match_buffer);

// The loose rule for a written NAME: letters folded to upper case, blanks,
// underscores and hyphens between letters or digits dropped, the key at
// most 88 characters; the canonical name of a match goes to CANONICAL
// (cpp_character_name_buffer_size bytes).
std::int32_t cpp_lookup_loose_character_name(const char *name, std::uint32_t length,
                                             char *canonical);

// String literals and character constants.
bool cpp_interpret_string(cpp_preprocessor *reader, const cpp_counted_string *tokens,
                          std::uint32_t count, cpp_byte_string *out, cpp_token_kind kind);
bool cpp_interpret_string_1(cpp_preprocessor *reader, const cpp_counted_string *tokens,
                            std::uint32_t count, cpp_byte_string *out, cpp_token_kind kind,
                            cpp_literal_location_reader *location_readers,
                            cpp_substring_range_list *ranges);
bool cpp_interpret_string_untranslated(cpp_preprocessor *reader, const cpp_counted_string *tokens,
                                       std::uint32_t count, cpp_byte_string *out,
                                       cpp_token_kind kind);
std::uint32_t cpp_count_literal_characters(cpp_preprocessor *reader,
                                           const cpp_counted_string &spelling, cpp_token_kind kind);
// The value of a character constant in 32 bits, sign-extended per its
// kind; read it as signed unless *IS_UNSIGNED.
std::uint32_t cpp_evaluate_char_constant(cpp_preprocessor *reader, const cpp_token &token,
                                         unsigned *characters_seen, bool *is_unsigned);
const char *cpp_string_literal_ranges(cpp_preprocessor *reader, const cpp_counted_string *tokens,
                                      cpp_literal_location_reader *location_readers,
                                      std::uint32_t count, cpp_substring_range_list *ranges,
                                      cpp_token_kind kind);
