// Option lookup, argument conversion and the decoding of one option.
#include "opts-common.h"

#include "opts.h"
#include "portability/char-classes.h"
#include "wox-assert.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t class_bits = OPTION_LANGUAGES | OPTION_DRIVER | OPTION_TARGET | OPTION_COMMON;

// Such codes, SPECIAL_IGNORE for one, have no row, so option_table must not be indexed with them.
bool is_pseudo_code(size_t code) {
  return code >= OPTION_COUNT;
}

// Whether INPUT begins with the row's text (without its '-').
bool begins_with_row(const char *input, const option_descriptor &row) {
  return std::strncmp(input, row.option_text + 1, row.text_length) == 0;
}

// Abbreviated "--" options: the rows after LO that begin with INPUT.  One
// candidate, or a pair like "--help" and "--help=", is an answer.
size_t find_abbreviation(const char *input, size_t lo) {
  size_t length = std::strlen(input);
  size_t first = SPECIAL_UNKNOWN;
  bool twin_seen = false;
  // Relies on the sorted table: rows that begin with INPUT are adjacent, so the first mismatch
  // ends the search.
  for (size_t i = lo + 1; i < OPTION_COUNT; i++) {
    const option_descriptor &row = option_table[i];
    if (std::strncmp(row.option_text + 1, input, length) != 0)
      break;
    if (first == SPECIAL_UNKNOWN) {
      // Decoding finds a joined argument by the row's full text length, which an abbreviation does
      // not have.
      if (row.flags & OPTION_JOINED)
        return SPECIAL_UNKNOWN;
      first = i;
      continue;
    }
    const option_descriptor &taken = option_table[first];
    // Accepts one further row that adds a single character to the first, and the shorter row stays
    // the answer. Another match makes the abbreviation ambiguous.
    bool twin = !twin_seen && (row.flags & OPTION_JOINED) &&
                row.text_length == taken.text_length + 1 &&
                std::strncmp(row.option_text, taken.option_text, taken.text_length + 1) == 0;
    if (!twin)
      return SPECIAL_UNKNOWN;
    twin_seen = true;
  }
  return first;
}

// The text of ELEMENTS[0..COUNT) joined by blanks, an empty element
// written as "".
const char *join_elements(const char *const *elements, size_t count) {
  // The pieces grow a single object on opts_obstack, so nothing else may be put there until it is
  // sealed.
  for (size_t i = 0; i < count; i++) {
    if (i)
      obstack_append_byte(&opts_obstack, ' ');
    const char *e = elements[i];
    if (*e)
      obstack_append(&opts_obstack, e, std::strlen(e));
    else
      obstack_append(&opts_obstack, "\"\"", 2);
  }
  obstack_append_byte(&opts_obstack, '\0');
  return static_cast<const char *>(obstack_seal(&opts_obstack));
}

const char *lowered_copy(const char *text) {
  size_t length = std::strlen(text);
  char *copy = static_cast<char *>(obstack_copy_terminated(&opts_obstack, text, length));
  for (size_t i = 0; i < length; i++)
    copy[i] = static_cast<char>(char_to_lower(static_cast<unsigned char>(copy[i])));
  return copy;
}

// The set number of an enumeration value (0 for none).
unsigned enum_set(const enum_value &value) {
  return value.flags >> ENUM_SET_SHIFT;
}

