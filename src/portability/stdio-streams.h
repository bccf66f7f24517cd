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

// Standard error or standard output when NAME (by any name: the file the
// stream was sent to, /dev/stderr, /proc/self/fd/1, a link) is the file
// under that stream, else null. A writer given such a name writes through
// the stream: a second open description of the file would write from an
// offset of its own, over the stream's text or under it.
FILE *standard_stream_named(const char *name);
