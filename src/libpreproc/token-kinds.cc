// The token-spelling table, expanded from cpp-token-kinds.def.

#include "libpreproc/include/cpp-token.h"

namespace {
constexpr cpp_token_category category_identifier = cpp_token_category::identifier;
constexpr cpp_token_category category_literal = cpp_token_category::literal;
constexpr cpp_token_category category_none = cpp_token_category::none;
} // namespace

const cpp_token_kind_info cpp_token_kinds[CPP_TOKEN_KIND_COUNT] = {
#define CPP_OPERATOR_KIND(NAME, SPELLING) {SPELLING, cpp_token_category::operator_},
#define CPP_NAMED_KIND(NAME, CATEGORY) {#NAME, category_##CATEGORY},
#include "libpreproc/include/cpp-token-kinds.def"
};

static_assert(CPP_TOKEN_KIND_COUNT == 90);
static_assert(CPP_EOF == 22 && CPP_NAME == 57 && CPP_EMBED == 84 && CPP_PADDING == 89);
