// --help output: option entries chosen by class filters, wrapped to the
// terminal width, and the values of the enumerations they use.
#pragma once

#include "opts-common.h"

#include <cstddef>

// The rows help is printed from.  The program uses the option table; tests
// install rows of their own, with the variable and state lookups that fit
// them.
struct help_table_view {
  const option_descriptor *rows;
  size_t count;
  const enum_descriptor *enums;
  size_t enum_count;
  const void *(*variable_address)(size_t code, const option_values *opts);
  int (*is_enabled)(size_t code, unsigned lang_mask, const option_values *opts);
};

// The view in use, and the one over the option table.
extern const help_table_view *help_table;
extern const help_table_view option_table_help_view;

// Width of the item column of an entry.
inline constexpr unsigned HELP_LEFT_COLUMN = 27;

void print_specific_help(unsigned include, unsigned exclude, unsigned any, option_values *opts,
                         unsigned lang_mask);
void print_option_list(unsigned include, unsigned exclude, unsigned any, unsigned columns,
                       option_values *opts, unsigned lang_mask);
void print_help_for_classes(option_values *opts, unsigned lang_mask, const char *argument,
                            location_t loc = 0);
void wrap_help_text(const char *help, const char *item, unsigned item_width, unsigned columns);
// --help and --target-help.
void print_full_help(option_values *opts, unsigned lang_mask);
