// Option definitions as read from the .opt files, before any derived field
// is computed.  The records keep every attribute of an option so that all the
// generated tables (option table, option values record, implied options,
// documentation URLs) can come from the same place.
#pragma once

#include "options/option-table.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace optgen {

// Where a record came from, for messages.
struct source_pos {
  std::string file;
  int line = 0;
};

enum class alias_kind { none, option, ignored, removed };
enum class var_kind { integer, equal, bit_clear, bit_set, size, string, enumeration, deferred };

struct option_def {
  source_pos pos;
  std::string text;
  bool joined = false;
  bool separate = false;
  uint32_t classes = 0;   // flag bits 16 and up
  uint32_t languages = 0; // flag bits 0 to 15
  uint32_t switches = 0;  // bit-field members, bit order of the table
  alias_kind alias = alias_kind::none;
  std::string alias_target;
  std::optional<std::string> alias_argument;
  std::optional<std::string> negative_alias_argument;
  std::string cancels; // "", "self" or an option text
  std::string variable;
  var_kind kind = var_kind::integer;
  std::string enumeration;
  int64_t value = 0;
  std::optional<int64_t> init;
  std::optional<std::pair<int32_t, int32_t>> range;
  std::optional<std::string> missing_message;
  std::optional<std::string> warning_message;
  std::optional<std::string> help;
};

struct enum_value_def {
  source_pos pos;
  std::string text;
  int32_t value = 0;
  int set = 0;
  bool canonical = false;
  bool driver_only = false;
};

struct enum_def {
  source_pos pos;
  std::string name;
  int index = -1; // the enumeration's fixed place in enum_table
  std::optional<std::string> heading;
  std::optional<std::string> unknown_message;
  std::vector<enum_value_def> values;
};

struct remap_def {
  source_pos pos;
  std::string old_prefix;
  std::optional<std::string> second_prefix;
  std::string new_prefix;
  bool needs_more = false;
  bool negated = false;
};

// A field of the option values record that no option row names; its owner
// writes it directly.
struct field_def {
  source_pos pos;
  std::string name;
  std::string type; // int, int64, unsigned, uint64, bool, string, pointer
  std::optional<int64_t> init;
};

// One row of an optimisation-level table: the option is enabled with VALUE
// when the rule holds for the level.
struct level_def {
  source_pos pos;
  bool target = false; // the target's table, else the suite's
  int rule = 0;        // 1 to 11
  std::string option;
  int64_t value = 1;
};

// An option that TRIGGER turns on.  Without IMPLIED the record only names a
// trigger of the languages in LANGUAGES, whose implied sets belong to the
// compilers.  WHEN_ALL lists options whose variables must all be non-zero
// for the implied value to be 1 (else 0); empty, the trigger's value passes.
struct implication_def {
  source_pos pos;
  std::string trigger;
  std::optional<std::string> implied;
  std::vector<std::string> when_all;
  uint32_t languages = 0;
};

// The documentation of one option: variants tried in order, each for the
// languages of LANGUAGES (0: any mask); a variant without SUFFIX answers
// "no page".
struct url_variant_def {
  uint32_t languages = 0;
  std::optional<std::string> suffix;
};

struct url_def {
  source_pos pos;
  std::string option;
  std::vector<url_variant_def> variants;
};

struct expectation {
  source_pos pos;
  std::string what;
  int64_t count = 0;
};

struct definitions {
  std::vector<option_def> options;
  std::vector<enum_def> enums;
  std::vector<remap_def> remaps;
  std::vector<field_def> fields;
  std::vector<level_def> levels;
  std::vector<implication_def> implications;
  std::vector<url_def> urls;
  std::vector<expectation> expectations;
};

// The sixteen languages, in bit order.
extern const char *const language_names[16];

// Names of the class bits (16 to 25) and of the switch bits, as written in the
// definitions; the index is the bit number, from 16 for classes and from 0 for
// switches (bits 1 and 2, separate_nargs, have no name).
inline constexpr size_t class_word_count = OPTION_CLASS_WORD_COUNT;
inline constexpr size_t switch_word_count = 13;
inline constexpr const auto &class_words = option_class_words;
extern const char *const switch_words[switch_word_count];
std::optional<uint32_t> class_bit(const std::string &word);
std::optional<uint32_t> switch_bit(const std::string &word);
const char *var_kind_name(var_kind kind);

// Reads every record of FILE into DEFS; returns false after printing
// "FILE:LINE: message" for the first malformed record.
bool read_definitions(const std::string &file, definitions &defs);

// Puts the enumerations in the order of their indexes; false after a message
// when the indexes do not run from 0 without a gap or a repeat.
bool order_enumerations(definitions &defs);

} // namespace optgen
