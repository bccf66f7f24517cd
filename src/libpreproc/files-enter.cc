// Reading files and pushing them as input buffers; leaving them again.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libpreproc/files-internal.h"
#include "libpreproc/files-read.h"
#include "libpreproc/lex-internal.h"

namespace {

constexpr location_t highest_ordinary_location = 0x37FFFFFFFFFFFFFF;

// Reads FILE whole into a converted buffer and closes it.
bool load_file_contents(cpp_preprocessor *reader, cpp_source_file *file, location_t location) {
  if (file->descriptor < 0) {
    file->descriptor =
        file->path[0] == '\0' ? 0 : _cpp_open_path(file->path, O_RDONLY | O_NOCTTY, 0666);
    if (file->descriptor < 0) {
      file->error_number = errno;
      _cpp_report_open_failure(reader, file, false, location);
      file->flags |= FILE_DONT_READ;
      return false;
    }
  }
  // The status is what was read, not what a search or a query saw before.
  struct stat status;
  const bool described = fstat(file->descriptor, &status) == 0;
  cpp_file_contents contents;
  bool read = _cpp_read_file_contents(reader, file->descriptor, file->path, location,
                                      reader ? reader->opts.input_charset : nullptr, &contents);
  if (file->descriptor != 0)
    close(file->descriptor);
  file->descriptor = -1;
  if (!read) {
    file->flags |= FILE_DONT_READ;
    return false;
  }
  if (described)
    file->status = status;
  file->read_regular = described && S_ISREG(status.st_mode);
  std::free(file->buffer_start);
  file->buffer_start = contents.start;
  file->buffer = contents.data;
  file->status.st_size = static_cast<off_t>(contents.length);
  file->flags |= FILE_BUFFER_VALID;
  return true;
}

bool same_contents(cpp_preprocessor *reader, cpp_source_file *file, cpp_source_file *other) {
  if (other->flags & FILE_BUFFER_VALID)
    return std::memcmp(file->buffer, other->buffer, std::size_t(file->status.st_size)) == 0;
  // Read the other file again through a record of its own, so its state
  // stays; a path that no longer names a regular file is not the same.
  cpp_source_file *copy = _cpp_make_file_record(other->name, other->dir);
  copy->path = static_cast<char *>(std::malloc(std::strlen(other->path) + 1));
  std::strcpy(copy->path, other->path);
  struct stat status;
  copy->descriptor = _cpp_reopen_regular(other, &status);
  bool same = copy->descriptor >= 0 && load_file_contents(reader, copy, 0) &&
              copy->status.st_size == file->status.st_size &&
              std::memcmp(file->buffer, copy->buffer, std::size_t(file->status.st_size)) == 0;
  _cpp_destroy_file_record(copy);
  return same;
}

// Whether FILE is a byte copy of a once-only file (of any file for
// #import) and so must not be pushed. Only files read as regular files
// are compared: nothing is opened that was not read already.
bool copy_of_once_only(cpp_preprocessor *reader, cpp_source_file *file, bool import) {
  if (!file->read_regular)
    return false;
  for (cpp_source_file *other = reader->files->all_files; other; other = other->next_file) {
    if (other == file || !other->read_regular || (other->flags & FILE_EMBED) ||
        other->error_number != 0 ||
        !(import || (other->flags & FILE_ONCE_ONLY)) ||
        other->status.st_mtime != file->status.st_mtime ||
        other->status.st_size != file->status.st_size)
      continue;
    if (same_contents(reader, file, other))
      return true;
  }
  return false;
}

} // namespace

bool _cpp_enter_file(cpp_preprocessor *reader, cpp_source_file *file, int include_kind,
                     location_t location) {
  file->flags |= FILE_PUSHED;
  if (!(file->flags & FILE_BUFFER_VALID) &&
      ((file->flags & FILE_DONT_READ) || !load_file_contents(reader, file, location)))
    return false;
  cpp_file_tables *tables = reader->files;
  // Contents a precompiled header already holds.
  if (int match = _cpp_once_only_list_match(file)) {
    if (include_kind == INCLUDE_IMPORT)
      return false;
    if (match == 2 && _cpp_once_only_list_has_once_only()) {
      _cpp_set_file_once_only(reader, file);
      return false;
    }
  }
  if (tables->seen_once_only && copy_of_once_only(reader, file, include_kind == INCLUDE_IMPORT))
    return false;

  unsigned level = file->dir ? file->dir->system_level : 0;
  if (reader->buffer && reader->buffer->system_header_kind > level)
    level = reader->buffer->system_header_kind;
  const cpp_deps_options &deps = reader->opts.deps;
  if (deps.style > (level != 0 ? 1 : 0) && file->stack_count == 0 &&
      !(file == tables->main_file && deps.omit_main_file))
    deps_add_dependency(cpp_dependency_state(reader), file->path);

  ++file->stack_count;
  // Line cleaning rewrites the text in place, so the buffer goes to the
  // reader buffer and the next push reads the file again.
  cpp_input_buffer *buffer = cpp_push_input_buffer(
      reader, const_cast<unsigned char *>(file->buffer), std::size_t(file->status.st_size),
      reader->opts.preprocessed && !reader->opts.directives_only);
  buffer->file = file;
  buffer->to_free = file->buffer_start;
  buffer->system_header_kind = static_cast<unsigned char>(level);
  file->buffer_start = nullptr;
  file->buffer = nullptr;
  file->flags &= static_cast<unsigned char>(~FILE_BUFFER_VALID);
  reader->guard.valid = true;
  reader->guard.controlling_macro = nullptr;

  _cpp_announce_file(reader, file, include_kind, level);
  buffer->entry_depth = reader->line_table->include_depth;
  return true;
}

