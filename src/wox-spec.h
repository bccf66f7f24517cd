// The spec language: evaluating a spec runs the commands it builds.
#pragma once

// Evaluates SPEC and runs what it builds; negative on failure.
int do_spec(const char *spec);
void init_spec_evaluation();
// Evaluates a self spec into the words it produces (on the heap, ended by
// a null pointer); negative on failure.
int evaluate_self_spec(const char *spec, const char ***words, unsigned *count);
