#include "diagnostics/changes.h"

#include "diagnostics/color.h"
#include "diagnostics/file-cache.h"
#include "input.h"
#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "wox-assert.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace diagnostics {

namespace {

// Unified diffs show this many unchanged lines around each change.
constexpr int diff_context_lines = 3;

class color_scope {
public:
  color_scope(text_printer *pp, const char *name) : m_pp(pp) {
    pp_string(pp, color_start_sequence(pp->m_show_color, name));
  }
  ~color_scope() { pp_string(m_pp, color_stop_sequence(m_pp->m_show_color)); }

private:
  text_printer *m_pp;
};

// A heap copy of the LENGTH bytes at TEXT; see change_set::get_content.
char *copy_text(const char *text, std::size_t length, std::size_t *length_out) {
  if (!length_out && std::memchr(text, '\0', length))
    return nullptr;
  if (length_out)
    *length_out = length;
  return static_cast<char *>(memdup_or_die(text, length, length + 1));
}

void print_prefixed_line(text_printer *pp, char prefix, const char *text, std::size_t length) {
  pp_add_char(pp, prefix);
  pp_append_bytes(pp, text, text + length);
  pp_add_newline(pp);
}

} // namespace

inserted_line::inserted_line(const char *text, std::size_t length)
    : m_content(static_cast<char *>(memdup_or_die(text, length, length + 1))), m_len(length) {}

inserted_line::~inserted_line() {
  std::free(m_content);
}

changed_line::changed_line(int row, const char *content, std::size_t length)
    : m_row(row), m_source(content, length), m_content(m_source) {}

const char *changed_line::get_content() const {
  update_content();
  return m_content.c_str();
}

std::size_t changed_line::get_length() const {
  update_content();
  return m_content.size();
}

void changed_line::update_content() const {
  if (!m_content_stale)
    return;
  m_content.clear();
  auto insertion = m_insertions.begin();
  auto replaced = m_replacements.begin();
  const int last_column = int(m_source.size()) + 1;
  for (int column = 1; column <= last_column;) {
    for (; insertion != m_insertions.end() && insertion->first == column; ++insertion)
      m_content += insertion->second;
    if (replaced != m_replacements.end() && replaced->first == column) {
      m_content += replaced->second.m_text;
      column = replaced->second.m_next;
      ++replaced;
      continue;
    }
    if (column < last_column)
      m_content += m_source[std::size_t(column - 1)];
    column++;
  }
  m_content_stale = false;
}

// A replacement starting at the column leaves the column before its text;
// anything inserted at the column, or changed left of it, moves it.
int changed_line::get_effective_column(int orig_column) const {
  int column = orig_column;
  for (auto it = m_insertions.begin(); it != m_insertions.end() && it->first <= orig_column; ++it)
    column += int(it->second.size());
  for (auto it = m_replacements.begin(); it != m_replacements.end() && it->first < orig_column;
       ++it)
    column += int(it->second.m_text.size()) - (it->second.m_next - it->first);
  return column;
}

// Two edits of one line can both be applied only when they do not touch
// the same unedited text: replacements (and removals) share no column, and
// no insertion lies strictly inside a replacement, whichever came first.
bool changed_line::overlaps_other_edit_p(int start_column, int next_column) const {
  // The replacement starting last before NEXT_COLUMN is the only one that
  // can reach into [START_COLUMN, NEXT_COLUMN), as they never overlap.
  auto before = m_replacements.lower_bound(next_column);
  if (before != m_replacements.begin()) {
    --before;
    const int other_start = before->first, other_next = before->second.m_next;
    if (next_column > start_column ? other_next > start_column
                                   : other_start < start_column && start_column < other_next)
      return true;
  }
  if (next_column > start_column) {
    auto inside = m_insertions.upper_bound(start_column);
    if (inside != m_insertions.end() && inside->first < next_column)
      return true;
  }
  return false;
}

bool changed_line::apply_fixit(int start_column, int next_column, const char *text,
                               std::size_t length) {
  // Any text that ends in a newline becomes a line of its own before this
  // one, a lone newline included.
  if (length > 0 && text[length - 1] == '\n') {
    m_inserted_lines.push_back(std::make_unique<inserted_line>(text, length - 1));
    return true;
  }
  const int last_column = int(m_source.size()) + 1;
  if (start_column < 1 || start_column > next_column || next_column > last_column ||
      overlaps_other_edit_p(start_column, next_column))
    return false;
  if (start_column == next_column)
    m_insertions.emplace(start_column, std::string(text, length));
  else
    m_replacements.emplace(start_column, replacement{next_column, std::string(text, length)});
  m_content_stale = true;
  return true;
}

changed_file::changed_file(change_set &owner, const char *filename)
    : m_owner(owner), m_filename(filename) {}

