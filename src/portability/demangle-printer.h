// The demangler's printer: walks the reader's node tree and hands the text to
// a sink in chunks of at most 255 characters. Internal to the demangler; the
// core (output, guards, scopes, names) is in demangle-print-core.cc, the
// declarators in demangle-print-declarators.cc and expressions, packs and
// lambdas in demangle-print-expressions.cc.
#pragma once

#include "portability/demangle-chain-index.h"
#include "portability/demangle-tree.h"
#include "portability/demangle.h"

#include <cstddef>
#include <cstdint>

// Printing a node fails when the depth counter already exceeds this on entry;
// the counting walk and the pack search stop at the same depth.
inline constexpr int demangle_max_print_depth = 1024;
// Shared subtrees can make the output exponential in the tree, so each
// render may do at most so much work (node entries and lookup steps) and
// emit at most as many characters: the larger of a floor and a multiple of
// the tree's size (its distinct nodes and their texts' characters), the
// same for every entry point. docs/demangler.md gives the reasons.
inline constexpr uint64_t demangle_min_print_budget = 4194304;
inline constexpr uint64_t demangle_print_budget_per_tree_unit = 128;
constexpr uint64_t demangle_print_budget(uint64_t tree_size) {
  return tree_size > demangle_min_print_budget / demangle_print_budget_per_tree_unit
             ? tree_size * demangle_print_budget_per_tree_unit
             : demangle_min_print_budget;
}

// The innermost template whose arguments resolve template parameters; also
// the copied records of a saved scope, which have the same shape.
struct template_scope {
  template_scope *next;
  const demangle_node *node; // a template_instance or lambda_template_head, or null
  // The record's copy once a saved scope has taken one (null until then);
  // the records below a record do not change while it lives, so later
  // saves share the copy. A copy is its own copy.
  template_scope *copy;
};

// A node whose printing waits for the inner text: qualifiers, pointers,
// references, declarators and the declarator's name.
struct modifier_record {
  modifier_record *next;
  demangle_node *node;
  bool printed;
  template_scope *scopes; // in force when pushed, restored while printed
};

struct path_record {
  path_record *next;
  const demangle_node *node;
};

// The template scopes in force when a reference to a template parameter was
// first printed, so that a later print of it resolves the same way.
struct saved_scope {
  const demangle_node *node;
  template_scope *scopes;
};

// The saved scopes of one render, found by their parameter node through a
// hash index, and the copied template records they link. The records come
// in blocks taken as they are needed (they never move: saved scopes point
// at them), so a render pays for the copies it makes, not for the most it
// could make.
class saved_scope_store {
public:
  // The small tables of scopes and records are left uninitialised (only
  // the index is cleared): a print that saves no scope, as most do not,
  // pays nothing for them.
  saved_scope_store() {}
  ~saved_scope_store();
  saved_scope_store(const saved_scope_store &) = delete;
  saved_scope_store &operator=(const saved_scope_store &) = delete;
  // Room for SCOPES saved scopes and at most RECORDS copied records; false
  // when that cannot be allocated.
  bool reserve(uint64_t scopes, uint64_t records);
  saved_scope *find(const demangle_node *parameter) const;
  // A new saved scope for PARAMETER, or null when the table is full.
  saved_scope *add(const demangle_node *parameter);
  // A new copied record, or null when the records are used up.
  template_scope *new_record();

private:
  bool grow_records();

  saved_scope small_scopes[8];
  uint32_t small_slots[16] = {};
  template_scope small_records[32];
  saved_scope *scopes = small_scopes;
  size_t scopes_used = 0, scopes_capacity = 0;
  // Open addressing: each slot holds a scope's index plus 1, or 0.
  uint32_t *slots = small_slots;
  size_t slot_mask = 0;
  template_scope *block = small_records;
  size_t block_used = 0, block_capacity = 0;
  uint64_t records_left = 0;
  struct record_block {
    record_block *next;
  };
  record_block *blocks = nullptr;
};

// The nodes one render has marked, cleared when it ends.
class marked_nodes {
public:
  void note(demangle_node *node) {
    if (node->next_marked)
      return;
    node->next_marked = head ? head : node;
    head = node;
  }
  void clear();

private:
  demangle_node *head = nullptr;
};

