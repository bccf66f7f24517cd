// The reading core of the file layer with a reader to report to.

#include "libpreproc/files-read.h"

#include "../portability/scratch-directory.h"
#include "reader-fixture.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads files through _cpp_read_file_contents and checks both the bytes handed back and the
// diagnostics recorded. The helper opens and closes the descriptor itself, so a test supplies a
// path and a charset. After a successful read the test frees contents.start, not contents.data,
// which can point past a byte order mark.
class files_read_test : public reader_fixture {
protected:
  bool read(const std::string &path, const char *charset, cpp_file_contents *out) {
    int descriptor = open(path.c_str(), O_RDONLY);
    EXPECT_GE(descriptor, 0);
    bool ok = _cpp_read_file_contents(reader, descriptor, path.c_str(), 0, charset, out);
    close(descriptor);
    return ok;
  }
  scratch_directory dir;
};

TEST_F(files_read_test, RegularFile) {
  cpp_file_contents contents;
  ASSERT_TRUE(read(dir.write("a.c", "\xef\xbb\xbf#x\r"), "UTF-8", &contents));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(contents.data), contents.length), "#x\r");
  EXPECT_EQ(contents.data - contents.start, 3);
  // The byte just past the text is readable and is '\r', even though this text already ends in
  // one.
  EXPECT_EQ(contents.data[contents.length], '\r');
  EXPECT_TRUE(diagnostics.empty());
  free(contents.start);
}

TEST_F(files_read_test, ProblemsGoToTheReader) {
  cpp_file_contents contents;
  // A directory can be opened read-only, so the failure comes from reading it.
  EXPECT_FALSE(read(dir.path().string(), "UTF-8", &contents));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].level, CPP_DL_ERROR);
  EXPECT_EQ(diagnostics[0].message, dir.path().string() + ": " + errno_message(EISDIR));

  // A conversion failure is reported and what was converted is kept.
  diagnostics.clear();
  // The bytes 78 00 make one x; the lone 79 is half a UTF-16 unit and cannot be converted.
  ASSERT_TRUE(read(dir.write("odd.c", std::string("x\0y", 3)), "UTF-16LE", &contents));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(contents.data), contents.length), "x");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "failure to convert UTF-16LE to UTF-8");
  free(contents.start);
}

} // namespace
