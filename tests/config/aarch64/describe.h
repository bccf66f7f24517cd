// Feature sets written as the names of their members, so that expectations
// read like the tables they come from.
#pragma once

#include "config/aarch64/aarch64-isa-tables.h"

#include <string>
#include <string_view>

// Architecture versions in table order, then extensions in table order,
// separated by blanks.
std::string describe(aarch64_feature_set set);

// The set of the named architecture versions and extensions (blank
// separated); an unknown name fails the calling test.
aarch64_feature_set features(std::string_view names);

// The flags of a value as -march= (ARCH[+EXT...]) parses it.
aarch64_feature_set arch_flags(std::string_view value);
