// The functions that specs call, and the offload-target check.
#pragma once

#include <cstddef>

// Whether the LENGTH characters of NAME name an offload target this
// installation supports; reports the ones it does not.
bool check_offload_targets(const char *name, size_t length);
