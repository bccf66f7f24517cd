// An execution path whose events carry everything a structured output can
// show: threads, depths, logical locations, meanings, descriptions that
// mention other events, and optional state graphs.
#pragma once

#include "diagnostics/digraphs.h"
#include "diagnostics/event-id.h"
#include "diagnostics/paths.h"
#include "pretty-print.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Lets a test assemble an execution path by hand. add_thread and add_event append to the path's
// two vectors, and the overrides hand the stored values back to the code that renders the path.
// Everything is referred to by zero-based index: an event's thread is the number add_thread
// returned, and an event named in a description is its position in the path. The indexes go
// straight to the vectors, so they must be in range.
class flow_test_event : public diagnostics::path_event {
public:
  // One part of a description: text, or (when EVENT is not negative) the
  // id of that event, written through "%@".
  struct part {
    std::string text;
    int event = -1;
  };

  location_t m_loc = 0;
  int m_depth = 0;
  // Compared as a handle by in_same_function_p, so two events left at null count as being in the
  // same function.
  diagnostics::logical_location m_function = nullptr;
  int m_thread = 0;
  std::vector<part> m_description;
  // add_event does not take this, the function or the state graph; set them through the reference
  // it returns.
  diagnostics::event_meaning m_meaning;
  // Makes the state graph, when set.
  std::function<std::unique_ptr<diagnostics::digraphs::digraph>()> m_state_graph;

  location_t location() const override { return m_loc; }
  int32_t stack_depth() const override { return m_depth; }
  // Text goes through pp_string, so a percent sign in it stays literal. An event part holds a
  // zero-based index but prints one higher: 0 comes out as "(1)".
  void write_description(text_printer &pp) const override {
    for (const part &p : m_description) {
      if (p.event < 0) {
        pp_string(&pp, p.text.c_str());
      } else {
        diagnostics::event_id id(p.event);
        pp_printf(&pp, "%@", &id);
      }
    }
  }
  diagnostics::logical_location get_logical_location() const override { return m_function; }
  diagnostics::event_meaning meaning() const override { return m_meaning; }
  bool links_to_next_p() const override { return false; }
  int32_t thread_index() const override { return m_thread; }
  // Calls the stored function anew each time and gives the caller the graph it returns; the flag
  // is ignored.
  std::unique_ptr<diagnostics::digraphs::digraph> make_state_graph(bool) const override {
    return m_state_graph ? m_state_graph() : nullptr;
  }
};

class flow_test_thread : public diagnostics::path_thread {
public:
  explicit flow_test_thread(std::string name) : m_name(std::move(name)) {}
  // The text is borrowed from m_name, so it must not be used after this thread is gone.
  maybe_owned_text name() const override { return maybe_owned_text::borrowed(m_name.c_str()); }

private:
  std::string m_name;
};

class flow_test_path : public diagnostics::execution_path {
public:
  explicit flow_test_path(const diagnostics::logical_location_manager &manager)
      : execution_path(manager) {}

  unsigned num_events() const override { return unsigned(m_events.size()); }
  const diagnostics::path_event &event_at(unsigned idx) const override { return *m_events[idx]; }
  unsigned num_event_threads() const override { return unsigned(m_threads.size()); }
  const diagnostics::path_thread &thread_at(unsigned idx) const override { return *m_threads[idx]; }
  bool in_same_function_p(unsigned a, unsigned b) const override {
    return m_events[a]->m_function == m_events[b]->m_function;
  }

  int add_thread(std::string name) {
    m_threads.push_back(std::make_unique<flow_test_thread>(std::move(name)));
    return int(m_threads.size() - 1);
  }
  // The reference stays good while more events are added, because the vector holds pointers and
  // moves those, not the events.
  flow_test_event &add_event(location_t loc, int thread, int depth,
                             std::vector<flow_test_event::part> description) {
    auto event = std::make_unique<flow_test_event>();
    event->m_loc = loc;
    event->m_thread = thread;
    event->m_depth = depth;
    event->m_description = std::move(description);
    m_events.push_back(std::move(event));
    return *m_events.back();
  }

private:
  std::vector<std::unique_ptr<flow_test_event>> m_events;
  std::vector<std::unique_ptr<flow_test_thread>> m_threads;
};
