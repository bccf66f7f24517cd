// The built-in macros that expand to a number or a file name, lexed into a
// token of their own at the expansion point.
#include "libpreproc/lex-internal.h"

#include "portability/alloc-or-die.h"
#include "portability/file-names.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string quoted(const char *name) {
  std::string text = "\"";
  for (const char *p = name; *p; p++) {
    if (*p == '\n') {
      text += "\\n";
      continue;
    }
    if (*p == '"' || *p == '\\')
      text += '\\';
    text += *p;
  }
  text += '"';
  return text;
}

// The text of NODE expanded at LOCATION; false for the kinds expanded
// elsewhere or not yet.
bool builtin_text(cpp_preprocessor *reader, const cpp_identifier_node *node, location_t location,
                  std::string &text) {
  line_map_table *table = reader->line_table;
  switch (node->value.builtin) {
  case BT_SPECLINE:
    text = std::to_string(linemap_expansion_point_line(
        table, linemap_resolve_location(table, location, RESOLVE_EXPANSION_POINT, nullptr)));
    return true;
  case BT_FILE:
  case BT_FILE_NAME: {
    const char *name = linemap_expansion_point_file(table, table->highest_location);
    if (!name)
      name = "";
    text = quoted(node->value.builtin == BT_FILE_NAME ? path_basename(name) : name);
    return true;
  }
  case BT_INCLUDE_LEVEL:
    text = std::to_string(table->include_depth ? table->include_depth - 1 : 0);
    return true;
  case BT_STDC:
    text = reader->buffer && reader->buffer->system_header_kind ? "0" : "1";
    return true;
  case BT_COUNTER: {
    if (reader->opts.directives_only && reader->state.directive_mode)
      cpp_report_error(reader, CPP_DL_ERROR,
                       "%<__COUNTER__%> expanded inside directive with %<-fdirectives-only%>");
    const std::uint64_t value = reader->counter++;
    if (value == 0x80000000u)
      cpp_report_error(reader, CPP_DL_ERROR, "%<__COUNTER__%> expanded more than 2147483648 times");
    text = std::to_string(value);
    return true;
  }
  default:
    return false;
  }
}

} // namespace

int cpp_builtin_macro_expand(cpp_preprocessor *reader, cpp_identifier_node *node,
                             const cpp_token *, location_t location) {
  // _Pragma stays a plain name inside directives and while an argument is
  // expanded ahead: it runs when the substituted text is read again.
  if (node->value.builtin == BT_PRAGMA)
    return !reader->state.directive_mode && !reader->ignore_pragma_operator &&
           _cpp_do_pragma_operator(reader, location);
  std::string text;
  if (!builtin_text(reader, node, location, text))
    return 0;
  auto *copy = static_cast<unsigned char *>(malloc_or_die(text.size() + 16));
  std::memcpy(copy, text.data(), text.size());
  const cpp_token *token = _cpp_lex_single_token(reader, copy, text.size(), location);
  if (!token) {
    cpp_report_error(reader, CPP_DL_ICE, "invalid built-in macro %qs", cpp_node_name(node));
    return 0;
  }
  _cpp_push_single_token(reader, *token);
  return 1;
}
