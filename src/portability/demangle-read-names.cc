// The demangler's reader for numbers, identifiers, substitutions, mangled
// names, encodings, special names and names of every shape.
#include "portability/demangle-rules.h"

namespace demangle_rules {

// Reads numbers and names of every shape by recursive descent, each reader moving the shared
// cursor past what it took. A mangled name goes to read_special_name or read_encoding; an encoding
// is a name and perhaps a function type, and read_name sorts names by their first characters into
// nested, local, unnamed and plain ones. Two more pieces of reader state tie the steps together:
// the substitution table, whose entries must be added in reading order because "S" ids count them,
// and last_name, from which constructors and destructors take their name. Failure is null, false
// or a negative number, and the cursor is not put back.
int read_number(demangle_reader &r) {
  bool negative = accept(r, 'n');
  int value = 0;
  while (is_digit_char(peek(r))) {
    int digit = peek(r) - '0';
    // The right side is the largest value that can still take this digit. With 214748364 read, a 7
    // fits and gives 2147483647, while an 8 returns -1.
    if (value > (0x7fffffff - digit) / 10)
      return -1;
    value = value * 10 + digit;
    advance(r);
  }
  // Without digits the result is 0, and "n1" gives the same -1 as an overflow, so a caller that
  // must tell these apart has to look at the text itself.
  return negative ? -value : value;
}

// "_" is 0, "0_" is 1 and "5_" is 6; -1 means failure. A sign is refused first because "n0" would
// otherwise read as 0.
int64_t read_compact_number(demangle_reader &r) {
  if (accept(r, '_'))
    return 0;
  if (peek(r) == 'n')
    return -1;
  int number = read_number(r);
  if (number < 0 || !accept(r, '_'))
    return -1;
  // Added in 64 bits, as the largest int plus 1 would overflow.
  return int64_t(number) + 1;
}

// The discriminator is optional and its value is dropped: true means absent or well formed. "_5"
// is the short form and "__12_" the long one.
bool read_discriminator(demangle_reader &r) {
  if (!accept(r, '_'))
    return true;
  bool long_form = accept(r, '_');
  int number = read_number(r);
  if (number < 0)
    return false;
  // The long form needs its closing '_' only from 10 up.
  if (long_form && number >= 10 && !accept(r, '_'))
    return false;
  return true;
}

namespace {

// For thunks: 'h' number, or 'v' number '_' number, then '_'. LETTER is the
// letter when the caller consumed it already, else 0.
bool read_call_offset(demangle_reader &r, char letter) {
  if (!letter) {
    letter = peek(r);
    if (letter != 'h' && letter != 'v')
      return false;
    advance(r);
  }
  // The offsets are read just to get past them, and may be negative, as in "v0_n24_".
  read_number(r);
  if (letter == 'v') {
    if (!accept(r, '_'))
      return false;
    read_number(r);
  }
  return accept(r, '_');
}

bool is_anonymous_namespace(const char *name, int length) {
  // Index 9 is the last one looked at, so the length test must come first.
  return length >= 10 && std::memcmp(name, "_GLOBAL_", 8) == 0 &&
         (name[8] == '.' || name[8] == '_' || name[8] == '$') && name[9] == 'N';
}

} // namespace

// The decimal length comes first: "3foo" gives "foo". A length of zero, a negative one or one that
// overflowed fails.
demangle_node *read_source_name(demangle_reader &r) {
  int length = read_number(r);
  if (length < 1)
    return nullptr;
  // Compared with what is left, so that no pointer is formed past the end.
  if (remaining(r) < size_t(length)) {
    r.last_name = nullptr;
    return nullptr;
  }
  const char *name = r.cursor;
  advance(r, size_t(length));
  // With this option a '$' after the name is skipped; it is neither counted in the length nor kept
  // in the node.
  if (r.options & 0x4)
    accept(r, '$');
  demangle_node *node;
  if (is_anonymous_namespace(name, length))
    node = set_name_node(r, "(anonymous namespace)", 21);
  else
    node = set_name_node(r, name, length);
  // Kept for read_structor_name: in "N3FooC1E" the "C1" carries no name and takes "Foo" from here.
  r.last_name = node;
  return node;
}

namespace {

// Wraps NODE in its "B" tags; the last name in force before them stays.
demangle_node *read_abi_tags(demangle_reader &r, demangle_node *node) {
  // Reading a tag sets last_name to the tag's text. Putting the old one back lets the constructor
  // in "N3FooB3barC1E" still be named after Foo.
  demangle_node *saved_last_name = r.last_name;
  while (node && accept(r, 'B'))
    node = new_demangle_node(r, abi_tagged, node, read_source_name(r));
  r.last_name = saved_last_name;
  return node;
}

// A base-36 sequence id ended by '_', counted from 1 ("S_" is entry 0).
bool read_sequence_index(demangle_reader &r, uint64_t *index) {
  // "S0_" is entry 1, "SA_" entry 11 and "S10_" entry 37, that is 1 * 36 + 0, plus 1.
  if (accept(r, '_')) {
    *index = 0;
    return true;
  }
  uint64_t id = 0;
  for (;;) {
    char c = peek(r);
    if (c == '_')
      break;
    unsigned digit;
    if (is_digit_char(c))
      digit = unsigned(c - '0');
    else if (is_upper_char(c))
      digit = unsigned(c - 'A') + 10;
    else
      return false;
    // Refuses an id before the multiplication can wrap; a wrapped id could point at a wrong but
    // existing entry.
    if (id > (UINT64_MAX - digit) / 36)
      return false;
    id = id * 36 + digit;
    advance(r);
  }
  advance(r);
  // Adding 1 to this last value would wrap to 0, the entry that "S_" names.
  if (id == UINT64_MAX)
    return false;
  *index = id + 1;
  return true;
}

const std_abbreviation_entry *find_abbreviation(char code) {
  for (const std_abbreviation_entry &entry : demangle_abbreviations)
    if (entry.code == code)
      return &entry;
  return nullptr;
}

} // namespace

// A digit, capital or '_' after the 'S' refers to an earlier entry, and the stored node itself is
// returned, so one subtree can hang in several places of the tree. Other letters are looked up as
// standard abbreviations.
static demangle_node *read_substitution(demangle_reader &r, bool prefix) {
  if (!accept(r, 'S'))
    return nullptr;
  char c = peek(r);
  if (is_digit_char(c) || is_upper_char(c) || c == '_') {
    uint64_t index;
    if (!read_sequence_index(r, &index) || index >= r.substitutions_used)
      return nullptr;
    return r.substitutions[index];
  }
  const std_abbreviation_entry *entry = c ? find_abbreviation(c) : nullptr;
  if (!entry)
    return nullptr;
  advance(r);
  // The full spelling is used on request, or when a prefix goes on with a constructor or
  // destructor.
  bool full = (r.options & 0x8) || (prefix && (peek(r) == 'C' || peek(r) == 'D'));
  // Sets the name that a following constructor or destructor takes, as no source name has been
  // read for it.
  if (entry->last_name)
    r.last_name = new_std_abbreviation_node(r, entry->last_name, entry->last_name_length);
  demangle_node *result =
      full ? new_std_abbreviation_node(r, entry->full_form, entry->full_length)
           : new_std_abbreviation_node(r, entry->short_form, entry->short_length);
  // A tagged abbreviation is a new entity and enters the table; a plain one does not.
  if (result && peek(r) == 'B') {
    result = read_abi_tags(r, result);
    if (!add_substitution(r, result))
      return nullptr;
  }
  return result;
}

namespace {

// Module names share the substitution table with types and names, so callers of read_substitution
// need this test: a module is only the start of a name.
bool is_module(const demangle_node *node) {
  return node && (node->kind == module_name || node->kind == module_partition);
}

// Extends *MODULE by each "W" ["P"] source name; false when one fails.
bool read_module_names(demangle_reader &r, demangle_node **module) {
  // Each step wraps the module so far and gets its own table entry: "W3fooW3bar" enters foo and
  // then bar within foo.
  while (accept(r, 'W')) {
    demangle_node_kind kind = accept(r, 'P') ? module_partition : module_name;
    demangle_node *node = new_demangle_node(r, kind, *module, read_source_name(r));
    if (!add_substitution(r, node))
      return false;
    *module = node;
  }
  return true;
}

bool is_clone_suffix_char(char c) {
  return is_lower_char(c) || is_digit_char(c) || c == '_';
}

// A suffix is a dot and a word, with any numeric parts after it. ".part.1.isra.2" gives two
// wrappers, ".part.1" and ".isra.2"; text that does not fit is left unread.
demangle_node *read_clone_suffixes(demangle_reader &r, demangle_node *result) {
  while (result && peek(r) == '.' && is_clone_suffix_char(peek(r, 1))) {
    const char *start = r.cursor;
    advance(r, 2);
    while (is_clone_suffix_char(peek(r)))
      advance(r);
    while (peek(r) == '.' && is_digit_char(peek(r, 1))) {
      advance(r, 2);
      while (is_digit_char(peek(r)))
        advance(r);
    }
    demangle_node *suffix = set_name_node(r, start, int(r.cursor - start));
    result = new_demangle_node(r, clone_suffixed, result, suffix);
  }
  return result;
}

// The encoding of a template function starts with its return type, so read_encoding must know
// before it reads the types. "3fooIiEvT_" has one, "3foov" has none.
bool has_return_type(const demangle_node *node) {
  while (node) {
    if (node->kind == template_instance) {
      const demangle_node *name = node->left();
      // Scopes are passed over to reach the template's own name: constructors, destructors and
      // conversion operators carry no return type even as templates.
      while (name && (name->kind == qualified_name || name->kind == local_name))
        name = name->right();
      return !(name && (name->kind == constructor || name->kind == destructor ||
                        name->kind == conversion_operator));
    }
    if (node->kind == local_name)
      node = node->right();
    else if (is_member_qualifier(node->kind))
      node = node->left();
    else
      return false;
  }
  return false;
}

demangle_node *strip_member_qualifiers(demangle_node *node) {
  while (node && is_member_qualifier(node->kind))
    node = node->left();
  return node;
}

// A special name on 'G' or 'T', otherwise an encoding below the top level.
demangle_node *read_target(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  char c = peek(r);
  return c == 'G' || c == 'T' ? read_special_name(r) : read_encoding(r, false);
}

} // namespace

demangle_node *read_mangled_name(demangle_reader &r, bool top_level) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  // The leading '_' is optional below the top level, but the 'Z' is needed everywhere.
  if (!accept(r, '_') && top_level)
    return nullptr;
  if (!accept(r, 'Z'))
    return nullptr;
  char c = peek(r);
  demangle_node *result = c == 'G' || c == 'T' ? read_special_name(r) : read_encoding(r, top_level);
  if (top_level && (r.options & 0x1))
    result = read_clone_suffixes(r, result);
  return result;
}

