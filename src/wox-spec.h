// The spec language: evaluating a spec runs the commands it builds.
#pragma once

// Evaluates SPEC and runs what it builds; negative on failure.
int do_spec(const char *spec);
void init_spec_evaluation();
