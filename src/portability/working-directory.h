// The current working directory, computed once per process.
#pragma once

// PWD itself when it names the current directory (same device and inode,
// so a path through symbolic links is kept), else getcwd's answer. Null
// with errno set when it cannot be determined; the failure is remembered
// and never retried. The text belongs to the library.
const char *get_working_directory();
