// File-name comparison, hashing and the file-name part of a path. On this
// host file names compare byte for byte and case-sensitively.
#pragma once

#include <cstddef>
#include <cstdint>

// The text after the last "/": the whole path when it has none, the empty
// string when it ends in "/". Points into the path.
const char *path_basename(const char *path);

// As path_basename, but "\\" separates too and a leading drive letter and
// ":" are skipped first.
const char *path_basename_any_separator(const char *path);

// A heap copy of the canonical form of the name, or of the name itself when
// it cannot be resolved; null only when memory runs out. Freed with free.
char *real_path_copy(const char *name);

// True when both names resolve to the same canonical path.
bool same_real_path_p(const char *a, const char *b);

// A heap copy of the canonical name of the file that a write to NAME
// reaches: its real path when it exists; otherwise, after following any
// symbolic links at its end that lead to nothing, the real path of its
// folder and its last component.  So two spellings of a file that is not
// there yet, or a link to it, give one text.  Null only when memory runs
// out. Freed with free.
char *written_path_copy(const char *name);

int compare_file_names(const char *a, const char *b);
int compare_file_names_bounded(const char *a, const char *b, size_t length);
bool file_names_equal_p(const char *a, const char *b);

// A hash that treats "\\" as "/" and ignores letter case.
uint32_t hash_file_name(const char *name);
