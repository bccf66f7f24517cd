// The Fortran language driver: zfortran's hooks into the driver's main flow.
#pragma once

#include "wox.h"

namespace fortran {

// Rewrites the decoded options: answers --version, appends the Fortran
// runtime and the maths library when the command line links, turns
// -fcoarray=shared into -fcoarray=lib with its libraries, and closes an open
// -x language. The driver gets its own array back when nothing changes.
// The "Driving:" line of -v waits for the self specs (lang_self_specs_done).
void lang_specific_driver(decoded_option **options, unsigned *count, int *added_libraries);
// Takes a self spec's decoded words (the program name first) as if they
// had come at the end of the command line: hands back in their place those
// words rewritten as the command line's own are, followed by what the end
// of the command line now gets (the runtime, or nothing once the words ask
// only to compile).
void lang_self_spec_options(decoded_option **options, unsigned *count);
// How many of the last options handed back (by lang_specific_driver or
// lang_self_spec_options) were added at the end: what the next self spec's
// words take the place of.
unsigned lang_end_additions();
// With -v, shows the options as the whole command line, self specs'
// words included, came to, when that differs from what was given.
void lang_self_specs_done();
// Reads the runtime library's specs file when the runtime was added.
int lang_pre_link();
inline constexpr int lang_extra_output_slots = 0;

} // namespace fortran
