// The driver object and the steps of its run.
#pragma once

#include "opt-suggestions.h"
#include "wox.h"

struct decoded_option;

class compiler_driver {
public:
  compiler_driver(const language_driver &language, bool can_restore_env, bool debug);
  ~compiler_driver();
  compiler_driver(const compiler_driver &) = delete;
  compiler_driver &operator=(const compiler_driver &) = delete;

  // The whole run; the result is the exit status.
  int run(int argc, const char **argv);

private:
  void record_program_name(const char *argv0) const;
  void expand_response_files(int *argc, char ***argv) const;
  void decode_command_line(int argc, const char **argv);
  void init_global_state() const;
  bool check_input_files();
  void do_spec_on_infiles() const;
  void maybe_run_linker(const char *argv0) const;
  void finish_run() const;

  decoded_option *m_decoded_options = nullptr;
  unsigned m_decoded_options_count = 0;
  // Built on the first suggestion or completion query only.
  option_suggester m_option_proposer;
};

// The exit status that what happened so far gives.
int compute_exit_code();
// Exports MAKEFLAGS without a jobserver that the children cannot use.
void strip_jobserver_makeflags();
// Compares the final-insns dumps of the two compilations of INPUT; false
// after reporting a difference.
bool compare_debug_dumps(const char *input, const char *first, const char *second);

// Undoes the state of a run so that another could follow in the process.
void reset_driver_state();

extern bool pass_exit_codes;
