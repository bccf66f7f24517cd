// The warning settings a client's option record shares with the options
// block, copied one option at a time into the block and all at once back.

#include "libpreproc/include/preproc.h"

#include "options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Each warning value is carried in both directions between the option record and the
// preprocessor's block. One test writes a row's variable in the record and copies that single
// option into the block; the other fills the block and copies everything back at once. Options are
// found by spelling: code_of turns the text into an index in option_table, and variable_of follows
// that row's offset to an int in the record. The block's side is reached by field name.
struct shared_warning {
  const char *option;
  const char *field;
  int value; // a value that differs from both sides' defaults
};

// Both tests walk this table, so a new row is covered in both directions. Fields must not repeat:
// AllAtOnceIntoTheRecord writes them all before reading any back, and a second value would
// overwrite the first.
const shared_warning shared_warnings[] = {
    {"-Wbuiltin-macro-redefined", "warn_builtin_macro_redefined", 0},
    {"-Wcomment", "warn_comments", 1},
    {"-Wc++11-compat", "cxx11_compat", 1},
    {"-Wc11-c23-compat", "c11_c23_compat", 1},
    {"-Wc23-c2y-compat", "c23_c2y_compat", 0},
    {"-Wc90-c99-compat", "c90_c99_compat", 1},
    {"-Wdate-time", "warn_unreproducible_macros", 1},
    {"-Wdeprecated", "warn_deprecated", 0},
    {"-Wexpansion-to-defined", "warn_defined_in_expansion", 1},
    {"-Wheader-guard", "warn_header_guard", 1},
    {"-Winvalid-pch", "warn_invalid_pch", 1},
    {"-Wliteral-suffix", "warn_literal_suffix", 0},
    {"-Wlong-long", "warn_long_long", 1},
    {"-Wmultichar", "warn_multichar", 0},
    {"-Wnormalized=", "warn_normalize", 3},
    {"-Wtraditional", "warn_traditional", 1},
    {"-Wtrigraphs", "warn_trigraphs", 0},
    {"-Wundef", "warn_undefined_in_if", 1},
    {"-Wunused-macros", "warn_unused_macros", 1},
    {"-Wvariadic-macros", "warn_variadic_macros", 0},
    {"-Wendif-labels", "warn_else_endif_tokens", 0},
    {"-Wbidi-chars=", "bidi_checks", 6},
    {"-Winvalid-utf8", "invalid_utf8", 2},
    {"-Wkeyword-macro", "warn_keyword_macros", 1},
    {"-Wleading-whitespace=", "leading_whitespace_check", 3},
    {"-Wtrailing-whitespace=", "trailing_whitespace_check", 2},
    {"-Wimplicit-fallthrough=", "fallthrough_comment_level", 5},
};

// OPTION_COUNT stands for "not found" and is one past the last valid index, so it must not be used
// to index option_table.
std::size_t code_of(const char *text) {
  for (std::size_t code = 0; code < OPTION_COUNT; code++)
    if (std::strcmp(option_table[code].option_text, text) == 0)
      return code;
  return OPTION_COUNT;
}

// The offset is in bytes, hence the char pointer. Valid only for rows whose variable is an int.
int &variable_of(option_values &values, std::size_t code) {
  return *reinterpret_cast<int *>(reinterpret_cast<char *>(&values) +
                                  option_table[code].variable_offset);
}

// The stream must be closed before text and size are read, and the buffer it leaves belongs to the
// caller. The name must be a known field, since the lookup is dereferenced.
std::string field_text(const cpp_option_block &block, const char *name) {
  char *text = nullptr;
  std::size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  cpp_print_option_field(out, &block, *cpp_find_option_field(name));
  std::fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}

TEST(warning_options, OneAtATimeIntoTheBlock) {
  auto values = std::make_unique<option_values>();
  cpp_option_block block = {};
  for (const shared_warning &w : shared_warnings) {
    SCOPED_TRACE(w.option);
    const std::size_t code = code_of(w.option);
    ASSERT_LT(code, std::size_t(OPTION_COUNT));
    ASSERT_NE(cpp_find_option_field(w.field), nullptr);
    variable_of(*values, code) = w.value;
    // The block is not reset between rows, so a copy that disturbs a field set by an earlier row
    // shows up too.
    cpp_option_block before = block;
    cpp_set_warning_from_option(values.get(), &block, code);
    EXPECT_EQ(field_text(block, w.field), std::to_string(w.value));
    // Nothing else moved.
    cpp_set_option_field(&before, *cpp_find_option_field(w.field), std::to_string(w.value).c_str());
    EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0);
  }
  cpp_option_block before = block;
  // Neither option has a row in the table, so copying them must leave the block unchanged.
  cpp_set_warning_from_option(values.get(), &block, code_of("-Wall"));
  cpp_set_warning_from_option(values.get(), &block, code_of("-Wcpp"));
  EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0);
}

TEST(warning_options, AllAtOnceIntoTheRecord) {
  auto values = std::make_unique<option_values>();
  cpp_option_block block = {};
  for (const shared_warning &w : shared_warnings)
    ASSERT_TRUE(cpp_set_option_field(&block, *cpp_find_option_field(w.field),
                                     std::to_string(w.value).c_str()));
  cpp_copy_warnings_to_options(values.get(), &block);
  for (const shared_warning &w : shared_warnings)
    EXPECT_EQ(variable_of(*values, code_of(w.option)), w.value) << w.option;
}

} // namespace
