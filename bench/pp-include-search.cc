// Include search: headers found at the end of a chain of directories, on
// the first search (every directory tried, misses remembered) and on later
// searches answered from the file hash.
#include "../tests/libpreproc/pp-text-reader.h"
#include "libpreproc/files-internal.h"
#include "libpreproc/include/cpp-files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// DIRECTORIES search directories d0, d1, ...; HEADERS headers in the last.
class include_tree {
public:
  include_tree(int directories, int headers) {
    char pattern[] = "/tmp/wox-bench-XXXXXX";
    m_root = mkdtemp(pattern);
    m_names.reserve(std::size_t(directories));
    // The entries get their final number here, because install links them by address and a later
    // resize could move them.
    m_dirs.resize(std::size_t(directories));
    for (int i = 0; i < directories; i++) {
      std::string name = m_root + "/d" + std::to_string(i);
      std::filesystem::create_directory(name);
      m_names.push_back(name);
    }
    for (int i = 0; i < headers; i++) {
      m_headers.push_back("h" + std::to_string(i) + ".h");
      // The temporary stream is closed at the end of the statement, so each header is complete on
      // disk before a search. Using back() needs at least one directory.
      std::ofstream(m_names.back() + "/" + m_headers.back()) << "int x" << i << ";\n";
    }
  }
  ~include_tree() { std::filesystem::remove_all(m_root); }

  // Links entry i to entry i + 1 and the last to null: 4 directories give d0, d1, d2, d3, end. The
  // entries point into m_dirs and m_names, so the tree must outlive the reader's searches. Each
  // call writes the entries afresh, so a new reader starts from the same values.
  void install(cpp_preprocessor *reader) {
    for (std::size_t i = 0; i < m_dirs.size(); i++)
      m_dirs[i] = cpp_search_dir{i + 1 < m_dirs.size() ? &m_dirs[i + 1] : nullptr,
                                 m_names[i].data(), 0, 0, nullptr, nullptr, 0, 0};
    cpp_install_search_chains(reader, &m_dirs[0], &m_dirs[0], nullptr, false);
  }
  const std::vector<std::string> &headers() const { return m_headers; }

private:
  std::string m_root;
  std::vector<std::string> m_names, m_headers;
  std::vector<cpp_search_dir> m_dirs;
};

std::size_t search_all(cpp_preprocessor *reader, const include_tree &tree) {
  std::size_t found = 0;
  for (const std::string &header : tree.headers()) {
    cpp_search_dir *start = _cpp_search_start_dir(reader, header.c_str(), true, 0, false, 0);
    cpp_source_file *file = _cpp_locate_file(reader, header.c_str(), start, true, 0, 0);
    // Adds 1 only for a file that was returned without an error.
    found += file && file->error_number == 0;
  }
  return found;
}

// The reader is made inside the loop so that its file hash starts empty; the tree on disk is
// shared. With 4 directories a header is missed in d0 to d2 and found in d3; with 32 there are 31
// misses before it.
void BM_first_search(benchmark::State &state) {
  include_tree tree(int(state.range(0)), 64);
  for (auto _ : state) {
    pp_text_reader reader(lang_zebc17);
    tree.install(reader.get());
    benchmark::DoNotOptimize(search_all(reader.get(), tree));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_first_search)->Arg(4)->Arg(32);

void BM_repeated_search(benchmark::State &state) {
  include_tree tree(int(state.range(0)), 64);
  pp_text_reader reader(lang_zebc17);
  tree.install(reader.get());
  // This untimed pass fills the hash. Without it the first iteration would include the walk
  // through the directories.
  search_all(reader.get(), tree);
  for (auto _ : state)
    benchmark::DoNotOptimize(search_all(reader.get(), tree));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_repeated_search)->Arg(4)->Arg(32);

} // namespace
