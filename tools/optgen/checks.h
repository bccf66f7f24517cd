// Consistency checks of the option table and the figures it must meet.
#pragma once

#include "table.h"

namespace optgen {

// Prints one "FILE:LINE: message" line per problem; returns whether there
// were none.
bool check_table(const option_table &table);

} // namespace optgen
