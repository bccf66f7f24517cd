// Crash reproduction: repeats a compiler-proper run that ended in an
// internal error and writes a report.
#pragma once

void try_generate_repro(char **argv);
