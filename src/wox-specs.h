// The store of named specs, the specs-file reader and the set-up sequence
// that fills the store.
#pragma once

#include "builtin-specs.h"

#include <cstddef>

// The current text of a row of the static table (null when unset).
const char *static_spec_text(builtin_specs::static_spec_id id);
// Replaces the text of a static row; ALLOCATED marks TEXT as heap-owned.
void set_static_spec(builtin_specs::static_spec_id id, const char *text, bool allocated);
// The text of the named spec NAME (LENGTH characters), or null.
const char *lookup_named_spec(const char *name, size_t length);
// Sets a named spec; "+ TEXT" appends to the old text.
void define_named_spec(const char *name, const char *text, bool user);
// The spec that runs the linker.
extern const char *link_command_spec;

void install_builtin_specs();
// Empties the store: the static rows get their default texts back.
void reset_named_specs();
bool specs_installed();
// Prints every named spec and the link command as -dumpspecs shows them.
void print_specs();
// Reads a specs file; MAIN marks an installation file, USER a file the user
// named.
void load_specs_file(const char *path, bool main, bool user);
// Reads a specs file from memory (PATH names it in messages).
void load_specs_text(const char *path, const char *data, size_t size, bool main, bool user);

// With -fcompare-debug: prepares the switches of the second compilation,
// which swap_compare_debug_switches swaps in.
void prepare_compare_debug_switches();
// Frees the switch set that waits to be swapped in, when the driver state
// is reset.
void free_waiting_compare_debug_switches();

// Processes the command line and sets up the specs.
struct decoded_option;
void configure_specs(unsigned *decoded_count, decoded_option **decoded);

// Internal to the specs store and its reader.
// The spec takes TEXT over, and frees the text of a file it replaces.
void set_link_command_spec(char *text);
void rename_named_spec(const char *old_name, const char *new_name, const char *path, bool user);
// Visits the named specs from the list head.
void for_each_named_spec(void (*visit)(const char *name, const char *text, bool user));
// The sysroot suffixes, the startfile prefixes and the marking that the
// specs set up.
extern const char *target_sysroot_suffix;
extern const char *target_sysroot_hdrs_suffix;
