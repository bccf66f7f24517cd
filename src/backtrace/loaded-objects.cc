// Reading the running executable and every object loaded beside it, and
// the readers of single files that tests use.
#include "backtrace/compressed-sections.h"
#include "backtrace/dwarf.h"
#include "backtrace/elf-reader.h"
#include "backtrace/files.h"
#include "backtrace/symbols.h"

#include <link.h>

namespace framewalk {
namespace {

struct loaded_objects {
  backtrace_state *state;
  error_callback on_error;
  void *data;
  // The executable's path, and its descriptor while a position-independent
  // executable waits for its load address.
  const char *executable_path;
  int executable_descriptor;
  bool found_symbols;
  lines_resolver_fn lines_resolver;
};

// A request to read the file PATH open at DESCRIPTOR, loaded at BASE.
elf_read_request file_request(const char *path, int descriptor, uintptr_t base) {
  elf_read_request request{};
  request.path = path;
  request.input = {descriptor, nullptr, 0};
  request.base_address = base;
  return request;
}

void read_object(loaded_objects &objects, const char *path, int descriptor, uintptr_t base) {
  elf_read_result result{symbols_only_lines, nullptr, false, false};
  if (read_elf_file(objects.state, file_request(path, descriptor, base), objects.on_error,
                    objects.data, &result) != 1)
    return;
  objects.found_symbols |= result.found_symbols;
  if (result.found_dwarf)
    objects.lines_resolver = result.lines_resolver;
}

int add_loaded_object(dl_phdr_info *info, size_t, void *vobjects) {
  auto &objects = *static_cast<loaded_objects *>(vobjects);
  if (!info->dlpi_name || !*info->dlpi_name) {
    // The executable itself: the first nameless object gives its load
    // address.
    if (objects.executable_descriptor >= 0) {
      const int descriptor = objects.executable_descriptor;
      objects.executable_descriptor = -1;
      read_object(objects, objects.executable_path, descriptor, info->dlpi_addr);
    }
    return 0;
  }
  if (objects.executable_descriptor >= 0) {
    close_input_file(objects.executable_descriptor, objects.on_error, objects.data);
    objects.executable_descriptor = -1;
  }
  // Objects without a file (the kernel's own shared object) are skipped
  // quietly.
  bool does_not_exist = false;
  const int descriptor =
      open_input_file(info->dlpi_name, objects.on_error, objects.data, &does_not_exist);
  if (descriptor >= 0)
    read_object(objects, info->dlpi_name, descriptor, info->dlpi_addr);
  return 0;
}

// Symbols answer symbol lookups when any file had them; debug information,
// when found, answers line lookups, unless the state already has a real
// lines resolver.
lines_resolver_fn install_resolvers(backtrace_state *state, bool found_symbols,
                                    lines_resolver_fn found_lines) {
  if (found_symbols)
    store_shared(state, &state->symbol_resolver, symbol_lookup);
  else if (!load_shared(state, &state->symbol_resolver))
    store_shared(state, &state->symbol_resolver, no_symbols);
  const lines_resolver_fn own = load_shared(state, &state->lines_resolver);
  return own && own != symbols_only_lines ? own : found_lines;
}

} // namespace

int init_executable_reader(backtrace_state *state, const char *path, int descriptor,
                           error_callback on_error, void *data, lines_resolver_fn *resolver) {
  loaded_objects objects{state, on_error, data, path, -1, false, symbols_only_lines};
  elf_read_request request = file_request(path, descriptor, 0);
  request.executable = true;
  elf_read_result result{symbols_only_lines, nullptr, false, false};
  const int read = read_elf_file(state, request, on_error, data, &result);
  if (read == 0)
    return 0;
  if (read == -1)
    objects.executable_descriptor = descriptor;
  objects.found_symbols = result.found_symbols;
  if (result.found_dwarf)
    objects.lines_resolver = result.lines_resolver;
  dl_iterate_phdr(add_loaded_object, &objects);
  // A process without a nameless object never used the descriptor.
  if (objects.executable_descriptor >= 0)
    close_input_file(objects.executable_descriptor, on_error, data);
  *resolver = install_resolvers(state, objects.found_symbols, objects.lines_resolver);
  return 1;
}

namespace {

int init_single_reader(backtrace_state *state, const elf_read_request &request,
                       error_callback on_error, void *data) {
  elf_read_result result{symbols_only_lines, nullptr, false, false};
  if (read_elf_file(state, request, on_error, data, &result) != 1)
    return 0;
  store_shared(state, &state->lines_resolver,
               install_resolvers(state, result.found_symbols, result.lines_resolver));
  return 1;
}

} // namespace

int init_file_reader(backtrace_state *state, const char *path, const char *debug_root,
                     error_callback on_error, void *data) {
  set_debug_root(state, debug_root);
  const int descriptor = open_input_file(path, on_error, data, nullptr);
  if (descriptor < 0)
    return 0;
  return init_single_reader(state, file_request(path, descriptor, 0), on_error, data);
}

void forget_image(backtrace_state *state) {
  release_module_symbols(state);
  release_dwarf_modules(state);
  release_kept_buffers(state);
  state->lines_resolver = nullptr;
  state->symbol_resolver = nullptr;
  state->init_failed = 0;
}

int init_image_reader(backtrace_state *state, const unsigned char *image, size_t size,
                      error_callback on_error, void *data) {
  elf_read_request request{};
  request.input = {-1, image, size};
  return init_single_reader(state, request, on_error, data);
}

} // namespace framewalk
