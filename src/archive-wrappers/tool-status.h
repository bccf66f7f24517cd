// What the wrappers make of the archive tool's wait status.
#pragma once

// The wrapper's exit status for a tool that ended with WAIT_STATUS: the
// tool's own exit code, or 1 (with a line on standard error naming
// TOOL_PATH when a signal killed it; silently for a stopped or continued
// tool).
int tool_exit_status(const char *tool_path, int wait_status);
