// The SARIF builder: results and their grouping, rules, CWE taxonomy, the
// tool, and the log document.
#include "diagnostics/sarif-builder.h"
#include "diagnostics/paths.h"

#include "diagnostic-core.h"
#include "diagnostics/client-data-hooks.h"
#include "diagnostics/client-version-info.h"
#include "diagnostics/location-text.h"
#include "diagnostics/logging.h"
#include "diagnostics/metadata.h"
#include "diagnostics/option-query.h"
#include "diagnostics/sarif-sink.h"
#include "dump-helpers.h"
#include "libpreproc/include/rich-location.h"
#include "portability/working-directory.h"

#include <cstring>

namespace diagnostics {

// Renders the whole log in memory, ends it with a newline, and only then writes it out, so memory
// use grows with the size of the log.
int sarif_serialization_format_json::write(FILE *out, const json::value &top) {
  text_printer pp(0);
  top.print(&pp, m_formatted);
  pp_add_newline(&pp);
  const char *text = pp_formatted_text(&pp);
  return write_all(out, text, std::strlen(text));
}

void sarif_serialization_format_json::dump(FILE *out, int indent) const {
  dump_indent(out, indent);
  std::fputs("json\n", out);
  dump_bool_field(out, indent, "m_formatted", m_formatted);
}

// The token printer only stores the reference to this builder, so it can be set up in the
// initializer list. The invocation is made in the body instead, because its constructor is handed
// the builder and by then the other members exist.
sarif_builder::sarif_builder(context &ctx, text_printer &printer, line_map_table *line_maps,
                             std::unique_ptr<sarif_serialization_format> serialization,
                             const sarif_generation_options &options)
    : m_context(ctx), m_printer(&printer), m_line_maps(line_maps), m_token_printer(*this),
      m_results_array(std::make_unique<json::array>()),
      m_rules_arr(std::make_unique<json::array>()),
      m_cached_logical_locs(std::make_unique<sarif_array_of_unique>()),
      m_run_graphs(std::make_unique<sarif_array_of_unique>()), m_tabstop(ctx.m_tabstop),
      m_serialization_format(std::move(serialization)), m_options(options) {
  wox_assert(m_line_maps);
  wox_assert(m_serialization_format);
  m_invocation_obj = std::make_unique<sarif_invocation>(*this, ctx.m_original_argv);
}

sarif_builder::~sarif_builder() {
  // The map's keys are the artifacts' own names, and walking it looks keys
  // up again: the map is emptied before any artifact goes. A builder that
  // never wrote its log (a socket sink's, say) still holds them here.
  std::vector<sarif_artifact *> artifacts;
  for (auto entry : m_filename_to_artifact_map)
    artifacts.push_back(entry.value);
  // Here empty() clears the table; it is not a test. The artifacts are then deleted through the
  // vector.
  m_filename_to_artifact_map.empty();
  for (sarif_artifact *artifact : artifacts)
    delete artifact;
}

// Formats the message first, then sends the diagnostic one of four ways: an internal error becomes
// a notification of the invocation, a buffered diagnostic becomes a result in the buffer, a later
// diagnostic of an open group is nested in that group's result, and otherwise a new result opens
// the group. Only new results use up an index: an error with two notes takes 0, and the next group
// takes 1.
void sarif_builder::on_report_diagnostic(const diagnostic_record &diagnostic, kind initial_kind,
                                         sarif_sink_buffer *buffer) {
  pp_output_formatted_text(m_printer, m_context.current_urlifier());

  // This returns before the group is looked at, so an open group stays open and no result index is
  // spent.
  if (diagnostic.m_kind == kind::ice || diagnostic.m_kind == kind::ice_nobt) {
    m_invocation_obj->add_notification_for_ice(diagnostic, *this, make_backtrace_object());
    print_notice(stderr, "Internal compiler error:\n");
    return;
  }

  if (buffer) {
    // Buffered diagnostics are not grouped: each becomes a result of its own, so none may arrive
    // while a group is open.
    wox_assert(!m_cur_group_result);
    buffer->add_result(make_result(diagnostic, initial_kind, m_next_result_idx++));
    return;
  }
  if (m_cur_group_result) {
    m_cur_group_result->add_nested_diagnostic_location(diagnostic, *this);
    return;
  }
  m_cur_group_result = make_result(diagnostic, initial_kind, m_next_result_idx++);
}

void sarif_builder::end_group() {
  // The move leaves the member null, which is what makes the next diagnostic start a new result.
  // Ending a group that reported nothing does nothing.
  if (m_cur_group_result)
    finish_result(std::move(m_cur_group_result));
}

// The worklist is drained while the result is still held here, since draining adds related
// locations and relationships to it. After release() the results array owns it.
void sarif_builder::finish_result(std::unique_ptr<sarif_result> result) {
  result->drain_worklist(*this);
  m_results_array->append(result.release());
}

// Returns null when no group is open. The member is null afterwards, so a following end_group
// appends nothing.
std::unique_ptr<sarif_result> sarif_builder::take_current_result() {
  if (m_cur_group_result)
    m_cur_group_result->identify_nested_locations();
  return std::move(m_cur_group_result);
}

void sarif_builder::emit_diagram(const diagram &diag) {
  // A diagram has no result of its own; it is attached to the open group, so a diagnostic must
  // have been reported first.
  wox_assert(m_cur_group_result);
  m_cur_group_result->add_diagram_location(diag, *this);
}

void sarif_builder::note_main_input_file(const char *filename) {
  if (filename)
    get_or_create_artifact(filename, sarif_artifact_role::analysis_target, false);
}

// The kind's prefix text without its ": ".
static std::string make_rule_id_for_diagnostic_kind(kind k) {
  const char *prefix = kind_prefix_text(k);
  size_t len = std::strlen(prefix);
  // The last two characters are cut off blindly below, so the prefix must end in them and have
  // something before them: "error: " has length 7 and gives the 5 characters "error".
  wox_assert(len >= 3 && prefix[len - 2] == ':' && prefix[len - 1] == ' ');
  return std::string(prefix, len - 2);
}

static const char *level_for_kind(kind k) {
  switch (k) {
  case kind::warning:
    return "warning";
  case kind::anachronism:
  case kind::note:
    return "note";
  case kind::fatal:
  case kind::error:
    return "error";
  default:
    // Null makes the caller leave "level" out of the result.
    return nullptr;
  }
}

// Builds one result from a diagnostic whose text is already formatted in the printer. On the way
// it also records the rule and the CWE id in the builder, to be written once for the run when the
// log is assembled. Optional parts such as flows, graphs and fixes are set only when there is
// something to put in them.
std::unique_ptr<sarif_result> sarif_builder::make_result(const diagnostic_record &diagnostic,
                                                         kind initial_kind, int result_index) {
  auto result = std::make_unique<sarif_result>(result_index);

  maybe_owned_text option_name;
  if (const option_query *query = m_context.get_option_query())
    option_name = query->option_name(diagnostic.m_option_id, initial_kind, diagnostic.m_kind);
  if (option_name.get()) {
    // Rules are told apart as the log writes their ids: names that differ
    // only in bytes that are not UTF-8 are one rule there.
    const std::string rule_id = json::written_form(option_name.get(), strlen(option_name.get()));
    result->set_string("ruleId", rule_id.c_str());
    // The insertion succeeds only for a new id, so a rule is described once, at its first use,
    // however many results name it.
    if (m_rule_id_set.insert(rule_id).second) {
      auto rule = std::make_unique<sarif_reporting_descriptor>();
      rule->set_string("id", rule_id.c_str());
      // The query needs no null check here: an option name can only have come from one.
      maybe_owned_text url = m_context.get_option_query()->option_url(diagnostic.m_option_id);
      if (url.get())
        rule->set_string("helpUri", url.get());
      m_rules_arr->append(rule.release());
    }
  } else {
    // Without an option the rule is named after the initial kind, while "level" below follows the
    // final kind. A warning turned into an error therefore keeps its warning rule but has level
    // "error".
    result->set_string("ruleId", make_rule_id_for_diagnostic_kind(initial_kind).c_str());
  }

  if (const diagnostic_rule_info *metadata = diagnostic.m_metadata) {
    // Zero means that the metadata names no CWE.
    if (int cwe = metadata->get_cwe()) {
      auto taxa = std::make_unique<json::array>();
      taxa->append(make_reporting_descriptor_reference_object_for_cwe_id(cwe));
      result->set("taxa", std::move(taxa));
    }
    metadata->add_sarif_properties(*result);
  }

  if (const char *level = level_for_kind(diagnostic.m_kind))
    result->set_string("level", level);
  // Takes the text that on_report_diagnostic formatted and leaves the printer empty.
  result->set("message", take_message_from_printer());
  result->set("locations",
              make_locations_array(*result, diagnostic, sarif_artifact_role::result_file));
  // A flow needs at least one thread flow, so an empty path writes none.
  if (const execution_path *path = diagnostic.m_richloc->get_path())
    if (path->num_events() > 0) {
      auto flows = std::make_unique<json::array>();
      flows->append(make_code_flow(*result, 0, *path).release());
      result->set("codeFlows", std::move(flows));
    }
  if (auto graphs = make_result_graphs(diagnostic, *result))
    result->set("graphs", std::move(graphs));
  if (diagnostic.m_richloc->get_num_fixit_hints() > 0)
    if (auto fix = make_fix_object(*diagnostic.m_richloc)) {
      auto fixes = std::make_unique<json::array>();
      fixes->append(fix.release());
      result->set("fixes", std::move(fixes));
    }
  return result;
}

std::unique_ptr<sarif_reporting_descriptor_reference>
sarif_builder::make_reporting_descriptor_reference_object_for_cwe_id(int cwe_id) {
  // The set that receives this id reserves 0 and -1 as its empty and deleted markers, so neither
  // may be added.
  wox_assert(cwe_id > 0);
  auto reference = std::make_unique<sarif_reporting_descriptor_reference>();
  char text[16];
  std::snprintf(text, sizeof text, "%i", cwe_id);
  reference->set_string("id", text);
  auto component = std::make_unique<sarif_tool_component_reference>();
  component->set_string("name", "cwe");
  reference->set("toolComponent", std::move(component));
  // Remembering the id is what later gives the taxonomy an entry for this reference to point to.
  m_cwe_id_set.add(cwe_id);
  return reference;
}

// Lists just the CWE ids that results have referred to, so it must run after the last result is
// made. The entries come in the hash set's order, which need not be ascending.
std::unique_ptr<sarif_tool_component> sarif_builder::make_taxonomy_object_for_cwe() const {
  auto taxonomy = std::make_unique<sarif_tool_component>();
  taxonomy->set_string("name", "CWE");
  taxonomy->set_string("version", "4.7");
  taxonomy->set_string("organization", "MITRE");
  auto description = std::make_unique<sarif_multiformat_message_string>();
  set_brace_escaped_string(*description, "text", "The MITRE Common Weakness Enumeration");
  taxonomy->set("shortDescription", std::move(description));
  auto taxa = std::make_unique<json::array>();
  for (int cwe_id : m_cwe_id_set) {
    auto descriptor = std::make_unique<sarif_reporting_descriptor>();
    char text[16];
    std::snprintf(text, sizeof text, "%i", cwe_id);
    descriptor->set_string("id", text);
    char *url = cwe_url(cwe_id);
    descriptor->set_string("helpUri", url);
    // The URL string belongs to the caller and is freed in each round.
    free(url);
    taxa->append(descriptor.release());
  }
  taxonomy->set("taxa", std::move(taxa));
  return taxonomy;
}

namespace {

// Plug-ins become tool extensions; the schema requires a name, so a plug-in
// with neither name is left out, and wants them unique, so a plug-in
// reported twice is written once.
class extension_collector : public client_version_info::plugin_visitor {
public:
  void on_plugin(const client_plugin_info &plugin) override {
    const char *name = plugin.get_short_name();
    const char *full_name = plugin.get_full_name();
    // The full name stands in for a missing short name; "name" and "fullName" then hold the same
    // text.
    if (!name)
      name = full_name;
    if (!name)
      return;
    auto component = std::make_unique<sarif_tool_component>();
    component->set_string("name", name);
    if (full_name)
      component->set_string("fullName", full_name);
    if (const char *version = plugin.get_version())
      component->set_string("version", version);
    m_extensions->insert_unique(std::move(component));
  }

