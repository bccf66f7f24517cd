// A name read once and its tree printed several times, in turn through the
// string form and the callback form: every print of one tree must give the
// same text and the same result.
#pragma once

#include "portability/demangle-reader.h"
#include "portability/demangle.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace demangle_test {

// One print's text, or nothing when it failed.
using rendering = std::optional<std::string>;

// COUNT prints of TEXT's tree under OPTIONS: even ones through
// render_tree_to_string, odd ones through render_tree_to_callback. Empty
// when TEXT does not read.
inline std::vector<rendering> render_repeatedly(const char *text, int options, int count) {
  struct request {
    int count;
    std::vector<rendering> renders;
  } r{count, {}};
  auto consume = [](demangle_node *root, int tree_options, void *context) {
    request &r = *static_cast<request *>(context);
    for (int i = 0; i < r.count; ++i) {
      if (i % 2 == 0) {
        size_t allocation;
        char *printed = render_tree_to_string(tree_options, root, 0, &allocation);
        r.renders.push_back(printed ? rendering(printed) : std::nullopt);
        std::free(printed);
        continue;
      }
      std::string chunks;
      auto collect = [](const char *chunk, size_t length, void *out) {
        static_cast<std::string *>(out)->append(chunk, length);
      };
      bool printed = render_tree_to_callback(tree_options, root, collect, &chunks) != 0;
      r.renders.push_back(printed ? rendering(chunks) : std::nullopt);
    }
    return 1;
  };
  demangle_parse(text, options, consume, &r);
  return r.renders;
}

} // namespace demangle_test
