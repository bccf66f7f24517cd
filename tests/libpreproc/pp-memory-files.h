// Files held in memory for the fuzz targets and benchmarks: while an
// instance lives, the file layer opens only the names added to it, each as
// an anonymous memory file, and nothing from the host.
#pragma once

#include "libpreproc/files-internal.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class pp_memory_files {
public:
  pp_memory_files() {
    instance() = this;
    cpp_set_file_opener(open_file);
  }
  ~pp_memory_files() {
    cpp_set_file_opener(nullptr);
    instance() = nullptr;
  }
  pp_memory_files(const pp_memory_files &) = delete;
  pp_memory_files &operator=(const pp_memory_files &) = delete;

  void add(std::string path, std::string_view bytes) {
    m_files.emplace_back(std::move(path), std::string(bytes));
  }

private:
  static pp_memory_files *&instance() {
    static pp_memory_files *current = nullptr;
    return current;
  }
  static int open_file(const char *path, int, int) {
    for (const auto &[name, bytes] : instance()->m_files) {
      if (name != path)
        continue;
      int descriptor = memfd_create("pp-memory-file", 0);
      if (descriptor < 0)
        return -1;
      for (std::size_t done = 0; done < bytes.size();) {
        ssize_t wrote = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
          close(descriptor);
          errno = EIO;
          return -1;
        }
        done += std::size_t(wrote);
      }
      lseek(descriptor, 0, SEEK_SET);
      return descriptor;
    }
    errno = ENOENT;
    return -1;
  }

  std::vector<std::pair<std::string, std::string>> m_files;
};
