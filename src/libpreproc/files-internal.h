// The file layer's records: source files, hash entries and the tables
// that make a header found once cheap to find again.
#pragma once

#include <sys/stat.h>

#include <cstdio>

#include "libpreproc/internal.h"
#include "portability/hashtab.h"
#include "portability/obstack.h"

// Include kinds, as the directives pass them.
enum cpp_include_kind : int {
  INCLUDE_PLAIN = 0,
  INCLUDE_NEXT = 1,
  INCLUDE_IMPORT = 2,
  INCLUDE_EMBED = 3,
  INCLUDE_COMMAND_LINE = 4,
  INCLUDE_DEFAULT = 5,
  INCLUDE_MAIN = 6,
  INCLUDE_MAIN_INJECTED = 7,
};

// How a failed search is treated.
enum cpp_find_kind : int {
  FIND_NORMAL = 0,
  FIND_FAKE = 1,
  FIND_PRE_INCLUDE = 2,
  FIND_HAS_INCLUDE = 3,
  FIND_EMBED = 4,
  FIND_HAS_EMBED = 5,
};

enum : unsigned char {
  FILE_ONCE_ONLY = 1 << 0,
  FILE_DONT_READ = 1 << 1,
  FILE_BUFFER_VALID = 1 << 2,
  FILE_IMPLICIT_PREINCLUDE = 1 << 3,
  FILE_DEFERRED_ERROR = 1 << 4,
  FILE_EMBED = 1 << 5,
  FILE_PUSHED = 3 << 6,
  FILE_TRANSLATED = 1 << 6,
  FILE_USE_MASK = 3 << 6,
};

struct cpp_source_file {
  char *name;
  // The empty path is standard input.
  char *path;
  char *pch_path;
  // Computed on first use.
  char *dir_name;
  cpp_source_file *next_file;
  const unsigned char *buffer;
  unsigned char *buffer_start;
  cpp_identifier_node *guard_macro;
  cpp_search_dir *dir;
  struct stat status;
  std::size_t embed_length;
  std::size_t embed_offset;
  int descriptor;
  int error_number;
  std::uint16_t stack_count;
  unsigned char flags;
  // The contents were read, from a regular file: only such a file can be
  // read again to be compared with another (a pipe's data is gone, and a
  // file a query only looked at may be a device that never ends).
  bool read_regular;
};

struct cpp_file_table_entry {
  cpp_file_table_entry *next;
  // Null for a directory entry.
  cpp_search_dir *start_dir;
  location_t location;
  union {
    cpp_source_file *file;
    cpp_search_dir *dir;
  } u;
};

constexpr unsigned cpp_file_entry_pool_size = 127;
struct cpp_file_entry_pool {
  unsigned used;
  cpp_file_entry_pool *previous;
  cpp_file_table_entry entries[cpp_file_entry_pool_size];
};

struct cpp_file_tables {
  // Used for absolute names and files opened as given; its name is "".
  cpp_search_dir no_search_path;
  cpp_source_file *all_files;
  cpp_source_file *main_file;
  hashtab *file_hash;
  hashtab *dir_hash;
  cpp_file_entry_pool *pool;
  hashtab *nonexistent_paths;
  obstack nonexistent_obstack;
  bool seen_once_only;
  // Every name map read, whoever owns its directory: they go with the
  // tables, so a client's directory records never hold the only pointer.
  char ***name_maps;
  std::size_t name_map_count;
  std::size_t name_map_room;
  // Where files named by line markers are recorded, unopened.
  cpp_search_dir marker_dir;
};

// Every file the layer opens goes through this; tests count opens and the
// fuzz harness refuses anything but its own input.
using cpp_file_opener = int (*)(const char *path, int flags, int mode);
void cpp_set_file_opener(cpp_file_opener opener);
int _cpp_open_path(const char *path, int flags, int mode);
// Queries look at a file through this without opening it; a stand-in
// opener comes with a stand-in for it.
using cpp_file_stat = int (*)(const char *path, struct stat *status);
void cpp_set_file_stat(cpp_file_stat stat_path);
int _cpp_stat_path(const char *path, struct stat *status);

void _cpp_create_file_tables(cpp_preprocessor *reader);
void _cpp_free_file_tables(cpp_preprocessor *reader);
void cpp_reset_file_tables(cpp_preprocessor *reader);

// The first hash entry for NAME, null when none.
cpp_file_table_entry *_cpp_file_hash_lookup(cpp_preprocessor *reader, const char *name);
// Adds an entry for FILE under START (null for a directory entry of DIR).
void _cpp_file_hash_add(cpp_preprocessor *reader, const char *name, cpp_search_dir *start,
                        cpp_source_file *file, cpp_search_dir *dir, location_t location);
