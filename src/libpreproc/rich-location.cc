// Rich locations, their ranges and fix-it hints; see the header.

#include "libpreproc/include/rich-location.h"

#include "pretty-print.h"
#include "wox-assert.h"

#include <new>

namespace {

// Holds a diagnostic's source ranges and its fix-it hints, each hint being text that replaces the
// span from m_start up to but not including m_next_loc. The add_ calls turn insertions and
// replacements into such spans and pass them to try_add_fixit, which checks them and extends the
// last hint or pushes a new one. An edit that cannot be expressed drops all the hints and blocks
// later ones, so no partial set is left. Range 0 is the primary location, and its expansion is
// cached until the location or the column override changes.
fixit_hint *new_fixit_hint(location_t start, location_t next_loc, const char *text) {
  return new (malloc_or_die(sizeof(fixit_hint))) fixit_hint(start, next_loc, text);
}

fixit_hint *copy_fixit_hint(const fixit_hint &hint) {
  return new (malloc_or_die(sizeof(fixit_hint))) fixit_hint(hint);
}

// Undoes the placement new by hand: the destructor first, then free, because the block came from
// malloc_or_die and delete would not match it.
void delete_fixit_hint(fixit_hint *hint) {
  hint->~fixit_hint();
  std::free(hint);
}

} // namespace

const label_edge_effects *location_label::effects_for_range(unsigned) const {
  return nullptr;
}

// --- fixit_hint ----------------------------------------------------------

fixit_hint::fixit_hint(location_t start, location_t next_loc, const char *text)
    : m_start(start), m_next_loc(next_loc), m_text(strdup_or_die(text)),
      m_length(std::strlen(text)) {}

// Each hint owns its text, so the copy duplicates it with the final null: for "foo", length 3,
// four bytes are copied.
fixit_hint::fixit_hint(const fixit_hint &other)
    : m_start(other.m_start), m_next_loc(other.m_next_loc),
      m_text(
          static_cast<char *>(memdup_or_die(other.m_text, other.m_length + 1, other.m_length + 1))),
      m_length(other.m_length) {}

bool fixit_hint::on_line_p(line_map_table *table, const char *file_name, int line) const {
  // File names are compared as pointers, so FILE_NAME has to be the very pointer that expanded
  // locations carry, not an equal string.
  expanded_location start = client_expand_location_to_spelling_point(table, m_start, aspect_caret);
  if (start.file != file_name || start.line > line)
    return false;
  expanded_location next =
      client_expand_location_to_spelling_point(table, m_next_loc, aspect_caret);
  return next.file == file_name && next.line >= line;
}

bool fixit_hint::maybe_append(location_t start, location_t next_loc, const char *text) {
  // A hint that ends in a newline inserts whole lines; text after it would
  // start the next line instead of extending this edit.
  if (text_ends_in_newline_p() || m_next_loc != start)
    return false;
  const std::uint64_t extra = std::strlen(text);
  // TEXT must not point into m_text, since the block may move here. Merging keeps call order: "a"
  // over columns 5 to 7 ends at 8, and "b" inserted at 8 makes one hint "ab" for the same span.
  m_text = static_cast<char *>(realloc_or_die(m_text, m_length + extra + 1));
  std::memcpy(m_text + m_length, text, extra + 1);
  m_length += extra;
  m_next_loc = next_loc;
  return true;
}

// --- rich_location -------------------------------------------------------

rich_location::rich_location(line_map_table *table, location_t loc, const location_label *label,
                             const char *highlight_colour)
    : m_table(table) {
  push_range(loc, DISPLAY_WITH_CARET, label, highlight_colour);
}

// Hints are duplicated because each object deletes its own. The ranges are copied with their label
// pointers, so a label has to outlive both objects.
rich_location::rich_location(const rich_location &other)
    : m_table(other.m_table), m_ranges(other.m_ranges), m_column_override(other.m_column_override),
      m_have_expanded_location(other.m_have_expanded_location),
      m_seen_impossible_fixit(other.m_seen_impossible_fixit),
      m_fixits_cannot_be_auto_applied(other.m_fixits_cannot_be_auto_applied),
      m_escape_on_output(other.m_escape_on_output), m_cached_expansion(other.m_cached_expansion),
      m_path(other.m_path) {
  for (int i = 0; i < other.m_fixit_hints.count(); i++)
    m_fixit_hints.push(copy_fixit_hint(*other.m_fixit_hints[i]));
}

rich_location::~rich_location() {
  for (int i = 0; i < m_fixit_hints.count(); i++)
    delete_fixit_hint(m_fixit_hints[i]);
}

void rich_location::push_range(location_t loc, range_display_kind kind, const location_label *label,
                               const char *highlight_colour) {
  m_ranges.push({loc, kind, label, highlight_colour});
}

void rich_location::set_range(unsigned idx, location_t loc, range_display_kind kind,
                              const char *highlight_colour) {
  // One past the last range is allowed and appends. With a single range, index 1 adds a second and
  // index 2 fails the assertion.
  wox_assert(idx <= get_num_locations());
  if (idx == get_num_locations()) {
    push_range(loc, kind, nullptr, highlight_colour);
    return;
  }
  // The label of an existing range is left as it was; only an appended range starts without one.
  location_range &range = m_ranges[int(idx)];
  range.loc = loc;
  range.display_kind = kind;
  range.highlight_colour = highlight_colour;
  // The cached expansion describes range 0 alone, so changing another range leaves it valid.
  if (idx == 0)
    m_have_expanded_location = false;
}

