// Output of the build-time generators.
#pragma once

#include <string>

namespace gen {

// Writes TEXT to PATH unless the file already holds exactly TEXT, so that a
// rerun of a generator does not rebuild everything that includes its output.
// Reports a failure on standard error and returns false.
bool write_if_changed(const std::string &path, const std::string &text);

// TEXT as a C string literal.
std::string c_string_literal(const std::string &text);

} // namespace gen
