// The SARIF sinks and their makers, and the per-sink part of diagnostic
// buffers.
#include "diagnostics/sarif-sink.h"

#include "diagnostics/location-text.h"
#include "diagnostics/logging.h"
#include "dump-helpers.h"
#include "libpreproc/include/rich-location.h"

namespace diagnostics {

void sarif_sink_buffer::dump(FILE *out, int indent) const {
  dump_heading(out, indent, "sarif_sink_buffer");
  for (size_t i = 0; i < m_results.size(); i++) {
    dump_indent(out, indent + 2);
    std::fprintf(out, "result[%i]:\n", int(i));
    m_results[i]->dump_to_stream(out, true);
    std::fputc('\n', out);
  }
}

// Appends in order: moving [a, b] into a buffer holding [x] leaves [x, a, b] there and nothing
// here.
void sarif_sink_buffer::move_to(sink_buffer &dest) {
  // Appending a vector to itself while moving out of it loses everything.
  if (&dest == this)
    return;
  // The cast is unchecked, so DEST must really be a SARIF buffer.
  auto &other = static_cast<sarif_sink_buffer &>(dest);
  for (auto &result : m_results)
    other.m_results.push_back(std::move(result));
  // The moved-from pointers are null but still counted. Without this, empty_p would return false
  // and dump would dereference null.
  m_results.clear();
}

// Hands each result to the builder in the order it was added, then drops the null pointers left
// behind so that a second flush does not pass them on.
void sarif_sink_buffer::flush() {
  for (auto &result : m_results)
    m_builder.finish_result(std::move(result));
  m_results.clear();
}

// The base constructor has already cloned the printer when m_builder is initialized, which is why
// *m_printer can be bound here.
sarif_sink::sarif_sink(context &ctx, line_map_table *line_maps,
                       std::unique_ptr<sarif_serialization_format> serialization,
                       const sarif_generation_options &options)
    : sink(ctx), m_builder(ctx, *m_printer, line_maps, std::move(serialization), options) {}

// Runs after the derived destructor, so a stream or file sink has already written its log. A
// result still pending here means a group was left unfinished, which the assertion rejects.
sarif_sink::~sarif_sink() {
  wox_assert(!m_builder.take_current_result());
}

void sarif_sink::dump_state(FILE *out, int indent) const {
  sink::dump_state(out, indent);
  dump_heading(out, indent, "sarif_builder");
  m_builder.dump(out, indent + 2);
}

// The sink keeps the pointer without taking ownership. Null is accepted and stays null through the
// cast.
void sarif_sink::set_buffer(sink_buffer *buffer) {
  m_buffer = static_cast<sarif_sink_buffer *>(buffer);
}

void sarif_sink::on_report_diagnostic(const diagnostic_record &diagnostic, kind initial_kind) {
  diagnostics_logger *logger = m_context.get_logger();
  if (logger)
    logger->log_line("diagnostics::sarif_sink::on_report_diagnostic");
  auto_inc_log_depth depth(logger);
  // m_buffer goes along with each diagnostic, and is null unless set_buffer has supplied a buffer.
  m_builder.on_report_diagnostic(diagnostic, initial_kind, m_buffer);
}

// Replaces the printer with a fresh clone of the context's reference printer. The clone carries
// the reference's settings, so the token printer, color and URL choices that SARIF needs are
// applied again each time.
void sarif_sink::refresh_printer() {
  text_printer *printer = m_context.get_reference_printer()->clone();
  delete m_printer;
  m_printer = printer;
  m_printer->m_token_printer = &m_builder.get_token_printer();
  m_printer->m_show_color = false;
  m_printer->m_url_format = url_format::none;
  // The builder was given the printer just deleted, so it must be pointed at the new one before it
  // formats anything else.
  m_builder.set_printer(*m_printer);
}

sarif_stream_sink::sarif_stream_sink(context &ctx, line_map_table *line_maps,
                                     std::unique_ptr<sarif_serialization_format> serialization,
                                     const sarif_generation_options &options, FILE *stream)
    : sarif_sink(ctx, line_maps, std::move(serialization), options),
      m_output(output_file::borrow(stream, stream == stderr ? "standard error" : "stream")) {
  // Claiming at construction lets init_sarif_stream ask holds_its_stream before it touches the
  // context's present sinks.
  m_output.claim_for_output();
}

// The log is written here and not in the base destructor, because m_output is destroyed before
// that one runs.
sarif_stream_sink::~sarif_stream_sink() {
  write_log(m_output);
}

void sarif_sink::write_log(output_file &file) {
  // The callback leaves serialization to write_output_file, which also receives the replaced flag.
  write_output_file(m_context, m_builder.get_line_maps(), file, replaced_p(),
                    [&](FILE *stream) { return m_builder.flush_to_file(stream); });
}

sarif_file_sink::sarif_file_sink(context &ctx, line_map_table *line_maps,
                                 std::unique_ptr<sarif_serialization_format> serialization,
                                 const sarif_generation_options &options, output_file file)
    : sarif_sink(ctx, line_maps, std::move(serialization), options),
      m_output_file(std::move(file)) {
  // The parameter has been moved from by now, so the check looks at the member. Callers must deal
  // with a failed open before constructing the sink.
  wox_assert(m_output_file.get_open_file());
}

sarif_file_sink::~sarif_file_sink() {
  write_log(m_output_file);
}

void sarif_file_sink::print_kind_name(FILE *out) const {
  std::fprintf(out, "sarif_file_sink: %s", m_output_file.get_filename());
}

// Gives the sink its SARIF printer settings, then passes ownership to the context. The returned
// pointer is borrowed, and is read before release() empties new_sink.
sink *init_sarif_sink(context &ctx, std::unique_ptr<sarif_sink> new_sink) {
  wox_assert(new_sink);
  new_sink->refresh_printer();
  sink *result = new_sink.get();
  ctx.set_sink(new_sink.release());
  return result;
}

sink *init_sarif_stream(context &ctx, line_map_table *line_maps, bool formatted, FILE *stream) {
  wox_assert(line_maps);
  // The new sink replaces every other.
  replacing_outputs replacing;
  auto new_sink = std::make_unique<sarif_stream_sink>(
      ctx, line_maps, std::make_unique<sarif_serialization_format_json>(formatted),
      sarif_generation_options(), stream);
  // The context keeps its sinks, as when a log file cannot be opened.
  if (!new_sink->holds_its_stream()) {
    // Returning null destroys the unused sink, whose destructor still calls write_log; the refused
    // output keeps that from writing.
    report_refused_stream(ctx, line_maps, stream);
    return nullptr;
  }
  return init_sarif_sink(ctx, std::move(new_sink));
}

sink *init_sarif_stderr(context &ctx, line_map_table *line_maps, bool formatted) {
  return init_sarif_stream(ctx, line_maps, formatted, stderr);
}

sink *init_sarif_file(context &ctx, line_map_table *line_maps, bool formatted,
                      const char *base_file_name) {
  wox_assert(line_maps);
  // The new sink replaces every other.
  replacing_outputs replacing;
  output_file file =
      open_sarif_output_file(ctx, line_maps, base_file_name, sarif_serialization_kind::json);
  // Leaving before set_sink keeps the context's existing sinks when the open fails.
  if (!file)
    return nullptr;
  return init_sarif_sink(ctx, std::make_unique<sarif_file_sink>(
                                  ctx, line_maps,
                                  std::make_unique<sarif_serialization_format_json>(formatted),
                                  sarif_generation_options(), std::move(file)));
}

// Unlike the init functions, this does not attach the sink to the context; the caller owns the
// result and decides where it goes.
std::unique_ptr<sarif_file_sink>
make_sarif_file_sink(context &ctx, line_map_table *line_maps,
                     std::unique_ptr<sarif_serialization_format> serialization,
                     const sarif_generation_options &options, output_file file) {
  // Checked before the move below, which hands the open file over to the sink.
  wox_assert(file.get_filename() && file.get_open_file());
  auto result = std::make_unique<sarif_file_sink>(ctx, line_maps, std::move(serialization), options,
                                                  std::move(file));
  result->refresh_printer();
  return result;
}

output_file open_sarif_output_file(context &ctx, line_map_table *line_maps,
                                   const char *base_file_name,
                                   sarif_serialization_kind serialization_kind) {
  wox_assert(serialization_kind == sarif_serialization_kind::json);
  // A base name of "foo" gives "foo.sarif", opened as text.
  return try_to_open(ctx, line_maps, base_file_name, ".sarif", false);
}

output_file try_to_open(context &ctx, line_map_table *line_maps, const char *base_file_name,
                        const char *extension, bool is_binary) {
  return open_output_for_base_name(ctx, line_maps, base_file_name, extension, is_binary,
                                   "unable to determine filename for SARIF output",
                                   "unable to open %qs for diagnostic output: %m");
}

namespace {

// The callback supplies the name derived from BASE_NAME, for specs that give no file name of their
// own. The log is formatted, and OPTIONS come from the spec instead of the defaults used by the
// init functions.
sink *make_sarif_sink_for_spec(context &ctx, line_map_table *line_maps, const char *file_name,
                               const char *base_name, const sarif_generation_options &options) {
  output_file file = open_output_for_spec(ctx, line_maps, file_name, [&] {
    return open_sarif_output_file(ctx, line_maps, base_name, sarif_serialization_kind::json);
  });
  if (!file)
    return nullptr;
  // release() passes ownership to the caller through the plain pointer that the maker signature
  // requires.
  return make_sarif_file_sink(ctx, line_maps,
                              std::make_unique<sarif_serialization_format_json>(true), options,
                              std::move(file))
      .release();
}

// Initialized by position, so the order must match the fields of sarif_sink_makers. Static storage
// keeps the table valid for the pointer that install_sarif_outputs registers.
const sarif_sink_makers makers = {init_sarif_stderr, init_sarif_file, make_sarif_sink_for_spec};

} // namespace

void install_sarif_outputs() {
  set_sarif_sink_makers(&makers);
}

} // namespace diagnostics
