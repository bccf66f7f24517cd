// Fix-its come with diagnostics on the user's files: any bytes, with any
// sequence of edits over them. A wrong change set is silent, so the target
// checks it against a model: a set is valid exactly when the model accepts
// every hint that reached it, its content is then the model's, and its
// diff, applied strictly to the original, gives that content.
#include "diagnostics/changes.h"
#include "fuzz-source-file.h"
#include "libpreproc/include/rich-location.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr unsigned max_lines = 32;
constexpr unsigned columns = 80;
// Columns are drawn from the first few (column 0 included, which no edit
// may use), so that edits often touch.
constexpr unsigned near_columns = 12;
// Each edit takes four bytes: kind and line, start column, end column,
// text choice.
constexpr size_t edit_size = 4;
// The first byte's upper six bits are taken modulo max_edits + 1, so an input can ask for 0 to 8
// edits, both ends included.
constexpr size_t max_edits = 8;

// The file as lines, and whether its last line lacks a newline.
struct file_lines {
  // Each line is held without its newline. Since a bare list of lines cannot tell "a\n" from "a",
  // the flag below carries that difference.
  std::vector<std::string> lines;
  bool missing_trailing_newline = false;
};

// Copies the rows out of the cache, starting at row 1 and stopping at the first one for which it
// gives no span. The result owns its strings, so later reads of the cache cannot disturb it.
file_lines read_lines(file_cache &cache) {
  file_lines file;
  for (std::size_t row = 1;; row++) {
    const char_span line = cache.read_source_line("fuzz.c", row);
    if (!line)
      break;
    file.lines.emplace_back(line.get_buffer(), line.length());
  }
  file.missing_trailing_newline = cache.missing_trailing_newline_p("fuzz.c");
  return file;
}

// Turns lines back into one text. Every line but the last gets a newline, and the last gets one
// unless the flag says it is missing: {"a", "b"} with the flag set gives "a\nb".
std::string join(const file_lines &file) {
  std::string text;
  for (std::size_t i = 0; i < file.lines.size(); i++)
    text +=
        file.lines[i] + (i + 1 < file.lines.size() || !file.missing_trailing_newline ? "\n" : "");
  return text;
}

// The edits of one line in its unedited columns, next column exclusive.
struct model_edit {
  // An insertion has start equal to next; a replacement or removal has start below next, a removal
  // with empty text.
  int start, next;
  std::string text;
};

struct model_line {
  // Whole lines to put above this one. They are kept apart from the column edits because they
  // occupy no columns and so can clash with nothing.
  std::vector<std::string> inserted_lines;
  std::vector<model_edit> edits;
};

// A plain second implementation of the edit rules to compare the change set with. Edits stay in
// the original's columns and content() renders them only on request, so an earlier edit never
// shifts the position of a later one.
class change_model {
public:
  explicit change_model(const file_lines &file) : m_file(file) {}

  bool valid() const { return m_valid; }
  void invalidate() { m_valid = false; }

  void apply(int row, int start, int next, const std::string &text) {
    // Invalidity is sticky: after one refused edit every later one is refused too, since a single
    // bad hint spoils the whole set.
    if (!m_valid || row < 1 || std::size_t(row) > m_file.lines.size()) {
      m_valid = false;
      return;
    }
    model_line &line = m_lines[row];
    // Text ending in a newline becomes a line of its own above this row. It returns before the
    // column checks, so start and next play no part here.
    if (!text.empty() && text.back() == '\n') {
      line.inserted_lines.push_back(text.substr(0, text.size() - 1));
      return;
    }
    const int length = int(m_file.lines[std::size_t(row - 1)].size());
    // The upper bound is length + 1 because next is exclusive and text may be appended: in "abc"
    // an insertion at column 4 is accepted, while a next of 5 is not.
    if (start < 1 || start > next || next > length + 1) {
      m_valid = false;
      return;
    }
    for (const model_edit &other : line.edits) {
      const bool replaces = start < next, other_replaces = other.start < other.next;
      // Replacements clash when their half-open spans overlap; an insertion clashes only strictly
      // inside a replaced span. Against a replacement of columns 2 to 4 exclusive, one starting at
      // 4 is fine, as are insertions at 2 and 4, but an insertion at 3 clashes. Two insertions
      // never clash.
      const bool clash =
          (replaces && other_replaces && start < other.next && other.start < next) ||
          (!replaces && other_replaces && other.start < start && start < other.next) ||
          (replaces && !other_replaces && start < other.start && other.start < next);
      if (clash) {
        m_valid = false;
        return;
      }
    }
    // Appended in order of arrival, which content() relies on when several insertions share a
    // column.
    line.edits.push_back({start, next, text});
  }

