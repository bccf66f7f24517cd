// Runs the command the spec interpreter has built.
#pragma once

// 0 when every stage exited with status 0 (or -### only echoed), -1 when
// one failed or died of SIGPIPE; other failures do not return.
int execute();
