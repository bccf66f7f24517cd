// Translated includes: a client that knows a header as a header unit gives
// import text that replaces the header's contents.
#include <cstdlib>
#include <cstring>

#include "libpreproc/files-internal.h"
#include "libpreproc/lex-internal.h"
#include "portability/alloc-or-die.h"

namespace {

bool never_pushed(const cpp_source_file *file) {
  return file->stack_count == 0 && (file->flags & FILE_USE_MASK) == 0;
}

void mark_translated(cpp_preprocessor *reader, cpp_source_file *file) {
  _cpp_set_file_once_only(reader, file);
  file->flags = static_cast<unsigned char>((file->flags & ~FILE_USE_MASK) | FILE_TRANSLATED);
}

// Pushes TEXT (LENGTH bytes, from the heap) as FILE's replacement. The
// buffer gets the newline and padding every buffer needs.
void push_import_text(cpp_preprocessor *reader, cpp_source_file *file, char *text,
                      unsigned length, int include_kind) {
  auto *bytes = static_cast<unsigned char *>(realloc_or_die(text, std::size_t(length) + 17));
  std::memset(bytes + length, '\n', 17);
  if (include_kind != INCLUDE_COMMAND_LINE) {
    // What follows the import starts on a line of its own.
    auto *newlines = static_cast<unsigned char *>(malloc_or_die(2 + 16));
    std::memset(newlines, '\n', 18);
    cpp_input_buffer *gap = cpp_push_input_buffer(reader, newlines, 2, false);
    gap->to_free = newlines;
  }
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, bytes, length, false);
  buffer->to_free = bytes;
  unsigned level = file->dir ? file->dir->system_level : 0;
  if (buffer->below && buffer->below->system_header_kind > level)
    level = buffer->below->system_header_kind;
  buffer->system_header_kind = static_cast<unsigned char>(level);
  if (include_kind == INCLUDE_COMMAND_LINE) {
    buffer->file = file;
    ++file->stack_count;
  }
  mark_translated(reader, file);
  _cpp_announce_file(reader, file, include_kind, level);
  buffer->entry_depth = reader->line_table->include_depth;
}

} // namespace

bool _cpp_push_translated_include(cpp_preprocessor *reader, cpp_source_file *file,
                                  cpp_search_dir *start, bool angle, int include_kind,
                                  location_t location) {
  auto *translate = reader->hooks.include_to_import;
  if (!translate || include_kind >= INCLUDE_DEFAULT || include_kind == INCLUDE_NEXT ||
      !never_pushed(file))
    return false;
  // A client may name one alternate header to ask about instead; a chain
  // of alternates ends after the first, so a cycle cannot loop.
  cpp_source_file *asked_first = file;
  for (int asked = 0; asked < 2; asked++) {
    unsigned length = 0;
    char *text = translate(reader, reader->line_table, location, file->path, angle, &length);
    if (!text)
      return false;
    if (length != 0) {
      push_import_text(reader, file, text, length, include_kind);
      // The header first named is imported from now on as well.
      if (asked_first != file)
        mark_translated(reader, asked_first);
      return true;
    }
    cpp_search_dir *from = _cpp_search_start_dir(reader, text, angle, include_kind, true, 0);
    cpp_source_file *alternate =
        _cpp_locate_file(reader, text, from ? from : start, angle, FIND_NORMAL, location);
    std::free(text);
    if (!alternate || alternate->error_number != 0 || !never_pushed(alternate))
      return false;
    file = alternate;
  }
  return false;
}
