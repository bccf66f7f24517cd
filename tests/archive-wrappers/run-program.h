// Runs a program to its end with a chosen environment and working
// directory, keeping what it wrote on standard error.
#pragma once

#include <string>
#include <vector>

struct program_result {
  // The exit code, or -1 when the program did not exit normally.
  int exit_status;
  std::string standard_error;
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
};

program_result run_program(const program_run &run);
