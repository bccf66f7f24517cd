// The SARIF log builder and its object classes: one builder per SARIF sink
// gathers the results, rules, artifacts and invocation of one run and
// assembles the log when the sink is flushed.
#pragma once

#include "diagnostics/client-data-hooks.h"
#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/sarif-options.h"
#include "hash-set.h"
#include "json.h"
#include "ordered-hash-map.h"
#include "pretty-print-format-impl.h"
#include "sbitmap.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class fixit_hint;

namespace diagnostics {

class execution_path;
class path_event;
class path_thread;
struct event_meaning;
class sarif_code_flow;

namespace digraphs {
class digraph;
class digraph_node;
class digraph_edge;
} // namespace digraphs

class diagram;
class sarif_builder;
class sarif_location;
class sarif_sink_buffer;

// How the finished log reaches a stream.
class sarif_serialization_format {
public:
  virtual ~sarif_serialization_format() {}
  // Returns 0, or the error number of the first write that failed.
  virtual int write(FILE *out, const json::value &top) = 0;
  virtual void dump(FILE *out, int indent) const = 0;
};

class sarif_serialization_format_json : public sarif_serialization_format {
public:
  explicit sarif_serialization_format_json(bool formatted) : m_formatted(formatted) {}
  int write(FILE *out, const json::value &top) override;
  void dump(FILE *out, int indent) const override;

private:
  bool m_formatted;
};

class sarif_properties_object : public json::object {};

class sarif_json_object_base : public json::object {
public:
  // "properties", made where it is first asked for.
  sarif_properties_object &get_or_create_properties();
  // Deep copies of BAG's properties into "properties"; nothing for null.
  void set_properties_from_bag(const json::object *bag);
};

// Plain SARIF objects: their keys are all they have.
class sarif_log : public sarif_json_object_base {};
class sarif_run : public sarif_json_object_base {};
class sarif_tool : public sarif_json_object_base {};
class sarif_tool_component : public sarif_json_object_base {};
class sarif_reporting_descriptor : public sarif_json_object_base {};
class sarif_reporting_descriptor_reference : public sarif_json_object_base {};
class sarif_tool_component_reference : public sarif_json_object_base {};
class sarif_artifact_location : public sarif_json_object_base {};
class sarif_physical_location : public sarif_json_object_base {};
class sarif_region : public sarif_json_object_base {};
class sarif_artifact_content : public sarif_json_object_base {};
class sarif_message : public sarif_json_object_base {};
class sarif_multiformat_message_string : public sarif_json_object_base {};
class sarif_logical_location : public sarif_json_object_base {};
class sarif_fix : public sarif_json_object_base {};
class sarif_artifact_change : public sarif_json_object_base {};
class sarif_replacement : public sarif_json_object_base {};
class sarif_graph : public sarif_json_object_base {};
class sarif_node : public sarif_json_object_base {};
class sarif_edge : public sarif_json_object_base {};

// A json::array holding each value once, found through an ordered index.
class sarif_array_of_unique : public json::array {
public:
  unsigned insert_unique(std::unique_ptr<json::value> v);

private:
  struct compare_values {
    bool operator()(const json::value *a, const json::value *b) const;
  };
  std::map<const json::value *, unsigned, compare_values> m_index;
};

enum class location_relationship_kind : unsigned { includes = 0, is_included_by = 1, relevant = 2 };

// A bitmap of N_BITS bits, all clear, freed with its holder.
class owned_sbitmap {
public:
  explicit owned_sbitmap(unsigned n_bits);
  ~owned_sbitmap() { free(m_map); }
  owned_sbitmap(const owned_sbitmap &) = delete;
  owned_sbitmap &operator=(const owned_sbitmap &) = delete;
  sbitmap get() const { return m_map; }

private:
  sbitmap m_map;
};

class sarif_location_manager;

class sarif_location_relationship : public sarif_json_object_base {
public:
  sarif_location_relationship(sarif_location &target, sarif_location_manager &mgr);
  long get_target_id() const;
  void lazily_add_kind(location_relationship_kind kind);

private:
  owned_sbitmap m_kinds{3};
};

class sarif_location : public sarif_json_object_base {
public:
  long get_id() const;
  unsigned ensure_id(sarif_location_manager &mgr);
  void relate_to(sarif_location &target, location_relationship_kind kind,
                 sarif_location_manager &mgr);

private:
  json::array &lazily_add_relationships_array();
  sarif_location_relationship &lazily_add_relationship_object(sarif_location &target,
                                                              sarif_location_manager &mgr);