demangle_node *read_encoding(demangle_reader &r, bool top_level) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *name = read_name(r, false);
  if (!name)
    return nullptr;
  // Without this option only the bare name is wanted: the parameters stay unread and the member
  // qualifiers are taken off, for a local name also from its inner name, by changing the node in
  // place.
  if (top_level && !(r.options & 0x1)) {
    name = strip_member_qualifiers(name);
    if (name && name->kind == local_name) {
      name->u.children.right = strip_member_qualifiers(name->right());
      if (!name->right())
        return nullptr;
    }
    return name;
  }
  // Nothing more, or the 'E' of an enclosing construct, means there is no function type, as for a
  // variable.
  char c = peek(r);
  if (c == '\0' || c == 'E')
    return name;
  demangle_node *type = read_bare_function_type(r, has_return_type(name));
  if (!type)
    return nullptr;
  if (!top_level && name->kind == local_name && type->kind == function_type)
    type->u.children.left = nullptr;
  // The constraint follows the parameters and wraps the function type, not the whole encoding.
  if (accept(r, 'Q'))
    type = new_demangle_node(r, requires_clause, type, read_expression_unit(r));
  return new_demangle_node(r, name_with_type, name, type);
}

namespace {

// The number counts the '_' after it too, hence the decrement. "6_ab$Sc" has five characters left
// after the '_' and joins "ab", '/' and "c".
demangle_node *read_java_resource(demangle_reader &r) {
  int length = read_number(r);
  if (length <= 1 || !accept(r, '_'))
    return nullptr;
  --length;
  demangle_node *result = nullptr;
  while (length > 0) {
    char c = peek(r);
    if (c == '\0')
      return nullptr;
    demangle_node *piece;
    if (c == '$') {
      char escaped = peek(r, 1);
      int32_t meaning = escaped == 'S' ? '/' : escaped == '_' ? '.' : escaped == '$' ? '$' : 0;
      if (!meaning)
        return nullptr;
      advance(r, 2);
      length -= 2;
      piece = new_character_node(r, meaning);
    } else {
      size_t run = 0;
      // The run stops at the stated length, the end of the text or the next '$', whichever comes
      // first.
      while (run < size_t(length) && run < remaining(r) && r.cursor[run] != '\0' &&
             r.cursor[run] != '$')
        ++run;
      piece = set_name_node(r, r.cursor, int(run));
      advance(r, run);
      length -= int(run);
    }
    result = result ? new_demangle_node(r, joined_name, result, piece) : piece;
    if (!result)
      return nullptr;
  }
  return new_demangle_node(r, java_resource, result, nullptr);
}

// The kinds that leave the switch by break are all followed by a single type, read at the end; the
// others have their own layout and return from their case.
demangle_node *read_special_t(demangle_reader &r, char code) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node_kind kind;
  switch (code) {
  case 'V':
    kind = vtable;
    break;
  case 'T':
    kind = vtt;
    break;
  case 'I':
    kind = typeinfo;
    break;
  case 'S':
    kind = typeinfo_name;
    break;
  case 'F':
    kind = typeinfo_function;
    break;
  case 'J':
    kind = java_class;
    break;
  case 'h':
  case 'v':
    if (!read_call_offset(r, code))
      return nullptr;
    return new_demangle_node(r, code == 'h' ? non_virtual_thunk : virtual_thunk, read_target(r),
                             nullptr);
  case 'c':
    // Two offsets in a row, each with its letter still unread, so 0 is passed; the plain thunks
    // above pass the letter already consumed.
    if (!read_call_offset(r, 0) || !read_call_offset(r, 0))
      return nullptr;
    return new_demangle_node(r, covariant_thunk, read_target(r), nullptr);
  case 'C': {
    // The children are swapped against the text: the type read first becomes the right child and
    // the one after the number the left.
    demangle_node *first = read_type(r);
    if (!first || read_number(r) < 0 || !accept(r, '_'))
      return nullptr;
    return new_demangle_node(r, construction_vtable, read_type(r), first);
  }
  case 'H':
    return new_demangle_node(r, tls_init, read_name(r, false), nullptr);
  case 'W':
    return new_demangle_node(r, tls_wrapper, read_name(r, false), nullptr);
  case 'A':
    return new_demangle_node(r, template_param_object, read_template_arg(r), nullptr);
  default:
    return nullptr;
  }
  return new_demangle_node(r, kind, read_type(r), nullptr);
}

