// The names of auxiliary and dump files: a dump directory (a directory and
// a name prefix), a dump base with its extension, and an output base.
#pragma once

#include <cstddef>

extern char *dumpdir;
extern size_t dumpdir_length; // the characters that names use
extern bool dumpdir_trailing_dash_added;
extern char *dumpbase;
extern char *dumpbase_ext;
extern char *outbase;
extern size_t outbase_length;
// 0 none, 1 "cwd", 2 plain -save-temps, 3 "obj".
extern int save_temps_flag;
extern bool save_temps_overrides_dumpdir;

// Setters of the option handler; each keeps a copy of TEXT.
void set_dumpdir(const char *text);
void set_dumpbase(const char *text);
void set_dumpbase_ext(const char *text);
// -save-temps (TEXT null) or -save-temps=TEXT; false for an unknown TEXT.
bool set_save_temps(const char *text);

// Decides the names from the options given so far: once the command line
// has been read, and again after a self spec has added options.
void choose_dump_names();
// Forgets the options and the names, for a new run.
void reset_dump_names();
// Names what the link step makes after the link output.
void name_after_link_output();
