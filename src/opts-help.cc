// Printing option help.
#include "opts-help.h"

#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "hooks.h"
#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "wox-assert.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// Turns class filters into option listings on standard output. A --help= argument becomes an
// include and an exclude mask, the masks choose a heading and a column width, and the rows that
// pass are printed with wrapped text, followed by the values their enumerations or target hooks
// accept. Rows come through help_table, so the same code serves any table installed there. What
// has been printed is remembered in opts, which is why a row listed under one heading does not
// return under a later one, and why the order of the calls decides where a row appears.
const help_table_view option_table_help_view = {
    option_table, OPTION_COUNT, enum_table, ENUM_COUNT, option_variable_address, option_is_enabled};
const help_table_view *help_table = &option_table_help_view;

namespace {

// Texts of an entry are built in a buffer of this size; longer ones are cut.
constexpr size_t help_buffer_size = 256;

// An enumeration becomes pending when an option that uses it is listed, and printed once its
// values are out. Printed is final, so a later list with the same opts does not repeat the values.
enum : unsigned char { enum_none = 0, enum_pending = 1, enum_printed = 2 };

struct class_word {
  const char *word;
  unsigned flag;
};

// Searched from the front with prefixes typed by the user, and the first hit wins, so the order
// matters: "o" finds optimizers.
constexpr class_word help_class_words[] = {
    {"optimizers", OPTION_OPTIMIZATION},   {"target", OPTION_TARGET}, {"warnings", OPTION_WARNING},
    {"undocumented", OPTION_UNDOCUMENTED}, {"params", OPTION_PARAMS}, {"joined", OPTION_JOINED},
    {"separate", OPTION_SEPARATE},         {"common", OPTION_COMMON}};

constexpr const char *hardened_options[] = {"-D_FORTIFY_SOURCE=3 (or =2 for zeblibc < 2.35)",
                                            "-D_ZEBLIBCXX_ASSERTIONS",
                                            "-ftrivial-auto-var-init=zero"};
constexpr const char *hardened_options_after_pie[] = {
    "-Wl,-z,now", "-Wl,-z,relro", "-fstack-protector-strong", "-fstack-clash-protection",
    "-fcf-protection=full"};

// -fPIE and -pie share one line, which is why the names are split into two arrays around it.
void print_hardened_options() {
  std::printf("%s\n", "The following options are enabled by -fhardened:");
  for (const char *option : hardened_options)
    std::printf("  %s\n", option);
  std::printf("  %s  %s\n", "-fPIE", "-pie");
  for (const char *option : hardened_options_after_pie)
    std::printf("  %s\n", option);
  std::putchar('\n');
}

// One byte per row, allocated on first use and kept in opts. The size comes from the view in use
// at that moment, so a view with more rows must not be installed while the same opts stays in use.
unsigned char *printed_flags(option_values *opts) {
  if (!opts->help_printed_flags)
    opts->help_printed_flags = calloc_or_die(help_table->count, 1);
  return static_cast<unsigned char *>(opts->help_printed_flags);
}

// Follows the same scheme as printed_flags, indexed by enumeration. A view without enumerations
// still asks for one byte, so the request is never for zero bytes.
unsigned char *enum_states(option_values *opts) {
  if (!opts->help_enum_states)
    opts->help_enum_states = calloc_or_die(help_table->enum_count ? help_table->enum_count : 1, 1);
  return static_cast<unsigned char *>(opts->help_enum_states);
}

// A row passes with every include bit set, or with at least one bit of any. An include of 0
// matches nothing by itself, which leaves the choice to any; without that test, 0 would match
// every row.
bool selected(const option_descriptor &row, unsigned include, unsigned exclude, unsigned any) {
  const uint32_t flags = row.flags;
  if ((include == 0 || (flags & include) != include) && !(flags & any))
    return false;
  // Exclusion is tested after both ways of matching, so it overrides include and any alike.
  if (flags & exclude)
    return false;
  // Rows that belong to the driver alone are left out, whatever was asked for.
  if ((flags & OPTION_DRIVER) && !(flags & (OPTION_LANGUAGES | OPTION_COMMON | OPTION_TARGET)))
    return false;
  const uint32_t languages = flags & OPTION_LANGUAGES;
  // In a listing of common options, a row tied to some languages but not to the whole set is not
  // language-independent. Driver rows are exempt from this test.
  if ((include & OPTION_COMMON) && !(flags & OPTION_DRIVER) && languages &&
      languages != OPTION_LANGUAGES)
    return false;
  return true;
}

// Appends the printf-formatted text to BUFFER, cutting it at the buffer's end.
void append(std::string &buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string &buffer, const char *format, ...) {
  char text[help_buffer_size];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  buffer += text;
  // The limit holds for the whole buffer as well as for the new piece, so at most 255 characters
  // remain. Text added with a plain += does not pass this check.
  if (buffer.size() >= help_buffer_size)
    buffer.resize(help_buffer_size - 1);
}

// The help text of ROW; empty with *SKIP set when it is not printed.
std::string entry_text(const option_descriptor &row, unsigned exclude, bool *skip) {
  const option_descriptor *rows = help_table->rows;
  // An alias_target at or beyond count names no row, so it must not be used as an index.
  const option_descriptor *target =
      row.alias_target < help_table->count ? &rows[row.alias_target] : nullptr;
  // An alias of a row without help is described as if it were no alias.
  if (target && !target->help)
    target = nullptr;
  std::string text;
  bool built = false;
  if (!row.help) {
    // With undocumented rows excluded, a row without help of its own is skipped even when it is an
    // alias that could be described.
    if (exclude & OPTION_UNDOCUMENTED) {
      *skip = true;
      return text;
    }
    if (target && row.alias_argument && row.negative_alias_argument)
      append(text, "Same as %s%s (or, in negated form, %s%s).", target->option_text,
             row.alias_argument, target->option_text, row.negative_alias_argument);
    else if (target && row.alias_argument)
      append(text, "Same as %s%s.", target->option_text, row.alias_argument);
    else if (target)
      append(text, "Same as %s.", target->option_text);
    else
      append(text, "This option lacks documentation.");
    built = true;
  } else if (target) {
    append(text, "%s  Same as %s.", row.help, target->option_text);
    built = true;
  }
  // The note about diagnosed uses goes after whatever was built. If nothing was, the row's help
  // has to be put in front of it here, since the plain copy at the end is then not reached.
  if (row.warning_message) {
    if (built)
      append(text, "  %s", "Uses of this option are diagnosed.");
    else
      append(text, "%s  %s", row.help, "Uses of this option are diagnosed.");
    built = true;
  }
  if (!built)
    text = row.help;
  return text;
}

// The "[enabled]"-style state of an option without a joined argument.
void append_state(std::string &text, size_t code, const option_descriptor &row, option_values *opts,
                  unsigned lang_mask) {
  // The special value is tested before the range check, so an ignored option is not taken for an
  // ordinary one and given an enabled state.
  if (row.alias_target == SPECIAL_IGNORE) {
    text += "[ignored]";
  } else if (row.alias_target < help_table->count) {
    text += help_table->rows[row.alias_target].option_text;
    if (row.alias_argument)
      text += row.alias_argument;
  } else {
    // A negative answer means there is no on or off state to show, and nothing is appended.
    const int enabled = help_table->is_enabled(code, lang_mask, opts);
    if (enabled > 0)
      text += "[enabled]";
    else if (enabled == 0)
      text += "[disabled]";
  }
}

// The text that replaces the help when entries show the options' states.
std::string state_text(size_t code, const option_descriptor &row, unsigned width,
                       option_values *opts, unsigned lang_mask) {
  // Tabs bring the state into a column of its own: an item shorter than 29 characters gets two, a
  // longer one gets one.
  std::string text = width < HELP_LEFT_COLUMN + 2 ? "\t\t" : "\t";
  const void *variable = help_table->variable_address(code, opts);
  const bool joined = row.flags & OPTION_JOINED;
  // There is no stored value to read here. A joined option then shows the tabs alone.
  if (!variable || row.variable_kind == VAR_DEFERRED) {
    if (!joined)
      append_state(text, code, row, opts, lang_mask);
    return text;
  }
  const uint32_t languages = row.flags & OPTION_LANGUAGES;
  // An option that none of the requested languages accepts shows where it is available instead of
  // a value.
  if (languages && !(languages & lang_mask)) {
    text += "[available in ";
    bool first = true;
    for (unsigned l = 0; l < LANGUAGE_COUNT; l++)
      if (languages & (1u << l)) {
        text += first ? "" : ", ";
        text += language_names[l];
        first = false;
      }
    text += "]";
    return text;
  }
  if (!joined) {
    append_state(text, code, row, opts, lang_mask);
    return text;
  }
  if (row.variable_kind == VAR_STRING) {
    const char *value;
    // The variable holds a pointer to the text, so the pointer is copied out first. A null one
    // means no text was given and adds nothing.
    std::memcpy(&value, variable, sizeof value);
    if (value)
      text += value;
  } else if (row.variable_kind == VAR_ENUM) {
    const enum_descriptor &e = help_table->enums[row.enum_index];
    // The text of a value, canonical or not; none when no row has it.
    const char *value_text = nullptr;
    enum_value_text(e.values, &value_text, e.get(variable), lang_mask);
    text += value_text ? value_text : "[default]";
  } else if (row.wide_variable) {
    // The width of the read must match the variable: wide ones are read as unsigned long long, the
    // remaining kinds as int.
    unsigned long long value;
    std::memcpy(&value, variable, sizeof value);
    append(text, "%llu bytes", value);
  } else {
    int value;
    std::memcpy(&value, variable, sizeof value);
    append(text, "%i", value);
  }
  return text;
}

// Prints the values up to the row whose value_text is null. The caller must have checked that
// there is a heading.
void print_enum_values(const enum_descriptor &e, unsigned columns) {
  std::printf("  %s\n    ", e.help_heading);
  unsigned column = 4;
  for (const enum_value *value = e.values; value->value_text; value++) {
    const unsigned length = unsigned(std::strlen(value->value_text));
    // The 1 is the blank before the value. With 80 columns and 70 used, a value of 9 characters
    // ends exactly at 80 and stays; one of 10 starts a new line. The first value of a line is
    // printed however long it is.
    if (column > 4 && column + 1 + length <= columns) {
      std::printf(" %s", value->value_text);
      column += 1 + length;
    } else {
      if (column > 4) {
        std::printf("\n    ");
        column = 4;
      }
      std::printf("%s", value->value_text);
      column += length;
    }
  }
  std::printf("\n\n");
}

} // namespace

