// A fuzz input's text as the file "fuzz.c": held in a file cache and laid
// out in a line table of its own, current while the object lives, with one
// ordinary map whose lines (at most MAX_LINES) are all started.
#pragma once

#include "../tests/libpreproc/fresh-line-table.h"
#include "diagnostics/file-cache.h"
#include "input.h"

#include <algorithm>
#include <cstddef>

class fuzz_source_file {
public:
  fuzz_source_file(file_cache &cache, const char *text, std::size_t length, unsigned max_lines,
                   unsigned columns, unsigned range_bits)
      : m_table(range_bits), m_saved(line_table) {
    cache.forcibly_evict_file("fuzz.c");
    cache.add_buffered_content("fuzz.c", text, length);
    line_table = m_table.get();
    linemap_add(line_table, LC_ENTER, 0, "fuzz.c", 1);
    m_lines = 1 + std::min<unsigned>(max_lines, unsigned(std::count(text, text + length, '\n')));
    for (unsigned line = 1; line <= m_lines; line++)
      linemap_line_start(line_table, line, columns);
    m_map = LINEMAPS_LAST_ORDINARY_MAP(line_table);
  }
  ~fuzz_source_file() { line_table = m_saved; }
  fuzz_source_file(const fuzz_source_file &) = delete;
  fuzz_source_file &operator=(const fuzz_source_file &) = delete;

  unsigned lines() const { return m_lines; }
  location_t at(unsigned line, unsigned column) const {
    return linemap_position_for_line_and_column(line_table, m_map, line, column);
  }

private:
  fresh_line_table m_table;
  line_map_table *m_saved;
  unsigned m_lines;
  const ordinary_line_map *m_map;
};
