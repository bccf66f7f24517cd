// The execution-path and change-set lines of "wox-probe diag" scripts:
// events of a pending path, its summary and HTML forms, and the context's
// fix-it change set as a patch or new content.
#pragma once

#include <string>
#include <vector>

namespace diagnostics {
class execution_path;
}

namespace probe_diag_paths {

// Handles a script line; 0 done, 1 not a path line, 2 a malformed one.
int run_command(const std::string &line, const std::vector<std::string> &words);

// Handles "set NAME [VALUE]"; 0 done, 2 unknown or malformed.
int apply_setting(const std::vector<std::string> &words);

// The pending path for the next diagnostic, or null; it stays alive until
// the next call.
const diagnostics::execution_path *take_pending_path();

} // namespace probe_diag_paths
