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

// Runs EXECUTABLE with ARGV. ENVIRONMENT holds NAME=VALUE entries, the
// whole environment; CAPTURE_DIR receives the file that collects standard
// error. An empty WORKING_DIR keeps the current directory.
program_result run_program(const std::string &executable, const std::vector<std::string> &argv,
                           const std::vector<std::string> &environment,
                           const std::string &capture_dir, const std::string &working_dir = "");