demangle_node *read_special_g(demangle_reader &r, char code) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  switch (code) {
  case 'V':
    return new_demangle_node(r, guard_variable, read_name(r, false), nullptr);
  case 'R': {
    // Read before the call that uses it: C++ leaves the order of argument evaluation open, and the
    // number must be read after the name.
    demangle_node *name = read_name(r, false);
    if (!name)
      return nullptr;
    return new_demangle_node(r, reference_temporary, name,
                             new_number_node(r, number, read_number(r)));
  }
  case 'A':
    return new_demangle_node(r, hidden_alias, read_target(r), nullptr);
  case 'T': {
    // Only 'n' selects the non-transaction kind; other letters are taken as a transaction clone.
    // At the end of the text there is no letter to step over.
    char which = peek(r);
    if (which)
      advance(r);
    return new_demangle_node(r, which == 'n' ? non_transaction_clone : transaction_clone,
                             read_target(r), nullptr);
  }
  case 'I': {
    // Starts without an outer module; the names that follow build it up.
    demangle_node *module = nullptr;
    if (!read_module_names(r, &module))
      return nullptr;
    return new_demangle_node(r, module_initializer, module, nullptr);
  }
  case 'r':
    return read_java_resource(r);
  default:
    return nullptr;
  }
}

} // namespace

