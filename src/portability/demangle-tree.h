// The demangler's node tree, shared by its reader and its printer. Nodes live
// in a pool owned by one call; children point into the same pool, and a
// substitution reference points back at an earlier node, so the tree is a
// directed acyclic graph.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum demangle_node_kind : int32_t {
#define DEMANGLE_NODE_KIND(NAME, CHILDREN) NAME,
#include "portability/demangle-node-kinds.def"
#undef DEMANGLE_NODE_KIND
  demangle_node_kind_count
};
static_assert(demangle_node_kind_count == 97);

// The spelling of each kind, for dumps and debugging.
inline constexpr std::array<std::string_view, demangle_node_kind_count> demangle_node_kind_names = {
#define DEMANGLE_NODE_KIND(NAME, CHILDREN) #NAME,
#include "portability/demangle-node-kinds.def"
#undef DEMANGLE_NODE_KIND
};

// Constructors: 1 complete object, 2 base object, 3 complete object
// allocating, 4 and 5 vendor kinds (C1 to C5). Destructors: 1 deleting,
// 2 complete object, 3 base object, 4 and 5 vendor kinds (D0, D1, D2, D4, D5).
enum structor_kind : int32_t {
  structor_kind_none = 0,
  structor_kind_first = 1,
  structor_kind_last = 5,
};

// How a literal of a builtin type prints; also tells a lone void parameter.
enum literal_style : int32_t {
  as_is,
  signed_int,
  unsigned_int,
  signed_long,
  unsigned_long,
  signed_long_long,
  unsigned_long_long,
  boolean,
  floating,
  void_type,
};

struct operator_entry {
  char code[3]; // two characters and a NUL
  const char *spelling;
  int spelling_length;
  int operand_count;
};

struct builtin_type_entry {
  const char *name; // null for the letters that name no builtin
  int name_length;
  const char *java_name;
  int java_name_length;
  literal_style style;
};

struct std_abbreviation_entry {
  char code;
  const char *short_form;
  int short_length;
  const char *full_form;
  int full_length;
  const char *last_name; // null when the abbreviation names no class
  int last_name_length;
};

struct demangle_node {
  demangle_node_kind kind;
  int32_t printing_visits;
  int32_t counting_visits;
  // The printer's pack search visits a node once per search: it stamps the
  // node with the search's number.
  uint32_t search_mark;
  // A render chains every node it marks (counting visits, search stamps)
  // and clears the marks when it ends, so that the next render of the same
  // tree walks it as the reader left it. Null while the node is unmarked;
  // the last node of the chain points at itself.
  demangle_node *next_marked;
  union {
    struct {
      const char *text;
      int32_t length;
    } text;
    const operator_entry *op;
    struct {
      int32_t operand_count;
      demangle_node *name;
    } vendor_operator;
    struct {
      int32_t kind; // a structor_kind
      demangle_node *name;
    } structor;
    const builtin_type_entry *builtin;
    struct {
      const builtin_type_entry *entry;
      uint16_t width;
      char suffix; // 0 for none
    } extended_builtin;
    int64_t number;
    int32_t character;
    // Wider than the numbers it is read from, so that the printer's "+1"
    // never wraps.
    struct {
      demangle_node *child;
      int64_t number;
    } numbered;
    struct {
      demangle_node *left;
      demangle_node *right;
    } children;
  } u;

  demangle_node *left() const { return u.children.left; }
  demangle_node *right() const { return u.children.right; }
};

// Member qualifiers: the kinds that follow a member function's parameter
// list (restrict to explicit-object, transaction_safe, noexcept, throw).
constexpr bool is_member_qualifier(demangle_node_kind kind) {
  return (kind >= restrict_member && kind <= explicit_object_member) ||
         kind == transaction_safe_member || kind == noexcept_member || kind == throw_member;
}
