// The SARIF object classes: property bags, arrays of unique values,
// locations with their relationships, and artifacts.
#include "diagnostics/sarif-builder.h"

#include "wox-assert.h"

namespace diagnostics {

// The cast relies on any object stored under "properties" having been created as a
// sarif_properties_object, as it is here. The new bag belongs to this object once set, and callers
// get only a reference.
sarif_properties_object &sarif_json_object_base::get_or_create_properties() {
  json::value *existing = get("properties");
  if (existing)
    if (json::object *obj = existing->dyn_cast_object())
      return static_cast<sarif_properties_object &>(*obj);
  auto *bag = new sarif_properties_object();
  set("properties", bag);
  return *bag;
}

// Values are cloned because the source bag keeps its own. A null bag leaves the object without
// "properties", while an empty one still creates the property.
void sarif_json_object_base::set_properties_from_bag(const json::object *bag) {
  if (!bag)
    return;
  sarif_properties_object &props = get_or_create_properties();
  for (size_t i = 0; i < bag->get_num_keys(); i++) {
    const char *key = bag->get_key(i);
    props.set(key, bag->get(key)->clone());
  }
}

// Orders by content rather than by address, so that the index finds a separately built but equal
// value.
bool sarif_array_of_unique::compare_values::operator()(const json::value *a,
                                                       const json::value *b) const {
  wox_assert(a && b);
  return json::value::three_way_compare(*a, *b) < 0;
}

// Returns the position of the equal element, old or new: inserting A, B and A again gives 0, 1 and
// 0, and the second A is destroyed on return. The index's keys are the array's own elements
// compared by content, so an element must not be changed after insertion, or lookups would no
// longer find it.
unsigned sarif_array_of_unique::insert_unique(std::unique_ptr<json::value> v) {
  auto found = m_index.find(v.get());
  if (found != m_index.end())
    return found->second;
  unsigned position = unsigned(length());
  json::value *raw = v.release();
  append(raw);
  m_index.emplace(raw, position);
  return position;
}

// Starting with all bits clear matters: lazily_add_kind takes a set bit to mean that the kind is
// already written, and write_roles lists each bit set.
owned_sbitmap::owned_sbitmap(unsigned n_bits) : m_map(sbitmap_create(n_bits)) {
  sbitmap_clear_all(m_map);
}

static const char *relationship_kind_text(location_relationship_kind kind) {
  switch (kind) {
  case location_relationship_kind::includes:
    return "includes";
  case location_relationship_kind::is_included_by:
    return "isIncludedBy";
  case location_relationship_kind::relevant:
    return "relevant";
  }
  wox_unreachable();
}

// Being the target of a relationship is what gives a location its id, so this may add an "id"
// property to the target.
sarif_location_relationship::sarif_location_relationship(sarif_location &target,
                                                         sarif_location_manager &mgr) {
  set_integer("target", target.ensure_id(mgr));
}

long sarif_location_relationship::get_target_id() const {
  json::integer_number *id = get("target")->dyn_cast_integer();
  wox_assert(id);
  return long(id->get());
}

// The bitmap mirrors the "kinds" array, so a repeated kind returns early and the array holds no
// duplicates. The texts appear in the order in which the kinds were first requested.
void sarif_location_relationship::lazily_add_kind(location_relationship_kind kind) {
  unsigned bit = unsigned(kind);
  // Three is the number of kinds that relationship_kind_text can name; a new kind needs both
  // changed.
  wox_assert(bit < 3);
  if (bitmap_bit_p(m_kinds.get(), bit))
    return;
  bitmap_set_bit(m_kinds.get(), bit);
  json::value *kinds = get("kinds");
  json::array *arr = kinds ? kinds->dyn_cast_array() : nullptr;
  if (!arr) {
    arr = new json::array();
    set("kinds", arr);
  }
  arr->append_string(relationship_kind_text(kind));
}

// Returns -1 for a location that has no id yet, which ensure_id takes as the signal to allocate
// one.
long sarif_location::get_id() const {
  json::value *id = get("id");
  if (!id)
    return -1;
  json::integer_number *number = id->dyn_cast_integer();
  wox_assert(number);
  return long(number->get());
}

// An id, once given, never changes here, because relationships store its number and not a pointer
// to the location.
unsigned sarif_location::ensure_id(sarif_location_manager &mgr) {
  long id = get_id();
  if (id != -1)
    return unsigned(id);
  unsigned new_id = mgr.allocate_location_id();
  set_integer("id", new_id);
  return new_id;
}

json::array &sarif_location::lazily_add_relationships_array() {
  if (json::value *existing = get("relationships"))
    if (json::array *arr = existing->dyn_cast_array())
      return *arr;
  auto *arr = new json::array();
  set("relationships", arr);
  return *arr;
}

// Keeps one relationship object per target, so a second kind for the same target joins the first
// in its "kinds" array. The map is keyed by the target's address and borrows the relationship,
// which the array owns; a target must therefore stay at its address while it is in use.
sarif_location_relationship &
sarif_location::lazily_add_relationship_object(sarif_location &target,
                                               sarif_location_manager &mgr) {
  auto found = m_relationships_map.find(&target);
  if (found != m_relationships_map.end())
    return *found->second;
  json::array &arr = lazily_add_relationships_array();
  auto *relationship = new sarif_location_relationship(target, mgr);
  m_relationships_map.emplace(&target, relationship);
  arr.append(relationship);
  return *relationship;
}

void sarif_location::relate_to(sarif_location &target, location_relationship_kind kind,
                               sarif_location_manager &mgr) {
  lazily_add_relationship_object(target, mgr).lazily_add_kind(kind);
}

// The array is created with the first location, so an object without any has no
// "relatedLocations". The member pointer only borrows the array, which belongs to this object.
void sarif_location_manager::add_related_location(std::unique_ptr<sarif_location> loc,
                                                  sarif_builder &) {
  if (!m_related_locations) {
    m_related_locations = new json::array();
    set("relatedLocations", m_related_locations);
  }
  m_related_locations->append(loc.release());
}

// The item keeps the address of the location, which must stay alive until the worklist is drained
// or the item withdrawn.
void sarif_location_manager::queue_relationship_work(sarif_location &loc, worklist_kind kind,
                                                     location_t where) {
  m_worklist.push_back({&loc, kind, where});
}

// Removes what was queued after the mark and keeps what came before: with mark 2 and five items,
// the first two remain. This is for a location about to be destroyed, to which its items would
// still point. The worklist must not be drained between taking the mark and this call.
void sarif_location_manager::withdraw_work_since(size_t mark) {
  wox_assert(mark <= m_worklist.size());
  m_worklist.erase(m_worklist.begin() + std::ptrdiff_t(mark), m_worklist.end());
}

// Turns the queued work into related locations and relationships. It runs until the queue is empty
// rather than for a fixed count, so work queued by a newly made location is done in the same call.
// Ids for nested locations come last, once every target has its own.
void sarif_location_manager::drain_worklist(sarif_builder &builder) {
  while (!m_worklist.empty()) {
    // Processing may queue more items behind this one.
    worklist_item item = m_worklist.front();
    process_worklist_item(builder, item);
    m_worklist.pop_front();
  }
  identify_nested_locations();
}

void sarif_location_manager::identify_nested_locations() {
  // Related locations are to be unique, and a note or a diagram may be
  // repeated word for word: one that no relationship gave an id gets one
  // now, after the ids of the relationships' targets.
  for (sarif_location *loc : m_nested_locations)
    loc->ensure_id(*this);
  // The list only borrows its pointers; clearing it keeps a later drain from following them again.
  m_nested_locations.clear();
}

// Each place gets one location per map, however many items mention it. The two kinds of work use
// separate maps, so one place can still appear both as an includer and as a secondary range. The
// reference outlives the move of the pointer because only ownership changes hands, not the
// object's address.
sarif_location &
sarif_location_manager::get_or_make_worklist_location(std::map<location_t, sarif_location *> &map,
                                                      location_t where, sarif_builder &builder) {
  auto found = map.find(where);
  if (found != map.end()) {
    wox_assert(found->second);
    return *found->second;
  }
  std::unique_ptr<sarif_location> made =
      builder.make_worklist_location(*this, where, sarif_artifact_role::scanned_file);
  sarif_location &result = *made;
  add_related_location(std::move(made), builder);
  map.emplace(where, &result);
  return result;
}

// An include is recorded in both directions, so both ends receive ids: the includer "includes" the
// item's location, which in turn "isIncludedBy" the includer. An unlabelled range is related one
// way only, and just the secondary location needs an id for it.
void sarif_location_manager::process_worklist_item(sarif_builder &builder,
                                                   const worklist_item &item) {
  switch (item.m_kind) {
  case worklist_kind::include_site: {
    sarif_location &includer =
        get_or_make_worklist_location(m_included_from_locations, item.m_where, builder);
    includer.relate_to(*item.m_location, location_relationship_kind::includes, *this);
    item.m_location->relate_to(includer, location_relationship_kind::is_included_by, *this);
    return;
  }
  case worklist_kind::unlabelled_range: {
    sarif_location &secondary =
        get_or_make_worklist_location(m_unlabelled_secondary_locations, item.m_where, builder);
    item.m_location->relate_to(secondary, location_relationship_kind::relevant, *this);
    return;
  }
  }
  wox_unreachable();
}

// The location is built with this manager, so its own unlabelled ranges and includes are queued
// here and need a later drain. The message comes from the builder's printer, so the nested
// diagnostic's text must already be formatted there.
void sarif_location_manager::add_nested_diagnostic_location(const diagnostic_record &diagnostic,
                                                            sarif_builder &builder) {
  std::unique_ptr<sarif_location> loc = builder.make_location_for_rich_location(
      this, *diagnostic.m_richloc, nullptr, sarif_artifact_role::result_file);
  loc->set("message", builder.take_message_from_printer());
  loc->get_or_create_properties().set_integer("nestingLevel",
                                              builder.get_context().get_nesting_level());
  // The pointer has to be noted before the move below, which leaves loc null.
  m_nested_locations.push_back(loc.get());
  add_related_location(std::move(loc), builder);
}

// A diagram has a message but no place in a file, and queues no work. It joins the nested
// locations so that the drain gives it an id, which keeps two identical diagrams distinct.
void sarif_location_manager::add_diagram_location(const diagram &diag, sarif_builder &builder) {
  auto loc = std::make_unique<sarif_location>();
  loc->set("message", builder.make_message_for_diagram(diag));
  m_nested_locations.push_back(loc.get());
  add_related_location(std::move(loc), builder);
}

void sarif_ice_notification::add_related_location(std::unique_ptr<sarif_location> loc,
                                                  sarif_builder &builder) {
  // SARIF 2.1.0 has no related locations for notifications.
  if (builder.get_version() == sarif_version::v2_1_0)
    return;
  sarif_location_manager::add_related_location(std::move(loc), builder);
}

// Indexed by the enumerator's value, so the order must follow sarif_artifact_role, and write_roles
// must count as many roles as there are texts.
static const char *artifact_role_text(unsigned role) {
  static const char *const texts[] = {"analysisTarget", "debugOutputFile", "resultFile",
                                      "scannedFile", "tracedFile"};
  wox_assert(role < std::size(texts));
  return texts[role];
}

// Called each time a file is mentioned, and adds to what earlier calls noted. A scanned file
// returns before embed_contents is looked at, so a mention in that role alone asks for neither a
// role nor contents. A later call with embed_contents false does not undo an earlier true.
void sarif_artifact::note_role(sarif_artifact_role role, bool embed_contents) {
  // Files met only in passing are listed, never described.
  if (role == sarif_artifact_role::scanned_file)
    return;
  if (embed_contents)
    m_embed_contents = true;
  // An analysis target is not also a result file.
  if (role == sarif_artifact_role::result_file &&
      bitmap_bit_p(m_roles.get(), unsigned(sarif_artifact_role::analysis_target)))
    return;
  bitmap_set_bit(m_roles.get(), unsigned(role));
}

// A file that cannot be read or is not valid UTF-8 yields no content, and the artifact is then
// listed without "contents".
void sarif_artifact::add_contents(sarif_builder &builder) {
  if (auto contents = builder.make_whole_file_content(get_filename()))
    set("contents", std::move(contents));
}

// Roles come out in the order of their values, not of noting: traced_file noted before
// debug_output_file still gives "debugOutputFile", "tracedFile". An artifact with no role gets no
// "roles" property rather than an empty array.
void sarif_artifact::write_roles() {
  if (sbitmap_none_set_p(m_roles.get()))
    return;
  auto roles = std::make_unique<json::array>();
  for (unsigned role = 0; role < 5; role++)
    if (bitmap_bit_p(m_roles.get(), role))
      roles->append_string(artifact_role_text(role));
  set("roles", std::move(roles));
}

} // namespace diagnostics
