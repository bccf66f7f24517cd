// The interfaces every output of the diagnostics engine implements: a sink
// (one output), its share of a diagnostic buffer, and the optional
// extensions a sink owns.
#pragma once

#include "diagnostics/client-data-hooks.h"
#include "diagnostics/kinds.h"
#include "lazily-created.h"
#include "pretty-print.h"
#include "vec.h"

#include <cstdio>

namespace text_art {
class canvas;
}

namespace diagnostics {

class context;
class text_sink;
struct diagnostic_record;

namespace digraphs {
class digraph;
}

// A text-art diagram that belongs to the current diagnostic.
class diagram {
public:
  diagram(const text_art::canvas &canvas, const char *alt_text)
      : m_canvas(canvas), m_alt_text(alt_text) {}
  const text_art::canvas &get_canvas() const { return m_canvas; }
  const char *get_alt_text() const { return m_alt_text; }

private:
  const text_art::canvas &m_canvas;
  const char *m_alt_text;
};

// A sink's part of a diagnostic buffer.
class sink_buffer {
public:
  virtual ~sink_buffer() {}
  virtual void dump(FILE *out, int indent) const = 0;
  void dump() const { dump(stderr, 0); }
  virtual bool empty_p() const = 0;
  // Appends this buffer's content to DEST (of the same sink kind) and
  // empties this one.
  virtual void move_to(sink_buffer &dest) = 0;
  virtual void clear() = 0;
  // Emits the content to the sink's real output and empties the buffer.
  virtual void flush() = 0;
};

// A plug-in object that a sink owns.
class sink_extension {
public:
  virtual ~sink_extension() {}
  virtual void dump(FILE *out, int indent) const = 0;
  virtual void finalize() {}
};

class sink {
public:
  virtual ~sink();

  virtual text_sink *as_text_sink() { return nullptr; }
  virtual void print_kind_name(FILE *out) const = 0;
  virtual void dump_state(FILE *out, int indent) const;
  void dump_state() const { dump_state(stderr, 0); }
  virtual void note_main_input_file(const char *) {}
  virtual sink_buffer *create_buffer() = 0;
  virtual void set_buffer(sink_buffer *buffer) = 0;
  virtual void group_opened() = 0;
  virtual void group_closed() = 0;
  // The context has formatted the message into this sink's printer
  // (phases 1 and 2) before the call.
  virtual void on_report_diagnostic(const diagnostic_record &diagnostic, kind initial_kind) = 0;
  virtual void report_verbatim(format_call_info &) {}
  virtual void report_diagram(const diagram &diag) = 0;
  virtual void diagnostic_finished(const diagnostic_record &diagnostic) = 0;
  virtual bool writes_machine_readable_stderr_p() const = 0;
  virtual bool tracks_reference_printer_p() const = 0;
  virtual void refresh_printer() = 0;
  virtual void report_global_graph(const lazily_created<digraphs::digraph> &graph) = 0;
  virtual void
  report_graph_for_logical_location(logical_location loc,
                                    const lazily_created<digraphs::digraph> &graph) = 0;

  context &get_context() const { return m_context; }
  text_printer *get_printer() const { return m_printer; }

  // Takes ownership of EXTENSION.
  void add_extension(sink_extension *extension) { m_extensions.safe_push(extension); }
  void finalize_extensions();

  // Marks the sink as put out of use by an output that replaces every
  // other, before the context deletes it: an output writing a whole log or
  // page through a stream then writes nothing.
  void note_replaced() { m_replaced = true; }
  bool replaced_p() const { return m_replaced; }

protected:
  // The printer starts as a clone of the context's reference printer.
  explicit sink(context &ctx);

  context &m_context;
  text_printer *m_printer;
  auto_vec<sink_extension *> m_extensions;
  bool m_replaced = false;
};

} // namespace diagnostics
