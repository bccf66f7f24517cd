// Types of the generated option tables.  The tables themselves, the option
// codes and the option values record are generated into "options.h".
#pragma once

#include <cstddef>
#include <cstdint>

// Bits of option_descriptor::flags.  Bits 0 to 15 say which languages of
// language_names an option belongs to; bits 16 to 21 are its classes and 22
// to 25 attributes of its argument and of its help.
inline constexpr uint32_t OPTION_LANGUAGES = 0xffff;
inline constexpr uint32_t OPTION_PARAMS = 1u << 16;
inline constexpr uint32_t OPTION_WARNING = 1u << 17;
inline constexpr uint32_t OPTION_OPTIMIZATION = 1u << 18;
inline constexpr uint32_t OPTION_DRIVER = 1u << 19;
inline constexpr uint32_t OPTION_TARGET = 1u << 20;
inline constexpr uint32_t OPTION_COMMON = 1u << 21;
inline constexpr uint32_t OPTION_JOINED = 1u << 22;
inline constexpr uint32_t OPTION_SEPARATE = 1u << 23;
inline constexpr uint32_t OPTION_UNDOCUMENTED = 1u << 24;
inline constexpr uint32_t OPTION_NOT_RECORDED = 1u << 25;

// The class words of flag bits 16 to 25, as the definitions and the tools
// spell them.
inline constexpr size_t OPTION_CLASS_WORD_COUNT = 10;
inline constexpr const char *option_class_words[OPTION_CLASS_WORD_COUNT] = {
    "params", "warning", "optimization", "driver",       "target",
    "common", "joined",  "separate",     "undocumented", "not-recorded"};

// How an option sets its variable.
enum option_variable_kind : uint32_t {
  VAR_INTEGER,   // int (64 bits with wide_variable) holding the value
  VAR_EQUAL,     // variable_value, or its logical negation for the "no-" form
  VAR_BIT_CLEAR, // the positive form clears the bits of variable_value
  VAR_BIT_SET,   // the positive form sets them
  VAR_SIZE,      // a 64-bit size; -1 means disabled
  VAR_STRING,    // the argument text
  VAR_ENUM,      // written through the enumeration's set accessor
  VAR_DEFERRED,  // appended to the shared deferred-options vector
};

// The kinds by number: the word of the definitions and the constant.
struct option_variable_kind_name {
  const char *word;
  const char *constant;
};
inline constexpr option_variable_kind_name option_variable_kind_names[] = {
    {"integer", "VAR_INTEGER"}, {"equal", "VAR_EQUAL"},      {"bit-clear", "VAR_BIT_CLEAR"},
    {"bit-set", "VAR_BIT_SET"}, {"size", "VAR_SIZE"},        {"string", "VAR_STRING"},
    {"enum", "VAR_ENUM"},       {"deferred", "VAR_DEFERRED"}};

// One row of option_table; a row's position is the option's code.
struct option_descriptor {
  const char *option_text; // with its leading '-'
  const char *help;        // "synopsis\tdescription" for options with an argument
  const char *missing_argument_message;
  const char *warning_message;
  const char *alias_argument;
  const char *negative_alias_argument;
  uint16_t alias_target; // OPTION_COUNT when the row is no alias
  uint16_t back_chain;   // longest joined option that is a prefix, or OPTION_COUNT
  uint8_t text_length;   // length of option_text without the '-'
  int32_t negative_index;
  uint32_t flags;
  uint16_t disabled : 1;
  uint16_t separate_nargs : 2;
  uint16_t separate_alias : 1;
  uint16_t negative_alias : 1;
  uint16_t no_driver_argument : 1;
  uint16_t reject_driver : 1;
  uint16_t reject_negative : 1;
  uint16_t missing_argument_ok : 1;
  uint16_t unsigned_integer : 1;
  uint16_t wide_variable : 1;
  uint16_t lower_case : 1;
  uint16_t byte_size : 1;
  uint16_t variable_offset; // in option_values; 0xffff when there is no variable
  uint16_t enum_index;
  option_variable_kind variable_kind;
  int64_t variable_value;
  int32_t range_min; // -1 in both bounds: no range
  int32_t range_max;
};

inline constexpr uint16_t NO_VARIABLE_OFFSET = 0xffff;

// Flags of an enum_value.
inline constexpr uint32_t ENUM_CANONICAL = 1u << 0;
inline constexpr uint32_t ENUM_DRIVER_ONLY = 1u << 1;
inline constexpr unsigned ENUM_SET_SHIFT = 2;

struct enum_value {
  const char *value_text; // null in the row that ends the list
  int32_t value;
  uint32_t flags;
};

struct enum_descriptor {
  const char *help_heading;
  const char *unknown_value_message; // one %qs, or null for the generic message
  const enum_value *values;
  size_t variable_size;
  void (*set)(void *variable, int value);
  int (*get)(const void *variable);
};

// A long or negative spelling and the option form it stands for.
struct prefix_remap_row {
  const char *old_prefix;
  const char *second_prefix; // the option takes two elements, the second starting so
  const char *new_prefix;
  bool needs_more; // at least one character must follow the prefix
  bool negated;    // the option is used in its negative form
};

// One row of an optimisation-level table: the rule that enables the option at
// a level (0 ends the table), the option's code, its argument (none in the
// tables of this system) and the value it is given.
struct default_option_row {
  int32_t level;
  uint32_t option_index;
  const char *argument;
  int32_t value;
};

// The first prefix_remap_table row, in table order, whose old prefix starts
// TEXT and is at most LENGTH bytes long; stores its new prefix in NEW_PREFIX.
// Null when no row matches.  Two-element spellings and needs_more are not
// considered.
const char *find_option_prefix_remapping(const char *text, size_t length, const char **new_prefix);
