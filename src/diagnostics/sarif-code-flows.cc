// Execution paths as SARIF code flows, built in two passes so that event
// descriptions can link to any event of the path.
#include "diagnostics/digraphs.h"
#include "diagnostics/paths.h"
#include "diagnostics/sarif-builder.h"
#include "pretty-print.h"
#include "wox-assert.h"

#include <cstdio>

namespace diagnostics {

// Turns an execution path into a SARIF code flow holding one thread flow for each thread that has
// events, and one location per event. make_code_flow first walks the events in order to create
// empty location objects, which fixes their indices, then walks them again to fill each one in.
// That order matters because a description written in the second pass may link to a later event,
// and make_sarif_url_for_event needs that event's location object to exist. The code flow keeps
// lookups by thread index and by event index, which both passes share.
sarif_thread_flow::sarif_thread_flow(sarif_code_flow &parent, const path_thread &thread,
                                     unsigned index)
    : m_parent(parent), m_index(index) {
  maybe_owned_text name = thread.name();
  set_string("id", name.get() ? name.get() : "");
  m_locations_arr = new json::array();
  set("locations", m_locations_arr);
}

sarif_thread_flow_location &sarif_thread_flow::append_location() {
  // The length is read before the append, so the index equals the slot the object is about to
  // take: 0 for the first location.
  auto *tfl = new sarif_thread_flow_location(*this, unsigned(m_locations_arr->length()));
  m_locations_arr->append(tfl);
  // The code flow looks locations up by event index across all threads, so this method has to be
  // called once per event, in path order.
  m_parent.add_location(*tfl);
  return *tfl;
}

sarif_code_flow::sarif_code_flow(sarif_result &parent, unsigned index)
    : m_parent(parent), m_index(index) {
  m_thread_flows_arr = new json::array();
  set("threadFlows", m_thread_flows_arr);
}

// Finds or creates the flow of a thread. A new flow is numbered by first appearance, not by thread
// index: events on threads 5, 2, 5 use flows 0, 1, 0.
sarif_thread_flow &sarif_code_flow::thread_flow_for_thread(const path_thread &thread,
                                                           int thread_index) {
  // The two values a hash table of threads would reserve stay refused.
  wox_assert(thread_index != -1 && thread_index != -2);
  auto found = m_thread_idx_map.find(thread_index);
  if (found != m_thread_idx_map.end())
    return *found->second;
  auto *flow = new sarif_thread_flow(*this, thread, unsigned(m_thread_flows_arr->length()));
  m_thread_idx_map.emplace(thread_index, flow);
  m_thread_flows_arr->append(flow);
  return *flow;
}

// Unlike thread_flow_for_thread, this never creates a flow: asking for a thread that has not been
// seen fails the assertion.
sarif_thread_flow &sarif_code_flow::get_thread_flow(int thread_index) const {
  auto found = m_thread_idx_map.find(thread_index);
  wox_assert(found != m_thread_idx_map.end());
  return *found->second;
}

sarif_thread_flow_location &sarif_code_flow::get_thread_flow_loc_obj(int event_index) const {
  wox_assert(event_index >= 0 && size_t(event_index) < m_all_tfl_objs.size());
  wox_assert(m_all_tfl_objs[size_t(event_index)]);
  return *m_all_tfl_objs[size_t(event_index)];
}

// Returns a string allocated by asprintf that the caller must free, or null when there is no flow
// or formatting fails. An event index of -1 is refused even without a flow.
char *make_sarif_url_for_event(const sarif_code_flow *flow, int event_index) {
  wox_assert(event_index != -1);
  if (!flow)
    return nullptr;
  const sarif_thread_flow_location &tfl = flow->get_thread_flow_loc_obj(event_index);
  char *url = nullptr;
  // With events on threads 0, 0, 1, event 2 is the first location of the second flow, so its link
  // ends in threadFlows/1/locations/0.
  if (asprintf(&url, "sarif:/runs/%i/results/%i/codeFlows/%i/threadFlows/%i/locations/%i", 0,
               flow->get_parent().get_index(), int(flow->get_index()),
               int(tfl.get_parent().get_index()), int(tfl.get_index())) < 0)
    return nullptr;
  return url;
}

std::unique_ptr<sarif_code_flow> sarif_builder::make_code_flow(sarif_result &result, unsigned index,
                                                               const execution_path &path) {
  auto flow = std::make_unique<sarif_code_flow>(result, index);
  for (unsigned i = 0; i < path.num_events(); i++) {
    int thread_index = path.event_at(i).thread_index();
    flow->thread_flow_for_thread(path.thread_at(unsigned(thread_index)), thread_index)
        .append_location();
  }
  // Set only once every event has its location object.
  m_current_code_flow = flow.get();
  for (unsigned i = 0; i < path.num_events(); i++)
    fill_thread_flow_location(result, flow->get_thread_flow_loc_obj(int(i)), path.event_at(i), i);
  // Cleared before ownership passes to the caller, so the builder keeps no pointer to a flow it
  // does not control.
  m_current_code_flow = nullptr;
  return flow;
}

void sarif_builder::fill_thread_flow_location(sarif_result &result, sarif_thread_flow_location &tfl,
                                              const path_event &event, unsigned event_index) {
  event.before_output(*this, tfl);
  if (m_options.m_state_graph)
    if (std::unique_ptr<digraphs::digraph> graph = event.make_state_graph(true))
      tfl.get_or_create_properties().set("wox/diagnostics/paths/event/state_graph",
                                         make_sarif_graph_object(*graph, this, &result));
  tfl.set("location", make_location_for_event(result, event, sarif_artifact_role::traced_file));
  if (auto kinds = make_event_kinds_array(event.meaning()))
    tfl.set("kinds", std::move(kinds));
  tfl.set_integer("nestingLevel", event.stack_depth());
  // Event indices start at 0 but the written order starts at 1, so event 0 gets 1.
  tfl.set_integer("executionOrder", int64_t(event_index) + 1);
}

std::unique_ptr<sarif_location> sarif_builder::make_location_for_event(sarif_location_manager &mgr,
                                                                       const path_event &event,
                                                                       sarif_artifact_role role) {
  auto location = std::make_unique<sarif_location>();
  location_t where = event.location();
  // When no physical location can be made, the property is left out and the message is still
  // written.
  if (auto physical = make_physical_location(where, role, 0, nullptr))
    location->set("physicalLocation", std::move(physical));
  set_any_logical_locs_arr(*location, event.get_logical_location());
  // A clone keeps the SARIF token printer, so event ids become links.
  std::unique_ptr<text_printer> pp(get_printer().clone());
  event.write_description(*pp);
  location->set("message", make_message_for_text(pp_formatted_text(pp.get())));
  queue_include_relationship(mgr, *location, where);
  return location;
}

std::unique_ptr<json::array> sarif_builder::make_event_kinds_array(const event_meaning &meaning) {
  const char *texts[] = {maybe_get_verb_str(meaning.m_verb), maybe_get_noun_str(meaning.m_noun),
                         maybe_get_property_str(meaning.m_property)};
  // Created on the first text found, so a meaning with no verb, noun or property gives null and
  // the caller omits "kinds" instead of writing an empty array.
  std::unique_ptr<json::array> kinds;
  for (const char *text : texts)
    if (text) {
      if (!kinds)
        kinds = std::make_unique<json::array>();
      kinds->append_string(text);
    }
  return kinds;
}

} // namespace diagnostics
