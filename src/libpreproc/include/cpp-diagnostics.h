// How the preprocessor reports: every problem is a level, a reason code, a
// rich location and an untranslated printf-style message handed to the
// client's report_diagnostic callback. Messages use the client formatter's
// %q and %<...%> directives, so they carry no printf format attribute.
#pragma once

#include "libpreproc/include/line-map.h"

#include <cstdarg>

struct cpp_preprocessor;
class rich_location;

enum cpp_report_level : int {
  CPP_DL_WARNING = 0,
  CPP_DL_WARNING_SYSHDR = 1, // reported even inside system headers
  CPP_DL_PEDWARN = 2,
  CPP_DL_ERROR = 3,
  CPP_DL_ICE = 4,
  CPP_DL_NOTE = 5,
  CPP_DL_FATAL = 6,
};

// The warning option a client should consult; 0 when none controls it.
enum cpp_report_reason : int {
  CPP_W_NONE = 0,
  CPP_W_DEPRECATED = 1,
  CPP_W_COMMENTS = 2,
  CPP_W_TRIGRAPHS = 4,
  CPP_W_MULTICHAR = 5,
  CPP_W_TRADITIONAL = 6,
  CPP_W_LONG_LONG = 7,
  CPP_W_ENDIF_LABELS = 8,
  CPP_W_VARIADIC_MACROS = 10,
  CPP_W_BUILTIN_MACRO_REDEFINED = 11,
  CPP_W_UNDEF = 13,
  CPP_W_UNUSED_MACROS = 14,
  CPP_W_CXX_OPERATOR_NAMES = 15,
  CPP_W_NORMALIZE = 16,
  CPP_W_WARNING_DIRECTIVE = 18,
  CPP_W_LITERAL_SUFFIX = 19,
  CPP_W_SIZE_T_LITERALS = 20,
  CPP_W_DATE_TIME = 21,
  CPP_W_PEDANTIC = 22,
  CPP_W_C90_C99_COMPAT = 23,
  CPP_W_C11_C23_COMPAT = 24,
  CPP_W_C23_C2Y_COMPAT = 25,
  CPP_W_CXX11_COMPAT = 26,
  CPP_W_CXX14_EXTENSIONS = 28,
  CPP_W_CXX17_EXTENSIONS = 29,
  CPP_W_CXX20_EXTENSIONS = 30,
  CPP_W_CXX23_EXTENSIONS = 31,
  CPP_W_CXX26_EXTENSIONS = 32,
  CPP_W_EXPANSION_TO_DEFINED = 33,
  CPP_W_BIDIRECTIONAL = 34,
  CPP_W_INVALID_UTF8 = 35,
  CPP_W_UNICODE = 36,
  CPP_W_HEADER_GUARD = 37,
  CPP_W_PRAGMA_ONCE_OUTSIDE_HEADER = 38,
  CPP_W_LEADING_WHITESPACE = 39,
  CPP_W_TRAILING_WHITESPACE = 40,
  CPP_W_KEYWORD_MACRO = 41,
};

// The two paths every entry point ends in.
bool cpp_diagnostic_at(cpp_preprocessor *reader, int level, int reason, rich_location *location,
                       const char *message, va_list *args);
bool cpp_diagnostic_with_line(cpp_preprocessor *reader, int level, int reason, location_t location,
                              unsigned column, const char *message, va_list *args);

// At the current location.
bool cpp_report_error(cpp_preprocessor *reader, int level, const char *message, ...);
bool cpp_report_warning(cpp_preprocessor *reader, int reason, const char *message, ...);
bool cpp_report_pedwarning(cpp_preprocessor *reader, int reason, const char *message, ...);
bool cpp_report_warning_in_system_header(cpp_preprocessor *reader, int reason, const char *message,
                                         ...);
// At a rich location.
bool cpp_report_warning_at(cpp_preprocessor *reader, int reason, rich_location *location,
                           const char *message, ...);
bool cpp_report_pedwarning_at(cpp_preprocessor *reader, int reason, rich_location *location,
                              const char *message, ...);
bool cpp_report_error_at(cpp_preprocessor *reader, int level, rich_location *location,
                         const char *message, ...);
// At a location, with a column that overrides its own unless 0.
bool cpp_report_error_at_line(cpp_preprocessor *reader, int level, location_t location,
                              unsigned column, const char *message, ...);
bool cpp_report_warning_at_line(cpp_preprocessor *reader, int reason, location_t location,
                                unsigned column, const char *message, ...);
bool cpp_report_pedwarning_at_line(cpp_preprocessor *reader, int reason, location_t location,
                                   unsigned column, const char *message, ...);
bool cpp_report_warning_at_line_in_system_header(cpp_preprocessor *reader, int reason,
                                                 location_t location, unsigned column,
                                                 const char *message, ...);
// At a plain location.
bool cpp_report_error_at(cpp_preprocessor *reader, int level, location_t location,
                         const char *message, ...);
// "%s: %s" with MESSAGE and the text of errno, at the current location.
bool cpp_report_errno(cpp_preprocessor *reader, int level, const char *message);
// "%s: %s" with FILE_NAME ("stdout" when empty) and the text of errno.
bool cpp_report_errno_for_file(cpp_preprocessor *reader, int level, const char *file_name,
                               location_t location);

location_t cpp_current_diagnostic_location(cpp_preprocessor *reader);
location_t cpp_diagnostic_override_location(cpp_preprocessor *reader);
// While non-zero, every diagnostic but a note is reported at LOCATION.
void cpp_set_diagnostic_override_location(cpp_preprocessor *reader, location_t location);

// Swallows every diagnostic of the reader while it lives; nests.
class cpp_diagnostic_suppressor {
public:
  explicit cpp_diagnostic_suppressor(cpp_preprocessor *reader);
  ~cpp_diagnostic_suppressor();
  cpp_diagnostic_suppressor(const cpp_diagnostic_suppressor &) = delete;
  cpp_diagnostic_suppressor &operator=(const cpp_diagnostic_suppressor &) = delete;

private:
  cpp_preprocessor *m_reader;
  bool (*m_displaced)(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *);
};
