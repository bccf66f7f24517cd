// The items of the driver's --help text, generated from driver-usage.txt.
#pragma once

#include <cstddef>

struct driver_usage_item {
  const char *text; // a printf format; "%s" is the program name
  bool only_without_verbose;
};

extern const driver_usage_item driver_usage_items[];
extern const size_t driver_usage_item_count;
