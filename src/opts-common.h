// Decoding of command lines into decoded options, and the handling that
// stores their values and runs the option handlers.
#pragma once

#include "diagnostics/kinds.h"
#include "libpreproc/include/line-map.h"
#include "options.h"
#include "vec.h"

#include <cstddef>
#include <cstdint>

namespace diagnostics {
class context;
} // namespace diagnostics

// Error bits of decoded_option::errors.  cmdline_handle_error examines them
// in the order DISABLED, MISSING_ARGUMENT, BAD_INTEGER, OUT_OF_RANGE,
// BAD_ENUM_SET, BAD_ENUM; it reports neither of the last two here.
inline constexpr int ERROR_DISABLED = 1;
inline constexpr int ERROR_MISSING_ARGUMENT = 2;
inline constexpr int ERROR_WRONG_LANGUAGE = 4;
inline constexpr int ERROR_BAD_INTEGER = 8;
inline constexpr int ERROR_OUT_OF_RANGE = 16;
inline constexpr int ERROR_BAD_ENUM = 32;
inline constexpr int ERROR_NEGATIVE_REJECTED = 64;
inline constexpr int ERROR_BAD_ENUM_SET = 128;

// One option, or input file, as decoded from a command line.  Every text
// lives on the options obstack.
struct decoded_option {
  size_t code; // a row of option_table, or a SPECIAL_ code
  const char *warning_message;
  const char *argument;
  const char *command_line_text; // the elements used, joined by blanks
  const char *canonical[4];
  size_t canonical_count;
  int64_t value;
  int64_t mask; // for enumerated lists: the bits the value replaces
  int32_t errors;
};

struct option_handlers;

// An option handler; false means the option was not handled.
using option_handler_fn = bool (*)(option_values *opts, option_values *opts_set,
                                   const decoded_option *decoded, unsigned lang_mask,
                                   diagnostics::kind kind, location_t loc,
                                   const option_handlers *handlers, diagnostics::context *dc,
                                   void (*target_option_override_hook)());

struct option_handler {
  option_handler_fn handler;
  uint32_t class_mask;
};

struct option_handlers {
  // True asks for the "unrecognized command-line option" error at once.
  bool (*unknown_option_callback)(const decoded_option *decoded);
  void (*wrong_language_callback)(const decoded_option *decoded, unsigned lang_mask);
  void (*target_option_override_hook)();
  size_t handler_count;
  option_handler handlers[3];
};

// One element of the vector that every deferred option row shares.
struct deferred_option {
  size_t code;
  const char *argument;
  int64_t value;
};

// Lookup and conversion.
size_t find_option_index(const char *input, unsigned lang_mask);
// The value of TEXT; *ERROR (errno when ERROR is null) is 0 or an errno
// value.  A number too large for 64 bits reads as -1 without an error.
int64_t parse_integral_argument(const char *text, int *error, bool byte_size);
int lookup_enum_value(const enum_value *values, const char *text, size_t length, int *value,
                      unsigned lang_mask);
bool enum_value_text(const enum_value *values, const char **text, int value, unsigned lang_mask);
bool opt_enum_arg_to_value(size_t code, const char *text, int *value, unsigned lang_mask);
// Whether the option's row may be used when decoding for LANG_MASK.
bool option_ok_for_language(const option_descriptor &option, unsigned lang_mask);
// The concatenation of the texts up to a null, on the options obstack.
char *option_concat(const char *first, ...) __attribute__((sentinel));

// Decoding.  ELEMENTS ends with a null pointer.
size_t decode_cmdline_option(const char *const *elements, unsigned lang_mask,
                             decoded_option *decoded);
// Decodes ARGV[0..ARGC) without pruning; ARGV[ARGC] must be null.  A "--param" element followed by
// a word decodes as the one element "--param=WORD"; ARGV itself is only read.
void decode_argv_options_unpruned(unsigned argc, const char *const *argv, unsigned lang_mask,
                                  decoded_option **decoded, unsigned *count);
// Decodes and prunes; the array belongs to the caller.
void decode_argv_options(unsigned argc, const char *const *argv, unsigned lang_mask,
                         decoded_option **decoded, unsigned *count);
// Drops options that later ones cancel and moves the colour, URL and
// wrong-language settings to the front; replaces *DECODED.
void prune_options(decoded_option **decoded, unsigned *count);
// Whether an option with code LATER removes an earlier one with code
// EARLIER when a command line is pruned (the same option again, or one on
// its ring of negations).
bool option_cancels(size_t later, size_t earlier);
void generate_canonical_option(size_t code, const char *argument, int64_t value,
                               decoded_option *decoded);
void generate_option(size_t code, const char *argument, int64_t value, unsigned lang_mask,
                     decoded_option *decoded);
void generate_input_file_option(const char *file, decoded_option *decoded);

// Reporting.  The list is a new heap text of all candidates.
const char *candidates_list_and_hint(const char *argument, char **list,
                                     const vec<const char *> &candidates);
bool cmdline_handle_error(location_t loc, const option_descriptor *option, const char *opt,
                          const char *argument, int errors, unsigned lang_mask);

// Handling.
void read_cmdline_option(option_values *opts, option_values *opts_set, decoded_option *decoded,
                         location_t loc, unsigned lang_mask, const option_handlers *handlers,
                         diagnostics::context *dc);
bool run_option_handlers(option_values *opts, option_values *opts_set,
                         const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                         location_t loc, const option_handlers *handlers, bool generated_p,
                         diagnostics::context *dc);
bool apply_generated_option(option_values *opts, option_values *opts_set, size_t code,
                            const char *argument, int64_t value, unsigned lang_mask,
                            diagnostics::kind kind, location_t loc, const option_handlers *handlers,
                            bool generated_p, diagnostics::context *dc);
void set_option_variable(option_values *opts, option_values *opts_set, size_t code, int64_t value,
                         const char *argument, diagnostics::kind kind, location_t loc,
                         diagnostics::context *dc, int64_t mask = 0);
void *option_variable_address(size_t code, option_values *opts);
const void *option_variable_address(size_t code, const option_values *opts);
int option_is_enabled(size_t code, unsigned lang_mask, const option_values *opts);

struct option_state {
  const void *data;
  size_t size;
  char byte; // holds the state of bit rows
};
bool option_state_bytes(const option_values *opts, size_t code, option_state *state);

void control_warning_option(size_t code, diagnostics::kind kind, const char *argument, bool imply,
                            location_t loc, unsigned lang_mask, const option_handlers *handlers,
                            option_values *opts, option_values *opts_set, diagnostics::context *dc);

// Generated: the options that an option implies.
bool common_handle_option_auto(option_values *opts, option_values *opts_set,
                               const decoded_option *decoded, unsigned lang_mask,
                               diagnostics::kind kind, location_t loc,
                               const option_handlers *handlers, diagnostics::context *dc);

// Generated: per language of language_names, the compilers' implication
// function and the triggers it knows (ended by OPTION_COUNT).
using option_auto_fn = bool (*)(option_values *opts, option_values *opts_set,
                                const decoded_option *decoded, unsigned lang_mask,
                                diagnostics::kind kind, location_t loc,
                                const option_handlers *handlers, diagnostics::context *dc);
struct language_option_auto {
  option_auto_fn handle;
  const unsigned *triggers;
};
extern const language_option_auto language_option_auto_table[LANGUAGE_COUNT];
