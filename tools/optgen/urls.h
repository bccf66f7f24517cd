// Writer of the option documentation table.
#pragma once

#include "table.h"

#include <string>

namespace optgen {

// "index-" and TEXT with every character other than a letter, a digit or
// '-' written as '_' and four lower-case hexadecimal digits.
std::string url_anchor(const std::string &index_text);

// Writes option_url_suffix and its table; false after a message when a url
// record names an unknown option or a second entry, or the file cannot be
// written.
bool write_urls(const option_table &table, const std::string &path);

} // namespace optgen
