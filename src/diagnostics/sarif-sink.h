// SARIF outputs of the diagnostics engine: sinks that write one SARIF log
// to a stream or a file, send each result to a socket, or keep the log in
// memory, and the per-sink part of diagnostic buffers.
#pragma once

#include "diagnostics/output-file.h"
#include "diagnostics/sarif-builder.h"
#include "diagnostics/sink.h"

#include <functional>
#include <memory>
#include <vector>

namespace diagnostics {

class sarif_sink_buffer : public sink_buffer {
public:
  explicit sarif_sink_buffer(sarif_builder &builder) : m_builder(builder) {}

  void dump(FILE *out, int indent) const override;
  bool empty_p() const override { return m_results.empty(); }
  void move_to(sink_buffer &dest) override;
  void clear() override { m_results.clear(); }
  void flush() override;

  void add_result(std::unique_ptr<sarif_result> result) { m_results.push_back(std::move(result)); }
  size_t num_results() const { return m_results.size(); }

private:
  sarif_builder &m_builder;
  std::vector<std::unique_ptr<sarif_result>> m_results;
};

class sarif_sink : public sink {
public:
  ~sarif_sink() override;

  void dump_state(FILE *out, int indent) const override;
  void note_main_input_file(const char *filename) override {
    m_builder.note_main_input_file(filename);
  }
  sink_buffer *create_buffer() override { return new sarif_sink_buffer(m_builder); }
  void set_buffer(sink_buffer *buffer) override;
  void group_opened() override {}
  void group_closed() override { m_builder.end_group(); }
  void on_report_diagnostic(const diagnostic_record &diagnostic, kind initial_kind) override;
  void report_diagram(const diagram &diag) override { m_builder.emit_diagram(diag); }
  void diagnostic_finished(const diagnostic_record &) override {}
  bool writes_machine_readable_stderr_p() const override { return false; }
  bool tracks_reference_printer_p() const override { return false; }
  void refresh_printer() override;
  void report_global_graph(const lazily_created<digraphs::digraph> &graph) override {
    m_builder.report_global_graph(graph);
  }
  void report_graph_for_logical_location(logical_location key,
                                         const lazily_created<digraphs::digraph> &graph) override {
    m_builder.report_graph_for_logical_location(graph, key);
  }

  sarif_builder &get_builder() { return m_builder; }

protected:
  sarif_sink(context &ctx, line_map_table *line_maps,
             std::unique_ptr<sarif_serialization_format> serialization,
             const sarif_generation_options &options);

  // Writes the whole log into FILE, unless it is a stream and the sink was
  // replaced.
  void write_log(output_file &file);

  sarif_builder m_builder;
  sarif_sink_buffer *m_buffer = nullptr;
};

// Writes the whole log to a stream it does not own when destroyed.
class sarif_stream_sink : public sarif_sink {
public:
  sarif_stream_sink(context &ctx, line_map_table *line_maps,
                    std::unique_ptr<sarif_serialization_format> serialization,
                    const sarif_generation_options &options, FILE *stream);
  ~sarif_stream_sink() override;
  void print_kind_name(FILE *out) const override { std::fputs("sarif_stream_sink", out); }
  bool writes_machine_readable_stderr_p() const override {
    return m_output.get_open_file() == stderr;
  }
  // False when another writer holds the file under the stream: the sink
  // then writes nothing.
  bool holds_its_stream() const { return !m_output.refused_p(); }

private:
  output_file m_output;
};

// Writes the whole log to a file it owns when destroyed.
class sarif_file_sink : public sarif_sink {
public:
  sarif_file_sink(context &ctx, line_map_table *line_maps,
                  std::unique_ptr<sarif_serialization_format> serialization,
                  const sarif_generation_options &options, output_file file);
  ~sarif_file_sink() override;
  void print_kind_name(FILE *out) const override;
  // A file named after the file under standard error is written through
  // that stream.
  bool writes_machine_readable_stderr_p() const override {
    return m_output_file.get_open_file() == stderr;
  }

private:
  output_file m_output_file;
};

// Sends each group's result as a JSON-RPC notification; writes no log.
class sarif_socket_sink : public sarif_sink {
public:
  sarif_socket_sink(context &ctx, line_map_table *line_maps,
                    std::unique_ptr<sarif_serialization_format> serialization,
                    const sarif_generation_options &options, int fd);
  ~sarif_socket_sink() override;
  void print_kind_name(FILE *out) const override;
  void group_closed() override;

private:
  void send_rpc_notification(std::unique_ptr<json::object> notification);

  int m_fd;
};

// Keeps the log in memory for callers that inspect it.
class sarif_buffered_sink : public sarif_sink {
public:
  sarif_buffered_sink(context &ctx, line_map_table *line_maps,
                      std::unique_ptr<sarif_serialization_format> serialization,
                      const sarif_generation_options &options)
      : sarif_sink(ctx, line_maps, std::move(serialization), options) {}
  void print_kind_name(FILE *out) const override { std::fputs("sarif_buffered_sink", out); }
  std::unique_ptr<sarif_log> flush_to_object() { return m_builder.flush_to_object(); }
};

enum class sarif_serialization_kind : int { json = 0 };

sink *init_sarif_stderr(context &ctx, line_map_table *line_maps, bool formatted);
sink *init_sarif_stream(context &ctx, line_map_table *line_maps, bool formatted, FILE *stream);
// Null when the file could not be opened (the error has been reported).
sink *init_sarif_file(context &ctx, line_map_table *line_maps, bool formatted,
                      const char *base_file_name);
sink *init_sarif_sink(context &ctx, std::unique_ptr<sarif_sink> sink);
std::unique_ptr<sarif_file_sink>
make_sarif_file_sink(context &ctx, line_map_table *line_maps,
                     std::unique_ptr<sarif_serialization_format> serialization,
                     const sarif_generation_options &options, output_file file);
output_file open_sarif_output_file(context &ctx, line_map_table *line_maps,
                                   const char *base_file_name,
                                   sarif_serialization_kind serialization_kind);
// BASE_FILE_NAME followed by EXTENSION, opened for writing; reports and
// returns an empty value on failure.
output_file try_to_open(context &ctx, line_map_table *line_maps, const char *base_file_name,
                        const char *extension, bool is_binary);
// Adds a socket sink when EXPERIMENTAL_SARIF_SOCKET names a socket.
void maybe_open_sarif_sink_for_socket(context &ctx);

// Makes the SARIF makers reachable from output specs and
// -fdiagnostics-format=.
void install_sarif_outputs();

} // namespace diagnostics
