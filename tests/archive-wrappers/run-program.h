// Runs a program to its end with a chosen environment and working
// directory, keeping what it wrote on standard error (and, on request,
// standard output).
#pragma once

#include <string>
#include <vector>

struct program_result {
  // The exit code, or -1 when the program did not exit normally.
  int exit_status;
  std::string standard_error;
  // Only with pipe_outputs.
  std::string standard_output;
  // The signal that ended the program, or 0.
  int term_signal = 0;
};

struct program_run {
  std::string executable;
  std::vector<std::string> argv;
  // NAME=VALUE entries: the program's whole environment.
  std::vector<std::string> environment;
  // Where the file that collects standard error goes.
  std::string capture_dir;
  // Empty for the current directory.
  std::string working_dir;
  // The most bytes the program may write to any file (files it makes
  // included, standard error too), when not 0; writing more fails rather
  // than killing it.
  long file_size_limit = 0;
  // Standard output and standard error go to pipes that are read to the
  // end (standard output is otherwise inherited), and SIGPIPE has its
  // default action in the program.
  bool pipe_outputs = false;
  // With pipe_outputs: what the program reads on standard input, from a
  // pipe (at most what a pipe holds, 64 KiB), instead of /dev/null.
  std::string standard_input;
  bool input_from_pipe = false;
  // With pipe_outputs: the most bytes of address space the program may
  // take, when not 0.
  long address_space_limit = 0;
};

program_result run_program(const program_run &run);