// Prints the item beside the first line of help and blanks beside the others. The body runs at
// least once, so an item with empty help still gets its line.
void wrap_help_text(const char *help, const char *item, unsigned item_width, unsigned columns) {
  size_t remaining = std::strlen(help);
  do {
    // The 3 counts the two leading blanks and the one between the columns. With 80 columns and an
    // item of up to 27 characters, 30 are used and 50 remain for help.
    const unsigned used = 3 + (item_width > HELP_LEFT_COLUMN ? item_width : HELP_LEFT_COLUMN);
    const size_t room = columns > used ? columns - used : 0;
    size_t length = remaining;
    if (room < length) {
      // Looks for the last break before room. When there is none, the scan goes on to the first
      // break after it, so a long word overruns the line rather than being cut. A hyphen or slash
      // between a letter and a non-blank also allows a break and stays on the upper line.
      for (size_t i = 0; help[i]; i++) {
        if (i >= room && length != remaining)
          break;
        if (help[i] == ' ')
          length = i;
        else if ((help[i] == '-' || help[i] == '/') && help[i + 1] != ' ' && i > 0 &&
                 is_alpha_char(help[i - 1]))
          length = i + 1;
      }
    }
    std::printf("  %-*.*s %.*s\n", int(HELP_LEFT_COLUMN), int(item_width), item, int(length), help);
    // Precision 0 prints the item as blanks from now on, and the room is computed from the
    // standard column again.
    item_width = 0;
    // Drops the blanks at the break, so the next line starts with a word.
    while (help[length] == ' ')
      length++;
    help += length;
    remaining -= length;
  } while (remaining);
}

