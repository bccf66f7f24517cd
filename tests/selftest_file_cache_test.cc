// Temporary files of the self-tests make the source file cache forget them.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/file-cache.h"
#include "selftest.h"

namespace {

const selftest::selftest_location here{"foo.c", 42, "bar"};

TEST(SelftestFileCache, DeletedFileIsEvicted) {
  file_cache cache;
  std::string name;
  {
    selftest::written_temp_file file(here, ".c", "int x;\nint y;\n", &cache);
    name = file.get_filename();
    char_span line = cache.read_source_line(file.get_filename(), 2);
    ASSERT_TRUE(line);
    EXPECT_EQ(std::string(line.get_buffer(), line.length()), "int y;");
    EXPECT_NE(cache.lookup_file(name.c_str()), nullptr);
  }
  EXPECT_EQ(cache.lookup_file(name.c_str()), nullptr);

  // Without a cache nothing is asked of one.
  {
    selftest::named_temp_file file(here, ".c", nullptr);
    cache.read_whole_file(file.get_filename());
    name = file.get_filename();
  }
  EXPECT_NE(cache.lookup_file(name.c_str()), nullptr);
}

} // namespace
