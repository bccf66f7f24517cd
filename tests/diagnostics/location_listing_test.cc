// The notes of the location listing go through the engine's note entry
// point once the global context is set up.
#include "diagnostic-core.h"

#include "diagnostics/context.h"
#include "input.h"
#include "line-table-test.h"
#include "recording-sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using diagnostics::kind;

namespace {

TEST(LocationListingDeathTest, NotesAreReportedAsNotes) {
  EXPECT_EXIT(
      {
        global_context->initialize(10);
        recording_sink *sink = new recording_sink(*global_context);
        global_context->set_sink(sink);
        line_table_test fixture;
        linemap_add(line_table, LC_ENTER, 0, "d.c", 1);
        linemap_line_start(line_table, 1, 10);
        struct {
          const char *spelling;
        } node{"MAC"};
        const macro_line_map *map = linemap_start_macro_map(
            line_table, reinterpret_cast<const cpp_identifier_node *>(&node), 5, 1);
        linemap_add_macro_token(map, 0, 6, 7);
        FILE *listing = std::tmpfile();
        dump_location_info(listing);
        std::fclose(listing);
        // Each note, with its kind and location, on a line of its own.
        for (const recorded_diagnostic &d : sink->m_diagnostics)
          std::fprintf(stderr, "[%s] %s\n", diagnostics::kind_debug_name(d.k), d.text.c_str());
        std::fflush(stderr);
        std::_Exit(global_context->diagnostic_count(kind::note) == 3 ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      "^\\[note\\] expansion point is location 5\n"
      "\\[note\\] token 0 has .x-location == 6.\n"
      "\\[note\\] token 0 has .y-location == 7.\n$");
}

} // namespace
