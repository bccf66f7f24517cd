/*
 * Renders diagnostics as text for people. For each one a starter prints the include chain and sets
 * the prefix, the message and its bracketed suffixes follow on the same line, and a finalizer ends
 * the line, quotes the source and flushes; an execution path comes later, from
 * diagnostic_finished. Everything is written through m_printer, so buffering works by swapping
 * that printer's m_buffer for the one inside a text_sink_buffer. m_saved_output_buffer keeps the
 * printer's own buffer meanwhile, and set_buffer, refresh_printer and the destructor must agree on
 * which of the two is installed.
 */
#include "diagnostics/text-sink.h"

#include "diagnostics/color.h"
#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/logging.h"
#include "diagnostics/metadata.h"
#include "diagnostics/option-query.h"
#include "diagnostics/source-printing.h"
#include "dump-helpers.h"
#include "libpreproc/include/rich-location.h"
#include "pretty-print.h"
#include "text-art/canvas.h"
#include "text-art/theme.h"

#include <cstdarg>
#include <cstring>

namespace diagnostics {

text_sink::text_sink(context &ctx, bool follows_reference_printer)
    : sink(ctx), m_column_converter(ctx), m_source_printing(ctx.m_source_printing),
      m_follows_reference_printer(follows_reference_printer),
      m_holds_stream(
          m_stream_claim.take(pp_buffer(m_printer)->m_stream, stream_claim::holder::text)) {
  // refresh_printer has to set this again, because it replaces the printer with a clone of the
  // context's reference printer.
  m_printer->m_show_control_pictures = true;
}

text_sink::~text_sink() {
  // A sink refused its stream writes nothing there, not even this closing
  // line: the stream carries another writer's log or page.
  if (m_holds_stream && m_context.diagnostic_count(kind::werror) > 0) {
    pp_print_verbatim(m_printer,
                      m_context.m_warning_as_error_requested
                          ? "%s: all warnings being treated as errors"
                          : "%s: some warnings being treated as errors",
                      progname);
    pp_add_newline_and_flush(m_printer);
  }
  delete m_include_locations_seen;
  // A printer still aimed at a diagnostic buffer gets its own buffer back,
  // so that deleting the printer releases what it owns.
  if (m_saved_output_buffer)
    m_printer->m_buffer = m_saved_output_buffer;
}

void text_sink::dump_state(FILE *out, int indent) const {
  dump_bool_field(out, indent, "m_follows_reference_printer", m_follows_reference_printer);
  dump_bool_field(out, indent, "m_show_nesting", m_show_nesting);
  dump_bool_field(out, indent, "m_show_locations_in_nesting", m_show_locations_in_nesting);
  dump_bool_field(out, indent, "m_show_nesting_levels", m_show_nesting_levels);
  sink::dump_state(out, indent);
  dump_heading(out, indent, "saved_output_buffer");
  if (m_saved_output_buffer)
    m_saved_output_buffer->dump(out, indent + 2);
  else
    dump_none_line(out, indent + 2);
}

sink_buffer *text_sink::create_buffer() {
  return new text_sink_buffer(*this);
}

// The printer's own buffer is saved on the first call and kept from then on, so going straight
// from one diagnostic buffer to another does not lose it. Null switches back to it. The printer
// writes directly into the given buffer, which therefore has to stay alive until another call
// replaces it.
void text_sink::set_buffer(sink_buffer *buffer) {
  if (!m_saved_output_buffer)
    m_saved_output_buffer = m_printer->m_buffer;
  if (buffer)
    m_printer->m_buffer = &static_cast<text_sink_buffer *>(buffer)->get_output_buffer();
  else
    m_printer->m_buffer = m_saved_output_buffer;
}

void text_sink::on_report_diagnostic(const diagnostic_record &diagnostic, kind initial_kind) {
  diagnostics_logger *logger = m_context.get_logger();
  if (logger)
    logger->log_line("diagnostics::text_sink::on_report_diagnostic");
  auto_inc_log_depth depth(logger);

  (m_context.m_text_starter ? m_context.m_text_starter : text_sink_default_starter)(*this,
                                                                                    diagnostic);
  // The starter has installed the prefix by now. The suffixes have to be added between this text
  // and the finalizer, since the default finalizer ends the line and flushes.
  pp_output_formatted_text(m_printer, m_context.current_urlifier());
  if (m_context.m_show_cwe)
    print_cwe_suffix(diagnostic);
  if (m_context.m_show_rules)
    print_rule_suffixes(diagnostic);
  if (m_context.m_show_option_requested)
    print_option_suffix(diagnostic, initial_kind);
  if (m_show_nesting && m_show_locations_in_nesting && m_context.get_nesting_level() > 0)
    print_nesting_location(diagnostic);
  (m_context.m_text_finalizer ? m_context.m_text_finalizer
                              : text_sink_default_finalizer)(*this, diagnostic, initial_kind);
  // Stored after printing, so that print_nesting_location compares a diagnostic with the one
  // before it. Top-level diagnostics are stored too, so a nested note at the same place as its
  // parent does not repeat the location.
  if (m_show_nesting && m_show_locations_in_nesting)
    m_context.m_last_location = diagnostic.m_richloc->get_loc();
}

void text_sink::print_nesting_location(const diagnostic_record &diagnostic) {
  const location_t loc = diagnostic.m_richloc->get_loc();
  // The message's prefix is dropped first so that it does not start the location line, which gets
  // the indent instead.
  pp_replace_prefix(m_printer, nullptr);
  char *indent = nesting_indent_text(false);
  // Locations up to BUILTINS_LOCATION name no place in a source file, so there is nothing to print
  // for them.
  if (loc != m_context.m_last_location && loc > BUILTINS_LOCATION) {
    maybe_owned_text text = get_location_text(diagnostic.m_richloc->expanded_range_location(0));
    pp_add_newline(m_printer);
    // The location text carries its own colour sequences.
    pp_string(m_printer, indent);
    pp_string(m_printer, text.get());
  }
  // The indent is handed to the printer as its new prefix and so is not freed here.
  pp_replace_prefix(m_printer, indent);
}

// The colour sequences of a kind, empty when the printer does not colour or
// the kind has no colour.
namespace {
struct kind_colors {
  const char *start;
  const char *end;
};

kind_colors colors_for_kind(const text_printer *pp, kind k) {
  const char *name = kind_color_name(k);
  // Empty strings instead of null let callers print both ends around their text without a check.
  if (!name)
    return {"", ""};
  return {color_start_sequence(pp->m_show_color, name), color_stop_sequence(pp->m_show_color)};
}
} // namespace

void text_sink::print_cwe_suffix(const diagnostic_record &diagnostic) {
  if (!diagnostic.m_metadata)
    return;
  const int cwe = diagnostic.m_metadata->get_cwe();
  // Zero means that the metadata names no CWE. Otherwise the number is shown in brackets, 415 for
  // example as " [CWE-415]".
  if (!cwe)
    return;
  const kind_colors colors = colors_for_kind(m_printer, diagnostic.m_kind);
  const bool urls = m_printer->m_url_format != url_format::none;
  // The prefix is off the printer while the bracketed text is written, so it cannot turn up inside
  // it, and goes back once the text is out.
  char *saved_prefix = pp_detach_prefix(m_printer);
  pp_string(m_printer, " [");
  pp_string(m_printer, colors.start);
  if (urls) {
    char *url = cwe_url(cwe);
    m_printer->begin_url(url);
    free(url);
  }
  pp_printf(m_printer, "CWE-%i", cwe);
  pp_replace_prefix(m_printer, saved_prefix);
  if (urls)
    m_printer->end_url();
  pp_string(m_printer, colors.end);
  pp_add_char(m_printer, ']');
}

void text_sink::print_rule_suffixes(const diagnostic_record &diagnostic) {
  if (!diagnostic.m_metadata)
    return;
  const kind_colors colors = colors_for_kind(m_printer, diagnostic.m_kind);
  const bool urls = m_printer->m_url_format != url_format::none;
  for (unsigned i = 0; i < diagnostic.m_metadata->get_num_rules(); i++) {
    const rule_reference &rule = diagnostic.m_metadata->get_rule(i);
    char *text = rule.make_rule_text();
    // A rule without text is skipped before anything is printed, which avoids an empty pair of
    // brackets. The others get a pair each, as in " [A] [B]".
    if (!text)
      continue;
    char *saved_prefix = pp_detach_prefix(m_printer);
    pp_string(m_printer, " [");
    pp_string(m_printer, colors.start);
    // The URL is null when links are off or the rule has none. Both cases take the plain branch,
    // and free accepts the null pointer afterwards.
    char *url = urls ? rule.make_rule_url() : nullptr;
    if (url) {
      m_printer->begin_url(url);
      pp_string(m_printer, text);
      pp_replace_prefix(m_printer, saved_prefix);
      m_printer->end_url();
    } else {
      pp_string(m_printer, text);
      pp_replace_prefix(m_printer, saved_prefix);
    }
    pp_string(m_printer, colors.end);
    pp_add_char(m_printer, ']');
    free(url);
    free(text);
  }
}

void text_sink::print_option_suffix(const diagnostic_record &diagnostic, kind initial_kind) {
  const option_query *query = m_context.get_option_query();
  if (!query)
    return;
  // The query receives the kind the diagnostic began with as well as its final one, so it can tell
  // a warning that became an error from a plain error. A null name means no suffix.
  maybe_owned_text name =
      query->option_name(diagnostic.m_option_id, initial_kind, diagnostic.m_kind);
  if (!name.get())
    return;
  const kind_colors colors = colors_for_kind(m_printer, diagnostic.m_kind);
  pp_string(m_printer, " [");
  pp_string(m_printer, colors.start);
  maybe_owned_text url;
  if (m_printer->m_url_format != url_format::none)
    url = query->option_url(diagnostic.m_option_id);
  if (url.get()) {
    m_printer->begin_url(url.get());
    pp_string(m_printer, name.get());
    m_printer->end_url();
  } else {
    pp_string(m_printer, name.get());
  }
  pp_string(m_printer, colors.end);
  pp_add_char(m_printer, ']');
}

// Builds the text that goes before the message, as an allocated string that passes to the caller.
// A top-level diagnostic gets its location and the coloured kind text. A nested one gets an indent
// and bullet in place of the location, and a nested note loses the kind text too: at level 1, with
// an ASCII theme and no level numbers, its prefix is just "  * ".
char *text_sink::build_prefix(const diagnostic_record &diagnostic) const {
  wox_assert(int(diagnostic.m_kind) >= 0 && int(diagnostic.m_kind) < num_kinds);
  const char *text = kind_prefix_text(diagnostic.m_kind);
  const kind_colors colors = colors_for_kind(m_printer, diagnostic.m_kind);
  if (m_show_nesting && m_context.get_nesting_level() > 0) {
    char *indent = nesting_indent_text(true);
    if (diagnostic.m_kind == kind::note)
      return indent;
    char *result = format_message_string("%s%s%s%s", indent, colors.start, text, colors.end);
    free(indent);
    return result;
  }
  maybe_owned_text location = get_location_text(diagnostic.m_richloc->expanded_range_location(0));
  return format_message_string("%s %s%s%s", location.get(), colors.start, text, colors.end);
}

char *text_sink::nesting_indent_text(bool with_bullet) const {
  const int level = m_context.get_nesting_level();
  // Even the empty result is allocated, so callers can free it or hand it on in the same way as
  // any other.
  if (!m_show_nesting || level == 0)
    return strdup_or_die("");
  text_printer pp;
  for (int i = 0; i < level; i++)
    pp_string(&pp, "  ");
  if (with_bullet) {
    const text_art::theme *theme = m_context.get_diagram_theme();
    if (theme && theme->uses_unicode_p())
      pp_add_code_point(&pp, 0x2022);
    else
      pp_add_char(&pp, '*');
  } else {
    // A space takes the bullet's place so that both forms are equally wide and a location lines up
    // under its message. At level 2 each takes six columns: four of indent, one for the bullet or
    // space, and one more space.
    pp_add_char(&pp, ' ');
  }
  pp_add_char(&pp, ' ');
  if (m_show_nesting_levels)
    pp_printf(&pp, "(level %i):", level);
  // The text belongs to the local printer and goes away with it on return, hence the copy.
  return strdup_or_die(pp_formatted_text(&pp));
}

maybe_owned_text text_sink::get_location_text(const expanded_location &exploc) const {
  const column_converter converter(m_context);
  return format_location_text(converter, exploc, m_context.m_show_column, m_printer->m_show_color);
}

char *text_sink::file_name_prefix_text(const char *file_name) const {
  // The temporary string from show_control_bytes lives until the end of this full expression, so
  // its c_str() stays valid during the formatting.
  return format_message_string("%s%s:%s ", color_start_sequence(m_printer->m_show_color, "locus"),
                               show_control_bytes(file_name).c_str(),
                               color_stop_sequence(m_printer->m_show_color));
}

namespace {

// The lead-in of one include-chain line, by position in the chain.
const char *const include_chain_messages[] = {
    nullptr,
    "                 from",
    "In file included from",
    "        included from",
    "In module",
    "of module",
    "In module imported at",
    "imported at",
};

} // namespace

// Prints how the file containing the location was reached, one step for each includer or importer,
// walking outwards until include_already_shown_p says to stop. Nothing is printed when the
// location lies in the same map as the last one handled, or when its chain has been shown before.
void text_sink::print_include_chain(location_t loc) {
  if (m_printer->m_need_newline) {
    pp_add_newline(m_printer);
    m_printer->m_need_newline = false;
  }
  if (loc <= BUILTINS_LOCATION || !line_table)
    return;
  const ordinary_line_map *map = nullptr;
  linemap_resolve_location(line_table, loc, RESOLVE_DEFINITION_LOCATION, &map);
  if (!map || map == m_last_include_map)
    return;
  m_last_include_map = map;
  if (include_already_shown_p(map))
    return;

  // These three flags choose the wording of the next step: whether the map just left was a module,
  // whether "included" has to be spelled out, and whether this is the first step.
  bool was_module = map->reason == LC_MODULE;
  bool need_inc = true;
  bool first = true;
  do {
    const location_t where = map->included_from;
    map = linemap_includer_map(line_table, map);
    const bool is_module = map->reason == LC_MODULE;
    const int line = int(SOURCE_LINE(map, where));
    int column = -1;
    // Just the first step shows a column; the value stays -1 for the later ones.
    if (first && m_context.m_show_column) {
      const expanded_location exploc = {map->file_name, line, int(SOURCE_COLUMN(map, where)),
                                        nullptr, map->sysp != 0};
      column = m_column_converter.converted_column(exploc);
    }
    // Even entries open the chain and odd ones continue it. A header two includes deep uses 2 and
    // then 1, "In file included from" and an aligned "from" on the next line. A diagnostic in a
    // module starts with 6, and a plain include after that uses 3. Entry 0 is not reached, because
    // need_inc is true whenever first is.
    const int index = (was_module ? 6 : is_module ? 4 : need_inc ? 2 : 0) + (first ? 0 : 1);
    const char *separator = first ? "" : was_module ? ", " : ",\n";
    pp_print_verbatim(m_printer, "%s%s %r%s%s%R", separator, include_chain_messages[index], "locus",
                      map->file_name, maybe_line_and_column(line, column));
    first = false;
    // This must read was_module before the next line overwrites it: the step after an import has
    // to say "included from" again, as a bare "from" would have nothing to refer to.
    need_inc = was_module;
    was_module = is_module;
  } while (!include_already_shown_p(map));
  pp_print_verbatim(m_printer, ":");
  pp_add_newline(m_printer);
}

// Tells print_include_chain whether to stop at this map. Asking also records the map's include
// location, so a second question about the same map gets a different answer and the caller must
// ask once per map. After an error in a.h, reached through b.h, both places are recorded, and a
// later error in b.h prints no chain.
bool text_sink::include_already_shown_p(const ordinary_line_map *map) {
  if (MAIN_FILE_P(map))
    return true;
  const ordinary_line_map *probe = map;
  if (map->reason == LC_RENAME)
    probe = linemap_includer_map(line_table, map);
  // Modules return before anything is recorded, so their import steps are shown again each time. A
  // renamed map is judged by the map that encloses it.
  if (probe && probe->reason == LC_MODULE)
    return false;
  if (!m_include_locations_seen)
    m_include_locations_seen = new location_set(13);
  // The add reports whether the location was already in the set, which is just the answer needed.
  return m_include_locations_seen->add(map->included_from);
}

void text_sink::quote_source(rich_location *richloc, kind k) {
  wox_assert(richloc);
  m_context.maybe_quote_source(richloc, m_source_printing, k, m_printer, nullptr);
}

void text_sink_default_starter(text_sink &sink, const diagnostic_record &diagnostic) {
  // The chain goes out before this diagnostic's prefix is installed, so its lines do not carry
  // that prefix.
  sink.print_include_chain(diagnostic.m_richloc->get_loc());
  pp_replace_prefix(sink.get_printer(), sink.build_prefix(diagnostic));
}

void text_sink_default_finalizer(text_sink &sink, const diagnostic_record &diagnostic, kind) {
  text_printer *pp = sink.get_printer();
  // The prefix is set aside so that the quoted source lines do not begin with it, and is restored
  // for any text that still belongs to this diagnostic.
  char *saved_prefix = pp_detach_prefix(pp);
  pp_replace_prefix(pp, nullptr);
  pp_add_newline(pp);
  sink.quote_source(diagnostic.m_richloc, diagnostic.m_kind);
  pp_replace_prefix(pp, saved_prefix);
  pp_flush_output(pp);
}

void text_sink::diagnostic_finished(const diagnostic_record &diagnostic) {
  if (const execution_path *path = diagnostic.m_richloc->get_path())
    emit_path(*path);
}

void text_sink::report_verbatim(format_call_info &message) {
  pp_format_unwrapped(m_printer, &message);
  pp_add_newline_and_flush(m_printer);
}

void text_sink::report_diagram(const diagram &diag) {
  // Without this the diagram's lines would start with the prefix of the current diagnostic.
  char *saved_prefix = pp_detach_prefix(m_printer);
  pp_replace_prefix(m_printer, nullptr);
  pp_add_newline(m_printer);
  diag.get_canvas().print_to_printer(m_printer, "  ");
  pp_add_newline(m_printer);
  pp_replace_prefix(m_printer, saved_prefix);
  pp_flush_output(m_printer);
}

// Replaces the printer with a fresh clone of the reference printer. A sink that follows the
// reference printer takes its colour and URL format as well, while any other sink keeps the ones
// it had.
void text_sink::refresh_printer() {
  const text_printer *source =
      m_follows_reference_printer ? m_context.get_reference_printer() : m_printer;
  const bool show_color = source->m_show_color;
  const url_format format = source->m_url_format;
  text_printer *fresh = m_context.get_reference_printer()->clone();
  fresh->m_show_color = show_color;
  fresh->m_url_format = format;
  fresh->m_show_control_pictures = true;
  // While a diagnostic buffer is active the old printer writes into it; the
  // fresh printer does the same, and its own buffer becomes the one to
  // return to.
  if (m_saved_output_buffer && m_printer->m_buffer != m_saved_output_buffer) {
    output_buffer *active = m_printer->m_buffer;
    // Giving the old printer its own buffer back means that the delete below does not touch the
    // active one, which belongs to a text_sink_buffer.
    m_printer->m_buffer = m_saved_output_buffer;
    m_saved_output_buffer = fresh->m_buffer;
    fresh->m_buffer = active;
  } else if (m_saved_output_buffer) {
    // No diagnostic buffer is active here, but the saved pointer still names the old printer's
    // buffer and would dangle after the delete.
    m_saved_output_buffer = fresh->m_buffer;
  }
  delete m_printer;
  m_printer = fresh;
}

// Prints a note directly, without the starter, suffixes or finalizer of on_report_diagnostic. The
// record refers to args, so va_end has to wait until the message is formatted, and it runs for
// inhibited notes too.
void text_sink::emit_note(location_t loc, const char *format, ...) {
  va_list args;
  va_start(args, format);
  rich_location richloc(line_table, loc);
  diagnostic_record diagnostic;
  diagnostic_set_info(&diagnostic, format, &args, &richloc, kind::note);
  if (!m_context.m_inhibit_notes_p) {
    char *saved_prefix = pp_detach_prefix(m_printer);
    pp_replace_prefix(m_printer, build_prefix(diagnostic));
    pp_format(m_printer, &diagnostic.m_message);
    pp_output_formatted_text(m_printer);
    pp_free_prefix(m_printer);
    pp_replace_prefix(m_printer, saved_prefix);
    pp_add_newline(m_printer);
    quote_source(&richloc, kind::note);
  }
  va_end(args);
}

// text_sink_buffer

text_sink_buffer::text_sink_buffer(text_sink &sink) : m_sink(sink) {
  // Keeps the flush at the end of each diagnostic from sending the buffered text out early;
  // flush() below forces it instead.
  m_output_buffer.m_flush_p = false;
}

void text_sink_buffer::dump(FILE *out, int indent) const {
  dump_heading(out, indent, "text_sink_buffer");
  m_output_buffer.dump(out, indent + 2);
}

bool text_sink_buffer::empty_p() const {
  return obstack_current_size(m_output_buffer.m_obstack) == 0;
}

void text_sink_buffer::move_to(sink_buffer &dest) {
  // The appended bytes would be read from the obstack they grow.
  if (&dest == this)
    return;
  // The destination must be a text_sink_buffer as well, since the cast does not check it.
  output_buffer &to = static_cast<text_sink_buffer &>(dest).m_output_buffer;
  obstack *from = m_output_buffer.m_obstack;
  output_buffer_append_r(&to, static_cast<const char *>(obstack_current_base(from)),
                         obstack_current_size(from));
  // Emptied after the append, which reads these bytes. The line length is reset to match the now
  // empty buffer.
  obstack_free_to(from, obstack_current_base(from));
  m_output_buffer.m_line_length = 0;
}

namespace {

// Points PP at BUFFER for its lifetime.
class printer_buffer_redirect {
public:
  printer_buffer_redirect(text_printer *pp, output_buffer *buffer)
      : m_pp(pp), m_previous(pp->m_buffer) {
    pp->m_buffer = buffer;
  }
  ~printer_buffer_redirect() { m_pp->m_buffer = m_previous; }
  // A copy would put the previous buffer back a second time, possibly in the middle of a later
  // redirect.
  printer_buffer_redirect(const printer_buffer_redirect &) = delete;
  printer_buffer_redirect &operator=(const printer_buffer_redirect &) = delete;

private:
  text_printer *m_pp;
  output_buffer *m_previous;
};

} // namespace

// The discard acts on whatever buffer the printer currently has, so the printer is aimed at this
// one for the duration. It is fetched from the sink on each use because refresh_printer may have
// replaced it since this buffer was made.
void text_sink_buffer::clear() {
  printer_buffer_redirect redirect(m_sink.get_printer(), &m_output_buffer);
  pp_discard_output(m_sink.get_printer());
  wox_assert(empty_p());
}

void text_sink_buffer::flush() {
  printer_buffer_redirect redirect(m_sink.get_printer(), &m_output_buffer);
  // A forced flush is needed because m_flush_p is false for this buffer.
  pp_force_flush(m_sink.get_printer());
  wox_assert(empty_p());
}

} // namespace diagnostics

namespace diagnostics {

// The column options are applied after the sink is made, so the settings
// are read from its context at the time of the call.
location_print_settings::location_print_settings(const text_sink &sink)
    : location_print_settings(sink.get_context()) {}

} // namespace diagnostics