  std::map<const sarif_location *, sarif_location_relationship *> m_relationships_map;
};

// Owner of related locations: results and internal-error notifications.
class sarif_location_manager : public sarif_json_object_base {
public:
  enum class worklist_kind : unsigned { include_site = 0, unlabelled_range = 1 };
  struct worklist_item {
    sarif_location *m_location;
    worklist_kind m_kind;
    location_t m_where;
  };

  virtual void add_related_location(std::unique_ptr<sarif_location> loc, sarif_builder &builder);
  void queue_relationship_work(sarif_location &loc, worklist_kind kind, location_t where);
  // Work is only queued while objects are made, so the work of an object
  // that is then not kept is what was queued since the mark taken before
  // it was made: it must be taken back, for it names the object's
  // locations.
  size_t worklist_mark() const { return m_worklist.size(); }
  void withdraw_work_since(size_t mark);
  void drain_worklist(sarif_builder &builder);
  // Gives the related locations of notes and diagrams made so far the ids
  // they lack; the worklist's ids come first when it is drained.
  void identify_nested_locations();
  void add_nested_diagnostic_location(const diagnostic_record &diagnostic, sarif_builder &builder);
  void add_diagram_location(const diagram &diag, sarif_builder &builder);
  unsigned allocate_location_id() { return m_next_location_id++; }

private:
  void process_worklist_item(sarif_builder &builder, const worklist_item &item);
  sarif_location &get_or_make_worklist_location(std::map<location_t, sarif_location *> &map,
                                                location_t where, sarif_builder &builder);