// Converts a list of enumeration values; returns the error bits.
int convert_enum_list(const option_descriptor &option, const char *argument, unsigned lang_mask,
                      int64_t *value, int64_t *mask) {
  const enum_value *values = enum_table[option.enum_index].values;
  uint64_t used_sets = 0;
  int64_t values_or = 0;
  const char *p = argument;
  for (;;) {
    const char *comma = std::strchr(p, ',');
    size_t length = comma ? size_t(comma - p) : std::strlen(p);
    int element_value;
    int index = length ? lookup_enum_value(values, p, length, &element_value, lang_mask) : -1;
    // MASK may already hold bits of earlier elements when this returns.
    if (index < 0)
      return ERROR_BAD_ENUM_SET;
    unsigned set = enum_set(values[index]);
    // Here one element per exclusive set is accepted. The mask takes in the whole set, so storing
    // replaces whichever member was there: in a set of values 1 and 2, choosing 2 gives mask 3.
    if (option.variable_value == 1) {
      wox_assert(set >= 1 && set <= 64);
      uint64_t bit = uint64_t(1) << (set - 1);
      if (used_sets & bit)
        return ERROR_BAD_ENUM_SET;
      used_sets |= bit;
      for (const enum_value *v = values; v->value_text; v++)
        if (enum_set(*v) == set)
          *mask |= v->value;
    } else {
      // Without sets the mask covers the named values alone, and repeating one changes nothing.
      wox_assert(set == 0);
      *mask |= element_value;
    }
    values_or |= element_value;
    if (!comma)
      break;
    p = comma + 1;
  }
  // VALUE comes in as 1 for the positive form and 0 for the negated one. Keeping the 0 makes
  // set_option_variable clear the masked bits: old value 7, mask 2 and value 0 give 5.
  if (*value == 1)
    *value = values_or;
  return 0;
}

// Step 2 of decoding: the long and negative spellings.  Sets the found
// code, the number of extra elements, the value and the offset adjustment.
size_t find_remapped_option(const char *const *elements, unsigned lang_mask, size_t *extra,
                            int64_t *value, ptrdiff_t *adjust) {
  const char *opt = elements[0];
  size_t code = SPECIAL_UNKNOWN;
  // The first row whose rewritten text names an option wins. If none does, the outputs hold what
  // the last rows left, so the caller must reset VALUE and disregard the others.
  for (const prefix_remap_row &row : prefix_remap_table) {
    *extra = row.second_prefix ? 1 : 0;
    *value = row.negated ? 0 : 1;
    size_t old_length = std::strlen(row.old_prefix);
    if (std::strncmp(opt, row.old_prefix, old_length) != 0)
      continue;
    const char *matched = row.old_prefix;
    // Such a row spans two elements: the first must begin with old_prefix, and the rest of the
    // option is read from the second.
    if (row.second_prefix) {
      if (!elements[1] ||
          std::strncmp(elements[1], row.second_prefix, std::strlen(row.second_prefix)) != 0)
        continue;
      matched = row.second_prefix;
    }
    size_t matched_length = std::strlen(matched);
    const char *rest = elements[*extra] + matched_length;
    if (row.needs_more && !*rest)
      continue;
    // ADJUST is how much longer the typed prefix is than its replacement. If "-Wno-" becomes "-W",
    // it is 5 - 2 = 3; "-Wfoo=" has 6 characters, so the argument of "-Wno-foo=x" starts at 6 + 3
    // = 9.
    const char *built = option_concat(row.new_prefix, rest, nullptr);
    *adjust = ptrdiff_t(matched_length) - ptrdiff_t(std::strlen(row.new_prefix));
    code = find_option_index(built + 1, lang_mask);
    if (code != SPECIAL_UNKNOWN)
      break;
  }
  return code;
}

// Fills the fields of a decoded option, with no canonical form yet.
void set_decoded(decoded_option *decoded, size_t code, const char *argument, int64_t value,
                 int64_t mask, int errors, const char *warning_message) {
  decoded->code = code;
  decoded->warning_message = warning_message;
  decoded->argument = argument;
  decoded->value = value;
  decoded->mask = mask;
  decoded->errors = errors;
  for (const char *&c : decoded->canonical)
    c = nullptr;
  decoded->canonical_count = 0;
}

} // namespace

bool option_ok_for_language(const option_descriptor &option, unsigned lang_mask) {
  // A target option that also names languages or the driver must match one of those; sharing the
  // target bit is not enough.
  if ((option.flags & OPTION_TARGET) && (option.flags & (OPTION_LANGUAGES | OPTION_DRIVER)))
    return (lang_mask & ~(OPTION_COMMON | OPTION_TARGET)) & option.flags;
  return option.flags & lang_mask;
}