  std::unique_ptr<sarif_array_of_unique> m_extensions = std::make_unique<sarif_array_of_unique>();
};

} // namespace

// Moves the rules array into the driver, so it can run only once per builder, and results made
// later would have no array to add their rules to.
std::unique_ptr<sarif_tool> sarif_builder::make_tool_object() {
  auto tool = std::make_unique<sarif_tool>();
  auto driver = std::make_unique<sarif_tool_component>();
  const client_version_info *info =
      m_context.m_client_data_hooks ? m_context.m_client_data_hooks->get_tool_info() : nullptr;
  // The schema requires the driver's name.
  const char *name = info ? info->get_tool_name() : nullptr;
  // Falls back from the client's name to the program's name, and then to an empty string so that
  // the key is still present.
  driver->set_string("name", name ? name : progname ? progname : "");
  if (info) {
    // Strings from the maybe_make functions are owned by the caller and freed here; those from the
    // get functions are only borrowed.
    if (char *full_name = info->maybe_make_full_name()) {
      driver->set_string("fullName", full_name);
      free(full_name);
    }
    if (const char *version = info->get_version_string())
      driver->set_string("version", version);
    if (char *url = info->maybe_make_version_url()) {
      driver->set_string("informationUri", url);
      free(url);
    }
  }
  driver->set("rules", std::move(m_rules_arr));
  tool->set("driver", std::move(driver));
  if (info) {
    extension_collector collector;
    info->for_each_plugin(collector);
    if (collector.m_extensions->length() > 0)
      tool->set("extensions", std::move(collector.m_extensions));
  }
  return tool;
}

// Assembles the run by moving the builder's collected tables into it, which leaves the builder
// spent. Taxonomies, base ids, logical locations and graphs are left out when there are none,
// whereas "artifacts" and "results" are written even if empty.
std::unique_ptr<sarif_run>
sarif_builder::make_run_object(std::unique_ptr<sarif_invocation> invocation,
                               std::unique_ptr<json::array> results) {
  auto run = std::make_unique<sarif_run>();
  run->set("tool", make_tool_object());
  if (m_cwe_id_set.elements() > 0) {
    auto taxonomies = std::make_unique<json::array>();
    taxonomies->append(make_taxonomy_object_for_cwe().release());
    run->set("taxonomies", std::move(taxonomies));
  }
  auto invocations = std::make_unique<json::array>();
  invocations->append(invocation.release());
  run->set("invocations", std::move(invocations));
  // Relative paths need a base directory to be resolved against, so the base is written only if
  // one was seen.
  if (m_seen_any_relative_paths) {
    auto base_ids = std::make_unique<json::object>();
    base_ids->set("PWD", make_artifact_location_object_for_pwd());
    run->set("originalUriBaseIds", std::move(base_ids));
  }
  auto artifacts = std::make_unique<json::array>();
  for (auto entry : m_filename_to_artifact_map) {
    sarif_artifact *artifact = entry.value;
    // Contents and roles are written this late because both can still be added to while
    // diagnostics arrive.
    if (artifact->embed_contents_p())
      artifact->add_contents(*this);
    artifact->write_roles();
    // The array takes over the artifact. Until the table is cleared below both hold the pointer,
    // and without that clearing the destructor would delete it a second time.
    artifacts->append(artifact);
  }
  m_filename_to_artifact_map.empty();
  run->set("artifacts", std::move(artifacts));
  run->set("results", std::move(results));
  if (m_cached_logical_locs->length() > 0) {
    for (size_t i = 0; i < m_cached_logical_locs->length(); i++)
      if (json::object *obj = (*m_cached_logical_locs)[i]->dyn_cast_object())
        obj->set_integer("index", int64_t(i));
    run->set("logicalLocations", std::move(m_cached_logical_locs));
  }
  if (m_run_graphs->length() > 0)
    run->set("graphs", std::move(m_run_graphs));
  return run;
}

static const char *sarif_version_to_url(sarif_version version) {
  // There is no default case, so a new version needs a case both here and in
  // sarif_version_to_property, or the call ends in wox_unreachable.
  switch (version) {
  case sarif_version::v2_1_0:
    return "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
           "sarif-schema-2.1.0.json";
  case sarif_version::v2_2_prerelease_2024_08_08:
    return "https://raw.githubusercontent.com/oasis-tcs/sarif-spec/refs/tags/"
           "2.2-prerelease-2024-08-08/sarif-2.2/schema/sarif-2-2.schema.json";
  }
  wox_unreachable();
}

static const char *sarif_version_to_property(sarif_version version) {
  switch (version) {
  case sarif_version::v2_1_0:
    return "2.1.0";
  // The version property carries no prerelease suffix; only the schema URL tells the prerelease
  // apart.
  case sarif_version::v2_2_prerelease_2024_08_08:
    return "2.2";
  }
  wox_unreachable();
}

// Hands over everything gathered and can be called only once, because the invocation, rules and
// results are moved out. An open group is not looked at, so end_group must come first for its
// result to be in the log.
std::unique_ptr<sarif_log> sarif_builder::flush_to_object() {
  diagnostics_logger *logger = m_context.get_logger();
  if (logger)
    logger->log_line("diagnostics::sarif_builder::flush_to_object");
  auto_inc_log_depth depth(logger);

  // The invocation has to be completed while the builder still owns it, as it is moved into the
  // run below.
  m_invocation_obj->prepare_to_flush(*this);
  auto log = std::make_unique<sarif_log>();
  log->set_string("$schema", sarif_version_to_url(get_version()));
  log->set_string("version", sarif_version_to_property(get_version()));
  auto runs = std::make_unique<json::array>();
  runs->append(make_run_object(std::move(m_invocation_obj), std::move(m_results_array)).release());
  log->set("runs", std::move(runs));
  return log;
}

// Subject to the same single use as flush_to_object. The object tree is held until the write is
// done and freed on return.
int sarif_builder::flush_to_file(FILE *outf) {
  diagnostics_logger *logger = m_context.get_logger();
  if (logger)
    logger->log_line("diagnostics::sarif_builder::flush_to_file");
  auto_inc_log_depth depth(logger);
  std::unique_ptr<sarif_log> top = flush_to_object();
  return m_serialization_format->write(outf, *top);
}

// Shows the configuration only; the results and artifacts gathered so far are not printed.
void sarif_builder::dump(FILE *out, int indent) const {
  dump_heading(out, indent, "serialization format");
  m_serialization_format->dump(out, indent + 2);
  dump_heading(out, indent, "SARIF generation options");
  m_options.dump(out, indent + 2);
}

} // namespace diagnostics
