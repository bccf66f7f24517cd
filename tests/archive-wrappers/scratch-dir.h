// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class scratch_dir {
public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;

  const std::filesystem::path &path() const { return root_; }
  // ROOT/RELATIVE as a string.
  std::string operator/(std::string_view relative) const;

  // Creates the file (and its parent directories) with CONTENTS and MODE.
  void write_file(std::string_view relative, std::string_view contents,
                  std::filesystem::perms mode = std::filesystem::perms(0644)) const;
  void make_dir(std::string_view relative) const;

private:
  std::filesystem::path root_;
};

// The whole contents of a file; an empty string, with *FOUND false, when
// it cannot be read.
std::string read_file(const std::string &name, bool *found = nullptr);
