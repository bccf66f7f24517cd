// Search directories: the chains a client installs for #include, #import
// and #embed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include "libpreproc/include/line-map.h"

struct cpp_preprocessor;
struct cpp_search_dir;
struct cpp_source_file;
struct cpp_input_buffer;
struct stat;

// Builds the path of NAME in DIRECTORY, or null to skip the directory;
// the result is the caller's to free.
using cpp_path_builder = char *(*)(const char *name, cpp_search_dir *directory);

struct cpp_search_dir {
  cpp_search_dir *next;
  // Never ends in a slash, except for "./".
  char *name;
  std::uint32_t name_length;
  // 0 user, 1 system, 2 system with implicit extern "C".
  std::uint8_t system_level;
  // The directory's "header.wox": name and path pairs ending with null;
  // null until first needed. The reader that read it frees it.
  char **name_map;
  cpp_path_builder construct;
  // Kept for the client.
  ino_t inode;
  dev_t device;
};

// Installs the chains: BRACKET must be QUOTE itself or a directory later
// in its chain. Each directory's name length is computed and its name map
// cleared.
void cpp_install_search_chains(cpp_preprocessor *reader, cpp_search_dir *quote,
                               cpp_search_dir *bracket, cpp_search_dir *embed,
                               bool quote_ignores_source_directory);

// The name map of a "header.wox" file's TEXT in DIRECTORY: name and path
// pairs ending with null, every string and the array from malloc.
char **cpp_parse_name_map(const char *directory, const char *text, std::size_t length);
// A copy of the path MAP gives for NAME, or null.
char *cpp_name_map_lookup(char *const *map, const char *name);
void cpp_free_name_map(char **map);

// Pre-includes: a -include file searched from "./" and the quote chain, and
// a default one on the bracket chain that may be missing.
bool cpp_push_command_line_include(cpp_preprocessor *reader, const char *name);
bool cpp_push_implicit_include(cpp_preprocessor *reader, const char *name);

// Finds and pushes the main file; its name as entered in the line table,
// or null (after the search's own report) when it cannot be opened.
const char *cpp_open_main_file(cpp_preprocessor *reader, const char *name, bool injecting);
// Where the main file starts, as recorded by cpp_open_main_file.
location_t cpp_main_file_location(cpp_preprocessor *reader);

// Ends reading: reports unused macros, pops every buffer, writes the
// dependency rules and P1689 description to the streams given (the caller
// checks them for write errors) and, when tracing include names, the
// include-guard report.
void cpp_finish_reader(cpp_preprocessor *reader, std::FILE *make_stream, std::FILE *p1689_stream);
// The reader's make rules, wrapped at MAXIMUM_COLUMN.
void make_write(cpp_preprocessor *reader, std::FILE *stream, unsigned maximum_column);

// Marks the current buffer a system header (with implicit extern "C") from
// the current line on.
void cpp_mark_system_header(cpp_preprocessor *reader, bool flag, bool extern_c);
void cpp_switch_file(cpp_preprocessor *reader, lc_reason reason, const char *name);
// Whether some search for NAME opened a file; with a location, a search
// made at or before it.
bool cpp_was_included(cpp_preprocessor *reader, const char *name);
bool cpp_was_included_by(cpp_preprocessor *reader, const char *name, location_t location);
// The path NAME is found at, or null; nothing is reported.
const char *cpp_probe_include_path(cpp_preprocessor *reader, const char *name, bool angle,
                                   location_t location);
// The path of the header unit NAME, which is from now on only imported.
const char *cpp_locate_header_unit(cpp_preprocessor *reader, const char *name, bool angle,
                                   location_t location);
// Makes the main file look included from the quote chain.
void cpp_retrofit_as_include(cpp_preprocessor *reader);

// The name a file was asked for by, the path it was found at, the
// directory it was found in and its status (the size is the converted
// length once read).
const char *cpp_source_file_name(const cpp_source_file *file);
const char *cpp_source_file_path(const cpp_source_file *file);
cpp_search_dir *cpp_source_file_dir(const cpp_source_file *file);
const struct stat *cpp_source_file_status(const cpp_source_file *file);
const char *cpp_search_dir_name(const cpp_search_dir *dir);
// The buffer being read, the file it holds (null for other text) and the
// buffer below it.
cpp_input_buffer *cpp_current_buffer(cpp_preprocessor *reader);
cpp_source_file *cpp_buffer_file(const cpp_input_buffer *buffer);
cpp_input_buffer *cpp_previous_buffer(const cpp_input_buffer *buffer);
