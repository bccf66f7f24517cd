// Least form of the print queries, the multilib strings and compare-debug
// set-up until they land: nothing is printed or prepared.
#include "wox-print.h"

void build_multilib_option_strings() {}
bool handle_print_requests() {
  return false;
}
void forget_compare_debug_dumps() {}
const char *compare_debug_dump_name(int) {
  return nullptr;
}
