// A reader over a tree of files in a scratch directory, with every open
// of the file layer counted.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libpreproc/files-internal.h"
#include "reader-fixture.h"

inline int file_opens = 0;

class file_tree_fixture : public reader_fixture {
protected:
  file_tree_fixture() {
    char pattern[] = "/tmp/wox-files-XXXXXX";
    root = mkdtemp(pattern);
    cpp_set_file_opener([](const char *path, int flags, int mode) {
      ++file_opens;
      return open(path, flags, mode);
    });
    file_opens = 0;
  }
  ~file_tree_fixture() override {
    cpp_set_file_opener(nullptr);
    std::filesystem::remove_all(root);
    for (char *name : dir_names)
      std::free(name);
  }

  // Writes TEXT to NAME under the root, making its directories.
  void write(const std::string &name, const std::string &text) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + name).parent_path());
    std::ofstream(root + "/" + name) << text;
  }
  // A search directory for NAME under the root.
  cpp_search_dir directory(const char *name, std::uint8_t level, cpp_search_dir *next) {
    std::filesystem::create_directories(root + "/" + name);
    dir_names.push_back(strdup((root + "/" + name).c_str()));
    return cpp_search_dir{next, dir_names.back(), 0, level, nullptr, nullptr, 0, 0};
  }
  // The diagnostics so far as "LEVEL MESSAGE" lines; forgets them.
  std::string messages() {
    std::string all;
    for (const recorded_diagnostic &d : diagnostics)
      all += std::to_string(d.level) + " " + d.message + "\n";
    diagnostics.clear();
    return all;
  }

  std::string root;
  std::vector<char *> dir_names;
};