// INPUT comes without its leading '-'. The search leaves LO at the last row whose text does not
// sort after INPUT; a row that is a prefix of INPUT compares equal and moves LO up, so longer rows
// are favored.
size_t find_option_index(const char *input, unsigned lang_mask) {
  size_t lo = 0, hi = OPTION_COUNT;
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    const option_descriptor &row = option_table[mid];
    if (std::strncmp(input, row.option_text + 1, row.text_length) < 0)
      hi = mid;
    else
      lo = mid;
  }

  size_t wrong_class = SPECIAL_UNKNOWN;
  // Row LO need not match, so back_chain is followed to further candidates until OPTION_COUNT ends
  // it. A row without a joined argument must equal the whole input.
  for (size_t i = lo; i != OPTION_COUNT; i = option_table[i].back_chain) {
    const option_descriptor &row = option_table[i];
    if (!begins_with_row(input, row) || (input[row.text_length] && !(row.flags & OPTION_JOINED)))
      continue;
    if (row.flags & lang_mask)
      return i;
    // "-gno-" only exists to stop "-gno-..." from reading as "-g" with an
    // argument.
    if ((row.flags & (class_bits | OPTION_JOINED | OPTION_UNDOCUMENTED)) ==
        (OPTION_JOINED | OPTION_UNDOCUMENTED))
      return SPECIAL_UNKNOWN;
    // Remembering a match of another class lets decoding report a wrong language instead of an
    // unknown option.
    if (wrong_class == SPECIAL_UNKNOWN)
      wrong_class = i;
  }
  if (wrong_class == SPECIAL_UNKNOWN && input[0] == '-')
    return find_abbreviation(input, lo);
  return wrong_class;
}

// On failure returns -1 with an error code in *ERROR, or in errno if ERROR is null. The first
// character must be a digit, since strtoull itself would accept blanks and signs.
int64_t parse_integral_argument(const char *text, int *error, bool byte_size) {
  int *slot = error ? error : &errno;
  if (!is_digit_char(static_cast<unsigned char>(*text))) {
    *slot = EINVAL;
    return -1;
  }
  *slot = 0;
  errno = 0;
  char *end = nullptr;
  // Decimal comes first, so "010" is 10 and not octal 8. Base 0 below gets what decimal cannot
  // finish, so "0x10" is 16, but not for sizes, where "x10" would have to be a unit.
  uint64_t number = std::strtoull(text, &end, 10);
  if (!*end)
    return int64_t(number);

  if (byte_size) {
    struct unit {
      const char *name;
      bool exact_case;
      uint64_t factor;
    };
    // Case counts where it separates meanings: "kB" is 1000 but "KB" is 1024. "2KiB" gives 2 *
    // 1024 = 2048.
    static const unit units[] = {
        {"kB", true, 1000},
        {"KiB", false, 1024},
        {"KB", true, 1024},
        {"MB", true, 1000000},
        {"MiB", false, uint64_t(1) << 20},
        {"GB", false, 1000000000},
        {"GiB", false, uint64_t(1) << 30},
        {"TB", false, 1000000000000},
        {"TiB", false, uint64_t(1) << 40},
        {"PB", false, 1000000000000000},
        {"PiB", false, uint64_t(1) << 50},
        {"EB", false, 1000000000000000000},
        {"EiB", false, uint64_t(1) << 60},
    };
    for (const unit &u : units) {
      bool same = u.exact_case ? std::strcmp(end, u.name) == 0 : strcasecmp(end, u.name) == 0;
      if (!same)
        continue;
      uint64_t product;
      // A product beyond 64 bits gives -1 without an error code, as for "16EiB", which is 2^64.
      if (__builtin_mul_overflow(number, u.factor, &product))
        return -1;
      return int64_t(product);
    }
    *slot = EINVAL;
    return -1;
  }

  number = std::strtoull(text, &end, 0);
  if (!*end)
    return int64_t(number);
  *slot = errno ? errno : EINVAL;
  return -1;
}

