// What a diagnostic is attached to: a primary location plus further source
// ranges (each optionally labelled and coloured), fix-it hints that propose
// edits, and an optional execution path. Every diagnostic builds one on the
// stack, so a few ranges and hints live in place.
#pragma once

#include "libpreproc/include/line-map.h"
#include "maybe-owned-text.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace diagnostics {
class execution_path;
class context;
class source_quoting_policy;
} // namespace diagnostics

// Which point of a location's source range to expand.
enum expansion_aspect {
  aspect_caret = 0,
  aspect_start = 1,
  aspect_finish = 2,
};

// The expansion of LOC at its spelling point, provided by the client of the
// line maps; rich locations expand their ranges and check fix-it hints with
// it.
expanded_location client_expand_location_to_spelling_point(line_map_table *table, location_t loc,
                                                           expansion_aspect aspect);

// A vector that keeps its first N elements in place and the rest in a heap
// array that starts at 16 elements and doubles.
template <typename T, int N> class small_vector {
  static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes");

public:
  small_vector() = default;
  small_vector(const small_vector &other) : m_count(other.m_count) {
    std::memcpy(m_embedded, other.m_embedded, sizeof m_embedded);
    if (other.m_extra) {
      m_extra_capacity = other.m_extra_capacity;
      m_extra = static_cast<T *>(malloc_or_die(sizeof(T) * std::uint64_t(m_extra_capacity)));
      std::memcpy(m_extra, other.m_extra, sizeof(T) * std::size_t(other.m_count - N));
    }
  }
  small_vector &operator=(const small_vector &) = delete;
  ~small_vector() { std::free(m_extra); }

  int count() const { return m_count; }
  int heap_capacity() const { return m_extra_capacity; }

  T &operator[](int idx) {
    wox_assert(idx >= 0 && idx < m_count);
    return idx < N ? m_embedded[idx] : m_extra[idx - N];
  }
  const T &operator[](int idx) const {
    wox_assert(idx >= 0 && idx < m_count);
    return idx < N ? m_embedded[idx] : m_extra[idx - N];
  }

  void push(const T &value) {
    if (m_count < N) {
      m_embedded[m_count++] = value;
      return;
    }
    int extra = m_count - N;
    wox_assert(extra <= m_extra_capacity);
    if (extra == m_extra_capacity) {
      m_extra_capacity = m_extra_capacity ? 2 * m_extra_capacity : 16;
      m_extra =
          static_cast<T *>(realloc_or_die(m_extra, sizeof(T) * std::uint64_t(m_extra_capacity)));
    }
    m_extra[extra] = value;
    m_count++;
  }

  // Forgets every element; the heap array stays for reuse.
  void truncate_to_empty() { m_count = 0; }
  // Forgets every element and frees the heap array.
  void release() {
    std::free(m_extra);
    m_extra = nullptr;
    m_extra_capacity = 0;
    m_count = 0;
  }
  void truncate(int count) {
    wox_assert(count >= 0 && count <= m_count);
    m_count = count;
  }

private:
  int m_count = 0;
  T m_embedded[N] = {};
  int m_extra_capacity = 0;
  T *m_extra = nullptr;
};

// How source quoting shows a range.
enum range_display_kind : int {
  // The range underlined, with a caret at its location.
  DISPLAY_WITH_CARET = 0,
  DISPLAY_WITHOUT_CARET = 1,
  // Only the lines of the range are shown.
  DISPLAY_LINES_ONLY = 2,
};

// Whether control-flow edges are drawn into or out of a labelled range.
class label_edge_effects {
public:
  virtual ~label_edge_effects() = default;
  virtual bool has_incoming_edge_p(unsigned range_idx) const = 0;
  virtual bool has_outgoing_edge_p(unsigned range_idx) const = 0;
};

// Text attached to a range of a rich location.
class location_label {
public:
  virtual ~location_label() = default;
  // The label's text for range RANGE_IDX; a null text shows no label.
  virtual maybe_owned_text text_for_range(unsigned range_idx) const = 0;
  // The edge effects of the range, owned by the label; null for none.
  virtual const label_edge_effects *effects_for_range(unsigned range_idx) const;
};

struct location_range {
  location_t loc;
  range_display_kind display_kind;
  // Borrowed; may be null.
  const location_label *label;
  // A colour name, borrowed; null for the default colour.
  const char *highlight_colour;
};

// A proposed edit: replace the text from START up to, but not including,
// NEXT_LOC by TEXT. START equals NEXT_LOC for an insertion.
class fixit_hint {
public:
  fixit_hint(location_t start, location_t next_loc, const char *text);
  fixit_hint(const fixit_hint &other);
  fixit_hint &operator=(const fixit_hint &) = delete;
  ~fixit_hint() { std::free(m_text); }

  location_t get_start_loc() const { return m_start; }
  location_t get_next_loc() const { return m_next_loc; }
  const char *get_string() const { return m_text; }
  std::uint64_t get_length() const { return m_length; }
  bool insertion_p() const { return m_start == m_next_loc; }
  bool text_ends_in_newline_p() const { return m_length > 0 && m_text[m_length - 1] == '\n'; }