  // Column by column: the insertions there in the order added, then the
  // text replacing from there, then the column's own character unless it
  // is replaced.
  std::string content() const {
    std::string text;
    for (std::size_t row = 1; row <= m_file.lines.size(); row++) {
      const std::string &source = m_file.lines[row - 1];
      auto it = m_lines.find(int(row));
      if (it == m_lines.end()) {
        text += source;
      } else {
        for (const std::string &inserted : it->second.inserted_lines)
          text += inserted + "\n";
        int replaced_until = 0;
        // Runs one column past the end so that appended text is reached. For "abc" with "x"
        // inserted at 2 and column 2 replaced by "yz": column 1 gives "a", column 2 gives "x" then
        // "yz" and moves replaced_until to 3, column 3 gives "c", so the result is "axyzc".
        for (int column = 1; column <= int(source.size()) + 1; column++) {
          for (const model_edit &edit : it->second.edits)
            if (edit.start == column && edit.next == column)
              text += edit.text;
          for (const model_edit &edit : it->second.edits)
            if (edit.start == column && edit.next > column) {
              text += edit.text;
              replaced_until = edit.next;
            }
          if (column <= int(source.size()) && column >= replaced_until)
            text += source[std::size_t(column - 1)];
        }
      }
      if (row < m_file.lines.size() || !m_file.missing_trailing_newline)
        text += '\n';
    }
    return text;
  }

private:
  // Only a reference, so the file_lines passed in must outlive the model.
  const file_lines &m_file;
  std::map<int, model_line> m_lines;
  bool m_valid = true;
};

// Aborting is what makes the fuzzer record the input as a crash.
[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "change-set: %s\n", what);
  std::abort();
}

// Reads digits from pos and leaves pos on the first character that is none. Without any digit it
// returns 0 and pos stays put.
int parse_number(const std::string &text, std::size_t &pos) {
  int value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    value = value * 10 + (text[pos++] - '0');
  return value;
}

// Applies DIFF to FILE as a strict patch tool would: context and removed
// lines must match the original, counts must match the hunk headers, and
// "\ No newline at end of file" must follow a file's true last line.
file_lines apply_diff(const file_lines &file, const std::string &diff) {
  file_lines result;
  // Index of the next original line not yet consumed, and so also the number of lines consumed. An
  // empty diff skips the loop, and the copy at the end returns the original unchanged.
  std::size_t cursor = 0;
  std::size_t pos = 0;
  auto next_line = [&]() {
    const std::size_t end = diff.find('\n', pos);
    if (end == std::string::npos)
      fail("diff line without a newline");
    std::string line = diff.substr(pos, end - pos);
    pos = end + 1;
    return line;
  };
  while (pos < diff.size()) {
    const std::string header = next_line();
    if (header.rfind("@@ -", 0) != 0)
      fail("expected a hunk header");
    // In "@@ -3,2 +3,4 @@" the old start is at index 4; one character is skipped for each comma
    // and two for the " +" between the pairs.
    std::size_t at = 4;
    const int old_start = parse_number(header, at);
    at++;
    const int old_count = parse_number(header, at);
    at += 2;
    const int new_start = parse_number(header, at);
    at++;
    const int new_count = parse_number(header, at);
    if (header.substr(at) != " @@" || old_count < 1 || old_start < 1 ||
        std::size_t(old_start) <= cursor)
      fail("bad hunk header");
    while (cursor + 1 < std::size_t(old_start))
      result.lines.push_back(file.lines[cursor++]);
    // The new start is one past the lines produced so far, or exactly their number when the hunk
    // leaves no new lines: after two lines it must be 3, or 2 for a hunk that only removes.
    if (new_start != int(result.lines.size()) + (new_count ? 1 : 0))
      fail("new start does not match");
    int old_seen = 0, new_seen = 0;
    char last_prefix = 0;
    // Lines within a hunk start with a space, a sign or a backslash, so file text beginning with
    // "@@ " cannot be taken for the next header.
    while (pos < diff.size() && diff.compare(pos, 3, "@@ ") != 0) {
      const std::string line = next_line();
      if (line.empty())
        fail("empty diff line");
      const std::string text = line.substr(1);
      if (line == "\\ No newline at end of file") {
        if (last_prefix == 0)
          fail("marker without a line");
        // The marker speaks of the line before it: after "-" of the old file, after "+" of the new
        // one, after a context line of both. Clearing last_prefix then rejects a second marker in
        // a row.
        if (last_prefix != '+' && (cursor != file.lines.size() || !file.missing_trailing_newline))
          fail("marker after a line that is not the file's last");
        if (last_prefix != '-')
          result.missing_trailing_newline = true;
        last_prefix = 0;
        continue;
      }
      if (result.missing_trailing_newline)
        fail("a line after the end of the new file");
      last_prefix = line[0];
      if (line[0] == ' ' || line[0] == '-') {
        if (cursor >= file.lines.size() || file.lines[cursor] != text)
          fail("context or removed line does not match");
        cursor++;
        old_seen++;
      }
      if (line[0] == ' ' || line[0] == '+') {
        result.lines.push_back(text);
        new_seen++;
      }
      if (line[0] != ' ' && line[0] != '-' && line[0] != '+')
        fail("unknown diff line");
    }
    if (old_seen != old_count || new_seen != new_count)
      fail("hunk counts do not match");
  }
  // Lines after the last hunk keep the original's ending.
  if (cursor < file.lines.size())
    result.missing_trailing_newline = file.missing_trailing_newline;
  // When the hunks consumed the whole original nothing is copied here, and the ending is the one
  // the markers gave.
  while (cursor < file.lines.size())
    result.lines.push_back(file.lines[cursor++]);
  return result;
}

} // namespace