  json::array *m_related_locations = nullptr;
  unsigned m_next_location_id = 0;
  std::deque<worklist_item> m_worklist;
  std::map<location_t, sarif_location *> m_included_from_locations;
  std::map<location_t, sarif_location *> m_unlabelled_secondary_locations;
  // The related locations of notes and diagrams, owned by the
  // related-locations array: they get their ids when the worklist is
  // drained.
  std::vector<sarif_location *> m_nested_locations;
};

class sarif_result : public sarif_location_manager {
public:
  explicit sarif_result(int index) : m_index(index) {}
  int get_index() const { return m_index; }

private:
  int m_index;
};

class sarif_ice_notification : public sarif_location_manager {
public:
  void add_related_location(std::unique_ptr<sarif_location> loc, sarif_builder &builder) override;
};

class sarif_invocation : public sarif_json_object_base {
public:
  sarif_invocation(sarif_builder &builder, char *const *original_argv);
  void add_notification_for_ice(const diagnostic_record &diagnostic, sarif_builder &builder,
                                std::unique_ptr<json::object> backtrace);
  void prepare_to_flush(sarif_builder &builder);

private:
  std::unique_ptr<json::array> m_notifications_arr = std::make_unique<json::array>();
  bool m_success = true;
};

enum class sarif_artifact_role : unsigned {
  analysis_target = 0,
  debug_output_file = 1,
  result_file = 2,
  scanned_file = 3,
  traced_file = 4,
};

class sarif_artifact : public sarif_json_object_base {
public:
  // The artifact keeps its own copy of the name: the builder's table is
  // keyed by it, and a client's buffer may change or go.
  explicit sarif_artifact(const char *filename) : m_filename(filename) {}
  const char *get_filename() const { return m_filename.c_str(); }
  void note_role(sarif_artifact_role role, bool embed_contents);
  bool embed_contents_p() const { return m_embed_contents; }
  void add_contents(sarif_builder &builder);
  void write_roles();

private:
  const std::string m_filename;
  owned_sbitmap m_roles{5};
  bool m_embed_contents = false;
};

class sarif_token_printer : public token_printer {
public:
  explicit sarif_token_printer(sarif_builder &builder) : m_builder(builder) {}
  void print_tokens(text_printer *pp, const pp_token_list &tokens) override;

private:
  sarif_builder &m_builder;
};

// The text of LABEL_TEXT with "{" and "}" doubled, set as KEY of OBJ.
void set_brace_escaped_string(json::object &obj, const char *key, const char *text);

// The frame callback of internal-error backtraces; DATA points at a
// json::array of frames.
int sarif_backtrace_frame_callback(void *data, uintptr_t pc, const char *filename, int lineno,
                                   const char *function);

// Code flows: one thread flow per thread with events, in order of first
// appearance; one thread flow location per event, all made before any is
// filled so that descriptions can link to later events.
class sarif_thread_flow;

class sarif_thread_flow_location : public sarif_json_object_base {
public:
  sarif_thread_flow_location(sarif_thread_flow &parent, unsigned index)
      : m_parent(parent), m_index(index) {}
  sarif_thread_flow &get_parent() const { return m_parent; }
  unsigned get_index() const { return m_index; }

private:
  sarif_thread_flow &m_parent;
  unsigned m_index;
};

class sarif_thread_flow : public sarif_json_object_base {
public:
  sarif_thread_flow(sarif_code_flow &parent, const path_thread &thread, unsigned index);
  sarif_thread_flow_location &append_location();
  unsigned get_index() const { return m_index; }

private:
  sarif_code_flow &m_parent;
  json::array *m_locations_arr;
  unsigned m_index;
};

class sarif_code_flow : public sarif_json_object_base {
public:
  sarif_code_flow(sarif_result &parent, unsigned index);
  sarif_result &get_parent() const { return m_parent; }
  unsigned get_index() const { return m_index; }
  sarif_thread_flow &thread_flow_for_thread(const path_thread &thread, int thread_index);
  sarif_thread_flow &get_thread_flow(int thread_index) const;
  void add_location(sarif_thread_flow_location &tfl) { m_all_tfl_objs.push_back(&tfl); }
  sarif_thread_flow_location &get_thread_flow_loc_obj(int event_index) const;

private:
  sarif_result &m_parent;
  unsigned m_index;
  std::map<int, sarif_thread_flow *> m_thread_idx_map;
  std::vector<sarif_thread_flow_location *> m_all_tfl_objs;
  json::array *m_thread_flows_arr;
};

// "sarif:/runs/0/results/R/codeFlows/C/threadFlows/T/locations/L" for event
// EVENT_INDEX of FLOW; null without a flow.
char *make_sarif_url_for_event(const sarif_code_flow *flow, int event_index);

// Graphs as SARIF graph objects. Without a builder, descriptions, labels
// and locations are left out: that is the graph model's own JSON form.
// A graph's nodes, and its edges, get ids that stay apart once written
// (sarif_graph_ids); a node or edge converted on its own, with no IDS,
// keeps its id.
class sarif_graph_ids;
std::unique_ptr<sarif_graph> make_sarif_graph_object(const digraphs::digraph &g,
                                                     sarif_builder *builder,
                                                     sarif_location_manager *mgr);
std::unique_ptr<sarif_node> make_sarif_node_object(const digraphs::digraph_node &n,
                                                   sarif_builder *builder,
                                                   sarif_location_manager *mgr,
                                                   sarif_graph_ids *ids = nullptr);
std::unique_ptr<sarif_edge> make_sarif_edge_object(const digraphs::digraph_edge &e,
                                                   sarif_builder *builder,
                                                   sarif_graph_ids *ids = nullptr);
void set_graph_property(json::object &obj, const char *name, sarif_builder &builder,
                        sarif_location_manager *mgr, const digraphs::digraph &g);

// "%04i-%02i-%02iT%02i:%02i:%02iZ" of the current UTC time.
std::unique_ptr<json::string> make_utc_timestamp();

class sarif_builder {
public:
  sarif_builder(context &ctx, text_printer &printer, line_map_table *line_maps,
                std::unique_ptr<sarif_serialization_format> serialization,
                const sarif_generation_options &options);
  ~sarif_builder();
  sarif_builder(const sarif_builder &) = delete;
  sarif_builder &operator=(const sarif_builder &) = delete;

