// The source-quoting lines of "wox-probe diag" scripts: files mapped into
// the probe's line table, the pending rich location of the next
// diagnostic, HTML quotes, and the quoting settings.
#pragma once

#include "libpreproc/include/line-map.h"

#include <string>
#include <vector>

class rich_location;
namespace xml {
class element;
}

namespace probe_diag_quote {

// Sets the quoting defaults of the probe: quoting and labels on, margin 6,
// width 80, columns shown.
void set_defaults();

// Handles a script line; 0 done, 1 not a quoting line, 2 a malformed one.
int run_command(const std::string &line, const std::vector<std::string> &words);

// Handles "set NAME [VALUE]"; 0 done, 2 unknown or malformed.
int apply_setting(const std::vector<std::string> &words);

// The rich location the next diagnostic reports at, or null; the caller
// reports at it and then calls clear_pending.
rich_location *pending();
void clear_pending();

// ROOT's children as the XML writer writes them, on standard output.
void print_children(const xml::element &root);

// "L:C" in the latest mapped file; false when malformed or not mapped.
bool position_at(const std::string &word, location_t *out);
// The rest of LINE after its first N words, with the probe escapes undone.
std::string rest_of_line(const std::string &line, size_t n);

} // namespace probe_diag_quote
