// Diagnostics held back: while a buffer is active on its context, every
// diagnostic goes into each sink's share of the buffer and is counted in
// the buffer; the client later flushes or clears it.
#pragma once

#include "diagnostics/context.h"
#include "vec.h"

#include <cstdio>

namespace diagnostics {

class sink_buffer;

class diagnostic_buffer {
public:
  explicit diagnostic_buffer(context &ctx) : m_ctxt(ctx) {}
  ~diagnostic_buffer();
  diagnostic_buffer(const diagnostic_buffer &) = delete;
  diagnostic_buffer &operator=(const diagnostic_buffer &) = delete;

  // Makes one per-sink buffer for each sink of the context, on first use.
  void ensure_per_sink_buffers();

  // Whether nothing is held.
  bool empty_p() const;
  // Shows what is held, counts it in the context and acts on it as if it
  // had been reported now.
  void flush();
  // Discards what is held.
  void clear();
  // Appends what is held to DEST, a buffer of the same context.
  void move_to(diagnostic_buffer &dest);

  int diagnostic_count(kind k) const { return m_diagnostic_counters.get(k); }
  kind_counters &get_counters() { return m_diagnostic_counters; }
  auto_delete_vec<sink_buffer> *get_per_sink_buffers() const { return m_per_sink_buffers; }

  void dump(FILE *out, int indent) const;
  void dump() const { dump(stderr, 0); }

private:
  context &m_ctxt;
  auto_delete_vec<sink_buffer> *m_per_sink_buffers = nullptr;
  kind_counters m_diagnostic_counters;
};

} // namespace diagnostics