// Returns the index of the entry, or -1 with *VALUE untouched. LENGTH 0 means TEXT runs to its
// NUL; otherwise the entry must end where the element does, so "on" does not match "only".
int lookup_enum_value(const enum_value *values, const char *text, size_t length, int *value,
                      unsigned lang_mask) {
  for (int i = 0; values[i].value_text; i++) {
    const char *t = values[i].value_text;
    bool same = length ? std::strncmp(t, text, length) == 0 && t[length] == '\0'
                       : std::strcmp(t, text) == 0;
    if (!same || ((values[i].flags & ENUM_DRIVER_ONLY) && !(lang_mask & OPTION_DRIVER)))
      continue;
    *value = values[i].value;
    return i;
  }
  return -1;
}

// Several texts can share a value. True means a canonical one was found; false still stores the
// first usable text, or null if there is none.
bool enum_value_text(const enum_value *values, const char **text, int value, unsigned lang_mask) {
  const char *first = nullptr;
  for (const enum_value *v = values; v->value_text; v++) {
    if (v->value != value || ((v->flags & ENUM_DRIVER_ONLY) && !(lang_mask & OPTION_DRIVER)))
      continue;
    if (v->flags & ENUM_CANONICAL) {
      *text = v->value_text;
      return true;
    }
    if (!first)
      first = v->value_text;
  }
  *text = first;
  return false;
}

bool opt_enum_arg_to_value(size_t code, const char *text, int *value, unsigned lang_mask) {
  const option_descriptor &option = option_table[code];
  wox_assert(option.variable_kind == VAR_ENUM);
  return lookup_enum_value(enum_table[option.enum_index].values, text, 0, value, lang_mask) >= 0;
}

// The arguments must end with a null pointer. The result lives on opts_obstack, so callers do not
// free it.
char *option_concat(const char *first, ...) {
  va_list ap;
  va_start(ap, first);
  for (const char *s = first; s; s = va_arg(ap, const char *))
    obstack_append(&opts_obstack, s, std::strlen(s));
  va_end(ap);
  obstack_append_byte(&opts_obstack, '\0');
  return static_cast<char *>(obstack_seal(&opts_obstack));
}

