// The diagnostics context: every diagnostic of the system passes through
// it. It decides whether and as what kind a diagnostic is shown, counts it,
// hands it to each of its sinks, and ends the process when the kind or the
// settings demand it.
#pragma once

#include "diagnostics/kinds.h"
#include "diagnostics/option-classifier.h"
#include "diagnostics/source-printing-options.h"
#include "libpreproc/include/line-map.h"
#include "pretty-print.h"
#include "vec.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

class file_cache;
class rich_location;
class urlifier;
template <typename T> class lazily_created;

namespace text_art {
class theme;
}
namespace xml {
class printer;
}

namespace diagnostics {

class change_set;
class html_event_hooks;
struct cfg_edge_columns;
class client_data_hooks;
class diagnostic_buffer;
class diagnostic_rule_info;
class diagnostics_logger;
class diagram;
class location_print_settings;
class logical_location_manager;
class option_query;
class sink;
class text_sink;
struct diagnostic_record;
namespace digraphs {
class digraph;
}

// One count per real kind.
class kind_counters {
public:
  void reset();
  // Adds every count into DEST and zeroes this set.
  void move_into(kind_counters &dest);
  void dump_state(FILE *out, int indent) const;

  int32_t get(kind k) const { return m_count_for_kind[int(k)]; }
  int32_t &operator[](kind k) { return m_count_for_kind[int(k)]; }

  int32_t m_count_for_kind[num_kinds] = {};
};

using text_starter_fn = void (*)(text_sink &sink, const diagnostic_record &diagnostic);
using text_finalizer_fn = void (*)(text_sink &sink, const diagnostic_record &diagnostic,
                                   kind initial_kind);
using text_start_span_fn = void (*)(const location_print_settings &policy, text_printer *pp,
                                    const expanded_location &exploc);
using html_start_span_fn = void (*)(const location_print_settings &policy, xml::printer &xp,
                                    const expanded_location &exploc);
using internal_error_fn = void (*)(class context *ctx, const char *format, va_list *args);
using adjust_diagnostic_fn = void (*)(class context *ctx, diagnostic_record *diagnostic);
using set_locations_fn = void (*)(class context *ctx, diagnostic_record *diagnostic);

struct urlifier_stack_node {
  urlifier *m_urlifier;
  bool m_owned;
};

// Column units of location texts and parseable fix-its.
enum class column_unit : int32_t { display = 0, byte = 1 };

// A plain record of settings and state: zero-filled storage is its state
// before initialize, so the global instance needs no constructor to run.
class context {
public:
  // Set-up and teardown.
  void initialize(int n_opts);
  void finish();

  // Settings.
  void set_max_source_width(int value);
  void apply_color_mode(int rule);
  void apply_url_mode(int rule);
  void apply_highlight_colors(bool flag);
  void set_location_prefixing(prefixing_rule rule);
  // Nesting display of the text sinks that follow the reference printer.
  void apply_show_nesting(bool flag);
  void apply_show_nesting_locations(bool flag);
  void apply_show_nesting_levels(bool flag);
  void set_format_decoder(printer_fn decoder);
  void replace_reference_printer(text_printer *printer);
  void refresh_sink_printers();
  void set_input_conversion(const char *(*callback)(const char *path), bool should_skip_bom);
  void set_text_art_charset(int charset);
  // Returns the previous hooks, which the caller now owns.
  client_data_hooks *set_client_data_hooks(client_data_hooks *hooks);
  void set_option_query(option_query *query, uint32_t lang_mask);
  void set_saved_command_line(char **argv);
  void initialize_fixits_change_set();
  void set_warning_as_error_requested(bool flag) { m_warning_as_error_requested = flag; }
  void set_report_bug(bool flag) { m_report_bug = flag; }
  void set_extra_output_kind(int value) { m_extra_output_kind = value; }

  // Queries.
  bool execution_failed_p() const;
  bool stderr_notices_allowed_p() const;
  const logical_location_manager *find_logical_location_manager() const;
  text_printer *get_reference_printer() const { return m_reference_printer; }
  file_cache *get_file_cache() const { return m_file_cache; }
  const option_query *get_option_query() const { return m_option_query; }
  diagnostics_logger *get_logger() const { return m_logger; }
  int diagnostic_count(kind k) const { return m_diagnostic_counters.get(k); }
  int get_nesting_level() const { return m_diagnostic_nesting_level; }
  int get_group_depth() const { return m_diagnostic_group_nesting_depth; }
  text_art::theme *get_diagram_theme() const { return m_diagrams_theme; }
  const change_set *get_fixits_change_set() const { return m_fixits_change_set; }
  diagnostic_buffer *get_diagnostic_buffer() const { return m_diagnostic_buffer; }

  // Sinks, which the context owns.
  void add_sink(sink *s);
  void set_sink(sink *s);
  void remove_all_sinks();
  unsigned num_sinks() const { return m_sinks.length(); }
  sink &get_sink(unsigned idx) const;
  void report_verbatim(format_call_info &message);
  void report_diagram(const diagram &diag);
  void report_global_graph(const lazily_created<digraphs::digraph> &graph);
  void note_main_input_file(const char *filename);

  // Urlifiers; the top of the stack is used.
  void push_owned_urlifier(urlifier *url);
  void push_borrowed_urlifier(const urlifier *url);
  void pop_urlifier();
  const urlifier *current_urlifier() const;

