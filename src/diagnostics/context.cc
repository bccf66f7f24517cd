// The context's set-up, settings, sinks, urlifiers, queries, teardown and
// dumps. Reporting itself lives in context-report.cc.
#include "diagnostics/context.h"

#include "diagnostics/buffering.h"
#include "diagnostics/changes.h"
#include "diagnostics/client-data-hooks.h"
#include "diagnostics/color.h"
#include "diagnostics/file-cache.h"
#include "diagnostics/location-text.h"
#include "diagnostics/logging.h"
#include "diagnostics/option-query.h"
#include "diagnostics/sink.h"
#include "diagnostics/source-printing.h"
#include "diagnostics/text-sink.h"
#include "dump-helpers.h"
#include "portability/alloc-or-die.h"
#include "portability/argv.h"
#include "text-art/theme.h"
#include "urlifier.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace diagnostics {

// The public CWE catalogue.
static const char cwe_catalogue_base_url[] = "https://cwe.mitre.org";

void kind_counters::reset() {
  for (int32_t &count : m_count_for_kind)
    count = 0;
}

// Adds to DEST and then clears the source, so moving again adds nothing: 2 errors moved into a
// count of 3 leave 5 there and 0 here.
void kind_counters::move_into(kind_counters &dest) {
  for (int i = 0; i < num_kinds; i++)
    dest.m_count_for_kind[i] += m_count_for_kind[i];
  reset();
}

void kind_counters::dump_state(FILE *out, int indent) const {
  dump_heading(out, indent, "counts");
  bool any = false;
  for (int i = 0; i < num_kinds; i++)
    if (m_count_for_kind[i] > 0) {
      dump_indent(out, indent + 2);
      std::fprintf(out, "%s%i\n", kind_prefix_text(kind(i)), m_count_for_kind[i]);
      any = true;
    }
  if (!any)
    dump_none_line(out, indent + 2);
}

int terminal_width_from_env() {
  if (const char *text = std::getenv("COLUMNS")) {
    char *end;
    // COLUMNS counts only if the number is positive, fits an int and has nothing after it. 80
    // gives 80; an empty text, 80x, 0 and -5 give INT_MAX, which stands for no limit.
    long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value > 0 && value <= INT_MAX)
      return int(value);
  }
  return INT_MAX;
}

char *cwe_url(int id) {
  return asprintf_or_die("%s/data/definitions/%i.html", cwe_catalogue_base_url, id);
}

