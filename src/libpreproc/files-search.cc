// Finding files: where a search starts, walking the chains, and reporting
// files that cannot be opened.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "libpreproc/files-internal.h"
#include "libpreproc/files-read.h"
#include "libpreproc/lex-internal.h"
#include "portability/alloc-or-die.h"
#include "portability/file-names.h"
#include "portability/regular-files.h"

namespace {

void close_descriptor(cpp_source_file *file) {
  if (file->descriptor > 0)
    close(file->descriptor);
  file->descriptor = -1;
}

cpp_source_file *current_file(cpp_preprocessor *reader) {
  return reader->buffer ? reader->buffer->file : nullptr;
}

char *join_path(const char *name, const cpp_search_dir *dir) {
  std::string path(dir->name, dir->name_length);
  if (!path.empty() && path.back() != '/')
    path += '/';
  path += name;
  char *copy = static_cast<char *>(malloc_or_die(path.size() + 1));
  std::memcpy(copy, path.c_str(), path.size() + 1);
  return copy;
}

// The directory's "header.wox", read on first use; a missing one is an
// empty map.
char **name_map_of(cpp_preprocessor *reader, cpp_search_dir *dir) {
  if (dir->name_map)
    return dir->name_map;
  std::string file_name(dir->name, dir->name_length);
  if (!file_name.empty() && file_name.back() != '/')
    file_name += '/';
  file_name += "header.wox";
  // Read within the bound of every file, silently and without waiting (a
  // search, a query's too, reads it): only a regular file maps anything,
  // and one that is too large maps nothing.
  cpp_read_bytes text = {};
  struct stat status;
  int descriptor = open_regular_file(file_name.c_str(), &status, _cpp_open_path, _cpp_stat_path);
  if (descriptor >= 0) {
    const cpp_read_request request = {nullptr, file_name.c_str(), 0, 0, -1,
                                      _cpp_max_file_size(reader), 0};
    if (_cpp_read_bytes(descriptor, status, request, &text) != cpp_read_status::ok)
      text = {};
    close(descriptor);
  }
  std::string directory(dir->name, dir->name_length);
  dir->name_map = cpp_parse_name_map(directory.c_str(), reinterpret_cast<const char *>(text.data),
                                     text.length);
  _cpp_keep_name_map(reader, dir->name_map);
  std::free(text.data);
  return dir->name_map;
}

// The mapped path of NAME: a name with slashes is looked up in the map of
// the subdirectory its leading components name, each in turn.
char *remapped_path(cpp_preprocessor *reader, const char *name, cpp_search_dir *dir) {
  if (char *path = cpp_name_map_lookup(name_map_of(reader, dir), name))
    return path;
  for (const char *slash = std::strchr(name, '/'); slash; slash = std::strchr(slash + 1, '/')) {
    std::string subdirectory(dir->name, dir->name_length);
    if (!subdirectory.empty() && subdirectory.back() != '/')
      subdirectory += '/';
    subdirectory.append(name, static_cast<std::size_t>(slash - name));
    cpp_search_dir *sub =
        _cpp_make_directory(reader, subdirectory.c_str(), dir->system_level, nullptr);
    if (char *path = cpp_name_map_lookup(name_map_of(reader, sub), slash + 1))
      return path;
  }
  return nullptr;
}

char *path_in(cpp_preprocessor *reader, const char *name, cpp_search_dir *dir) {
  char *path = nullptr;
  if (reader->opts.remap_file_names)
    path = remapped_path(reader, name, dir);
  if (!path)
    path = dir->construct ? dir->construct(name, dir) : join_path(name, dir);
  if (path && reader->opts.canonicalize_system_paths && dir->system_level != 0) {
    char *canonical = real_path_copy(path);
    if (canonical && std::strlen(canonical) < std::strlen(path)) {
      std::free(path);
      path = canonical;
    } else {
      std::free(canonical);
    }
  }
  return path;
}

// Whether the status of a file tells that this process may read it.
bool readable(const struct stat &status) {
  const uid_t user = geteuid();
  if (user == 0)
    return true;
  if (status.st_uid == user)
    return status.st_mode & S_IRUSR;
  bool in_group = status.st_gid == getegid();
  if (!in_group) {
    gid_t groups[256];
    const int count = getgroups(256, groups);
    for (int i = 0; i < count && !in_group; ++i)
      in_group = groups[i] == status.st_gid;
  }
  return status.st_mode & (in_group ? S_IRGRP : S_IROTH);
}

// What a QUERY finds at FILE's path, without waiting and without opening
// anything but a regular file: opening a FIFO would wait for a writer, or
// take the data a waiting writer meant for a later #include, and a device
// may do something on being opened. Anything else that is not a folder is
// answered from its status; a regular file is opened and its descriptor
// kept for the include that may follow.
bool query_file(cpp_source_file *file) {
  if (_cpp_stat_path(file->path, &file->status) != 0) {
    file->error_number = errno == ENOTDIR ? ENOENT : errno;
    return false;
  }
  if (S_ISDIR(file->status.st_mode)) {
    file->error_number = ENOENT;
    return false;
  }
  if (!S_ISREG(file->status.st_mode)) {
    file->error_number = readable(file->status) ? 0 : EACCES;
    return file->error_number == 0;
  }
  file->descriptor =
      open_regular_file(file->path, &file->status, _cpp_open_path, _cpp_stat_path);
  if (file->descriptor < 0) {
    // Changed under the query into something else: not found now.
    file->error_number = errno == ENOTDIR || errno == EISDIR || errno == EINVAL ? ENOENT : errno;
    return false;
  }
  file->error_number = 0;
  return true;
}

// Opens FILE at its path: a directory, like a missing component, counts
// as not found. A QUERY opens nothing but a regular file.
bool open_file(cpp_source_file *file, bool query) {
  if (query && file->path[0] != '\0')
    return query_file(file);
  if (file->path[0] == '\0') {
    file->descriptor = 0;
  } else {
    file->descriptor = _cpp_open_path(file->path, O_RDONLY | O_NOCTTY, 0666);
  }
  if (file->descriptor < 0) {
    file->error_number = errno == ENOTDIR ? ENOENT : errno;
    return false;
  }
  if (fstat(file->descriptor, &file->status) != 0) {
    file->error_number = errno;
    close_descriptor(file);
    return false;
  }
  if (S_ISDIR(file->status.st_mode)) {
    close_descriptor(file);
    file->error_number = ENOENT;
    return false;
  }
  file->error_number = 0;
  return true;
}

// The record a search for NAME from START made before, if any.
cpp_source_file *known_file(cpp_preprocessor *reader, const char *name, cpp_search_dir *start,
                            bool embed) {
  for (cpp_file_table_entry *entry = _cpp_file_hash_lookup(reader, name); entry;
       entry = entry->next)
    if (entry->start_dir == start && ((entry->u.file->flags & FILE_EMBED) != 0) == embed)
      return entry->u.file;
  return nullptr;
}

// A failed query's error falls due at the first real include.
cpp_source_file *reuse_known_file(cpp_preprocessor *reader, cpp_source_file *file, bool angle,
                                  int find_kind, location_t location) {
  if ((file->flags & FILE_DEFERRED_ERROR) &&
      (find_kind == FIND_NORMAL || find_kind == FIND_EMBED)) {
    _cpp_report_open_failure(reader, file, angle, location);
    file->flags &= static_cast<unsigned char>(~FILE_DEFERRED_ERROR);
  }
  return file;
}

bool is_chain_head(const cpp_preprocessor *reader, const cpp_search_dir *dir) {
  return dir == reader->quote_include || dir == reader->bracket_include ||
         dir == reader->embed_include;
}

// Later searches from START, and from any chain head the search passed,
// find FILE at once.
void add_head_entries(cpp_preprocessor *reader, cpp_source_file *file, cpp_search_dir *start,
                      bool passed_quote, bool passed_bracket, bool passed_embed,
                      location_t location) {
  _cpp_file_hash_add(reader, file->name, start, file, nullptr, location);
  cpp_search_dir *heads[] = {passed_quote ? reader->quote_include : nullptr,
                             passed_bracket ? reader->bracket_include : nullptr,
                             passed_embed ? reader->embed_include : nullptr};
  for (cpp_search_dir *head : heads)
    if (head && head != start)
      _cpp_file_hash_add(reader, file->name, head, file, nullptr, location);
}

} // namespace

