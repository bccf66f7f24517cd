// Fix-it hints applied in memory to copies of the affected source lines,
// printed as unified diffs or as the new content of a file. Nothing is
// written to disk; every edit that cannot be applied makes the whole set
// invalid rather than leaving a partial patch.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

class file_cache;
class fixit_hint;
class rich_location;
class text_printer;

namespace diagnostics {

class change_set;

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

// A source line and the in-line edits made to it. Every edit is kept in
// the unedited line's columns, so the result does not depend on the order
// the edits arrived in: at each column the insertions there come first (in
// the order they were added), then the text of a replacement starting
// there, then the column's own character unless it was replaced.
class changed_line {
public:
  changed_line(int row, const char *content, std::size_t length);
  changed_line(const changed_line &) = delete;
  changed_line &operator=(const changed_line &) = delete;

  int get_row() const { return m_row; }
  // The line as edited so far, NUL-terminated.
  const char *get_content() const;
  std::size_t get_length() const;
  bool actually_edited_p() const { return !m_insertions.empty() || !m_replacements.empty(); }
  const std::vector<std::unique_ptr<inserted_line>> &get_inserted_lines() const {
    return m_inserted_lines;
  }

  // Where the character at ORIG_COLUMN (unedited, 1-based) now is.
  int get_effective_column(int orig_column) const;
  // Replaces the text from START_COLUMN up to, not including, NEXT_COLUMN
  // (both unedited) by TEXT; false when the columns lie outside the line
  // or touch text that another edit replaced.
  bool apply_fixit(int start_column, int next_column, const char *text, std::size_t length);

private:
  struct replacement {
    int m_next;
    std::string m_text;
  };

  bool overlaps_other_edit_p(int start_column, int next_column) const;
  void update_content() const;

  int m_row;
  std::string m_source;
  // Keyed by unedited column; equal keys keep their arrival order.
  std::multimap<int, std::string> m_insertions;
  // Replacements and removals by start column; no two share a column.
  std::map<int, replacement> m_replacements;
  std::vector<std::unique_ptr<inserted_line>> m_inserted_lines;
  // Built from the edits when first asked for after a change.
  mutable std::string m_content;
  mutable bool m_content_stale = false;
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
  // Null when a line cannot be read; see change_set::get_content.
  char *get_content(std::size_t *length);
  void write_diff(text_printer *pp, bool show_filenames);

private:
  // Returns the hunk's number of new lines.
  int write_hunk(text_printer *pp, int old_start, int old_end, int new_start);
  void print_run_of_changed_lines(text_printer *pp, int start, int end);
  void print_diff_line(text_printer *pp, char prefix, int row, const char *text,
                       std::size_t length);
  int hunk_context_end(const changed_line &line) const;
  bool unterminated_last_line_p(int row);
  bool vanished_line_p(const changed_line &line);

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
  // New heap texts (free with std::free), or null. They keep every byte
  // of the file, NUL bytes included, and end in a NUL of their own; LENGTH
  // receives their length. Without LENGTH a caller would see a text only
  // up to its first NUL, so a text holding one is refused (null) rather
  // than cut short.
  char *get_content(const char *filename, std::size_t *length = nullptr);
  char *generate_diff(bool show_filenames, std::size_t *length = nullptr);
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
