/*
 * Runs each table row's dump call against an in-memory stream and compares the exact text,
 * indentation and newline included.
 */
#include "dump-helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

std::string written(const std::function<void(FILE *)> &write) {
  char *text = nullptr;
  size_t length = 0;
  FILE *stream = open_memstream(&text, &length);
  write(stream);
  // Closing flushes the stream and settles text and length, so neither is read earlier; the buffer
  // outlives the stream and must be freed.
  std::fclose(stream);
  std::string result(text, length);
  std::free(text);
  return result;
}

TEST(DumpHelpersTest, Lines) {
  struct row {
    std::function<void(FILE *)> write;
    const char *expected;
  };
  // The large values catch narrowing: -5000000000 needs more than 32 bits, and 4294967295 would
  // print as -1 through a signed 32-bit conversion.
  const row rows[] = {
      {[](FILE *f) { dump_indent(f, 0); }, ""},
      {[](FILE *f) { dump_indent(f, 3); }, "   "},
      {[](FILE *f) { dump_heading(f, 2, "sinks"); }, "  sinks:\n"},
      {[](FILE *f) { dump_string_field(f, 1, "name", "value"); }, " name: value\n"},
      {[](FILE *f) { dump_bool_field(f, 4, "flag", false); }, "    flag: false\n"},
      {[](FILE *f) { dump_bool_field(f, 0, "flag", true); }, "flag: true\n"},
      {[](FILE *f) { dump_long_field(f, 2, "n", -5000000000); }, "  n: -5000000000\n"},
      {[](FILE *f) { dump_int_field(f, 2, "i", -7); }, "  i: -7\n"},
      {[](FILE *f) { dump_unsigned_field(f, 2, "u", 4294967295u); }, "  u: 4294967295\n"},
      {[](FILE *f) { dump_none_line(f, 2); }, "  (none)\n"},
  };
  // A mismatch does not stop the later rows.
  for (const row &r : rows)
    EXPECT_EQ(written(r.write), r.expected);
}

} // namespace
