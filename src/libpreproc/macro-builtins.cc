// The built-in macros: the text each kind expands to, and that text made
// into one token of the expanded stream at the expansion point.
#include "libpreproc/files-internal.h"
#include "libpreproc/macro-internal.h"

#include "portability/alloc-or-die.h"
#include "portability/file-names.h"
#include "wox-assert.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const unsigned char *number_text(cpp_preprocessor *reader, unsigned number) {
  return _cpp_pool_printf(reader, "%u", number);
}

// __FILE__, __FILE_NAME__ and __BASE_FILE__: the name in double quotes.
const unsigned char *file_name_text(cpp_preprocessor *reader, cpp_builtin_kind kind) {
  const char *name;
  if (kind == BT_BASE_FILE) {
    const cpp_source_file *main_file = reader->files->main_file;
    // `__BASE_FILE__` depends on the main file being recorded in the reader already; a null record
    // or path stops here instead of reaching strlen.
    wox_assert(main_file && main_file->path);
    name = main_file->path;
  } else {
    line_map_table *table = reader->line_table;
    // The file is looked up from the newest location in the table, not from the location of the
    // macro's name.
    name = linemap_expansion_point_file(table, table->highest_location);
    if (!name)
      name = "";
    if (kind == BT_FILE_NAME)
      name = path_basename(name);
  }
  // Inside a directive the name stays unrewritten. For `__FILE_NAME__` the hook receives the base
  // name, since the directory part was cut above.
  if (!reader->state.directive_mode && reader->hooks.rewrite_file_name)
    name = reader->hooks.rewrite_file_name(name);
  const std::size_t length = std::strlen(name);
  // Room for the worst case: each byte escaped to two, two quotes and the final NUL. The name a"b
  // has length 3, so 9 bytes are reserved and 7 are used.
  unsigned char *text = _cpp_bump_alloc_bytes(reader, 2 * length + 3);
  unsigned char *end = text;
  *end++ = '"';
  end = cpp_quote_text(end, reinterpret_cast<const unsigned char *>(name), length);
  *end++ = '"';
  *end = '\0';
  return text;
}

// Both errors only report: the counter still advances and the caller still gets a number to expand
// to.
unsigned counter_value(cpp_preprocessor *reader) {
  if (reader->opts.directives_only && reader->state.directive_mode)
    cpp_report_error(reader, CPP_DL_ERROR,
                     "%<__COUNTER__%> expanded inside directive with %<-fdirectives-only%>");
  const std::uint32_t value = reader->counter++;
  // The test sees the value before the increment. Counting from 0, the values up to 2147483647
  // pass, and the next expansion is the one reported.
  if (value == 0x80000000u)
    cpp_report_error(reader, CPP_DL_ERROR, "%<__COUNTER__%> expanded more than 2147483648 times");
  return value;
}

void warn_unreproducible(cpp_preprocessor *reader, cpp_identifier_node *node, location_t location) {
  if (reader->opts.warn_unreproducible_macros)
    cpp_report_warning_at_line(reader, CPP_W_DATE_TIME, location, 0,
                               "macro %qs might prevent reproducible builds", cpp_node_name(node));
}

} // namespace

const unsigned char *_cpp_pool_printf(cpp_preprocessor *reader, const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf call, which only measures, uses up its argument list, so the writing call
  // needs a copy taken beforehand.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  wox_assert(length >= 0);
  // The measured length leaves out the NUL: 120 printed with %u measures 3 and takes 4 bytes.
  unsigned char *text = _cpp_bump_alloc_bytes(reader, std::size_t(length) + 1);
  std::vsnprintf(reinterpret_cast<char *>(text), std::size_t(length) + 1, format, again);
  va_end(again);
  return text;
}

// Writes neither the surrounding quotes nor a NUL and returns the end of what it wrote, so the
// caller adds those. DEST needs room for twice LENGTH.
unsigned char *cpp_quote_text(unsigned char *dest, const unsigned char *text, std::size_t length) {
  for (const unsigned char *end = text + length; text < end; text++) {
    // A raw newline would end the line when the text is lexed as a single token, so it becomes a
    // backslash and an n.
    if (*text == '\n') {
      *dest++ = '\\';
      *dest++ = 'n';
      continue;
    }
    if (*text == '"' || *text == '\\')
      *dest++ = '\\';
    *dest++ = *text;
  }
  return dest;
}

