// Runs a driver program (z++ unless another is named) end to end in a fresh
// scratch directory W with the standard environment:
// WOX_EXEC_PREFIX=W/noexec/pfx/ (W/noexec does not exist), an empty TMPDIR
// of its own, LC_ALL=C and nothing else; standard input from /dev/null,
// standard output and error through pipes, SIGPIPE at its default.
#pragma once

#include "../archive-wrappers/run-program.h"
#include "../archive-wrappers/scratch-dir.h"

#include <string>
#include <utility>
#include <vector>

class ste {
public:
  explicit ste(std::string program = WOX_ZXX_PROGRAM) : program_(std::move(program)) {
    dir_.make_dir("tmp");
    environment_ = {"WOX_EXEC_PREFIX=" + (dir_ / "noexec/pfx/"), "TMPDIR=" + (dir_ / "tmp"),
                    "LC_ALL=C", "PATH=" + (dir_ / "bin")};
  }

  const scratch_dir &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ / name; }

  // Runs the program with ARGS in W; EXTRA entries ("NAME=VALUE") join the
  // environment.
  program_result run(const std::vector<std::string> &args,
                     const std::vector<std::string> &extra = {}) const {
    return run_program(command(args, extra));
  }
  // What run runs, for a test to change before it runs it.
  program_run command(const std::vector<std::string> &args,
                      const std::vector<std::string> &extra = {}) const {
    program_run r{.executable = program_,
                  .argv = {program_},
                  .environment = environment_,
                  .capture_dir = dir_.path().string(),
                  .working_dir = dir_.path().string(),
                  .pipe_outputs = true};
    r.argv.insert(r.argv.end(), args.begin(), args.end());
    r.environment.insert(r.environment.end(), extra.begin(), extra.end());
    return r;
  }

  // Whether the scratch TMPDIR is still empty: nothing left behind.
  bool temporary_directory_empty() const { return std::filesystem::is_empty(dir_.path() / "tmp"); }

private:
  std::string program_;
  scratch_dir dir_;
  std::vector<std::string> environment_;
};
