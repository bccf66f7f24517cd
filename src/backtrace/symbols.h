// Symbol tables of the files read, and the resolvers that answer from them.
#pragma once

#include "backtrace/state.h"

namespace framewalk {

struct symbol_table_entry {
  const char *name;
  // The symbol's value plus its file's load address.
  uintptr_t address;
  size_t size;
};

struct module_symbols {
  module_symbols *next;
  symbol_table_entry *symbols;
  size_t count;
};

// Sorts SYMBOLS by address and appends them, as one file's table, to the
// state's list (kept in symbol_resolver_data). Returns 1, or 0 when memory
// runs out.
int add_module_symbols(backtrace_state *state, symbol_table_entry *symbols, size_t count,
                       error_callback on_error, void *data);

// Gives every table of the state's list back to the allocator and empties
// the list.
void release_module_symbols(backtrace_state *state);

// The symbol resolver when some file had symbols: the first table (in
// reading order) with an entry whose [address, address + size) holds the
// pc answers.
void symbol_lookup(backtrace_state *state, uintptr_t pc, symbol_callback on_symbol,
                   error_callback on_error, void *data);

// The symbol resolver when no file had symbols.
void no_symbols(backtrace_state *state, uintptr_t pc, symbol_callback on_symbol,
                error_callback on_error, void *data);

// The lines resolver when no file had debug information: the symbol name
// becomes the function, without file or line.
int symbols_only_lines(backtrace_state *state, uintptr_t pc, frame_callback on_frame,
                       error_callback on_error, void *data);

// The first symbol named NAME in reading order. Returns 1 and its address,
// or 0.
int find_symbol_by_name(const backtrace_state *state, const char *name, uintptr_t *address);

// Adapters that let a symbol lookup answer a frame lookup; DATA points to a
// symbol_to_frame_record.
struct symbol_to_frame_record {
  frame_callback on_frame;
  error_callback on_error;
  void *data;
  int result;
};
void symbol_to_frame_callback(void *data, uintptr_t pc, const char *symname, uintptr_t symval,
                              uintptr_t symsize);
void symbol_to_frame_error_callback(void *data, const char *message, int errnum);

} // namespace framewalk
