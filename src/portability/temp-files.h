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

// Who removes a program's temporary files at exit and on a fatal signal.  A
// program that does so installs an owner, and the files a library makes for
// itself (those of process pipelines) join the owner's list as they appear:
// HOLD runs just before a file is made and keeps the owner's fatal signals
// off, RELEASE gets the new name (null when none was made) and lets them
// in again, FORGET learns that the maker removed a file itself.  Without an
// owner each maker removes its files, and a signal may leave them.
struct temp_file_owner {
  void (*hold)();
  void (*release)(const char *name);
  void (*forget)(const char *name);
};
// OWNER (null for none) must live until the program ends.
void set_temp_file_owner(const temp_file_owner *owner);
// What MAKE returns for CONTEXT (a heap name, or null), made while the
// owner holds its signals off and handed to the owner at once.
char *make_owned_temp_file(char *(*make)(const void *context), const void *context);
// Removes the file NAME and tells the owner it is gone.
void remove_owned_temp_file(const char *name);
// Tells the owner that NAME is no longer a temporary file: its maker
// renamed it into place.
void forget_owned_temp_file(const char *name);

// The file a program writes in place, under its final name, that a fatal
// signal is to leave empty rather than cut short: its open DESCRIPTOR, or
// -1 for none. One file at a time.
void set_file_written_in_place(int descriptor);
// Empties that file, if any. Safe in a signal handler.
void empty_file_written_in_place();
