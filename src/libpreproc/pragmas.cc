// The pragma registry and the #pragma directive: a name, or a namespace
// word and a name, selects a handler the library runs, a deferred pragma
// handed to the client as tokens, or nothing, when the client's
// unknown-pragma callback gets the line.
#include "libpreproc/pragma-internal.h"

#include "portability/alloc-or-die.h"

#include <cstdlib>
#include <cstring>

namespace {

cpp_pragma_entry *lookup_pragma(cpp_pragma_entry *chain, const cpp_identifier_node *name) {
  while (chain && chain->name != name)
    chain = chain->next;
  return chain;
}

cpp_pragma_entry *new_entry(cpp_preprocessor *reader, cpp_pragma_entry **chain,
                            cpp_identifier_node *name) {
  auto *entry = reinterpret_cast<cpp_pragma_entry *>(_cpp_bump_alloc(reader, sizeof(cpp_pragma_entry)));
  // The zero fill leaves all the flags false and gives a new namespace an empty chain, so callers
  // set only what differs.
  std::memset(entry, 0, sizeof *entry);
  entry->name = name;
  // CHAIN is the address of the link itself, so the same code puts an entry at the head of the
  // top-level list or of a namespace's list.
  entry->next = *chain;
  *chain = entry;
  return entry;
}

// A new entry for NAME (in the namespace SPACE when given); null after an
// internal error, the registry unchanged.
cpp_pragma_entry *add_pragma_entry(cpp_preprocessor *reader, const char *space, const char *name,
                                   bool allow_name_expansion) {
  cpp_pragma_entry **chain = &reader->pragmas;
  if (space) {
    cpp_identifier_node *space_node = _cpp_lookup_identifier(reader, space);
    cpp_pragma_entry *entry = lookup_pragma(*chain, space_node);
    if (!entry) {
      entry = new_entry(reader, chain, space_node);
      entry->is_namespace = true;
      entry->allow_expansion = allow_name_expansion;
    } else if (!entry->is_namespace) {
      cpp_report_error(reader, CPP_DL_ICE,
                       "registering %qs as both a pragma and a pragma namespace", space);
      // Both refusals come before anything is linked in, and callers take null to mean that there
      // is nothing to fill in.
      return nullptr;
    } else if (entry->allow_expansion != allow_name_expansion) {
      cpp_report_error(reader, CPP_DL_ICE,
                       "registering pragmas in namespace %qs with mismatched name expansion",
                       space);
      return nullptr;
    }
    chain = &entry->u.space;
  } else if (allow_name_expansion) {
    cpp_report_error(reader, CPP_DL_ICE,
                     "registering pragma %qs with name expansion and no namespace", name);
    return nullptr;
  }

  cpp_identifier_node *node = _cpp_lookup_identifier(reader, name);
  cpp_pragma_entry *entry = lookup_pragma(*chain, node);
  if (!entry)
    return new_entry(reader, chain, node);
  if (entry->is_namespace)
    cpp_report_error(reader, CPP_DL_ICE,
                     "registering %qs as both a pragma and a pragma namespace", name);
  else if (space)
    cpp_report_error(reader, CPP_DL_ICE, "%<#pragma %s %s%> is already registered", space, name);
  else
    cpp_report_error(reader, CPP_DL_ICE, "%<#pragma %s%> is already registered", name);
  return nullptr;
}

// Needs the name to be still unregistered, because the entry is filled in without a test for null.
// The built-ins therefore have to go in before a client can claim one of their names.
void register_internal(cpp_preprocessor *reader, const char *space, const char *name,
                       cpp_pragma_handler handler) {
  cpp_pragma_entry *entry = add_pragma_entry(reader, space, name, false);
  entry->is_internal = true;
  entry->u.handler = handler;
}

std::size_t registered_pragma_count(const cpp_pragma_entry *chain) {
  std::size_t count = 0;
  for (; chain; chain = chain->next)
    count += 1 + (chain->is_namespace ? registered_pragma_count(chain->u.space) : 0);
  return count;
}

// Members of a namespace come before the namespace itself, in both walks.
char **snapshot_chain(const cpp_pragma_entry *chain, char **out) {
  // OUT is passed through the recursion and returned, so the outer walk goes on writing just after
  // the members' names.
  for (; chain; chain = chain->next) {
    if (chain->is_namespace)
      out = snapshot_chain(chain->u.space, out);
    *out++ = strdup_or_die(cpp_node_name(chain->name));
  }
  return out;
}

// Gives each entry a freshly looked-up node for its saved name, since lookup_pragma compares nodes
// by address and would miss an entry that kept an old one. Each string is freed once it has been
// used.
char **reload_chain(cpp_preprocessor *reader, cpp_pragma_entry *chain, char **saved) {
  for (; chain; chain = chain->next) {
    if (chain->is_namespace)
      saved = reload_chain(reader, chain->u.space, saved);
    chain->name = _cpp_lookup_identifier(reader, *saved);
    std::free(*saved++);
  }
  return saved;
}

// Reads the next token of the pragma's line, padding skipped.
const cpp_token *next_pragma_token(cpp_preprocessor *reader, location_t *location) {
  const cpp_token *token;
  do
    token = cpp_next_token_with_location(reader, location);
  while (token->type == CPP_PADDING);
  return token;
}

// Gives the words of an unknown pragma back to the stream for the client's
// callback. Words that came out of a macro expansion cannot be stepped back
// over: they are read again from copies that are not expanded again.
void give_back(cpp_preprocessor *reader, const cpp_token &first, const cpp_token *second,
               bool second_from_macro) {
  if (!second) {
    _cpp_backup_tokens(reader, 1);
  } else if (!second_from_macro) {
    _cpp_backup_tokens(reader, 2);
  } else {
    // The copies are pushed as a new token source, and the white-space flag on the second keeps
    // the two words apart.
    cpp_token copies[2] = {first, *second};
    copies[0].flags |= TOKEN_NO_EXPAND;
    copies[1].flags |= TOKEN_NO_EXPAND | TOKEN_PREV_WHITE;
    _cpp_push_token_copies(reader, copies, 2);
  }
}

} // namespace

