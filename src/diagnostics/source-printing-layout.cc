// The layout of a quote: which ranges and fix-it hints can be drawn
// relative to the primary location, the line spans they need, the margin
// width and the horizontal scroll; and the queries the printers ask of it.
#include "diagnostics/source-printing.h"

#include "diagnostics/file-cache.h"
#include "input.h"
#include "libpreproc/charset-width.h"
#include "wox-assert.h"

#include <algorithm>
#include <optional>

namespace diagnostics {

namespace {

// Columns kept visible right of the caret when a wide line scrolls.
constexpr int CARET_LINE_MARGIN = 10;

} // namespace

// Without explicit options the context's own quoting options apply.
source_quoting_policy::source_quoting_policy(const context &ctx)
    : source_quoting_policy(ctx, ctx.m_source_printing) {}

// Only the quoting options can be overridden by the caller; the rest comes from the context. The
// comma expression asserts that a file cache exists before the pointer is dereferenced.
source_quoting_policy::source_quoting_policy(const context &ctx, const source_quote_options &opts)
    : m_options(opts), m_location_settings(ctx), m_text_start_span(ctx.m_text_start_span),
      m_html_start_span(ctx.m_html_start_span),
      m_file_cache((wox_assert(ctx.get_file_cache()), *ctx.get_file_cache())),
      m_theme(ctx.get_diagram_theme()), m_escape_format(ctx.m_escape_format) {}

// Orders by first line, then by last line. calculate_line_spans needs this order, because it
// compares each span only with the one it merged last.
int line_span::comparator(const void *a, const void *b) {
  const line_span *x = static_cast<const line_span *>(a);
  const line_span *y = static_cast<const line_span *>(b);
  if (int first = compare(x->m_first_line, y->m_first_line))
    return first;
  return compare(x->m_last_line, y->m_last_line);
}

column_range::column_range(int start_, int finish_) : start(start_), finish(finish_) {
  // A finish one below the start is allowed and means an empty range, as for an insertion: 5 to 4
  // passes, 5 to 3 fails.
  wox_assert(finish >= start - 1);
}

// Columns matter only on the first and last rows. For a range from 2:5 to 4:3, row 2 counts from
// column 5, row 3 counts whole, and row 4 counts up to column 3. UNIT picks byte or display
// columns for both ends.
bool layout_range::contains_point(linenum_type row, int column, layout_column_unit unit) const {
  if (row < m_start.m_line)
    return false;
  if (row == m_start.m_line) {
    if (column < m_start.m_columns[unit])
      return false;
    if (row < m_finish.m_line)
      return true;
    return column <= m_finish.m_columns[unit];
  }
  if (row > m_finish.m_line)
    return false;
  if (row < m_finish.m_line)
    return true;
  return column <= m_finish.m_columns[unit];
}

// Tells whether two locations can be placed relative to each other in one quote: both in the same
// file outside macros, or both on the same side of one macro expansion. Ad-hoc locations are first
// reduced to the plain ones they wrap.
bool compatible_locations_p(line_map_table *table, location_t a, location_t b) {
  if (IS_ADHOC_LOC(a))
    a = get_location_from_adhoc_loc(table, a);
  if (IS_ADHOC_LOC(b))
    b = get_location_from_adhoc_loc(table, b);
  // Reserved locations stand for no place in a source file, so they match only themselves and skip
  // the map lookup.
  if (a < RESERVED_LOCATION_COUNT || b < RESERVED_LOCATION_COUNT)
    return a == b;
  const line_map *map_a = linemap_find_map(table, a);
  const line_map *map_b = linemap_find_map(table, b);
  if (map_a == map_b && linemap_map_is_macro_p(map_a)) {
    // Both in one expansion: comparable only when both come from the
    // definition or both from the arguments, judged where they were spelled.
    if (linemap_location_in_macro_definition_p(table, a) !=
        linemap_location_in_macro_definition_p(table, b))
      return false;
    // Each recursion unwinds both locations one step toward their spelling, so nested expansions
    // are judged level by level until the maps are ordinary or differ.
    const macro_line_map *macro = linemap_check_macro(map_a);
    return compatible_locations_p(table,
                                  linemap_macro_map_loc_unwind_toward_spelling(table, macro, a),
                                  linemap_macro_map_loc_unwind_toward_spelling(table, macro, b));
  }
  if (map_a == map_b)
    return true;
  // A location inside an expansion cannot be placed against one outside it or in a different
  // expansion.
  if (linemap_map_is_macro_p(map_a) || linemap_map_is_macro_p(map_b))
    return false;
  return linemap_check_ordinary(map_a)->file_name == linemap_check_ordinary(map_b)->file_name;
}

// Returns the length that remains after dropping spaces, tabs and carriage returns from the end.
// "a", tab, space gives 1; a line of blanks gives 0.
int get_line_bytes_without_trailing_whitespace(const char *line, int length) {
  while (length > 0) {
    const char c = line[length - 1];
    if (c != ' ' && c != '\t' && c != '\r')
      break;
    length--;
  }
  return length;
}

source_layout::source_layout(const source_quoting_policy &policy, rich_location &richloc,
                             cfg_edge_columns *edges, scope what)
    : m_options(policy.m_options), m_line_table(richloc.get_line_table()),
      m_file_cache(policy.m_file_cache),
      m_theme(policy.m_theme ? policy.m_theme : &m_fallback_theme), m_edges(edges),
      m_char_policy(make_char_policy(policy, richloc)), m_primary_loc(richloc.get_loc()),
      m_exploc(richloc.expanded_range_location(0)),
      m_escape_on_output(richloc.escape_on_output_p()) {
  // Needs the file cache, the character policy and the expanded primary location, all set by the
  // initialisers above.
  m_primary_display_column = first_display_column(m_exploc);

  for (unsigned idx = 0; idx < richloc.get_num_locations(); idx++) {
    maybe_add_location_range(richloc.get_range(idx), idx, false);
    // Stopping here leaves hints, spans and margins uncomputed, so a first_range layout can serve
    // only range checks that are not restricted to shown lines.
    if (what == scope::first_range && !m_layout_ranges.empty())
      return;
  }
  if (what == scope::first_range)
    return;

  // Only pointers are kept, so the hints must outlive the layout.
  for (unsigned idx = 0; idx < richloc.get_num_fixit_hints(); idx++) {
    const fixit_hint *hint = richloc.get_fixit_hint(idx);
    if (validate_fixit_hint_p(hint))
      m_fixit_hints.push_back(hint);
  }
  // The stable sort keeps hints with equal starts in the order they were added.
  // line_fixit_corrections::add_hint asserts that starts do not go backwards.
  std::stable_sort(m_fixit_hints.begin(), m_fixit_hints.end(),
                   [](const fixit_hint *a, const fixit_hint *b) {
                     return a->get_start_loc() < b->get_start_loc();
                   });

  // The order matters: the margin width is taken from the last span, and the scroll offset from
  // the margin width.
  calculate_line_spans();
  calculate_linenum_width();
  calculate_x_offset_display();
}

// Goes to the spelling point, so a location inside a macro expansion resolves to where its text
// was written. ASPECT picks the start, caret or finish of the location.
expanded_location source_layout::expand(location_t loc, expansion_aspect aspect) const {
  return client_expand_location_to_spelling_point(m_line_table, loc, aspect);
}

// Whether EXPLOC's byte column lies on a character that takes no column (a
// combining mark, a zero-width space or joiner), on any of its bytes: a
// range's start names a character's first byte, its finish the last. The
// character is marked on the one it attaches to, whose first and last
// display columns are then *BASE_FIRST and *BASE_LAST (both 1 at the
// start of a line).
bool source_layout::zero_width_char_p(const expanded_location &exploc, int *base_first,
                                      int *base_last) const {
  // On every false return the outputs are left unwritten, and the callers pass them uninitialised,
  // so they may be read only after a true result.
  if (!exploc.file || exploc.column <= 0)
    return false;
  const char_span line = m_file_cache.read_source_line(exploc.file, std::size_t(exploc.line));
  if (!line || std::size_t(exploc.column) > line.length())
    return false;
  cpp_display_width_computation dw(line.get_buffer(), int(line.length()), m_char_policy);
  // Start column of the latest character that took any columns. Take "a", a two-column character
  // in bytes 2 to 4 and a mark in bytes 5 and 6: for byte 5 the walk arrives with first at 2 and
  // three columns done, so the base is columns 2 to 3.
  int first = 1;
  while (!dw.done()) {
    const int start = dw.display_cols_processed() + 1;
    const int width = dw.consume_next_char();
    // The first character whose end reaches the byte column is the one that contains it, whichever
    // of its bytes was named.
    if (dw.bytes_processed() >= exploc.column) {
      if (width != 0)
        return false;
      *base_first = first;
      *base_last = std::max(dw.display_cols_processed(), 1);
      return true;
    }
    // Characters without width do not move the base, so several marks in a row all attach to the
    // same character.
    if (width > 0)
      first = start;
  }
  return false;
}

// The first display column of the character at EXPLOC's byte column, so
// that a wide or escaped character is marked at its left edge. A character
// that takes no column is marked on the character it attaches to: the
// column after the bytes before it belongs to the next character.
int source_layout::first_display_column(const expanded_location &exploc) const {
  // With no column there is no preceding byte to measure, so the location is passed on as it is.
  if (exploc.column <= 0)
    return location_compute_display_column(m_file_cache, exploc, m_char_policy);
  int base_first, base_last;
  if (zero_width_char_p(exploc, &base_first, &base_last))
    return base_first;
  expanded_location before = exploc;
  // Measuring up to the byte before and adding one gives the left edge. For a two-column character
  // at bytes 2 to 4 after "a", byte 1 measures 1, so the result is 2.
  before.column--;
  return location_compute_display_column(m_file_cache, before, m_char_policy) + 1;
}

// The last display column of a range finishing at EXPLOC's byte column; a
// finish on a character that takes no column ends with the character it
// attaches to.
int source_layout::last_display_column(const expanded_location &exploc) const {
  int base_first, base_last;
  if (zero_width_char_p(exploc, &base_first, &base_last))
    return base_last;
  // A finish names the character's last byte, so measuring through it gives the right edge: byte 4
  // in "a" plus a two-column character in bytes 2 to 4 gives 3.
  return location_compute_display_column(m_file_cache, exploc, m_char_policy);
}

// Both ends must lie in the primary location's file. The names are compared as pointers, not as
// text, so equal names held in different strings do not match.
bool source_layout::validate_fixit_hint_p(const fixit_hint *hint) const {
  return expand(hint->get_start_loc(), aspect_caret).file == m_exploc.file &&
         expand(hint->get_next_loc(), aspect_caret).file == m_exploc.file;
}

// Adds the range if it can be drawn and returns whether it did. An empty m_layout_ranges marks the
// candidate as the primary range, which is judged more leniently.
bool source_layout::maybe_add_location_range(const location_range *loc_range, unsigned original_idx,
                                             bool restrict_to_current_line_spans) {
  wox_assert(loc_range);
  const location_extent src_range = get_source_range_of_loc(m_line_table, loc_range->loc);
  const expanded_location start = expand(src_range.m_start, aspect_start);
  const expanded_location finish = expand(src_range.m_finish, aspect_finish);
  const expanded_location caret = expand(loc_range->loc, aspect_caret);

  // Ranges in other files cannot be drawn here.
  if (start.file != m_exploc.file || finish.file != m_exploc.file)
    return false;
  // The caret's file and compatibility matter only when a caret will be drawn; for the other kinds
  // just the two ends are checked.
  range_display_kind kind = loc_range->display_kind;
  if (kind == DISPLAY_WITH_CARET) {
    if (caret.file != m_exploc.file)
      return false;
    if (!m_layout_ranges.empty() &&
        !compatible_locations_p(m_line_table, loc_range->loc, m_primary_loc))
      return false;
  }
  // A missing column anywhere leaves nothing to underline, so the range only makes its lines
  // appear.
  if (start.column == 0 || finish.column == 0 || caret.column == 0)
    kind = DISPLAY_LINES_ONLY;

  // Each position holds the byte column and then the display column. Starts and carets use the
  // left edge of their character, finishes the right edge.
  layout_position start_pos = {linenum_type(start.line),
                               {start.column, first_display_column(start)}};
  layout_position finish_pos = {linenum_type(finish.line),
                                {finish.column, last_display_column(finish)}};
  const layout_position caret_pos = {linenum_type(caret.line),
                                     {caret.column, first_display_column(caret)}};

  // A range that runs backwards, or whose ends cannot be placed relative to the primary location,
  // has no sensible underline.
  if (start.line > finish.line ||
      !compatible_locations_p(m_line_table, src_range.m_start, m_primary_loc) ||
      !compatible_locations_p(m_line_table, src_range.m_finish, m_primary_loc)) {
    // The primary range is kept whatever happens, as its caret alone.
    if (!m_layout_ranges.empty())
      return false;
    start_pos = caret_pos;
    finish_pos = caret_pos;
  }

  // Relies on line spans that are already computed, which is why the constructor passes false
  // while it collects ranges.
  if (restrict_to_current_line_spans) {
    if (!line_is_shown(linenum_type(start.line)) || !line_is_shown(linenum_type(finish.line)))
      return false;
    if (kind == DISPLAY_WITH_CARET && !line_is_shown(linenum_type(caret.line)))
      return false;
  }

  // Some ranges get skipped, so a position in this vector can differ from the range's index in the
  // rich location; original_idx keeps the latter. The grown size also makes ensure_row_index
  // rebuild.
  m_layout_ranges.push_back(
      {start_pos, finish_pos, kind, caret_pos, original_idx, loc_range->label});
  return true;
}

// The spans are sorted and apart.
bool source_layout::line_is_shown(linenum_type line) const {
  auto after =
      std::upper_bound(m_line_spans.begin(), m_line_spans.end(), line,
                       [](linenum_type l, const line_span &span) { return l < span.m_first_line; });
  return after != m_line_spans.begin() && std::prev(after)->contains_line_p(line);
}

void source_layout::ensure_row_index() const {
  row_index &index = m_row_index;
  // Ranges can be added after the index was built, and a changed count reveals that. Hints are
  // gathered only in the constructor, so they need no such check.
  if (index.m_built && index.m_num_ranges == m_layout_ranges.size())
    return;
  index = row_index();
  index.m_num_ranges = m_layout_ranges.size();
  // Starts at one past the last index, which means that no range is shown as lines only.
  index.m_first_lines_only = unsigned(m_layout_ranges.size());
  for (unsigned idx = 0; idx < m_layout_ranges.size(); idx++) {
    const layout_range &range = m_layout_ranges[idx];
    if (range.m_range_display_kind == DISPLAY_LINES_ONLY)
      index.m_first_lines_only = std::min(index.m_first_lines_only, idx);
    // One-line ranges can be found by binary search on their row. Ranges over several lines go to
    // a separate list that is scanned for each queried row.
    if (range.m_start.m_line == range.m_finish.m_line)
      index.m_one_line_ranges.push_back({range.m_start.m_line, idx});
    else if (range.m_start.m_line < range.m_finish.m_line)
      index.m_multi_line_ranges.push_back(idx);
    index.m_range_starts.push_back({range.m_start.m_line, idx});
    index.m_range_carets.push_back({range.m_caret.m_line, idx});
  }
  for (unsigned idx = 0; idx < m_fixit_hints.size(); idx++) {
    const fixit_hint *hint = m_fixit_hints[idx];
    const linenum_type first = linenum_type(expand(hint->get_start_loc(), aspect_caret).line);
    const linenum_type last = linenum_type(expand(hint->get_next_loc(), aspect_caret).line);
    if (first == last)
      index.m_one_line_fixits.push_back({first, idx});
    else if (first < last)
      index.m_multi_line_fixits.push_back({{first, idx}, last});
    index.m_fixit_starts.push_back({first, idx});
  }
  // The lookups by row use lower_bound and need these lists sorted. The two multi-line lists are
  // scanned whole and stay in index order.
  std::sort(index.m_one_line_ranges.begin(), index.m_one_line_ranges.end());
  std::sort(index.m_range_starts.begin(), index.m_range_starts.end());
  std::sort(index.m_range_carets.begin(), index.m_range_carets.end());
  std::sort(index.m_one_line_fixits.begin(), index.m_one_line_fixits.end());
  std::sort(index.m_fixit_starts.begin(), index.m_fixit_starts.end());
  index.m_built = true;
  // The cached row was answered from the old index, so it is dropped; row 0 marks the cache as
  // empty.
  m_cached_row_ranges.clear();
  m_cached_row = 0;
}

namespace {

// The entries of SORTED keyed by ROW.
template <typename Entry>
std::pair<typename std::vector<Entry>::const_iterator, typename std::vector<Entry>::const_iterator>
entries_on_row(const std::vector<Entry> &sorted, linenum_type row) {
  // Index 0 makes this the smallest possible entry for the row, so lower_bound lands on the row's
  // first entry. A row without entries yields an empty pair.
  const Entry first = {row, 0};
  const auto begin = std::lower_bound(sorted.begin(), sorted.end(), first);
  auto end = begin;
  while (end != sorted.end() && end->m_row == row)
    ++end;
  return {begin, end};
}

// The smallest index among the entries of SORTED whose rows lie in SPAN,
// or none.
template <typename Entry>
std::optional<unsigned> first_index_in_span(const std::vector<Entry> &sorted,
                                            const line_span &span) {
  std::optional<unsigned> result;
  // Entries are ordered by row, not by index, so the whole span has to be scanned: with row 4
  // index 7 and row 6 index 2, span 4-6 gives 2.
  for (auto it = std::lower_bound(sorted.begin(), sorted.end(), Entry{span.m_first_line, 0});
       it != sorted.end() && it->m_row <= span.m_last_line; ++it)
    result = std::min(result.value_or(it->m_idx), it->m_idx);
  return result;
}

} // namespace

// Returns a reference to a one-row cache. A query for another row overwrites it, so a caller must
// finish with the result before asking about a different row.
const std::vector<unsigned> &source_layout::ranges_on_row(linenum_type row) const {
  ensure_row_index();
  // The printers ask about the same row for many columns, and repeats are answered from here. Row
  // 0 is recomputed each time, because 0 also means that nothing is cached.
  if (m_cached_row == row && row != 0)
    return m_cached_row_ranges;
  m_cached_row = row;
  m_cached_row_ranges.clear();
  const auto [begin, end] = entries_on_row(m_row_index.m_one_line_ranges, row);
  for (auto it = begin; it != end; ++it)
    m_cached_row_ranges.push_back(it->m_idx);
  for (unsigned idx : m_row_index.m_multi_line_ranges)
    if (m_layout_ranges[idx].intersects_line_p(row))
      m_cached_row_ranges.push_back(idx);
  // Merging the two sources breaks index order. state_at_point lets the first match win, and
  // row_has_annotation reads the front as the smallest index, so the order is restored.
  std::sort(m_cached_row_ranges.begin(), m_cached_row_ranges.end());
  return m_cached_row_ranges;
}

// Carets are indexed apart from range lines, because a caret can sit on a different row from its
// range's start. The result is a copy and survives later queries.
std::vector<unsigned> source_layout::ranges_with_caret_on_row(linenum_type row) const {
  ensure_row_index();
  std::vector<unsigned> result;
  const auto [begin, end] = entries_on_row(m_row_index.m_range_carets, row);
  for (auto it = begin; it != end; ++it)
    result.push_back(it->m_idx);
  return result;
}

std::vector<const fixit_hint *> source_layout::fixits_on_row(linenum_type row) const {
  ensure_row_index();
  std::vector<unsigned> indexes;
  const auto [begin, end] = entries_on_row(m_row_index.m_one_line_fixits, row);
  for (auto it = begin; it != end; ++it)
    indexes.push_back(it->m_idx);
  for (const auto &[first, last] : m_row_index.m_multi_line_fixits)
    if (first.m_row <= row && row <= last)
      indexes.push_back(first.m_idx);
  // The hints are sorted by start, so ascending indexes hand them over in the order that
  // line_fixit_corrections requires.
  std::sort(indexes.begin(), indexes.end());
  std::vector<const fixit_hint *> result;
  for (unsigned idx : indexes)
    result.push_back(m_fixit_hints[idx]);
  return result;
}

void source_layout::calculate_line_spans() {
  std::vector<line_span> tmp;
  const linenum_type primary_line = linenum_type(m_exploc.line);
  // Seeding with the primary line means there is at least one span, which the later uses of tmp[0]
  // and m_line_spans.back() depend on.
  tmp.push_back({primary_line, primary_line});
  for (const layout_range &range : m_layout_ranges)
    tmp.push_back({range.m_start.m_line, range.m_finish.m_line});
  for (const fixit_hint *hint : m_fixit_hints) {
    linenum_type first = linenum_type(expand(hint->get_start_loc(), aspect_caret).line);
    const linenum_type last = linenum_type(expand(hint->get_next_loc(), aspect_caret).line);
    // A whole-line insertion is shown above its line.
    if (hint->text_ends_in_newline_p() && first > 1)
      first--;
    tmp.push_back({first, last});
  }
  std::stable_sort(tmp.begin(), tmp.end(), [](const line_span &a, const line_span &b) {
    return line_span::comparator(&a, &b) < 0;
  });

  // With line numbers a one-line gap costs as much as its marker, so it is
  // closed; 64 bits keep the largest line number from wrapping.
  const std::uint64_t closable_gap = m_options.show_line_numbers ? 2 : 1;
  m_line_spans.push_back(tmp[0]);
  for (size_t i = 1; i < tmp.size(); i++) {
    line_span &current = m_line_spans.back();
    const line_span &next = tmp[i];
    // With line numbers, 3-5 and 7-9 join into 3-9, since 7 is within 5 + 2; without them the
    // limit is 6 and they stay apart. The maximum keeps the longer end when the next span lies
    // inside the current one.
    if (std::uint64_t(next.m_first_line) <= std::uint64_t(current.m_last_line) + closable_gap)
      current.m_last_line = std::max(current.m_last_line, next.m_last_line);
    else
      m_line_spans.push_back(next);
  }

  for (size_t i = 0; i < m_line_spans.size(); i++) {
    wox_assert(m_line_spans[i].m_first_line <= m_line_spans[i].m_last_line);
    // Neighbouring spans must leave at least one line between them; line_is_shown relies on their
    // being sorted and apart.
    if (i > 0)
      wox_assert(std::uint64_t(m_line_spans[i - 1].m_last_line) + 1 <
                 std::uint64_t(m_line_spans[i].m_first_line));
  }
}

void source_layout::calculate_linenum_width() {
  const linenum_type last_line = m_line_spans.back().m_last_line;
  // A line number that does not fit an int counts as no digits, leaving the width to the minimums
  // below.
  m_linenum_width = last_line > linenum_type(INT_MAX) ? 0 : num_digits(last_line);
  if (m_line_spans.size() > 1)
    m_linenum_width = std::max(m_linenum_width, 3);
  m_linenum_width =
      std::max(m_linenum_width, std::min(m_options.min_margin_width, max_min_margin_width) - 1);
}

void source_layout::calculate_x_offset_display() {
  m_x_offset_display = 0;
  // In 64 bits: the width may be as large as INT_MAX and the margin adds
  // to it.
  const int64_t max_width = m_options.max_width;
  // A maximum width of 0 means no limit, so nothing scrolls.
  if (max_width == 0)
    return;
  const char_span line = m_file_cache.read_source_line(m_exploc.file, std::size_t(m_exploc.line));
  if (!line)
    return;
  // Trailing blanks do not count as content, so they cannot cause scrolling by themselves.
  const int line_bytes =
      get_line_bytes_without_trailing_whitespace(line.get_buffer(), int(line.length()));
  const int source_eol = cpp_display_width(line.get_buffer(), line_bytes, m_char_policy);
  int64_t caret = m_primary_display_column;
  // Without a caret column, or with the caret past the visible text, there is nothing to scroll
  // to.
  if (caret == 0 || caret > source_eol)
    return;

  // From here on the columns include the margin, so that they can be compared with the full output
  // width.
  const int64_t left_margin = m_options.show_line_numbers ? int64_t(m_linenum_width) + 3 : 1;
  caret += left_margin;
  const int64_t eol = source_eol + left_margin;
  if (eol <= max_width)
    return;
  // Keeps up to CARET_LINE_MARGIN columns after the caret, or fewer when the line ends sooner. If
  // both margins already fill the width, the line is left unscrolled.
  const int64_t right_margin = std::min<int64_t>(eol - caret, CARET_LINE_MARGIN);
  if (right_margin + left_margin >= max_width)
    return;
  // Take width 80, no line numbers, caret 100 and line end 150. With the margin the caret is at
  // 101 and must not pass 70, so the offset is 31. With width 2 and the caret on the last of 100
  // columns, the offset would be 99, leaving one column, so it is reset to 0.
  if (caret > max_width - right_margin) {
    // Below the caret column, so it fits an int.
    m_x_offset_display = int(caret - (max_width - right_margin));
    // Scrolling is worthless when almost nothing of the line remains.
    if (source_eol - m_x_offset_display < 2)
      m_x_offset_display = 0;
  }
}

expanded_location source_layout::get_expanded_location(const line_span &span) const {
  // The span that holds the primary line is represented by the primary location itself.
  if (span.contains_line_p(linenum_type(m_exploc.line)))
    return m_exploc;
  ensure_row_index();
  if (const std::optional<unsigned> idx = first_index_in_span(m_row_index.m_range_starts, span)) {
    const layout_range &range = m_layout_ranges[*idx];
    // Kept ranges share the primary location's file, so copying it and replacing line and column
    // is enough.
    expanded_location result = m_exploc;
    result.line = int(range.m_start.m_line);
    result.column = range.m_start.byte_column();
    return result;
  }
  if (const std::optional<unsigned> idx = first_index_in_span(m_row_index.m_fixit_starts, span))
    return expand(m_fixit_hints[*idx]->get_start_loc(), aspect_caret);
  // Spans are built from the primary line, the ranges and the hints, so one of the lookups above
  // is expected to have matched.
  wox_assert(false);
  return m_exploc;
}

bool source_layout::span_needs_heading(unsigned span_idx) const {
  if (span_idx > 0)
    return true;
  return linenum_type(m_exploc.line) > m_line_spans[0].m_last_line;
}

// Only ranges before the first one shown as lines only are drawn.
bool source_layout::row_has_annotation(linenum_type row) const {
  // This call must come first, because it brings m_row_index up to date for the next line.
  const std::vector<unsigned> &on_row = ranges_on_row(row);
  return !on_row.empty() && on_row.front() < m_row_index.m_first_lines_only;
}

// Returns whether something is drawn at the point. The first range containing it decides, so lower
// indexes hide higher ones. OUT is filled as soon as a range matches, even when the result is then
// false, so read it only after true.
bool source_layout::state_at_point(linenum_type row, int column, int first_non_ws, int last_non_ws,
                                   layout_column_unit unit, point_status *out) const {
  for (unsigned idx : ranges_on_row(row)) {
    const layout_range &range = m_layout_ranges[idx];
    if (range.m_range_display_kind == DISPLAY_LINES_ONLY ||
        !range.contains_point(row, column, unit))
      continue;
    out->m_layout_idx = int(idx);
    out->m_draw_caret_p = range.m_range_display_kind == DISPLAY_WITH_CARET &&
                          range.m_caret.m_line == row && range.m_caret.m_columns[unit] == column;
    // A caret is drawn even on blank space, whereas an underline is held to the columns between
    // the row's first and last non-blank ones.
    if (out->m_draw_caret_p)
      return true;
    return column >= first_non_ws && column <= last_non_ws;
  }
  return false;
}

int source_layout::annotation_end_column(linenum_type row, int caret_column,
                                         int last_non_ws) const {
  // The result is exclusive, one past the last column needed. With the caret at 5, a range that
  // finishes here at column 9 gives 10; one that continues on later rows runs to the last
  // non-blank column.
  int result = caret_column + 1;
  for (unsigned idx : ranges_on_row(row)) {
    const layout_range &range = m_layout_ranges[idx];
    if (range.m_finish.m_line == row)
      result = std::max(result, range.m_finish.display_column() + 1);
    else if (row < range.m_finish.m_line)
      result = std::max(result, last_non_ws + 1);
  }
  return result;
}

// One single range has to match both columns on this row. Ranges over 3-5 and 6-9 together do not
// count as an underline of 3-9.
bool source_layout::row_underlined_exactly(linenum_type row, int start_column,
                                           int finish_column) const {
  for (unsigned idx : ranges_on_row(row)) {
    const layout_range &range = m_layout_ranges[idx];
    if (range.m_start.m_line == row && range.m_finish.m_line == row &&
        range.m_start.display_column() == start_column &&
        range.m_finish.display_column() == finish_column)
      return true;
  }
  return false;
}

} // namespace diagnostics