// Finds the row, takes the argument, follows an alias, checks the language and converts the
// argument, in that order; returns the number of elements consumed. ELEMENTS must end with a null
// pointer, which stops the search for separate arguments. Problems become bits in DECODED's errors
// for read_cmdline_option to report.
size_t decode_cmdline_option(const char *const *elements, unsigned lang_mask,
                             decoded_option *decoded) {
  const char *opt = elements[0];
  size_t extra = 0;
  int64_t value = 1;
  ptrdiff_t adjust = 0;
  size_t code = find_option_index(opt + 1, lang_mask);
  if (code == SPECIAL_UNKNOWN)
    code = find_remapped_option(elements, lang_mask, &extra, &value, &adjust);

  const char *argument = nullptr;
  const char *warning_message = nullptr;
  int errors = 0;
  int64_t mask = 0;
  size_t used = 1;
  bool separate_argument = false;

  if (code == SPECIAL_UNKNOWN) {
    argument = opt;
    // Discards the value a failed remapping left behind; USED stays 1, so one element is consumed.
    value = 1;
  } else if (value == 0 && option_table[code].reject_negative) {
    // Turning a refused negation into an unknown option sends it down the unrecognized-option
    // path, with the typed text as its argument.
    code = SPECIAL_UNKNOWN;
    errors = ERROR_NEGATIVE_REJECTED;
    argument = opt;
    value = 1;
  } else {
    const option_descriptor *option = &option_table[code];
    if (option->variable_kind == VAR_SIZE)
      value = 0;
    used = extra + 1;
    warning_message = option->warning_message;
    if (option->disabled)
      errors |= ERROR_DISABLED;

    bool separate = (option->flags & OPTION_SEPARATE) &&
                    !(option->no_driver_argument && (lang_mask & OPTION_DRIVER));
    bool joined = option->flags & OPTION_JOINED;
    bool takes_argument = separate || joined;
    if (joined) {
      // Skips the '-' and the row's text, plus ADJUST for a remapped prefix. If nothing is left
      // and the row needs an argument, a row that is also separate takes the next element.
      argument = elements[extra] + option->text_length + 1 + adjust;
      if (!*argument && !option->missing_argument_ok) {
        if (separate) {
          argument = elements[extra + 1];
          if (argument) {
            used++;
            separate_argument = true;
          }
        } else {
          argument = nullptr;
        }
      }
    } else if (separate) {
      argument = elements[extra + 1];
      separate_argument = argument != nullptr;
      // Takes separate_nargs + 1 elements, the first being ARGUMENT. Stopping at the null pointer
      // keeps USED to elements that exist.
      for (unsigned i = 0; i <= option->separate_nargs; i++) {
        if (!elements[extra + 1 + i]) {
          errors |= ERROR_MISSING_ARGUMENT;
          break;
        }
        used++;
      }
    }
    if (takes_argument && !argument)
      errors |= ERROR_MISSING_ARGUMENT;

    // A separate_alias row acts as an alias just when its argument came as an element of its own.
    if (option->alias_target != OPTION_COUNT && (!option->separate_alias || separate_argument)) {
      size_t target = option->alias_target;
      // These targets have no row, so OPTION stays on the alias and the checks and conversions
      // below are skipped.
      if (target == SPECIAL_IGNORE || target == SPECIAL_REMOVED) {
        code = target;
        argument = nullptr;
      } else {
        const option_descriptor *alias = option;
        code = target;
        option = &option_table[target];
        // Both forms become the positive target with different arguments, which is why the value
        // returns to 1.
        if (alias->negative_alias_argument) {
          argument = value ? alias->alias_argument : alias->negative_alias_argument;
          value = 1;
        } else if (alias->alias_argument) {
          argument = alias->alias_argument;
        } else if (alias->negative_alias) {
          value = !value;
        }
        // Asked again for the target, because an alias that takes no argument may lead to an
        // option that needs one.
        bool target_takes_argument = option->flags & (OPTION_JOINED | OPTION_SEPARATE);
        if (!(errors & ERROR_MISSING_ARGUMENT) && target_takes_argument && !argument) {
          if (option->missing_argument_ok)
            argument = "";
          else
            errors |= ERROR_MISSING_ARGUMENT;
        }
        if (option->warning_message)
          warning_message = option->warning_message;
        if (option->disabled)
          errors |= ERROR_DISABLED;
      }
    }

    if (!is_pseudo_code(code)) {
      if (!option_ok_for_language(*option, lang_mask)) {
        errors |= ERROR_WRONG_LANGUAGE;
      } else if (code == OPT_Werror_ && argument && !std::strchr(argument, ',')) {
        // The option shares the language of its warning: argument "unused" is looked up as
        // "Wunused". An unknown name sets no error here.
        size_t warning = find_option_index(option_concat("W", argument, nullptr), lang_mask);
        if (warning != SPECIAL_UNKNOWN && !option_ok_for_language(option_table[warning], lang_mask))
          errors |= ERROR_WRONG_LANGUAGE;
      }

      if (argument) {
        if (option->lower_case)
          argument = lowered_copy(argument);
        if (option->unsigned_integer || option->wide_variable) {
          int error = 0;
          // An empty argument means 0; parse_integral_argument would refuse it.
          value = *argument ? parse_integral_argument(argument, &error, option->byte_size) : 0;
          if (error)
            errors |= ERROR_BAD_INTEGER;
          // A range_max of -1 means no range. A failed conversion can set this bit as well, but
          // cmdline_handle_error tests the integer error first.
          if (option->range_max != -1 && (value < option->range_min || value > option->range_max))
            errors |= ERROR_OUT_OF_RANGE;
        }
        if (option->variable_kind == VAR_ENUM) {
          const enum_value *values = enum_table[option->enum_index].values;
          if (option->variable_value == 1 || option->variable_value == 2) {
            errors |= convert_enum_list(*option, argument, lang_mask, &value, &mask);
          } else {
            int enum_value_found;
            if (lookup_enum_value(values, argument, 0, &enum_value_found, lang_mask) < 0) {
              errors |= ERROR_BAD_ENUM;
            } else {
              value = enum_value_found;
              const char *canonical;
              // Storing the canonical text makes synonyms decode to the same argument.
              if (enum_value_text(values, &canonical, enum_value_found, lang_mask))
                argument = canonical;
            }
          }
        }
      }
    }
  }

  set_decoded(decoded, code, argument, value, mask, errors, warning_message);
  decoded->canonical_count = used;
  if (code == SPECIAL_UNKNOWN) {
    decoded->canonical[0] = opt;
  } else if (code != SPECIAL_IGNORE && code != SPECIAL_REMOVED) {
    generate_canonical_option(code, argument, value, decoded);
    // generate_canonical_option knows one argument, so the further elements are taken over as
    // typed.
    if (option_table[code].separate_nargs > 0) {
      for (size_t i = 1; i < used; i++)
        decoded->canonical[i] = elements[i];
      decoded->canonical_count = used;
    }
  }
  decoded->command_line_text = join_elements(elements, used);
  return used;
}

