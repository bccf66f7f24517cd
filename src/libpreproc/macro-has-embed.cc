// __has_embed until #embed resources can be queried: the operand, with any
// parameters, is consumed and the answer is 0 (not found).
#include "libpreproc/macro-internal.h"

#include <cstdlib>

int has_embed_operand(cpp_preprocessor *reader, cpp_identifier_node *) {
  bool had_paren = false;
  bool angled = false;
  char *name = parse_has_operand(reader, "__has_embed", &had_paren, &angled, nullptr);
  if (!name) {
    if (had_paren)
      _cpp_next_operand_token(reader, nullptr);
    return 0;
  }
  std::free(name);
  if (had_paren)
    _cpp_skip_to_close_paren(reader);
  return 0;
}