demangle_node *read_special_name(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  char first = peek(r), second = peek(r, 1);
  // A missing second character is refused before both are consumed, so the cursor cannot pass the
  // end.
  if ((first != 'T' && first != 'G') || second == '\0')
    return nullptr;
  advance(r, 2);
  return first == 'T' ? read_special_t(r, second) : read_special_g(r, second);
}

namespace {

// 'N' prefix [qualifiers] 'E', the cursor after the 'N'.
demangle_node *read_nested_name(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *outer = nullptr;
  // Qualifiers stand before the name they apply to, so their nodes are built first; slot marks the
  // place where the name is filled in later.
  qualifier_chain chain{nullptr, nullptr};
  // The explicit-object mark takes the place of cv and reference qualifiers, so none are looked
  // for after an 'H'.
  if (accept(r, 'H')) {
    outer = new_demangle_node(r, explicit_object_member, nullptr, nullptr);
    if (!outer)
      return nullptr;
  } else {
    if (!read_qualifiers(r, true, &chain))
      return nullptr;
    if (peek(r) == 'R' || peek(r) == 'O') {
      outer = new_demangle_node(r, peek(r) == 'R' ? lvalue_ref_member : rvalue_ref_member, nullptr,
                                nullptr);
      if (!outer)
        return nullptr;
      advance(r);
    }
  }
  demangle_node *prefix = read_prefix(r, true);
  if (!prefix)
    return nullptr;
  demangle_node *result = prefix;
  // Assembled from the inside out: "NKR3foo3barE" becomes the reference qualifier around const
  // around foo::bar.
  if (chain.head) {
    *chain.slot = prefix;
    result = chain.head;
  }
  if (outer) {
    outer->u.children.left = result;
    result = outer;
  }
  // read_prefix has left the closing 'E' for this step.
  return accept(r, 'E') ? result : nullptr;
}

// 'Z' encoding 'E' name-or-string, the cursor after the 'Z'.
demangle_node *read_local_name(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *entity = read_target(r);
  if (!entity || !accept(r, 'E'))
    return nullptr;
  demangle_node *name;
  // A string literal has no name of its own and gets a fixed text.
  if (accept(r, 's')) {
    if (!read_discriminator(r))
      return nullptr;
    name = set_name_node(r, "string literal", 14);
  } else {
    // -1 stands for no default argument. "d_" is number 0 and "d0_" number 1, so 0 is a real value
    // and the later test has to be >= 0.
    int64_t default_argument = -1;
    if (accept(r, 'd')) {
      default_argument = read_compact_number(r);
      if (default_argument < 0)
        return nullptr;
    }
    name = read_name(r, false);
    if (!name)
      return nullptr;
    // Closures and unnamed types carry their own number, so no discriminator is looked for after
    // them.
    if (name->kind != closure_type && name->kind != unnamed_type && !read_discriminator(r))
      return nullptr;
    if (default_argument >= 0)
      name = new_numbered_node(r, default_argument_scope, name, default_argument);
  }
  // The enclosing function's type loses its left child in place, as read_encoding does for a local
  // name below the top level.
  if (entity->kind == name_with_type && entity->right() && entity->right()->kind == function_type)
    entity->right()->u.children.left = nullptr;
  return new_demangle_node(r, local_name, entity, name);
}

} // namespace

