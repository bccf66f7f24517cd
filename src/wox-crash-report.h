// Crash reproduction: repeats a compiler-proper run that ended in an
// internal error and, when the failure repeats identically, leaves a
// report with the preprocessed source.
#pragma once

// ARGV: the failed command, ended by a null pointer.
void try_reproduce_crash(char **argv);
// Runs ARGV with its outputs in OUT_FILE and ERR_FILE: 2 for an internal
// error (status 4), 1 for success, 0 otherwise.
int run_repro_attempt(char **argv, const char *out_file, const char *err_file,
                      bool write_configuration, bool append);
// Whether the files hold the same text, leading hexadecimal addresses of
// lines aside.
bool outputs_equal_ignoring_addresses(const char *file_a, const char *file_b);
