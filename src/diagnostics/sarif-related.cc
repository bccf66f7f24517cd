// Include chains as related locations: each include site becomes a
// location of the result, one level per worklist item.
#include "diagnostics/sarif-builder.h"

namespace diagnostics {

// Queues at most one step up the include chain. For a location in b.h, included by a.h, it queues
// the include site in a.h; any step above that waits until the site becomes a location itself.
void sarif_builder::queue_include_relationship(sarif_location_manager &mgr, sarif_location &loc,
                                               location_t where) {
  if (where < 2)
    return;
  const ordinary_line_map *map = nullptr;
  linemap_resolve_location(m_line_maps, where, RESOLVE_DEFINITION_LOCATION, &map);
  // A map without an includer ends the chain.
  if (!map || !linemap_includer_map(m_line_maps, map))
    return;
  mgr.queue_relationship_work(loc, sarif_location_manager::worklist_kind::include_site,
                              map->included_from);
}

std::unique_ptr<sarif_location> sarif_builder::make_worklist_location(sarif_location_manager &mgr,
                                                                      location_t where,
                                                                      sarif_artifact_role role) {
  auto location = std::make_unique<sarif_location>();
  // Without a physical location the property is left out, but the include site is still queued.
  if (auto physical = make_physical_location(where, role, 0, nullptr))
    location->set("physicalLocation", std::move(physical));
  queue_include_relationship(mgr, *location, where);
  return location;
}

} // namespace diagnostics
