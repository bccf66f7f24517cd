// The records of the AArch64 definition file, as read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace isagen {

struct arch_def {
  int line;
  std::string identifier; // "8A", "8_1A", ...
  std::string name;
  std::vector<std::string> bases; // architecture names
  std::vector<std::string> adds;  // extension names
};

struct extension_def {
  int line;
  std::string name;
  std::vector<std::string> needs;
  std::optional<std::string> host_words;
  std::vector<std::string> parts; // an alias's parts
  std::vector<std::string> off_keeps;
  std::vector<std::string> off_also;
};

struct core_def {
  int line;
  std::string name;
  std::string arch; // architecture identifier
  unsigned implementer;
  int part;    // -1: none
  int variant; // -1: any
  std::vector<std::string> adds;
};

struct definitions {
  std::string file;
  std::vector<arch_def> arches;
  std::vector<extension_def> extensions;
  std::vector<core_def> cores;
};

// Reads PATH into DEFS; a malformed line is reported as "FILE:LINE: message"
// and makes the result false.
bool read_definitions(const std::string &path, definitions &defs);

} // namespace isagen
