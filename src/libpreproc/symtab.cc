// The reader's identifier table and poison-location table.

#include "libpreproc/internal.h"

#include "portability/alloc-or-die.h"

#include <cstdlib>
#include <cstring>

namespace {

// Ties two string tables to a reader, one for identifiers and one for poison locations. Each may
// be supplied by the caller or created here, and the ownership flags decide what is freed at the
// end. Entries for the tables created here are carved from the reader's identifier_nodes obstack,
// found through the table's owner pointer. The lookups then cast a table entry back to the node
// around it, which works only while ident sits at the start of the node.
void *node_chunk_alloc(size_t size) {
  return malloc_or_die(size);
}

cpp_preprocessor *owner_of(string_table *table) {
  return static_cast<cpp_preprocessor *>(table->owner);
}

} // namespace

// Obstack memory is not cleared, so the node is zeroed here. The table fills in the text, length
// and hash afterwards; the other fields start at zero.
string_table_entry *_cpp_alloc_identifier_node(string_table *table) {
  auto *node = static_cast<cpp_identifier_node *>(
      obstack_new_object(&owner_of(table)->identifier_nodes, sizeof(cpp_identifier_node)));
  std::memset(node, 0, sizeof *node);
  return &node->ident;
}

string_table_entry *_cpp_alloc_poison_entry(string_table *table) {
  auto *entry = static_cast<cpp_poison_location *>(
      obstack_new_object(&owner_of(table)->identifier_nodes, sizeof(cpp_poison_location)));
  std::memset(entry, 0, sizeof *entry);
  return &entry->ident;
}

// A null table argument asks for a new one. A supplied table keeps its own alloc_entry, but its
// owner is overwritten with this reader.
void _cpp_init_identifier_tables(cpp_preprocessor *reader, string_table *identifiers,
                                 string_table *poison_locations) {
  if (!identifiers) {
    // Order 13 means 8192 slots, which double at the 6144th entry; the poison table's order 6
    // means 64.
    identifiers = string_table_create(13);
    identifiers->alloc_entry = _cpp_alloc_identifier_node;
    reader->owns_identifiers = true;
  }
  if (!poison_locations) {
    poison_locations = string_table_create(6);
    poison_locations->alloc_entry = _cpp_alloc_poison_entry;
    reader->owns_poison_locations = true;
  }
  // One obstack serves both kinds of entry, so owning either table is enough to need it. With both
  // supplied it stays uninitialized.
  if (reader->owns_identifiers || reader->owns_poison_locations)
    obstack_initialize(&reader->identifier_nodes, 0, 0, node_chunk_alloc, free);
  // Must precede the lookups below, because inserting a name calls the allocator, which reaches
  // the obstack through owner.
  identifiers->owner = reader;
  poison_locations->owner = reader;
  reader->identifiers = identifiers;
  reader->poison_locations = poison_locations;

  // Directive names and built-in pragmas are entered by the directive code.

  reader->node_defined = _cpp_lookup_identifier(reader, "defined");
  reader->node_true = _cpp_lookup_identifier(reader, "true");
  reader->node_false = _cpp_lookup_identifier(reader, "false");
  reader->node_va_args = _cpp_lookup_identifier(reader, "__VA_ARGS__");
  // Or-ed in, since a supplied table may already hold this node with other bits set.
  reader->node_va_args->bits |= NODE_DIAGNOSTIC;
  reader->node_va_opt = _cpp_lookup_identifier(reader, "__VA_OPT__");
  reader->node_va_opt->bits |= NODE_DIAGNOSTIC;
}

// Releases only what the reader owns. Nodes from identifier_nodes go with it, so pointers to them
// must not outlive this call.
void _cpp_destroy_identifier_tables(cpp_preprocessor *reader) {
  if (reader->owns_identifiers)
    string_table_destroy(reader->identifiers);
  if (reader->owns_poison_locations)
    string_table_destroy(reader->poison_locations);
  if (reader->owns_identifiers || reader->owns_poison_locations)
    obstack_free_to(&reader->identifier_nodes, nullptr);
  reader->identifiers = reader->poison_locations = nullptr;
}

// Inserts the name when it is new, so the result is not null, and equal spellings give the same
// node.
cpp_identifier_node *cpp_find_identifier(cpp_preprocessor *reader, const unsigned char *text,
                                         std::uint32_t length) {
  return reinterpret_cast<cpp_identifier_node *>(
      string_table_lookup(reader->identifiers, text, length, true));
}

cpp_identifier_node *_cpp_lookup_identifier(cpp_preprocessor *reader, const char *name) {
  return cpp_find_identifier(reader, reinterpret_cast<const unsigned char *>(name),
                             std::uint32_t(std::strlen(name)));
}

// Looks up without inserting, so asking about an unknown name leaves the table as it was.
bool cpp_macro_defined_p(cpp_preprocessor *reader, const unsigned char *text,
                         std::uint32_t length) {
  auto *node = reinterpret_cast<cpp_identifier_node *>(
      string_table_lookup(reader->identifiers, text, length, false));
  return node && cpp_node_is_macro(node);
}

namespace {

// Packs the caller's callback and data into the single pointer that string_table_for_each passes
// along.
struct for_each_closure {
  cpp_identifier_callback callback;
  void *data;
};

// The callback's result is passed on unchanged, so returning 0 ends the walk.
int call_with_node(void *owner, string_table_entry *entry, void *data) {
  auto *closure = static_cast<for_each_closure *>(data);
  return closure->callback(static_cast<cpp_preprocessor *>(owner),
                           reinterpret_cast<cpp_identifier_node *>(entry), closure->data);
}

} // namespace

void cpp_for_each_identifier(cpp_preprocessor *reader, cpp_identifier_callback callback,
                             void *data) {
  // May live on the stack because the walk finishes before this function returns.
  for_each_closure closure = {callback, data};
  string_table_for_each(reader->identifiers, call_with_node, &closure);
}

string_table *cpp_identifier_table(cpp_preprocessor *reader) {
  return reader->identifiers;
}

cpp_identifier_node *cpp_special_identifier(cpp_preprocessor *reader, cpp_special_node which) {
  switch (which) {
  case cpp_special_node::defined_:
    return reader->node_defined;
  case cpp_special_node::true_:
    return reader->node_true;
  case cpp_special_node::false_:
    return reader->node_false;
  case cpp_special_node::va_args:
    return reader->node_va_args;
  case cpp_special_node::va_opt:
    return reader->node_va_opt;
  }
  // Reached only for a value outside the enumerators.
  return nullptr;
}