// Lists the selected rows first and the accepted values after them, so that an enumeration shared
// by several options is printed once.
void print_option_list(unsigned include, unsigned exclude, unsigned any, unsigned columns,
                       option_values *opts, unsigned lang_mask) {
  unsigned char *printed = printed_flags(opts);
  unsigned char *states = enum_states(opts);
  // found records that the filters matched a row, displayed that an entry was printed in this
  // call. The two closing messages depend on telling these apart.
  bool found = false, displayed = false;
  auto_vec<size_t> value_lists;
  for (size_t code = 0; code < help_table->count; code++) {
    const option_descriptor &row = help_table->rows[code];
    if (!selected(row, include, exclude, any))
      continue;
    found = true;
    if (printed[code])
      continue;
    // Marked before the text is built, so a row skipped for lacking documentation also counts as
    // dealt with in later calls.
    printed[code] = 1;
    bool skip = false;
    std::string help = entry_text(row, exclude, &skip);
    if (skip)
      continue;
    std::string item;
    // Help may carry its own item text before a tab, which then replaces the option's name.
    const size_t tab = help.find('\t');
    if (tab != std::string::npos) {
      item = help.substr(0, tab);
      help.erase(0, tab + 1);
    } else {
      item = row.option_text;
    }
    unsigned width = unsigned(item.size());
    // Unless opt_quiet is set, the state takes the place of the description. The item must be
    // split off before this, because it comes from the original help.
    if (!opts->opt_quiet)
      help = state_text(code, row, width, opts, lang_mask);
    // A range_max of -1 means no range. Limits 0 and 100 add "<0,100>" to the item, and width is
    // recomputed to include it.
    if (tab == std::string::npos && row.range_max != -1) {
      char range[32];
      std::snprintf(range, sizeof range, "<%d,%d>", row.range_min, row.range_max);
      item += range;
      width = unsigned(item.size());
    }
    wrap_help_text(help.c_str(), item.c_str(), width, columns);
    displayed = true;
    if (row.variable_kind == VAR_ENUM) {
      if (states[row.enum_index] != enum_printed)
        states[row.enum_index] = enum_pending;
    } else {
      // Only the row number is kept for now. The values are asked for again after the list, and
      // each vector is released where it was obtained.
      vec<const char *> values = common_target_hooks.get_valid_option_values(int(code), nullptr);
      if (!values.is_empty())
        value_lists.safe_push(code);
      values.free_storage();
    }
  }

  if (!found) {
    if (include & OPTION_LANGUAGES) {
      for (unsigned l = 0; l < LANGUAGE_COUNT; l++)
        if (include & (1u << l))
          std::printf(" None found.  Use --help=%s to show *all* the options supported by the %s "
                      "front-end.\n",
                      language_names[l], language_names[l]);
    } else {
      std::printf(" No options with the desired characteristics were found\n");
    }
  } else if (!displayed) {
    std::printf(" All options with the desired characteristics have already been displayed\n");
  }
  std::putchar('\n');

  // An enumeration without a heading stays pending and is never printed.
  for (size_t e = 0; e < help_table->enum_count; e++) {
    if (states[e] != enum_pending || !help_table->enums[e].help_heading)
      continue;
    print_enum_values(help_table->enums[e], columns);
    states[e] = enum_printed;
  }
  for (size_t code : value_lists) {
    vec<const char *> values = common_target_hooks.get_valid_option_values(int(code), nullptr);
    std::printf("  Known valid arguments for %s option:\n   ", help_table->rows[code].option_text);
    for (const char *value : values)
      std::printf(" %s", value);
    std::printf("\n\n");
    values.free_storage();
  }
}

