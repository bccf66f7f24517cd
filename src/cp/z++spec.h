// The C++ language driver: z++'s hooks into the driver's main flow.
#pragma once

#include "wox.h"

namespace cplus {

// Rewrites the decoded options: C, header and preprocessed inputs compile
// as C++, the standard-library module sources come in on request, and the
// C++ runtime and its companions are appended.
void lang_specific_driver(decoded_option **options, unsigned *count, int *added_libraries);
// Takes a self spec's decoded words (the program name first) as if they had
// come at the end of the command line: hands back in their place those
// words rewritten, followed by what the end of the whole now gets (the
// runtime and the user's maths and C libraries moved after it).
void lang_self_spec_options(decoded_option **options, unsigned *count);
// How many of the last options handed back were added at the end.
unsigned lang_end_additions();
// Where each of the last options handed back came from (wox.h).
const unsigned *lang_option_origins();
int lang_pre_link();
inline constexpr int lang_extra_output_slots = 0;

} // namespace cplus
