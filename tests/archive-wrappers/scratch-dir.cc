#include "scratch-dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

scratch_dir::scratch_dir() {
  std::string pattern = (fs::temp_directory_path() / "wox-wrappers-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    ADD_FAILURE() << "mkdtemp " << pattern;
  root_ = pattern;
}

scratch_dir::~scratch_dir() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string scratch_dir::operator/(std::string_view relative) const {
  return (root_ / relative).string();
}

void scratch_dir::write_file(std::string_view relative, std::string_view contents,
                             fs::perms mode) const {
  fs::path file = root_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
  fs::permissions(file, mode);
}

void scratch_dir::make_dir(std::string_view relative) const {
  fs::create_directories(root_ / relative);
}

std::string read_file(const std::string &name, bool *found) {
  std::ifstream in(name, std::ios::binary);
  if (found)
    *found = bool(in);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}
