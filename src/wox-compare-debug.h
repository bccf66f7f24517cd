// -fcompare-debug: the names of the two compilations' final-insns dumps
// and the random seed they share.
#pragma once

// Swaps in the switch set of the other compilation (prepared with the
// specs).
void swap_compare_debug_switches();
// Forgets the dump-file names of the previous input.
void forget_compare_debug_dumps();
// The dump file of the first (WHICH 0) or second (1) compilation, or null.
const char *compare_debug_dump_name(int which);
// The seed both compilations get ("%#lx"), or "" when none is drawn.
const char *compare_debug_random_seed();
