// The print queries, the multilib strings and compare-debug set-up.
#pragma once

void build_multilib_option_strings();
// Answers the print requests; true when the driver must stop.
bool handle_print_requests();
// Forgets the dump-file names of the previous compare-debug compilation.
void forget_compare_debug_dumps();
// The dump files of the two compilations, or null.
const char *compare_debug_dump_name(int which);
// Swaps in the switch set of the other compare-debug compilation.
void swap_compare_debug_switches();
