// Questions about files asked by directives, pragmas and clients.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "libpreproc/files-internal.h"
#include "libpreproc/lex-internal.h"
#include "wox-assert.h"

// Answers questions about files through the include search or the table of earlier lookups, and
// records line map changes when the current name or system-header state changes. The existence,
// date and path questions each work out a start directory and share one query, which turns a
// missing or failed file into null. The header-unit lookup calls the search itself, because it
// goes on to change the file it finds. The was-included questions consult only entries already
// recorded.
bool _cpp_file_has_error(const cpp_source_file *file) {
  return file->error_number != 0;
}

cpp_source_file *_cpp_query_file(cpp_preprocessor *reader, const char *name, cpp_search_dir *start,
                                 bool angle, int find_kind, location_t location) {
  // Callers hand over the start directory unchecked, so a null one ends here as not found.
  if (!start)
    return nullptr;
  cpp_source_file *file = _cpp_locate_file(reader, name, start, angle, find_kind, location);
  return file && file->error_number == 0 ? file : nullptr;
}

bool _cpp_header_exists(cpp_preprocessor *reader, const char *name, bool angle, int include_kind) {
  cpp_search_dir *start = _cpp_search_start_dir(reader, name, angle, include_kind, true, 0);
  return _cpp_query_file(reader, name, start, angle, FIND_HAS_INCLUDE, reader->directive_line);
}

// Returns -1 when the file is not found, 1 when it is newer than the current file, and 0
// otherwise. Times 200 against 100 give 1; equal times, or no current file, give 0.
int _cpp_file_date_compare(cpp_preprocessor *reader, const char *name, bool angle) {
  cpp_search_dir *start = _cpp_search_start_dir(reader, name, angle, INCLUDE_PLAIN, false, 0);
  cpp_source_file *file = _cpp_query_file(reader, name, start, angle, FIND_HAS_INCLUDE, 0);
  if (!file)
    return -1;
  const cpp_source_file *current = reader->buffer ? reader->buffer->file : nullptr;
  return current && file->status.st_mtime > current->status.st_mtime ? 1 : 0;
}

void cpp_mark_system_header(cpp_preprocessor *reader, bool flag, bool extern_c) {
  // The extern_c argument counts only when flag is set; without flag the kind is 0 either way.
  unsigned kind = flag ? (extern_c ? 2 : 1) : 0;
  reader->buffer->system_header_kind = static_cast<unsigned char>(kind);
  line_map_table *table = reader->line_table;
  const ordinary_line_map *map = last_ordinary_map(table);
  // File name and line carry over from the current map, so only the system-header kind changes.
  _cpp_do_file_change(reader, LC_RENAME, map->file_name, SOURCE_LINE(map, table->highest_line),
                      kind);
}

void cpp_switch_file(cpp_preprocessor *reader, lc_reason reason, const char *name) {
  _cpp_do_file_change(reader, reason, name, 1, 0);
}

bool cpp_was_included(cpp_preprocessor *reader, const char *name) {
  // Entries without a start directory are passed over before u.file is read; keep the tests in
  // that order.
  for (cpp_file_table_entry *entry = _cpp_file_hash_lookup(reader, name); entry;
       entry = entry->next)
    if (entry->start_dir && entry->u.file->error_number == 0)
      return true;
  return false;
}

bool cpp_was_included_by(cpp_preprocessor *reader, const char *name, location_t location) {
  line_map_table *table = reader->line_table;
  // An ad hoc location is an encoded index, so it must be resolved before it can be ordered
  // against the recorded locations below.
  if (IS_ADHOC_LOC(location))
    location = get_location_from_adhoc_loc(table, location);
  for (cpp_file_table_entry *entry = _cpp_file_hash_lookup(reader, name); entry;
       entry = entry->next)
    if (entry->start_dir && entry->u.file->error_number == 0 && entry->location <= location)
      return true;
  return false;
}

// The result is the file's own path pointer, not a copy, so the caller must not free it.
const char *cpp_probe_include_path(cpp_preprocessor *reader, const char *name, bool angle,
                                   location_t location) {
  cpp_search_dir *start = _cpp_search_start_dir(reader, name, angle, INCLUDE_PLAIN, true, location);
  cpp_source_file *file = _cpp_query_file(reader, name, start, angle, FIND_HAS_INCLUDE, location);
  return file ? file->path : nullptr;
}

const char *cpp_locate_header_unit(cpp_preprocessor *reader, const char *name, bool angle,
                                   location_t location) {
  cpp_search_dir *start =
      _cpp_search_start_dir(reader, name, angle, INCLUDE_PLAIN, false, location);
  if (!start)
    return nullptr;
  cpp_source_file *file = _cpp_locate_file(reader, name, start, angle, FIND_NORMAL, location);
  // The lookup wants only the path. Resetting the descriptor to -1 after closing keeps later code
  // from using or closing a stale number.
  if (file->descriptor >= 0) {
    close(file->descriptor);
    file->descriptor = -1;
  }
  _cpp_set_file_once_only(reader, file);
  file->flags = static_cast<unsigned char>((file->flags & ~FILE_USE_MASK) | FILE_TRANSLATED);
  return file->path;
}

void cpp_retrofit_as_include(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  // Valid only while the current buffer is the outermost one.
  wox_assert(!buffer->below);
  cpp_source_file *file = reader->files->main_file;
  std::size_t name_length = std::strlen(file->path);
  for (cpp_search_dir *dir = reader->quote_include; dir; dir = dir->next) {
    // The name must end exactly at a slash. For "inc/sub/a.h", directory "inc" matches because
    // character 3 is '/', while "in" fails because character 2 is 'c'. The first match in the
    // chain wins, even if a later directory is longer.
    if (dir->name_length < name_length &&
        std::strncmp(file->path, dir->name, dir->name_length) == 0 &&
        file->path[dir->name_length] == '/') {
      file->dir = dir;
      if (dir->system_level != 0)
        cpp_mark_system_header(reader, true, false);
      break;
    }
  }
  // Include guard tracking restarts with no macro recorded.
  reader->guard.valid = true;
  reader->guard.controlling_macro = nullptr;
}

const char *cpp_source_file_name(const cpp_source_file *file) {
  return file->name;
}

const char *cpp_source_file_path(const cpp_source_file *file) {
  return file->path;
}

cpp_search_dir *cpp_source_file_dir(const cpp_source_file *file) {
  return file->dir;
}

// Points into the file itself, so it is good only as long as the file is.
const struct stat *cpp_source_file_status(const cpp_source_file *file) {
  return &file->status;
}

const char *cpp_search_dir_name(const cpp_search_dir *dir) {
  return dir->name;
}

cpp_input_buffer *cpp_current_buffer(cpp_preprocessor *reader) {
  return reader->buffer;
}

cpp_source_file *cpp_buffer_file(const cpp_input_buffer *buffer) {
  return buffer->file;
}

cpp_input_buffer *cpp_previous_buffer(const cpp_input_buffer *buffer) {
  return buffer->below;
}
