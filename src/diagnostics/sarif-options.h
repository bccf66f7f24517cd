// What a SARIF output writes: the choices an output spec or a client makes,
// and the makers the structured-outputs library installs so that the engine
// reaches them without linking to it.
#pragma once

#include "libpreproc/include/line-map.h"

#include <cstdio>

namespace diagnostics {

class context;
class sink;

enum class sarif_version : int { v2_1_0 = 0, v2_2_prerelease_2024_08_08 = 1 };

struct sarif_generation_options {
  sarif_version m_version = sarif_version::v2_1_0;
  bool m_state_graph = false;

  void dump(FILE *out, int indent) const;
};

// "v2_1_0" or "v2_2_prerelease_2024_08_08".
const char *get_dump_string_for_sarif_version(sarif_version version);

// The SARIF sink makers, installed by install_sarif_outputs.
struct sarif_sink_makers {
  sink *(*init_stderr)(context &ctx, line_map_table *table, bool formatted);
  sink *(*init_file)(context &ctx, line_map_table *table, bool formatted, const char *base_name);
  // For the "sarif" output-spec scheme: FILE_NAME from its "file" key, or
  // null for BASE_NAME followed by ".sarif". Null when no file was opened.
  sink *(*make_for_spec)(context &ctx, line_map_table *table, const char *file_name,
                         const char *base_name, const sarif_generation_options &options);
};

void set_sarif_sink_makers(const sarif_sink_makers *makers);
// The installed makers; asking before any were installed is an internal
// error.
const sarif_sink_makers &get_sarif_sink_makers();
// Whether this program has SARIF outputs at all.
bool sarif_sink_makers_installed();

} // namespace diagnostics
