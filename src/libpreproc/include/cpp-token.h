// Preprocessing tokens: the kinds with their spellings, the flags, the
// token record and the runs of token slots a reader hands tokens out from.
#pragma once

#include "libpreproc/include/line-map.h"

#include <cstdint>

struct cpp_identifier_node;

enum cpp_token_kind : unsigned char {
#define CPP_OPERATOR_KIND(NAME, SPELLING) CPP_##NAME,
#define CPP_NAMED_KIND(NAME, CATEGORY) CPP_##NAME,
#include "libpreproc/include/cpp-token-kinds.def"
  CPP_TOKEN_KIND_COUNT
};

// What a kind's spelling-table entry holds and which value member a token
// of the kind carries.
enum class cpp_token_category : unsigned char { operator_, identifier, literal, none };

struct cpp_token_kind_info {
  const char *spelling; // the operator's text, or the name after "CPP_"
  cpp_token_category category;
};

// The token-spelling table, indexed by kind.
extern const cpp_token_kind_info cpp_token_kinds[CPP_TOKEN_KIND_COUNT];

// The digraph spellings of kinds CPP_HASH to CPP_CLOSE_BRACE, for tokens
// that carry TOKEN_DIGRAPH.
extern const char *const cpp_digraph_spellings[CPP_CLOSE_BRACE - CPP_HASH + 1];

// Token flags.
constexpr std::uint16_t TOKEN_PREV_WHITE = 0x0001;
constexpr std::uint16_t TOKEN_DIGRAPH = 0x0002;
constexpr std::uint16_t TOKEN_STRINGIFY_ARG = 0x0004;
constexpr std::uint16_t TOKEN_PASTE_LEFT = 0x0008;
constexpr std::uint16_t TOKEN_NAMED_OP = 0x0010;
constexpr std::uint16_t TOKEN_PREV_FALLTHROUGH = 0x0020;
constexpr std::uint16_t TOKEN_COLON_SCOPE = 0x0080;
constexpr std::uint16_t TOKEN_NO_DOT_COLON = 0x0080;
constexpr std::uint16_t TOKEN_SP_DIGRAPH = 0x0100;
constexpr std::uint16_t TOKEN_SP_PREV_WHITE = 0x0200;
constexpr std::uint16_t TOKEN_NO_EXPAND = 0x0400;
constexpr std::uint16_t TOKEN_PRAGMA_OP = 0x0800;
constexpr std::uint16_t TOKEN_BOL = 0x1000;

// A run of bytes with its length: the spelling of a literal token, and the
// string arguments and results of literal interpretation.
struct cpp_counted_string {
  std::uint32_t len;
  const unsigned char *text;
};

struct cpp_token {
  location_t loc;
  cpp_token_kind type;
  std::uint16_t flags;
  union {
    struct {
      cpp_identifier_node *node;
      cpp_identifier_node *written_as;
    } ident;
    cpp_token *padding_source;
    cpp_counted_string str;
    struct {
      std::uint32_t index;
      cpp_identifier_node *written_as;
    } param;
    std::uint32_t paste_no;
    std::uint32_t pragma_id;
  } val;
};

// Which member of a token's value union is live.
enum cpp_token_value_member : int {
  CPP_TOKEN_VAL_IDENT = 0,
  CPP_TOKEN_VAL_PADDING_SOURCE = 1,
  CPP_TOKEN_VAL_STR = 2,
  CPP_TOKEN_VAL_PARAM = 3,
  CPP_TOKEN_VAL_PASTE_NO = 4,
  CPP_TOKEN_VAL_PRAGMA_ID = 5,
  CPP_TOKEN_VAL_NONE = 6,
};
cpp_token_value_member cpp_token_value_kind(const cpp_token &token);

// A block of token slots; the reader chains them as it needs more.
struct cpp_token_run {
  cpp_token_run *next;
  cpp_token_run *prev;
  cpp_token *base;
  cpp_token *limit;
};
