// The option table as the generated code lays it out: rows sorted by text,
// with the fields that are derived rather than defined (codes, back chains,
// resolved aliases and rings, the variables of the option values record).
#pragma once

#include "definitions.h"

#include <map>
#include <string>
#include <vector>

namespace optgen {

struct table_row {
  const option_def *def = nullptr;
  std::string code_name; // OPT_... identifier
  uint32_t alias_target = 0;
  uint32_t back_chain = 0;
  int32_t negative_index = -1;
  uint32_t flags = 0;
  int variable = -1; // index into option_table::variables
  int enum_index = -1;
};

// One field of the option values record.
struct variable {
  std::string name;
  std::string c_type;
  std::optional<int64_t> init;
  source_pos pos;
};

// A level-table row or an implication with its options resolved to codes.
struct level_row {
  const level_def *def = nullptr;
  uint32_t code = 0;
};

struct implication_row {
  const implication_def *def = nullptr;
  uint32_t trigger = 0;
  int implied = -1; // code, or -1 for a trigger of the languages' own code
  std::vector<uint32_t> when_all;
};

struct option_table {
  const definitions *defs = nullptr;
  std::vector<table_row> rows;
  std::vector<variable> variables;
  std::map<std::string, uint32_t> code_of;   // option text -> row
  std::map<std::string, int> enum_of;        // enumeration name -> index
  std::vector<level_row> levels;             // in definition order, both tables
  std::vector<implication_row> implications; // in definition order
};

// Numbers of the pseudo codes that follow the rows.
inline constexpr uint32_t special_code_count = 5;

// Builds the table from DEFS; prints "FILE:LINE: message" lines and returns
// false when a definition cannot be resolved.
bool build_table(const definitions &defs, option_table &table);

// The identifier of an option's code, for example OPT_fdiagnostics_color_.
std::string code_name(const std::string &text);

} // namespace optgen
