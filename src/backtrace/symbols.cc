/*
 * Keeps one address-sorted symbol table per file read and answers queries by pc or by name from
 * them. The tables form a list whose head sits untyped in symbol_resolver_data; pc lookups
 * binary-search each table, name lookups scan it. A frame query can be answered from symbols too,
 * by running the state's symbol resolver with adapter callbacks and a record on the stack. Lookups
 * follow the list with load_shared, but releasing it uses plain accesses and frees the nodes, so
 * no lookup may run meanwhile.
 */
#include "backtrace/symbols.h"

#include "backtrace/memory.h"
#include "backtrace/module-list.h"
#include "backtrace/sort-records.h"

#include <cstring>

namespace framewalk {
namespace {

// Compares instead of subtracting, since the difference of two addresses may not fit an int.
int compare_addresses(const void *a, const void *b) {
  const uintptr_t left = static_cast<const symbol_table_entry *>(a)->address;
  const uintptr_t right = static_cast<const symbol_table_entry *>(b)->address;
  return left < right ? -1 : left > right ? 1 : 0;
}

// Binary search for the last entry starting at or below the pc. Several
// entries can start there (aliases, or an empty label at a function's
// start), and a label inside a function can start after the function, so
// those entries and the one just before them are all tried.
const symbol_table_entry *find_covering(const module_symbols &module, uintptr_t pc) {
  // With entries at 0x10, 0x20, 0x20 and 0x40 and a pc of 0x25, the search ends with low at 3. The
  // scan below then tries both entries at 0x20, then the one at 0x10, and stops.
  size_t low = 0;
  size_t high = module.count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (module.symbols[middle].address <= pc)
      low = middle + 1;
    else
      high = middle;
  }
  // Entries [0, low) start at or below the pc.
  for (size_t i = low; i-- > 0;) {
    const symbol_table_entry &entry = module.symbols[i];
    // The entry starts at or below the pc, so the subtraction cannot wrap, while address + size
    // could. An entry of size 0 never matches.
    if (pc - entry.address < entry.size)
      return &entry;
    if (entry.address != module.symbols[low - 1].address)
      break;
  }
  return nullptr;
}

} // namespace

// On success the list takes over SYMBOLS, and release_module_symbols later frees it as COUNT
// entries, so it must come from the same allocator with that size. On failure it stays with the
// caller, already sorted.
int add_module_symbols(backtrace_state *state, symbol_table_entry *symbols, size_t count,
                       error_callback on_error, void *data) {
  sort_records(symbols, count, sizeof *symbols, compare_addresses);
  auto *module =
      static_cast<module_symbols *>(block_alloc(state, sizeof(module_symbols), on_error, data));
  if (!module)
    return 0;
  *module = {nullptr, symbols, count};
  append_to_list(state, reinterpret_cast<module_symbols **>(&state->symbol_resolver_data), module);
  return 1;
}

void release_module_symbols(backtrace_state *state) {
  auto *module = static_cast<module_symbols *>(state->symbol_resolver_data);
  while (module) {
    // The link is read before the node holding it is freed.
    module_symbols *next = module->next;
    if (module->symbols)
      block_free(state, module->symbols, module->count * sizeof(symbol_table_entry), nullptr,
                 nullptr);
    block_free(state, module, sizeof(module_symbols), nullptr, nullptr);
    module = next;
  }
  state->symbol_resolver_data = nullptr;
}

void symbol_lookup(backtrace_state *state, uintptr_t pc, symbol_callback on_symbol, error_callback,
                   void *data) {
  auto *module =
      load_shared(state, reinterpret_cast<module_symbols **>(&state->symbol_resolver_data));
  for (; module; module = load_shared(state, &module->next)) {
    // The first table with a match ends the walk. A miss in all of them still calls on_symbol
    // once, with a null name and zeros.
    if (const symbol_table_entry *entry = find_covering(*module, pc)) {
      on_symbol(data, pc, entry->name, entry->address, entry->size);
      return;
    }
  }
  on_symbol(data, pc, nullptr, 0, 0);
}

void no_symbols(backtrace_state *, uintptr_t, symbol_callback, error_callback on_error,
                void *data) {
  if (on_error)
    on_error(data, "no symbol table in ELF executable", -1);
}

int symbols_only_lines(backtrace_state *state, uintptr_t pc, frame_callback on_frame,
                       error_callback on_error, void *data) {
  const symbol_resolver_fn resolver = load_shared(state, &state->symbol_resolver);
  // no_symbols is left out because it would report a missing symbol table, whereas a lines query
  // should report missing debug information.
  if (resolver && resolver != no_symbols) {
    // The result starts at 0 and changes only if symbol_to_frame_callback runs, so a lookup that
    // ends in an error returns 0.
    symbol_to_frame_record record{on_frame, on_error, data, 0};
    resolver(state, pc, symbol_to_frame_callback, symbol_to_frame_error_callback, &record);
    return record.result;
  }
  if (on_error)
    on_error(data, "no debug info in ELF executable (make sure to compile with -g)", -1);
  return 0;
}

// Tables are ordered by address, not name, hence the linear scan. ADDRESS is left untouched when
// nothing matches.
int find_symbol_by_name(const backtrace_state *state, const char *name, uintptr_t *address) {
  auto *module =
      load_shared(state, reinterpret_cast<module_symbols *const *>(&state->symbol_resolver_data));
  for (; module; module = load_shared(state, &module->next))
    for (size_t i = 0; i < module->count; ++i)
      if (std::strcmp(module->symbols[i].name, name) == 0) {
        *address = module->symbols[i].address;
        return 1;
      }
  return 0;
}

void symbol_to_frame_callback(void *data, uintptr_t pc, const char *symname, uintptr_t, uintptr_t) {
  auto *record = static_cast<symbol_to_frame_record *>(data);
  record->result = record->on_frame(record->data, pc, nullptr, 0, symname);
}

// Hands the error on with the caller's own data, not the record.
void symbol_to_frame_error_callback(void *data, const char *message, int errnum) {
  auto *record = static_cast<symbol_to_frame_record *>(data);
  if (record->on_error)
    record->on_error(record->data, message, errnum);
}

} // namespace framewalk