void cpp_add_pragma_handler(cpp_preprocessor *reader, const char *space, const char *name,
                            cpp_pragma_handler handler, bool allow_expansion) {
  // Tested before the entry is made, so a refused call leaves no entry without a handler.
  if (!handler) {
    cpp_report_error(reader, CPP_DL_ICE, "registering pragma with NULL handler");
    return;
  }
  if (cpp_pragma_entry *entry = add_pragma_entry(reader, space, name, false)) {
    entry->allow_expansion = allow_expansion;
    entry->u.handler = handler;
  }
}

void cpp_add_deferred_pragma(cpp_preprocessor *reader, const char *space, const char *name,
                             std::uint32_t number, bool allow_expansion,
                             bool allow_name_expansion) {
  if (cpp_pragma_entry *entry = add_pragma_entry(reader, space, name, allow_name_expansion)) {
    entry->is_deferred = true;
    entry->allow_expansion = allow_expansion;
    entry->u.number = number;
  }
}

void register_builtin_pragmas(cpp_preprocessor *reader) {
  register_internal(reader, nullptr, "once", once_pragma_handler);
  register_internal(reader, nullptr, "push_macro", push_macro_pragma);
  register_internal(reader, nullptr, "pop_macro", pop_macro_pragma);
  register_internal(reader, "WOX", "poison", poison_pragma_handler);
  register_internal(reader, "WOX", "system_header", system_header_pragma_handler);
  register_internal(reader, "WOX", "dependency", dependency_pragma_handler);
  register_internal(reader, "WOX", "warning", pragma_warning_handler);
  register_internal(reader, "WOX", "error", pragma_error_handler);
}

char **cpp_snapshot_pragma_names(cpp_preprocessor *reader) {
  const std::size_t count = registered_pragma_count(reader->pragmas);
  // One extra slot holds the closing null. The caller owns the array and its strings until
  // cpp_reload_pragma_names takes both back.
  auto **names = static_cast<char **>(malloc_or_die((count + 1) * sizeof(char *)));
  *snapshot_chain(reader->pragmas, names) = nullptr;
  return names;
}

void cpp_reload_pragma_names(cpp_preprocessor *reader, char **saved) {
  reload_chain(reader, reader->pragmas, saved);
  std::free(saved);
}

void handle_pragma_directive(cpp_preprocessor *reader) {
  cpp_lexer_state &state = reader->state;
  // expansion_blocked is a nesting count. Starting from 0, it is 1 while the words are read, then
  // 0 for a handler that allows expansion or 1 for one that does not, and 0 again afterwards.
  const unsigned char blocked_before = state.expansion_blocked;
  state.expansion_blocked++;
  location_t first_location;
  const cpp_token first = *next_pragma_token(reader, &first_location);
  cpp_token second_copy;
  const cpp_token *second = nullptr;
  bool second_from_macro = false;

  cpp_pragma_entry *entry = nullptr;
  if (first.type == CPP_NAME) {
    entry = lookup_pragma(reader->pragmas, first.val.ident.node);
    if (entry && entry->is_namespace) {
      const bool expand = entry->allow_expansion;
      const cpp_token_context *context = reader->context;
      // The flag counts as 1 or 0, so the block is lifted for this one word only and is back
      // before the entry is acted on.
      state.expansion_blocked -= expand;
      second_copy = *next_pragma_token(reader, nullptr);
      state.expansion_blocked += expand;
      // Set even when the word is not a name, so that give_back knows two tokens were read.
      second = &second_copy;
      // A macro's context stays on top until its last token is read past.
      second_from_macro = reader->context != (context ? context : reader->base_context);
      entry = second->type == CPP_NAME ? lookup_pragma(entry->u.space, second->val.ident.node)
                                       : nullptr;
    }
  }

  // The handler is not run here: the number goes out in the token, and in_pragma_line stays set
  // for whoever reads the rest of the line.
  if (entry && entry->is_deferred) {
    cpp_token &pragma = reader->directive_token;
    pragma = {};
    pragma.type = CPP_PRAGMA;
    pragma.loc = first_location;
    pragma.flags = first.flags;
    pragma.val.pragma_id = entry->u.number;
    state.in_pragma_line = true;
    state.pragma_expands = entry->allow_expansion;
    // The line's end lowers the count again when the line is not expanded.
    if (entry->allow_expansion)
      state.expansion_blocked--;
    return;
  }
  if (entry) {
    if (reader->hooks.on_line_start)
      reader->hooks.on_line_start(reader, &first, 0);
    state.expansion_blocked -= entry->allow_expansion;
    entry->u.handler(reader);
    state.expansion_blocked = blocked_before;
    return;
  }
  if (reader->hooks.on_unknown_pragma) {
    // The words are given back while the block still holds, so the callback reads them unexpanded;
    // the count drops only after it returns.
    give_back(reader, first, second, second_from_macro);
    reader->hooks.on_unknown_pragma(reader, reader->directive_line);
  }
  state.expansion_blocked--;
}
