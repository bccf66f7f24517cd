/*
 * Turns one location inside nested macro expansions into notes that lead out to the source. The
 * walk records each level from the innermost outwards and only then emits, because the system
 * header check needs the ordinary map at the end of the chain. The entry for a whole diagnostic
 * passes its primary location to the same walk.
 */
#include "diagnostics/macro-unwinding.h"

#include "diagnostics/diagnostic.h"
#include "diagnostics/text-sink.h"
#include "input.h"
#include "libpreproc/include/rich-location.h"
#include "vec.h"
#include "wox-assert.h"

namespace diagnostics {

namespace {

struct expansion_level {
  const macro_line_map *map;
  location_t where;
};

} // namespace

void unwind_expanded_macro_location(text_sink &sink, location_t where) {
  if (!line_table)
    return;
  const line_map *map = linemap_find_map(line_table, where);
  if (!map || !linemap_map_is_macro_p(map))
    return;

  auto_vec<expansion_level, 4> levels;
  do {
    // Saved before the step below, which overwrites both WHERE and the map.
    levels.safe_push({linemap_check_macro(map), where});
    where = linemap_step_toward_expansion(line_table, where, &map);
  } while (linemap_map_is_macro_p(map));

  const ordinary_line_map *outermost = linemap_check_ordinary(map);
  if (outermost->sysp)
    return;

  const int saved_line = expand_location_at_spelling_point(levels[0].where, aspect_caret).line;
  for (unsigned i = 0; i < levels.length(); i++) {
    const expansion_level &level = levels[i];
    const location_t in_definition =
        linemap_macro_map_loc_to_def_point(level.map, level.where);
    const ordinary_line_map *written_map = nullptr;
    location_t written = linemap_resolve_location(line_table, in_definition,
                                                  RESOLVE_SPELLING_LOCATION, &written_map);
    if (IS_ADHOC_LOC(written))
      written = get_location_from_adhoc_loc(line_table, written);
    if (written < RESERVED_LOCATION_COUNT || !written_map || written_map->sysp)
      continue;

    const int line = int(SOURCE_LINE(written_map, written));
    const char *name = linemap_map_get_macro_name(level.map);
    if (i == 0 && line != saved_line) {
      sink.emit_note(in_definition, "in definition of macro %qs", name);
      continue;
    }
    const location_t expansion = linemap_resolve_location(
        line_table, level.map->expansion_point, RESOLVE_DEFINITION_LOCATION, nullptr);
    sink.emit_note(expansion, "in expansion of macro %qs", name);
  }
}

void unwind_macro_expansions_of_diagnostic(text_sink &sink, const diagnostic_record &diagnostic) {
  unwind_expanded_macro_location(sink, diagnostic.m_richloc->get_loc());
}

} // namespace diagnostics
