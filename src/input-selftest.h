// Location checks for the built-in self-tests that run against the
// line-table fixtures.
#pragma once

#include "libpreproc/include/line-map.h"

namespace selftest {

// Checks that LOC expands to FILE and LINE and, when LOC (its locus when
// ad-hoc) can carry one, to COLUMN; a mismatch ends the self-tests.
void assert_loceq(const char *file, int line, int column, location_t loc);

} // namespace selftest
