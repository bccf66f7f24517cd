// The file names a unit reports: paths joined to a directory, and the
// names of a shared line table that each unit completes with its own name
// and compilation directory.
#include "backtrace/dwarf-internal.h"
#include "backtrace/memory.h"

#include <cstring>

namespace framewalk {
namespace {

constexpr size_t first_capacity = 16;

size_t hash_of(const char *directory, const char *name) {
  uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(directory)) * 0x9e3779b97f4a7c15u;
  h ^= uint64_t(reinterpret_cast<uintptr_t>(name)) * 0xc2b2ae3d27d4eb4fu;
  return size_t(h ^ h >> 29);
}

joined_path *probe(joined_path *slots, size_t capacity, const char *directory, const char *name) {
  return probe_slots(
      slots, capacity, hash_of(directory, name), [](const joined_path &slot) { return slot.path; },
      [&](const joined_path &slot) { return slot.directory == directory && slot.name == name; });
}

// Doubles the index (or makes the first one), keeping its entries.
bool grow(backtrace_state *state, joined_path_cache *cache, error_callback on_error, void *data) {
  const size_t capacity = cache->capacity ? 2 * cache->capacity : first_capacity;
  auto *slots = static_cast<joined_path *>(
      block_alloc(state, capacity * sizeof(joined_path), on_error, data));
  if (!slots)
    return false;
  std::memset(slots, 0, capacity * sizeof(joined_path));
  for (size_t i = 0; i < cache->capacity; ++i)
    if (cache->slots[i].path)
      *probe(slots, capacity, cache->slots[i].directory, cache->slots[i].name) = cache->slots[i];
  if (cache->slots)
    block_free(state, cache->slots, cache->capacity * sizeof(joined_path), nullptr, nullptr);
  cache->slots = slots;
  cache->capacity = capacity;
  return true;
}

// NAME in DIRECTORY, joined on the first request for the pair. Keyed by
// the two texts' addresses: units whose directories are equal texts at
// different places each get their own copy, which is still one per unit
// and name at most.
const char *joined_once(backtrace_state *state, dwarf_module *module, const char *directory,
                        const char *name, error_callback on_error, void *data) {
  joined_path_cache *cache = &module->joined;
  // At most half full, so that probes stay short.
  if (2 * (cache->count + 1) > cache->capacity && !grow(state, cache, on_error, data))
    return nullptr;
  joined_path *slot = probe(cache->slots, cache->capacity, directory, name);
  if (slot->path)
    return slot->path;
  const char *path = join_path(state, module, directory, name, on_error, data);
  if (!path)
    return nullptr;
  *slot = {directory, name, path};
  ++cache->count;
  return path;
}

void lock(backtrace_state *state, joined_path_cache *cache) {
  if (state->multi_threaded)
    while (__atomic_exchange_n(&cache->lock, 1, __ATOMIC_ACQUIRE) != 0) {
    }
}

void unlock(backtrace_state *state, joined_path_cache *cache) {
  if (state->multi_threaded)
    __atomic_store_n(&cache->lock, 0, __ATOMIC_RELEASE);
}

} // namespace

const char *join_path(backtrace_state *state, dwarf_module *module, const char *directory,
                      const char *name, error_callback on_error, void *data) {
  if (name[0] == '/' || !directory)
    return name;
  const size_t directory_length = std::strlen(directory);
  const size_t name_length = std::strlen(name);
  auto *joined = static_cast<char *>(
      module_alloc(state, module, directory_length + name_length + 2, on_error, data));
  if (!joined)
    return nullptr;
  std::memcpy(joined, directory, directory_length);
  joined[directory_length] = '/';
  std::memcpy(joined + directory_length + 1, name, name_length + 1);
  return joined;
}

const char *unit_absolute_filename(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                                   error_callback on_error, void *data) {
  const char *known = load_shared(state, &unit->absolute_filename);
  if (known || !unit->filename)
    return known;
  const char *joined = join_path(state, module, unit->comp_dir, unit->filename, on_error, data);
  if (joined)
    store_shared(state, &unit->absolute_filename, joined);
  return joined;
}

const char *line_file_name(backtrace_state *state, dwarf_module *module, const dwarf_unit &unit,
                           size_t index, error_callback on_error, void *data) {
  const line_file &file = unit.table->files[index];
  if (file.path)
    return file.path;
  if (!file.in_unit_directory)
    return unit.filename ? unit.filename : "";
  if (!unit.comp_dir)
    return file.in_unit_directory;
  lock(state, &module->joined);
  const char *path =
      joined_once(state, module, unit.comp_dir, file.in_unit_directory, on_error, data);
  unlock(state, &module->joined);
  return path;
}

void release_joined_paths(backtrace_state *state, dwarf_module *module) {
  joined_path_cache *cache = &module->joined;
  if (cache->slots)
    block_free(state, cache->slots, cache->capacity * sizeof(joined_path), nullptr, nullptr);
  *cache = {};
}

} // namespace framewalk
