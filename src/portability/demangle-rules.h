// The reader's cursor, node makers and grammar rules, shared by the files
// that read names (demangle-read-names.cc), types and template arguments
// (demangle-read-types.cc) and expressions (demangle-read-expressions.cc).
// Every rule returns a node or null; null fails the whole input.
#pragma once

#include "portability/char-classes.h"
#include "portability/demangle-reader.h"
#include "portability/demangle-tables.h"

#include <cstring>

namespace demangle_rules {

// The character OFFSET places after the cursor, 0 at and past the end, so
// that no rule reads or moves beyond the text.
inline char peek(const demangle_reader &r, size_t offset = 0) {
  return size_t(r.end - r.cursor) > offset ? r.cursor[offset] : '\0';
}

inline size_t remaining(const demangle_reader &r) {
  return size_t(r.end - r.cursor);
}

// Moves over COUNT characters the caller has examined.
inline void advance(demangle_reader &r, size_t count = 1) {
  r.cursor += count;
}

// Consumes C when the cursor is on it.
inline bool accept(demangle_reader &r, char c) {
  if (c == '\0' || peek(r) != c)
    return false;
  advance(r);
  return true;
}

inline bool at_pair(const demangle_reader &r, char first, char second) {
  return peek(r) == first && peek(r, 1) == second;
}

// Entered by every recursive rule: counts the depth against its bound and
// the entry against the attempt's budget. While `ok` is false the rule fails
// at once.
class rule_guard {
public:
  explicit rule_guard(demangle_reader &r) : reader(r) {
    if (r.exhausted || r.rule_depth >= demangle_max_rule_depth || r.rules_left == 0) {
      r.exhausted = true;
      entered = false;
      return;
    }
    ++r.rule_depth;
    --r.rules_left;
    entered = true;
  }
  ~rule_guard() {
    if (entered)
      --reader.rule_depth;
  }
  rule_guard(const rule_guard &) = delete;
  rule_guard &operator=(const rule_guard &) = delete;
  bool ok() const { return entered; }

private:
  demangle_reader &reader;
  bool entered;
};

// Sets a reader flag for a scope and restores the old value afterwards.
class flag_scope {
public:
  flag_scope(bool &flag, bool value) : saved(flag), target(flag) { flag = value; }
  ~flag_scope() { target = saved; }
  flag_scope(const flag_scope &) = delete;
  flag_scope &operator=(const flag_scope &) = delete;

private:
  bool saved;
  bool &target;
};

// Node makers. All take the next free slot of the pool and return null when
// the pool is full.
inline demangle_node *take_node(demangle_reader &r, demangle_node_kind kind) {
  if (r.nodes_used >= r.node_capacity)
    return nullptr;
  demangle_node *node = &r.nodes[r.nodes_used++];
  node->kind = kind;
  node->printing_visits = 0;
  node->counting_visits = 0;
  node->search_mark = 0;
  node->next_marked = nullptr;
  node->u.children = {nullptr, nullptr};
  return node;
}

// The generic maker: refuses, without taking a slot, when a child the kind
// requires is null.
demangle_node *new_demangle_node(demangle_reader &r, demangle_node_kind kind, demangle_node *left,
                                 demangle_node *right);
demangle_node *set_name_node(demangle_reader &r, const char *text, int length);
demangle_node *set_vendor_operator_node(demangle_reader &r, int operand_count, demangle_node *name);
demangle_node *set_constructor_node(demangle_reader &r, int kind, demangle_node *name);
demangle_node *set_destructor_node(demangle_reader &r, int kind, demangle_node *name);
demangle_node *new_number_node(demangle_reader &r, demangle_node_kind kind, int64_t number);
demangle_node *new_character_node(demangle_reader &r, int32_t character);
demangle_node *new_builtin_node(demangle_reader &r, const builtin_type_entry *entry);
demangle_node *new_float_n_node(demangle_reader &r, const builtin_type_entry *entry, uint16_t width,
                                char suffix);
demangle_node *new_std_abbreviation_node(demangle_reader &r, const char *text, int length);
demangle_node *new_operator_node(demangle_reader &r, const operator_entry *entry);
demangle_node *new_numbered_node(demangle_reader &r, demangle_node_kind kind, demangle_node *child,
                                 int64_t number);
demangle_node *new_unnamed_enum_node(demangle_reader &r, demangle_node *type, demangle_node *name);

// A list of nodes linked through their right children, built first link
// first.
class right_linked_list {
public:
  right_linked_list() = default;
  right_linked_list(const right_linked_list &) = delete;
  right_linked_list &operator=(const right_linked_list &) = delete;
  void append(demangle_node *link) {
    *slot = link;
    slot = &link->u.children.right;
  }
  demangle_node *first() const { return head; }

private:
  demangle_node *head = nullptr;
  demangle_node **slot = &head;
};

// Appends to the substitution table; false when it is full or NODE is null.
bool add_substitution(demangle_reader &r, demangle_node *node);

// Numbers and identifiers.
int read_number(demangle_reader &r);
// "_" is 0, otherwise a number plus 1 and "_"; -1 on failure.
int64_t read_compact_number(demangle_reader &r);
bool read_discriminator(demangle_reader &r);
demangle_node *read_source_name(demangle_reader &r);

// Names, encodings and special names.
demangle_node *read_mangled_name(demangle_reader &r, bool top_level);
demangle_node *read_encoding(demangle_reader &r, bool top_level);
demangle_node *read_special_name(demangle_reader &r);
demangle_node *read_name(demangle_reader &r, bool substitutable);
demangle_node *read_prefix(demangle_reader &r, bool substitutable);
demangle_node *read_unqualified_name(demangle_reader &r, demangle_node *scope,
                                     demangle_node *module);
demangle_node *read_template_param(demangle_reader &r);

// Types and template arguments.
demangle_node *read_type(demangle_reader &r);
demangle_node *read_function_type(demangle_reader &r);
demangle_node *read_bare_function_type(demangle_reader &r, bool has_return_type);
demangle_node *read_parameter_types(demangle_reader &r);
demangle_node *read_template_args(demangle_reader &r);
demangle_node *read_template_arg(demangle_reader &r);

// The open slot of a qualifier chain: where the qualified thing goes.
struct qualifier_chain {
  demangle_node *head;
  demangle_node **slot;
};
bool read_qualifiers(demangle_reader &r, bool member, qualifier_chain *chain);

// Expressions.
demangle_node *read_operator(demangle_reader &r);
demangle_node *read_expression(demangle_reader &r);
// An expression read as a unit, with the in-expression flag set.
demangle_node *read_expression_unit(demangle_reader &r);
demangle_node *read_expression_list(demangle_reader &r, char terminator);
demangle_node *read_literal(demangle_reader &r);

} // namespace demangle_rules
