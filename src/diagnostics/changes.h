// Fix-it hints applied in memory to copies of the affected source lines,
// printed as unified diffs or as the new content of a file. Nothing is
// written to disk; every edit that cannot be applied makes the whole set
// invalid rather than leaving a partial patch.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

class file_cache;
class fixit_hint;
class rich_location;
class text_printer;

namespace diagnostics {

class change_set;

// One in-line edit, in the line's coordinates at the time it was made, and
// the unedited columns it covered, which later edits are checked against.
struct line_event {
  int m_start;
  int m_delta;
  int m_orig_start;
  int m_orig_next;
};

// A line placed before a changed line, without its newline.
class inserted_line {
public:
  inserted_line(const char *text, std::size_t length);
  ~inserted_line();
  inserted_line(const inserted_line &) = delete;
  inserted_line &operator=(const inserted_line &) = delete;

  const char *get_content() const { return m_content; }
  std::size_t get_length() const { return m_len; }

private:
  char *m_content;
  std::size_t m_len;
};

class changed_line {
public:
  changed_line(int row, const char *content, std::size_t length);
  ~changed_line();
  changed_line(const changed_line &) = delete;
  changed_line &operator=(const changed_line &) = delete;

  int get_row() const { return m_row; }
  const char *get_content() const { return m_content; }
  std::size_t get_length() const { return m_len; }
  bool actually_edited_p() const { return !m_line_events.empty(); }
  const std::vector<std::unique_ptr<inserted_line>> &get_inserted_lines() const {
    return m_inserted_lines;
  }

  // COLUMN (unedited, 1-based) after every edit so far.
  int get_effective_column(int orig_column) const;
  // Replaces the text from START_COLUMN up to, not including, NEXT_COLUMN
  // (both unedited) by TEXT.
  bool apply_fixit(int start_column, int next_column, const char *text, std::size_t length);

  void ensure_capacity(std::size_t length);
  void ensure_terminated();

private:
  bool overlaps_earlier_edit_p(int start_column, int next_column) const;

  int m_row;
  char *m_content;
  std::size_t m_len;
  std::size_t m_alloc_sz;
  std::vector<line_event> m_line_events;
  std::vector<std::unique_ptr<inserted_line>> m_inserted_lines;
};

class changed_file {
public:
  changed_file(change_set &owner, const char *filename);

  const char *get_filename() const { return m_filename; }
  changed_line *get_line(int row);
  changed_line *get_or_insert_line(int row);
  bool apply_fixit(int row, int start_column, int next_column, const char *text,
                   std::size_t length);
  int get_effective_column(int row, int orig_column) const;
  // The number of readable lines, counted once.
  int get_num_lines(bool *missing_trailing_newline);
  // Null when a line cannot be read.
  char *get_content();
  void write_diff(text_printer *pp, bool show_filenames);

private:
  void write_hunk(text_printer *pp, int old_start, int old_end, int new_start);
  void print_run_of_changed_lines(text_printer *pp, int start, int end);
  int hunk_context_end(const changed_line &line) const;

  change_set &m_owner;
  const char *m_filename;
  std::map<int, std::unique_ptr<changed_line>> m_changed_lines;
  int m_num_lines = -1;
  bool m_missing_trailing_newline = false;
};

class change_set {
public:
  explicit change_set(file_cache &cache) : m_file_cache(cache) {}
  change_set(const change_set &) = delete;
  change_set &operator=(const change_set &) = delete;

  bool valid_p() const { return m_valid; }
  file_cache &get_file_cache() const { return m_file_cache; }

  void add_all_fixits(rich_location *richloc);
  bool apply_fixit(const fixit_hint *hint);
  changed_file *get_file(const char *filename);
  changed_file *get_or_insert_file(const char *filename);
  int get_effective_column(const char *filename, int line, int column);
  // New heap texts (free with std::free), or null.
  char *get_content(const char *filename);
  char *generate_diff(bool show_filenames);
  void write_diff(text_printer *pp, bool show_filenames);

private:
  struct name_less {
    bool operator()(const char *a, const char *b) const { return std::strcmp(a, b) < 0; }
  };

  file_cache &m_file_cache;
  bool m_valid = true;
  std::map<const char *, std::unique_ptr<changed_file>, name_less> m_files;
};

} // namespace diagnostics
