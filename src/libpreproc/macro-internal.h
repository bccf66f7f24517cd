// The macro record: header and expansion tokens in one pool block.
#pragma once

#include "libpreproc/directives-internal.h"

#include <deque>
#include <string>
#include <vector>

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

// The context chain. A context replays tokens: for CONTEXT_TOKENS from an
// array between first_token and last_token, for the other kinds from
// pointers (with, for CONTEXT_TRACKED, one virtual location each). A text
// context (traditional mode) replays the text between text_cursor and
// text_limit instead.
constexpr unsigned CONTEXT_TOKEN_POINTERS = 0;
constexpr unsigned CONTEXT_TOKENS = 1;
constexpr unsigned CONTEXT_TRACKED = 2;

struct cpp_macro_argument;

// Contexts are recycled: a popped one keeps its arrays' room for the next
// expansion, so that an expansion costs no allocation once the reader has
// warmed up.
struct cpp_token_context {
  cpp_token_context *next = nullptr;
  cpp_token_context *prev = nullptr;
  cpp_token_context *base = nullptr; // null in the base context itself
  const cpp_token *first_token = nullptr;
  const cpp_token *last_token = nullptr;
  std::vector<const cpp_token *> pointers;
  std::vector<location_t> locations;
  // An argument being expanded ahead (END_MARKER set) replays, in place of
  // POINTERS and LOCATIONS, the VIEW_SIZE pointers at VIEW (which may lie
  // in another context's row) and then END_MARKER at END_LOCATION.
  const cpp_token *const *view = nullptr;
  const location_t *view_locations = nullptr;
  std::size_t view_size = 0;
  const cpp_token *end_marker = nullptr;
  location_t end_location = 0;
  // The argument an END_MARKER context expands ahead.
  cpp_macro_argument *source_argument = nullptr;
  // For each '(' of the replayed row, how many entries on its ')' is when
  // argument gathering may take the tokens between without reading them
  // one by one, else 0: found once per row and shared by the rows that
  // view part of it, so that nested invocations are gathered in linear
  // time. PAREN_TABLE holds them for a row of POINTERS.
  const std::uint32_t *close_parens = nullptr;
  bool close_parens_known = false;
  std::vector<std::uint32_t> paren_table;
  std::size_t cursor = 0;
  // Entries of a substituted row (with tracking off) that reading them
  // again would not change, from SETTLED_BEGIN to SETTLED_END: an argument
  // being expanded ahead takes them at once. Entries before the first
  // CURSOR are room for tokens put before the row, not the row's.
  std::size_t settled_begin = 0;
  std::size_t settled_end = 0;
  const unsigned char *text_cursor = nullptr;
  const unsigned char *text_limit = nullptr;
  // Released to the reader's pool when the context is popped.
  cpp_pool_buffer *owned_block = nullptr;
  cpp_identifier_node *macro = nullptr;
  // Tells a context from a recycled one at the same address.
  std::uint64_t serial = 0;
  unsigned kind = CONTEXT_TOKENS;
};

// Pushes a context replaying LENGTH bytes of TEXT for NODE (traditional
// mode) and disables NODE until the context is popped. A caller that hands
// the text's block over sets the new context's owned_block.
void _cpp_enter_text_context(cpp_preprocessor *reader, cpp_identifier_node *node,
                             const unsigned char *text, std::size_t length);

// Nested entries into the expander that run on the C stack (argument
// pre-expansion, has-operator operands, built-in expansion) share one
// count, bounded so that hostile input cannot exhaust the stack.
constexpr unsigned max_expansion_nesting = 1000;

// Whether the macro named by NAME may be expanded at the current nesting.
// At the limit the error "macro expansion nested too deeply" is reported at
// NAME, once per outermost expansion, and the caller delivers NAME
// unexpanded with the no-expand flag.
bool _cpp_expansion_nesting_allows(cpp_preprocessor *reader, const cpp_token *name);

// One nested entry for the lifetime of the scope.
class expansion_nesting_scope {
public:
  explicit expansion_nesting_scope(cpp_preprocessor *reader) : m_reader(reader) {
    m_reader->expansion_nesting++;
  }
  ~expansion_nesting_scope() { m_reader->expansion_nesting--; }
  expansion_nesting_scope(const expansion_nesting_scope &) = delete;
  expansion_nesting_scope &operator=(const expansion_nesting_scope &) = delete;

private:
  cpp_preprocessor *m_reader;
};

// Built-in macros. The text NODE expands to, NUL-terminated, in the
// reader's unaligned pool or constant: LOCATION is where the name was
// written, EXPANSION_LOCATION the place __LINE__ reports.
const unsigned char *_cpp_builtin_macro_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                                             location_t location, location_t expansion_location);
// The NUL-terminated text FORMAT makes, in the reader's unaligned pool.
const unsigned char *_cpp_pool_printf(cpp_preprocessor *reader, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Pushes TOKEN, the expansion of the built-in NODE at LOCATION, in a
// context of its own; inside a tracked expansion it gets a one-token macro
// map spelled at the line table's built-in location.
void _cpp_push_builtin_token(cpp_preprocessor *reader, cpp_identifier_node *node,
                             const cpp_token &token, location_t location);
// Copies LENGTH bytes of TEXT to DEST as the inside of a string literal (a
// newline becomes \n; a double quote and a backslash get a backslash
// before them); the end of the copy. DEST has room for 2 x LENGTH bytes.
unsigned char *cpp_quote_text(unsigned char *dest, const unsigned char *text, std::size_t length);

// Texts of __DATE__ and __TIME__ (KIND BT_DATE or BT_TIME), and of
// __TIMESTAMP__ for the current buffer.
const unsigned char *_cpp_date_time_text(cpp_preprocessor *reader, cpp_builtin_kind kind);
const unsigned char *_cpp_timestamp_text(cpp_preprocessor *reader);
// The text of the broken-down time PARTS as __TIMESTAMP__ shows it, in
// double quotes, in the reader's unaligned pool.
const unsigned char *_cpp_format_timestamp(cpp_preprocessor *reader, const std::tm &parts);

// The value of a has-operator whose built-in kind is KIND.
unsigned _cpp_has_operator_value(cpp_preprocessor *reader, cpp_identifier_node *node);
// The header name operand of the operator called NAME, from the heap, or
// null after an error; HAD_PAREN tells whether a '(' came first, ANGLED
// whether the name was bracketed, *LOCATION (when given) where the operand
// is.
char *parse_has_operand(cpp_preprocessor *reader, const char *name, bool *had_paren, bool *angled,
                        location_t *location);
int has_embed_operand(cpp_preprocessor *reader, cpp_identifier_node *node);
// Consumes a parenthesised operand with its nested parentheses when a '('
// follows; stops before the end of a directive or of the input.
void _cpp_skip_parenthesised_operand(cpp_preprocessor *reader);
// The next token that is not padding; an end of input or of a directive
// is left unread for the caller after it.
const cpp_token *_cpp_next_operand_token(cpp_preprocessor *reader, location_t *location);
// Consumes tokens up to the ')' that closes a '(' already read.
void _cpp_skip_to_close_paren(cpp_preprocessor *reader);

// Checks GIVEN arguments against MACRO's parameters, reporting a wrong
// count; false when the count is wrong.
bool check_macro_argument_count(cpp_preprocessor *reader, cpp_identifier_node *node,
                                const cpp_macro_record *macro, unsigned given);
