// The token-spelling table, expanded from cpp-token-kinds.def.

#include "libpreproc/include/cpp-token.h"

namespace {
// Holds the spelling and category of each token kind and tells which member of a token's value is
// in use. The constants let the macros below build a category name by pasting.
constexpr cpp_token_category category_identifier = cpp_token_category::identifier;
constexpr cpp_token_category category_literal = cpp_token_category::literal;
constexpr cpp_token_category category_none = cpp_token_category::none;
} // namespace

// Indexed by kind, so the .def order must match the enumeration. Named kinds carry their own name
// as the spelling.
const cpp_token_kind_info cpp_token_kinds[CPP_TOKEN_KIND_COUNT] = {
#define CPP_OPERATOR_KIND(NAME, SPELLING) {SPELLING, cpp_token_category::operator_},
#define CPP_NAMED_KIND(NAME, CATEGORY) {#NAME, category_##CATEGORY},
#include "libpreproc/include/cpp-token-kinds.def"
};

static_assert(CPP_TOKEN_KIND_COUNT == 90);
static_assert(CPP_EOF == 22 && CPP_NAME == 57 && CPP_EMBED == 84 && CPP_PADDING == 89);

// Indexed by kind minus CPP_HASH: CPP_OPEN_SQUARE gives 2, hence "<:".
const char *const cpp_digraph_spellings[CPP_CLOSE_BRACE - CPP_HASH + 1] = {
    "%:", "%:%:", "<:", ":>", "<%", "%>"};
static_assert(CPP_PASTE == CPP_HASH + 1 && CPP_OPEN_SQUARE == CPP_HASH + 2 &&
              CPP_CLOSE_SQUARE == CPP_HASH + 3 && CPP_OPEN_BRACE == CPP_HASH + 4);

// Category decides first; only kinds without one are told apart by type.
cpp_token_value_member cpp_token_value_kind(const cpp_token &token) {
  switch (cpp_token_kinds[token.type].category) {
  case cpp_token_category::identifier:
    return CPP_TOKEN_VAL_IDENT;
  case cpp_token_category::literal:
    return CPP_TOKEN_VAL_STR;
  case cpp_token_category::operator_:
    // An operator written as a word carries an identifier node, so this test precedes the paste
    // case.
    if (token.flags & TOKEN_NAMED_OP)
      return CPP_TOKEN_VAL_IDENT;
    return token.type == CPP_PASTE ? CPP_TOKEN_VAL_PASTE_NO : CPP_TOKEN_VAL_NONE;
  case cpp_token_category::none:
    break;
  }
  switch (token.type) {
  case CPP_MACRO_ARG:
    return CPP_TOKEN_VAL_PARAM;
  case CPP_PADDING:
    return CPP_TOKEN_VAL_PADDING_SOURCE;
  case CPP_PRAGMA:
    return CPP_TOKEN_VAL_PRAGMA_ID;
  default:
    return CPP_TOKEN_VAL_NONE;
  }
}
