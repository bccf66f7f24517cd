/*
 * Holds diagnostics back in one share per sink, then shows, discards or merges them. The vector of
 * shares is made on demand, so null is an ordinary state: nothing has asked for shares yet, or
 * move_to gave them away. Share i belongs to sink i of the context, which is why lengths are
 * asserted before shares are paired by index.
 */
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
  // Existing shares are not rebuilt, so a change in the number of sinks after the first call trips
  // this check.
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

namespace diagnostics {

bool diagnostic_buffer::empty_p() const {
  if (!m_per_sink_buffers || m_per_sink_buffers->is_empty())
    return true;
  // Every sink's share receives the same diagnostics.
  return (*m_per_sink_buffers)[0]->empty_p();
}

void diagnostic_buffer::flush() {
  // Read before move_into below, which empties these counters.
  const bool had_error =
      m_diagnostic_counters.get(kind::error) > 0 || m_diagnostic_counters.get(kind::werror) > 0;
  if (m_per_sink_buffers)
    for (sink_buffer *buffer : *m_per_sink_buffers)
      buffer->flush();
  m_diagnostic_counters.move_into(m_ctxt.m_diagnostic_counters);
  action_after_output(&m_ctxt, had_error ? kind::error : kind::warning);
  m_ctxt.check_error_limit();
}

void diagnostic_buffer::clear() {
  if (m_per_sink_buffers)
    for (sink_buffer *buffer : *m_per_sink_buffers)
      buffer->clear();
  m_diagnostic_counters.reset();
  m_ctxt.m_last_location = 0;
}

void diagnostic_buffer::move_to(diagnostic_buffer &dest) {
  // Into itself a move would hand each share its own contents while
  // emptying it, and zero the counters it adds to.
  if (!m_per_sink_buffers || &dest == this)
    return;
  m_diagnostic_counters.move_into(dest.m_diagnostic_counters);
  // When DEST has no shares the whole vector changes owner; nulling ours keeps both destructors
  // from deleting it.
  if (!dest.m_per_sink_buffers) {
    dest.m_per_sink_buffers = m_per_sink_buffers;
    m_per_sink_buffers = nullptr;
    return;
  }
  // DEST already has shares here, so this call allocates nothing and only checks them.
  dest.ensure_per_sink_buffers();
  wox_assert(m_per_sink_buffers->length() == m_ctxt.num_sinks());
  wox_assert(dest.m_per_sink_buffers->length() == m_ctxt.num_sinks());
  for (unsigned i = 0; i < m_per_sink_buffers->length(); i++)
    (*m_per_sink_buffers)[i]->move_to(*(*dest.m_per_sink_buffers)[i]);
}

} // namespace diagnostics
