#include "diagnostics/buffering.h"

#include "diagnostics/sink.h"
#include "dump-helpers.h"

namespace diagnostics {

diagnostic_buffer::~diagnostic_buffer() {
  delete m_per_sink_buffers;
}

void diagnostic_buffer::ensure_per_sink_buffers() {
  if (!m_per_sink_buffers) {
    m_per_sink_buffers = new auto_delete_vec<sink_buffer>();
    for (unsigned i = 0; i < m_ctxt.num_sinks(); i++)
      m_per_sink_buffers->safe_push(m_ctxt.get_sink(i).create_buffer());
  }
  wox_assert(m_per_sink_buffers);
  wox_assert(m_per_sink_buffers->length() == m_ctxt.num_sinks());
}

void diagnostic_buffer::dump(FILE *out, int indent) const {
  m_diagnostic_counters.dump_state(out, indent + 2);
  dump_heading(out, indent, "m_per_sink_buffers");
  if (!m_per_sink_buffers) {
    dump_none_line(out, indent + 2);
    return;
  }
  for (const sink_buffer *buffer : *m_per_sink_buffers)
    buffer->dump(out, indent + 2);
}

} // namespace diagnostics
