// Writing the driver's built-in spec data as C++.
#pragma once

#include "definitions.h"

namespace specgen {

bool write_header(const definitions &defs, const char *path);
bool write_source(const definitions &defs, const char *path);

} // namespace specgen
