// In-memory JSON documents and their writer. JSON is only produced, never
// read: the SARIF outputs, graph property bags and the data of HTML reports
// are built as trees of values and printed in one piece.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "hash-map.h"
#include "hash-traits.h"
#include "vec.h"

class text_printer;

namespace json {

// The order of the kinds is the order of values of different kinds.
enum kind {
  JSON_OBJECT,
  JSON_ARRAY,
  JSON_INTEGER,
  JSON_FLOAT,
  JSON_STRING,
  JSON_TRUE,
  JSON_FALSE,
  JSON_NULL
};

class value;
class object;
class array;
class integer_number;
class string;

namespace pointer {

// The step from a value to the container holding it, so that the path from
// the root to any value can be printed. Moved, never copied.
struct token {
  enum class kind : uint32_t { none, object_member, array_index };

  token() = default;
  token(value &parent, const char *member);
  token(value &parent, uint64_t index);
  token(token &&other) noexcept { take(other); }
  token &operator=(token &&other) noexcept;
  token(const token &) = delete;
  token &operator=(const token &) = delete;
  ~token();

  // One step of a JSON Pointer: a member name with "~" and "/" escaped as
  // "~0" and "~1", or an element index; nothing for the root.
  void print(text_printer *pp) const;

  value *m_parent = nullptr;
  union {
    char *m_member;
    uint64_t m_index;
  } m_data = {nullptr};
  kind m_kind = kind::none;

private:
  void take(token &other);
  void release();
};

} // namespace pointer

class value {
public:
  virtual ~value() = default;
  virtual enum kind get_kind() const = 0;
  // Appends the value's text; FORMATTED breaks containers over lines with
  // members aligned under the first. Nothing follows the last character.
  virtual void print(text_printer *pp, bool formatted) const = 0;
  // A new, independent deep copy with no place in any container.
  virtual std::unique_ptr<value> clone() const = 0;
  virtual object *dyn_cast_object() { return nullptr; }
  virtual array *dyn_cast_array() { return nullptr; }
  virtual integer_number *dyn_cast_integer() { return nullptr; }
  virtual string *dyn_cast_string() { return nullptr; }

  // Prints the whole document to OUT through a printer of its own.
  void dump_to_stream(FILE *out, bool formatted) const;
  // Formatted, on standard error, then a newline.
  void dump_to_stderr() const;

  // Negative, zero or positive; zero exactly when the trees are equal,
  // whatever the order of their keys. A strict order usable for sorting.
  static int compare(const value &a, const value &b);
  static int three_way_compare(const value &a, const value &b) { return compare(a, b); }

  // The JSON Pointer of V from its root: empty text for the root itself.
  static void print_pointer(const value &v, text_printer *pp);
  const pointer::token &get_pointer_token() const { return m_pointer_token; }

  pointer::token m_pointer_token;
};

// The key of a typed property: its first member is the key text.
template <typename ValueType> struct property { const char *m_key; };
using string_property = property<json::string>;
using integer_property = property<json::integer_number>;
using bool_property = property<bool>;
using array_property = property<json::array>;
using value_property = property<json::value>;

class object : public value {
public:
  object();
  ~object() override;

  enum kind get_kind() const final { return JSON_OBJECT; }
  void print(text_printer *pp, bool formatted) const override;
  std::unique_ptr<value> clone() const override;
  object *dyn_cast_object() final { return this; }

  // Stores V under KEY, taking ownership. Setting a key again deletes the
  // old value and keeps the key's place in the order.
  void set(const char *key, value *v);
  void set(const char *key, std::unique_ptr<value> v) { set(key, v.release()); }
  template <typename T> void set(const property<T> &key, std::unique_ptr<T> v) {
    set(key.m_key, v.release());
  }
  // The value under KEY, still owned by the object, or null.
  value *get(const char *key) const;

