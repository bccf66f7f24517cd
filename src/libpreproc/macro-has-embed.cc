// __has_embed: the resource name, then the #embed parameters in their
// query form, answered by the file side without making tokens.
#include "libpreproc/embed-internal.h"
#include "libpreproc/macro-internal.h"

#include <cstdlib>

int has_embed_operand(cpp_preprocessor *reader, cpp_identifier_node *) {
  bool had_paren = false;
  bool angled = false;
  location_t location = 0;
  char *name = parse_has_operand(reader, "__has_embed", &had_paren, &angled, &location);
  if (!name) {
    if (had_paren)
      _cpp_next_operand_token(reader, nullptr);
    return 0;
  }
  const int result = _cpp_has_embed_query(reader, name, angled, location);
  std::free(name);
  return result;
}