  void on_report_diagnostic(const diagnostic_record &diagnostic, kind initial_kind,
                            sarif_sink_buffer *buffer);
  void end_group();
  // The open result, taken to be sent on its own: its worklist stays
  // undone, so its related locations are told apart here.
  std::unique_ptr<sarif_result> take_current_result();
  void emit_diagram(const diagram &diag);
  void note_main_input_file(const char *filename);
  std::unique_ptr<sarif_log> flush_to_object();
  // Writes the whole log; 0, or the error number of the failed write.
  int flush_to_file(FILE *outf);
  void dump(FILE *out, int indent) const;

  // Appends a finished result, its relationships resolved.
  void finish_result(std::unique_ptr<sarif_result> result);

  // Services of the object makers.
  context &get_context() const { return m_context; }
  text_printer &get_printer() const { return *m_printer; }
  void set_printer(text_printer &printer) { m_printer = &printer; }
  line_map_table *get_line_maps() const { return m_line_maps; }
  token_printer &get_token_printer() { return m_token_printer; }
  const sarif_generation_options &get_options() const { return m_options; }
  sarif_version get_version() const { return m_options.m_version; }

  std::unique_ptr<sarif_location> make_location_for_rich_location(sarif_location_manager *mgr,
                                                                  rich_location &richloc,
                                                                  logical_location logical_loc,
                                                                  sarif_artifact_role role);

  // Logical locations: the run table of full entries, parents first, and
  // the minimal references to it.
  int ensure_sarif_logical_location_for(logical_location key);
  static const char *maybe_get_sarif_kind(logical_location_kind kind);
  std::unique_ptr<sarif_logical_location> make_minimal_sarif_logical_location(logical_location key);
  void set_any_logical_locs_arr(sarif_location &location, logical_location key);
  void set_minimal_logical_location_property(json::object &obj, const char *name,
                                             logical_location key);

  // Code flows.
  std::unique_ptr<sarif_code_flow> make_code_flow(sarif_result &result, unsigned index,
                                                  const execution_path &path);
  void fill_thread_flow_location(sarif_result &result, sarif_thread_flow_location &tfl,
                                 const path_event &event, unsigned event_index);
  std::unique_ptr<sarif_location> make_location_for_event(sarif_location_manager &mgr,
                                                          const path_event &event,
                                                          sarif_artifact_role role);
  static std::unique_ptr<json::array> make_event_kinds_array(const event_meaning &meaning);
  const sarif_code_flow *get_current_code_flow() const { return m_current_code_flow; }

  // Fixes: null when no hint names a file, or when a hint has no region.
  std::unique_ptr<sarif_fix> make_fix_object(rich_location &richloc);
  // Null when a hint of FILE has no region.
  std::unique_ptr<sarif_artifact_change> make_artifact_change_for_fixits(rich_location &richloc,
                                                                         const char *file);
  // Null when the hint has no region.
  std::unique_ptr<sarif_replacement> make_replacement_for_fixit(const fixit_hint &hint);
  std::unique_ptr<sarif_message> make_message_describing_fix_it_hint(const fixit_hint &hint);

