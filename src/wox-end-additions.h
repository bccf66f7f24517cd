// What a language driver adds at the end of the command line, and the
// options of the user's it moves there, kept apart from the rest of what
// the driver read, so that a specs file's self spec's words can come after
// the command line: the additions are taken back, the moved options put in
// or out of their places, and the language driver's rewrite of the words
// read in their place.  It also keeps where the inputs of each option
// read in its place went, for drop_inputs_of_read_option (wox.h).
#pragma once

#include "opts-common.h"

// Before the command line is read: nothing is known of where its options
// went.
void forget_language_driver_places();

// Reads options 1 to COUNT - 1 of the array the language driver last handed
// back (for the command line, or for a self spec's words when SELF_SPEC):
// an input file as an input, any other option with READ_OTHER; notes where
// each option of the user's went and what was added at the end.
void read_language_driver_options(unsigned count, decoded_option *decoded,
                                  void (*read_other)(decoded_option &), bool self_spec);

// Removes the inputs and switches the language driver added at the end,
// keeping aside those of the user's options it had moved there and the
// inputs that followed them (read again after the words), and restores the
// -x language in force before them.
void take_back_end_additions();

// With the COUNT options the language driver just handed back for a self
// spec's words: an earlier option of the user's now among its additions
// leaves its place, and one taken back that is no longer among them returns
// to its place.
void place_moved_options(unsigned count);
