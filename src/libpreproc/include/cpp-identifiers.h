// Identifier nodes: every identifier the preprocessor meets is interned
// once in the reader's identifier table, so identifiers compare by node
// address.
#pragma once

#include "libpreproc/include/line-map.h"
#include "libpreproc/include/string-table.h"

#include <cstdint>

struct cpp_macro_record;

// Node flags, within the node's flag word.
constexpr std::uint32_t NODE_OPERATOR = 1u << 16;      // a C++ named operator
constexpr std::uint32_t NODE_POISONED = 1u << 17;      // any later use is an error
constexpr std::uint32_t NODE_DIAGNOSTIC = 1u << 18;    // check the name where it is lexed
constexpr std::uint32_t NODE_WARN = 1u << 19;          // warn when (un)defined by the user
constexpr std::uint32_t NODE_DISABLED = 1u << 20;      // its own expansion is active
constexpr std::uint32_t NODE_USED = 1u << 21;          // the macro was used
constexpr std::uint32_t NODE_CONDITIONAL = 1u << 22;   // expand only when the client agrees
constexpr std::uint32_t NODE_WARN_OPERATOR = 1u << 23; // a named operator used as a name
constexpr std::uint32_t NODE_MODULE = 1u << 24;        // a module keyword

enum cpp_node_kind : unsigned {
  NK_PLAIN = 0,
  NK_MACRO_ARG = 1,
  NK_USER_MACRO = 2,
  NK_BUILTIN_MACRO = 3,
};

// The built-in macro kinds, the values of built-in macro nodes.
enum cpp_builtin_kind : unsigned {
  BT_SPECLINE = 0,
  BT_DATE = 1,
  BT_FILE = 2,
  BT_FILE_NAME = 3,
  BT_BASE_FILE = 4,
  BT_INCLUDE_LEVEL = 5,
  BT_TIME = 6,
  BT_STDC = 7,
  BT_PRAGMA = 8,
  BT_TIMESTAMP = 9,
  BT_COUNTER = 10,
  BT_HAS_ATTRIBUTE = 11,
  BT_HAS_STD_ATTRIBUTE = 12,
  BT_HAS_BUILTIN = 13,
  BT_HAS_INCLUDE = 14,
  BT_HAS_INCLUDE_NEXT = 15,
  BT_HAS_EMBED = 16,
  BT_HAS_FEATURE = 17,
  BT_HAS_EXTENSION = 18,
};

struct cpp_identifier_node {
  string_table_entry ident; // must stay first: macro maps read the spelling through it
  // Bit 0: a directive name; bits 1-7: the directive's index, or a named
  // operator's token kind; bits 8-15: the client's code; bits 16-24: node
  // flags; bits 25-26: the node kind.
  std::uint32_t bits;
  union {
    cpp_macro_record *macro;  // user macro; null while the client owes its definition
    cpp_builtin_kind builtin; // built-in macro
    std::uint16_t arg_index;  // macro parameter: its position plus one
  } value;
};

inline const char *cpp_node_name(const cpp_identifier_node *node) {
  return reinterpret_cast<const char *>(node->ident.str);
}
inline std::uint32_t cpp_node_name_length(const cpp_identifier_node *node) {
  return node->ident.len;
}
inline cpp_node_kind cpp_node_get_kind(const cpp_identifier_node *node) {
  return cpp_node_kind((node->bits >> 25) & 3);
}
inline void cpp_node_set_kind(cpp_identifier_node *node, cpp_node_kind kind) {
  node->bits = (node->bits & ~(3u << 25)) | (unsigned(kind) << 25);
}
inline bool cpp_node_is_directive(const cpp_identifier_node *node) {
  return node->bits & 1;
}
// The directive index or the named operator's token kind.
inline unsigned cpp_node_code(const cpp_identifier_node *node) {
  return (node->bits >> 1) & 0x7f;
}
inline void cpp_node_set_directive(cpp_identifier_node *node, unsigned index) {
  node->bits = (node->bits & ~0xffu) | 1u | ((index & 0x7f) << 1);
}
inline void cpp_node_set_operator_kind(cpp_identifier_node *node, unsigned kind) {
  node->bits = (node->bits & ~0xffu) | ((kind & 0x7f) << 1);
}
inline unsigned cpp_node_client_code(const cpp_identifier_node *node) {
  return (node->bits >> 8) & 0xff;
}
inline void cpp_node_set_client_code(cpp_identifier_node *node, unsigned code) {
  node->bits = (node->bits & ~0xff00u) | ((code & 0xff) << 8);
}
// Marks NODE as a name whose definition or removal deserves a warning: a
// client marks its keywords so.
inline void cpp_node_set_warn(cpp_identifier_node *node) {
  node->bits |= NODE_WARN;
}
inline bool cpp_node_is_macro(const cpp_identifier_node *node) {
  cpp_node_kind kind = cpp_node_get_kind(node);
  return kind == NK_USER_MACRO || kind == NK_BUILTIN_MACRO;
}

// The entry of the poison-location table: where a name was poisoned.
struct cpp_poison_location {
  string_table_entry ident;
  location_t location;
};
