// Opening and closing the files the library reads.
#pragma once

#include "backtrace/state.h"

namespace framewalk {

// Opens PATH read-only and close-on-exec. Returns the descriptor, or -1.
// With DOES_NOT_EXIST, a missing or inaccessible file sets it to true and is
// not reported; every other failure reports PATH with errno.
int open_input_file(const char *path, error_callback on_error, void *data, bool *does_not_exist);

// Returns 1, or 0 after reporting "close" with errno.
int close_input_file(int descriptor, error_callback on_error, void *data);

} // namespace framewalk