// Byte 0 holds two flags and the edit count, then come the edits, and the rest is the file's text.
// A first byte of 14 means terminated text, one rich location and 3 edits, so the edits take bytes
// 1 to 12 and the text starts at 13. The count is capped by the bytes present, so the text's
// length cannot wrap below zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static file_cache cache;
  const bool unterminated = data[0] & 1;
  const bool one_rich_location = data[0] & 2;
  const size_t num_edits =
      std::min<size_t>((data[0] >> 2) % (max_edits + 1), (size - 1) / edit_size);
  const uint8_t *edits = data + 1;
  std::string text(reinterpret_cast<const char *>(edits + num_edits * edit_size),
                   size - 1 - num_edits * edit_size);
  if (unterminated && !text.empty() && text.back() == '\n')
    text.pop_back();
  const fuzz_source_file source(cache, text.data(), text.size(), max_lines, columns, 0);
  const unsigned lines = source.lines();
  auto at = [&](unsigned line, uint8_t column) {
    return source.at(line, column % (near_columns + 1));
  };

  static const char *const texts[] = {"", "x", "\n", "line\n", "wide \xcf\x80", "a\nb", "yz"};
  // Read back through the cache the change set also uses, so that both sides start from the same
  // lines.
  const file_lines original = read_lines(cache);
  change_model model(original);
  diagnostics::change_set changes(cache);
  // Hints are read back from the rich location rather than rebuilt from the fuzz bytes, so the
  // model judges what the set was actually given.
  auto add = [&](rich_location &richloc) {
    changes.add_all_fixits(&richloc);
    if (richloc.seen_impossible_fixit_p()) {
      model.invalidate();
      return;
    }
    for (unsigned i = 0; i < richloc.get_num_fixit_hints(); i++) {
      const fixit_hint *hint = richloc.get_fixit_hint(i);
      const expanded_location start = expand_location(hint->get_start_loc());
      const expanded_location next = expand_location(hint->get_next_loc());
      // A hint across files or lines, or without a usable column, has no place in the model's
      // single-line edits, so the set is expected to refuse it as well.
      if (start.file != next.file || start.line != next.line || !start.file || start.column == 0 ||
          next.column == 0)
        model.invalidate();
      else
        model.apply(start.line, start.column, next.column,
                    std::string(hint->get_string(), std::size_t(hint->get_length())));
    }
  };
  rich_location shared(line_table, at(1, 0));
  for (size_t i = 0; i < num_edits; i++) {
    const uint8_t *edit = edits + i * edit_size;
    const unsigned line = 1 + (edit[0] >> 2) % lines;
    const char *replacement = texts[edit[3] % (sizeof texts / sizeof texts[0])];
    rich_location own(line_table, at(line, edit[1]));
    // Edits either gather in one rich location, added once after the loop, or each get their own,
    // added at once; this exercises hints meeting inside a location as well as across several.
    rich_location &richloc = one_rich_location ? shared : own;
    switch (edit[0] & 3) {
    case 0:
      richloc.add_insertion_before(at(line, edit[1]), replacement);
      break;
    case 1:
      richloc.add_insertion_after(at(line, edit[1]), replacement);
      break;
    case 2:
      richloc.add_replacement(at(line, edit[1]), at(line, edit[2]), replacement);
      break;
    default:
      richloc.add_removal(at(line, edit[1]), at(line, edit[2]));
      break;
    }
    if (!one_rich_location)
      add(richloc);
  }
  if (one_rich_location)
    add(shared);

  // Checked both ways: accepting a set the model refuses is as much a failure as refusing one it
  // accepts.
  if (changes.valid_p() != model.valid())
    fail("validity differs from the model");
  // The texts keep the file's NUL bytes, so they are taken with their
  // lengths.
  std::size_t content_length = 0, diff_length = 0;
  // The caller owns both buffers and frees them below; either may be null, which is expected
  // exactly when the set is invalid.
  char *content = changes.get_content("fuzz.c", &content_length);
  char *diff = changes.generate_diff(false, &diff_length);
  if (model.valid()) {
    if (!content || !diff)
      fail("a valid set gave no content or diff");
    const std::string new_content(content, content_length);
    if (new_content != model.content()) {
      const std::string expected = model.content();
      std::fprintf(stderr, "set:   \"%.*s\"\nmodel: \"%.*s\"\n", int(new_content.size()),
                   new_content.data(), int(expected.size()), expected.data());
      fail("content differs from the model");
    }
    if (join(apply_diff(original, std::string(diff, diff_length))) != new_content)
      fail("the diff applied to the original differs from the content");
  } else if (content || diff) {
    fail("an invalid set gave content or a diff");
  }
  std::free(content);
  std::free(diff);
  return 0;
}