const unsigned char *_cpp_builtin_macro_text(cpp_preprocessor *reader, cpp_identifier_node *node,
                                             location_t location, location_t expansion_location) {
  // A has-operator reads its operand through the expander, which may meet
  // the next built-in before this one is done.
  expansion_nesting_scope nested(reader);
  line_map_table *table = reader->line_table;
  const cpp_builtin_kind kind = node->value.builtin;
  switch (kind) {
  case BT_SPECLINE: {
    // A virtual location is first resolved to the point of expansion, so the line is where the
    // invocation stands rather than one in a macro body.
    const location_t where =
        reader->opts.traditional
            ? table->highest_location
            : linemap_resolve_location(table, expansion_location, RESOLVE_EXPANSION_POINT, nullptr);
    return number_text(reader, unsigned(linemap_expansion_point_line(table, where)));
  }
  case BT_DATE:
  case BT_TIME:
    warn_unreproducible(reader, node, location);
    return _cpp_date_time_text(reader, kind);
  case BT_TIMESTAMP:
    warn_unreproducible(reader, node, location);
    return _cpp_timestamp_text(reader);
  case BT_FILE:
  case BT_FILE_NAME:
  case BT_BASE_FILE:
    return file_name_text(reader, kind);
  case BT_INCLUDE_LEVEL:
    // Depth 3 gives 2. Depth 0 is kept at 0 because the unsigned subtraction would wrap.
    return number_text(reader, table->include_depth ? table->include_depth - 1 : 0);
  case BT_STDC:
    return number_text(reader, reader->buffer && reader->buffer->system_header_kind ? 0 : 1);
  case BT_COUNTER:
    // Fetching the value advances the counter, so this text must be made just once per expansion.
    return number_text(reader, counter_value(reader));
  case BT_HAS_ATTRIBUTE:
  case BT_HAS_STD_ATTRIBUTE:
  case BT_HAS_BUILTIN:
  case BT_HAS_INCLUDE:
  case BT_HAS_INCLUDE_NEXT:
  case BT_HAS_EMBED:
  case BT_HAS_FEATURE:
  case BT_HAS_EXTENSION:
    return number_text(reader, _cpp_has_operator_value(reader, node));
  default:
    cpp_report_error(reader, CPP_DL_ICE, "invalid built-in macro %qs", cpp_node_name(node));
    return number_text(reader, 1);
  }
}

// Returns 0 when the name is to stay a plain token, nonzero when the expansion was handled.
int cpp_builtin_macro_expand(cpp_preprocessor *reader, cpp_identifier_node *node,
                             const cpp_token *name, location_t location) {
  // _Pragma stays a plain name inside directives and while an argument is
  // expanded ahead: it runs when the substituted text is read again.
  if (node->value.builtin == BT_PRAGMA)
    return !reader->state.directive_mode && !reader->ignore_pragma_operator &&
           _cpp_do_pragma_operator(reader, location);
  const unsigned char *text = _cpp_builtin_macro_text(reader, node, name->loc, location);
  const std::size_t length = std::strlen(reinterpret_cast<const char *>(text));
  // The lexer wants a line end and 16 addressable bytes after the text.
  auto *copy = static_cast<unsigned char *>(malloc_or_die(length + 16));
  // The NUL is not copied: _cpp_lex_single_token fills the 16 bytes after the text with newlines.
  // It also hands the copy to its input buffer to free, so it must not be freed here.
  std::memcpy(copy, text, length);
  const cpp_token *token = _cpp_lex_single_token(reader, copy, length, location);
  // Null means the text did not lex as exactly one token.
  if (!token) {
    cpp_report_error(reader, CPP_DL_ICE, "invalid built-in macro %qs", cpp_node_name(node));
    return 0;
  }
  _cpp_push_builtin_token(reader, node, *token, location);
  return 1;
}

std::uint32_t cpp_counter_value(const cpp_preprocessor *reader) {
  return reader->counter;
}

// VALUE is what the next `__COUNTER__` gives, not the last one given: after setting 5, the next
// expansion yields 5 and leaves 6.
void cpp_set_counter_value(cpp_preprocessor *reader, std::uint32_t value) {
  reader->counter = value;
}
