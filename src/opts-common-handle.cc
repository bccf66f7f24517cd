// Handling of decoded options: reports, option variables and handlers.
#include "opts-common.h"

#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <climits>
#include <cstring>

namespace {

// Fields are reached by byte offset as untyped addresses, and memcpy reads them without breaking
// alignment or aliasing rules. T must have the width of the field.
template <typename T> T load(const void *address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

template <typename T> void store(void *address, T value) {
  std::memcpy(address, &value, sizeof value);
}

// The integer in a field of an integer, equal, bit or size row.
int64_t load_integer(const option_descriptor &option, const void *address) {
  // This choice of width must match the one in store_integer. An int is sign-extended, so a stored
  // -1 comes back as -1.
  if (option.wide_variable || option.variable_kind == VAR_SIZE)
    return load<int64_t>(address);
  return load<int>(address);
}

void store_integer(const option_descriptor &option, void *address, int64_t value) {
  if (option.wide_variable || option.variable_kind == VAR_SIZE)
    store<int64_t>(address, value);
  else
    store<int>(address, static_cast<int>(value));
}

} // namespace

// OPTS may also be the structure of marks, where an option's mark lies at the same offset as its
// variable. CODE must be a row of option_table, not a SPECIAL_ code.
void *option_variable_address(size_t code, option_values *opts) {
  const option_descriptor &option = option_table[code];
  if (option.variable_offset == NO_VARIABLE_OFFSET)
    return nullptr;
  return reinterpret_cast<char *>(opts) + option.variable_offset;
}

const void *option_variable_address(size_t code, const option_values *opts) {
  return option_variable_address(code, const_cast<option_values *>(opts));
}

// Stores VALUE or ARGUMENT in the way the row's variable kind asks for, and marks the option as
// given in OPTS_SET unless that is null. A row without a variable returns before KIND is applied
// too. MASK matters to enumerations alone.
void set_option_variable(option_values *opts, option_values *opts_set, size_t code, int64_t value,
                         const char *argument, diagnostics::kind kind, location_t loc,
                         diagnostics::context *dc, int64_t mask) {
  const option_descriptor &option = option_table[code];
  void *variable = option_variable_address(code, opts);
  if (!variable)
    return;
  void *mark = opts_set ? option_variable_address(code, opts_set) : nullptr;
  if (kind != diagnostics::kind::unspecified && dc)
    dc->classify_diagnostics(option_id(code), kind, loc);

  switch (option.variable_kind) {
  case VAR_INTEGER:
    // VALUE has 64 bits but a plain field is an int. Returning here leaves both the variable and
    // its mark as they were.
    if (!option.wide_variable && value > INT_MAX) {
      error_at(loc, "argument to %qs is bigger than %d", option.option_text, INT_MAX);
      return;
    }
    store_integer(option, variable, value);
    if (mark)
      store_integer(option, mark, 1);
    break;
  case VAR_SIZE:
    store<int64_t>(variable, value);
    if (mark)
      store<int64_t>(mark, value);
    break;
  case VAR_EQUAL:
    // Off must store something that differs from the row's value, since option_is_enabled tests
    // for equality: with variable_value 2 it stores 0, with variable_value 0 it stores 1.
    store_integer(option, variable,
                  value                        ? option.variable_value
                  : option.variable_value == 0 ? 1
                                               : 0);
    if (mark)
      store_integer(option, mark, 1);
    break;
  case VAR_BIT_SET:
  case VAR_BIT_CLEAR: {
    int64_t bits = option.variable_value;
    int64_t current = load_integer(option, variable);
    // The bits go on when both sides agree: a VAR_BIT_CLEAR row sets them for value 0 and clears
    // them for value 1. Other bits of the field survive.
    bool set_bits = (value != 0) == (option.variable_kind == VAR_BIT_SET);
    store_integer(option, variable, set_bits ? current | bits : current & ~bits);
    // The field can serve several options, so the mark gathers the bits that were touched, even if
    // they were cleared, instead of becoming 1.
    if (mark)
      store_integer(option, mark, load_integer(option, mark) | bits);
    break;
  }
  case VAR_STRING:
    // The pointer is stored, not a copy of the text, so ARGUMENT must live as long as OPTS uses
    // it.
    store<const char *>(variable, argument);
    if (mark)
      store<const char *>(mark, "");
    break;
  case VAR_ENUM: {
    const enum_descriptor &e = enum_table[option.enum_index];
    int stored = static_cast<int>(value);
    // MASK holds the bits this option governs; the others keep their old state. Old value 5, mask
    // 3 and value 2 give 2 | (5 & ~3) = 6. With mask 0 the whole value is replaced.
    if (mask)
      stored = static_cast<int>(value | (e.get(variable) & ~mask));
    e.set(variable, stored);
    if (mark)
      e.set(mark, 1);
    break;
  }
  case VAR_DEFERRED: {
    // The vector is created on first use, and later uses append in order. Variable and mark end up
    // pointing at the same vector, so it must not be freed through both.
    auto *deferred = load<vec<deferred_option> *>(variable);
    if (!deferred)
      deferred = static_cast<vec<deferred_option> *>(calloc_or_die(1, sizeof *deferred));
    deferred->safe_push({code, argument, value});
    store(variable, deferred);
    if (mark)
      store(mark, deferred);
    break;
  }
  }
}

// The variable is stored before the handlers run, so a handler sees the new value in OPTS and can
// override it. Handlers that share a class bit with the row run in array order; the first to
// return false ends the walk, and earlier effects stay.
bool run_option_handlers(option_values *opts, option_values *opts_set,
                         const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                         location_t loc, const option_handlers *handlers, bool generated_p,
                         diagnostics::context *dc) {
  const option_descriptor &option = option_table[decoded->code];
  // GENERATED_P withholds the mark for the variable, though the handlers still receive OPTS_SET.
  if (option.variable_offset != NO_VARIABLE_OFFSET)
    set_option_variable(opts, generated_p ? nullptr : opts_set, decoded->code, decoded->value,
                        decoded->argument, kind, loc, dc, decoded->mask);
  for (size_t i = 0; i < handlers->handler_count; i++) {
    const option_handler &h = handlers->handlers[i];
    if ((h.class_mask & option.flags) &&
        !h.handler(opts, opts_set, decoded, lang_mask, kind, loc, handlers, dc,
                   handlers->target_option_override_hook))
      return false;
  }
  return true;
}

bool apply_generated_option(option_values *opts, option_values *opts_set, size_t code,
                            const char *argument, int64_t value, unsigned lang_mask,
                            diagnostics::kind kind, location_t loc, const option_handlers *handlers,
                            bool generated_p, diagnostics::context *dc) {
  decoded_option decoded;
  generate_option(code, argument, value, lang_mask, &decoded);
  return run_option_handlers(opts, opts_set, &decoded, lang_mask, kind, loc, handlers, generated_p,
                             dc);
}

// Acts on one decoded record: its warning, then the SPECIAL_ codes, then errors, then the
// handlers. The SPECIAL_ codes must be settled before option_table is indexed, because they have
// no row.
void read_cmdline_option(option_values *opts, option_values *opts_set, decoded_option *decoded,
                         location_t loc, unsigned lang_mask, const option_handlers *handlers,
                         diagnostics::context *dc) {
  const char *opt = decoded->command_line_text;
  if (decoded->warning_message)
    warning_at(loc, 0, decoded->warning_message, opt);

  if (decoded->code == SPECIAL_UNKNOWN) {
    // The callback decides whether there is an error: true asks for it. For an unknown option the
    // argument field holds the text as typed.
    if (handlers->unknown_option_callback(decoded))
      error_at(loc, "unrecognized command-line option %qs", decoded->argument);
    return;
  }
  if (decoded->code == SPECIAL_IGNORE)
    return;
  if (decoded->code == SPECIAL_REMOVED) {
    // A form that was remapped as negated has value 0 and passes silently.
    if (decoded->value)
      warning_at(loc, 0, "switch %qs is no longer supported", opt);
    return;
  }
  // Callers may pass a whole decoded command line; its input files are
  // theirs to handle.
  if (decoded->code == SPECIAL_INPUT_FILE)
    return;
  wox_assert(decoded->code < OPTION_COUNT && "read_cmdline_option");

  const option_descriptor &option = option_table[decoded->code];
  if (decoded->errors) {
    if (cmdline_handle_error(loc, &option, opt, decoded->argument, decoded->errors, lang_mask))
      return;
    wox_assert(decoded->errors & ERROR_WRONG_LANGUAGE);
    handlers->wrong_language_callback(decoded, lang_mask);
    return;
  }
  if (!run_option_handlers(opts, opts_set, decoded, lang_mask, diagnostics::kind::unspecified, loc,
                           handlers, false, dc))
    error_at(loc, "unrecognized command-line option %qs", opt);
}

// Returns 1 for on, 0 for off and -1 when the variable gives no such answer. An option that
// belongs solely to other languages is off whatever its variable holds.
int option_is_enabled(size_t code, unsigned lang_mask, const option_values *opts) {
  const option_descriptor &option = option_table[code];
  if (!(option.flags & OPTION_COMMON) && (option.flags & OPTION_LANGUAGES) &&
      !(option.flags & lang_mask))
    return 0;
  const void *variable = option_variable_address(code, opts);
  if (!variable)
    return -1;
  switch (option.variable_kind) {
  case VAR_INTEGER: {
    int64_t value = load_integer(option, variable);
    return value == 0 ? 0 : value < 0 ? -1 : 1;
  }
  case VAR_EQUAL:
    return load_integer(option, variable) == option.variable_value;
  case VAR_BIT_CLEAR:
    return (load_integer(option, variable) & option.variable_value) == 0;
  case VAR_BIT_SET:
    return (load_integer(option, variable) & option.variable_value) != 0;
  case VAR_SIZE:
    return load<int64_t>(variable) != -1;
  case VAR_STRING:
  case VAR_ENUM:
  case VAR_DEFERRED:
    return -1;
  }
  return -1;
}

// DATA may point into OPTS, at a string or into STATE itself, so it is valid while those are, and
// a copy of STATE would still point at the original's byte. False means there is no state to
// describe.
bool option_state_bytes(const option_values *opts, size_t code, option_state *state) {
  const option_descriptor &option = option_table[code];
  const void *variable = option_variable_address(code, opts);
  if (!variable)
    return false;
  switch (option.variable_kind) {
  case VAR_INTEGER:
  case VAR_EQUAL:
  case VAR_SIZE:
    state->data = variable;
    state->size = option.wide_variable || option.variable_kind == VAR_SIZE ? 8 : 4;
    return true;
  case VAR_BIT_SET:
  case VAR_BIT_CLEAR:
    // The field may hold other options' bits, so this one is reduced to a single byte. The full
    // language mask keeps the language test from forcing 0.
    state->byte = static_cast<char>(option_is_enabled(code, ~0u, opts));
    state->data = &state->byte;
    state->size = 1;
    return true;
  case VAR_STRING: {
    const char *text = load<const char *>(variable);
    state->data = text ? text : "";
    // The NUL is counted, so an empty string has size 1; a null pointer gives the same bytes as an
    // empty string.
    state->size = std::strlen(static_cast<const char *>(state->data)) + 1;
    return true;
  }
  case VAR_ENUM:
    state->data = variable;
    state->size = enum_table[option.enum_index].variable_size;
    return true;
  case VAR_DEFERRED:
    return false;
  }
  return false;
}

// Gives a warning the diagnostic kind KIND and, with IMPLY, also turns it on as if it had been
// passed with ARGUMENT. ARGUMENT has not been decoded, so the checks and conversions are made
// here.
void control_warning_option(size_t code, diagnostics::kind kind, const char *argument, bool imply,
                            location_t loc, unsigned lang_mask, const option_handlers *handlers,
                            option_values *opts, option_values *opts_set,
                            diagnostics::context *dc) {
  if (code < OPTION_COUNT && option_table[code].alias_target != OPTION_COUNT) {
    const option_descriptor &alias = option_table[code];
    // One alias step replaces the code and perhaps the argument. An alias that depends on a
    // separate element or inverts the value cannot be expressed that way.
    wox_assert(!alias.separate_alias && !alias.negative_alias);
    if (alias.alias_argument)
      argument = alias.alias_argument;
    code = alias.alias_target;
  }
  if (code == SPECIAL_IGNORE || code == SPECIAL_REMOVED)
    return;
  // Done ahead of the argument checks, so the kind applies even when one of them returns early.
  if (dc)
    dc->classify_diagnostics(option_id(code), kind, loc);
  if (!imply)
    return;

  const option_descriptor &option = option_table[code];
  int64_t value = 1;
  if (option.variable_kind == VAR_INTEGER || option.variable_kind == VAR_SIZE ||
      option.variable_kind == VAR_ENUM) {
    // An empty argument counts as missing unless the row permits it; a permitted one reads as 0
    // for an integer option.
    if (argument && !*argument && !option.missing_argument_ok)
      argument = nullptr;
    if (!argument && (option.flags & OPTION_JOINED)) {
      cmdline_handle_error(loc, &option, option.option_text, argument, ERROR_MISSING_ARGUMENT,
                           lang_mask);
      return;
    }
    if (argument && (option.unsigned_integer || option.wide_variable)) {
      int error = 0;
      value = *argument ? parse_integral_argument(argument, &error, option.byte_size) : 0;
      if (error) {
        cmdline_handle_error(loc, &option, option.option_text, argument, ERROR_BAD_INTEGER,
                             lang_mask);
        return;
      }
    }
    if (argument && option.variable_kind == VAR_ENUM) {
      const enum_value *values = enum_table[option.enum_index].values;
      int found;
      if (lookup_enum_value(values, argument, 0, &found, lang_mask) < 0) {
        cmdline_handle_error(loc, &option, option.option_text, argument, ERROR_BAD_ENUM, lang_mask);
        return;
      }
      value = found;
      const char *canonical;
      if (enum_value_text(values, &canonical, found, lang_mask))
        argument = canonical;
    }
  }
  apply_generated_option(opts, opts_set, code, argument, value, lang_mask, kind, loc, handlers,
                         false, dc);
}