// Expects a context that is fresh or has been finished, since most pointers are overwritten
// without freeing what they held. The reference printer must exist before set_max_source_width,
// which reads its line cutoff and its stream.
void context::initialize(int n_opts) {
  m_reference_printer = new text_printer(0);
  m_file_cache = new file_cache();
  m_diagnostic_counters.reset();
  m_warning_as_error_requested = false;
  m_n_opts = n_opts;
  m_option_classifier.init(n_opts);

  m_source_printing.enabled = false;
  set_max_source_width(m_reference_printer->m_line_cutoff);

  m_show_cwe = false;
  m_show_rules = false;
  m_path_format = 0;
  m_show_path_depths = false;
  m_show_option_requested = false;
  m_abort_on_error = false;
  m_show_column = false;
  m_pedantic_errors = false;
  m_permissive = false;
  m_opt_permissive = 0;
  m_fatal_errors = false;
  m_inhibit_warnings = false;
  m_warn_system_headers = false;
  m_max_errors = 0;
  m_text_starter = text_sink_default_starter;
  m_text_start_span = print_span_start_as_text;
  m_html_start_span = print_span_start_as_html;
  m_text_finalizer = text_sink_default_finalizer;
  m_internal_error = nullptr;
  m_adjust_diagnostic_info = nullptr;
  m_option_query = nullptr;
  m_urlifier_stack = new vec<urlifier_stack_node>();
  m_last_location = 0;
  m_lock = 0;
  m_inhibit_notes_p = false;
  m_source_printing.caret_characters[0] = '^';
  m_source_printing.caret_characters[1] = '^';
  m_source_printing.caret_characters[2] = '^';
  m_source_printing.show_labels = false;
  m_source_printing.show_line_numbers = false;
  m_source_printing.min_margin_width = 0;
  m_source_printing.show_event_links = false;
  m_source_printing.colorize_source = false;
  m_source_printing.show_ruler = false;
  m_column_unit = column_unit::display;
  m_column_origin = 1;
  m_tabstop = 8;
  m_report_bug = false;

  m_extra_output_kind = 0;
  // Unknown values are ignored and leave 0, for which report_diagnostic prints no parseable
  // fix-its.
  if (const char *value = std::getenv("WOX_EXTRA_DIAGNOSTIC_OUTPUT")) {
    if (!std::strcmp(value, "fixits-v1"))
      m_extra_output_kind = 1;
    else if (!std::strcmp(value, "fixits-v2"))
      m_extra_output_kind = 2;
  }

  m_escape_format = 0;
  m_fixits_change_set = nullptr;
  m_diagnostic_group_nesting_depth = 0;
  m_diagnostic_nesting_level = 0;
  m_emission_count = 0;
  m_inhibiting_notes_from = 0;

  // Pushed directly because add_sink reads m_logger, which is not set until further down.
  m_sinks.safe_push(new text_sink(*this, true));

  m_set_locations_cb = nullptr;
  m_client_data_hooks = nullptr;
  m_original_argv = nullptr;
  m_diagnostic_buffer = nullptr;
  m_logger = nullptr;

  const char *lang = std::getenv("LANG");
  // LANG set to exactly C selects the ASCII theme; another value, or none, selects the emoji
  // theme. The call deletes the previous theme, so m_diagrams_theme must already be null or point
  // to a live one.
  set_text_art_charset(lang && !std::strcmp(lang, "C") ? 1 : 3);

  if (const char *log_name = std::getenv("WOX_DIAGNOSTICS_LOG")) {
    // An empty name sends the log to stderr. If a named file gives no usable output_file, m_logger
    // stays null and logging is off.
    if (log_name[0]) {
      if (output_file log = output_file::open_or_share_standard_stream(log_name))
        m_logger = new diagnostics_logger(std::move(log));
    } else {
      m_logger = new diagnostics_logger(output_file(stderr, false, "stderr", false));
    }
  }
  if (m_logger)
    m_logger->log_line("diagnostics::context::initialize");
}

// Tears the context down in order. The state is logged while everything still exists, groups are
// closed and the buffer detached while the sinks can be told, and the sinks go before the printer,
// file cache and hooks they could reach through the context. The logger goes last. Pointers are
// set to null as their objects go, which dump_state relies on.
void context::finish() {
  if (m_logger) {
    m_logger->log_line("diagnostics::context::finish");
    m_logger->inc_depth();
    dump_state(m_logger->get_stream(), m_logger->get_indent());
  }

  for (sink *s : m_sinks)
    s->finalize_extensions();

  // Sends group_closed to the sinks where something was shown, and brings the depth to the 0 that
  // set_diagnostic_buffer asserts.
  while (m_diagnostic_group_nesting_depth > 0)
    end_group();
  // The exits finish from inside a report, perhaps within a nesting level;
  // nothing is reported after this, so the level goes too.
  m_diagnostic_nesting_level = 0;

  set_diagnostic_buffer(nullptr);

  remove_all_sinks();

  delete m_diagrams_theme;
  m_diagrams_theme = nullptr;
  delete m_file_cache;
  m_file_cache = nullptr;
  m_option_classifier.fini();
  delete m_reference_printer;
  m_reference_printer = nullptr;
  delete m_fixits_change_set;
  m_fixits_change_set = nullptr;
  delete m_client_data_hooks;
  m_client_data_hooks = nullptr;
  delete m_option_query;
  m_option_query = nullptr;

  if (m_urlifier_stack) {
    while (!m_urlifier_stack->is_empty())
      pop_urlifier();
    m_urlifier_stack->free_storage();
    delete m_urlifier_stack;
    m_urlifier_stack = nullptr;
  }

  free_argument_vector(m_original_argv);
  m_original_argv = nullptr;

  delete m_logger;
  m_logger = nullptr;
}

