// Whether a file name the driver is about to write is one of the run's
// input files.
#pragma once

// True when EXISTING_A and EXISTING_B are one file: the same device and
// inode (a hard link or another spelling of the name).
bool same_file_identity_p(const char *existing_a, const char *existing_b);

// True when NAME is an input file of the run (an input that is not a
// word for the linker): by its text, by device and inode, or by real path.
bool names_input_file(const char *name);

// Forgets what was learnt about the inputs, for a new run.
void forget_input_identities();