void _cpp_announce_file(cpp_preprocessor *reader, cpp_source_file *file, int include_kind,
                        unsigned level) {
  const bool translated = (file->flags & FILE_USE_MASK) == FILE_TRANSLATED;
  line_map_table *table = reader->line_table;
  if (include_kind <= INCLUDE_IMPORT && !file->pch_path) {
    // The directive's line was ended already: step back onto it.
    const bool moved = table->highest_location != highest_ordinary_location;
    if (moved)
      --table->highest_location;
    if (translated) {
      // The import text stands in for the directive's own line.
      if (moved)
        linemap_line_start(table, current_source_line(table) - 1, 127);
      return;
    }
  } else if (translated && include_kind != INCLUDE_COMMAND_LINE) {
    return;
  }
  _cpp_do_file_change(reader, LC_ENTER, file->path, include_kind == INCLUDE_MAIN_INJECTED ? 0 : 1,
                      level);
}

void _cpp_leave_file(cpp_preprocessor *reader, cpp_source_file *file, void *to_free) {
  cpp_guard_state &guard = reader->guard;
  if (guard.valid && !file->guard_macro)
    file->guard_macro = guard.controlling_macro;
  // A guard followed by the definition of a near-miss name is a typo.
  if (guard.valid && guard.controlling_macro && guard.guard_defined &&
      guard.guard_defined != guard.controlling_macro && reader->hooks.suggest_spelling) {
    const char *guard_name = cpp_node_name(guard.controlling_macro);
    const char *defined = cpp_node_name(guard.guard_defined);
    const char *candidates[] = {defined, nullptr};
    if (reader->hooks.suggest_spelling(reader, guard_name, candidates) &&
        cpp_report_warning_at_line(reader, CPP_W_HEADER_GUARD, guard.controlling_location, 0,
                                   "header guard %qs followed by %<#define%> of a different "
                                   "macro",
                                   guard_name))
      cpp_report_error_at_line(reader, CPP_DL_NOTE, guard.guard_defined_location, 0,
                               "%qs is defined here; did you mean %qs?", defined, guard_name);
  }
  guard.valid = false;
  if (to_free == file->buffer_start) {
    file->buffer_start = nullptr;
    file->buffer = nullptr;
    file->flags &= static_cast<unsigned char>(~FILE_BUFFER_VALID);
  }
  std::free(to_free);
}

bool _cpp_push_include(cpp_preprocessor *reader, const char *name, bool angle, int include_kind,
                       location_t location) {
  // The token read last belongs to no line of the pre-include.
  if (include_kind == INCLUDE_COMMAND_LINE && reader->current_run &&
      reader->next_token_slot != reader->current_run->base)
    reader->next_token_slot[-1].loc = 0;
  // A default pre-include is optional: without a chain to search it is
  // silently left out, like one the chain does not hold.
  cpp_search_dir *dir = _cpp_search_start_dir(reader, name, angle, include_kind,
                                              include_kind == INCLUDE_DEFAULT, location);
  if (!dir)
    return false;
  cpp_source_file *file =
      _cpp_locate_file(reader, name, dir, angle,
                       include_kind == INCLUDE_DEFAULT ? FIND_PRE_INCLUDE : FIND_NORMAL, location);
  if (!file || file->error_number != 0)
    return false;
  if (include_kind == INCLUDE_IMPORT) {
    bool pushed = file->stack_count != 0;
    _cpp_set_file_once_only(reader, file);
    if (pushed)
      return false;
  } else if (file->flags & FILE_ONCE_ONLY) {
    return false;
  }
  if (cpp_identifier_node *guard = file->guard_macro) {
    cpp_node_kind kind = cpp_node_get_kind(guard);
    if (kind == NK_USER_MACRO || kind == NK_BUILTIN_MACRO)
      return false;
  }
  if (file->pch_path && reader->hooks.load_pch) {
    reader->hooks.load_pch(reader, file->pch_path, file->descriptor, file->path);
    file->descriptor = -1;
    std::free(file->pch_path);
    file->pch_path = nullptr;
    return false;
  }
  if (_cpp_push_translated_include(reader, file, dir, angle, include_kind, location))
    return true;
  return _cpp_enter_file(reader, file, include_kind, location);
}

void _cpp_set_file_once_only(cpp_preprocessor *reader, cpp_source_file *file) {
  file->flags |= FILE_ONCE_ONLY;
  reader->files->seen_once_only = true;
}

bool cpp_push_command_line_include(cpp_preprocessor *reader, const char *name) {
  return _cpp_push_include(reader, name, false, INCLUDE_COMMAND_LINE,
                           reader->line_table->highest_line);
}

bool cpp_push_implicit_include(cpp_preprocessor *reader, const char *name) {
  return _cpp_push_include(reader, name, true, INCLUDE_DEFAULT, reader->line_table->highest_line);
}
