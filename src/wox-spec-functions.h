// The functions that specs call with %:NAME(ARGS), and the offload-target
// check.
#pragma once

#include "maybe-owned-text.h"

#include <cstddef>

// A spec function: the words of its arguments in, a text (evaluated as a
// spec) or none out.
using spec_function_handler = maybe_owned_text (*)(int argc, const char *const *argv);

// The handler named NAME, or null.
spec_function_handler find_spec_function(const char *name);

// Whether the LENGTH characters of NAME name an offload target this
// installation supports; reports the ones it does not.
bool check_offload_targets(const char *name, size_t length);

// Compares two dotted versions; fatal for a malformed one.
int compare_version_strings(const char *a, const char *b);
// Spec-quotes TEXT so that it survives evaluation as one word.
char *quote_spec_argument(const char *text);
