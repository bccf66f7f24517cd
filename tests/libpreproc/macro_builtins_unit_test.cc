// Built-in macro state that no probe run reaches: the counter's limit, the
// reader's time stamp, timestamp texts of years the clock is far from, and
// string quoting.

#include "reader-fixture.h"

#include "libpreproc/macro-internal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

class macro_builtins_test : public reader_fixture {
protected:
  // The spellings of the expanded tokens of TEXT, read as the main file
  // t.c, one blank between them.
  std::string expand(const std::string &text) {
    install_builtins(true);
    cpp_setup_conversions(reader);
    push_text(text, "t.c", LC_RENAME);
    std::string out;
    for (const cpp_token *token; (token = cpp_next_token_no_padding(reader))->type != CPP_EOF;)
      out += std::string(out.empty() ? "" : " ") +
             reinterpret_cast<const char *>(cpp_token_text(reader, *token));
    return out;
  }
};

TEST_F(macro_builtins_test, CounterPastItsLimitStillCounts) {
  cpp_set_counter_value(reader, 0x7fffffff);
  EXPECT_EQ(expand("__COUNTER__ __COUNTER__ __COUNTER__"), "2147483647 2147483648 2147483649");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].level, CPP_DL_ERROR);
  EXPECT_EQ(diagnostics[0].message, "'__COUNTER__' expanded more than 2147483648 times");
  EXPECT_EQ(cpp_counter_value(reader), 0x80000002u);
}

const char *rewrite(const char *name) {
  return std::strcmp(name, "t.c") == 0 ? "src/\"new\".c" : name;
}

// The client may rewrite the names __FILE__ and __FILE_NAME__ show; the
// rewritten name is quoted like any other.
TEST_F(macro_builtins_test, ClientRewritesFileNames) {
  cpp_reader_callbacks(reader)->rewrite_file_name = rewrite;
  EXPECT_EQ(expand("__FILE__ __FILE_NAME__"), "\"src/\\\"new\\\".c\" \"src/\\\"new\\\".c\"");
  EXPECT_TRUE(diagnostics.empty());
}

std::time_t fixed_epoch(cpp_preprocessor *) {
  return 1234567890;
}

TEST_F(macro_builtins_test, TimeStampIsTakenOnce) {
  std::time_t first = 0, again = 0;
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(cpp_get_time(reader, &first), CPP_TIME_DYNAMIC);
  EXPECT_GE(first, before);
  EXPECT_LE(first, std::time(nullptr));
  // A callback installed later changes nothing: the stamp is the reader's.
  cpp_reader_callbacks(reader)->source_date_epoch = fixed_epoch;
  EXPECT_EQ(cpp_get_time(reader, &again), CPP_TIME_DYNAMIC);
  EXPECT_EQ(again, first);

  remake(lang_zebc17);
  cpp_reader_callbacks(reader)->source_date_epoch = fixed_epoch;
  EXPECT_EQ(cpp_get_time(reader, &first), CPP_TIME_FIXED);
  EXPECT_EQ(first, 1234567890);
}

// The timestamp text is sized by its year: five digits and the largest
// year a broken-down time holds are written whole.
TEST_F(macro_builtins_test, TimestampTextOfAnyYear) {
  std::tm parts{};
  parts.tm_wday = 6;
  parts.tm_mon = 11;
  parts.tm_mday = 31;
  parts.tm_hour = 23;
  parts.tm_min = 59;
  parts.tm_sec = 60;
  const struct {
    int tm_year;
    const char *text;
  } cases[] = {
      {70, "\"Sat Dec 31 23:59:60 1970\""},
      {8100, "\"Sat Dec 31 23:59:60 10000\""},
      {INT_MAX, "\"Sat Dec 31 23:59:60 2147485547\""},
      {-1900, "\"Sat Dec 31 23:59:60 0\""},
  };
  for (const auto &c : cases) {
    parts.tm_year = c.tm_year;
    EXPECT_STREQ(reinterpret_cast<const char *>(_cpp_format_timestamp(reader, parts)), c.text);
  }
}

TEST(cpp_quote_text, EscapesQuotesBackslashesAndNewlines) {
  const struct {
    const char *text, *quoted;
  } cases[] = {
      {"", ""},
      {"plain/name.h", "plain/name.h"},
      {"a\"b\\c\nd", "a\\\"b\\\\c\\nd"},
      {"\\\\\"\"", "\\\\\\\\\\\"\\\""},
  };
  for (const auto &c : cases) {
    const std::size_t length = std::strlen(c.text);
    std::string out(2 * length, '?');
    auto *start = reinterpret_cast<unsigned char *>(out.data());
    unsigned char *end =
        cpp_quote_text(start, reinterpret_cast<const unsigned char *>(c.text), length);
    out.resize(std::size_t(end - start));
    EXPECT_EQ(out, c.quoted) << c.text;
  }
}

// The standard names a C++ program must not undefine, by language, and
// the hosted macro's value.
TEST_F(macro_builtins_test, StandardNamesMarkedByLanguage) {
  const struct {
    std::int32_t language;
    bool hosted;
    bool mb_might_neq_wc;
    bool strict_pointer_safety;
  } rows[] = {
      {lang_stdc17, false, false, false},  {lang_cxx98, true, false, false},
      {lang_zebcxx11, false, true, true},  {lang_cxx20, true, true, true},
      {lang_zebcxx23, false, true, false}, {lang_cxx_next, true, true, false},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(cpp_languages[r.language].name);
    remake(r.language);
    diagnostics.clear();
    install_builtins(r.hosted);
    EXPECT_EQ((node("__STDC_MB_MIGHT_NEQ_WC__")->bits & NODE_WARN) != 0, r.mb_might_neq_wc);
    EXPECT_EQ((node("__STDCPP_STRICT_POINTER_SAFETY__")->bits & NODE_WARN) != 0,
              r.strict_pointer_safety);
    EXPECT_STREQ(
        reinterpret_cast<const char *>(cpp_macro_definition(reader, node("__STDC_HOSTED__"))),
        r.hosted ? "__STDC_HOSTED__ 1" : "__STDC_HOSTED__ 0");
    push_text("#undef __STDC_MB_MIGHT_NEQ_WC__\n#undef __STDCPP_STRICT_POINTER_SAFETY__\n", "t.c",
              LC_RENAME);
    while (cpp_next_token(reader)->type != CPP_EOF) {
    }
    std::string warned;
    for (const recorded_diagnostic &d : diagnostics)
      warned += std::to_string(d.level) + " " + d.message + "\n";
    EXPECT_EQ(
        warned,
        std::string(r.mb_might_neq_wc ? "0 undefining '__STDC_MB_MIGHT_NEQ_WC__'\n" : "") +
            (r.strict_pointer_safety ? "0 undefining '__STDCPP_STRICT_POINTER_SAFETY__'\n" : ""));
  }
}

} // namespace
