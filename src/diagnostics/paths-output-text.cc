// Paths as text: one note per event, or event ranges laid out as
// swimlanes, with call arrows shifting a thread's lane right and return
// arrows shifting it back.
#include "diagnostic-core.h"
#include "diagnostics/color.h"
#include "diagnostics/file-cache.h"
#include "diagnostics/macro-unwinding.h"
#include "diagnostics/paths-output.h"
#include "diagnostics/text-sink.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "wox-assert.h"

#include <cstring>
#include <string>

namespace diagnostics {

namespace {

using cell_kind = text_art::theme::cell_kind;

// The drawing characters of one printer in the "path" colour.
class path_art {
public:
  // m_theme may refer to this object's own m_fallback, so a copy would still refer to the
  // original's member; the printing code therefore passes path_art by reference.
  path_art(const context &ctx, const text_printer &pp)
      : m_theme(ctx.get_diagram_theme() ? *ctx.get_diagram_theme() : m_fallback),
        m_start(color_start_sequence(pp.m_show_color, "path")),
        m_stop(color_stop_sequence(pp.m_show_color)) {}

  void glyph(text_printer *pp, cell_kind kind) const {
    pp_add_code_point(pp, m_theme.get_cppchar(kind));
  }
  void start(text_printer *pp) const { pp_string(pp, m_start); }
  void stop(text_printer *pp) const { pp_string(pp, m_stop); }
  // COLUMN spaces and the range bar, without a newline.
  void bar(text_printer *pp, int column) const {
    // Negative columns are raised to 0, since the count is converted to an unsigned size.
    pp_string(pp, std::string(std::size_t(std::max(column, 0)), ' ').c_str());
    start(pp);
    glyph(pp, cell_kind::EVENT_RANGE_BAR);
    stop(pp);
  }
  void bar_line(text_printer *pp, int column) const {
    bar(pp, column);
    pp_add_newline(pp);
  }
  // Returns a heap copy, because the scratch printer and its text are gone on return. print_body
  // hands the string over as a printer prefix.
  char *bar_text(int column) const {
    text_printer scratch;
    bar(&scratch, column);
    return strdup_or_die(pp_formatted_text(&scratch));
  }

private:
  text_art::ascii_box_theme m_fallback;
  const text_art::theme &m_theme;
  const char *m_start;
  const char *m_stop;
};

void print_spaces(text_printer *pp, int count) {
  for (int i = 0; i < count; i++)
    pp_add_char(pp, ' ');
}

// Printing state of one thread's ranges.
class thread_swimlane {
public:
  // Whether the thread is interprocedural is settled once, over all of its ranges, so either every
  // body in the lane gets a range bar or none does.
  thread_swimlane(const thread_summary &thread, const execution_path &path, bool show_depths)
      : m_thread(thread), m_interprocedural(thread.interprocedural_p(path)),
        m_show_depths(show_depths) {}

  void print_swimlane_for_event_range_as_text(text_printer *pp, text_sink &sink,
                                              const path_summary &summary, const path_art &art,
                                              event_range &range, cfg_edge_columns &edges);

private:
  void print_header(text_printer *pp, const path_summary &summary, const event_range &range);
  void print_body(text_printer *pp, text_sink &sink, const path_art &art, event_range &range,
                  cfg_edge_columns &edges);
  void print_transition(text_printer *pp, const path_art &art, const event_range &range);

