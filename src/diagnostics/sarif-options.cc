/*
 * Keeps the process-wide pointer through which SARIF sink makers are reached, and names SARIF
 * versions for option dumps. Makers must be set before they are fetched, because the getter
 * asserts on null; callers that cannot be sure test for them first.
 */
#include "diagnostics/sarif-options.h"

#include "dump-helpers.h"
#include "wox-assert.h"

namespace diagnostics {

// Borrowed, so the struct must outlive every use.
static const sarif_sink_makers *installed_makers;

const char *get_dump_string_for_sarif_version(sarif_version version) {
  switch (version) {
  case sarif_version::v2_1_0:
    return "v2_1_0";
  case sarif_version::v2_2_prerelease_2024_08_08:
    return "v2_2_prerelease_2024_08_08";
  }
  wox_unreachable();
}

void sarif_generation_options::dump(FILE *out, int indent) const {
  dump_string_field(out, indent, "m_version", get_dump_string_for_sarif_version(m_version));
  dump_bool_field(out, indent, "m_state_graph", m_state_graph);
}

void set_sarif_sink_makers(const sarif_sink_makers *makers) {
  installed_makers = makers;
}

bool sarif_sink_makers_installed() {
  return installed_makers != nullptr;
}

const sarif_sink_makers &get_sarif_sink_makers() {
  wox_assert(installed_makers);
  return *installed_makers;
}

} // namespace diagnostics