// SUBSTITUTABLE asks for the finished name to be entered in the table. Template names are entered
// in either case, since ids later in the text count them.
demangle_node *read_name(demangle_reader &r, bool substitutable) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *name;
  bool is_substitution = false;
  switch (peek(r)) {
  case 'N':
    advance(r);
    name = read_nested_name(r);
    break;
  case 'Z':
    advance(r);
    name = read_local_name(r);
    break;
  case 'U':
    name = read_unqualified_name(r, nullptr, nullptr);
    break;
  default: {
    demangle_node *scope = nullptr;
    if (at_pair(r, 'S', 't')) {
      advance(r, 2);
      scope = set_name_node(r, "std", 3);
      if (!scope)
        return nullptr;
    }
    if (peek(r) == 'S' && (scope || peek(r, 1) != 't')) {
      demangle_node *found = read_substitution(r, false);
      if (!found)
        return nullptr;
      // A module is not yet a name, so reading goes on for the entity it owns. Any other
      // substitution is a whole name and cannot follow "St".
      if (is_module(found)) {
        name = read_unqualified_name(r, scope, found);
      } else {
        if (scope)
          return nullptr;
        name = found;
        is_substitution = true;
      }
    } else {
      name = read_unqualified_name(r, scope, nullptr);
    }
    if (name && peek(r) == 'I') {
      // The template's name must be entered before its arguments are read, as they may add entries
      // of their own. With SUBSTITUTABLE, "3fooIiE" adds foo and then foo<int>.
      if (!is_substitution && !add_substitution(r, name))
        return nullptr;
      advance(r);
      name = new_demangle_node(r, template_instance, name, read_template_args(r));
      // The instance is a new entity even when its template came from the table, so the final step
      // may enter it.
      is_substitution = false;
    }
    break;
  }
  }
  // A name that came straight out of the table is not entered a second time.
  if (substitutable && name && !is_substitution && !add_substitution(r, name))
    return nullptr;
  return name;
}