// A value of 0 means work it out: a terminal gets its COLUMNS width less 1, another stream gets no
// limit. A given width also loses one column, so 80 becomes 79. A result of 0 or less, as from 1,
// turns into INT_MAX.
void context::set_max_source_width(int value) {
  if (value != 0) {
    value -= 1;
  } else {
    value = INT_MAX;
    FILE *stream = m_reference_printer ? m_reference_printer->m_buffer->m_stream : stderr;
    if (stream && isatty(fileno(stream)))
      value = terminal_width_from_env() - 1;
  }
  m_source_printing.max_width = value <= 0 ? INT_MAX : value;
}

// Applies SET to the reference printer and to the printers of the sinks
// that follow it.
template <typename Setter> static void set_tracking_printers(context &ctx, Setter set) {
  set(ctx.m_reference_printer);
  // Sinks that do not follow the reference printer keep their own setting. Only the sinks present
  // now are visited, not those added later.
  for (sink *s : ctx.m_sinks)
    if (s->tracks_reference_printer_p())
      set(s->get_printer());
}

void context::apply_color_mode(int rule) {
  // A negative rule stands for automatic. Other values are cast unchecked, so they must be 0, 1 or
  // 2; colorize_init has no case for more.
  if (rule < 0)
    rule = int(color_rule::automatic);
  const bool show_color = colorize_init(color_rule(rule));
  set_tracking_printers(*this, [=](text_printer *pp) { pp->m_show_color = show_color; });
}

void context::apply_url_mode(int rule) {
  if (rule < 0)
    rule = int(url_rule::automatic);
  const url_format format = determine_url_format(url_rule(rule));
  set_tracking_printers(*this, [=](text_printer *pp) { pp->m_url_format = format; });
}

void context::apply_highlight_colors(bool flag) {
  set_tracking_printers(*this, [=](text_printer *pp) { pp->m_show_highlight_colors = flag; });
}

void context::set_location_prefixing(prefixing_rule rule) {
  set_tracking_printers(*this, [=](text_printer *pp) { pp->m_prefixing_rule = rule; });
}

// Applies SET to every text sink that follows the reference printer.
template <typename Setter> static void for_following_text_sinks(context &ctx, Setter set) {
  for (unsigned i = 0; i < ctx.num_sinks(); i++) {
    sink &s = ctx.get_sink(i);
    if (!s.tracks_reference_printer_p())
      continue;
    // as_text_sink returns null for a sink of another kind, which has no nesting settings to
    // change.
    if (text_sink *text = s.as_text_sink())
      set(*text);
  }
}

void context::apply_show_nesting(bool flag) {
  for_following_text_sinks(*this, [flag](text_sink &s) { s.set_show_nesting(flag); });
}

void context::apply_show_nesting_locations(bool flag) {
  for_following_text_sinks(*this, [flag](text_sink &s) { s.set_show_locations_in_nesting(flag); });
}

void context::apply_show_nesting_levels(bool flag) {
  for_following_text_sinks(*this, [flag](text_sink &s) { s.set_show_nesting_levels(flag); });
}

// Unlike the printer settings above, the decoder goes to every current sink, whether or not it
// follows the reference printer.
void context::set_format_decoder(printer_fn decoder) {
  m_reference_printer->m_format_decoder = decoder;
  for (sink *s : m_sinks)
    s->get_printer()->m_format_decoder = decoder;
}

// Takes ownership of PRINTER, which must not be the current one, as that is deleted first. The
// sinks are refreshed at once so that they do not go on using the old printer.
void context::replace_reference_printer(text_printer *printer) {
  delete m_reference_printer;
  m_reference_printer = printer;
  refresh_sink_printers();
}

void context::refresh_sink_printers() {
  for (sink *s : m_sinks)
    s->refresh_printer();
}

void context::set_input_conversion(const char *(*callback)(const char *path),
                                   bool should_skip_bom) {
  m_file_cache->set_input_conversion(callback, should_skip_bom);
}

