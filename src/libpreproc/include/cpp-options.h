// The reader's options block, the language table that presets it, and the
// callbacks block through which the library calls back into its client.
#pragma once

#include "libpreproc/include/line-map.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

struct cpp_preprocessor;
struct cpp_identifier_node;
struct cpp_macro_record;
struct cpp_search_dir;
struct cpp_token;
class rich_location;

// The field types of the options block, by their names in cpp-options.def.
using cpp_option_flag = bool;
using cpp_option_u8 = std::uint8_t;
using cpp_option_i8 = std::int8_t;
using cpp_option_i32 = std::int32_t;
using cpp_option_u64 = std::uint64_t;
using cpp_option_size = std::size_t;
using cpp_option_string = const char *;

struct cpp_option_block {
#define CPP_OPTION(TYPE, NAME, DEFAULT, BIT) cpp_option_##TYPE NAME;
#define CPP_DEPS_BEGIN() struct cpp_deps_options {
#define CPP_DEPS_OPTION(TYPE, NAME, DEFAULT) cpp_option_##TYPE NAME;
#define CPP_DEPS_END()                                                                             \
  }                                                                                                \
  deps;
#include "libpreproc/include/cpp-options.def"
};
// The dependency settings.
using cpp_deps_options = cpp_option_block::cpp_deps_options;

enum cpp_language : std::int32_t {
#define CPP_LANGUAGE(NAME, WORD, VERSION) NAME,
#include "libpreproc/include/cpp-languages.def"
  CPP_LANGUAGE_COUNT
};

struct cpp_language_info {
  const char *name;
  std::uint32_t word;
  long version; // the standard version macro's value, 0 for none
};
extern const cpp_language_info cpp_languages[CPP_LANGUAGE_COUNT];

// The language index whose table name is NAME, or -1.
int cpp_language_by_name(const char *name);

// One field of the options block as the lookup by name sees it.
enum class cpp_option_type : unsigned char { flag, u8, i8, i32, u64, size, string };
struct cpp_option_field {
  const char *name; // "deps.NAME" for the dependency settings
  cpp_option_type type;
  std::size_t offset; // within cpp_option_block
  int language_bit;   // -1 when no language word presets it
};
extern const cpp_option_field cpp_option_fields[];
extern const std::size_t cpp_option_field_count;
// The field called NAME, or null.
const cpp_option_field *cpp_find_option_field(const char *name);
// Sets FIELD from TEXT: 0 or 1 for flags, decimal numbers, strings as given
// (kept by pointer; "null" for none). False when TEXT does not fit.
bool cpp_set_option_field(cpp_option_block *block, const cpp_option_field &field, const char *text);
// Writes FIELD's value as cpp_set_option_field reads it, "(null)" for no
// string.
void cpp_print_option_field(std::FILE *out, const cpp_option_block *block,
                            const cpp_option_field &field);

// The client's option record: the preprocessor's warning options are set
// there from the command line, one at a time, and the block's settings can
// be copied back all at once.
struct option_values;
// Copies the value of option CODE from VALUES into BLOCK when CODE is one
// of the warning options the block mirrors; other codes change nothing.
void cpp_set_warning_from_option(const option_values *values, cpp_option_block *block,
                                 std::size_t code);
void cpp_copy_warnings_to_options(option_values *values, const cpp_option_block *block);

// Diagnostic callback: level, reason, location, untranslated printf-style
// message and its arguments; true when the client reported something.
using cpp_report_diagnostic_fn = bool (*)(cpp_preprocessor *reader, int level, int reason,
                                          rich_location *location, const char *message,
                                          va_list *args);

struct cpp_client_hooks {
  void (*on_line_start)(cpp_preprocessor *, const cpp_token *first, int parsing_args);
  void (*on_file_change)(cpp_preprocessor *, const ordinary_line_map *map);
  void (*on_directory)(cpp_preprocessor *, const char *directory);
  void (*on_include)(cpp_preprocessor *, location_t location, const unsigned char *directive,
                     const char *header, int angle_brackets, const cpp_token **comments);
  void (*on_define)(cpp_preprocessor *, location_t location, cpp_identifier_node *node);
  void (*on_undef)(cpp_preprocessor *, location_t location, cpp_identifier_node *node);
  void (*on_ident)(cpp_preprocessor *, location_t location, const unsigned char *text);
  void (*on_unknown_pragma)(cpp_preprocessor *, location_t location);
  bool (*check_pch)(cpp_preprocessor *, const char *file_name, int descriptor);
  void (*load_pch)(cpp_preprocessor *, const char *pch_path, int descriptor,
                   const char *header_path);
  const char *(*find_missing_header)(cpp_preprocessor *, const char *header,
                                     cpp_search_dir **directory);
  cpp_identifier_node *(*expand_conditional_macro)(cpp_preprocessor *, const cpp_token *token);
  cpp_report_diagnostic_fn report_diagnostic;
  void (*on_macro_used)(cpp_preprocessor *, location_t location, cpp_identifier_node *node);
  void (*on_undefined_used)(cpp_preprocessor *, location_t location, cpp_identifier_node *node);
  void (*on_before_define)(cpp_preprocessor *);
  void (*on_macro_tested)(cpp_preprocessor *, location_t location, cpp_identifier_node *node);
  int (*has_attribute)(cpp_preprocessor *, bool standard_syntax);
  int (*has_builtin)(cpp_preprocessor *);
  int (*has_feature)(cpp_preprocessor *, bool strict);
  void (*define_lazy_macro)(cpp_preprocessor *, cpp_macro_record *macro, unsigned index);
  cpp_macro_record *(*define_deferred_macro)(cpp_preprocessor *, location_t location,
                                             cpp_identifier_node *node);
  std::time_t (*source_date_epoch)(cpp_preprocessor *);
  const char *(*suggest_spelling)(cpp_preprocessor *, const char *goal,
                                  const char *const *candidates);
  void (*on_comment)(cpp_preprocessor *, location_t location, const unsigned char *text,
                     std::size_t length);
  const char *(*rewrite_file_name)(const char *file_name);
  // Import text from malloc (OUT_LENGTH bytes) that replaces the header
  // FILE, or null to include it; a result with OUT_LENGTH 0 names an
  // alternate header to ask about instead.
  char *(*include_to_import)(cpp_preprocessor *, line_map_table *table, location_t location,
                             const char *file, bool angle_brackets, unsigned *out_length);
};
