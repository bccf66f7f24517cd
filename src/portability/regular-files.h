// Opening a file that is read only if it is a regular file: source lines
// quoted in diagnostics and files compared or digested after the fact. A
// FIFO, a device or a socket is refused without waiting: opening a FIFO
// would block until a writer comes (and take data meant for a later
// reader), and a device may never end.
#pragma once

#include <sys/stat.h>

// How a file is opened and looked at: open(2) and stat(2), or stand-ins
// with the same contracts.
using regular_file_opener = int (*)(const char *path, int flags, int mode);
using regular_file_status = int (*)(const char *path, struct stat *info);

// A descriptor (blocking, close-on-exec) for reading PATH, whose status
// goes to *INFO, when it names a regular file; else -1 with errno set
// (EINVAL for a file of another kind, EISDIR for a folder). The path is
// looked at before it is opened, so nothing else is ever opened.
int open_regular_file(const char *path, struct stat *info, regular_file_opener opener = nullptr,
                      regular_file_status status = nullptr);