// Charset 0 leaves no theme, which makes report_diagram do nothing. Values outside 0 to 3 are a
// caller's mistake and reach wox_unreachable.
void context::set_text_art_charset(int charset) {
  delete m_diagrams_theme;
  m_diagrams_theme = nullptr;
  switch (charset) {
  case 0:
    break;
  case 1:
    m_diagrams_theme = new text_art::ascii_box_theme();
    break;
  case 2:
    m_diagrams_theme = new text_art::unicode_box_theme();
    break;
  case 3:
    m_diagrams_theme = new text_art::emoji_box_theme();
    break;
  default:
    wox_unreachable();
  }
}

// The old hooks are handed back, not deleted, so the caller has to dispose of them. finish deletes
// whichever hooks are set by then.
client_data_hooks *context::set_client_data_hooks(client_data_hooks *hooks) {
  client_data_hooks *previous = m_client_data_hooks;
  m_client_data_hooks = hooks;
  return previous;
}

// Takes ownership of QUERY and deletes the old one first, so the object already set must not be
// passed again. With a null query, option_permits_diagnostic_p treats no option as disabled.
void context::set_option_query(option_query *query, uint32_t lang_mask) {
  delete m_option_query;
  m_option_query = query;
  m_lang_mask = lang_mask;
}

// Takes ownership of ARGV. finish frees it, unless the first internal error has moved it out for
// its report.
void context::set_saved_command_line(char **argv) {
  free_argument_vector(m_original_argv);
  m_original_argv = argv;
}

// Starts a new set and drops the edits gathered so far. report_diagnostic collects fix-its only
// while a set exists.
void context::initialize_fixits_change_set() {
  delete m_fixits_change_set;
  wox_assert(m_file_cache);
  m_fixits_change_set = new change_set(*m_file_cache);
}

// werror is included, so a run whose only complaints are warnings raised to errors has failed.
// Plain warnings do not count.
bool context::execution_failed_p() const {
  return diagnostic_count(kind::fatal) || diagnostic_count(kind::error) ||
         diagnostic_count(kind::sorry) || diagnostic_count(kind::werror);
}

// A single sink writing machine-readable text to stderr is enough to forbid notices, which would
// get mixed into its output.
bool context::stderr_notices_allowed_p() const {
  for (const sink *s : m_sinks)
    if (s->writes_machine_readable_stderr_p())
      return false;
  return true;
}

const logical_location_manager *context::find_logical_location_manager() const {
  if (!m_client_data_hooks)
    return nullptr;
  return m_client_data_hooks->find_logical_location_manager();
}

void context::add_sink(sink *s) {
  if (m_logger) {
    m_logger->log_line("diagnostics::context::add_sink");
    auto_inc_log_depth depth(m_logger);
    s->dump_state(m_logger->get_stream(), m_logger->get_indent());
  }
  m_sinks.safe_push(s);
}

// Takes ownership of S, which must not be in the list already, as the old sinks are deleted. They
// all get note_replaced before the first of them goes.
void context::set_sink(sink *s) {
  if (m_logger) {
    m_logger->log_line("diagnostics::context::set_sink");
    auto_inc_log_depth depth(m_logger);
    s->dump_state(m_logger->get_stream(), m_logger->get_indent());
  }
  for (sink *replaced : m_sinks)
    replaced->note_replaced();
  remove_all_sinks();
  m_sinks.safe_push(s);
}

void context::remove_all_sinks() {
  // Each sink leaves the list before its destructor runs, so the list never holds a deleted one.
  // The sink added last goes first.
  while (!m_sinks.is_empty())
    delete m_sinks.pop();
}

sink &context::get_sink(unsigned idx) const {
  wox_assert(idx < m_sinks.length());
  sink *s = m_sinks[idx];
  wox_assert(s);
  return *s;
}

// Each sink gets its own copy of the arguments, because walking a va_list uses it up. The caller's
// pointer is put back at the end. Unlike in report_diagnostic, m_args_ptr must not be null.
void context::report_verbatim(format_call_info &message) {
  va_list *original = message.m_args_ptr;
  for (sink *s : m_sinks) {
    va_list copy;
    va_copy(copy, *original);
    message.m_args_ptr = &copy;
    s->report_verbatim(message);
    va_end(copy);
  }
  message.m_args_ptr = original;
}

void context::report_diagram(const diagram &diag) {
  if (!m_diagrams_theme)
    return;
  for (sink *s : m_sinks)
    s->report_diagram(diag);
}

