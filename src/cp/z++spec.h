// The C++ language driver: z++'s hooks into the driver's main flow.
#pragma once

#include "wox.h"

namespace cplus {

// Rewrites the decoded options: C, header and preprocessed inputs compile
// as C++, the standard-library module sources come in on request, and the
// C++ runtime and its companions are appended.
void lang_specific_driver(decoded_option **options, unsigned *count, int *added_libraries);
int lang_pre_link();
inline constexpr int lang_extra_output_slots = 0;

} // namespace cplus
