// Self-test checks over JSON trees: shapes of values and properties, and
// equality of whole trees in both directions.
#include <cstdio>

#include "json.h"
#include "selftest-checks.h"

namespace selftest {

// Checks JSON trees by narrowing a json::value step by step and by comparing whole trees. The
// require_ functions build on one another: a value is shown to be a non-null object, then the
// named property to be present, then its kind to match, and only then is it cast. A failed step
// ends the process, so callers can use the result without testing it.
json::object *require_json_object(const selftest_location &loc, json::value *value) {
  ASSERT_NE_AT(loc, value, nullptr);
  SELFTEST_CHECK_AT(loc, value->get_kind() == json::JSON_OBJECT,
                    "ASSERT_EQ (value->get_kind (), json::JSON_OBJECT)");
  return static_cast<json::object *>(value);
}

json::value *require_json_property(const selftest_location &loc, json::value *value,
                                   const char *name) {
  json::object *obj = require_json_object(loc, value);
  json::value *property_value = obj->get(name);
  ASSERT_NE_AT(loc, property_value, nullptr);
  return property_value;
}

namespace {

// The kind check has to precede the callers' static_cast, which tests nothing at run time.
// DESCRIPTION comes from the caller because text made here would name the parameter, not the
// constant expected.
json::value *require_property_of_kind(const selftest_location &loc, json::value *value,
                                      const char *name, json::kind kind, const char *description) {
  json::value *property_value = require_json_property(loc, value, name);
  SELFTEST_CHECK_AT(loc, property_value->get_kind() == kind, description);
  return property_value;
}

} // namespace

json::object *require_json_object_property(const selftest_location &loc, json::value *value,
                                           const char *name) {
  return static_cast<json::object *>(
      require_property_of_kind(loc, value, name, json::JSON_OBJECT,
                               "ASSERT_EQ (property_value->get_kind (), json::JSON_OBJECT)"));
}

json::array *require_json_array_property(const selftest_location &loc, json::value *value,
                                         const char *name) {
  return static_cast<json::array *>(
      require_property_of_kind(loc, value, name, json::JSON_ARRAY,
                               "ASSERT_EQ (property_value->get_kind (), json::JSON_ARRAY)"));
}

json::string *require_json_string_property(const selftest_location &loc, json::value *value,
                                           const char *name) {
  return static_cast<json::string *>(
      require_property_of_kind(loc, value, name, json::JSON_STRING,
                               "ASSERT_EQ (property_value->get_kind (), json::JSON_STRING)"));
}

// Success adds five passes to the count: two for the enclosing object, one each for the property's
// presence, its kind and its value.
void check_json_integer_property(const selftest_location &loc, json::value *value, const char *name,
                                 int64_t expected_value) {
  json::value *property_value =
      require_property_of_kind(loc, value, name, json::JSON_INTEGER,
                               "ASSERT_EQ (property_value->get_kind (), json::JSON_INTEGER)");
  int64_t actual_value = static_cast<json::integer_number *>(property_value)->get();
  ASSERT_EQ_AT(loc, expected_value, actual_value);
}

// VALUE must not be null, as it is dereferenced at once; check_json_string_property meets this
// through require_json_property, which rejects null.
void check_json_string_value(const selftest_location &loc, json::value *value,
                             const char *expected_value) {
  SELFTEST_CHECK_AT(loc, value->get_kind() == json::JSON_STRING,
                    "ASSERT_EQ (value->get_kind (), json::JSON_STRING)");
  json::string *str = static_cast<json::string *>(value);
  check_strings_equal(loc, "expected_value", "str->get_string ()", expected_value,
                      str->get_string());
}

void check_json_string_property(const selftest_location &loc, json::value *value, const char *name,
                                const char *expected_value) {
  check_json_string_value(loc, require_json_property(loc, value, name), expected_value);
}

namespace {

// The trees are dumped first because fail_formatted does not return.
[[noreturn]] void fail_json_comparison(const selftest_location &loc, const char *name,
                                       const json::value &a, const json::value &b,
                                       const char *expectation, int got) {
  fputs("val_a: ", stderr);
  a.dump_to_stream(stderr, true);
  fputc('\n', stderr);
  fputs("val_b: ", stderr);
  b.dump_to_stream(stderr, true);
  fputc('\n', stderr);
  fail_formatted(loc, "%s: failed JSON comparison: expected: %s got: %i\n", name, expectation, got);
}

} // namespace

void check_json_equal(const selftest_location &loc, const char *name, const json::value &a,
                      const json::value &b) {
  int a_vs_b = json::value::compare(a, b);
  if (a_vs_b != 0)
    fail_json_comparison(loc, name, a, b, "0", a_vs_b);
  // A compare that is not symmetric is caught here. The trees are still dumped in the order a, b,
  // though the result reported is that of b against a.
  int b_vs_a = json::value::compare(b, a);
  if (b_vs_a != 0)
    fail_json_comparison(loc, name, a, b, "0", b_vs_a);
  record_pass(loc, name);
}

void check_json_not_equal(const selftest_location &loc, const char *name, const json::value &a,
                          const json::value &b) {
  int a_vs_b = json::value::compare(a, b);
  if (a_vs_b == 0)
    fail_json_comparison(loc, name, a, b, "non-zero", a_vs_b);
  int b_vs_a = json::value::compare(b, a);
  ASSERT_NE_AT(loc, b_vs_a, 0);
  // Both results are non-zero by now, so > 0 gives the sign: 1 and -1 yield true and false and
  // pass, while 1 and 1, or -1 and -1, agree and fail. The 1 reported is a fixed value, not a
  // compare result.
  if ((a_vs_b > 0) == (b_vs_a > 0))
    fail_json_comparison(loc, name, a, b, "opposite signs", 1);
  record_pass(loc, name);
}

} // namespace selftest
