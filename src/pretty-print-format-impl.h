// What formatting produces before anything is printed: tokens (text
// interleaved with quotes, colours, hyperlinks, event numbers and custom
// objects), lists of them, and the formatting levels that hold one list per
// piece of the format string.
#pragma once

#include "diagnostics/event-id.h"
#include "maybe-owned-text.h"
#include "portability/obstack.h"
#include "pretty-print.h"
#include "wox-assert.h"

#include <cstddef>
#include <cstdio>

class text_printer;
class urlifier;
class pp_token_list;

// Allocates SIZE bytes as a new object of OB, which must not be growing one.
void *allocate_object(obstack *ob, size_t size);

class pp_token {
public:
  enum class kind : int32_t {
    text = 0,
    begin_color = 1,
    end_color = 2,
    begin_quote = 3,
    end_quote = 4,
    begin_url = 5,
    end_url = 6,
    event_id = 7,
    custom_data = 8,
  };

  // Tokens live on the obstack of their list and are released with it;
  // deleting one runs its destructor only.
  static void *operator new(size_t size, obstack *ob) { return allocate_object(ob, size); }
  static void operator delete(void *, obstack *) {}
  static void operator delete(void *) {}

  pp_token(const pp_token &) = delete;
  pp_token &operator=(const pp_token &) = delete;
  virtual ~pp_token() {}

  void dump(FILE *out) const;

  kind m_kind;
  pp_token *m_prev;
  pp_token *m_next;

protected:
  explicit pp_token(kind k) : m_kind(k), m_prev(nullptr), m_next(nullptr) {}
};

class pp_token_text : public pp_token {
public:
  static constexpr kind token_kind = kind::text;
  explicit pp_token_text(maybe_owned_text &&value);
  maybe_owned_text m_value;
};

class pp_token_begin_color : public pp_token {
public:
  static constexpr kind token_kind = kind::begin_color;
  explicit pp_token_begin_color(maybe_owned_text &&name);
  maybe_owned_text m_value;
};

class pp_token_end_color : public pp_token {
public:
  static constexpr kind token_kind = kind::end_color;
  pp_token_end_color() : pp_token(kind::end_color) {}
};

class pp_token_begin_quote : public pp_token {
public:
  static constexpr kind token_kind = kind::begin_quote;
  pp_token_begin_quote() : pp_token(kind::begin_quote) {}
};

class pp_token_end_quote : public pp_token {
public:
  static constexpr kind token_kind = kind::end_quote;
  pp_token_end_quote() : pp_token(kind::end_quote) {}
};

class pp_token_begin_url : public pp_token {
public:
  static constexpr kind token_kind = kind::begin_url;
  explicit pp_token_begin_url(maybe_owned_text &&url);
  maybe_owned_text m_value;
};

class pp_token_end_url : public pp_token {
public:
  static constexpr kind token_kind = kind::end_url;
  pp_token_end_url() : pp_token(kind::end_url) {}
};

class pp_token_event_id : public pp_token {
public:
  static constexpr kind token_kind = kind::event_id;
  explicit pp_token_event_id(diagnostics::event_id id);
  diagnostics::event_id m_event_id;
};

// A client's object carried through formatting unchanged; it may stand for
// standard tokens, or reach a token printer that knows it.
class pp_custom_token_value {
public:
  virtual ~pp_custom_token_value() {}
  virtual void dump(FILE *out) const = 0;
  // Appends the tokens that stand for the value and returns true, or
  // returns false to keep the custom token.
  virtual bool as_standard_tokens(pp_token_list &out) = 0;
};

class pp_token_custom_data : public pp_token {
public:
  static constexpr kind token_kind = kind::custom_data;
  explicit pp_token_custom_data(pp_custom_token_value *value); // takes ownership
  ~pp_token_custom_data() override;
  pp_custom_token_value *m_value;
};

// Checked downcast: treating a token as a kind it is not is a contract
// failure.
template <typename T> T *as_a(pp_token *token) {
  wox_assert(token && token->m_kind == T::token_kind);
  return static_cast<T *>(token);
}
template <typename T> const T *as_a(const pp_token *token) {
  wox_assert(token && token->m_kind == T::token_kind);
  return static_cast<const T *>(token);
}

// A doubly linked list of tokens that all live on one obstack.
class pp_token_list {
public:
  // Lists live on an obstack too (the buffer's chunk obstack).
  static void *operator new(size_t size, obstack *ob) { return allocate_object(ob, size); }
  static void operator delete(void *, obstack *) {}
  static void operator delete(void *) {}

  explicit pp_token_list(obstack *ob) : m_obstack(ob), m_first(nullptr), m_end(nullptr) {}
  pp_token_list(pp_token_list &&other);
  pp_token_list(const pp_token_list &) = delete;
  pp_token_list &operator=(const pp_token_list &) = delete;
  ~pp_token_list();

  // Makes a token of type T on the list's obstack and appends it.
  template <typename T, typename... Args> void push_back(Args &&...args) {
    push_back(new (m_obstack) T(static_cast<Args &&>(args)...));
  }
  void push_back(pp_token *token);
  // Pushes nothing for an empty text, which then stays with the caller.
  void push_back_text(maybe_owned_text &&text);
  void push_back_char(char c);
  // Seals the growing object of OB and pushes it as text unless empty.
  void push_back_obstack_text(obstack *ob);
  void push_back_list(pp_token_list &other);

  pp_token *pop_front();
  pp_token *remove_token(pp_token *token);
  void insert_after(pp_token *new_token, pp_token *anchor);

  void replace_custom_tokens();
  void merge_consecutive_text_tokens();
  void urlify_quoted_text(const urlifier &url);

  void dump(FILE *out) const;

  obstack *m_obstack;
  pp_token *m_first;
  pp_token *m_end;

private:
  void check_links() const;
};

// Renders a list of tokens; a printer without one uses the default, which
// writes quotes, SGR colour sequences and OSC 8 hyperlinks.
class token_printer {
public:
  virtual ~token_printer() {}
  virtual void print_tokens(text_printer *pp, const pp_token_list &tokens) = 0;
};

void default_token_printer(text_printer *pp, const pp_token_list &tokens);

// One formatting level: slot 0 holds the text before the first argument
// directive, each argument directive takes the next odd slot and the text
// after it the following even slot; a null slot ends the used ones.
class pp_formatted_chunks {
public:
  static constexpr int max_slots = 60;

  pp_formatted_chunks *get_prev() const { return m_prev; }
  pp_token_list **get_token_lists() { return m_args; }
  pp_token_list *const *get_token_lists() const { return m_args; }

  void append_literal(obstack *ob, const char *text);
  void dump(FILE *out, int indent) const;

  pp_formatted_chunks *m_prev;
  pp_token_list *m_args[max_slots];
};

// The two formatting phases: splitting the format into slots, then
// converting each argument into tokens.
// Phase 1 records, for each argument number, the slot whose directive
// consumes it; phase 2 reads the arguments in that order.
static constexpr int max_format_arguments = 30;
using pp_formatter_table = pp_token_list **[max_format_arguments];
void format_phase_1(text_printer *pp, format_call_info *info, pp_formatter_table &formatters);
void format_phase_2(text_printer *pp, format_call_info *info, pp_formatter_table &formatters);
