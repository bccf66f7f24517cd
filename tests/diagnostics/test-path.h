// An execution path built by a test or a probe script: events with their
// location, depth, function, thread, edge and meaning, functions named
// through a logical-location manager that the context can also find.
#pragma once

#include "diagnostics/client-data-hooks.h"
#include "diagnostics/paths.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// A function of a test path; a null name is one the manager cannot name.
struct test_function {
  const char *name;
};

// Names functions for the path code. Its logical locations are addresses of test_function objects,
// so the short, full and decorated names can share one lookup.
class test_location_manager : public diagnostics::logical_location_manager {
public:
  void dump(FILE *, int) const override {}
  maybe_owned_text get_short_name(diagnostics::logical_location loc) const override {
    return get_path_display_name(loc);
  }
  maybe_owned_text get_full_name(diagnostics::logical_location loc) const override {
    return get_path_display_name(loc);
  }
  maybe_owned_text get_decorated_name(diagnostics::logical_location loc) const override {
    return get_path_display_name(loc);
  }
  diagnostics::logical_location_kind
  get_location_kind(diagnostics::logical_location) const override {
    return diagnostics::logical_location_kind::function;
  }
  // Owned copies, so that callers' freeing is exercised.
  maybe_owned_text get_path_display_name(diagnostics::logical_location loc) const override {
    // Needs a non-null location made from a test_function that is still alive. A null name inside
    // it is fine and gives an empty result.
    const char *name = static_cast<const test_function *>(loc)->name;
    return name ? maybe_owned_text::owned(strdup_or_die(name)) : maybe_owned_text();
  }
  // Functions here are not nested in anything, so there is no parent to walk to.
  diagnostics::logical_location get_parent_location(diagnostics::logical_location) const override {
    return nullptr;
  }
};

// Hands the context the manager, and nothing else.
class test_client_data_hooks : public diagnostics::client_data_hooks {
public:
  // Keeps a reference to the manager, so the manager has to outlive the hooks.
  explicit test_client_data_hooks(const test_location_manager &manager) : m_manager(manager) {}
  const diagnostics::client_version_info *get_tool_info() const override { return nullptr; }
  const diagnostics::logical_location_manager *find_logical_location_manager() const override {
    return &m_manager;
  }
  diagnostics::logical_location get_current_logical_location() const override { return nullptr; }
  const char *get_source_language(const char *) const override { return nullptr; }
  void add_invocation_properties(json::object &) const override {}

private:
  const test_location_manager &m_manager;
};

// One step of a path, with its answers fixed at construction. The function is held by pointer, so
// it must outlive the event.
class test_event : public diagnostics::path_event {
public:
  // DESCRIPTION is a format using only "%<", "%>" and "%%".
  test_event(location_t loc, int depth, const test_function *function, int thread,
             std::string description, bool links = false,
             diagnostics::event_meaning::verb verb = diagnostics::event_meaning::verb::unknown)
      : m_loc(loc), m_depth(depth), m_function(function), m_thread(thread),
        m_description(std::move(description)), m_links(links), m_verb(verb) {}

  location_t location() const override { return m_loc; }
  int32_t stack_depth() const override { return m_depth; }
  // The description itself is the format and no arguments follow it, so a directive that takes one
  // would read an argument that is not there.
  void write_description(text_printer &pp) const override { pp_printf(&pp, m_description.c_str()); }
  diagnostics::logical_location get_logical_location() const override { return m_function; }
  // Sets the verb alone; the other parts of the meaning keep their defaults.
  diagnostics::event_meaning meaning() const override {
    diagnostics::event_meaning meaning;
    meaning.m_verb = m_verb;
    return meaning;
  }
  bool links_to_next_p() const override { return m_links; }
  int32_t thread_index() const override { return m_thread; }

private:
  location_t m_loc;
  int m_depth;
  const test_function *m_function;
  int m_thread;
  std::string m_description;
  bool m_links;
  diagnostics::event_meaning::verb m_verb;
};

class test_thread : public diagnostics::path_thread {
public:
  explicit test_thread(std::string name) : m_name(std::move(name)) {}
  // Borrowed from m_name, so the text is good while the thread object lives and the caller frees
  // nothing.
  maybe_owned_text name() const override { return maybe_owned_text::borrowed(m_name.c_str()); }

private:
  std::string m_name;
};

class test_path : public diagnostics::execution_path {
public:
  explicit test_path(const test_location_manager &manager) : execution_path(manager) {}

  unsigned num_events() const override { return unsigned(m_events.size()); }
  // No range check is made: idx must be below num_events().
  const diagnostics::path_event &event_at(unsigned idx) const override { return *m_events[idx]; }
  unsigned num_event_threads() const override { return unsigned(m_threads.size()); }
  const diagnostics::path_thread &thread_at(unsigned idx) const override { return *m_threads[idx]; }
  // Compares the addresses of the functions, not their names: two test_function objects both
  // called "f" count as different, and two events with a null function count as the same.
  bool in_same_function_p(unsigned a, unsigned b) const override {
    return m_events[a]->get_logical_location() == m_events[b]->get_logical_location();
  }

  // The index of thread NAME, added on first use.
  int thread(const std::string &name) {
    // The position of the name is also the thread's index: names and threads are appended
    // together, so both vectors stay in step. With "main" and then "worker" added, asking for
    // "worker" again gives 1.
    for (unsigned i = 0; i < m_thread_names.size(); i++)
      if (m_thread_names[i] == name)
        return int(i);
    m_thread_names.push_back(name);
    m_threads.push_back(std::make_unique<test_thread>(name));
    return int(m_threads.size() - 1);
  }
  // Takes ownership and returns the stored event. The reference survives later additions, because
  // growing the vector moves the pointers and not the events.
  test_event &add(std::unique_ptr<test_event> event) {
    m_events.push_back(std::move(event));
    return *m_events.back();
  }
  // An event of the first thread.
  test_event &add(location_t loc, int depth, const test_function *function, std::string description,
                  bool links = false) {
    // Creates the thread on first use. It gets index 0 if no other thread was added before it.
    const int main_thread = thread("main");
    return add(std::make_unique<test_event>(loc, depth, function, main_thread,
                                            std::move(description), links));
  }

private:
  std::vector<std::unique_ptr<test_event>> m_events;
  std::vector<std::unique_ptr<test_thread>> m_threads;
  std::vector<std::string> m_thread_names;
};
