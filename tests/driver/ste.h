// Runs z++ end to end in a fresh scratch directory W with the standard
// environment: WOX_EXEC_PREFIX=W/noexec/pfx/ (W/noexec does not exist), an
// empty TMPDIR of its own, LC_ALL=C and nothing else; standard input from
// /dev/null, standard output and error through pipes, SIGPIPE at its
// default.
#pragma once

#include "../archive-wrappers/run-program.h"
#include "../archive-wrappers/scratch-dir.h"

#include <string>
#include <vector>

class ste {
public:
  ste() {
    dir_.make_dir("tmp");
    environment_ = {"WOX_EXEC_PREFIX=" + (dir_ / "noexec/pfx/"), "TMPDIR=" + (dir_ / "tmp"),
                    "LC_ALL=C", "PATH=" + (dir_ / "bin")};
  }

  const scratch_dir &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ / name; }

  // Runs z++ with ARGS in W; EXTRA entries ("NAME=VALUE") join the
  // environment.
  program_result run(const std::vector<std::string> &args,
                     const std::vector<std::string> &extra = {}) const {
    program_run r{.executable = WOX_ZXX_PROGRAM,
                  .argv = {WOX_ZXX_PROGRAM},
                  .environment = environment_,
                  .capture_dir = dir_.path().string(),
                  .working_dir = dir_.path().string(),
                  .pipe_outputs = true};
    r.argv.insert(r.argv.end(), args.begin(), args.end());
    r.environment.insert(r.environment.end(), extra.begin(), extra.end());
    return run_program(r);
  }

  // Whether the scratch TMPDIR is still empty: nothing left behind.
  bool temporary_directory_empty() const { return std::filesystem::is_empty(dir_.path() / "tmp"); }

private:
  scratch_dir dir_;
  std::vector<std::string> environment_;
};
