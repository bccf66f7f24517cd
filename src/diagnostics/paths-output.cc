/*
 * Splits an execution path into event ranges that can each be shown as one source quote. The
 * path_summary constructor walks the events once, offering each to the current range through
 * maybe_add_event and opening a new range when it is refused. Ranges belong to the summary, while
 * thread summaries point at them in order for the swimlane printer. Label texts and edges are
 * worked out on request from a label number and the range's start index, so the path and the
 * reference printer must outlive the summary.
 */
#include "diagnostics/paths-output.h"

#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "wox-assert.h"

namespace diagnostics {

namespace {

expanded_location expand_event_location(location_t loc) {
  if (!line_table)
    return expanded_location{};
  return client_expand_location_to_spelling_point(line_table, loc, aspect_caret);
}

// The order of the tests matters: built-in locations are turned away before line_table is
// consulted.
bool real_unexpanded_location_p(location_t loc) {
  return loc > BUILTINS_LOCATION && !linemap_location_in_macro_area_p(line_table, loc);
}

} // namespace

// Label numbers count from the range's start: in a range starting at index 3, label 2 describes
// event index 5. The text is built on a clone, as m_ref_pp is shared and const, and copied to the
// heap because the clone dies on return.
maybe_owned_text event_range_label::text_for_range(unsigned range_idx) const {
  const unsigned idx = m_start_idx + range_idx;
  const path_event &event = m_path.event_at(idx);
  std::unique_ptr<text_printer> pp(m_ref_pp.clone());
  pp->m_show_color = m_colorize;
  const event_id id{int32_t(idx)};
  pp_printf(pp.get(), "%@ ", &id);
  if (m_allow_emojis && event.meaning().m_verb == event_meaning::verb::danger) {
    // The warning sign drawn as an emoji.
    pp_add_code_point(pp.get(), 0x26A0);
    pp_add_code_point(pp.get(), 0xFE0F);
    pp_string(pp.get(), "  ");
  }
  event.write_description(*pp);
  return maybe_owned_text::owned(strdup_or_die(pp_formatted_text(pp.get())));
}

// An edge is recorded on the event it leaves, so an incoming one is found by looking one event
// back; the path's first event has none.
bool event_range_edge_effects::has_incoming_edge_p(unsigned range_idx) const {
  const unsigned idx = m_label.get_start_idx() + range_idx;
  return idx > 0 && m_label.get_path().event_at(idx - 1).links_to_next_p();
}

bool event_range_edge_effects::has_outgoing_edge_p(unsigned range_idx) const {
  return m_label.get_path().event_at(m_label.get_start_idx() + range_idx).links_to_next_p();
}

// Take a line with an incoming edge at column 5. An event at 3 is refused, as it would sit left of
// the entry point; one at 12 with an outgoing edge is accepted. After that only events without
// edges between 5 and 12 can join.
bool can_add_label_for_event_p(const line_label_info &info, const path_event *prev_event, int line,
                               int column, bool in_edge, bool out_edge) {
  // An incoming edge must arrive at the line's leftmost label from an
  // earlier line.
  auto incoming_ok = [&]() {
    if (column > info.m_min_label_column)
      return false;
    // maybe_add_event sets in_edge only when there is a previous event.
    wox_assert(prev_event);
    return expand_event_location(prev_event->location()).line < line;
  };
  if (info.m_has_in_edge) {
    if (column < info.m_min_label_column)
      return false;
    if (info.m_has_out_edge)
      return column <= info.m_max_label_column && !in_edge && !out_edge;
    if (in_edge)
      return false;
    if (out_edge)
      return column >= info.m_max_label_column;
    return true;
  }
  if (info.m_has_out_edge) {
    if (column > info.m_max_label_column || out_edge)
      return false;
    if (in_edge)
      return incoming_ok();
    return true;
  }
  if (in_edge && !incoming_ok())
    return false;
  if (out_edge)
    return column >= info.m_max_label_column;
  return true;
}

// m_richloc receives the address of m_label, and the label's edge effects refer back to the label,
// which is why ranges are not copyable and m_label must stay declared before m_richloc.
event_range::event_range(const execution_path &path, unsigned start_idx,
                         const path_event &initial_event, thread_summary &thread,
                         const text_printer &ref_pp, bool colorize, bool allow_emojis,
                         bool show_event_links)
    : m_path(path), m_initial_event(initial_event),
      m_logical_loc(initial_event.get_logical_location()),
      m_stack_depth(initial_event.stack_depth()), m_start_idx(start_idx), m_end_idx(start_idx),
      m_label(path, ref_pp, start_idx, colorize, allow_emojis),
      m_richloc(line_table, initial_event.location(), &m_label, nullptr),
      m_thread_id(initial_event.thread_index()), m_thread(thread),
      m_show_event_links(show_event_links) {}

line_label_info &event_range::line_info(int line) {
  // Returns the existing entry or creates one with no edges and an empty column span, to which any
  // first column fits.
  return m_line_labels.try_emplace(line, line).first->second;
}

void event_range::note_label(int line, int column, bool in_edge, bool out_edge) {
  line_label_info &info = line_info(line);
  info.m_has_in_edge |= in_edge;
  info.m_has_out_edge |= out_edge;
  info.widen(column);
}

// Runs its tests before changing m_end_idx, so a refused event leaves the range's extent alone.
// The caller must offer indices consecutively, because a range is stored only as its start and
// end.
bool event_range::maybe_add_event(const source_quoting_policy &policy, unsigned idx,
                                  bool check_rich_locations) {
  const path_event &event = m_path.event_at(idx);
  if (event.thread_index() != m_thread_id || !m_path.in_same_function_p(m_start_idx, idx) ||
      event.stack_depth() != m_stack_depth)
    return false;
  const location_t loc = event.location();
  // Only plain source locations can share a quote; a range begun in a macro expansion or at a
  // built-in location stays at one event.
  if (check_rich_locations &&
      (!real_unexpanded_location_p(m_initial_event.location()) || !real_unexpanded_location_p(loc)))
    return false;

  const expanded_location exploc = expand_event_location(loc);
  const path_event *prev_event = idx > 0 ? &m_path.event_at(idx - 1) : nullptr;
  const bool in_edge = prev_event && prev_event->links_to_next_p();
  const bool out_edge = event.links_to_next_p();
  // This may add an entry for a line whose event is then refused; it stays empty, as only
  // note_label widens it.
  const line_label_info &info = line_info(exploc.line);
  if (m_show_event_links &&
      !can_add_label_for_event_p(info, prev_event, exploc.line, exploc.column, in_edge, out_edge))
    return false;
  // Last, because on success it adds the location to the quote.
  if (check_rich_locations && !m_richloc.add_location_if_nearby(policy, loc, false, &m_label))
    return false;

  m_end_idx = idx;
  if (m_show_event_links)
    note_label(exploc.line, exploc.column, in_edge, out_edge);
  return true;
}

// Tells whether the lane needs bars and arrows. A thread without ranges does not.
bool thread_summary::interprocedural_p(const execution_path &path) const {
  if (m_event_ranges.empty())
    return false;
  const event_range &first = *m_event_ranges.front();
  for (const event_range *range : m_event_ranges)
    if (!path.in_same_function_p(first.m_start_idx, range->m_start_idx) ||
        range->m_stack_depth != first.m_stack_depth)
      return true;
  return false;
}

thread_summary &path_summary::get_or_create_thread_summary(const execution_path &path,
                                                           int32_t thread_idx) {
  auto [it, inserted] = m_thread_id_to_events.try_emplace(thread_idx, nullptr);
  if (inserted) {
    // The index is taken before the push, so it equals the summary's position in the vector: the
    // first thread met gets 0, the next 1.
    m_per_thread_summary.push_back(std::make_unique<thread_summary>(
        path.thread_at(unsigned(thread_idx)), unsigned(m_per_thread_summary.size())));
    it->second = m_per_thread_summary.back().get();
  }
  return *it->second;
}

path_summary::path_summary(const source_quoting_policy &policy, const text_printer &ref_pp,
                           const execution_path &path, bool check_rich_locations, bool colorize,
                           bool show_event_links)
    : m_path(path), m_manager(path.get_logical_location_manager()) {
  const bool allow_emojis = policy.m_theme && policy.m_theme->uses_emoji_p();
  event_range *current = nullptr;
  for (unsigned idx = 0; idx < path.num_events(); idx++) {
    const path_event &event = path.event_at(idx);
    thread_summary &thread = get_or_create_thread_summary(path, event.thread_index());
    // One range is open at a time across all threads. If threads alternate as 0, 0, 1, 0 and the
    // first two events fit together, the ranges cover indices 0-1, 2 and 3.
    if (current && current->maybe_add_event(policy, idx, check_rich_locations)) {
      thread.m_last_event = &event;
      continue;
    }
    m_ranges.push_back(std::make_unique<event_range>(path, idx, event, thread, ref_pp, colorize,
                                                     allow_emojis, show_event_links));
    current = m_ranges.back().get();
    // The event_range constructor does not record its first event's label. Without this step,
    // later events on that line would be tested against an empty column span.
    if (show_event_links) {
      const expanded_location exploc = expand_event_location(event.location());
      current->note_label(exploc.line, exploc.column,
                          thread.m_last_event && thread.m_last_event->links_to_next_p(),
                          event.links_to_next_p());
    }
    // The thread keeps a plain pointer; it remains valid as m_ranges grows, since the vector moves
    // the owning pointers and not the ranges.
    thread.m_event_ranges.push_back(current);
    thread.m_last_event = &event;
  }
}

} // namespace diagnostics
