// JSON values: ownership, pointers, cloning, comparison and the writer.
#include "json.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "utf8.h"
#include "wox-assert.h"

namespace json {

// Pointer tokens.

pointer::token::token(value &parent, const char *member)
    : m_parent(&parent), m_kind(kind::object_member) {
  // The token copies the name, so it does not depend on the caller's string staying alive;
  // release() frees the copy.
  m_data.m_member = strdup_or_die(member);
}

pointer::token::token(value &parent, uint64_t index)
    : m_parent(&parent), m_kind(kind::array_index) {
  m_data.m_index = index;
}

pointer::token &pointer::token::operator=(token &&other) noexcept {
  // Without this check a self-assignment would free its own name, and take() would then clear the
  // parent and kind just copied, losing the value's place in its container.
  if (this != &other) {
    release();
    take(other);
  }
  return *this;
}

pointer::token::~token() {
  // Moved-from tokens have kind none and pass this by, so a member token that reaches its
  // destructor must still hold its name.
  if (m_kind == kind::object_member)
    wox_assert(m_data.m_member);
  release();
}

// Moves the name over by pointer, without copying it, so the previous name of this token must
// already have been released.
void pointer::token::take(token &other) {
  m_parent = other.m_parent;
  m_data = other.m_data;
  m_kind = other.m_kind;
  // The source becomes a root token that owns nothing; otherwise both destructors would free the
  // same name.
  other.m_parent = nullptr;
  other.m_data.m_member = nullptr;
  other.m_kind = kind::none;
}

void pointer::token::release() {
  // For an array index the same storage holds a number, which must not reach free(). The kind is
  // left as it was, so a caller has to overwrite the token or be destroying it.
  if (m_kind == kind::object_member) {
    free(m_data.m_member);
    m_data.m_member = nullptr;
  }
}

void pointer::token::print(text_printer *pp) const {
  switch (m_kind) {
  case kind::none:
    break;
  case kind::object_member:
    // One pass over the source characters keeps the "~" of an escape from being escaped again: the
    // member "a/b~c" prints as "a~1b~0c".
    for (const char *p = m_data.m_member; *p; ++p)
      if (*p == '~')
        pp_string(pp, "~0");
      else if (*p == '/')
        pp_string(pp, "~1");
      else
        pp_add_char(pp, *p);
    break;
  case kind::array_index:
    snprintf(pp_buffer(pp)->m_digit_buffer, sizeof pp_buffer(pp)->m_digit_buffer, "%" PRIu64,
             m_data.m_index);
    pp_string(pp, pp_buffer(pp)->m_digit_buffer);
    break;
  }
}

// Values.

void value::dump_to_stream(FILE *out, bool formatted) const {
  text_printer pp(0);
  pp_buffer(&pp)->m_stream = out;
  print(&pp, formatted);
  pp_flush_output(&pp);
}

void value::dump_to_stderr() const {
  dump_to_stream(stderr, true);
  fputc('\n', stderr);
}

void value::print_pointer(const value &v, text_printer *pp) {
  auto_vec<const pointer::token *> steps;
  // Walks from V up to the root, so the steps come out leaf first and are reversed before
  // printing. The root's own token is among them and prints nothing, which gives the text its
  // leading slash: for element 2 of the root's member "runs" the steps are root, "runs" and 2,
  // printed as "/runs/2".
  for (const value *iter = &v; iter; iter = iter->m_pointer_token.m_parent)
    steps.safe_push(&iter->m_pointer_token);
  steps.reverse();
  for (unsigned i = 0; i < steps.length(); ++i) {
    if (i > 0)
      pp_add_char(pp, '/');
    steps[i]->print(pp);
  }
}

namespace {

int compare_arrays(const array &a, const array &b) {
  // Length decides before content, so [9] orders before [1, 2]. It also keeps the index below
  // valid for both arrays.
  if (a.length() != b.length())
    return (int)a.length() - (int)b.length();
  for (size_t i = 0; i < a.length(); ++i)
    if (int result = value::compare(*a[i], *b[i]))
      return result;
  return 0;
}

// An order on the bit patterns, byte by byte from the least significant one
// (so 0.0 and -0.0 differ, and identical NaNs are equal).
int compare_floats(double a, double b) {
  // Taking the bytes out by shifts gives the same order on hosts of either endianness. The order
  // is total but not numeric: 1.0 is 0x3FF0000000000000 and 2.0 is 0x4000000000000000, so they
  // first differ in the seventh byte, F0 against 00, and 1.0 orders after 2.0.
  unsigned char a_bytes[sizeof a], b_bytes[sizeof b];
  uint64_t a_bits, b_bits;
  memcpy(&a_bits, &a, sizeof a);
  memcpy(&b_bits, &b, sizeof b);
  for (unsigned i = 0; i < sizeof a; ++i) {
    a_bytes[i] = a_bits >> (8 * i);
    b_bytes[i] = b_bits >> (8 * i);
  }
  return memcmp(a_bytes, b_bytes, sizeof a);
}

// Every stored byte counts, NULs included; a proper prefix orders first.
int compare_strings(const string &a, const string &b) {
  // Only the shared length is compared, so neither buffer is read past its end; for "ab" and "abc"
  // two bytes match and the lengths then decide.
  size_t common = std::min(a.get_length(), b.get_length());
  if (int result = memcmp(a.get_string(), b.get_string(), common))
    return result;
  if (a.get_length() != b.get_length())
    return a.get_length() < b.get_length() ? -1 : 1;
  return 0;
}

} // namespace

int value::compare(const value &a, const value &b) {
  enum kind kind_a = a.get_kind(), kind_b = b.get_kind();
  // Values of different kinds are never equal, even when their numbers are: integer 1 against
  // float 1.0 gives 2 - 3 = -1.
  if (kind_a != kind_b)
    return (int)kind_a - (int)kind_b;
  switch (kind_a) {
  case JSON_OBJECT:
    return object::compare(static_cast<const object &>(a), static_cast<const object &>(b));
  case JSON_ARRAY:
    return compare_arrays(static_cast<const array &>(a), static_cast<const array &>(b));
  case JSON_INTEGER: {
    int64_t int_a = static_cast<const integer_number &>(a).get();
    int64_t int_b = static_cast<const integer_number &>(b).get();
    // The numbers are compared, not subtracted, because a 64-bit difference can overflow and need
    // not fit the int result.
    return int_a < int_b ? -1 : int_a > int_b;
  }
  case JSON_FLOAT:
    return compare_floats(static_cast<const float_number &>(a).get(),
                          static_cast<const float_number &>(b).get());
  case JSON_STRING:
    return compare_strings(static_cast<const string &>(a), static_cast<const string &>(b));
  // For these three the kind is the whole value, so equal kinds mean equal values.
  case JSON_TRUE:
  case JSON_FALSE:
  case JSON_NULL:
    return 0;
  }
  wox_unreachable();
}

namespace {

// Between two members: formatted, a line break and the indentation, which
// lines the member up under the first one; compact, one space.
void write_member_separator(text_printer *pp, bool formatted) {
  pp_add_char(pp, ',');
  if (formatted) {
    pp_add_newline(pp);
    pp_emit_indent(pp);
  } else
    pp_add_char(pp, ' ');
}

} // namespace

// Objects.

object::object() : m_map(13, /*zgc_entries=*/false, /*verify_on_lookup=*/true) {}

object::~object() {
  // Each key text is shared between the map and m_keys but freed once, here, along with the value
  // the object owns.
  for (auto &entry : m_map) {
    free(const_cast<char *>(entry.key));
    delete entry.value;
  }
}

void object::print(text_printer *pp, bool formatted) const {
  pp_add_char(pp, '{');
  if (formatted)
    pp->m_indent_skip += 1;
  // Walking m_keys instead of the map writes the members in first-set order, independent of
  // hashing.
  for (unsigned i = 0; i < m_keys.length(); ++i) {
    const char *key = m_keys[i];
    if (i > 0)
      write_member_separator(pp, formatted);
    // set() enters a key in the map and in m_keys together, and nothing removes one, so this
    // lookup finds a value.
    value *v = get(key);
    size_t key_length = strlen(key);
    write_json_quoted_string(pp, key, key_length);
    // Quotes, colon and space add four columns to the key, hence the 4 below: after the key "id" a
    // nested container is indented by 6 more.
    pp_string(pp, ": ");
    // Align later members of a nested container under its first member.
    int extra_indent = (int)key_length + 4;
    if (formatted)
      pp->m_indent_skip += extra_indent;
    v->print(pp, formatted);
    if (formatted)
      pp->m_indent_skip -= extra_indent;
  }
  // Every increase of the skip is undone by the same amount, so the enclosing container finds its
  // own indentation unchanged.
  if (formatted)
    pp->m_indent_skip -= 1;
  pp_add_char(pp, '}');
}

std::unique_ptr<value> object::clone() const {
  return copy_as_object();
}

std::unique_ptr<object> object::copy_as_object() const {
  auto copy = std::make_unique<object>();
  // Going through set() in m_keys order gives the copy the same key order, and gives each cloned
  // value a pointer token that names the copy as its parent.
  for (unsigned i = 0; i < m_keys.length(); ++i)
    copy->set(m_keys[i], get(m_keys[i])->clone());
  return copy;
}

// V must be heap-allocated and held by no other container, since this object will delete it and
// its single pointer token can name only one parent.
void object::set(const char *key, value *v) {
  wox_assert(key);
  wox_assert(v);
  // Replacing the value in its slot leaves m_keys untouched, so a key appears there once. Pointers
  // obtained earlier to the old value become invalid, and V must not be that old value itself.
  if (value **slot = m_map.get(key)) {
    delete *slot;
    *slot = v;
  } else {
    // The map and m_keys share this one copy, which must live as long as the object because
    // get_key() hands it out.
    char *owned_key = strdup_or_die(key);
    m_map.put(owned_key, v);
    m_keys.safe_push(owned_key);
  }
  v->m_pointer_token = pointer::token(*this, key);
}

value *object::get(const char *key) const {
  wox_assert(key);
  // A null result means that the key is absent; a stored JSON null comes back as a literal value.
  if (value **slot = m_map.get(key))
    return *slot;
  return nullptr;
}

string *object::set_string(const char *key, const char *utf8_value) {
  // The returned pointer is for further use only: the object owns the string, and it lasts until
  // the key is set again or the object is destroyed.
  string *v = new string(utf8_value);
  set(key, v);
  return v;
}

integer_number *object::set_integer(const char *key, int64_t v) {
  integer_number *number = new integer_number(v);
  set(key, number);
  return number;
}

void object::set_float(const char *key, double v) {
  set(key, new float_number(v));
}

void object::set_bool(const char *key, bool v) {
  set(key, new literal(v));
}

namespace {

// The keys of an object in byte order, the canonical order in which two
// objects are compared.
void sorted_keys(const object &obj, auto_vec<const char *, 16> &out) {
  // Space for all keys is reserved first because quick_push does not grow the vector. The pointers
  // are borrowed from OBJ, which must outlive OUT.
  out.reserve(obj.get_num_keys(), true);
  for (size_t i = 0; i < obj.get_num_keys(); ++i)
    out.quick_push(obj.get_key(i));
  std::sort(out.begin(), out.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
}

} // namespace

int object::compare(const object &a, const object &b) {
  if (a.get_num_keys() != b.get_num_keys())
    return (int)a.get_num_keys() - (int)b.get_num_keys();
  // Comparing in the sorted order of the keys makes the result independent
  // of the order of insertion and antisymmetric, so it can order a sorted
  // index of unique values: objects with different key sets order by their
  // sorted key lists, objects with the same keys by their values. Lookups
  // answer the common cases (equal objects) without sorting.
  bool same_keys = true, same_values = true;
  // Keys are unique and the counts are equal here, so finding every key of A in B proves that the
  // key sets are the same.
  for (size_t i = 0; i < a.get_num_keys() && same_keys; ++i) {
    const char *key = a.get_key(i);
    const value *value_a = a.get(key), *value_b = b.get(key);
    wox_assert(value_a);
    same_keys = value_b != nullptr;
    // The test of same_keys guards the dereference of value_b. After a differing value the loop
    // goes on checking keys only, since the choice of ordering below depends on them.
    same_values = same_values && same_keys && value::compare(*value_a, *value_b) == 0;
  }
  // Two empty objects also end here, as the loop never clears either flag.
  if (same_values)
    return 0;
  auto_vec<const char *, 16> keys_a;
  sorted_keys(a, keys_a);
  if (same_keys) {
    // For {"b": 1, "a": 2} against {"a": 1, "b": 2} the key "a" is compared first, 2 against 1, so
    // the result is positive whichever key was set first.
    for (unsigned i = 0; i < keys_a.length(); ++i)
      if (int result = value::compare(*a.get(keys_a[i]), *b.get(keys_a[i])))
        return result;
    return 0;
  }
  auto_vec<const char *, 16> keys_b;
  sorted_keys(b, keys_b);
  // Both lists have the same length, so one index serves both; as the sets differ, some pair of
  // keys differs and decides.
  for (unsigned i = 0; i < keys_a.length(); ++i)
    if (int result = strcmp(keys_a[i], keys_b[i]))
      return result;
  return 0;
}

// Arrays.

array::~array() {
  for (unsigned i = 0; i < m_elements.length(); ++i)
    delete m_elements[i];
}

void array::print(text_printer *pp, bool formatted) const {
  pp_add_char(pp, '[');
  // The one extra column is the width of the bracket, which puts later elements under the first.
  if (formatted)
    pp->m_indent_skip += 1;
  for (unsigned i = 0; i < m_elements.length(); ++i) {
    if (i > 0)
      write_member_separator(pp, formatted);
    m_elements[i]->print(pp, formatted);
  }
  if (formatted)
    pp->m_indent_skip -= 1;
  pp_add_char(pp, ']');
}

std::unique_ptr<value> array::clone() const {
  auto copy = std::make_unique<array>();
  // append() gives each clone its index and its new parent, so pointers printed from the copy lead
  // to the copy's root.
  for (unsigned i = 0; i < m_elements.length(); ++i)
    copy->append(m_elements[i]->clone());
  return copy;
}

void array::append(value *v) {
  wox_assert(v);
  // The index is read before the push, so the first element gets 0. It stays right because
  // elements are only ever added at the end.
  v->m_pointer_token = pointer::token(*this, (uint64_t)m_elements.length());
  m_elements.safe_push(v);
}

string *array::append_string(const char *utf8_value) {
  wox_assert(utf8_value);
  string *v = new string(utf8_value);
  append(v);
  return v;
}

// Scalars.

void float_number::print(text_printer *pp, bool) const {
  // JSON has no spelling for infinities and NaNs.
  if (!std::isfinite(m_value)) {
    pp_string(pp, "null");
    return;
  }
  char buffer[1024];
  // "%g" keeps six significant digits and drops trailing zeros: 1234567.0 is written as
  // 1.23457e+06 and 3.0 as 3.
  snprintf(buffer, sizeof buffer, "%g", m_value);
  pp_string(pp, buffer);
}

std::unique_ptr<value> float_number::clone() const {
  return std::make_unique<float_number>(m_value);
}

void integer_number::print(text_printer *pp, bool) const {
  char buffer[1024];
  snprintf(buffer, sizeof buffer, "%" PRId64, m_value);
  pp_string(pp, buffer);
}

std::unique_ptr<value> integer_number::clone() const {
  return std::make_unique<integer_number>(m_value);
}

string::string(const char *utf8) {
  wox_assert(utf8);
  m_utf8 = strdup_or_die(utf8);
  // The text ends at the first NUL here; bytes that may contain NULs need the constructor that
  // takes a length.
  m_len = strlen(utf8);
}

string::string(const char *utf8, size_t len) {
  wox_assert(utf8);
  // The extra byte holds the terminator that get_string() users rely on; m_len does not count it.
  m_utf8 = (char *)malloc_or_die(len + 1);
  memcpy(m_utf8, utf8, len);
  m_utf8[len] = '\0';
  m_len = len;
}

string::~string() {
  free(m_utf8);
}

void string::print(text_printer *pp, bool) const {
  write_json_quoted_string(pp, m_utf8, m_len);
}

std::unique_ptr<value> string::clone() const {
  // Passing the length keeps any embedded NULs, at which the other constructor would stop.
  return std::make_unique<string>(m_utf8, m_len);
}

literal::literal(enum kind kind) : m_kind(kind) {
  // print() treats every other kind as unreachable, so a wrong one is stopped here.
  wox_assert(kind == JSON_TRUE || kind == JSON_FALSE || kind == JSON_NULL);
}

void literal::print(text_printer *pp, bool) const {
  switch (m_kind) {
  case JSON_TRUE:
    pp_string(pp, "true");
    return;
  case JSON_FALSE:
    pp_string(pp, "false");
    return;
  case JSON_NULL:
    pp_string(pp, "null");
    return;
  default:
    wox_unreachable();
  }
}

std::unique_ptr<value> literal::clone() const {
  return std::make_unique<literal>(m_kind);
}

// Must replace the same bytes as write_json_quoted_string() does. Different inputs can share one
// form: the single bytes FF and FE both give U+FFFD.
std::string written_form(const char *utf8, size_t len) {
  std::string text;
  text.reserve(len);
  for (size_t i = 0; i < len;) {
    uint32_t code_point;
    if (int length =
            utf8_strict_char_length((const unsigned char *)utf8 + i, len - i, &code_point)) {
      text.append(utf8 + i, length);
      i += length;
    } else {
      // These three bytes are U+FFFD in UTF-8. Skipping just one input byte lets a valid character
      // right after it survive: 61 FF 62 becomes 61 EF BF BD 62.
      text.append("\xEF\xBF\xBD");
      i++;
    }
  }
  return text;
}

void write_json_quoted_string(text_printer *pp, const char *utf8, size_t len) {
  pp_add_char(pp, '"');
  for (size_t i = 0; i < len; ++i) {
    // The byte must be unsigned: where char is signed, bytes from 0x80 up would be negative and
    // fall into the control character branch.
    unsigned char c = utf8[i];
    switch (c) {
    case '"':
      pp_string(pp, "\\\"");
      break;
    case '\\':
      pp_string(pp, "\\\\");
      break;
    case '\b':
      pp_string(pp, "\\b");
      break;
    case '\f':
      pp_string(pp, "\\f");
      break;
    case '\n':
      pp_string(pp, "\\n");
      break;
    case '\r':
      pp_string(pp, "\\r");
      break;
    case '\t':
      pp_string(pp, "\\t");
      break;
    default:
      if (c < 0x20) {
        static const char hex_digits[] = "0123456789abcdef";
        char escape[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xf], '\0'};
        pp_string(pp, escape);
      } else if (c < 0x80)
        pp_add_char(pp, c);
      else if (uint32_t code_point; int length = utf8_strict_char_length(
                                        (const unsigned char *)utf8 + i, len - i, &code_point)) {
        pp_string_n(pp, utf8 + i, length);
        // The loop's own increment covers the last byte, so a three-byte character advances by 2
        // here and 1 there.
        i += length - 1;
      } else
        // A reader may refuse the whole text for one byte that is not
        // UTF-8, so each such byte stands for itself as U+FFFD.
        pp_string(pp, "\\ufffd");
    }
  }
  pp_add_char(pp, '"');
}

} // namespace json
