/*
 * Builds small JSON trees and checks their printed text, clones, ordering, pointer paths and
 * stream dumps against exact expectations. Containers own what is put into them, so a test that
 * still needs a child after handing it over keeps a raw pointer taken beforehand. The text helpers
 * use a new printer for each call, and one nested tree is shared by the printing, cloning and
 * dumping tests. The last tests pass the output to Python's JSON parser, as a check independent of
 * the expected strings, and confirm that null arguments end the process.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "pretty-print.h"

namespace {

// The printer is new for each call, so the text starts at column 0. The expected indents of
// formatted output are counted from there.
std::string print(const json::value &v, bool formatted) {
  text_printer pp(0);
  v.print(&pp, formatted);
  return pp_formatted_text(&pp);
}

// Only the value itself is passed, not its root: the path is found from the parent links that
// containers give their members.
std::string pointer_text(const json::value &v) {
  text_printer pp(0);
  json::value::print_pointer(v, &pp);
  return pp_formatted_text(&pp);
}

// Both modes give the same text.
void expect_print(const json::value &v, const std::string &expected) {
  // Fits only values whose formatted text has no line break, such as scalars, empty containers and
  // an array of one element. From the second member on, the two modes differ and need separate
  // expectations.
  EXPECT_EQ(print(v, false), expected);
  EXPECT_EQ(print(v, true), expected);
}

// INT64_MIN is the edge case among the integers: its magnitude does not fit in int64_t, so a
// printer that negated the number before writing digits would overflow.
TEST(JsonScalars, PrintExactly) {
  for (auto [number, text] : {std::pair<int64_t, const char *>{0, "0"},
                              {42, "42"},
                              {-100, "-100"},
                              {123456789, "123456789"},
                              {-123456789, "-123456789"},
                              {INT64_MIN, "-9223372036854775808"}})
    expect_print(json::integer_number(number), text);
  // Floats print with six significant digits, as %g does, so 123456789.0 becomes 1.23457e+08 and
  // loses its tail. A whole number gets no decimal point, which makes 42.0 print the same text as
  // the integer 42.
  for (auto [number, text] : {std::pair<double, const char *>{0.0, "0"},
                              {42.0, "42"},
                              {-100.0, "-100"},
                              {123456789.0, "1.23457e+08"}})
    expect_print(json::float_number(number), text);
  // A literal can be made from the enum or from a bool, and both must give the same text. Null is
  // reachable only through the enum.
  expect_print(json::literal(json::JSON_TRUE), "true");
  expect_print(json::literal(json::JSON_FALSE), "false");
  expect_print(json::literal(json::JSON_NULL), "null");
  expect_print(json::literal(true), "true");
  expect_print(json::literal(false), "false");
}

// JSON has no spelling for NaN or an infinity, so null stands in for them. The sign of negative
// infinity is lost as well.
TEST(JsonScalars, NonFiniteFloatsPrintAsNull) {
  expect_print(json::float_number(std::numeric_limits<double>::quiet_NaN()), "null");
  expect_print(json::float_number(std::numeric_limits<double>::infinity()), "null");
  expect_print(json::float_number(-std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonStrings, Escaping) {
  expect_print(json::string("foo"), "\"foo\"");
  expect_print(json::string("before \"quoted\" after"), "\"before \\\"quoted\\\" after\"");
  // An explicit length overrides the terminating NUL: 3 keeps "abc" out of "abcd".
  expect_print(json::string("abcd", 3), "\"abc\"");
  // Every stored byte is written, a NUL as a \u escape.
  expect_print(json::string("abcd\0ef", 7), "\"abcd\\u0000ef\"");
  expect_print(json::string("\x01\x1f\x7f\xc3\xa9"), "\"\\u0001\\u001f\x7f\xc3\xa9\"");
  expect_print(json::string("\"\\\b\f\n\r\t"), "\"\\\"\\\\\\b\\f\\n\\r\\t\"");

  // The source text runs on after the third byte, so the string must hold its own terminator for
  // get_string to read as exactly "foo".
  json::string prefix("foobar", 3);
  EXPECT_STREQ(prefix.get_string(), "foo");
  EXPECT_EQ(prefix.get_length(), 3u);
}

// Each byte that begins no well-formed UTF-8 sequence (RFC 3629) stands for
// itself as U+FFFD, in values and keys alike; well-formed text is copied.
TEST(JsonStrings, IllFormedUtf8BecomesReplacementCharacters) {
  // The expected text leaves out the surrounding quotes, which the loop adds. The bytes are passed
  // as C strings, so a row cannot contain a NUL.
  const struct {
    const char *bytes, *json;
  } rows[] = {
      {"\xff", "\\ufffd"},                                  // never a lead byte
      {"\x80", "\\ufffd"},                                  // a stray continuation byte
      {"\xc3(", "\\ufffd("},                                // a sequence cut short
      {"\xe2\x82", "\\ufffd\\ufffd"},                       // cut at the end of the text
      {"\xc0\xaf", "\\ufffd\\ufffd"},                       // an overlong '/'
      {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},            // a surrogate
      {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"}, // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"bad utf8 \xff\xfe \xc3(", "bad utf8 \\ufffd\\ufffd \\ufffd("},
      // Well-formed text, U+FFFF and U+10FFFF included, is unchanged.
      {"\xc3\xa9\xe2\x82\xac\xef\xbf\xbf\xf4\x8f\xbf\xbf",
       "\xc3\xa9\xe2\x82\xac\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.json);
    expect_print(json::string(row.bytes), std::string("\"") + row.json + "\"");
    json::object obj;
    obj.set_integer(row.bytes, 1);
    EXPECT_EQ(print(obj, false), std::string("{\"") + row.json + "\": 1}");
  }
}

TEST(JsonArrays, Print) {
  json::array empty;
  expect_print(empty, "[]");

  json::array arr;
  arr.append_string("foo");
  expect_print(arr, "[\"foo\"]");
  arr.append_string("bar");
  // Flat output separates elements with a comma and a space. Formatted output puts a line break
  // after the comma and indents to the column just after the bracket, here one space.
  EXPECT_EQ(print(arr, false), "[\"foo\", \"bar\"]");
  EXPECT_EQ(print(arr, true), "[\"foo\",\n \"bar\"]");

  // Nested arrays line up under their own first element.
  json::array outer;
  // The inner array is filled before it is moved, because the local pointer is empty once the
  // outer array has taken it.
  auto inner = std::make_unique<json::array>();
  inner->append(std::make_unique<json::integer_number>(1));
  inner->append(std::make_unique<json::integer_number>(2));
  outer.append(std::move(inner));
  outer.append(std::make_unique<json::array>());
  EXPECT_EQ(print(outer, false), "[[1, 2], []]");
  // The 2 is indented by two because its first sibling stands after two brackets. The empty array
  // is indented by one because it belongs to the outer list.
  EXPECT_EQ(print(outer, true), "[[1,\n  2],\n []]");
  // An ASSERT, not an EXPECT, so that a wrong length ends the test before arr[1] is dereferenced.
  ASSERT_EQ(arr.length(), 2u);
  EXPECT_STREQ(arr[1]->dyn_cast_string()->get_string(), "bar");
}

// Keys need the same escaping as string values, and an escaped key must not disturb the separators
// or the alignment around it.
TEST(JsonObjects, PrintAwkwardKey) {
  json::object obj;
  expect_print(obj, "{}");
  obj.set_string("foo", "bar");
  obj.set_string("baz", "quux");
  obj.set_string("\"\\\b\f\n\r\t", "value for awkward key");
  EXPECT_EQ(print(obj, false), "{\"foo\": \"bar\", \"baz\": \"quux\", "
                               "\"\\\"\\\\\\b\\f\\n\\r\\t\": \"value for awkward key\"}");
  EXPECT_EQ(print(obj, true), "{\"foo\": \"bar\",\n \"baz\": \"quux\",\n "
                              "\"\\\"\\\\\\b\\f\\n\\r\\t\": \"value for awkward key\"}");
}

// Works from the inside out, since each child is moved into its parent once it is complete. The
// order of the set calls is also the print order, which the expected strings depend on. The key
// "int" appears at three depths with different values, so a member printed at the wrong level
// would show.
std::unique_ptr<json::object> nested_example() {
  auto obj = std::make_unique<json::object>();
  obj->set_string("str", "bar");
  auto child = std::make_unique<json::object>();
  auto grandchild = std::make_unique<json::object>();
  auto arr = std::make_unique<json::array>();
  for (int i = 0; i < 3; ++i)
    arr->append(std::make_unique<json::integer_number>(i));
  grandchild->set("arr", std::move(arr));
  grandchild->set_integer("int", 1066);
  child->set("grandchild", std::move(grandchild));
  child->set_integer("int", 1776);
  obj->set("child", std::move(child));
  obj->set_integer("int", 42);
  return obj;
}

TEST(JsonObjects, PrintNestedAligned) {
  auto obj = nested_example();
  EXPECT_EQ(print(*obj, false), "{\"str\": \"bar\", \"child\": {\"grandchild\": {\"arr\": [0, 1, "
                                "2], \"int\": 1066}, \"int\": 1776}, \"int\": 42}");
  // The indents are the columns where each container's first member starts. One space, the nine
  // characters of "child": with its trailing space, and a brace give 11. Adding fourteen for
  // "grandchild": and a brace gives 26, and adding seven for "arr": and a bracket gives 34.
  // Renaming a key changes the sums.
  EXPECT_EQ(print(*obj, true), "{\"str\": \"bar\",\n"
                               " \"child\": {\"grandchild\": {\"arr\": [0,\n" +
                                   std::string(34, ' ') + "1,\n" + std::string(34, ' ') + "2],\n" +
                                   std::string(26, ' ') + "\"int\": 1066},\n" +
                                   std::string(11, ' ') + "\"int\": 1776},\n" + " \"int\": 42}");
}

// A value that counts its destructions.
struct counted : json::literal {
  // Keeps a reference to the counter, so the counter must outlive the value.
  explicit counted(int &deaths) : json::literal(json::JSON_NULL), m_deaths(deaths) {}
  // The override compiles only if the base destructor is virtual, which is also what lets a delete
  // through a base pointer reach this count.
  ~counted() override { ++m_deaths; }
  int &m_deaths;
};

// The counter is declared outside the inner block, so it can still be read after the object and
// its members are gone.
TEST(JsonObjects, SetGetAndReplace) {
  int deaths = 0;
  {
    json::object obj;
    // The raw pointer stays only for the identity check below; after set the object owns the value
    // and will delete it.
    auto *first = new counted(deaths);
    obj.set("foo", first);
    obj.set_integer("year", 1066);
    EXPECT_EQ(obj.get("foo"), first);
    // Looking up an absent key is a normal case that returns null, unlike passing a null key,
    // which ends the process.
    EXPECT_EQ(obj.get("not-present"), nullptr);

    // Setting a key again deletes the old value and keeps its place.
    obj.set_string("foo", "bar");
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(print(obj, false), "{\"foo\": \"bar\", \"year\": 1066}");
    // This one is never replaced, so its destruction can come only from the object going out of
    // scope, which brings the count to 2.
    obj.set("year", new counted(deaths));
  }
  EXPECT_EQ(deaths, 2);
}

TEST(JsonObjects, ManyKeysKeepOrder) {
  // Enough keys to make the table grow several times.
  json::object obj;
  // Builds the flat output by hand in the order the keys are set, so its separators must match
  // those of the printer exactly.
  std::string expected = "{";
  for (int i = 0; i < 200; ++i) {
    // 37 and 200 share no factor, so the 200 steps reach each number from 0 to 199 once, out of
    // numeric order. Insertion order thus differs from sorted order, and no key is set twice.
    std::string key = "k" + std::to_string((i * 37) % 200);
    // The key's buffer dies with this iteration, so the object has to keep a copy for the later
    // print and lookup to work.
    obj.set_integer(key.c_str(), i);
    expected += (i ? ", \"" : "\"") + key + "\": " + std::to_string(i);
  }
  expected += "}";
  EXPECT_EQ(print(obj, false), expected);
  EXPECT_EQ(obj.get_num_keys(), 200u);
  // k74 was set at i = 2, since 2 * 37 = 74, so its value is 2.
  EXPECT_EQ(obj.get("k74")->dyn_cast_integer()->get(), 2);
}

// A typed property object takes the place of the C string key, and the printed member must look
// the same as one set by plain text.
TEST(JsonObjects, TypedPropertyKeys) {
  static const json::string_property name{"name"};
  static const json::integer_property count{"count"};
  static const json::bool_property flag{"flag"};
  static const json::array_property list{"list"};
  json::object obj;
  obj.set_string(name, "x");
  obj.set_integer(count, 3);
  obj.set_bool(flag, true);
  auto arr = std::make_unique<json::array>();
  obj.set(list, std::move(arr));
  // An empty pointer shows that the object took ownership of the array.
  EXPECT_EQ(arr, nullptr);
  EXPECT_EQ(print(obj, false), "{\"name\": \"x\", \"count\": 3, \"flag\": true, \"list\": []}");
}

// Print order and equality are separate rules: the text follows the order in which keys were first
// set, while compare ignores it. Two objects can therefore print differently and still compare as
// 0.
TEST(JsonObjects, KeyOrderIsFirstSetOrder) {
  json::object a, b;
  a.set_string("foo", "bar");
  a.set_integer("year", 1066);
  b.set_integer("year", 1066);
  b.set_string("foo", "bar");
  EXPECT_EQ(print(a, false), "{\"foo\": \"bar\", \"year\": 1066}");
  EXPECT_EQ(print(b, false), "{\"year\": 1066, \"foo\": \"bar\"}");
  EXPECT_EQ(json::value::compare(a, b), 0);
  EXPECT_EQ(json::value::compare(b, a), 0);
}

TEST(JsonClone, DeepAndIndependent) {
  // Three levels of nesting make a shallow copy visible, because the printed text and the
  // comparison cover all of them.
  auto obj = nested_example();
  auto copy = obj->clone();
  EXPECT_EQ(print(*copy, true), print(*obj, true));
  EXPECT_EQ(json::value::compare(*obj, *copy), 0);
  // The clone stands alone; its members point into it.
  EXPECT_EQ(copy->get_pointer_token().m_parent, nullptr);
  // clone returns the general value type, hence the cast before a member can be looked up.
  json::value *child = copy->dyn_cast_object()->get("child");
  EXPECT_EQ(child->get_pointer_token().m_parent, copy.get());
  // Changes 42 to 7 in the source only. If the two trees shared members, they would still compare
  // equal.
  obj->set_integer("int", 7);
  EXPECT_NE(json::value::compare(*obj, *copy), 0);

  // Copies after the change, so it is compared with the source's new text, not with the earlier
  // clone.
  auto plain = obj->copy_as_object();
  EXPECT_EQ(print(*plain, false), print(*obj, false));
}

// Pairs of different values, the first ordered before the second or after
// it, but never equal; checked in both directions.
TEST(JsonCompare, Matrix) {
  // Owns all the values, so the raw pointers handed out by add stay valid until the test ends.
  std::vector<std::unique_ptr<json::value>> values;
  auto add = [&](json::value *v) {
    values.emplace_back(v);
    return v;
  };
  json::value *t = add(new json::literal(true));
  json::value *f = add(new json::literal(false));
  json::value *n = add(new json::literal(json::JSON_NULL));
  json::value *s_bar = add(new json::string("bar"));
  json::value *s_foo = add(new json::string("foo"));
  json::value *i42 = add(new json::integer_number(42));
  json::value *i43 = add(new json::integer_number(43));
  json::value *f0 = add(new json::float_number(0.0));
  json::value *f1 = add(new json::float_number(1.0));
  // add returns the general type; the cast restores the type created in the same expression, which
  // is needed to set members.
  auto *empty_obj = static_cast<json::object *>(add(new json::object));
  auto *foo_bar = static_cast<json::object *>(add(new json::object));
  foo_bar->set_string("foo", "bar");
  auto *foo_baz = static_cast<json::object *>(add(new json::object));
  foo_baz->set_string("foo", "baz");
  auto *foo_bar_year = static_cast<json::object *>(add(new json::object));
  foo_bar_year->set_string("foo", "bar");
  foo_bar_year->set_integer("year", 1066);
  auto *empty_arr = static_cast<json::array *>(add(new json::array));
  auto *arr_foo = static_cast<json::array *>(add(new json::array));
  arr_foo->append_string("foo");
  auto *arr_foo_bar = static_cast<json::array *>(add(new json::array));
  arr_foo_bar->append_string("foo");
  arr_foo_bar->append_string("bar");

  // Every value equals itself and its clone.
  for (auto &v : values) {
    // The clone is compared from both sides, because a comparison that looks at only one operand's
    // members could be right in one direction alone.
    EXPECT_EQ(json::value::compare(*v, *v), 0) << print(*v, false);
    auto copy = v->clone();
    EXPECT_EQ(json::value::compare(*v, *copy), 0) << print(*v, false);
    EXPECT_EQ(json::value::compare(*copy, *v), 0) << print(*v, false);
  }

  // The table says only that the two differ, not which comes first. It covers different literals,
  // different kinds of container, a differing member value, and containers that extend a shorter
  // one.
  std::pair<json::value *, json::value *> different[] = {{t, n},
                                                         {f, t},
                                                         {f, n},
                                                         {s_bar, s_foo},
                                                         {i42, i43},
                                                         {f0, f1},
                                                         {foo_bar, empty_obj},
                                                         {foo_bar, foo_baz},
                                                         {foo_bar, foo_bar_year},
                                                         {empty_obj, empty_arr},
                                                         {arr_foo, empty_arr},
                                                         {arr_foo, arr_foo_bar}};
  for (auto [a, b] : different) {
    int a_vs_b = json::value::compare(*a, *b);
    int b_vs_a = json::value::compare(*b, *a);
    EXPECT_NE(a_vs_b, 0) << print(*a, false) << " vs " << print(*b, false);
    EXPECT_NE(b_vs_a, 0) << print(*b, false) << " vs " << print(*a, false);
    // Both results are known to be nonzero, so requiring exactly one to be positive means that
    // swapping the operands must flip the sign.
    EXPECT_NE(a_vs_b > 0, b_vs_a > 0) << print(*a, false) << " vs " << print(*b, false);
  }
}

// Equal content at different addresses must compare as 0, so identity cannot be what decides.
// Containers are checked empty in the loop and again after each pair gets the same member.
TEST(JsonCompare, EqualPairsOfDistinctObjects) {
  json::literal n1(json::JSON_NULL), n2(json::JSON_NULL);
  json::string s1("foo"), s2("foo");
  json::integer_number i1(42), i2(42);
  json::float_number f1(0.0), f2(0.0);
  json::object o1, o2;
  json::array a1, a2;
  std::pair<json::value *, json::value *> equal[] = {{&n1, &n2}, {&s1, &s2}, {&i1, &i2},
                                                     {&f1, &f2}, {&o1, &o2}, {&a1, &a2}};
  for (auto [a, b] : equal) {
    EXPECT_EQ(json::value::compare(*a, *b), 0);
    EXPECT_EQ(json::value::compare(*b, *a), 0);
  }
  o1.set_string("foo", "bar");
  o2.set_string("foo", "bar");
  a1.append_string("foo");
  a2.append_string("foo");
  EXPECT_EQ(json::value::compare(o1, o2), 0);
  EXPECT_EQ(json::value::compare(a1, a2), 0);
}

TEST(JsonCompare, WholeValuesCount) {
  // Integers that agree in their low 32 bits.
  json::integer_number small(1), big(int64_t(1) + (int64_t(1) << 32)),
      negative(1 - (int64_t(1) << 32));
  // big is 4294967297 and negative is -4294967295. Both differ from 1 by exactly 2^32, so a
  // difference cut down to a 32-bit int would be 0 and call them equal.
  EXPECT_LT(json::value::compare(small, big), 0);
  EXPECT_GT(json::value::compare(big, small), 0);
  EXPECT_LT(json::value::compare(negative, small), 0);
  EXPECT_GT(json::value::compare(small, negative), 0);

  // Strings are compared over their stored length, NULs included.
  json::string ab("a\0b", 3), ac("a\0c", 3), a("a");
  // All three strings look like "a" to a C string function. The first two differ at the third
  // byte, and the plain "a" is a prefix of both, so the shorter one sorts first.
  EXPECT_LT(json::value::compare(ab, ac), 0);
  EXPECT_GT(json::value::compare(ac, ab), 0);
  EXPECT_GT(json::value::compare(ab, a), 0);
  EXPECT_LT(json::value::compare(a, ab), 0);

  // Bit patterns: 0.0 and -0.0 differ.
  json::float_number zero(0.0), minus_zero(-0.0);
  // The == operator treats these two as equal, but their sign bits differ. Only the inequality is
  // checked, not which of them comes first.
  EXPECT_NE(json::value::compare(zero, minus_zero), 0);
}

TEST(JsonCompare, ObjectsWithDifferentKeysOrderConsistently) {
  json::object a, b, c;
  a.set_integer("a", 1);
  b.set_integer("b", 1);
  c.set_integer("c", 0);
  EXPECT_LT(json::value::compare(a, b), 0);
  EXPECT_GT(json::value::compare(b, a), 0);
  // c holds the smaller value, 0 against 1, yet sorts after b: when the key sets differ, the keys
  // decide before the values.
  EXPECT_LT(json::value::compare(b, c), 0);
  EXPECT_LT(json::value::compare(a, c), 0);

  // Same keys set in different orders, different values: the result does
  // not depend on which object is asked first.
  json::object x, y;
  x.set_integer("p", 1);
  x.set_integer("q", 2);
  y.set_integer("q", 1);
  y.set_integer("p", 2);
  // Under "p", x has 1 and y has 2, so x is the lesser. Starting from y's first-set key "q" would
  // compare 2 with 1 and give the opposite answer.
  int x_vs_y = json::value::compare(x, y);
  int y_vs_x = json::value::compare(y, x);
  // The values of "p", first in sorted key order, decide.
  EXPECT_LT(x_vs_y, 0);
  EXPECT_NE(x_vs_y > 0, y_vs_x > 0);
}

TEST(JsonPointer, Paths) {
  json::object root;
  // A value without a parent is the root of its tree, and its JSON pointer is the empty string.
  EXPECT_EQ(pointer_text(root), "");
  auto arr = std::make_unique<json::array>();
  for (int i = 0; i < 3; ++i)
    arr->append(std::make_unique<json::integer_number>(i));
  // Both raw pointers are taken before the move. Moving the owning pointer leaves the array and
  // its elements at the same addresses, so they can still be used afterwards.
  json::value *third = (*arr)[2];
  json::array *held = arr.get();
  root.set("a", std::move(arr));
  EXPECT_EQ(pointer_text(*third), "/a/2");
  EXPECT_EQ(pointer_text(*held), "/a");

  json::object *nested = new json::object;
  root.set("a~b/c", nested);
  json::value *leaf = nested->set_string("", "empty key");
  // Inside a path segment "~" is written ~0 and "/" is written ~1, so "a~b/c" becomes a~0b~1c and
  // its slash cannot be taken for a separator.
  EXPECT_EQ(pointer_text(*nested), "/a~0b~1c");
  // An empty key still adds its separator, so the leaf's path ends in a slash and differs from its
  // parent's.
  EXPECT_EQ(pointer_text(*leaf), "/a~0b~1c/");

  json::object other;
  auto list = std::make_unique<json::array>();
  list->append_string("x");
  list->append_string("y");
  // Taken while the list has no parent. The full path printed later shows that it is worked out at
  // the time of the call, not when the element was appended.
  json::value *y = list->operator[](1);
  other.set("a/b", std::move(list));
  EXPECT_EQ(pointer_text(*y), "/a~1b/1");
}

// A member token owns its key text, so a move has to leave the source empty with no parent;
// otherwise both tokens would release the same key.
TEST(JsonPointer, TokensMove) {
  json::object parent;
  json::pointer::token a(parent, "key");
  json::pointer::token b(std::move(a));
  EXPECT_EQ(a.m_kind, json::pointer::token::kind::none);
  EXPECT_EQ(a.m_parent, nullptr);
  EXPECT_EQ(b.m_kind, json::pointer::token::kind::object_member);
  EXPECT_STREQ(b.m_data.m_member, "key");
  // Assigning over a member token releases its key (the sanitizer build
  // would see a leak otherwise).
  b = json::pointer::token(parent, uint64_t(5));
  EXPECT_EQ(b.m_kind, json::pointer::token::kind::array_index);
  EXPECT_EQ(b.m_data.m_index, 5u);
}

std::string read_whole(FILE *f) {
  std::string text;
  // The stream was just written, and C requires a reposition between writing and reading, so the
  // rewind does more than return to the start.
  rewind(f);
  // An int, not a char, so that a 0xff byte stays distinct from EOF.
  int c;
  while ((c = fgetc(f)) != EOF)
    text += char(c);
  return text;
}

TEST(JsonDump, ToStream) {
  auto obj = nested_example();
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  obj->dump_to_stream(f, false);
  // The comparison is exact, so dump_to_stream must not add a newline. dump_to_stderr, checked
  // below, does end its output with one.
  EXPECT_EQ(read_whole(f), print(*obj, false));
  fclose(f);

  testing::internal::CaptureStderr();
  json::array().dump_to_stderr();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[]\n");
}

// The written text must parse as JSON, whatever bytes the strings hold.
bool python_parses(const std::string &text) {
  // mkstemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char name[] = "/tmp/json-test-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0)
    return false;
  FILE *f = fdopen(fd, "w");
  fputs(text.c_str(), f);
  // Closing flushes the buffered text, so it must come before the command that reads the file by
  // name.
  fclose(f);
  // WOX_PYTHON has to expand to a string literal, since it is joined to the next one by adjacency.
  // The parser's own output is discarded; only the exit status counts.
  std::string command = std::string(WOX_PYTHON " -m json.tool ") + name + " >/dev/null 2>&1";
  int status = system(command.c_str());
  remove(name);
  return status == 0;
}

TEST(JsonDump, OutputParsesAsJson) {
  // The harness rejects what it must.
  ASSERT_FALSE(python_parses("{\"a\": \"\x01\"}"));

  json::object obj;
  // Starts with byte 0, so the value is built from a pointer and a size; as a C string it would be
  // empty.
  std::string every_control_byte;
  for (int c = 0; c < 0x20; ++c)
    every_control_byte += char(c);
  obj.set("controls", new json::string(every_control_byte.data(), every_control_byte.size()));
  obj.set_string("quotes", "\"\\/");
  obj.set_float("nan", std::numeric_limits<double>::quiet_NaN());
  obj.set_float("inf", std::numeric_limits<double>::infinity());
  obj.set_float("-inf", -std::numeric_limits<double>::infinity());
  // Prints in exponent form, which the parser must accept as a JSON number.
  obj.set_float("small", 1e-300);
  obj.set_string("\x01key\x1f", "v");
  auto arr = std::make_unique<json::array>();
  arr->append(new json::literal(json::JSON_NULL));
  arr->append(new json::float_number(std::numeric_limits<double>::quiet_NaN()));
  obj.set("arr", std::move(arr));
  // Both layouts are parsed, because line breaks and indents are written only in the formatted
  // one.
  EXPECT_TRUE(python_parses(print(obj, false))) << print(obj, false);
  EXPECT_TRUE(python_parses(print(obj, true))) << print(obj, true);
}

// Each death check runs its statement in a child process, so obj and arr stay usable here. The
// second argument is a pattern that the child's error output must match, in these cases the name
// of the method that refused the null. The casts on nullptr choose the overload that takes a raw
// value pointer.
TEST(JsonDeathTest, Misuse) {
  json::object obj;
  EXPECT_DEATH(obj.set(nullptr, new json::literal(true)), "set");
  EXPECT_DEATH(obj.set("key", (json::value *)nullptr), "set");
  EXPECT_DEATH(obj.get(nullptr), "get");
  json::array arr;
  EXPECT_DEATH(arr.append((json::value *)nullptr), "append");
  EXPECT_DEATH(arr.append_string(nullptr), "append_string");
  EXPECT_DEATH(json::string(nullptr), "string");
}

} // namespace
