/*
 * Gives every sink its own clone of the context's reference printer and ownership of its
 * extensions, and deletes both with the sink.
 */
#include "diagnostics/sink.h"

#include "diagnostics/context.h"
#include "dump-helpers.h"

namespace diagnostics {

sink::sink(context &ctx) : m_context(ctx), m_printer(ctx.get_reference_printer()->clone()) {}

sink::~sink() {
  for (sink_extension *extension : m_extensions)
    delete extension;
  delete m_printer;
}

void sink::dump_state(FILE *out, int indent) const {
  dump_heading(out, indent, "printer");
  m_printer->dump(out, indent + 2);
  dump_heading(out, indent, "extensions");
  if (m_extensions.is_empty())
    dump_none_line(out, indent + 2);
  for (const sink_extension *extension : m_extensions)
    extension->dump(out, indent + 2);
}

// Extensions stay owned and allocated afterwards; the destructor deletes them without calling
// finalize itself.
void sink::finalize_extensions() {
  for (sink_extension *extension : m_extensions)
    extension->finalize();
}

} // namespace diagnostics
