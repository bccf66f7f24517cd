// The reading half of the demangler's entry points: classification, the
// size refusal, the per-attempt pools, the read, the leftover check and the
// single retry; and the structor-kind queries.
#include "portability/demangle-rules.h"
#include "portability/demangle.h"

#include <cstdlib>
#include <cstring>

using namespace demangle_rules;

namespace {

enum class input_class {
  mangled_name,
  global_constructors,
  global_destructors,
  bare_type,
  refused
};

input_class classify(const char *text, size_t length, int options) {
  if (length >= 2 && text[0] == '_' && text[1] == 'Z')
    return input_class::mangled_name;
  if (length >= 11 && std::memcmp(text, "_GLOBAL_", 8) == 0 &&
      (text[8] == '.' || text[8] == '_' || text[8] == '$') && (text[9] == 'I' || text[9] == 'D') &&
      text[10] == '_')
    return text[9] == 'I' ? input_class::global_constructors : input_class::global_destructors;
  return options & demangle_types_too ? input_class::bare_type : input_class::refused;
}

// The node pool and substitution table of one attempt, on the heap.
class attempt_pools {
public:
  // The extra item keeps malloc from being asked for 0 bytes when the text is empty: it may then
  // return null, which ok() would take for a failure.
  explicit attempt_pools(demangle_reader &r) {
    nodes =
        static_cast<demangle_node *>(std::malloc(sizeof(demangle_node) * (r.node_capacity + 1)));
    substitutions = static_cast<demangle_node **>(
        std::malloc(sizeof(demangle_node *) * (r.substitution_capacity + 1)));
    r.nodes = nodes;
    r.substitutions = substitutions;
  }
  // The tree's nodes live in this pool, so no node may be used once the attempt ends.
  ~attempt_pools() {
    std::free(nodes);
    std::free(substitutions);
  }
  attempt_pools(const attempt_pools &) = delete;
  attempt_pools &operator=(const attempt_pools &) = delete;
  bool ok() const { return nodes && substitutions; }

private:
  demangle_node *nodes;
  demangle_node **substitutions;
};

// A "_GLOBAL_" symbol: the embedded encoding or the plain rest, wrapped;
// text after the embedded encoding is ignored.
demangle_node *read_global_symbol(demangle_reader &r, demangle_node_kind kind) {
  // Steps over the 11 characters that classify has matched.
  advance(r, 11);
  demangle_node *inner;
  if (at_pair(r, '_', 'Z')) {
    advance(r, 2);
    char c = peek(r);
    inner = c == 'G' || c == 'T' ? read_special_name(r) : read_encoding(r, false);
  } else {
    // A rest longer than an int can hold is passed as length 0, which set_name_node refuses.
    inner = set_name_node(r, r.cursor, int(remaining(r) > INT32_MAX ? 0 : remaining(r)));
  }
  demangle_node *root = new_demangle_node(r, kind, inner, nullptr);
  // Moving to the end makes the leftover check in demangle_parse pass.
  r.cursor = r.end;
  return root;
}

} // namespace

int demangle_parse(const char *text, int options, demangle_tree_consumer consume, void *context) {
  size_t length = std::strlen(text);
  input_class input = classify(text, length, options);
  if (input == input_class::refused)
    return 0;
  demangle_reader r;
  r.unresolved_name_mode = 1;
  // A second pass happens when the read fails and leaves the mode at -1; it runs with mode 0. Each
  // pass starts from a fresh reader and fresh pools, as the old pools are freed when the pass
  // ends.
  for (;;) {
    init_demangle_reader(text, options, length, &r);
    // node_capacity is twice the length, so this refuses text longer than
    // demangle_max_input_length before memory is taken for it.
    if (!(options & demangle_no_recursion_limit) && r.node_capacity > 2 * demangle_max_input_length)
      return 0;
    attempt_pools pools(r);
    if (!pools.ok())
      return 0;
    demangle_node *root;
    switch (input) {
    case input_class::bare_type:
      root = read_type(r);
      break;
    case input_class::mangled_name:
      root = read_mangled_name(r, true);
      break;
    case input_class::global_constructors:
      root = read_global_symbol(r, global_constructors);
      break;
    default:
      root = read_global_symbol(r, global_destructors);
      break;
    }
    // A read that ran out may still have returned a root, which is not to be used.
    if (r.exhausted)
      root = nullptr;
    // Without demangle_with_parameters, text left after the name is accepted.
    if ((options & demangle_with_parameters) && r.cursor != r.end)
      root = nullptr;
    // The consumer runs while the pools are alive and must not keep the root, which is freed on
    // return. Its result becomes the result of the parse.
    if (root)
      return consume(root, options, context);
    if (r.unresolved_name_mode != -1)
      return 0;
    r.unresolved_name_mode = 0;
  }
}

// Returns 1 and sets one of the two kinds when the name is a constructor or destructor; otherwise
// returns 0 with both at 0.
int find_structor_kinds(const char *text, int *constructor_kind, int *destructor_kind) {
  *constructor_kind = 0;
  *destructor_kind = 0;
  demangle_reader r;
  r.unresolved_name_mode = 1;
  init_demangle_reader(text, demangle_itanium_style, std::strlen(text), &r);
  attempt_pools pools(r);
  if (!pools.ok())
    return 0;
  demangle_node *node = read_mangled_name(r, true);
  if (r.exhausted)
    return 0;
  // Goes down to the innermost name: right past the scopes of a qualified or local name, left past
  // a function's type or template arguments. A name_with_type over a qualified_name ending in a
  // constructor is thus left, right, found.
  while (node) {
    switch (node->kind) {
    case qualified_name:
    case local_name:
      node = node->right();
      break;
    case name_with_type:
    case template_instance:
      node = node->left();
      break;
    case constructor:
      *constructor_kind = node->u.structor.kind;
      return 1;
    case destructor:
      *destructor_kind = node->u.structor.kind;
      return 1;
    default:
      return 0;
    }
  }
  return 0;
}

// A destructor also makes the search succeed, but leaves the constructor kind at 0, so the answer
// is still 0.
int constructor_kind_of(const char *text) {
  int constructor_kind, destructor_kind;
  return find_structor_kinds(text, &constructor_kind, &destructor_kind) ? constructor_kind : 0;
}

int destructor_kind_of(const char *text) {
  int constructor_kind, destructor_kind;
  return find_structor_kinds(text, &constructor_kind, &destructor_kind) ? destructor_kind : 0;
}
