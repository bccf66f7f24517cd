// The HTML sinks, their per-sink buffers, the report file and the maker of
// the "experimental-html" output scheme.
#include "diagnostics/html-sink.h"

#include "diagnostics/context.h"
#include "diagnostics/logging.h"
#include "diagnostics/sarif-sink.h"
#include "dump-helpers.h"
#include "libpreproc/include/rich-location.h"
#include "portability/join-strings.h"
#include "wox-assert.h"

#include <cstdlib>

namespace diagnostics {

void html_sink_buffer::dump(FILE *out, int indent) const {
  dump_heading(out, indent, "html_sink_buffer");
  for (size_t i = 0; i < m_results.size(); i++) {
    dump_indent(out, indent + 2);
    std::fprintf(out, "result[%i]:\n", int(i));
    m_results[i]->dump(out);
    std::fputc('\n', out);
  }
}

// DEST must be a buffer of this same type, as the cast is unchecked. The elements go behind those
// DEST already holds and keep their order, so moving [a, b] into [x] gives [x, a, b].
void html_sink_buffer::move_to(sink_buffer &dest) {
  // Appending a vector to itself while moving out of it loses everything.
  if (&dest == this)
    return;
  auto &other = static_cast<html_sink_buffer &>(dest);
  for (auto &result : m_results)
    other.m_results.push_back(std::move(result));
  // The loop leaves null pointers behind; without this, empty_p would still answer false and a
  // later flush would hand those nulls to the builder.
  m_results.clear();
}

// Hands the elements to the builder's list in the order they were added, then leaves the buffer
// empty for reuse.
void html_sink_buffer::flush() {
  for (auto &result : m_results)
    m_builder.add_to_diagnostic_list(std::move(result));
  m_results.clear();
}

// m_printer belongs to the base class, which is constructed before m_builder, so it can be
// dereferenced here.
html_sink::html_sink(context &ctx, line_map_table *line_maps,
                     const html_generation_options &options)
    : sink(ctx), m_builder(ctx, *m_printer, line_maps, options) {}

html_sink::~html_sink() {
  // A group left open would lose its diagnostics.
  if (m_builder.has_current_diagnostic())
    report_assertion_failure(__FILE__, __LINE__, "~html_sink");
}

void html_sink::dump_state(FILE *out, int indent) const {
  sink::dump_state(out, indent);
  dump_heading(out, indent, "html_builder");
  m_builder.dump(out, indent + 2);
}

void html_sink::on_report_diagnostic(const diagnostic_record &diagnostic, kind original_kind) {
  diagnostics_logger *logger = m_context.get_logger();
  if (logger)
    logger->log_line("diagnostics::html_sink::on_report_diagnostic");
  auto_inc_log_depth depth(logger);
  m_builder.on_report_diagnostic(diagnostic, original_kind, m_buffer);
}

void html_sink::refresh_printer() {
  // Colours and links are markup in the report, not escapes.
  text_printer *printer = m_context.get_reference_printer()->clone();
  // The builder still points at the old printer from here until the set_printer call below, so
  // nothing may print through it in between.
  delete m_printer;
  m_printer = printer;
  m_printer->m_show_color = false;
  m_printer->m_url_format = url_format::none;
  m_builder.set_printer(*m_printer);
}

html_file_sink::html_file_sink(context &ctx, line_map_table *line_maps,
                               const html_generation_options &options, output_file file)
    : html_sink(ctx, line_maps, options), m_output_file(std::move(file)) {
  wox_assert(m_output_file.get_open_file());
  // The builder was made with the base class's printer; this swaps in a clone with colours and
  // links off before the first diagnostic arrives.
  refresh_printer();
}

// This body runs before the members and the base class are destroyed, so the file and the
// builder's document are still alive. The base destructor's check for an open group comes only
// after the report has been written.
html_file_sink::~html_file_sink() {
  write_output_file(m_context, m_builder.get_line_maps(), m_output_file, replaced_p(),
                    [&](FILE *stream) { return m_builder.flush_to_file(stream); });
}

void html_file_sink::print_kind_name(FILE *out) const {
  std::fprintf(out, "html_file_sink: %s", m_output_file.get_filename());
}

output_file open_html_file_for_output(context &ctx, line_map_table *line_maps,
                                      const char *base_file_name) {
  return open_output_for_base_name(ctx, line_maps, base_file_name, ".html", false,
                                   "unable to determine filename for HTML output",
                                   "unable to open %qs for HTML output: %m");
}

namespace {

sink *make_html_sink_for_spec(context &ctx, line_map_table *line_maps, const char *file_name,
                              const char *base_name, const html_generation_options &options) {
  output_file file = open_output_for_spec(ctx, line_maps, file_name, [&] {
    return open_html_file_for_output(ctx, line_maps, base_name);
  });
  // The file sink's constructor asserts that its file is open, so a failed open has to end here.
  if (!file)
    return nullptr;
  return new html_file_sink(ctx, line_maps, options, std::move(file));
}

} // namespace

void install_html_outputs() {
  set_html_sink_maker(make_html_sink_for_spec);
}

} // namespace diagnostics
