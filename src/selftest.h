// The framework shared by the built-in self-tests: checks that count passes
// and end the process at the first failure with its location, string and
// JSON shape checks, temporary files that delete themselves, and reading and
// locating test data files. The check macros (ASSERT_TRUE, ...) live in
// selftest-checks.h, so that this header can sit beside other test
// frameworks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace json {
class value;
class object;
class array;
class string;
} // namespace json

namespace xml {
class node;
}

namespace selftest {

// Where a check is written.
struct selftest_location {
  const char *m_file;
  int m_line;
  const char *m_function;
};

#define SELFTEST_LOCATION (::selftest::selftest_location{__FILE__, __LINE__, __func__})

// Passed checks so far; only grows.
extern int selftest_pass_count;
// The directory of the test data files, null until set.
extern const char *path_to_selftest_files;

void record_pass(const selftest_location &loc, const char *description);
// Prints "FILE:LINE: FUNCTION: FAIL: DESCRIPTION" and ends the process as an
// internal error.
[[noreturn]] void fail(const selftest_location &loc, const char *description);
[[noreturn]] void fail_formatted(const selftest_location &loc, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// ASSERT_STREQ: on a mismatch the two texts are also shown as a unified
// diff on standard output.
void check_strings_equal(const selftest_location &loc, const char *description1,
                         const char *description2, const char *value1, const char *value2);
void check_string_contains(const selftest_location &loc, const char *haystack_description,
                           const char *needle_description, const char *haystack,
                           const char *needle);
void check_string_startswith(const selftest_location &loc, const char *str_description,
                             const char *prefix_description, const char *str, const char *prefix);

// JSON shapes: each fails unless the value or property has the kind named,
// and returns it.
json::object *require_json_object(const selftest_location &loc, json::value *value);
json::value *require_json_property(const selftest_location &loc, json::value *value,
                                   const char *name);
json::object *require_json_object_property(const selftest_location &loc, json::value *value,
                                           const char *name);
json::array *require_json_array_property(const selftest_location &loc, json::value *value,
                                         const char *name);
json::string *require_json_string_property(const selftest_location &loc, json::value *value,
                                           const char *name);
void check_json_integer_property(const selftest_location &loc, json::value *value, const char *name,
                                 int64_t expected_value);
void check_json_string_value(const selftest_location &loc, json::value *value,
                             const char *expected_value);
void check_json_string_property(const selftest_location &loc, json::value *value, const char *name,
                                const char *expected_value);

// ASSERT_JSON_EQ: the trees compare equal in both directions.
void check_json_equal(const selftest_location &loc, const char *name, const json::value &a,
                      const json::value &b);
// ASSERT_JSON_NE: non-zero in both directions, with opposite signs.
void check_json_not_equal(const selftest_location &loc, const char *name, const json::value &a,
                          const json::value &b);

// The node written indented from depth 0 must be exactly EXPECTED.
void check_xml_print(const selftest_location &loc, const xml::node &node, const char *expected);

// A new empty file in the temporary directory, deleted with the object.
// Given a file cache (the source file cache of the diagnostics), the cache
// forgets the file when it is deleted, so that a later file of the same
// name is read afresh. The cache's type is a template parameter so that
// this library does not depend on the one holding the cache.
class named_temp_file {
public:
  named_temp_file(const selftest_location &loc, const char *suffix);
  named_temp_file(const selftest_location &loc, const char *suffix, std::nullptr_t)
      : named_temp_file(loc, suffix) {}
  template <typename Cache>
  named_temp_file(const selftest_location &loc, const char *suffix, Cache *cache)
      : named_temp_file(loc, suffix) {
    set_file_cache(cache);
  }
  ~named_temp_file();
  named_temp_file(const named_temp_file &) = delete;
  named_temp_file &operator=(const named_temp_file &) = delete;

  const char *get_filename() const { return m_filename; }

protected:
  template <typename Cache> void set_file_cache(Cache *cache) {
    if (!cache)
      return;
    m_file_cache = cache;
    m_evict = [](void *c, const char *path) { static_cast<Cache *>(c)->forcibly_evict_file(path); };
  }

private:
  char *m_filename;
  void *m_file_cache = nullptr;
  void (*m_evict)(void *cache, const char *path) = nullptr;
};

// A temporary file holding the given text or bytes.
class written_temp_file : public named_temp_file {
public:
  written_temp_file(const selftest_location &loc, const char *suffix, const char *content);
  written_temp_file(const selftest_location &loc, const char *suffix, const char *content,
                    std::nullptr_t)
      : written_temp_file(loc, suffix, content) {}
  template <typename Cache>
  written_temp_file(const selftest_location &loc, const char *suffix, const char *content,
                    Cache *cache)
      : written_temp_file(loc, suffix, content) {
    set_file_cache(cache);
  }
  written_temp_file(const selftest_location &loc, const char *suffix, const char *bytes,
                    size_t count);
};

// The whole file as a new NUL-terminated heap text; the caller frees it.
char *read_file(const selftest_location &loc, const char *path);
// path_to_selftest_files + "/" + NAME, as a new heap text.
char *locate_file(const char *name);

// Sets the quote marks of messages to "`" and "'" for its lifetime.
class auto_ascii_quotes {
public:
  auto_ascii_quotes();
  ~auto_ascii_quotes();
  auto_ascii_quotes(const auto_ascii_quotes &) = delete;
  auto_ascii_quotes &operator=(const auto_ascii_quotes &) = delete;

private:
  const char *m_saved_open_quote;
  const char *m_saved_close_quote;
};

// Reports the pass count and the CPU time of a run.
class selftest_runner {
public:
  explicit selftest_runner(const char *name);
  void finish();

private:
  const char *m_name;
  int64_t m_start_time;
};

} // namespace selftest
