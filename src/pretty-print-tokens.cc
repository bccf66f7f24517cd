// Tokens and token lists: building, splicing, simplifying and dumping them.
#include "portability/alloc-or-die.h"
#include "pretty-print-format-impl.h"
#include "urlifier.h"

#include <cstring>

void *allocate_object(obstack *ob, size_t size) {
  // Obstack allocation extends and seals the object being grown, so bytes still pending on OB
  // would end up inside the new one; they must be sealed or freed first.
  wox_assert(obstack_current_size(ob) == 0);
  return obstack_new_object(ob, size);
}

// Tokens.

pp_token_text::pp_token_text(maybe_owned_text &&value)
    : pp_token(kind::text), m_value(static_cast<maybe_owned_text &&>(value)) {
  wox_assert(m_value.get());
}

pp_token_begin_color::pp_token_begin_color(maybe_owned_text &&name)
    : pp_token(kind::begin_color), m_value(static_cast<maybe_owned_text &&>(name)) {
  wox_assert(m_value.get());
}

pp_token_begin_url::pp_token_begin_url(maybe_owned_text &&url)
    : pp_token(kind::begin_url), m_value(static_cast<maybe_owned_text &&>(url)) {
  wox_assert(m_value.get());
}

pp_token_event_id::pp_token_event_id(diagnostics::event_id id)
    : pp_token(kind::event_id), m_event_id(id) {
  wox_assert(id.known_p());
}

pp_token_custom_data::pp_token_custom_data(pp_custom_token_value *value)
    : pp_token(kind::custom_data), m_value(value) {
  wox_assert(value);
}

// The token owns its value from construction on, so whoever passed the value in must not delete
// it.
pp_token_custom_data::~pp_token_custom_data() {
  delete m_value;
}

void pp_token::dump(FILE *out) const {
  switch (m_kind) {
  case kind::text: {
    const char *text = as_a<pp_token_text>(this)->m_value.get();
    wox_assert(text);
    fprintf(out, "TEXT(\"%s\")", text);
    return;
  }
  case kind::begin_color: {
    const char *name = as_a<pp_token_begin_color>(this)->m_value.get();
    wox_assert(name);
    fprintf(out, "BEGIN_COLOR(\"%s\")", name);
    return;
  }
  case kind::end_color:
    fprintf(out, "END_COLOR");
    return;
  case kind::begin_quote:
    fprintf(out, "BEGIN_QUOTE");
    return;
  case kind::end_quote:
    fprintf(out, "END_QUOTE");
    return;
  case kind::begin_url: {
    const char *url = as_a<pp_token_begin_url>(this)->m_value.get();
    wox_assert(url);
    fprintf(out, "BEGIN_URL(\"%s\")", url);
    return;
  }
  case kind::end_url:
    fprintf(out, "END_URL");
    return;
  case kind::event_id: {
    const diagnostics::event_id id = as_a<pp_token_event_id>(this)->m_event_id;
    wox_assert(id.known_p());
    fprintf(out, "EVENT((%i))", id.one_based());
    return;
  }
  case kind::custom_data: {
    const pp_custom_token_value *value = as_a<pp_token_custom_data>(this)->m_value;
    wox_assert(value);
    fprintf(out, "CUSTOM(");
    value->dump(out);
    fprintf(out, ")");
    return;
  }
  }
  wox_unreachable();
}

// Lists.

void pp_token_list::check_links() const {
  // Looks at the two ends only, so the cost does not grow with the list: both ends are null for an
  // empty list, and neither is for a filled one.
  wox_assert(!m_first || !m_first->m_prev);
  wox_assert(!m_end || !m_end->m_next);
  wox_assert((m_first == nullptr) == (m_end == nullptr));
}

pp_token_list::pp_token_list(pp_token_list &&other)
    : m_obstack(other.m_obstack), m_first(other.m_first), m_end(other.m_end) {
  // OTHER has to be emptied, or both destructors would delete the same tokens. It keeps its
  // obstack pointer.
  other.m_first = nullptr;
  other.m_end = nullptr;
}