void generate_canonical_option(size_t code, const char *argument, int64_t value,
                               decoded_option *decoded) {
  const option_descriptor &option = option_table[code];
  const char *text = option.option_text;
  char c = text[1];
  // With value 0, "-Wfoo" becomes "-Wno-foo": text + 2 skips the '-' and the letter that the
  // prefix already has.
  if (value == 0 && !option.reject_negative && (c == 'W' || c == 'f' || c == 'g' || c == 'm')) {
    char prefix[] = {'-', c, 'n', 'o', '-', '\0'};
    text = option_concat(prefix, text + 2, nullptr);
  }
  for (const char *&e : decoded->canonical)
    e = nullptr;
  if (!argument) {
    decoded->canonical[0] = text;
    decoded->canonical_count = 1;
  } else if ((option.flags & OPTION_SEPARATE) && !option.separate_alias) {
    // A row that accepts a separate argument gets two elements even if the user joined them, so
    // both spellings share one canonical form.
    decoded->canonical[0] = text;
    decoded->canonical[1] = argument;
    decoded->canonical_count = 2;
  } else {
    wox_assert(option.flags & OPTION_JOINED);
    decoded->canonical[0] = option_concat(text, argument, nullptr);
    decoded->canonical_count = 1;
  }
}

// CODE must have a row. ARGUMENT and VALUE are taken as given, without conversion, so the caller
// must make them agree. The mask is 0, so an enumeration's old value is replaced entirely.
void generate_option(size_t code, const char *argument, int64_t value, unsigned lang_mask,
                     decoded_option *decoded) {
  int errors = option_ok_for_language(option_table[code], lang_mask) ? 0 : ERROR_WRONG_LANGUAGE;
  set_decoded(decoded, code, argument, value, 0, errors, nullptr);
  generate_canonical_option(code, argument, value, decoded);
  decoded->command_line_text =
      decoded->canonical_count == 1
          ? decoded->canonical[0]
          : option_concat(decoded->canonical[0], " ", decoded->canonical[1], nullptr);
}

// FILE is kept by pointer, not copied, so it must outlive DECODED.
void generate_input_file_option(const char *file, decoded_option *decoded) {
  set_decoded(decoded, SPECIAL_INPUT_FILE, file, 1, 0, 0, nullptr);
  decoded->command_line_text = file;
  decoded->canonical[0] = file;
  decoded->canonical_count = 1;
}
