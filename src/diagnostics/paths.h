// Execution paths of diagnostics: the interfaces a client implements to
// explain how the program under analysis reaches a problem, the meaning of
// each event for machine consumers, and what the HTML printers of quotes
// and paths need of the writer that decorates each event.
#pragma once

#include "diagnostics/client-data-hooks.h"
#include "diagnostics/event-id.h"
#include "libpreproc/include/line-map.h"
#include "maybe-owned-text.h"
#include "pretty-print-markup.h"

#include <cstdint>
#include <memory>

class text_printer;
namespace json {
class object;
}

namespace diagnostics {

class sarif_builder;
namespace digraphs {
class digraph;
}

// What an event means, for machine consumers; 0 in each part means "not
// given".
struct event_meaning {
  enum class verb : int32_t {
    unknown = 0,
    acquire,
    release,
    enter,
    exit,
    call,
    return_,
    branch,
    danger,
    throw_,
    catch_,
    unwind,
    setjmp_,
    longjmp_,
  };
  enum class noun : int32_t { unknown = 0, taint, sensitive, function, lock, memory, resource };
  enum class property : int32_t { unknown = 0, true_, false_ };

  void dump(text_printer &pp) const;

  verb m_verb = verb::unknown;
  noun m_noun = noun::unknown;
  property m_property = property::unknown;
};

// The texts of the three vocabularies; null for "not given".
const char *maybe_get_verb_str(event_meaning::verb v);
const char *maybe_get_noun_str(event_meaning::noun n);
const char *maybe_get_property_str(event_meaning::property p);

class path_thread {
public:
  virtual ~path_thread() {}
  virtual maybe_owned_text name() const = 0;
};

class path_event {
public:
  virtual ~path_event() {}
  virtual location_t location() const = 0;
  virtual int32_t stack_depth() const = 0;
  virtual void write_description(text_printer &pp) const = 0;
  // The function the event happens in, or null.
  virtual logical_location get_logical_location() const = 0;
  virtual event_meaning meaning() const = 0;
  // Whether a control-flow edge leads to the next event of the path.
  virtual bool links_to_next_p() const = 0;
  virtual int32_t thread_index() const = 0;
  // Lets the client add properties to the event's SARIF location.
  virtual void before_output(sarif_builder &, json::object &) const {}
  virtual std::unique_ptr<digraphs::digraph> make_state_graph(bool) const;

  // The description as an owned text, written by an uncoloured clone of
  // REF_PP.
  maybe_owned_text get_description_text(const text_printer &ref_pp) const;
};

class execution_path {
public:
  explicit execution_path(const logical_location_manager &manager) : m_manager(manager) {}
  virtual ~execution_path() {}
  virtual unsigned num_events() const = 0;
  virtual const path_event &event_at(unsigned idx) const = 0;
  virtual unsigned num_event_threads() const = 0;
  virtual const path_thread &thread_at(unsigned idx) const = 0;
  virtual bool in_same_function_p(unsigned event_a, unsigned event_b) const = 0;

  const logical_location_manager &get_logical_location_manager() const { return m_manager; }
  // Whether the events leave the first function or change stack depth.
  bool interprocedural_p() const;
  // A note "debug path" at the unknown location carrying this path.
  void debug() const;

private:
  const logical_location_manager &m_manager;
};

// What "%e" takes to print an event's description inside a message.
class event_description_element : public pp_element {
public:
  explicit event_description_element(const path_event &event) : m_event(event) {}
  void add_to_token_list(markup_context &ctxt) override;

private:
  const path_event &m_event;
};

// Wraps the markup of each event of a path in the HTML report; the report
// writer implements it. The calls come in pairs, one pair per event, and
// are given the event's index: the quote passes its label's range index,
// which the path printer turns into the event id.
class html_event_hooks {
public:
  virtual ~html_event_hooks() = default;
  virtual void begin_event(unsigned event_idx) = 0;
  virtual void end_event(unsigned event_idx) = 0;
};

} // namespace diagnostics
