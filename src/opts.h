// The option values record of the process, the options obstack, and the
// operations on a filled record: optimisation-level defaults, dump-base
// prefixing, the recorded command line and the producer string.
#pragma once

#include "opts-common.h"
#include "portability/obstack.h"

// The values, and the record that marks what the user set explicitly.
extern option_values global_options;
extern option_values global_options_set;

// Every string that option processing makes lives here until exit.
extern obstack opts_obstack;

void init_option_obstack();
// Fills OPTS from the default image and the target's defaults; zeroes
// OPTS_SET when given.  The obstack must be initialised first.
void init_options_struct(option_values *opts, option_values *opts_set);

void maybe_default_option(option_values *opts, option_values *opts_set,
                          const default_option_row *row, int level, bool size, bool fast,
                          bool debug, unsigned lang_mask, const option_handlers *handlers,
                          location_t loc, diagnostics::context *dc);
void apply_optimization_defaults(option_values *opts, option_values *opts_set,
                                 const decoded_option *decoded, unsigned count, location_t loc,
                                 unsigned lang_mask, const option_handlers *handlers,
                                 diagnostics::context *dc);

// The dump directory joined to the dump base, or null when the base has a
// directory of its own or there is no dump directory.
const char *prefixed_dump_base_name(const option_values *opts);

// New heap texts.
char *gen_command_line_string(const decoded_option *decoded, unsigned count);
char *make_producer_string(const char *language, const decoded_option *decoded, unsigned count);
