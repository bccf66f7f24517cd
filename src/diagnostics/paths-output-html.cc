// Paths as HTML: every function entered opens a frame nested 100 pixels
// inside its caller's, and an SVG arrow joins consecutive event ranges.
#include "diagnostics/file-cache.h"
#include "diagnostics/paths-output.h"
#include "pretty-print.h"
#include "wox-assert.h"
#include "xml.h"

#include <cstdlib>

namespace diagnostics {

namespace {

// Hands the quote's label indices on as event ids.
class offset_event_hooks : public html_event_hooks {
public:
  // Keeps inner by reference, so the wrapped hooks must outlive this object; print_as_html builds
  // it on the stack around a single quote. Labels count from 0 within their range: with an offset
  // of 4, label 1 is passed on as event index 5.
  offset_event_hooks(html_event_hooks &inner, unsigned offset) : m_inner(inner), m_offset(offset) {}
  void begin_event(unsigned range_idx) override { m_inner.begin_event(m_offset + range_idx); }
  void end_event(unsigned range_idx) override { m_inner.end_event(m_offset + range_idx); }

private:
  html_event_hooks &m_inner;
  unsigned m_offset;
};

void add_text_span(xml::printer &xp, const char *class_name, const char *text,
                   bool preserve_whitespace) {
  xp.push_tag_with_class_attr("span", class_name, preserve_whitespace);
  xp.add_text(text);
  xp.pop_tag("span");
}

// Closes the cell, row and table that begin_html_stack_frame left open, innermost first. A frame
// without a logical location opened no tags, so popping for it would close elements of an
// enclosing level.
void end_html_stack_frame(xml::printer &xp, const html_frame &frame) {
  if (!frame.m_logical_loc)
    return;
  xp.pop_tag("td");
  xp.pop_tag("tr");
  xp.pop_tag("table");
}

void print_range_header(xml::printer &xp, const event_range &range,
                        const logical_location_manager *manager, bool show_depths) {
  xp.push_tag_with_class_attr("div", "events-hdr", true);
  if (range.m_logical_loc) {
    // The manager may be null only for ranges without a logical location;
    // print_path_summary_as_html asserts this before it gets here.
    maybe_owned_text name = manager->get_path_display_name(range.m_logical_loc);
    if (name.get()) {
      add_text_span(xp, "funcname", name.get(), true);
      xp.add_text(": ");
    }
  }
  text_printer pp;
  // Indices count from 0 but are shown from 1: a range over indices 2 to 4 reads "events 3-5", one
  // holding just index 2 reads "event 3".
  if (range.m_start_idx == range.m_end_idx)
    pp_printf(&pp, "event %i", int(range.m_start_idx + 1));
  else
    pp_printf(&pp, "events %i-%i", int(range.m_start_idx + 1), int(range.m_end_idx + 1));
  add_text_span(xp, "event-ids", pp_formatted_text(&pp), true);
  if (show_depths) {
    xp.add_text(" ");
    text_printer depth_pp;
    pp_printf(&depth_pp, "(depth %i)", int(range.m_stack_depth));
    add_text_span(xp, "depth", pp_formatted_text(&depth_pp), true);
  }
  xp.pop_tag("div");
}

} // namespace

// Takes over the parent and returns the new innermost frame, so the m_parent chain is the stack of
// enclosing frames. With a logical location it leaves a table, row and cell open for the ranges
// that follow, to be closed by end_html_stack_frame; without one it writes nothing and only
// records the depth.
std::unique_ptr<html_frame> begin_html_stack_frame(xml::printer &xp,
                                                   std::unique_ptr<html_frame> parent,
                                                   logical_location logical_loc,
                                                   int32_t stack_depth,
                                                   const logical_location_manager *manager) {
  if (logical_loc) {
    wox_assert(manager);
    xp.push_tag_with_class_attr("table", "stack-frame-with-margin");
    xp.push_tag("tr");
    xp.push_tag_with_class_attr("td", "interprocmargin");
    // The margin cell stays empty and shifts the frame by its padding alone. The attribute must be
    // set before the cell is popped.
    xp.set_attr("style", "padding-left: 100px");
    xp.pop_tag("td");
    xp.push_tag_with_class_attr("td", "stack-frame");
    maybe_owned_text name = manager->get_path_display_name(logical_loc);
    if (name.get()) {
      xp.push_tag_with_class_attr("div", "frame-funcname");
      xp.push_tag("span", true);
      xp.add_text(name.get());
      xp.pop_tag("span");
      xp.pop_tag("div");
    }
  }
  return std::unique_ptr<html_frame>(new html_frame{std::move(parent), logical_loc, stack_depth});
}

// Positions are relative to the shallower depth, at 100 pixels a level. From depth 1 to 3 the
// arrow runs from x 20 to x 220 in a drawing 250 wide; from 3 to 1 the ends swap. Equal depths
// give a straight line at x 20, a width of 50 and the "return" class.
void print_between_ranges_svg(xml::printer &xp, int32_t depth_from, int32_t depth_to) {
  const int32_t lowest = std::min(depth_from, depth_to);
  const int x1 = 100 * (depth_from - lowest) + 20;
  const int x2 = 100 * (depth_to - lowest) + 20;
  const int width = 100 * std::abs(depth_from - depth_to) + 50;
  text_printer pp;
  pp_printf(&pp, "<div class=\"%s\">\n",
            depth_from < depth_to ? "between-ranges-call" : "between-ranges-return");
  pp_printf(&pp, "  <svg height=\"30\" width=\"%i\">\n", width);
  pp_string(&pp, "    <defs>\n"
                 "      <marker id=\"arrowhead\" markerWidth=\"10\" markerHeight=\"7\"\n"
                 "              refX=\"0\" refY=\"3.5\" orient=\"auto\" stroke=\"#0088ce\" "
                 "fill=\"#0088ce\">\n"
                 "      <polygon points=\"0 0, 10 3.5, 0 7\"/>\n"
                 "      </marker>\n"
                 "    </defs>\n");
  pp_printf(&pp, "    <polyline points=\"%i,0 %i,10 %i,10 %i,20\"\n", x1, x1, x2, x2);
  pp_string(&pp, "              style=\"fill:none;stroke: #0088ce\"\n"
                 "              marker-end=\"url(#arrowhead)\"/>\n"
                 "  </svg>\n"
                 "</div>\n\n");
  xp.add_raw(pp_formatted_text(&pp));
}

void event_range::print_as_html(xml::printer &xp, context &ctx, cfg_edge_columns &edges,
                                html_event_hooks *hooks) {
  const location_t loc = m_initial_event.location();
  const expanded_location exploc =
      line_table ? client_expand_location_to_spelling_point(line_table, loc, aspect_caret)
                 : expanded_location{};
  const location_print_settings settings(ctx);
  if (ctx.m_source_printing.enabled) {
    const expanded_location last = line_table ? client_expand_location_to_spelling_point(
                                                    line_table, ctx.m_last_location, aspect_caret)
                                              : expanded_location{};
    if (exploc.file != last.file)
      print_span_start_html(settings, ctx, xp, exploc);
  }
  file_cache *cache = ctx.get_file_cache();
  wox_assert(cache);
  const bool real_location = loc > BUILTINS_LOCATION && get_pure_location(line_table, loc) > 1;
  // Quoting needs a location beyond the built-in ones, a file name and a line the cache can read.
  // If one is lacking, the loop below lists the events a paragraph each and leaves the edge
  // columns untouched.
  if (real_location && exploc.file && cache->read_source_line(exploc.file, exploc.line)) {
    if (hooks) {
      // The quote knows only its own label numbers, hence the shift by m_start_idx. The loop
      // further down passes idx to the hooks unshifted, as it already is a path index.
      offset_event_hooks event_hooks(*hooks, m_start_idx);
      ctx.maybe_quote_source_as_html(&m_richloc, ctx.m_source_printing, kind::path, xp, &edges,
                                     &event_hooks);
    } else {
      ctx.maybe_quote_source_as_html(&m_richloc, ctx.m_source_printing, kind::path, xp, &edges,
                                     nullptr);
    }
    return;
  }
  for (unsigned idx = m_start_idx; idx <= m_end_idx; idx++) {
    const path_event &event = m_path.event_at(idx);
    xp.push_tag("p");
    if (hooks)
      hooks->begin_event(idx);
    const location_t event_loc = event.location();
    if (event_loc > BUILTINS_LOCATION) {
      wox_assert(line_table);
      print_span_start_html(
          settings, ctx, xp,
          client_expand_location_to_spelling_point(line_table, event_loc, aspect_caret));
    }
    text_printer id_pp;
    const event_id id{int32_t(idx)};
    pp_printf(&id_pp, " %@: ", &id);
    add_text_span(xp, "event-id", pp_formatted_text(&id_pp), false);
    text_printer description_pp;
    event.write_description(description_pp);
    add_text_span(xp, "event-text", pp_formatted_text(&description_pp), false);
    if (hooks)
      hooks->end_event(idx);
    xp.pop_tag("p");
  }
}

void print_path_summary_as_html(const path_summary &summary, xml::printer &xp, context &ctx,
                                html_event_hooks *hooks, bool show_depths) {
  const logical_location_manager *manager = ctx.find_logical_location_manager();
  xp.push_tag_with_class_attr("div", "event-ranges");
  int32_t leading_column = -1;
  // The innermost open frame. It owns its callers through m_parent and has to mirror the tags
  // currently open in xp, so a frame is dropped only together with its end_html_stack_frame call.
  std::unique_ptr<html_frame> top;
  for (const auto &range_ptr : summary.get_ranges()) {
    event_range &range = *range_ptr;
    const int32_t depth = range.m_stack_depth;
    const logical_location key = range.m_logical_loc;
    // Functions are named through the client's manager.
    wox_assert(!key || manager);
    if (!top) {
      top = begin_html_stack_frame(xp, nullptr, key, depth, manager);
    } else if (top->m_stack_depth < depth) {
      // Drawn before the new frame opens, so the call arrow lands in the caller's cell, above the
      // nested table.
      print_between_ranges_svg(xp, top->m_stack_depth, depth);
      top = begin_html_stack_frame(xp, std::move(top), key, depth, manager);
    } else {
      // Saved before the loop, which replaces top while it unwinds; the arrow must start at the
      // depth that was left.
      const int32_t from_depth = top->m_stack_depth;
      // Unwinds to a frame of the same function that is no deeper than the range. With main at
      // depth 1 and foo at 2, a range back in main at 1 closes foo's frame and reuses main's. If
      // no frame matches, all are closed and a new outermost one is opened.
      while (top && !(top->m_stack_depth <= depth && top->m_logical_loc == key)) {
        end_html_stack_frame(xp, *top);
        // The move detaches the parent before the old frame is deleted, so the rest of the chain
        // survives.
        top = std::move(top->m_parent);
      }
      if (!top)
        top = begin_html_stack_frame(xp, nullptr, key, depth, manager);
      print_between_ranges_svg(xp, from_depth, depth);
    }

    xp.push_tag_with_class_attr("table", "event-range-with-margin");
    xp.push_tag("tr");
    xp.push_tag_with_class_attr("td", "event-range");
    print_range_header(xp, range, manager, show_depths);
    // Carries the column of an edge leaving the previous range into this one. A range that was
    // listed instead of quoted leaves the trailing column at -1, so the next range starts with no
    // incoming column.
    cfg_edge_columns edges{leading_column, -1};
    range.print_as_html(xp, ctx, edges, hooks);
    leading_column = edges.m_trailing_out_edge_column;
    xp.pop_tag("td");
    xp.pop_tag("tr");
    xp.pop_tag("table");
  }
  // Frames still open after the last range are closed here, before the enclosing div is popped.
  while (top) {
    end_html_stack_frame(xp, *top);
    top = std::move(top->m_parent);
  }
  xp.pop_tag("div");
}

void print_path_as_html(xml::printer &xp, const execution_path &path, context &ctx,
                        html_event_hooks *hooks, const source_quoting_policy &policy) {
  const source_quoting_policy context_policy(ctx);
  // Whether labels fit one quote is judged with the policy built from ctx; the caller's policy
  // decides only whether event links are shown. Labels are made without colour.
  const path_summary summary(context_policy, *ctx.get_reference_printer(), path, true, false,
                             policy.m_options.show_event_links);
  print_path_summary_as_html(summary, xp, ctx, hooks, ctx.m_show_path_depths);
}

} // namespace diagnostics
