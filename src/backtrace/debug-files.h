// Finding separate debug files: by build ID under the debug root, and by
// the name a debug link or alternate link gives.
#pragma once

#include "backtrace/state.h"

namespace framewalk {

// Opens ROOT/.build-id/XX/YYYY.debug for the build ID, quietly when it
// does not exist. Returns the descriptor or -1; on success *PATH is the
// file's name from block_alloc (*PATH_SIZE bytes, for block_free).
int open_build_id_file(backtrace_state *state, const unsigned char *build_id, size_t size,
                       error_callback on_error, void *data, char **path, size_t *path_size);

// Opens the debug file NAME linked from the file at PATH: beside PATH's
// final target (symbolic links resolved), in its ".debug/" directory, or
// under the debug root. Returns the descriptor or -1, and the name as
// open_build_id_file does.
int find_debuglink_file(backtrace_state *state, const char *path, const char *name,
                        error_callback on_error, void *data, char **found, size_t *found_size);

// A block_alloc copy of the strings of PARTS joined (null after reporting
// when memory runs out); *SIZE gets the block's size.
char *join_strings(backtrace_state *state, const char *const *parts, size_t count,
                   error_callback on_error, void *data, size_t *size);

} // namespace framewalk
