// Suggestions for unrecognised options and the answers to --completion=.
#pragma once

// The closest known option to NAME (without its '-'), without the '-', or
// null.
const char *suggest_option(const char *name);
// Prints, one per line, the known options that begin with PREFIX.
void print_completions(const char *prefix);
