// The library's own pragmas but push_macro and pop_macro: once, and the
// WOX namespace's poison, system_header, dependency, warning and error.
#include "libpreproc/files-internal.h"
#include "libpreproc/pragma-internal.h"

#include <cstdlib>

namespace {

// The current buffer reads the main file itself, not an include of it.
bool in_main_source_file(cpp_preprocessor *reader) {
  // The test for a main file comes before the comparison, so a buffer without a file does not
  // match a main file that is not set yet. A main file found through a search does not count.
  return reader->buffer && reader->files->main_file &&
         reader->buffer->file == reader->files->main_file && reader->opts.main_file_search == 0;
}

// Both outcomes share one path: a string that interprets to a nonzero length is reported and
// freed, and everything else falls through to the error at the end.
void pragma_diagnostic_handler(cpp_preprocessor *reader, bool is_error) {
  const cpp_token *token = directive_token(reader, nullptr);
  cpp_byte_string text{};
  if (token->type == CPP_STRING &&
      cpp_interpret_string_untranslated(reader, &token->val.str, 1, &text, CPP_STRING) &&
      text.len != 0) {
    // The message is passed as an argument, not as the format, so a percent sign in the user's
    // text prints as itself.
    if (is_error)
      cpp_report_error(reader, CPP_DL_ERROR, "%s", text.text);
    else
      cpp_report_warning(reader, CPP_W_NONE, "%s", text.text);
    std::free(text.text);
    return;
  }
  cpp_report_error(reader, CPP_DL_ERROR, "invalid %<#pragma WOX %s%> directive",
                   is_error ? "error" : "warning");
}

} // namespace

void once_pragma_handler(cpp_preprocessor *reader) {
  if (in_main_source_file(reader))
    cpp_report_warning(reader, CPP_W_PRAGMA_ONCE_OUTSIDE_HEADER, "%<#pragma once%> in main file");
  check_directive_end(reader, false, CPP_W_NONE);
  // A buffer that does not come from a file has nothing to mark.
  if (reader->buffer->file)
    _cpp_set_file_once_only(reader, reader->buffer->file);
}

void poison_pragma_handler(cpp_preprocessor *reader) {
  // Lets the list repeat a name that is already poisoned; the loop reads it and skips it. Both
  // ways out of the loop reach the reset at the end.
  reader->state.poisoned_allowed = true;
  for (;;) {
    const cpp_token *token = directive_token(reader, nullptr);
    if (token->type == CPP_EOF)
      break;
    // The names before a bad token stay poisoned and those after it are ignored: "a 3 b" poisons
    // only a.
    if (token->type != CPP_NAME) {
      cpp_report_error(reader, CPP_DL_ERROR, "invalid %<#pragma WOX poison%> directive");
      break;
    }
    cpp_identifier_node *node = token->val.ident.node;
    if (node->bits & NODE_POISONED)
      continue;
    // The check has to come before the macro is cleared, or there would be nothing left to warn
    // about.
    if (cpp_node_is_macro(node))
      cpp_report_error(reader, CPP_DL_WARNING, "poisoning existing macro %qs", cpp_node_name(node));
    _cpp_clear_macro(node);
    node->bits |= NODE_POISONED | NODE_DIAGNOSTIC;
    // Creates the table entry if the name has none, then records where it was poisoned.
    auto *entry = reinterpret_cast<cpp_poison_location *>(
        string_table_lookup(reader->poison_locations, node->ident.str, node->ident.len, true));
    entry->location = token->loc;
  }
  reader->state.poisoned_allowed = false;
}

void system_header_pragma_handler(cpp_preprocessor *reader) {
  if (in_main_source_file(reader)) {
    cpp_report_warning(reader, CPP_W_NONE,
                       "%<#pragma system_header%> ignored outside include file");
    return;
  }
  // The directive's line is used up first, so the reader is past it when the file is marked.
  check_directive_end(reader, false, CPP_W_NONE);
  skip_rest_of_line(reader);
  cpp_mark_system_header(reader, true, false);
}

void dependency_pragma_handler(cpp_preprocessor *reader) {
  bool angle = false;
  char *name = read_include_header_name(reader, &angle, nullptr, nullptr);
  if (!name)
    return;
  // Negative means the named file was not found and positive that it is newer than the current
  // one; zero reports nothing.
  const int ordered = _cpp_file_date_compare(reader, name, angle);
  if (ordered < 0) {
    cpp_report_warning(reader, CPP_W_NONE, "cannot find source file %s", name);
  } else if (ordered > 0) {
    cpp_report_warning(reader, CPP_W_NONE, "current file is older than %s", name);
    location_t first;
    // Peeks for a message after the file name. The token is put back so that the text collected
    // next includes it, and expansion is blocked so that the user's words appear as written.
    if (directive_token(reader, &first)->type != CPP_EOF) {
      _cpp_backup_tokens(reader, 1);
      reader->state.expansion_blocked++;
      unsigned char *rest = cpp_rest_of_line_text(reader, nullptr);
      reader->state.expansion_blocked--;
      cpp_report_warning_at_line(reader, CPP_W_NONE, first, 0, "%s", rest);
      std::free(rest);
    }
  }
  std::free(name);
}

void pragma_warning_handler(cpp_preprocessor *reader) {
  pragma_diagnostic_handler(reader, false);
}

void pragma_error_handler(cpp_preprocessor *reader) {
  pragma_diagnostic_handler(reader, true);
}