// The directory record named NAME, made with SYSTEM_LEVEL and continuing
// with NEXT when new.
cpp_search_dir *_cpp_make_directory(cpp_preprocessor *reader, const char *name,
                                    unsigned system_level, cpp_search_dir *next);
bool _cpp_path_known_missing(cpp_preprocessor *reader, const char *path);
void _cpp_record_missing_path(cpp_preprocessor *reader, const char *path);

cpp_source_file *_cpp_make_file_record(const char *name, cpp_search_dir *dir);
void _cpp_destroy_file_record(cpp_source_file *file);
// Keeps MAP, made for a directory, until the tables go.
void _cpp_keep_name_map(cpp_preprocessor *reader, char **map);
// A descriptor for reading FILE's path again, when it still names a
// regular file (else -1), without waiting for a FIFO's writer.
int _cpp_reopen_regular(const cpp_source_file *file, struct stat *status);
// The directory part of FILE's path, kept with the file.
const char *_cpp_file_dir_name(cpp_source_file *file);

// A failed search is reported at LOCATION (the header name), or at the
// current token when it is 0.
cpp_search_dir *_cpp_search_start_dir(cpp_preprocessor *reader, const char *name, bool angle,
                                      int include_kind, bool quiet, location_t location);
cpp_source_file *_cpp_locate_file(cpp_preprocessor *reader, const char *name, cpp_search_dir *start,
                                  bool angle, int find_kind, location_t location);
// Looks for a valid precompiled header beside PATH when the client checks
// them; INVALID_SEEN is set when candidates existed but were refused.
bool _cpp_find_pch(cpp_preprocessor *reader, cpp_source_file *file, const char *path,
                   bool *invalid_seen);
void _cpp_report_open_failure(cpp_preprocessor *reader, cpp_source_file *file, bool angle,
                              location_t location);

bool _cpp_enter_file(cpp_preprocessor *reader, cpp_source_file *file, int include_kind,
                     location_t location);
// Tells the line table that FILE, pushed with INCLUDE_KIND at system LEVEL,
// starts; a translated include mostly only steps back onto its line.
void _cpp_announce_file(cpp_preprocessor *reader, cpp_source_file *file, int include_kind,
                        unsigned level);
// Pushes the import text the client gives for FILE in place of its
// contents; false when the client has none and FILE is pushed normally.
bool _cpp_push_translated_include(cpp_preprocessor *reader, cpp_source_file *file,
                                  cpp_search_dir *start, bool angle, int include_kind,
                                  location_t location);
// Takes back FILE's text TO_FREE when its buffer is popped.
void _cpp_leave_file(cpp_preprocessor *reader, cpp_source_file *file, void *to_free);
bool _cpp_push_include(cpp_preprocessor *reader, const char *name, bool angle, int include_kind,
                       location_t location);
void _cpp_set_file_once_only(cpp_preprocessor *reader, cpp_source_file *file);
// Records a file a line marker names, without opening it.
void _cpp_record_marker_file(cpp_preprocessor *reader, const char *name);
// Lists on standard error the headers pushed once without a guard.
void _cpp_report_unguarded_headers(cpp_preprocessor *reader);

bool _cpp_file_has_error(const cpp_source_file *file);
// Every query of a file (__has_include, __has_embed, a client's probe)
// asks this: the file the search from START (null: none) with a query's
// FIND_KIND finds and can open, or null. It never waits (a FIFO without a
// writer opens at once) and never reports: a file that cannot be opened
// (a symbolic link loop, a name too long) answers null, its error left for
// the next real include of the name.
cpp_source_file *_cpp_query_file(cpp_preprocessor *reader, const char *name, cpp_search_dir *start,
                                 bool angle, int find_kind, location_t location);
// Whether a quiet search finds NAME and can open it.
bool _cpp_header_exists(cpp_preprocessor *reader, const char *name, bool angle, int include_kind);
// -1 when NAME is not found, 1 when it is newer than the current file.
int _cpp_file_date_compare(cpp_preprocessor *reader, const char *name, bool angle);

// The once-only list of a precompiled header.
bool _cpp_write_once_only_list(cpp_preprocessor *reader, std::FILE *stream);
bool _cpp_load_once_only_list(cpp_preprocessor *reader, std::FILE *stream);
// For a file whose buffer is valid: 0 when the loaded list holds no entry
// with its size and digest, 1 for such an entry, 2 for a once-only one.
int _cpp_once_only_list_match(cpp_source_file *file);
bool _cpp_once_only_list_has_once_only();
// Drops the loaded list (a new process would not have it).
void _cpp_forget_once_only_list();