// Tries LOC against a temporary layout of this location and appends it only if it could be drawn
// there. On false the rich location is unchanged.
bool rich_location::add_location_if_nearby(const diagnostics::source_quoting_policy &policy,
                                           location_t loc, bool restrict_to_current_line_spans,
                                           const location_label *label) {
  // Unless the new range must lie in the lines already shown, only
  // whether an earlier range was kept matters: checking N ranges one after
  // another then stays linear.
  diagnostics::source_layout layout(policy, *this, nullptr,
                                    restrict_to_current_line_spans
                                        ? diagnostics::source_layout::scope::whole
                                        : diagnostics::source_layout::scope::first_range);
  // The probe carries no label and index 0, because only its acceptance matters; the layout that
  // holds it is discarded.
  const location_range probe = {loc, DISPLAY_WITHOUT_CARET, nullptr, nullptr};
  if (!layout.maybe_add_location_range(&probe, 0, restrict_to_current_line_spans))
    return false;
  push_range(loc, DISPLAY_WITHOUT_CARET, label, nullptr);
  return true;
}

bool rich_location::add_location_if_nearby(const diagnostics::context &ctx, location_t loc,
                                           bool restrict_to_current_line_spans,
                                           const location_label *label) {
  // Builds a policy on each call; a caller adding many locations can build one and use the other
  // overload.
  const diagnostics::source_quoting_policy policy(ctx);
  return add_location_if_nearby(policy, loc, restrict_to_current_line_spans, label);
}