void context::report_global_graph(const lazily_created<digraphs::digraph> &graph) {
  for (sink *s : m_sinks)
    s->report_global_graph(graph);
}

void context::note_main_input_file(const char *filename) {
  for (sink *s : m_sinks)
    s->note_main_input_file(filename);
}

void context::push_owned_urlifier(urlifier *url) {
  wox_assert(m_urlifier_stack);
  m_urlifier_stack->safe_push({url, true});
}

// The const_cast only lets both sorts share one node type. The false flag keeps pop_urlifier from
// deleting the object, which must outlive its place on the stack.
void context::push_borrowed_urlifier(const urlifier *url) {
  wox_assert(m_urlifier_stack);
  m_urlifier_stack->safe_push({const_cast<urlifier *>(url), false});
}

void context::pop_urlifier() {
  wox_assert(m_urlifier_stack);
  wox_assert(!m_urlifier_stack->is_empty());
  const urlifier_stack_node node = m_urlifier_stack->pop();
  if (node.m_owned)
    delete node.m_urlifier;
}

// The latest push wins, and a null pushed on top hides those below it. The check for a missing
// stack covers a context that has been finished.
const urlifier *context::current_urlifier() const {
  if (!m_urlifier_stack || m_urlifier_stack->is_empty())
    return nullptr;
  return (*m_urlifier_stack)[m_urlifier_stack->length() - 1].m_urlifier;
}

// Sends later reports to BUFFER, or straight to output again when it is null. The switch has to
// come between groups, or group_opened and group_closed could fall on different sides of it.
// Setting the current buffer again returns before these checks.
void context::set_diagnostic_buffer(diagnostic_buffer *buffer) {
  if (buffer == m_diagnostic_buffer)
    return;
  wox_assert(m_diagnostic_group_nesting_depth == 0);
  wox_assert(m_diagnostic_nesting_level == 0);
  m_diagnostic_buffer = buffer;
  if (!buffer) {
    for (sink *s : m_sinks)
      s->set_buffer(nullptr);
    return;
  }
  buffer->ensure_per_sink_buffers();
  auto_delete_vec<sink_buffer> &per_sink = *buffer->get_per_sink_buffers();
  // Buffer i goes with sink i, so the number of sinks must still match the per-sink buffers the
  // diagnostic buffer holds.
  wox_assert(per_sink.length() == m_sinks.length());
  for (unsigned i = 0; i < m_sinks.length(); i++)
    m_sinks[i]->set_buffer(per_sink[i]);
}

// Prints an indented tree: starting from 0, section headings stand at 2, their contents at 4 and
// the state of each sink at 6. Members that can be null, as after finish, are shown as none.
void context::dump_state(FILE *out, int indent) const {
  dump_heading(out, indent, "diagnostics::context");
  m_diagnostic_counters.dump_state(out, indent + 2);
  dump_heading(out, indent + 2, "reference printer");
  if (m_reference_printer)
    m_reference_printer->dump(out, indent + 4);
  else
    dump_none_line(out, indent + 4);
  dump_heading(out, indent + 2, "output sinks");
  if (m_sinks.is_empty())
    dump_none_line(out, indent + 4);
  for (unsigned i = 0; i < m_sinks.length(); i++) {
    dump_indent(out, indent + 4);
    std::fprintf(out, "sink %i (", int(i));
    m_sinks[i]->print_kind_name(out);
    std::fprintf(out, "):\n");
    m_sinks[i]->dump_state(out, indent + 6);
  }
  dump_heading(out, indent + 2, "diagnostic buffer");
  if (m_diagnostic_buffer)
    m_diagnostic_buffer->dump(out, indent + 4);
  else
    dump_none_line(out, indent + 4);
  dump_heading(out, indent + 2, "file cache");
  if (m_file_cache)
    m_file_cache->dump(out, indent + 4);
  else
    dump_none_line(out, indent + 4);
  dump_heading(out, indent + 2, "client data hooks");
  if (m_client_data_hooks)
    m_client_data_hooks->dump(out, indent + 4);
  else
    dump_none_line(out, indent + 4);
}

} // namespace diagnostics