changed_line *changed_file::get_line(int row) {
  auto it = m_changed_lines.find(row);
  return it == m_changed_lines.end() ? nullptr : it->second.get();
}

changed_line *changed_file::get_or_insert_line(int row) {
  if (changed_line *line = get_line(row))
    return line;
  if (row < 1)
    return nullptr;
  char_span source = m_owner.get_file_cache().read_source_line(m_filename, std::size_t(row));
  if (!source)
    return nullptr;
  auto line = std::make_unique<changed_line>(row, source.get_buffer(), source.length());
  changed_line *result = line.get();
  m_changed_lines.emplace(row, std::move(line));
  return result;
}

bool changed_file::apply_fixit(int row, int start_column, int next_column, const char *text,
                               std::size_t length) {
  changed_line *line = get_or_insert_line(row);
  return line && line->apply_fixit(start_column, next_column, text, length);
}

int changed_file::get_effective_column(int row, int orig_column) const {
  auto it = m_changed_lines.find(row);
  return it == m_changed_lines.end() ? orig_column : it->second->get_effective_column(orig_column);
}

int changed_file::get_num_lines(bool *missing_trailing_newline) {
  wox_assert(missing_trailing_newline);
  if (m_num_lines == -1) {
    file_cache &cache = m_owner.get_file_cache();
    m_num_lines = 0;
    while (cache.read_source_line(m_filename, std::size_t(m_num_lines) + 1))
      m_num_lines++;
    m_missing_trailing_newline = cache.missing_trailing_newline_p(m_filename);
  }
  *missing_trailing_newline = m_missing_trailing_newline;
  return m_num_lines;
}

char *changed_file::get_content(std::size_t *length) {
  bool missing_trailing_newline;
  const int num_lines = get_num_lines(&missing_trailing_newline);
  std::string content;
  file_cache &cache = m_owner.get_file_cache();
  for (int row = 1; row <= num_lines; row++) {
    if (row > 1)
      content += '\n';
    if (const changed_line *line = get_line(row)) {
      for (const auto &inserted : line->get_inserted_lines()) {
        content.append(inserted->get_content(), inserted->get_length());
        content += '\n';
      }
      content.append(line->get_content(), line->get_length());
    } else {
      char_span source = cache.read_source_line(m_filename, std::size_t(row));
      if (!source)
        return nullptr;
      content.append(source.get_buffer(), source.length());
    }
  }
  if (num_lines > 0 && !missing_trailing_newline)
    content += '\n';
  return copy_text(content.data(), content.size(), length);
}

// The last line the context after LINE reaches: a line with only inserted
// lines before it shows its own text as the first line of that context.
int changed_file::hunk_context_end(const changed_line &line) const {
  return line.get_row() + (line.actually_edited_p() ? diff_context_lines : diff_context_lines - 1);
}

bool changed_file::unterminated_last_line_p(int row) {
  bool missing_trailing_newline;
  return row == get_num_lines(&missing_trailing_newline) && missing_trailing_newline;
}

// The last line of a file without a final newline is no line at all once
// its edits leave it empty: the new content ends after the newline before.
bool changed_file::vanished_line_p(const changed_line &line) {
  return line.actually_edited_p() && line.get_length() == 0 &&
         unterminated_last_line_p(line.get_row());
}

// A line printed into a diff, followed by the marker that tells a patch
// tool that the file ends there without a newline.
void changed_file::print_diff_line(text_printer *pp, char prefix, int row, const char *text,
                                   std::size_t length) {
  print_prefixed_line(pp, prefix, text, length);
  if (unterminated_last_line_p(row))
    pp_string(pp, "\\ No newline at end of file\n");
}

void changed_file::write_diff(text_printer *pp, bool show_filenames) {
  if (show_filenames) {
    color_scope color(pp, "diff-filename");
    pp_printf(pp, "--- %s\n", m_filename);
    pp_printf(pp, "+++ %s\n", m_filename);
  }
  bool missing_trailing_newline;
  const int num_lines = get_num_lines(&missing_trailing_newline);
  int line_delta = 0;
  auto it = m_changed_lines.begin();
  while (it != m_changed_lines.end()) {
    const int hunk_start = std::max(it->first - diff_context_lines, 1);
    auto last = it;
    for (auto next = std::next(last); next != m_changed_lines.end(); ++next) {
      if (next->first - diff_context_lines > hunk_context_end(*last->second))
        break;
      last = next;
    }
    const int hunk_end = std::min(hunk_context_end(*last->second), num_lines);
    const int new_count = write_hunk(pp, hunk_start, hunk_end, line_delta + hunk_start);
    line_delta += new_count - (hunk_end - hunk_start + 1);
    it = std::next(last);
  }
}

