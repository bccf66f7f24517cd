// The tests' scratch directory, with the few file operations the wrapper
// fixtures need on top.
#pragma once

#include "../portability/scratch-directory.h"

#include <filesystem>
#include <string>
#include <string_view>

class scratch_dir : public scratch_directory {
public:
  // Creates the file (and its parent directories) with CONTENTS and MODE.
  void write_file(std::string_view relative, std::string_view contents,
                  std::filesystem::perms mode = std::filesystem::perms(0644)) const {
    std::filesystem::permissions(write(relative, contents), mode);
  }
  void make_dir(std::string_view relative) const {
    std::filesystem::create_directories(path() / relative);
  }
};

// The whole contents of a file; an empty string, with *FOUND false, when
// it cannot be read.
std::string read_file(const std::string &name, bool *found = nullptr);