pp_token_list::~pp_token_list() {
  for (pp_token *token = m_first; token;) {
    // Read before the delete, because the link goes away with the token.
    pp_token *next = token->m_next;
    delete token;
    token = next;
  }
}

void pp_token_list::push_back(pp_token *token) {
  // A token that still has neighbours is refused: overwriting its links would leave those
  // neighbours pointing at it. pop_front and remove_token return tokens with both links cleared,
  // ready for this.
  wox_assert(token && !token->m_prev && !token->m_next);
  check_links();
  token->m_prev = m_end;
  if (m_end)
    m_end->m_next = token;
  else
    m_first = token;
  m_end = token;
}

void pp_token_list::push_back_text(maybe_owned_text &&text) {
  wox_assert(text.get());
  // Empty text adds no token, so callers need not test for it.
  if (text.get()[0] == '\0')
    return;
  push_back<pp_token_text>(static_cast<maybe_owned_text &&>(text));
}

void pp_token_list::push_back_char(char c) {
  // Two heap bytes, the character and its terminator; the token takes them over through the owned
  // text.
  char *copy = static_cast<char *>(malloc_or_die(2));
  copy[0] = c;
  copy[1] = '\0';
  push_back<pp_token_text>(maybe_owned_text::owned(copy));
}

void pp_token_list::push_back_obstack_text(obstack *ob) {
  // The text is terminated and sealed before a token is made, and even when it is empty, so that
  // no object is left growing on OB, which allocate_object insists on. The token only borrows the
  // bytes, so they must stay on OB as long as the token is used.
  obstack_append_byte(ob, '\0');
  const char *text = static_cast<const char *>(obstack_seal(ob));
  if (text[0] != '\0')
    push_back<pp_token_text>(maybe_owned_text::borrowed(text));
}

// Moves the tokens one at a time, keeping their order, and leaves OTHER empty. OTHER must be a
// different list: a filled list passed to itself would have each popped token pushed back without
// end.
void pp_token_list::push_back_list(pp_token_list &other) {
  while (pp_token *token = other.pop_front())
    push_back(token);
}

pp_token *pp_token_list::pop_front() {
  check_links();
  pp_token *token = m_first;
  if (!token)
    return nullptr;
  m_first = token->m_next;
  if (m_first)
    m_first->m_prev = nullptr;
  else
    m_end = nullptr;
  // The first token has no m_prev, so clearing m_next unlinks it fully. The caller now owns it.
  token->m_next = nullptr;
  return token;
}

// Unlinks TOKEN without deleting it and hands it to the caller. A missing neighbour means that
// TOKEN is an end of the list, so m_first or m_end moves instead; the assertions catch a token
// that belongs to another list.
pp_token *pp_token_list::remove_token(pp_token *token) {
  wox_assert(token);
  check_links();
  if (token->m_prev) {
    wox_assert(token->m_prev->m_next == token);
    token->m_prev->m_next = token->m_next;
  } else {
    wox_assert(m_first == token);
    m_first = token->m_next;
  }
  if (token->m_next) {
    wox_assert(token->m_next->m_prev == token);
    token->m_next->m_prev = token->m_prev;
  } else {
    wox_assert(m_end == token);
    m_end = token->m_prev;
  }
  token->m_prev = nullptr;
  token->m_next = nullptr;
  return token;
}

void pp_token_list::insert_after(pp_token *new_token, pp_token *anchor) {
  wox_assert(new_token && anchor);
  wox_assert(!new_token->m_prev && !new_token->m_next);
  check_links();
  new_token->m_prev = anchor;
  new_token->m_next = anchor->m_next;
  if (anchor->m_next)
    anchor->m_next->m_prev = new_token;
  else {
    wox_assert(m_end == anchor);
    m_end = new_token;
  }
  anchor->m_next = new_token;
}