// Builds a scope from left to right, each component becoming the scope of the next, and stops in
// front of 'E'. For "1a1b1cE" it enters a and a::b; the complete a::b::c is left to the caller.
demangle_node *read_prefix(demangle_reader &r, bool substitutable) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  demangle_node *component = nullptr;
  for (;;) {
    char c = peek(r);
    // A decltype, like a template parameter below, can only be the first component.
    if (c == 'D' && (peek(r, 1) == 'T' || peek(r, 1) == 't')) {
      if (component)
        return nullptr;
      component = read_type(r);
    } else if (c == 'I') {
      if (!component)
        return nullptr;
      advance(r);
      component = new_demangle_node(r, template_instance, component, read_template_args(r));
    } else if (c == 'T') {
      if (component)
        return nullptr;
      component = read_template_param(r);
    } else if (c == 'M') {
      // The 'M' adds no component and is stepped over.
      advance(r);
      continue;
    } else if (c == 'S') {
      demangle_node *found = read_substitution(r, true);
      if (!found)
        return nullptr;
      if (is_module(found)) {
        component = read_unqualified_name(r, component, found);
      } else {
        if (component)
          return nullptr;
        component = found;
        // The component is already in the table, so the entry below is skipped. The 'E' test is
        // skipped with it, so a prefix cannot end right at a substitution.
        continue;
      }
    } else {
      component = read_unqualified_name(r, component, nullptr);
    }
    if (!component)
      return nullptr;
    if (peek(r) == 'E')
      return component;
    // Reached only when more follows, which keeps the last component out of the table here.
    if (substitutable && !add_substitution(r, component))
      return nullptr;
  }
}

// "T_" is index 0 and "T0_" is 1. Only the index is stored; the argument it stands for is looked
// up when the tree is printed.
demangle_node *read_template_param(demangle_reader &r) {
  if (!accept(r, 'T'))
    return nullptr;
  int64_t index = read_compact_number(r);
  if (index < 0)
    return nullptr;
  return new_number_node(r, template_param_ref, index);
}

