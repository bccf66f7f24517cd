// Reading a whole source file as UTF-8.

#include "libpreproc/converted-source-fallback.h"

#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Returns the converted text and sets SKIPPED to the distance from the allocation to the text,
// which is the length of a dropped mark. On failure SKIPPED is left unset and there must be
// nothing to free.
std::string read_as(const std::string &path, const char *charset, std::size_t *skipped) {
  cpp_converted_source cs = cpp_read_converted_source(path.c_str(), charset);
  if (!cs.data) {
    EXPECT_EQ(cs.to_free, nullptr);
    EXPECT_EQ(cs.len, 0u);
    return "<none>";
  }
  *skipped = std::size_t(cs.data - cs.to_free);
  // The text is copied before the buffer goes, and the free takes to_free because data may point
  // past the start of the allocation.
  std::string text(cs.data, cs.len);
  free(cs.to_free);
  return text;
}

TEST(converted_source, ByteOrderMarkLength) {
  const unsigned char bom[] = {0xef, 0xbb, 0xbf, 'x'};
  EXPECT_EQ(cpp_utf8_bom_length(bom, 4), 3);
  EXPECT_EQ(cpp_utf8_bom_length(bom, 3), 3);
  // Two bytes of a mark are not a mark, even though the third follows in the array: the length
  // given must be respected.
  EXPECT_EQ(cpp_utf8_bom_length(bom, 2), 0);
  const unsigned char other[] = {0xef, 0xbb, 0xbe, 'x'};
  EXPECT_EQ(cpp_utf8_bom_length(other, 4), 0);
}

TEST(converted_source, ReadsAndConverts) {
  scratch_directory dir;
  std::size_t skipped = 99;
  EXPECT_EQ(read_as(dir.write("a.c", "\xef\xbb\xbfint;\n"), "UTF-8", &skipped), "int;\n");
  EXPECT_EQ(skipped, 3u);
  EXPECT_EQ(read_as(dir.write("b.c", "caf\xe9\n"), "ISO-8859-1", &skipped), "caf\xc3\xa9\n");
  EXPECT_EQ(skipped, 0u);
  // A byte order mark that the conversion produces is dropped as well.
  EXPECT_EQ(read_as(dir.write("c.c", std::string("\xff\xfex\0\n\0", 6)), "UTF-16LE", &skipped),
            "x\n");
  // The mark is two bytes in the UTF-16 input but three once converted, and the converted form is
  // what gets skipped.
  EXPECT_EQ(skipped, 3u);
  EXPECT_EQ(read_as(dir.write("empty.c", ""), "UTF-8", &skipped), "");
  std::string big(100000, 'q');
  EXPECT_EQ(read_as(dir.write("big.c", big), "ISO-8859-1", &skipped), big);
}

TEST(converted_source, FailuresGiveNothing) {
  scratch_directory dir;
  std::size_t skipped;
  EXPECT_EQ(read_as(dir / "missing.c", "UTF-8", &skipped), "<none>");
  EXPECT_EQ(read_as(dir.write("a.c", "x\n"), "NO-SUCH-CHARSET", &skipped), "<none>");
  // An odd number of bytes is not UTF-16.
  EXPECT_EQ(read_as(dir.write("odd.c", "abc"), "UTF-16LE", &skipped), "<none>");
  EXPECT_EQ(read_as(dir.path().string(), "UTF-8", &skipped), "<none>");
}

} // namespace