void pp_token_list::replace_custom_tokens() {
  for (pp_token *token = m_first; token;) {
    // Taken before anything is spliced in, so the walk goes on behind the replacement and does not
    // visit the new tokens.
    pp_token *next = token->m_next;
    if (token->m_kind == pp_token::kind::custom_data) {
      pp_token_list *replacement = new (m_obstack) pp_token_list(m_obstack);
      // On false the custom token stays where it is, and whatever was put into the replacement
      // list is deleted with that list. On true with nothing added, the token simply disappears.
      if (as_a<pp_token_custom_data>(token)->m_value->as_standard_tokens(*replacement)) {
        // The anchor moves along with each insertion to keep the order: for A, C, B with C giving
        // x and y, the list becomes A, C, x, y, B, and then C is removed.
        pp_token *anchor = token;
        while (pp_token *moved = replacement->pop_front()) {
          wox_assert(moved->m_kind != pp_token::kind::custom_data);
          insert_after(moved, anchor);
          anchor = moved;
        }
        delete remove_token(token);
      }
      delete replacement;
    }
    token = next;
  }
}

void pp_token_list::merge_consecutive_text_tokens() {
  for (pp_token *token = m_first; token; token = token->m_next) {
    if (token->m_kind != pp_token::kind::text || !token->m_next ||
        token->m_next->m_kind != pp_token::kind::text)
      continue;

    // One block for the whole run, so each text is copied once.
    size_t total = 0;
    pp_token *run_end = token;
    for (; run_end && run_end->m_kind == pp_token::kind::text; run_end = run_end->m_next)
      total += strlen(as_a<pp_token_text>(run_end)->m_value.get());
    // Texts "ab" and "c" give a total of 3, so 4 bytes are taken, the last for the terminator.
    char *merged = static_cast<char *>(allocate_object(m_obstack, total + 1));
    char *p = merged;
    for (pp_token *t = token; t != run_end; t = t->m_next) {
      const char *text = as_a<pp_token_text>(t)->m_value.get();
      const size_t len = strlen(text);
      memcpy(p, text, len);
      p += len;
    }
    *p = '\0';

    // The old text may be replaced only now, after its bytes were copied. The first token of the
    // run stays in the list and stands for the whole run.
    as_a<pp_token_text>(token)->m_value = maybe_owned_text::borrowed(merged);
    // RUN_END is the first token that is not text, or null at the end of the list; it is not
    // deleted, so the comparison stays valid while the run shrinks.
    while (token->m_next != run_end)
      delete remove_token(token->m_next);
  }
}

// Matches exactly one text token between an opening and a closing quote. Quoted text that is split
// over several tokens is not matched, so merge_consecutive_text_tokens has to run first for it to
// be found.
void pp_token_list::urlify_quoted_text(const urlifier &url) {
  for (pp_token *token = m_first; token;) {
    pp_token *text = token->m_next;
    pp_token *close = text ? text->m_next : nullptr;
    if (token->m_kind == pp_token::kind::begin_quote && text &&
        text->m_kind == pp_token::kind::text && close &&
        close->m_kind == pp_token::kind::end_quote) {
      const char *quoted = as_a<pp_token_text>(text)->m_value.get();
      if (char *found = url.url_for_quoted_text(quoted, strlen(quoted))) {
        // The token takes over the string that was found. The result is begin_quote, begin_url,
        // text, end_url, end_quote, which leaves the quote marks outside the link.
        insert_after(new (m_obstack) pp_token_begin_url(maybe_owned_text::owned(found)), token);
        insert_after(new (m_obstack) pp_token_end_url(), text);
      }
      // CLOSE was fetched before the insertions and is still the closing quote, so the walk
      // resumes after the whole group.
      token = close->m_next;
    } else {
      token = token->m_next;
    }
  }
}

void pp_token_list::dump(FILE *out) const {
  fprintf(out, "[");
  for (const pp_token *token = m_first; token; token = token->m_next) {
    if (token != m_first)
      fprintf(out, ", ");
    token->dump(out);
  }
  fprintf(out, "]\n");
}
