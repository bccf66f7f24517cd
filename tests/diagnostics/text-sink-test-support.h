// A diagnostics context of the test's own whose one sink is a text sink
// writing into memory, and a reporting helper.
#pragma once

#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "diagnostics/text-sink.h"
#include "libpreproc/include/rich-location.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

class text_sink_context {
public:
  text_sink_context() {
    // A global that prefixes diagnostics without a location. A fixed value makes the expected
    // output predictable, and the destructor resets it.
    progname = "PROGNAME";
    ctx.initialize(100);
    sink = new diagnostics::text_sink(ctx, true);
    ctx.set_sink(sink);
    // This stream replaces the printer's own, so it has to be in place before the first report.
    m_stream = open_memstream(&m_text, &m_size);
    sink->get_printer()->m_buffer->m_stream = m_stream;
  }
  ~text_sink_context() {
    // The order matters: finishing may still write a closing line, so the stream has to be open,
    // and the memory behind the stream can be freed once fclose is done with it.
    finish();
    ctx.m_sinks.free_storage();
    std::fclose(m_stream);
    std::free(m_text);
    progname = "";
  }
  text_sink_context(const text_sink_context &) = delete;
  text_sink_context &operator=(const text_sink_context &) = delete;

  // May be called more than once: a test finishes early to see the closing line, and the
  // destructor then skips it.
  void finish() {
    if (!m_finished)
      ctx.finish();
    m_finished = true;
  }

  // Everything written to the sink's stream so far.
  std::string output() {
    // open_memstream brings m_text and m_size up to date on a flush or close, so reading them
    // without this could give old text.
    std::fflush(m_stream);
    return std::string(m_text, m_size);
  }

  bool report(diagnostics::kind k, location_t loc, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const bool emitted = vreport(k, loc, nullptr, 0, format, &ap);
    va_end(ap);
    return emitted;
  }
  bool report_with(diagnostics::kind k, location_t loc,
                   const diagnostics::diagnostic_rule_info *metadata, option_id option,
                   const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    const bool emitted = vreport(k, loc, metadata, option, format, &ap);
    va_end(ap);
    return emitted;
  }

  diagnostics::context ctx;
  diagnostics::text_sink *sink;

private:
  // The argument list is passed by pointer, and the callers above end it after the report has
  // returned.
  bool vreport(diagnostics::kind k, location_t loc,
               const diagnostics::diagnostic_rule_info *metadata, option_id option,
               const char *format, va_list *ap) {
    rich_location richloc(line_table, loc);
    return ctx.report_in_group(k, &richloc, metadata, option, format, ap);
  }

  FILE *m_stream;
  char *m_text = nullptr;
  size_t m_size = 0;
  bool m_finished = false;
};
