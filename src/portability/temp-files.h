// The temporary directory and uniquely named temporary files in it.
#pragma once

// The first usable directory among $TMPDIR, $TMP, $TEMP, "/tmp/", "/var/tmp"
// and "/tmp" (else "."), with "/" appended. Chosen once per process; the
// caller must not free it.
const char *choose_temp_directory();
// Forgets the chosen directory, so that the next choice reads TMPDIR again.
void forget_temp_directory();

// Creates an empty file named temporary directory + prefix (default "cc") +
// six random characters + suffix (default none) and returns its heap name;
// the caller frees the name and removes the file. Never returns null: a
// file that cannot be made ends the process with abort.
char *create_temp_file_with_prefix(const char *prefix, const char *suffix);
char *create_temp_file(const char *suffix);
