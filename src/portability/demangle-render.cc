// Printing a whole tree: the counting walk that sizes the printer's scope
// tables, the printer's set-up, and the string and callback forms.
#include "portability/demangle-growable-string.h"
#include "portability/demangle-printer.h"

#include <cstdlib>

namespace {

struct table_counts {
  uint64_t saved_scopes = 0;
  uint64_t template_instances = 0;
  // The tree's size: its distinct nodes and the characters of their texts.
  uint64_t tree_size = 0;
};

// Counts the references to template parameters (each may save the scopes
// in force) and the template instances (each may be one of those scopes),
// and measures the tree for the print budget. A node is walked at most
// twice, so the walk is linear in the tree.
void count_scope_needs(demangle_node *node, int depth, table_counts &counts, marked_nodes &marked) {
  if (!node || node->counting_visits > 1 || depth > demangle_max_print_depth)
    return;
  if (node->counting_visits++ == 0) {
    counts.tree_size += 1;
    if (node->kind == identifier || node->kind == std_abbreviation)
      counts.tree_size += uint64_t(node->u.text.length > 0 ? node->u.text.length : 0);
  }
  marked.note(node);
  switch (node->kind) {
  case identifier:
  case template_param_ref:
  case function_param_ref:
  case std_abbreviation:
  case builtin_type:
  case fixed_point_reserved:
  case operator_ref:
  case character:
  case number:
  case unnamed_type:
  case unnamed_enum:
  case structured_binding:
  case module_name:
  case module_partition:
  case module_initializer:
  case lambda_template_head:
  case lambda_type_parm:
  case lambda_non_type_parm:
  case lambda_template_template_parm:
  case lambda_pack_parm:
  case float_n_type:
    return;
  case constructor:
  case destructor:
    count_scope_needs(node->u.structor.name, depth + 1, counts, marked);
    return;
  case vendor_operator:
    count_scope_needs(node->u.vendor_operator.name, depth + 1, counts, marked);
    return;
  case global_constructors:
  case global_destructors:
  case closure_type:
  case default_argument_scope:
  case member_like_friend:
  case module_entity:
    count_scope_needs(node->left(), depth + 1, counts, marked);
    return;
  case template_instance:
    ++counts.template_instances;
    break;
  case lvalue_reference_to:
  case rvalue_reference_to:
    if (node->left() && node->left()->kind == template_param_ref)
      ++counts.saved_scopes;
    break;
  default:
    if (unsigned(node->kind) >= unsigned(demangle_node_kind_count))
      return;
    break;
  }
  count_scope_needs(node->left(), depth + 1, counts, marked);
  count_scope_needs(node->right(), depth + 1, counts, marked);
}

// A saved scope per counted reference; a copy holds one record per scope in
// force, and scopes nest no deeper than the printer does. Copies share the
// records they have in common, so far fewer are made than this limit.
bool reserve_scope_tables(demangle_printer &p, const table_counts &counts) {
  uint64_t scopes = counts.saved_scopes ? counts.saved_scopes : 1;
  uint64_t per_copy = counts.template_instances ? counts.template_instances : 1;
  if (per_copy > uint64_t(demangle_max_print_depth) + 2)
    per_copy = uint64_t(demangle_max_print_depth) + 2;
  uint64_t records;
  if (__builtin_mul_overflow(scopes, per_copy, &records))
    return false;
  return p.saved.reserve(scopes, records);
}

} // namespace

void marked_nodes::clear() {
  for (demangle_node *node = head; node;) {
    demangle_node *next = node->next_marked == node ? nullptr : node->next_marked;
    node->counting_visits = 0;
    node->search_mark = 0;
    node->next_marked = nullptr;
    node = next;
  }
  head = nullptr;
}

int render_tree_measured(int options, demangle_node *root, demangle_sink sink, void *context,
                         demangle_print_cost *cost) {
  demangle_printer p{};
  p.sink = sink;
  p.context = context;
  p.options = options;
  table_counts counts;
  count_scope_needs(root, 0, counts, p.marked);
  p.budget = demangle_print_budget(counts.tree_size);
  p.chains.set_limit(p.budget);
  if (!reserve_scope_tables(p, counts))
    p.failed = true;
  demangle_print::render_node(p, root);
  demangle_print::flush(p);
  p.marked.clear();
  if (cost)
    *cost = {p.work_done, p.budget, p.chain_lookups, p.chain_steps};
  return p.failed ? 0 : 1;
}

int render_tree_to_callback(int options, demangle_node *root, demangle_sink sink, void *context) {
  return render_tree_measured(options, root, sink, context, nullptr);
}

char *render_tree_to_string(int options, demangle_node *root, int estimate,
                            size_t *allocation_size) {
  growable_string string{};
  if (estimate > 0) {
    size_t allocation = 2;
    while (allocation < size_t(estimate))
      allocation *= 2;
    string.text = static_cast<char *>(std::malloc(allocation));
    if (string.text) {
      string.text[0] = '\0';
      string.allocation = allocation;
    } else {
      string.allocation_failed = true;
    }
  }
  if (!render_tree_to_callback(options, root, append_to_growable_string, &string)) {
    std::free(string.text);
    *allocation_size = 0;
    return nullptr;
  }
  *allocation_size = string.allocation_failed ? 1 : string.allocation;
  return string.text;
}
