// The demangler's node makers, substitution table and reader set-up.
#include "portability/demangle-rules.h"

#include <array>

namespace demangle_rules {

namespace {

// Bit flags, so new_demangle_node can test each side on its own and needs_both passes both tests.
enum required_children : unsigned char {
  needs_none = 0,
  needs_left = 1,
  needs_right = 2,
  needs_both = needs_left | needs_right,
};

// Turns the CHILDREN word of a node kind into flags at compile time. A word it does not know gives
// needs_both, the strictest answer.
constexpr required_children needs_of(std::string_view rule) {
  if (rule == "none")
    return needs_none;
  if (rule == "left")
    return needs_left;
  if (rule == "right")
    return needs_right;
  return needs_both; // "both", and the kinds with makers of their own
}

// Indexed by kind, so the entries of the .def must come in the order of the enumerators. The
// asserts below would catch a shift at the four kinds they name.
constexpr std::array<required_children, demangle_node_kind_count> required_children_of = {
#define DEMANGLE_NODE_KIND(NAME, CHILDREN) needs_of(#CHILDREN),
#include "portability/demangle-node-kinds.def"
#undef DEMANGLE_NODE_KIND
};
static_assert(required_children_of[qualified_name] == needs_both);
static_assert(required_children_of[array_type] == needs_right);
static_assert(required_children_of[function_type] == needs_none);
static_assert(required_children_of[identifier] == needs_both);

// Takes a slot for KIND and lets FILL set its payload.
template <typename F>
demangle_node *make_node(demangle_reader &r, demangle_node_kind kind, F fill) {
  // Null from take_node goes straight back to the caller and FILL is not run. FILL must set the
  // union member that the printer reads for KIND, as nothing else records which one is in use.
  demangle_node *node = take_node(r, kind);
  if (node)
    fill(*node);
  return node;
}

} // namespace

// Gives null when a child the kind requires is null, so the makers can be nested around reads
// without a check at each step. For example, array_type accepts a null left but not a null right,
// and qualified_name accepts neither.
demangle_node *new_demangle_node(demangle_reader &r, demangle_node_kind kind, demangle_node *left,
                                 demangle_node *right) {
  if (unsigned(kind) >= unsigned(demangle_node_kind_count))
    return nullptr;
  required_children needs = required_children_of[kind];
  if (((needs & needs_left) && !left) || ((needs & needs_right) && !right))
    return nullptr;
  return make_node(r, kind, [&](demangle_node &node) { node.u.children = {left, right}; });
}

// Keeps the pointer and not the characters, so the text must outlive the node. Empty text is
// refused, which read_global_symbol uses by passing 0 for a rest too long for an int.
demangle_node *set_name_node(demangle_reader &r, const char *text, int length) {
  if (!text || length <= 0)
    return nullptr;
  return make_node(r, identifier, [&](demangle_node &node) { node.u.text = {text, length}; });
}

demangle_node *set_vendor_operator_node(demangle_reader &r, int operand_count,
                                        demangle_node *name) {
  if (operand_count < 0 || !name)
    return nullptr;
  return make_node(r, vendor_operator, [&](demangle_node &node) {
    node.u.vendor_operator = {operand_count, name};
  });
}

namespace {

// Shared by the constructor and destructor makers, so both accept the same range of structor
// kinds, ends included, and both need a name.
demangle_node *new_structor_node(demangle_reader &r, demangle_node_kind kind, int structor,
                                 demangle_node *name) {
  if (structor < structor_kind_first || structor > structor_kind_last || !name)
    return nullptr;
  return make_node(r, kind, [&](demangle_node &node) { node.u.structor = {structor, name}; });
}

} // namespace

demangle_node *set_constructor_node(demangle_reader &r, int kind, demangle_node *name) {
  return new_structor_node(r, constructor, kind, name);
}

demangle_node *set_destructor_node(demangle_reader &r, int kind, demangle_node *name) {
  return new_structor_node(r, destructor, kind, name);
}

// The number is stored unchecked and its meaning depends on the kind: the printer shows
// function_param_ref 0 as "this" and adds 1 to the number of an unnamed_type.
demangle_node *new_number_node(demangle_reader &r, demangle_node_kind kind, int64_t number) {
  return make_node(r, kind, [&](demangle_node &node) { node.u.number = number; });
}

demangle_node *new_character_node(demangle_reader &r, int32_t character) {
  // Qualified because the parameter hides the enumerator of the same name.
  return make_node(r, demangle_node_kind::character,
                   [&](demangle_node &node) { node.u.character = character; });
}

// The node points to the entry, which must therefore outlive it. The printer picks the plain or
// the Java name from it later.
demangle_node *new_builtin_node(demangle_reader &r, const builtin_type_entry *entry) {
  return make_node(r, builtin_type, [&](demangle_node &node) { node.u.builtin = entry; });
}

demangle_node *new_float_n_node(demangle_reader &r, const builtin_type_entry *entry, uint16_t width,
                                char suffix) {
  return make_node(r, float_n_type, [&](demangle_node &node) {
    node.u.extended_builtin = {entry, width, suffix};
  });
}

demangle_node *new_std_abbreviation_node(demangle_reader &r, const char *text, int length) {
  return make_node(r, std_abbreviation, [&](demangle_node &node) { node.u.text = {text, length}; });
}

demangle_node *new_operator_node(demangle_reader &r, const operator_entry *entry) {
  return make_node(r, operator_ref, [&](demangle_node &node) { node.u.op = entry; });
}

// For default_argument_scope the printer shows the number plus 1 and then goes on with the child.
demangle_node *new_numbered_node(demangle_reader &r, demangle_node_kind kind, demangle_node *child,
                                 int64_t number) {
  return make_node(r, kind, [&](demangle_node &node) { node.u.numbered = {child, number}; });
}

// The type goes left and the name right, the order in which they print: a type T and a name a give
// "{enum:T{a}}".
demangle_node *new_unnamed_enum_node(demangle_reader &r, demangle_node *type, demangle_node *name) {
  return make_node(r, unnamed_enum, [&](demangle_node &node) { node.u.children = {type, name}; });
}

// A null node is refused without using a slot, so a failed read does not shift the positions of
// later entries.
bool add_substitution(demangle_reader &r, demangle_node *node) {
  if (!node || r.substitutions_used >= r.substitution_capacity)
    return false;
  r.substitutions[r.substitutions_used++] = node;
  return true;
}

} // namespace demangle_rules

void init_demangle_reader(const char *text, int options, size_t length, demangle_reader *reader) {
  // The mode is read before the wipe and put back, because demangle_parse sets it between
  // attempts. It must hold a value before the first call.
  int mode = reader->unresolved_name_mode;
  *reader = demangle_reader{};
  reader->unresolved_name_mode = mode;
  reader->start = text;
  reader->end = text + length;
  reader->options = options;
  reader->cursor = text;
  // Ten characters give room for 20 nodes and 10 substitutions. The arrays themselves are still
  // null here; attempt_pools allocates them from these capacities.
  reader->node_capacity = 2 * length;
  reader->substitution_capacity = length;
  // The division finds the length from which the product exceeds the minimum, so short inputs
  // still get demangle_min_rule_budget.
  reader->rules_left = length > demangle_min_rule_budget / demangle_rule_budget_per_character
                           ? length * demangle_rule_budget_per_character
                           : demangle_min_rule_budget;
}
