// A "header.wox" file in a search directory is any text: parsing must stay
// in bounds, and every name it maps must be found again by lookup.
#include "libpreproc/include/cpp-files.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char **map = cpp_parse_name_map("dir", reinterpret_cast<const char *>(data), size);
  for (char **pair = map; pair[0]; pair += 2) {
    char *path = cpp_name_map_lookup(map, pair[0]);
    if (!path || (std::strncmp(path, "dir/", 4) != 0 && path[0] != '/'))
      std::abort();
    std::free(path);
  }
  cpp_free_name_map(map);
  return 0;
}
