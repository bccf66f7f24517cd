// The records of the driver's spec definition files, as read.
#pragma once

#include <string>
#include <vector>

namespace specgen {

// Where a record came from, for "FILE:LINE: message" reports.
struct origin {
  std::string file;
  int line = 0;
};

struct static_spec_record {
  origin where;
  std::string name;
  std::string text;
  bool runtime = false; // the driver sets the text while it runs
};

struct compiler_record {
  origin where;
  std::string suffix;
  std::string spec;
  bool combinable = false;
  bool preprocessing = false;
  bool uses_cpp = false; // the preprocessor spec is the built-in cpp text
};

struct definitions {
  std::vector<static_spec_record> statics;
  std::vector<std::string> self_specs;
  std::vector<origin> self_spec_origins;
  std::vector<std::string> asm_cpu_specs;
  std::vector<std::string> link_commands;
  std::vector<compiler_record> compilers;
};

// Reads one definition file into DEFS; false after reporting a problem.
bool read_definitions(const char *path, definitions &defs);

// Prints "FILE:LINE: MESSAGE" on standard error.
void report(const origin &where, const std::string &message);

} // namespace specgen
