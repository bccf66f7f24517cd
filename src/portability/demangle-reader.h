// The demangler's reader: one left-to-right pass over the mangled text that
// builds a node tree in a pool sized from the input length. Internal to the
// demangler; the printer shares only the tree.
#pragma once

#include "portability/demangle-tree.h"

#include <cstddef>
#include <cstdint>

// Inputs longer than this are refused by the demangling entry points unless
// demangle_no_recursion_limit is set (node capacity 2 x length).
inline constexpr size_t demangle_max_input_length = 1024;
// The function-type rule fails when its nesting counter already exceeds this.
inline constexpr int demangle_max_function_type_nesting = 2048;
// Every rule on a recursive path counts its depth against this bound
// whatever the options, so that no input can exhaust the stack. It admits
// the deepest function-type nesting the limit above allows in every direct
// shape (through return types, parameters, pointers and references: up to
// five rules per level) inside a name of some depth of its own. The largest
// reader frame of a sanitizer build, about 620 bytes, times the bound stays
// inside a default 8 MiB stack.
inline constexpr int demangle_max_rule_depth = 5 * (demangle_max_function_type_nesting + 1) + 250;
// Each attempt may enter at most the larger of these many rules, so that
// re-reading (template arguments inside a conversion operator) stays bounded.
inline constexpr uint64_t demangle_min_rule_budget = 4194304;
inline constexpr uint64_t demangle_rule_budget_per_character = 64;

struct demangle_reader {
  const char *start;
  const char *end; // start plus the length given
  int options;
  const char *cursor;
  demangle_node *nodes;
  size_t nodes_used;
  size_t node_capacity; // 2 x length
  demangle_node **substitutions;
  size_t substitutions_used;
  size_t substitution_capacity; // length
  // The node a constructor or destructor code names.
  demangle_node *last_name;
  bool in_expression;
  bool in_conversion;
  // 1 the new grammar for unresolved names, -1 the new grammar was tried,
  // 0 the old grammar.
  int unresolved_name_mode;
  int function_type_depth;
  int rule_depth;
  uint64_t rules_left;
  // Set when the depth bound or the rule budget stopped the attempt; the
  // attempt then fails even where a rule's own failure would be ignored.
  bool exhausted;
};

// Fills the reader for TEXT of LENGTH characters and zeroes the rest, except
// the unresolved-name mode, which it leaves as it is. Pools are provided
// separately.
void init_demangle_reader(const char *text, int options, size_t length, demangle_reader *reader);

// Reads TEXT as demangle_core does before printing: classification, the size
// refusal, the read, the leftover check and the single retry. With a tree,
// calls CONSUME(root, options, context) while the pools are alive and
// returns its result; otherwise returns 0 without calling it.
using demangle_tree_consumer = int (*)(demangle_node *root, int options, void *context);
int demangle_parse(const char *text, int options, demangle_tree_consumer consume, void *context);

// The structor kinds of TEXT's name: both outs 0 at first; returns 1 when
// the name is a constructor or destructor (its kind stored in the matching
// out), else 0.
int find_structor_kinds(const char *text, int *constructor_kind, int *destructor_kind);
