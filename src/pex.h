// A process pipeline that takes its arguments as strings, a holder of a
// stdio stream, and a reader of a whole stream: what the runner of "dot"
// needs on top of the portability library's pipelines.
#pragma once

#include "portability/pex.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Owns one pipeline of the portability library, which borrows the program
// name and temporary-file base for its whole life.
class process_pipeline {
public:
  process_pipeline(int flags, const char *program_name, const char *temp_base)
      : m_pex(pex_create(flags, program_name, temp_base)) {}
  ~process_pipeline() { pex_destroy(m_pex); }
  process_pipeline(const process_pipeline &) = delete;
  process_pipeline &operator=(const process_pipeline &) = delete;

  // A file (a fresh temporary one without NAME) whose contents become the
  // first stage's standard input; written before that stage is added.
  FILE *input_file(int flags, const char *name) { return pex_open_input_file(m_pex, flags, name); }

  // Starts one stage; ARGS[0] is the program's argv[0]. Returns an error
  // text, or null on success.
  const char *run(int flags, const char *executable, const std::vector<std::string> &args,
                  const char *output_name, const char *error_name, int *err);

  // Waits for the stages and opens the last one's output; null on failure.
  FILE *read_output(bool binary) { return pex_open_output(m_pex, binary); }

  // The wait status of the first stage; false when it cannot be had.
  bool get_status(int &status) { return pex_get_status(m_pex, 1, &status) != 0; }

private:
  pex_pipeline *m_pex;
};

// Whole contents of STREAM, or null when reading fails before its end.
std::unique_ptr<std::vector<char>> read_all_of_file(FILE *stream);

// A stdio stream, closed at destruction when owned.
class file_wrapper {
public:
  enum class ownership { owned = 0, borrowed = 1 };

  file_wrapper(FILE *stream, ownership how) : m_stream(stream), m_ownership(how) {}
  ~file_wrapper();
  file_wrapper(const file_wrapper &) = delete;
  file_wrapper &operator=(const file_wrapper &) = delete;

  std::unique_ptr<std::vector<char>> read_all() { return read_all_of_file(m_stream); }

private:
  FILE *m_stream;
  ownership m_ownership;
};
