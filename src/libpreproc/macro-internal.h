// The macro record: header and expansion tokens in one pool block.
#pragma once

#include "libpreproc/directives-internal.h"

constexpr unsigned char MACRO_KIND_TOKENS = 0;
constexpr unsigned char MACRO_KIND_ASSERTION = 1;
constexpr unsigned char MACRO_KIND_TEXT = 2;

constexpr unsigned char MACRO_FUNCTION_LIKE = 0x04;
constexpr unsigned char MACRO_VARIADIC = 0x08;
constexpr unsigned char MACRO_SYSTEM_HEADER = 0x10;
constexpr unsigned char MACRO_USED = 0x20;
constexpr unsigned char MACRO_EXTRA_TOKENS = 0x40;

struct cpp_macro_record {
  void *link; // parameter nodes, or the next assertion answer
  location_t line;
  std::uint32_t count;
  std::uint16_t parameter_count;
  std::uint8_t lazy;
  std::uint8_t flags;
  cpp_token tokens[1]; // count of them, or for kind text a text pointer
};

inline unsigned macro_kind(const cpp_macro_record *macro) {
  return macro->flags & 3;
}
inline cpp_identifier_node **macro_parameters(const cpp_macro_record *macro) {
  return static_cast<cpp_identifier_node **>(macro->link);
}
constexpr std::size_t macro_header_size = offsetof(cpp_macro_record, tokens);

// A record being built: grows on the heap, committed to the aligned pool.
struct macro_builder {
  cpp_macro_record *record = nullptr;
  std::size_t token_capacity = 0;
  void start(cpp_preprocessor *reader, unsigned kind);
  cpp_token *next_slot();
  cpp_macro_record *commit(cpp_preprocessor *reader);
  ~macro_builder();
};

bool compare_macro_definitions(const cpp_macro_record *a, const cpp_macro_record *b);
cpp_macro_record *get_deferred_or_lazy_macro(cpp_preprocessor *reader, cpp_identifier_node *node,
                                             location_t location);
bool _cpp_is_empty_object_macro(const cpp_identifier_node *node);

// Checks GIVEN arguments against MACRO's parameters, reporting a wrong
// count; false when the count is wrong.
bool check_macro_argument_count(cpp_preprocessor *reader, cpp_identifier_node *node,
                                const cpp_macro_record *macro, unsigned given);