  // Reporting.
  bool report_diagnostic(diagnostic_record *diagnostic);
  bool diagnostic_impl(rich_location *richloc, const diagnostic_rule_info *metadata,
                       option_id option, const char *gmsgid, va_list *args, kind k);
  bool diagnostic_n_impl(rich_location *richloc, const diagnostic_rule_info *metadata,
                         option_id option, uint64_t n, const char *singular_gmsgid,
                         const char *plural_gmsgid, va_list *args, kind k);
  bool report_in_group(kind k, rich_location *richloc, const diagnostic_rule_info *metadata,
                       option_id option, const char *gmsgid, va_list *args);
  bool warning_active_at_p(location_t loc, option_id option);
  bool option_permits_diagnostic_p(diagnostic_record *diagnostic);
  void gather_inlining_locations(diagnostic_record *diagnostic);
  void classify_diagnostics(option_id option, kind new_kind, location_t where);

  // Groups and nesting.
  void begin_group();
  void end_group();
  void push_nesting_level();
  void pop_nesting_level();
  void set_nesting_level(int level);
  void inhibit_notes_in_group(bool inhibit = true);
  bool notes_inhibited_in_group_p() const;

  // Once the error limit is reached: the notice, the context finished (so
  // that file outputs are written) and exit status 1.
  void check_error_limit();
  [[noreturn]] void abort_on_reentry();

  void set_diagnostic_buffer(diagnostic_buffer *buffer);

  // Source quoting: nothing when OPTS switch it off, the location is not a
  // real one, or the quote would only repeat the last one.
  void maybe_quote_source(rich_location *richloc, const source_quote_options &opts, kind k,
                          text_printer *pp, cfg_edge_columns *edges);
  void maybe_quote_source_as_html(rich_location *richloc, const source_quote_options &opts, kind k,
                                  xml::printer &xp, cfg_edge_columns *edges,
                                  html_event_hooks *hooks);

  // Dumps.
  void dump_state(FILE *out, int indent) const;
  void dump_state() const { dump_state(stderr, 0); }

private:
  bool quote_wanted_p(rich_location *richloc, const source_quote_options &opts) const;

public:
  // Fields, in order; their values before initialize are all zero.
  text_printer *m_reference_printer = nullptr;
  file_cache *m_file_cache = nullptr;
  kind_counters m_diagnostic_counters;
  bool m_warning_as_error_requested = false;
  int32_t m_n_opts = 0;
  option_classifier m_option_classifier;
  bool m_show_cwe = false;
  bool m_show_rules = false;
  int32_t m_path_format = 0;
  bool m_show_path_depths = false;
  bool m_show_option_requested = false;
  bool m_abort_on_error = false;
  bool m_show_column = false;
  bool m_pedantic_errors = false;
  bool m_permissive = false;
  option_id m_opt_permissive = 0;
  bool m_fatal_errors = false;
  bool m_inhibit_warnings = false;
  bool m_warn_system_headers = false;
  int32_t m_max_errors = 0;
  text_starter_fn m_text_starter = nullptr;
  text_start_span_fn m_text_start_span = nullptr;
  html_start_span_fn m_html_start_span = nullptr;
  text_finalizer_fn m_text_finalizer = nullptr;
  internal_error_fn m_internal_error = nullptr;
  adjust_diagnostic_fn m_adjust_diagnostic_info = nullptr;
  option_query *m_option_query = nullptr;
  uint32_t m_lang_mask = 0;
  vec<urlifier_stack_node> *m_urlifier_stack = nullptr;
  location_t m_last_location = 0;
  int32_t m_lock = 0;
  bool m_inhibit_notes_p = false;
  source_quote_options m_source_printing;
  column_unit m_column_unit = column_unit::display;
  int32_t m_column_origin = 0;
  int32_t m_tabstop = 0;
  bool m_report_bug = false;
  int32_t m_extra_output_kind = 0;
  int32_t m_escape_format = 0;
  change_set *m_fixits_change_set = nullptr;
  int32_t m_diagnostic_group_nesting_depth = 0;
  int32_t m_diagnostic_nesting_level = 0;
  int32_t m_emission_count = 0;
  int32_t m_inhibiting_notes_from = 0;
  vec<sink *> m_sinks;
  set_locations_fn m_set_locations_cb = nullptr;
  client_data_hooks *m_client_data_hooks = nullptr;
  text_art::theme *m_diagrams_theme = nullptr;
  char **m_original_argv = nullptr;
  diagnostic_buffer *m_diagnostic_buffer = nullptr;
  diagnostics_logger *m_logger = nullptr;
};

// What happens after every sink has shown a diagnostic of kind K: nothing,
// an exit (status 1 or 4) or an abort.
void action_after_output(context *ctx, kind k);

// Reports through a context other than the global one, in a group of its
// own.
bool report_at_context(context *ctx, kind k, rich_location *richloc,
                       const diagnostic_rule_info *metadata, option_id option, const char *gmsgid,
                       ...);

// "fix-it:" lines for the hints of RICHLOC.
void print_parseable_fixits(file_cache &cache, text_printer *pp, rich_location *richloc,
                            column_unit unit, int tabstop);
void print_escaped_string(text_printer *pp, const char *text);

// COLUMNS as a positive decimal number, else the largest int.
int terminal_width_from_env();

// The public CWE catalogue's page for ID, on the heap.
char *cwe_url(int id);

// Format 0: nothing; 1: SARIF on standard error; 2: SARIF in a file named
// after BASE_FILE_NAME. Either replaces every sink.
void output_format_init(context &ctx, const char *main_input_filename, const char *base_file_name,
                        int format, bool json_formatting);

} // namespace diagnostics
