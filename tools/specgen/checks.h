// Consistency checks of the spec definitions.
#pragma once

#include "definitions.h"

namespace specgen {

// The sizes the driver is built for.
inline constexpr size_t expected_static_specs = 45;
inline constexpr size_t expected_self_specs = 6;
inline constexpr size_t expected_compilers = 106;

// Reports every problem found; true when there is none.
bool check_definitions(const definitions &defs);

} // namespace specgen
