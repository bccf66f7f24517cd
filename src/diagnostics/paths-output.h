// Execution paths grouped into event ranges (runs of events of one thread,
// function and depth whose labels fit one source quote), and printed as
// text swimlanes or as nested HTML.
#pragma once

#include "diagnostics/paths.h"
#include "diagnostics/source-printing.h"
#include "libpreproc/include/rich-location.h"

#include <map>
#include <memory>
#include <vector>

class text_printer;
namespace xml {
class printer;
}

namespace diagnostics {

class event_range;
class text_sink;
class thread_summary;

// Which labels of one source line within a range carry control-flow edges,
// and the columns of its leftmost and rightmost label.
struct line_label_info {
  explicit line_label_info(int line) : m_line(line) {}
  void widen(int column) {
    m_min_label_column = std::min(m_min_label_column, column);
    m_max_label_column = std::max(m_max_label_column, column);
  }

  int m_line;
  bool m_has_in_edge = false;
  bool m_has_out_edge = false;
  int m_min_label_column = INT_MAX;
  int m_max_label_column = INT_MIN;
};

class event_range_label;

class event_range_edge_effects : public label_edge_effects {
public:
  explicit event_range_edge_effects(const event_range_label &label) : m_label(label) {}
  bool has_incoming_edge_p(unsigned range_idx) const override;
  bool has_outgoing_edge_p(unsigned range_idx) const override;

private:
  const event_range_label &m_label;
};

// The labels of a range's events: "(N) " and the description.
class event_range_label : public location_label {
public:
  event_range_label(const execution_path &path, const text_printer &ref_pp, unsigned start_idx,
                    bool colorize, bool allow_emojis)
      : m_path(path), m_ref_pp(ref_pp), m_start_idx(start_idx), m_effects(*this),
        m_colorize(colorize), m_allow_emojis(allow_emojis) {}

  maybe_owned_text text_for_range(unsigned range_idx) const override;
  const label_edge_effects *effects_for_range(unsigned) const override { return &m_effects; }

  const execution_path &get_path() const { return m_path; }
  unsigned get_start_idx() const { return m_start_idx; }

private:
  const execution_path &m_path;
  const text_printer &m_ref_pp;
  unsigned m_start_idx;
  event_range_edge_effects m_effects;
  bool m_colorize;
  bool m_allow_emojis;
};

// Whether an event at COLUMN of the line recorded in INFO, with an edge
// coming in (IN_EDGE) and going out (OUT_EDGE), keeps the line's edges
// drawable: edges enter at the leftmost label from an earlier line and
// leave from the rightmost one.
bool can_add_label_for_event_p(const line_label_info &info, const path_event *prev_event, int line,
                               int column, bool in_edge, bool out_edge);

class event_range {
public:
  event_range(const execution_path &path, unsigned start_idx, const path_event &initial_event,
              thread_summary &thread, const text_printer &ref_pp, bool colorize, bool allow_emojis,
              bool show_event_links);
  event_range(const event_range &) = delete;
  event_range &operator=(const event_range &) = delete;

  // Extends the range by event IDX when it can join.
  bool maybe_add_event(const source_quoting_policy &policy, unsigned idx,
                       bool check_rich_locations);

  void print_as_text(text_printer &pp, text_sink &sink, cfg_edge_columns &edges);
  void print_as_html(xml::printer &xp, context &ctx, cfg_edge_columns &edges,
                     html_event_hooks *hooks);

  const execution_path &m_path;
  const path_event &m_initial_event;
  logical_location m_logical_loc;
  int32_t m_stack_depth;
  unsigned m_start_idx;
  unsigned m_end_idx;
  event_range_label m_label;
  rich_location m_richloc;
  int32_t m_thread_id;
  thread_summary &m_thread;
  std::map<int, line_label_info> m_line_labels;
  bool m_show_event_links;

private:
  friend class path_summary;
  line_label_info &line_info(int line);
  void note_label(int line, int column, bool in_edge, bool out_edge);
};

class thread_summary {
public:
  thread_summary(const path_thread &thread, unsigned swimlane_idx)
      : m_name(thread.name()), m_swimlane_idx(swimlane_idx) {}

  const char *get_name() const { return m_name.get(); }
  unsigned get_swimlane_index() const { return m_swimlane_idx; }
  const std::vector<event_range *> &get_ranges() const { return m_event_ranges; }

  // Whether the ranges leave the first range's function or depth.
  bool interprocedural_p(const execution_path &path) const;

private:
  friend class path_summary;

  maybe_owned_text m_name;
  unsigned m_swimlane_idx;
  std::vector<event_range *> m_event_ranges;
  const path_event *m_last_event = nullptr;
};

class path_summary {
public:
  path_summary(const source_quoting_policy &policy, const text_printer &ref_pp,
               const execution_path &path, bool check_rich_locations, bool colorize,
               bool show_event_links);

  unsigned get_num_ranges() const { return unsigned(m_ranges.size()); }
  const std::vector<std::unique_ptr<event_range>> &get_ranges() const { return m_ranges; }
  const std::vector<std::unique_ptr<thread_summary>> &get_threads() const {
    return m_per_thread_summary;
  }
  const logical_location_manager &get_logical_location_manager() const { return m_manager; }
  const execution_path &get_path() const { return m_path; }

private:
  thread_summary &get_or_create_thread_summary(const execution_path &path, int32_t thread_idx);

  const execution_path &m_path;
  const logical_location_manager &m_manager;
  std::vector<std::unique_ptr<event_range>> m_ranges;
  std::vector<std::unique_ptr<thread_summary>> m_per_thread_summary;
  std::map<int32_t, thread_summary *> m_thread_id_to_events;
};

// Every range as swimlanes on SINK's printer.
void print_path_summary_as_text(const path_summary &summary, text_sink &sink, bool show_depths);

// One level of the stack of function frames while a path is written as
// HTML; a frame with a key has opened a "table", "tr" and "td".
struct html_frame {
  std::unique_ptr<html_frame> m_parent;
  logical_location m_logical_loc;
  int32_t m_stack_depth;
};

std::unique_ptr<html_frame> begin_html_stack_frame(xml::printer &xp,
                                                   std::unique_ptr<html_frame> parent,
                                                   logical_location logical_loc,
                                                   int32_t stack_depth,
                                                   const logical_location_manager *manager);
void print_between_ranges_svg(xml::printer &xp, int32_t depth_from, int32_t depth_to);
void print_path_summary_as_html(const path_summary &summary, xml::printer &xp, context &ctx,
                                html_event_hooks *hooks, bool show_depths);
void print_path_as_html(xml::printer &xp, const execution_path &path, context &ctx,
                        html_event_hooks *hooks, const source_quoting_policy &policy);

} // namespace diagnostics
