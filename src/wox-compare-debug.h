// -fcompare-debug: the switch sets of the two compilations, the names of
// their final-insns dumps and the random seed they share.
#pragma once

// Prepares the switch sets of both compilations once the specs are set
// up; nothing unless -fcompare-debug is in force.
void prepare_compare_debug_switches();
// Swaps in the switch set of the other compilation.
void swap_compare_debug_switches();
// Forgets the dump-file names of the previous input.
void forget_compare_debug_dumps();
// The dump file of the first (WHICH 0) or second (1) compilation, or null.
const char *compare_debug_dump_name(int which);
// The seed both compilations get ("%#lx"), or "" when none is drawn.
const char *compare_debug_random_seed();