  const thread_summary &m_thread;
  bool m_interprocedural;
  bool m_show_depths;
  // Column at which the next header starts; the range bar stands two columns further right. Calls
  // move it right, returns restore it from m_depth_to_column.
  int m_indent = 2;
  // For each depth a call was made from, the column of the caller's range bar, which is where a
  // later return arrow has to point.
  std::map<int32_t, int> m_depth_to_column;
  // Position in the thread's own list of ranges, not in the path's. It is right only if the lane
  // is asked to print each range of its thread once and in order.
  unsigned m_next_idx = 0;
};

void thread_swimlane::print_header(text_printer *pp, const path_summary &summary,
                                   const event_range &range) {
  if (range.m_logical_loc) {
    maybe_owned_text name =
        summary.get_logical_location_manager().get_path_display_name(range.m_logical_loc);
    if (name.get())
      pp_printf(pp, "%qs: ", name.get());
  }
  if (range.m_start_idx == range.m_end_idx)
    pp_printf(pp, "event %i", int(range.m_start_idx + 1));
  else
    pp_printf(pp, "events %i-%i", int(range.m_start_idx + 1), int(range.m_end_idx + 1));
  if (m_show_depths)
    pp_printf(pp, " (depth %i)", int(range.m_stack_depth));
  pp_add_newline(pp);
}

void thread_swimlane::print_body(text_printer *pp, text_sink &sink, const path_art &art,
                                 event_range &range, cfg_edge_columns &edges) {
  // A thread that stays in one function at one depth needs no bar, so its ranges print with the
  // printer's prefix as it stands.
  if (!m_interprocedural) {
    range.print_as_text(*pp, sink, edges);
    return;
  }
  const int bar_column = m_indent + 2;
  art.bar_line(pp, bar_column);
  // Every line of the body carries the bar; the rule goes back with the
  // prefix so that later messages print their prefix once again.
  char *saved_prefix = pp_detach_prefix(pp);
  const prefixing_rule saved_rule = pp->m_prefixing_rule;
  // Lines written by print_as_text, quoted source included, pick up the bar through the prefix, so
  // that code need not know about the lane.
  pp_replace_prefix(pp, art.bar_text(bar_column));
  pp->m_prefixing_rule = prefixing_rule::every_line;
  range.print_as_text(*pp, sink, edges);
  pp_replace_prefix(pp, saved_prefix);
  pp->m_prefixing_rule = saved_rule;
  art.bar_line(pp, bar_column);
}

// Prepares the lane for the thread's next range, and draws the return arrow if that range is
// shallower. Nothing happens after the last range or when the depth stays the same.
void thread_swimlane::print_transition(text_printer *pp, const path_art &art,
                                       const event_range &range) {
  const auto &ranges = m_thread.get_ranges();
  if (m_next_idx + 1 >= ranges.size())
    return;
  const int32_t depth = range.m_stack_depth;
  const int32_t next_depth = ranges[m_next_idx + 1]->m_stack_depth;
  if (next_depth == depth)
    return;
  // Two ranges at different depths cannot both match the first range's depth, so interprocedural_p
  // must have returned true.
  wox_assert(m_interprocedural);
  if (next_depth > depth) {
    // The arrow itself is drawn with the callee's header.
    m_depth_to_column[depth] = m_indent + 2;
    // Puts the callee's arrow corner right under the caller's bar. From an indent of 2 the bar is
    // at column 4 and the indent becomes 4; the arrow's five characters then bring the callee's
    // header to column 9 and its bar to 11.
    m_indent += 2;
    return;
  }
  auto it = m_depth_to_column.find(next_depth);
  if (it == m_depth_to_column.end()) {
    // The thread started deeper than it returns to.
    m_indent = 2;
    return;
  }
  const int column = it->second;
  print_spaces(pp, column);
  art.start(pp);
  art.glyph(pp, cell_kind::RETURN_ARROW_HEAD);
  // Fills the gap up to the callee's bar. Returning from indent 9 to column 4, the head sits at 4,
  // six line characters cover 5 to 10, and the corner falls on column 11, right below the bar.
  for (int i = column; i <= m_indent; i++)
    art.glyph(pp, cell_kind::RETURN_ARROW_LINE);
  art.glyph(pp, cell_kind::RETURN_ARROW_CORNER);
  art.stop(pp);
  pp_add_newline(pp);
  // Undoes the offset of two between header and bar, so the next header lines up with the caller's
  // earlier ones; the extra bar line then links the arrow head to it.
  m_indent = column - 2;
  art.bar_line(pp, column);
}

// Prints one range: indentation, a call arrow if the thread's previous range was shallower,
// header, body, then the transition. The order matters, as print_transition changes m_indent for
// the following range and the header and body still need the current one.
void thread_swimlane::print_swimlane_for_event_range_as_text(text_printer *pp, text_sink &sink,
                                                             const path_summary &summary,
                                                             const path_art &art,
                                                             event_range &range,
                                                             cfg_edge_columns &edges) {
  const auto &ranges = m_thread.get_ranges();
  print_spaces(pp, m_indent);
  // Compares with the previous range of this thread, so ranges of other threads printed in between
  // do not affect the arrow.
  if (m_next_idx > 0 && ranges[m_next_idx - 1]->m_stack_depth < range.m_stack_depth) {
    wox_assert(m_interprocedural);
    art.start(pp);
    art.glyph(pp, cell_kind::CALL_ARROW_CORNER);
    art.glyph(pp, cell_kind::CALL_ARROW_LINE);
    art.glyph(pp, cell_kind::CALL_ARROW_LINE);
    art.glyph(pp, cell_kind::CALL_ARROW_HEAD);
    pp_add_char(pp, ' ');
    art.stop(pp);
    // The arrow and its trailing space take five columns, and the bar below must follow the header
    // that was pushed right by them.
    m_indent += 5;
  }
  print_header(pp, summary, range);
  print_body(pp, sink, art, range, edges);
  print_transition(pp, art, range);
  m_next_idx++;
}

// Whether two expanded locations name different files; two missing names
// are the same.
bool different_files_p(const expanded_location &a, const expanded_location &b) {
  return a.file != b.file;
}

} // namespace

void print_path_summary_as_text(const path_summary &summary, text_sink &sink, bool show_depths) {
  text_printer *pp = sink.get_printer();
  const path_art art(sink.get_context(), *pp);
  // One lane per thread, in the order of get_threads(), so that get_swimlane_index() can serve as
  // the index here. Each lane keeps its indent while other threads print.
  std::vector<thread_swimlane> swimlanes;
  swimlanes.reserve(summary.get_threads().size());
  for (const auto &thread : summary.get_threads())
    swimlanes.emplace_back(*thread, summary.get_path(), show_depths);

  const bool several_threads = summary.get_threads().size() > 1;
  int32_t leading_column = -1;
  const auto &ranges = summary.get_ranges();
  for (std::size_t idx = 0; idx < ranges.size(); idx++) {
    event_range &range = *ranges[idx];
    // With several threads, a heading is printed whenever the thread changes, so one that is
    // resumed later gets its heading again.
    if (several_threads && (idx == 0 || range.m_thread_id != ranges[idx - 1]->m_thread_id)) {
      if (idx > 0)
        pp_add_newline(pp);
      pp_printf(pp, "Thread: %qs", range.m_thread.get_name());
      pp_add_newline(pp);
    }
    // The previous range's outgoing edge column becomes this range's leading one; -1 stays in
    // place for a range that is not quoted.
    cfg_edge_columns edges{leading_column, -1};
    swimlanes[range.m_thread.get_swimlane_index()].print_swimlane_for_event_range_as_text(
        pp, sink, summary, art, range, edges);
    leading_column = edges.m_trailing_out_edge_column;
  }
}

void event_range::print_as_text(text_printer &pp, text_sink &sink, cfg_edge_columns &edges) {
  context &ctx = sink.get_context();
  const location_t loc = m_initial_event.location();
  const expanded_location exploc =
      line_table ? client_expand_location_to_spelling_point(line_table, loc, aspect_caret)
                 : expanded_location{};
  if (ctx.m_source_printing.enabled) {
    const expanded_location last = line_table ? client_expand_location_to_spelling_point(
                                                    line_table, ctx.m_last_location, aspect_caret)
                                              : expanded_location{};
    if (different_files_p(exploc, last))
      print_span_start_text(location_print_settings(sink), ctx, &pp, exploc);
  }
  file_cache *cache = ctx.get_file_cache();
  wox_assert(cache);
  const bool real_location = loc > BUILTINS_LOCATION && get_pure_location(line_table, loc) > 1;
  if (real_location && exploc.file && cache->read_source_line(exploc.file, exploc.line)) {
    ctx.maybe_quote_source(&m_richloc, ctx.m_source_printing, kind::path, &pp, &edges);
    if (linemap_location_in_macro_area_p(line_table, loc)) {
      // Holds for summaries built with check_rich_locations, as emit_path does: maybe_add_event
      // then refuses to join events when either location is in a macro, leaving such an event
      // alone in its range.
      wox_assert(m_start_idx == m_end_idx);
      unwind_expanded_macro_location(sink, loc);
    }
    return;
  }
  // Reached when the source cannot be quoted: each event gets a line of its own, led by its
  // location if it has one beyond the built-in ones.
  for (unsigned idx = m_start_idx; idx <= m_end_idx; idx++) {
    const path_event &event = m_path.event_at(idx);
    const location_t event_loc = event.location();
    if (event_loc > BUILTINS_LOCATION) {
      wox_assert(line_table);
      maybe_owned_text text = sink.get_location_text(
          client_expand_location_to_spelling_point(line_table, event_loc, aspect_caret));
      pp_string(&pp, text.get());
    }
    const event_id id{int32_t(idx)};
    pp_printf(&pp, " %@: ", &id);
    event.write_description(pp);
    pp_add_newline(&pp);
  }
}

// Format 1 sends a separate note per event, format 2 prints the whole path as swimlanes, and other
// values print nothing.
void text_sink::emit_path(const execution_path &path) {
  switch (m_context.m_path_format) {
  case 1:
    for (unsigned idx = 0; idx < path.num_events(); idx++) {
      const path_event &event = path.event_at(idx);
      event_description_element description(event);
      const event_id id{int32_t(idx)};
      const location_t loc = event.location();
      if (!m_context.m_show_path_depths) {
        inform(loc, "%@ %e", &id, &description);
        continue;
      }
      maybe_owned_text name;
      // Without a logical location the name stays empty, and the event takes the same depth-only
      // form as an unnamed function.
      if (const logical_location key = event.get_logical_location())
        name = path.get_logical_location_manager().get_path_display_name(key);
      // A function the manager cannot name is shown by its depth alone.
      if (name.get())
        inform(loc, "%@ %e (fndecl %qs, depth %i)", &id, &description, name.get(),
               int(event.stack_depth()));
      else
        inform(loc, "%@ %e (depth %i)", &id, &description, int(event.stack_depth()));
    }
    break;
  case 2: {
    const source_quoting_policy policy(m_context);
    const path_summary summary(policy, *m_printer, path, true, m_printer->m_show_color,
                               m_context.m_source_printing.show_event_links);
    // The swimlanes lay out their own columns, so the message prefix is taken off first. The
    // output is flushed before the prefix is put back.
    char *saved_prefix = pp_detach_prefix(m_printer);
    print_path_summary_as_text(summary, *this, m_context.m_show_path_depths);
    pp_flush_output(m_printer);
    pp_replace_prefix(m_printer, saved_prefix);
    break;
  }
  default:
    break;
  }
}

} // namespace diagnostics
