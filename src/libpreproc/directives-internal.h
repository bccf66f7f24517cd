// The directive layer shared by the directive handlers, the #if evaluator
// and the definition parser.
#pragma once

#include "libpreproc/lex-internal.h"

#include <cstdint>

struct cpp_macro_record;

// Directive origins and flags.
constexpr unsigned char ORIGIN_TRADITIONAL = 0;
constexpr unsigned char ORIGIN_C89 = 1;
constexpr unsigned char ORIGIN_C23 = 2;
constexpr unsigned char ORIGIN_EXTENSION = 3;

constexpr unsigned char DIRF_CONDITIONAL = 0x01;
constexpr unsigned char DIRF_OPENS_CONDITIONAL = 0x02;
constexpr unsigned char DIRF_HEADER_NAME = 0x04;
constexpr unsigned char DIRF_PREPROCESSED_OK = 0x08;
constexpr unsigned char DIRF_EXPAND = 0x10;
constexpr unsigned char DIRF_DEPRECATED = 0x20;
constexpr unsigned char DIRF_ELIFDEF = 0x40;

// Directive indexes, the rows of the table.
enum directive_index : unsigned {
  D_DEFINE = 0,
  D_INCLUDE = 1,
  D_ENDIF = 2,
  D_IFDEF = 3,
  D_IF = 4,
  D_ELSE = 5,
  D_IFNDEF = 6,
  D_UNDEF = 7,
  D_LINE = 8,
  D_ELIF = 9,
  D_ELIFDEF = 10,
  D_ELIFNDEF = 11,
  D_ERROR = 12,
  D_PRAGMA = 13,
  D_WARNING = 14,
  D_EMBED = 15,
  D_INCLUDE_NEXT = 16,
  D_IDENT = 17,
  D_IMPORT = 18,
  D_ASSERT = 19,
  D_UNASSERT = 20,
  D_SCCS = 21,
  D_LINEMARKER = 22,
  DIRECTIVE_COUNT = 23,
};

struct directive_table {
  void (*handler)(cpp_preprocessor *reader);
  const char *name;
  std::uint16_t length;
  unsigned char origin;
  unsigned char flags;
};
extern const directive_table directive_rows[DIRECTIVE_COUNT];
extern const char *const directive_suggestion_names[D_LINEMARKER + 1];

inline unsigned directive_index_of(const directive_table *row) {
  return unsigned(row - directive_rows);
}

// One open conditional of a buffer.
struct cpp_if_entry {
  cpp_if_entry *next;
  location_t line;
  location_t guard_definition_location;
  cpp_identifier_node *controlling_macro;
  cpp_identifier_node *guard_defined;
  bool skip_elses;
  bool was_skipping;
  std::uint32_t type;
};

void init_directive_names(cpp_preprocessor *reader);

// Include, line and linemarker directives.
void do_include(cpp_preprocessor *reader);
void do_include_next(cpp_preprocessor *reader);
void do_import(cpp_preprocessor *reader);
void do_line(cpp_preprocessor *reader);
void do_linemarker(cpp_preprocessor *reader);
void do_embed(cpp_preprocessor *reader);
// The header name of an include-like directive, #embed or the dependency
// pragma, from the heap; null after an error. With COMMENTS, the comments
// left on the line are gathered when comments are kept.
char *read_include_header_name(cpp_preprocessor *reader, bool *angle, const cpp_token ***comments,
                               location_t *location);
// The text of a bracketed name whose '<' was read, up to its '>'.
char *concatenate_header_name_tokens(cpp_preprocessor *reader);
char *gather_bracket_header_name(cpp_preprocessor *reader);
// True when TEXT is not a line number; WRAPPED when it overflowed 32 bits.
bool parse_line_number(const unsigned char *text, std::size_t length, linenum_type *value,
                       bool *wrapped);
unsigned read_linemarker_flag(cpp_preprocessor *reader, unsigned previous);
cpp_identifier_node *read_macro_name_operand(cpp_preprocessor *reader, bool is_define_or_undef);
void check_directive_end(cpp_preprocessor *reader, bool expand, int reason);
// Enters directive mode for a line about to be read as a directive.
void start_directive(cpp_preprocessor *reader);
void finish_directive(cpp_preprocessor *reader, bool skip_line);
bool test_assertion(cpp_preprocessor *reader, std::uint32_t *value);
void run_directive_on_text(cpp_preprocessor *reader, unsigned index, const char *text,
                           std::size_t length);
// Reports each conditional left open in the current buffer.
void _cpp_report_open_conditionals(cpp_preprocessor *reader);
// Reads the next token of a directive line, remembering when it was the end.
const cpp_token *directive_token(cpp_preprocessor *reader, location_t *location);
// The same without macro expansion.
const cpp_token *unexpanded_token(cpp_preprocessor *reader);
// Drops the macro contexts and reads what is left of the line unexpanded.
void skip_rest_of_line(cpp_preprocessor *reader);

// The #if evaluator.
std::uint64_t _cpp_evaluate_condition(cpp_preprocessor *reader, const char *directive_name,
                                      const cpp_token *opening);
cpp_expr_op *_cpp_grow_op_stack(cpp_preprocessor *reader);
void _cpp_init_op_stack(cpp_preprocessor *reader);
void _cpp_free_op_stack(cpp_preprocessor *reader);

// Macro definitions.
bool _cpp_parse_macro_definition(cpp_preprocessor *reader, cpp_identifier_node *node,
                                 location_t name_location);
bool _cpp_notify_macro_use(cpp_preprocessor *reader, cpp_identifier_node *node,
                           location_t location);
// Whether testing NODE (#ifdef, #ifndef, defined) tells the client of its
// use: the first test of a macro that is not conditional, and of a name that
// is no macro, so that a client learns every name a condition depends on.
inline bool notifies_test(const cpp_identifier_node *node) {
  if (node->bits & NODE_USED)
    return false;
  return cpp_node_is_macro(node) ? !(node->bits & NODE_CONDITIONAL)
                                 : cpp_node_get_kind(node) == NK_PLAIN;
}
// Whether NODE counts as defined for #ifdef, #ifndef, #elifdef, #elifndef
// and defined at LOCATION; a defined user macro is marked used.
bool _cpp_test_macro_defined(cpp_preprocessor *reader, cpp_identifier_node *node,
                             location_t location);
void _cpp_clear_macro(cpp_identifier_node *node);
int _cpp_report_unused_macro(cpp_preprocessor *reader, cpp_identifier_node *node);
