// Opening the main file, and recovering the original file name and
// working directory that lead preprocessed input.
#include <cstdlib>
#include <cstring>

#include "libpreproc/directives-internal.h"
#include "libpreproc/files-internal.h"
#include "libpreproc/include/cpp-literals.h"
#include "libpreproc/lex-internal.h"
#include "wox-assert.h"

namespace {

// Whether the text the lexer reads next is "# 0 " or "# 1 ": the start of
// a line marker as the preprocessor writes it.
bool marker_follows(const cpp_input_buffer *buffer) {
  const unsigned char *p =
      (buffer->flags & BUFFER_NEEDS_LINE) ? buffer->next_line_start : buffer->cursor;
  return p && buffer->text_end - p > 4 && p[0] == '#' && p[1] == ' ' &&
         (p[2] == '0' || p[2] == '1') && p[3] == ' ';
}

// The directory named by SPELLING (a string literal ending in "//"),
// without the slashes; from the heap.
char *directory_of(cpp_preprocessor *reader, const cpp_token *string) {
  cpp_counted_string text = string->val.str;
  cpp_byte_string out{};
  std::size_t length;
  const unsigned char *bytes;
  if (cpp_interpret_string_untranslated(reader, &text, 1, &out, CPP_STRING)) {
    bytes = out.text;
    length = out.len ? out.len - 1 : 0;
  } else {
    bytes = text.text + 1;
    length = text.len - 2;
  }
  if (length >= 2 && bytes[length - 1] == '/' && bytes[length - 2] == '/')
    length -= 2;
  auto *directory = static_cast<char *>(std::malloc(length + 1));
  std::memcpy(directory, bytes, length);
  directory[length] = '\0';
  std::free(out.text);
  return directory;
}

// Whether the marker that follows names a string ending in "//" as its
// file, judged on the raw text. Lexing anything else would leave tokens
// pending ahead of the definitions a client runs before the first token.
bool directory_marker_follows(const cpp_input_buffer *buffer) {
  if (!marker_follows(buffer))
    return false;
  const unsigned char *p =
      (buffer->flags & BUFFER_NEEDS_LINE) ? buffer->next_line_start : buffer->cursor;
  const unsigned char *end = buffer->text_end;
  p += 4;
  while (p < end && (*p == ' ' || *p == '\t'))
    p++;
  if (p == end || *p != '"')
    return false;
  const unsigned char *open = p++;
  while (p < end && *p != '"' && *p != '\n')
    p += *p == '\\' && p + 1 < end ? 2 : 1;
  return p < end && *p == '"' && p - open > 3 && p[-1] == '/' && p[-2] == '/';
}

// A second marker naming DIRECTORY// tells where the preprocessing ran.
void read_original_directory(cpp_preprocessor *reader) {
  if (!directory_marker_follows(reader->buffer))
    return;
  // Scanned directly: the token stream would run the line as a directive.
  const cpp_token *hash = _cpp_scan_token(reader);
  wox_assert(hash->type == CPP_HASH);
  reader->state.expansion_blocked++;
  const cpp_token *number = _cpp_lex_token(reader);
  wox_assert(number->type == CPP_NUMBER);
  const cpp_token *string = _cpp_lex_token(reader);
  reader->state.expansion_blocked--;
  const cpp_counted_string &text = string->val.str;
  if (string->type == CPP_STRING && text.len > 4 && text.text[0] == '"' &&
      text.text[text.len - 1] == '"' && text.text[text.len - 2] == '/' &&
      text.text[text.len - 3] == '/') {
    if (!reader->hooks.on_directory)
      return;
    char *directory = directory_of(reader, string);
    reader->hooks.on_directory(reader, directory);
    std::free(directory);
    return;
  }
  backup_lexer_tokens(reader, 3);
}

// Runs a leading "# 1 "NAME"" marker as a directive; true when it ran.
bool read_original_filename(cpp_preprocessor *reader) {
  cpp_token *hash = _cpp_scan_token(reader);
  if (hash->type == CPP_HASH && _cpp_dispatch_directive(reader, hash->flags & TOKEN_PREV_WHITE)) {
    read_original_directory(reader);
    return true;
  }
  backup_lexer_tokens(reader, 1);
  return false;
}

// The marker's map stands in for the map of the main file it renamed, so
// that the input starts where the marker says.
void replace_main_map(line_map_table *table) {
  ordinary_maps_info &maps = table->ordinary_maps;
  if (maps.used < 2 || maps.maps[maps.used - 1].reason != LC_RENAME_VERBATIM)
    return;
  ordinary_line_map &before = maps.maps[maps.used - 2];
  ordinary_line_map last = maps.maps[maps.used - 1];
  last.start_location = before.start_location;
  last.reason = before.reason;
  before = last;
  table->highest_location = table->highest_line = last.start_location;
  maps.used--;
  maps.cache = 0;
}

} // namespace

const char *cpp_open_main_file(cpp_preprocessor *reader, const char *name, bool injecting) {
  if (cpp_deps *deps = cpp_dependency_state(reader))
    deps_add_fallback_target(deps, name);
  cpp_file_tables *tables = reader->files;
  cpp_search_dir *dir = &tables->no_search_path;
  std::uint8_t search = reader->opts.main_file_search;
  if (search == 2)
    dir = _cpp_make_directory(reader, "./", 0, reader->quote_include);
  else if (search == 3)
    dir = reader->bracket_include;
  cpp_source_file *file = _cpp_locate_file(reader, name, dir, search == 3, FIND_NORMAL, 0);
  if (!file || file->error_number != 0)
    return nullptr;
  tables->main_file = file;
  // Entering the main file settles whether comments are kept.
  reader->state.keep_comments = !reader->opts.drop_comments;
  bool injected = injecting || reader->opts.preprocessed;
  if (!_cpp_enter_file(reader, file, injected ? INCLUDE_MAIN_INJECTED : INCLUDE_MAIN, 0))
    return nullptr;
  line_map_table *table = reader->line_table;
  if (reader->opts.preprocessed) {
    if (marker_follows(reader->buffer) && read_original_filename(reader)) {
      replace_main_map(table);
    } else {
      ordinary_line_map &last = table->ordinary_maps.maps[table->ordinary_maps.used - 1];
      last.first_line = 1;
      _cpp_do_file_change(reader, LC_RENAME_VERBATIM, last.file_name, 1, last.sysp);
    }
  }
  const ordinary_line_map *map = last_ordinary_map(table);
  reader->main_file_location = map->start_location;
  return map->file_name;
}

location_t cpp_main_file_location(cpp_preprocessor *reader) {
  return reader->main_file_location;
}