cpp_search_dir *_cpp_search_start_dir(cpp_preprocessor *reader, const char *name, bool angle,
                                      int include_kind, bool quiet, location_t location) {
  cpp_file_tables *tables = reader->files;
  if (name[0] == '\0' || name[0] == '/')
    return &tables->no_search_path;
  cpp_search_dir *dir;
  cpp_source_file *file = current_file(reader);
  if (include_kind == INCLUDE_NEXT && file && file->dir && file->dir != &tables->no_search_path)
    dir = file->dir->next;
  else if (angle)
    dir = include_kind == INCLUDE_EMBED ? reader->embed_include : reader->bracket_include;
  else if (include_kind == INCLUDE_COMMAND_LINE)
    dir = _cpp_make_directory(reader, "./", 0, reader->quote_include);
  else if (reader->quote_ignores_source_dir && include_kind != INCLUDE_EMBED)
    dir = reader->quote_include;
  else {
    cpp_source_file *own = file ? file : tables->main_file;
    dir = _cpp_make_directory(reader, own ? _cpp_file_dir_name(own) : "",
                              reader->buffer ? reader->buffer->system_header_kind : 0,
                              reader->quote_include);
  }
  // The directive's line has been read to its end, so the current token
  // would place the error past it: the header name is where it belongs.
  if (!dir && !quiet) {
    if (location != 0)
      cpp_report_error_at(reader, CPP_DL_ERROR, location,
                          "no include path in which to search for %s", name);
    else
      cpp_report_error(reader, CPP_DL_ERROR, "no include path in which to search for %s", name);
  }
  return dir;
}