int changed_file::write_hunk(text_printer *pp, int old_start, int old_end, int new_start) {
  int new_count = 0;
  for (int row = old_start; row <= old_end; row++) {
    const changed_line *line = get_line(row);
    new_count += 1 + (line ? int(line->get_inserted_lines().size()) : 0);
    if (line && vanished_line_p(*line))
      new_count--;
  }
  {
    color_scope color(pp, "diff-hunk");
    // An empty side names the line before it, as unified diffs do.
    pp_printf(pp, "%s -%i,%i +%i,%i %s", "@@", old_start, old_end - old_start + 1,
              new_count ? new_start : new_start - 1, new_count, "@@\n");
  }
  file_cache &cache = m_owner.get_file_cache();
  for (int row = old_start; row <= old_end;) {
    if (const changed_line *line = get_line(row)) {
      // A line that only gains inserted lines keeps its own text as context,
      // which must stay before the removed lines that follow it; it ends
      // the run.
      int run_end = row;
      while (line->actually_edited_p() && run_end < old_end && (line = get_line(run_end + 1)))
        run_end++;
      print_run_of_changed_lines(pp, row, run_end);
      row = run_end + 1;
      continue;
    }
    char_span source = cache.read_source_line(m_filename, std::size_t(row));
    print_diff_line(pp, ' ', row, source.get_buffer() ? source.get_buffer() : "", source.length());
    row++;
  }
  return new_count;
}

void changed_file::print_run_of_changed_lines(text_printer *pp, int start, int end) {
  file_cache &cache = m_owner.get_file_cache();
  {
    color_scope color(pp, "diff-delete");
    for (int row = start; row <= end; row++) {
      const changed_line *line = get_line(row);
      wox_assert(line);
      if (!line->actually_edited_p())
        continue;
      char_span source = cache.read_source_line(m_filename, std::size_t(row));
      print_diff_line(pp, '-', row, source.get_buffer() ? source.get_buffer() : "",
                      source.length());
    }
  }
  color_scope color(pp, "diff-insert");
  for (int row = start; row <= end; row++) {
    const changed_line *line = get_line(row);
    wox_assert(line);
    for (const auto &inserted : line->get_inserted_lines())
      print_prefixed_line(pp, '+', inserted->get_content(), inserted->get_length());
    if (!vanished_line_p(*line))
      print_diff_line(pp, line->actually_edited_p() ? '+' : ' ', row, line->get_content(),
                      line->get_length());
  }
}

void change_set::add_all_fixits(rich_location *richloc) {
  if (!m_valid)
    return;
  if (richloc->seen_impossible_fixit_p()) {
    m_valid = false;
    return;
  }
  for (unsigned i = 0; i < richloc->get_num_fixit_hints(); i++)
    if (!apply_fixit(richloc->get_fixit_hint(i)))
      m_valid = false;
}

bool change_set::apply_fixit(const fixit_hint *hint) {
  const expanded_location start = expand_location(hint->get_start_loc());
  const expanded_location next = expand_location(hint->get_next_loc());
  if (start.file != next.file || start.line != next.line || start.column == 0 || next.column == 0 ||
      !start.file)
    return false;
  changed_file *file = get_or_insert_file(start.file);
  if (!m_valid)
    return false;
  return file->apply_fixit(start.line, start.column, next.column, hint->get_string(),
                           std::size_t(hint->get_length()));
}

changed_file *change_set::get_file(const char *filename) {
  wox_assert(filename);
  auto it = m_files.find(filename);
  return it == m_files.end() ? nullptr : it->second.get();
}

changed_file *change_set::get_or_insert_file(const char *filename) {
  wox_assert(filename);
  if (changed_file *file = get_file(filename))
    return file;
  auto file = std::make_unique<changed_file>(*this, filename);
  changed_file *result = file.get();
  m_files.emplace(filename, std::move(file));
  return result;
}

int change_set::get_effective_column(const char *filename, int line, int column) {
  changed_file *file = get_file(filename);
  return file ? file->get_effective_column(line, column) : column;
}

char *change_set::get_content(const char *filename, std::size_t *length) {
  if (!m_valid)
    return nullptr;
  if (changed_file *file = get_file(filename))
    return file->get_content(length);
  // An untouched file reads as it is, without gaining an entry that a
  // later diff would print.
  changed_file untouched(*this, filename);
  return untouched.get_content(length);
}

char *change_set::generate_diff(bool show_filenames, std::size_t *length) {
  if (!m_valid)
    return nullptr;
  text_printer pp;
  pp.m_show_color = false;
  write_diff(&pp, show_filenames);
  // The formatted text ends at its own terminator, the last byte written.
  const char *text = pp_formatted_text(&pp);
  return copy_text(text, std::size_t(pp_last_position(&pp) - text), length);
}

void change_set::write_diff(text_printer *pp, bool show_filenames) {
  if (!m_valid)
    return;
  for (auto &entry : m_files)
    entry.second->write_diff(pp, show_filenames);
}

} // namespace diagnostics
