// Logical locations: the run's table of full entries, each entered once
// with its parents before it, and the minimal references that point into it.
#include "diagnostics/sarif-builder.h"

#include "wox-assert.h"

namespace diagnostics {

namespace {

const logical_location_manager &get_manager(const context &ctx) {
  const logical_location_manager *mgr = ctx.find_logical_location_manager();
  // A client that hands out keys must be able to describe them.
  wox_assert(mgr);
  return *mgr;
}

} // namespace

// The enumerator's value is the index, so the table must keep the order of logical_location_kind.
// Entry 0 is null, meaning that there is no SARIF name and the caller leaves "kind" out; value 1
// gives "function".
const char *sarif_builder::maybe_get_sarif_kind(logical_location_kind kind) {
  static constexpr const char *names[] = {nullptr,      "function",
                                          "member",     "module",
                                          "namespace",  "type",
                                          "returnType", "parameter",
                                          "variable",   "element",
                                          "attribute",  "text",
                                          "comment",    "processingInstruction",
                                          "dtd",        "declaration",
                                          "object",     "array",
                                          "property",   "value"};
  unsigned i = unsigned(kind);
  wox_assert(i < sizeof names / sizeof names[0]);
  return names[i];
}

// Builds the full entry afresh on each call and lets insert_unique decide whether the table
// already holds an equal one. The recursion enters the parent before this entry, so a parent's
// index is always the lower. In an empty table, a function in a namespace yields the namespace at
// 0 and the function at 1 with "parentIndex" 0; asking again returns 1. The chain of parents must
// end in a null key.
int sarif_builder::ensure_sarif_logical_location_for(logical_location key) {
  const logical_location_manager &mgr = get_manager(m_context);
  auto entry = std::make_unique<sarif_logical_location>();
  // The name lives as long as the if statement, which keeps any owned text alive while it is used.
  // A null text leaves its property out.
  if (maybe_owned_text name = mgr.get_short_name(key); name.get())
    entry->set_string("name", name.get());
  if (maybe_owned_text name = mgr.get_full_name(key); name.get())
    entry->set_string("fullyQualifiedName", name.get());
  if (maybe_owned_text name = mgr.get_decorated_name(key); name.get())
    entry->set_string("decoratedName", name.get());
  if (const char *kind = maybe_get_sarif_kind(mgr.get_location_kind(key)))
    entry->set_string("kind", kind);
  if (logical_location parent = mgr.get_parent_location(key))
    entry->set_integer("parentIndex", ensure_sarif_logical_location_for(parent));
  return int(m_cached_logical_locs->insert_unique(std::move(entry)));
}

// Entering the key in the run's table is a side effect of making the reference, so the index it
// carries always has an entry behind it.
std::unique_ptr<sarif_logical_location>
sarif_builder::make_minimal_sarif_logical_location(logical_location key) {
  const logical_location_manager &mgr = get_manager(m_context);
  auto result = std::make_unique<sarif_logical_location>();
  result->set_integer("index", ensure_sarif_logical_location_for(key));
  if (maybe_owned_text name = mgr.get_full_name(key); name.get())
    result->set_string("fullyQualifiedName", name.get());
  return result;
}

// A null key adds nothing, not even an empty array: make_locations_array discards a location
// without keys, and an empty array would count as one.
void sarif_builder::set_any_logical_locs_arr(sarif_location &location, logical_location key) {
  if (!key)
    return;
  auto arr = std::make_unique<json::array>();
  arr->append(make_minimal_sarif_logical_location(key).release());
  location.set("logicalLocations", std::move(arr));
}

// Unlike set_any_logical_locs_arr, this does not test for a null key; that is left to the caller.
void sarif_builder::set_minimal_logical_location_property(json::object &obj, const char *name,
                                                          logical_location key) {
  obj.set(name, make_minimal_sarif_logical_location(key));
}

} // namespace diagnostics
