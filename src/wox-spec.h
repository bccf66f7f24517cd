// The spec language: a spec text is read character by character into words
// and commands, and every finished command is run.
#pragma once

#include <cstddef>
#include <vector>

// Evaluates SPEC and runs the command it ends with; negative on failure,
// or the non-zero result of a command that failed.
int evaluate_and_execute_spec(const char *spec);
// The main flow's name for evaluate_and_execute_spec.
inline int do_spec(const char *spec) {
  return evaluate_and_execute_spec(spec);
}
// Evaluates SPEC into the argument vector without running its last
// command; SOFT_MATCHED is what %* stands for (or null).
int evaluate_spec(const char *spec, const char *soft_matched);
// Evaluates SPEC; with IN_SWITCH the whole text is literal.
int do_spec_1(const char *spec, bool in_switch, const char *soft_matched);
// Ends the word being built, if any.
void end_pending_word();
void init_spec_evaluation();
// Forgets the temporary names bound to suffixes and the words being built.
void reset_spec_evaluation();
// Evaluates a self spec into the words it produces (on the heap, ended by
// a null pointer); negative on failure, and then no words (null, 0).
int evaluate_self_spec(const char *spec, const char ***words, unsigned *count);

// The words of the command being built (heap texts).
extern std::vector<char *> &spec_argument_vector;
// Called with the length of its text before every expansion of a named
// spec, and with 0 before every specs file is read, when set.  Nesting is
// bounded, but a spec that expands others twice at each level, a file that
// includes itself twice, or a spec that includes a file appending to that
// very spec (each evaluation then doubles it) can take time without bound:
// the specs fuzz target bounds the work of one input through this hook, in
// steps and in the bytes of text expanded.
extern void (*spec_work_hook)(size_t text_length);
// Non-zero while a spec function's arguments are being evaluated.
extern int spec_function_depth;
// The base name the last temporary file was made from, for pipe files.
extern const char *spec_temp_base;
