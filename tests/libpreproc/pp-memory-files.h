// Files held in memory behind the file layer's opener, for the fuzz targets
// and benchmarks that run the whole preprocessor: any path whose last
// components are a held file's name opens that file (a fresh memory file
// descriptor, or a pipe for a file held as one), every other path is
// missing. The headers are searched for in
// the directory "inc", which holds nothing else.
#pragma once

#include "libpreproc/files-internal.h"
#include "pp-text-reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class pp_memory_files {
public:
  // MAX_OPENS bounds the files opened in all (later opens fail as if the
  // file were missing): with a small include depth limit, a header that
  // includes itself several times still makes an exponential include tree.
  explicit pp_memory_files(unsigned max_opens = ~0u) : m_opens_left(max_opens) {
    s_current = this;
    cpp_set_file_opener(open_file);
    cpp_set_file_stat(stat_file);
  }
  ~pp_memory_files() {
    cpp_set_file_opener(nullptr);
    cpp_set_file_stat(nullptr);
    s_current = nullptr;
  }
  pp_memory_files(const pp_memory_files &) = delete;
  pp_memory_files &operator=(const pp_memory_files &) = delete;

  // Holds TEXT, which must outlive the object, as the file NAME.
  void add(std::string name, std::string_view text) { m_files.emplace_back(std::move(name), text); }
  // Holds TEXT as NAME served as a pipe that holds it and then ends, as a
  // FIFO or a device would be read: no size, no seeking. TEXT must fit a
  // pipe's buffer (64 KiB).
  void add_pipe(std::string name, std::string_view text) {
    m_files.emplace_back(std::move(name), text);
    m_pipes.push_back(m_files.size() - 1);
  }

  // Settles READER's options, searches "inc" for headers, opens NAME as the
  // main file and enters the built-in macros; false when NAME is missing.
  bool open_main(pp_text_reader &reader, const char *name) {
    reader.finalize();
    cpp_install_search_chains(reader.get(), &m_include_dir, &m_include_dir, nullptr, false);
    const char *entered = cpp_open_main_file(reader.get(), name, false);
    if (!entered)
      return false;
    line_map_table *table = cpp_get_line_table(reader.get());
    linemap_add(table, LC_RENAME, 0, "<built-in>", 1);
    cpp_install_builtins(reader.get(), true);
    linemap_add(table, LC_RENAME, 0, entered, 1);
    return true;
  }

private:
  // The index of the held file PATH names, or -1.
  static long held_index(const char *path) {
    const std::string_view wanted(path);
    for (std::size_t i = 0; i < s_current->m_files.size(); i++) {
      const std::string &name = s_current->m_files[i].first;
      if (wanted.size() < name.size() || wanted.substr(wanted.size() - name.size()) != name)
        continue;
      const std::size_t before = wanted.size() - name.size();
      if (before && wanted[before - 1] != '/')
        continue;
      return long(i);
    }
    return -1;
  }

  static bool held_as_pipe(std::size_t index) {
    return std::find(s_current->m_pipes.begin(), s_current->m_pipes.end(), index) !=
           s_current->m_pipes.end();
  }

  // What a held file looks like without opening it (opens are counted).
  static int stat_file(const char *path, struct stat *status) {
    const long index = held_index(path);
    if (index < 0) {
      errno = ENOENT;
      return -1;
    }
    *status = {};
    const bool pipe = held_as_pipe(std::size_t(index));
    status->st_mode = pipe ? S_IFIFO | 0600 : S_IFREG | 0644;
    status->st_size = pipe ? 0 : off_t(s_current->m_files[std::size_t(index)].second.size());
    return 0;
  }

  static int open_file(const char *path, int, int) {
    const long index = held_index(path);
    if (!s_current->m_opens_left || index < 0) {
      errno = ENOENT;
      return -1;
    }
    const std::size_t i = std::size_t(index);
    const std::string_view text = s_current->m_files[i].second;
    s_current->m_opens_left--;
    if (held_as_pipe(i))
      return open_pipe(text);
    const int descriptor = memfd_create("pp-memory-file", MFD_CLOEXEC);
    if (descriptor < 0)
      return -1;
    if (write(descriptor, text.data(), text.size()) != ssize_t(text.size()) ||
        lseek(descriptor, 0, SEEK_SET) != 0) {
      close(descriptor);
      errno = EIO;
      return -1;
    }
    return descriptor;
  }

  static int open_pipe(std::string_view text) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
      return -1;
    const bool written = write(ends[1], text.data(), text.size()) == ssize_t(text.size());
    close(ends[1]);
    if (!written) {
      close(ends[0]);
      errno = EIO;
      return -1;
    }
    return ends[0];
  }

  static inline pp_memory_files *s_current = nullptr;
  std::vector<std::pair<std::string, std::string_view>> m_files;
  std::vector<std::size_t> m_pipes;
  unsigned m_opens_left;
  char m_include_dir_name[4] = "inc";
  cpp_search_dir m_include_dir = {nullptr, m_include_dir_name, 0, 0, nullptr, nullptr, 0, 0};
};
