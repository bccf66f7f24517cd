// Multilibs: the variants of the target libraries built for particular
// options, chosen from texts that specs files may replace.
#pragma once

#include <cstddef>

// Points the multilib specs at the installation's built-in texts.
void build_multilib_option_strings();
// Whether the option (LENGTH characters of TEXT, without its '-') is in
// effect for multilib purposes: named through the matches text, or a
// default that no alternative of its group overrides.
bool multilib_option_used(const char *text, size_t length);
// Whether the option is one the compiler assumes without being told.
bool multilib_default_option(const char *text, size_t length);
// Whether the texts can be read without a fatal error.
bool multilib_texts_well_formed();
// Sets multilib_subdir, multilib_os_subdir and multiarch_subdir.
void select_multilib_directories();
// The -print-multi-lib table on standard output.
void print_multilib_info();
// Forgets the defaults, the matched list and the selected directories, so
// that new texts are read afresh.
void reset_multilib_state();
