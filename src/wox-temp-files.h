// Files the driver deletes: temporary files always, the outputs of the
// input being compiled only when that compilation fails.
#pragma once

// Puts a copy of NAME on each list whose flag is set and that does not
// hold it yet.
void register_temp_file(const char *name, bool always_delete, bool delete_on_failure);
// Creates an empty temporary file named with SUFFIX and puts it on the
// always list, and on the failure list too with DELETE_ON_FAILURE; no fatal
// signal can end the driver in between, so a run killed midway leaves
// nothing behind.  The name is the caller's to free.
char *create_registered_temp_file(const char *suffix, bool delete_on_failure);
// Takes NAME off both lists: its maker removed or keeps the file itself.
void forget_temp_file(const char *name);
// Makes the driver the owner of the temporary files that the libraries
// make for themselves (see portability/temp-files.h), so that they join
// the always list as they are made.
void own_library_temp_files();
// Unlinks NAME when it is a regular file; a failure is reported under -v.
void delete_if_regular_file(const char *name);
// Deletes the files of the failure list; the list stays.
void delete_failure_queue();
// Empties the failure list without deleting its files.
void clear_failure_queue();
// Deletes the files of the always list and empties it; run at exit.
void remove_temp_files();
// The handler of SIGINT, SIGHUP, SIGTERM and SIGPIPE.
void on_fatal_signal(int signal_number);
// Installs on_fatal_signal for the four signals, except those that were
// ignored when the driver started.
void install_fatal_signal_handlers();
