// The store of named specs and the set-up sequence that fills it.
#pragma once

#include "builtin-specs.h"

// The current text of a row of the static table (null when unset).
const char *static_spec_text(builtin_specs::static_spec_id id);
// Replaces the text of a static row; ALLOCATED marks TEXT as heap-owned.
void set_static_spec(builtin_specs::static_spec_id id, const char *text, bool allocated);
// The spec that runs the linker.
extern const char *link_command_spec;

void install_builtin_specs();
bool specs_installed();
// Prints every named spec and the link command as -dumpspecs shows them.
void print_specs();

// Processes the command line and sets up the specs.
struct decoded_option;
void configure_specs(unsigned *decoded_count, decoded_option **decoded);