void _cpp_report_open_failure(cpp_preprocessor *reader, cpp_source_file *file, bool angle,
                              location_t location) {
  errno = file->error_number;
  const cpp_deps_options &deps = reader->opts.deps;
  bool system = reader->buffer && reader->buffer->system_header_kind != 0 && reader->line_table &&
                reader->line_table->highest_line > 1;
  bool matters = deps.style > (angle || system ? 1 : 0);
  const char *shown = file->path ? file->path : file->name;
  if (matters && deps.add_missing_headers && file->error_number == ENOENT) {
    deps_add_dependency(cpp_dependency_state(reader), file->name);
    if (!deps.preprocessed_output_needed)
      return;
  } else if (!matters && deps.style != 0 && !deps.preprocessed_output_needed) {
    cpp_report_errno_for_file(reader, CPP_DL_WARNING, shown, location);
    return;
  }
  errno = file->error_number;
  cpp_report_errno_for_file(reader, CPP_DL_FATAL, shown, location);
}

cpp_source_file *_cpp_locate_file(cpp_preprocessor *reader, const char *name, cpp_search_dir *start,
                                  bool angle, int find_kind, location_t location) {
  cpp_file_tables *tables = reader->files;
  if (!start) {
    cpp_report_error(reader, CPP_DL_ICE, "NULL directory in %<find_file%>");
    return nullptr;
  }
  bool embed = find_kind == FIND_EMBED || find_kind == FIND_HAS_EMBED;
  bool query = find_kind == FIND_HAS_INCLUDE || find_kind == FIND_HAS_EMBED;
  if (cpp_source_file *found = known_file(reader, name, start, embed))
    return reuse_known_file(reader, found, angle, find_kind, location);

  cpp_source_file *file = _cpp_make_file_record(name, start);
  if (find_kind == FIND_PRE_INCLUDE)
    file->flags |= FILE_IMPLICIT_PREINCLUDE;
  else if (cpp_source_file *includer = current_file(reader))
    file->flags |= includer->flags & FILE_IMPLICIT_PREINCLUDE;
  if (embed)
    file->flags |= FILE_EMBED;

  bool passed_quote = false, passed_bracket = false, passed_embed = false;
  bool found = false, invalid_pch = false;
  if (find_kind == FIND_FAKE) {
    file->flags |= FILE_DONT_READ;
    file->path = join_path(name, start);
  } else {
    for (cpp_search_dir *dir = start; dir;) {
      // A chain head this walk reaches may already know the answer: a
      // header included from several directories is then one record, so
      // its guard and its once-only mark hold for all of them.
      if (dir != start && is_chain_head(reader, dir))
        if (cpp_source_file *known = known_file(reader, name, dir, embed)) {
          _cpp_destroy_file_record(file);
          add_head_entries(reader, known, start, passed_quote, passed_bracket, passed_embed,
                           location);
          return reuse_known_file(reader, known, angle, find_kind, location);
        }
      passed_quote |= dir == reader->quote_include;
      passed_bracket |= dir == reader->bracket_include;
      passed_embed |= dir == reader->embed_include;
      char *path = path_in(reader, name, dir);
      if (path) {
        std::free(file->path);
        file->path = path;
        if (_cpp_path_known_missing(reader, path)) {
          file->error_number = ENOENT;
        } else if (_cpp_find_pch(reader, file, path, &invalid_pch) || open_file(file, query)) {
          file->dir = dir;
          found = true;
          break;
        } else if (file->error_number != ENOENT) {
          // A query leaves the error to the first real include.
          file->dir = dir;
          if (query)
            file->flags |= FILE_DEFERRED_ERROR;
          else
            _cpp_report_open_failure(reader, file, angle, location);
          found = true;
          break;
        } else {
          _cpp_record_missing_path(reader, path);
        }
      }
      // A quoted #embed goes on from the includer's directory to the
      // #embed chain, not the quote chain.
      if (embed && dir == start && !angle && start->next == reader->quote_include &&
          start != reader->quote_include)
        dir = reader->embed_include;
      else
        dir = dir->next;
    }
    if (!found) {
      if (!embed && reader->hooks.find_missing_header) {
        cpp_search_dir *dir = start;
        if (const char *path = reader->hooks.find_missing_header(reader, name, &dir)) {
          std::free(file->path);
          file->path = static_cast<char *>(malloc_or_die(std::strlen(path) + 1));
          std::strcpy(file->path, path);
          if (open_file(file, query)) {
            file->dir = dir;
            found = true;
          }
        }
      }
    }
    if (!found && invalid_pch) {
      cpp_report_error(reader, CPP_DL_ERROR,
                       "one or more PCH files were found, but they were invalid");
      if (!reader->opts.warn_invalid_pch)
        cpp_report_error(reader, CPP_DL_NOTE, "use %<-Winvalid-pch%> for more information");
    }
    if (!found) {
      if (find_kind == FIND_PRE_INCLUDE) {
        _cpp_destroy_file_record(file);
        return nullptr;
      }
      file->error_number = ENOENT;
      if (query)
        file->flags |= FILE_DEFERRED_ERROR;
      else
        _cpp_report_open_failure(reader, file, angle, location);
    }
  }

  file->next_file = tables->all_files;
  tables->all_files = file;
  add_head_entries(reader, file, start, passed_quote, passed_bracket, passed_embed, location);
  return file;
}

void _cpp_record_marker_file(cpp_preprocessor *reader, const char *name) {
  _cpp_locate_file(reader, name, &reader->files->marker_dir, false, FIND_FAKE, 0);
}
