// Dependency names come from the command line and from include names in
// any source: quoting, wrapping and the JSON strings must handle any bytes,
// and the JSON text must come out as UTF-8 whatever the names hold. The
// same bytes are also read as a saved dependency list.
#include "libpreproc/charset-width.h"
#include "libpreproc/include/cpp-deps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check_utf8(char *data, std::size_t size) {
  if (!cpp_valid_utf8_p(data, size))
    std::abort();
  std::free(data);
}

} // namespace

// Byte 0 picks the settings and byte 1 the width; the rest is names, one a
// line, whose first byte says where each goes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  cpp_deps_options options{};
  options.phony_rules = data[0] & 1;
  options.modules = data[0] & 2;
  options.format = data[0] & 4 ? 1 : 0;
  const unsigned width = data[1] % 80;
  cpp_deps *deps = deps_create();
  const std::string input(reinterpret_cast<const char *>(data + 2), size - 2);
  bool module_added = false;
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos)
      end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    if (line.empty())
      continue;
    const char *name = line.c_str() + 1;
    switch (line[0] & 7) {
    case 0:
      deps_add_target_name(deps, name, true);
      break;
    case 1:
      deps_add_target_name(deps, name, false);
      break;
    case 2:
      deps_add_vpath_list(deps, name);
      break;
    case 3:
      deps_add_output(deps, name, line[0] & 8);
      break;
    case 4:
      deps_add_required_module(deps, name);
      break;
    case 5:
      // A header unit must name a file under the main directory "d".
      if (!module_added)
        deps_add_module_target(deps, (std::string("d/") + name).c_str(), name, line[0] & 8,
                               line[0] & 16);
      module_added = true;
      break;
    case 6:
      deps_add_fallback_target(deps, name);
      break;
    default:
      deps_add_dependency(deps, name);
      break;
    }
  }
  char *text = nullptr;
  std::size_t text_size = 0;
  std::FILE *stream = open_memstream(&text, &text_size);
  deps_make_write(deps, options, "d", stream, width);
  std::fclose(stream);
  std::free(text);
  stream = open_memstream(&text, &text_size);
  p1689_write(deps, stream);
  std::fclose(stream);
  check_utf8(text, text_size);

  stream = fmemopen(const_cast<char *>(input.data()), input.size(), "rb");
  if (stream) {
    deps_read_list(deps, stream, "own");
    std::fclose(stream);
  }
  deps_destroy(deps);
  return 0;
}