  // Graphs.
  void report_global_graph(const lazily_created<digraphs::digraph> &lazy);
  void report_graph_for_logical_location(const lazily_created<digraphs::digraph> &lazy,
                                         logical_location key);
  std::unique_ptr<json::array> make_result_graphs(const diagnostic_record &diagnostic,
                                                  sarif_result &result);
  std::unique_ptr<json::array> make_locations_array(sarif_location_manager &mgr,
                                                    const diagnostic_record &diagnostic,
                                                    sarif_artifact_role role);
  std::unique_ptr<sarif_physical_location> make_physical_location(location_t loc,
                                                                  sarif_artifact_role role,
                                                                  int column_override,
                                                                  rich_location *renderer_richloc);
  std::unique_ptr<sarif_region> make_region_for_location(location_t loc, int column_override);
  // Null for a hint on a line numbered below 1.
  std::unique_ptr<sarif_region> make_region_for_fixit_hint(const fixit_hint &hint);
  std::unique_ptr<sarif_region> make_context_region(location_t loc,
                                                    rich_location *renderer_richloc);
  std::unique_ptr<sarif_artifact_content>
  make_snippet_content(const char *filename, int first, int last, rich_location *renderer_richloc);
  // The lines FIRST to LAST, each with its newline; the length is carried
  // because a source line may hold NUL bytes.
  std::optional<std::string> read_source_line_span(const char *filename, int first, int last);
  std::unique_ptr<sarif_artifact_content> make_content_for_text(const char *text);
  std::unique_ptr<sarif_artifact_location> make_artifact_location_object(const char *filename);
  std::unique_ptr<sarif_artifact_location> make_artifact_location_object(location_t loc);
  std::unique_ptr<sarif_artifact_location> make_artifact_location_object_for_pwd();
  int get_sarif_column(expanded_location exploc) const;

  sarif_artifact &get_or_create_artifact(const char *filename, sarif_artifact_role role,
                                         bool embed_contents);
  std::unique_ptr<sarif_artifact_content> make_whole_file_content(const char *filename);

  std::unique_ptr<sarif_message> make_message_for_text(const char *text);
  std::unique_ptr<sarif_multiformat_message_string> make_multiformat_text(const char *text);
  std::unique_ptr<sarif_message> make_message_for_diagram(const diagram &diag);
  // The printer's text as a message; the printer is emptied.
  std::unique_ptr<sarif_message> take_message_from_printer();

  void queue_include_relationship(sarif_location_manager &mgr, sarif_location &loc,
                                  location_t where);
  std::unique_ptr<sarif_location>
  make_worklist_location(sarif_location_manager &mgr, location_t where, sarif_artifact_role role);

private:
  std::unique_ptr<sarif_result> make_result(const diagnostic_record &diagnostic, kind initial_kind,
                                            int result_index);
  const char *make_rule_id(const diagnostic_record &diagnostic, kind initial_kind,
                           maybe_owned_text &storage);
  std::unique_ptr<sarif_reporting_descriptor_reference>
  make_reporting_descriptor_reference_object_for_cwe_id(int cwe_id);
  std::unique_ptr<sarif_tool_component> make_taxonomy_object_for_cwe() const;
  std::unique_ptr<sarif_tool> make_tool_object();
  std::unique_ptr<sarif_run> make_run_object(std::unique_ptr<sarif_invocation> invocation,
                                             std::unique_ptr<json::array> results);
  std::unique_ptr<json::object> make_backtrace_object();

  context &m_context;
  text_printer *m_printer;
  line_map_table *m_line_maps;
  sarif_token_printer m_token_printer;
  std::unique_ptr<sarif_invocation> m_invocation_obj;
  std::unique_ptr<json::array> m_results_array;
  std::unique_ptr<sarif_result> m_cur_group_result;
  ordered_hash_map<string_hash, sarif_artifact *> m_filename_to_artifact_map;
  bool m_seen_any_relative_paths = false;
  std::set<std::string> m_rule_id_set;
  std::unique_ptr<json::array> m_rules_arr;
  mutable hash_set<int_hash<int, 0, -1>> m_cwe_id_set;
  std::unique_ptr<sarif_array_of_unique> m_cached_logical_locs;
  std::unique_ptr<sarif_array_of_unique> m_run_graphs;
  int m_tabstop;
  std::unique_ptr<sarif_serialization_format> m_serialization_format;
  sarif_generation_options m_options;
  int m_next_result_idx = 0;
  // Set only while the descriptions of a code flow are written.
  sarif_code_flow *m_current_code_flow = nullptr;
};

} // namespace diagnostics
