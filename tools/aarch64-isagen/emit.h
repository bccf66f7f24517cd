// Writers of the generated AArch64 tables.
#pragma once

#include "model.h"

#include <string>

namespace isagen {

// The header (counts, row names as enumerators, declarations) and the source
// (the target's tables and the driver's copies); false after a message when
// a file cannot be written.
bool write_header(const model &m, const std::string &path);
bool write_source(const model &m, const std::string &path);

} // namespace isagen