void print_specific_help(unsigned include, unsigned exclude, unsigned any, option_values *opts,
                         unsigned lang_mask) {
  // Languages take the lowest bits of the masks. They have to stay below OPTION_PARAMS, or a
  // language bit would be read as a class.
  if ((1u << LANGUAGE_COUNT) > OPTION_PARAMS)
    internal_error("too many languages for the option class bits");
  if (opts->help_columns == 0) {
    // INT_MAX stands for an unknown width, and 80 is used instead. The result is kept in opts, so
    // the environment is not consulted again for later lists.
    const int width = diagnostics::terminal_width_from_env();
    opts->help_columns = width == INT_MAX ? 80 : width;
  }
  const char *description = nullptr;
  const char *language = nullptr;
  // Visits the bits from low to high, and a later text replaces an earlier one, so the highest
  // included bit that has a text decides the description.
  for (unsigned bit = 1; bit <= OPTION_COMMON; bit <<= 1) {
    switch (bit & include) {
    case 0:
    case OPTION_DRIVER:
      break;
    case OPTION_TARGET:
      description = "The following options are target specific";
      break;
    case OPTION_WARNING:
      description = "The following options control compiler warning messages";
      break;
    case OPTION_OPTIMIZATION:
      description = "The following options control optimizations";
      break;
    case OPTION_COMMON:
      description = "The following options are language-independent";
      break;
    case OPTION_PARAMS:
      description = "The following options control parameters";
      break;
    default:
      if (bit > OPTION_LANGUAGES)
        break;
      description = (exclude & OPTION_LANGUAGES)
                        ? "The following options are specific to just the language "
                        : "The following options are supported by the language ";
      // The position of the bit is the index of the language: bit value 4 gives index 2.
      language = language_names[__builtin_ctz(bit)];
      break;
    }
  }
  // Reached when no included bit had a text, as with include 0. The heading then comes from any,
  // or from how the options take their arguments.
  if (!description) {
    if (any == 0) {
      if (include & OPTION_UNDOCUMENTED)
        description = "The following options are not documented";
      else if (include & OPTION_SEPARATE)
        description = "The following options take separate arguments";
      else if (include & OPTION_JOINED)
        description = "The following options take joined arguments";
      else
        internal_error("unrecognized %<include_flags 0x%x%> passed to %<print_specific_help%>",
                       include);
    } else if (any & OPTION_LANGUAGES) {
      description = "The following options are language-related";
    } else {
      description = "The following options are language-independent";
    }
  }
  std::printf("%s%s:\n", description, language ? language : "");
  print_option_list(include, exclude, any, unsigned(opts->help_columns), opts, lang_mask);
}