namespace {

// 'C' ['I' type] digit, or 'D' digit, named after the last name.
demangle_node *read_structor_name(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  if (accept(r, 'C')) {
    bool inheriting = accept(r, 'I');
    char digit = peek(r);
    if (digit < '1' || digit > '5')
      return nullptr;
    advance(r);
    if (inheriting)
      read_type(r); // names the class whose constructor is inherited
    // The name is whatever last_name holds, so the class name must have been read before this.
    return set_constructor_node(r, digit - '0', r.last_name);
  }
  if (!accept(r, 'D'))
    return nullptr;
  // The digits do not map straight: 0, 1 and 2 become kinds 1, 2 and 3, while 4 and 5 stay as they
  // are and 3 is refused.
  int kind;
  switch (peek(r)) {
  case '0':
    kind = 1;
    break;
  case '1':
    kind = 2;
    break;
  case '2':
    kind = 3;
    break;
  case '4':
    kind = 4;
    break;
  case '5':
    kind = 5;
    break;
  default:
    return nullptr;
  }
  advance(r);
  return set_destructor_node(r, kind, r.last_name);
}

// The second letter tells a declaration from a parameter type such as "T_" or "T0_", which already
// belongs to the parameter list.
bool at_lambda_parameter(const demangle_reader &r) {
  char c = peek(r, 1);
  return peek(r) == 'T' && (c == 'y' || c == 'n' || c == 't' || c == 'p');
}

demangle_node *read_lambda_head(demangle_reader &r, bool *bad);

// One template parameter declaration of a lambda head; null sets *BAD.
demangle_node *read_lambda_parameter(demangle_reader &r, bool *bad) {
  rule_guard guard(r);
  if (!guard.ok()) {
    *bad = true;
    return nullptr;
  }
  char which = peek(r, 1);
  advance(r, 2);
  demangle_node *node = nullptr;
  switch (which) {
  case 'y':
    node = new_demangle_node(r, lambda_type_parm, nullptr, nullptr);
    break;
  case 'n':
    node = new_demangle_node(r, lambda_non_type_parm, read_type(r), nullptr);
    break;
  case 't': {
    // A null head alone is no failure, as the list may be empty, so *BAD is what decides.
    demangle_node *head = read_lambda_head(r, bad);
    if (!*bad && accept(r, 'E'))
      node = new_demangle_node(r, lambda_template_template_parm, head, nullptr);
    break;
  }
  case 'p': {
    // A pack mark wraps the declaration after it, read by recursion, so "TpTy" is a pack around a
    // type parameter.
    demangle_node *inner = at_lambda_parameter(r) ? read_lambda_parameter(r, bad) : nullptr;
    node = new_demangle_node(r, lambda_pack_parm, inner, nullptr);
    break;
  }
  }
  if (!node)
    *bad = true;
  return node;
}

// The declarations of a lambda template head linked through their right
// children, as a lambda_template_head, or null when there are none.
demangle_node *read_lambda_head(demangle_reader &r, bool *bad) {
  // Null has two meanings here, no declarations or failure, and *BAD tells them apart; callers
  // must test it before using the result.
  rule_guard guard(r);
  if (!guard.ok()) {
    *bad = true;
    return nullptr;
  }
  right_linked_list declarations;
  while (!*bad && at_lambda_parameter(r)) {
    demangle_node *declaration = read_lambda_parameter(r, bad);
    if (!declaration)
      return nullptr;
    // The list runs through the right children, so declarations are created with that child null.
    declarations.append(declaration);
  }
  if (*bad || !declarations.first())
    return nullptr;
  demangle_node *head = new_demangle_node(r, lambda_template_head, declarations.first(), nullptr);
  if (!head)
    *bad = true;
  return head;
}

// "Ul" [head] parameters 'E' number, the cursor after the "Ul".
demangle_node *read_closure_type(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  bool bad = false;
  demangle_node *head = read_lambda_head(r, &bad);
  if (bad)
    return nullptr;
  demangle_node *parameters = read_parameter_types(r);
  if (!parameters)
    return nullptr;
  demangle_node *child = parameters;
  if (head) {
    // The closure's child is the head with the parameters on its right, or the parameters
    // themselves when there is no head.
    head->u.children.right = parameters;
    child = head;
  }
  if (!accept(r, 'E'))
    return nullptr;
  int64_t number = read_compact_number(r);
  if (number < 0)
    return nullptr;
  return new_numbered_node(r, closure_type, child, number);
}

demangle_node *read_unnamed(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  char which = peek(r, 1);
  if (which != 'e' && which != 'l' && which != 't')
    return nullptr;
  advance(r, 2);
  // Closures return here and so do not pass the substitution entry that unnamed types and enums
  // get at the end.
  if (which == 'l')
    return read_closure_type(r);
  demangle_node *node;
  if (which == 't') {
    int64_t number = read_compact_number(r);
    if (number < 0)
      return nullptr;
    node = new_number_node(r, unnamed_type, number);
  } else {
    // The underlying type comes first in the text, so it is read before the call that reads the
    // name.
    demangle_node *type = read_type(r);
    node = new_unnamed_enum_node(r, type, read_source_name(r));
  }
  return add_substitution(r, node) ? node : nullptr;
}

// "DC" source names 'E', the cursor after the "DC".
demangle_node *read_structured_binding(demangle_reader &r) {
  // At least one name is needed, since the 'E' is looked for only after a binding.
  right_linked_list bindings;
  do {
    demangle_node *binding = new_demangle_node(r, structured_binding, read_source_name(r), nullptr);
    if (!binding)
      return nullptr;
    bindings.append(binding);
  } while (!accept(r, 'E'));
  return bindings.first();
}

demangle_node *read_operator_name(demangle_reader &r) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  bool on = at_pair(r, 'o', 'n');
  if (on)
    advance(r, 2);
  demangle_node *op;
  {
    // After "on" the operator is a name, so the expression flag is cleared and "cv" gives a
    // conversion operator, not a cast; otherwise the flag stays as it was.
    flag_scope expression(r.in_expression, on ? false : r.in_expression);
    op = read_operator(r);
  }
  // The operator code "li" is followed by the literal suffix's name, which becomes its operand.
  if (op && op->kind == operator_ref && std::memcmp(op->u.op->code, "li", 2) == 0)
    op = new_demangle_node(r, unary_expression, op, read_source_name(r));
  return op;
}

} // namespace

