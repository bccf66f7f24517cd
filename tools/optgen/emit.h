// Writers of the generated header and source.
#pragma once

#include "table.h"

#include <string>

namespace optgen {

// Write the header (codes, option values record, declarations) and the
// source (the tables themselves); false after a message when a file cannot
// be written.
bool write_header(const option_table &table, const std::string &path);
bool write_source(const option_table &table, const std::string &path);
// The implied-option code: common_handle_option_auto and one function per
// language.
bool write_implications(const option_table &table, const std::string &path);

} // namespace optgen