expanded_location rich_location::expanded_range_location(unsigned idx) {
  if (idx != 0)
    return client_expand_location_to_spelling_point(m_table, location_of_range(idx), aspect_caret);
  if (!m_have_expanded_location) {
    m_cached_expansion = client_expand_location_to_spelling_point(m_table, get_loc(), aspect_caret);
    // An override of 0 means none. It alters only the cached expansion of range 0; the stored
    // location keeps its own column.
    if (m_column_override)
      m_cached_expansion.column = m_column_override;
    m_have_expanded_location = true;
  }
  return m_cached_expansion;
}

void rich_location::set_column_override(int column) {
  m_column_override = column;
  m_have_expanded_location = false;
}

// --- Fix-it hints --------------------------------------------------------

const fixit_hint *rich_location::last_fixit() const {
  int n = m_fixit_hints.count();
  return n ? m_fixit_hints[n - 1] : nullptr;
}

void rich_location::disable_fixits() {
  // Nothing here clears this flag again, so later additions are dropped even if they would be
  // valid by themselves.
  m_seen_impossible_fixit = true;
  for (int i = 0; i < m_fixit_hints.count(); i++)
    delete_fixit_hint(m_fixit_hints[i]);
  // The pointers just deleted must leave the list, or the destructor would delete them a second
  // time.
  m_fixit_hints.truncate_to_empty();
}

// True tells the caller to give up; by then the hints are already gone.
bool rich_location::refuse_impossible_fixit(location_t loc) {
  if (m_seen_impossible_fixit)
    return true;
  // Without columns an edit cannot say where it applies.
  if (loc > LINE_MAP_MAX_LOCATION_WITH_COLS) {
    disable_fixits();
    return true;
  }
  return false;
}

void rich_location::try_add_fixit(location_t start, location_t next_loc, const char *text) {
  if (refuse_impossible_fixit(start) || refuse_impossible_fixit(next_loc))
    return;

  // A hint covers part of one line.
  expanded_location s = client_expand_location_to_spelling_point(m_table, start, aspect_start);
  expanded_location n = client_expand_location_to_spelling_point(m_table, next_loc, aspect_start);
  // The end may equal the start, which makes an insertion, but may not come before it. Column 0
  // means that no column is known.
  if (s.file != n.file || s.line != n.line || n.column < s.column || s.column == 0 ||
      n.column == 0) {
    disable_fixits();
    return;
  }

  // The only newline a hint may hold ends a whole line inserted before
  // column 1.
  if (const char *newline = std::strchr(text, '\n')) {
    // strchr finds the first newline, so requiring the null right after it also rules out a second
    // one. "x;\n" at column 1 passes; "x;\ny" disables the hints.
    if (start != next_loc || s.column != 1 || newline[1] != '\0') {
      disable_fixits();
      return;
    }
  }

  // Only the last hint is tried, so adjacent edits merge only when they are added one after the
  // other from left to right.
  int n_hints = m_fixit_hints.count();
  if (n_hints > 0 && m_fixit_hints[n_hints - 1]->maybe_append(start, next_loc, text))
    return;
  m_fixit_hints.push(new_fixit_hint(start, next_loc, text));
}

void rich_location::add_insertion_before(location_t where, const char *text) {
  // An insertion is an empty span, so the same location serves as start and end.
  location_t start = get_source_range_of_loc(m_table, where).m_start;
  try_add_fixit(start, start, text);
}

void rich_location::add_insertion_after(location_t where, const char *text) {
  location_t finish = get_source_range_of_loc(m_table, where).m_finish;
  location_t next = linemap_position_for_loc_and_offset(m_table, finish, 1);
  // No column after the finish can be expressed.
  if (next == finish) {
    disable_fixits();
    return;
  }
  try_add_fixit(next, next, text);
}

void rich_location::add_replacement(location_t start, location_t finish, const char *text) {
  // FINISH is the last column replaced, so the span ends one further: columns 5 to 7 become 5 up
  // to 8. Ranges are stripped first so that the test for a failed step compares plain positions.
  location_t pure_start = get_pure_location(m_table, start);
  location_t pure_finish = get_pure_location(m_table, finish);
  location_t next = linemap_position_for_loc_and_offset(m_table, pure_finish, 1);
  if (next == pure_finish) {
    disable_fixits();
    return;
  }
  try_add_fixit(pure_start, next, text);
}

void rich_location::add_replacement_at(location_t where, const char *text) {
  add_replacement(get_source_range_of_loc(m_table, where), text);
}

// The printer's format decoders reach the rich location through these; they
// live here so that the printer does not depend on this library.
location_t format_call_info::get_location(unsigned index) const {
  wox_assert(m_richloc);
  // Only the primary location can be read back; other indexes give 0.
  return index == 0 ? m_richloc->get_loc() : location_t(0);
}

void format_call_info::set_location(unsigned index, location_t loc, range_display_kind kind) {
  wox_assert(m_richloc);
  // The index follows the rule of set_range: at most one past the last range.
  m_richloc->set_range(index, loc, kind);
}
