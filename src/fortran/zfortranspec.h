// The Fortran language driver: zfortran's hooks into the driver's main flow.
#pragma once

#include "wox.h"

namespace fortran {

// Rewrites the decoded options: answers --version, appends the Fortran
// runtime and the maths library when the command line links, turns
// -fcoarray=shared into -fcoarray=lib with its libraries, and closes an open
// -x language. The driver gets its own array back when nothing changes.
void lang_specific_driver(decoded_option **options, unsigned *count, int *added_libraries);
// Reads the runtime library's specs file when the runtime was added.
int lang_pre_link();
inline constexpr int lang_extra_output_slots = 0;

} // namespace fortran