  string *set_string(const char *key, const char *utf8_value);
  integer_number *set_integer(const char *key, int64_t v);
  void set_float(const char *key, double v);
  void set_bool(const char *key, bool v);
  string *set_string(const string_property &key, const char *utf8_value) {
    return set_string(key.m_key, utf8_value);
  }
  integer_number *set_integer(const integer_property &key, int64_t v) {
    return set_integer(key.m_key, v);
  }
  void set_bool(const bool_property &key, bool v) { set_bool(key.m_key, v); }

  // A plain object holding deep copies of every property, in key order.
  std::unique_ptr<object> copy_as_object() const;

  size_t get_num_keys() const { return m_keys.length(); }
  // The keys in the order in which they were first set.
  const char *get_key(size_t i) const { return m_keys[i]; }

  static int compare(const object &a, const object &b);

private:
  // Lookups update the table's search statistics.
  mutable hash_map<string_hash, value *> m_map;
  // The same key texts as the map, in first-set order.
  auto_vec<const char *> m_keys;
};

class array : public value {
public:
  ~array() override;

  enum kind get_kind() const final { return JSON_ARRAY; }
  void print(text_printer *pp, bool formatted) const override;
  std::unique_ptr<value> clone() const override;
  array *dyn_cast_array() final { return this; }

  void append(value *v);
  void append(std::unique_ptr<value> v) { append(v.release()); }
  string *append_string(const char *utf8_value);

  size_t size() const { return m_elements.length(); }
  size_t length() const { return m_elements.length(); }
  value *operator[](size_t i) const { return m_elements[i]; }

private:
  auto_vec<value *> m_elements;
};

class float_number : public value {
public:
  explicit float_number(double v) : m_value(v) {}
  enum kind get_kind() const final { return JSON_FLOAT; }
  void print(text_printer *pp, bool formatted) const final;
  std::unique_ptr<value> clone() const final;
  double get() const { return m_value; }

private:
  double m_value;
};

class integer_number : public value {
public:
  explicit integer_number(int64_t v) : m_value(v) {}
  enum kind get_kind() const final { return JSON_INTEGER; }
  void print(text_printer *pp, bool formatted) const final;
  std::unique_ptr<value> clone() const final;
  integer_number *dyn_cast_integer() final { return this; }
  int64_t get() const { return m_value; }

private:
  int64_t m_value;
};

// Any bytes, NUL included; held NUL-terminated as well.
class string : public value {
public:
  explicit string(const char *utf8);
  string(const char *utf8, size_t len);
  ~string() override;
  string(const string &) = delete;
  string &operator=(const string &) = delete;

  enum kind get_kind() const final { return JSON_STRING; }
  void print(text_printer *pp, bool formatted) const final;
  std::unique_ptr<value> clone() const final;
  string *dyn_cast_string() final { return this; }

  const char *get_string() const { return m_utf8; }
  size_t get_length() const { return m_len; }

private:
  char *m_utf8;
  size_t m_len;
};

// true, false or null.
class literal : public value {
public:
  explicit literal(enum kind kind);
  explicit literal(bool flag) : m_kind(flag ? JSON_TRUE : JSON_FALSE) {}
  enum kind get_kind() const final { return m_kind; }
  void print(text_printer *pp, bool formatted) const final;
  std::unique_ptr<value> clone() const final;

private:
  enum kind m_kind;
};

// Writes LEN bytes from UTF8 as a JSON string. Control characters become
// escapes ("\u0000" for NUL) and each byte that begins no well-formed UTF-8
// sequence becomes "\ufffd", so the output is valid JSON and UTF-8 whatever
// bytes the text holds.
void write_json_quoted_string(text_printer *pp, const char *utf8, size_t len);

// The text a reader gets back for the LEN bytes at UTF8 once written: each
// byte that begins no well-formed UTF-8 sequence replaced by U+FFFD. Names
// that must stay apart in a document are compared in this form.
std::string written_form(const char *utf8, size_t len);

} // namespace json