  // Whether the hint touches line LINE of FILE_NAME (compared as pointers).
  bool on_line_p(line_map_table *table, const char *file_name, int line) const;

  // Extends the hint to NEXT_LOC, appending TEXT, when it ends where START
  // lies and its own text does not end in a newline.
  bool maybe_append(location_t start, location_t next_loc, const char *text);

private:
  location_t m_start;
  location_t m_next_loc;
  char *m_text;
  std::uint64_t m_length;
};

class rich_location {
public:
  rich_location(line_map_table *table, location_t loc, const location_label *label = nullptr,
                const char *highlight_colour = nullptr);
  rich_location(const rich_location &other);
  rich_location &operator=(const rich_location &) = delete;
  ~rich_location();

  line_map_table *get_line_table() const { return m_table; }
  location_t get_loc() const { return location_of_range(0); }
  location_t location_of_range(unsigned idx) const { return get_range(idx)->loc; }

  // Ranges; range 0 is the primary location.
  unsigned get_num_locations() const { return unsigned(m_ranges.count()); }
  const location_range *get_range(unsigned idx) const { return &m_ranges[int(idx)]; }
  location_range *get_range(unsigned idx) { return &m_ranges[int(idx)]; }
  int ranges_heap_capacity() const { return m_ranges.heap_capacity(); }
  void push_range(location_t loc, range_display_kind kind, const location_label *label,
                  const char *highlight_colour);
  // Overwrites range IDX (keeping its label), or appends one when IDX is
  // the number of ranges.
  void set_range(unsigned idx, location_t loc, range_display_kind kind,
                 const char *highlight_colour = nullptr);
  void set_primary_highlight_colour(const char *colour) { get_range(0)->highlight_colour = colour; }

  // Range IDX expanded at its spelling point; for range 0, computed once
  // and with the column override applied.
  expanded_location expanded_range_location(unsigned idx);
  void set_column_override(int column);
  int get_column_override() const { return m_column_override; }

  // Fix-it hints. A hint that cannot be expressed drops every hint for good.
  void add_insertion_before(location_t where, const char *text);
  void add_insertion_before_primary(const char *text) { add_insertion_before(get_loc(), text); }
  void add_insertion_after(location_t where, const char *text);
  void add_insertion_after_primary(const char *text) { add_insertion_after(get_loc(), text); }
  void add_replacement(location_t start, location_t finish, const char *text);
  void add_replacement(location_extent range, const char *text) {
    add_replacement(range.m_start, range.m_finish, text);
  }
  void add_replacement_at(location_t where, const char *text);
  void add_replacement_primary(const char *text) { add_replacement_at(get_loc(), text); }
  void add_removal(location_t start, location_t finish) { add_replacement(start, finish, ""); }
  void add_removal(location_extent range) { add_replacement(range, ""); }
  void add_removal(location_t where) { add_replacement_at(where, ""); }
  void add_removal_primary() { add_removal(get_loc()); }

  unsigned get_num_fixit_hints() const { return unsigned(m_fixit_hints.count()); }
  const fixit_hint *get_fixit_hint(unsigned idx) const { return m_fixit_hints[int(idx)]; }
  const fixit_hint *last_fixit() const;
  bool seen_impossible_fixit_p() const { return m_seen_impossible_fixit; }
  void disable_fixits();

  // Set when the hints are shown but must not be applied automatically.
  bool fixits_can_be_auto_applied_p() const { return !m_fixits_cannot_be_auto_applied; }
  void fixits_cannot_be_auto_applied() { m_fixits_cannot_be_auto_applied = true; }
  bool escape_on_output_p() const { return m_escape_on_output; }
  void set_escape_on_output(bool flag) { m_escape_on_output = flag; }

  // Adds LOC as a further range without caret when a quote could show it
  // beside the others (with RESTRICT_TO_CURRENT_LINE_SPANS, only on the
  // lines already shown). Defined with source quoting.
  bool add_location_if_nearby(const diagnostics::context &ctx, location_t loc,
                              bool restrict_to_current_line_spans = true,
                              const location_label *label = nullptr);
  bool add_location_if_nearby(const diagnostics::source_quoting_policy &policy, location_t loc,
                              bool restrict_to_current_line_spans = true,
                              const location_label *label = nullptr);

  const diagnostics::execution_path *get_path() const { return m_path; }
  void set_path(const diagnostics::execution_path *path) { m_path = path; }

private:
  bool refuse_impossible_fixit(location_t loc);
  void try_add_fixit(location_t start, location_t next_loc, const char *text);

  line_map_table *m_table;
  small_vector<location_range, 3> m_ranges;
  int m_column_override = 0;
  bool m_have_expanded_location = false;
  bool m_seen_impossible_fixit = false;
  bool m_fixits_cannot_be_auto_applied = false;
  bool m_escape_on_output = false;
  expanded_location m_cached_expansion = {};
  small_vector<fixit_hint *, 2> m_fixit_hints;
  const diagnostics::execution_path *m_path = nullptr;
};
