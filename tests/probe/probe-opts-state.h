// State of the option handlers that the option subcommands show.
#pragma once

namespace probe {

// Prints "show @NAME VALUE" for sanitize, sanitize-recover, sanitize-trap,
// debug, help, exit-after-options and attributes, or "show @NAME unknown".
void show_handler_state(const char *name);

// Parses MASK as the option subcommands do; false when it is malformed.
bool parse_option_mask(const char *text, unsigned *mask);

// Installs the probe's own line table, which stays empty, unless one is
// installed: the diagnostic output options insist on one, as they do in
// the programs that handle them.
void use_probe_line_table();

// Sets up the global context, the options obstack, the global record and
// the line table for an option subcommand, and gives its exit status: 1
// when an error was counted.
void start_options();
int finish_options();

} // namespace probe