void print_help_for_classes(option_values *opts, unsigned lang_mask, const char *argument,
                            location_t loc) {
  if (lang_mask == OPTION_DRIVER || !*argument)
    return;
  unsigned include = 0, exclude = 0;
  const char *a = argument;
  while (*a) {
    // A leading ^ sends this one item to the exclude mask; the next item starts with include
    // again.
    unsigned *flags = &include;
    if (*a == '^') {
      if (!*++a) {
        error_at(loc, "missing argument to %qs", "--help=^");
        break;
      }
      flags = &exclude;
    }
    const char *comma = std::strchr(a, ',');
    const size_t length = comma ? size_t(comma - a) : std::strlen(a);
    // Only a comma can produce an empty item here, because *a is not the terminator, so comma is
    // not null.
    if (length == 0) {
      a = comma + 1;
      continue;
    }
    unsigned class_flag = 0, language_flag = 0;
    // Compares just the typed characters, ignoring case, so "opt" selects optimizers while
    // "optimizersx" matches nothing.
    for (const class_word &c : help_class_words)
      if (strncasecmp(a, c.word, length) == 0) {
        class_flag = c.flag;
        break;
      }
    for (unsigned l = 0; l < LANGUAGE_COUNT; l++)
      if (strncasecmp(a, language_names[l], length) == 0) {
        language_flag = 1u << l;
        break;
      }
    if (class_flag && language_flag) {
      // "c" names the language although it also begins "common".
      if (strncasecmp(a, "c", length) == 0)
        *flags |= language_flag;
      else
        warning(0, "%<--help%> argument %q.*s is ambiguous, please be more specific", int(length),
                a);
    } else if (language_flag) {
      *flags |= language_flag;
    } else if (class_flag) {
      *flags |= class_flag;
    } else if (std::strncmp(a, "hardened", length) == 0) {
      // Printed at once and without setting a bit, so the word alone leads to no further list.
      print_hardened_options();
    } else {
      warning(0, "unrecognized argument to %<--help=%> option: %q.*s", int(length), a);
    }
    if (!comma)
      break;
    a = comma + 1;
  }
  // Parameters and warnings also carry the optimisation class.
  if (include & OPTION_OPTIMIZATION)
    exclude |= OPTION_WARNING;
  // Parameters appear only on request. For "optimizers" the exclude mask ends up with both
  // warnings and parameters.
  if (!(include & OPTION_PARAMS))
    exclude |= OPTION_PARAMS;
  // Exclusions alone select nothing, so "^warnings" prints no list.
  if (include)
    print_specific_help(include, exclude, 0, opts, lang_mask);
}

// Goes from narrow lists to wide ones. Since a row is printed once, options of a single language
// come first, then those left that belong to several, then the classes.
void print_full_help(option_values *opts, unsigned lang_mask) {
  const unsigned all_languages = (1u << LANGUAGE_COUNT) - 1;
  const unsigned undocumented = opts->opt_v || opts->warn_extra ? 0 : OPTION_UNDOCUMENTED;
  for (unsigned l = 0; l < LANGUAGE_COUNT; l++)
    print_specific_help(1u << l, (all_languages & ~(1u << l)) | undocumented, 0, opts, lang_mask);
  print_specific_help(0, undocumented, all_languages, opts, lang_mask);
  // Parameters and warnings precede the optimizations because they carry that class too and would
  // otherwise be listed there.
  for (unsigned flag :
       {OPTION_PARAMS, OPTION_WARNING, OPTION_OPTIMIZATION, OPTION_TARGET, OPTION_COMMON})
    print_specific_help(flag, undocumented, 0, opts, lang_mask);
}
