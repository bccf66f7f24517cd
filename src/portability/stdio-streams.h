// Streams that one thread uses alone, and a check for open descriptors. On
// this host stdio needs no explicit unlocking, so these are the plain calls.
#pragma once

#include <cstdio>

FILE *open_file_unlocked(const char *name, const char *mode);
FILE *open_descriptor_unlocked(int descriptor, const char *mode);
FILE *reopen_file_unlocked(const char *name, const char *mode, FILE *stream);

// Marks the standard streams for use by one thread; nothing to do here.
void unlock_stdio_stream();

// True when the descriptor is open.
bool descriptor_open_p(int descriptor);