// Reads one component: optional module names, an optional friend mark, then a form chosen by its
// first character. SCOPE and MODULE may be null, and a module passed in is extended by the names
// found here.
demangle_node *read_unqualified_name(demangle_reader &r, demangle_node *scope,
                                     demangle_node *module) {
  rule_guard guard(r);
  if (!guard.ok())
    return nullptr;
  if (!read_module_names(r, &module))
    return nullptr;
  bool friend_mark = accept(r, 'F');
  char c = peek(r);
  demangle_node *name;
  if (is_digit_char(c)) {
    name = read_source_name(r);
  } else if (is_lower_char(c)) {
    name = read_operator_name(r);
  } else if (c == 'D' && peek(r, 1) == 'C') {
    // This branch has to come before the one for constructors and destructors, which takes any
    // 'D'.
    advance(r, 2);
    name = read_structured_binding(r);
  } else if (c == 'C' || c == 'D') {
    name = read_structor_name(r);
  } else if (c == 'L') {
    advance(r);
    name = read_source_name(r);
    // The discriminator is checked for form and dropped.
    if (!name || !read_discriminator(r))
      return nullptr;
  } else if (c == 'U') {
    name = read_unnamed(r);
  } else {
    return nullptr;
  }
  // The wrappers go on from the inside out: module, tags, friend mark, scope. Name f tagged t, in
  // module m and scope s, becomes qualified_name of s and the tagged module_entity of f and m.
  if (module)
    name = new_demangle_node(r, module_entity, name, module);
  if (peek(r) == 'B')
    name = read_abi_tags(r, name);
  if (friend_mark)
    name = new_demangle_node(r, member_like_friend, name, nullptr);
  if (scope)
    name = new_demangle_node(r, qualified_name, scope, name);
  return name;
}

} // namespace demangle_rules