struct demangle_printer {
  char buffer[256];
  size_t length;
  char last; // the last character emitted, kept across flushes
  demangle_sink sink;
  void *context;
  int options;
  template_scope *scopes;
  modifier_record *modifiers;
  bool failed;
  int depth;
  int lambda_parm_count;
  int pack_index; // -1: the whole pack
  uint64_t flush_count;
  path_record *path;
  saved_scope_store saved;
  const demangle_node *current_template;
  uint64_t work_done, characters_emitted, budget;
  // Lookups along chains and the links they walked, for the measured form.
  uint64_t chain_lookups, chain_steps;
  uint32_t search_generation;
  marked_nodes marked;
  demangle_chain_index chains;
};

// What one print cost: its steps of work (node entries and lookup steps),
// the budget they were charged against, and of them the lookups along
// chains and the links those walked. Chains are walked past their first
// few links once per print, so the links walked stay within
// demangle_direct_chain_steps per lookup plus the links of the tree's
// chains, each of which the reader made from at least one character.
struct demangle_print_cost {
  uint64_t work;
  uint64_t budget;
  uint64_t chain_lookups;
  uint64_t chain_steps;
};
// Lookups this far along a chain walk it; further ones index it.
inline constexpr int64_t demangle_direct_chain_steps = 16;

// render_tree_to_callback, also telling what the print cost.
int render_tree_measured(int options, demangle_node *root, demangle_sink sink, void *context,
                         demangle_print_cost *cost);

namespace demangle_print {

// Output.
void flush(demangle_printer &p);
void emit_char(demangle_printer &p, char c);
void emit_text(demangle_printer &p, const char *text);
void emit_text(demangle_printer &p, const char *text, size_t length);
void emit_decimal(demangle_printer &p, int64_t value);
void fail(demangle_printer &p);
// Counts STEPS of work; false (and failed) once the budget is spent.
bool charge(demangle_printer &p, uint64_t steps = 1);

// The guarded walk.
void render_node(demangle_printer &p, demangle_node *node);
bool java_style(const demangle_printer &p);
// Scope "::" name, with a default-argument scope's number in between; the
// name of a local entity under a declarator goes past its member
// qualifiers, which print after the parameters.
void render_scope_and_name(demangle_printer &p, demangle_node *node, bool past_member_qualifiers);

// The link INDEX steps along CHAIN from FIRST, or null when the chain ends
// before it; charges the links walked.
demangle_node *chain_link(demangle_printer &p, demangle_node *first, int64_t index,
                          demangle_chain chain);

// Template parameters.
demangle_node *resolve_template_parameter(demangle_printer &p, int64_t index);
// The argument for a parameter, a pack narrowed to the pack index's element.
demangle_node *resolve_with_pack_index(demangle_printer &p, int64_t index);
void render_template_param(demangle_printer &p, demangle_node *node);

// Declarators and names (demangle-print-declarators.cc).
void render_modifier(demangle_printer &p, demangle_node *node);
void render_modifier_path(demangle_printer &p, demangle_node *node, demangle_node *inner);
void render_cv_qualified(demangle_printer &p, demangle_node *node);
void render_reference(demangle_printer &p, demangle_node *node);
// The scopes in which the template parameter under REFERENCE resolves when
// it prints here: those saved at its first print when this print is away
// from that one, else the current ones.
template_scope *reference_scopes(demangle_printer &p, const demangle_node *reference);
void render_name_with_type(demangle_printer &p, demangle_node *node);
void render_function_type(demangle_printer &p, demangle_node *node);
void render_array_type(demangle_printer &p, demangle_node *node);

// Expressions, packs and lambdas (demangle-print-expressions.cc).
// An operator's spelling in full; any other node as it prints.
void render_operator_token(demangle_printer &p, demangle_node *node);
void render_argument_list(demangle_printer &p, demangle_node *node);
void render_pack_expansion(demangle_printer &p, demangle_node *node);
void render_unary_expression(demangle_printer &p, demangle_node *node);
void render_binary_expression(demangle_printer &p, demangle_node *node);
void render_ternary_expression(demangle_printer &p, demangle_node *node);
void render_literal(demangle_printer &p, demangle_node *node);
void render_closure(demangle_printer &p, demangle_node *node);
void render_lambda_parameter(demangle_printer &p, int64_t index);
void render_lambda_head(demangle_printer &p, demangle_node *head);

} // namespace demangle_print
