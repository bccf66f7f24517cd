// An in-place sort that needs no memory beyond a logarithmic stack.
#pragma once

#include <cstddef>

namespace framewalk {

using record_compare = int (*)(const void *a, const void *b);

// Sorts COUNT records of SIZE bytes at BASE. Not stable.
void sort_records(void *base, size_t count, size_t size, record_compare compare);

} // namespace framewalk
