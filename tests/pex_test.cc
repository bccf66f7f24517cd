/*
 * Checks whole-stream reading, stream ownership and child-process pipelines against real files,
 * descriptors and processes. A scratch directory supplies the files. The ownership test reads
 * through a wrapper and then looks at both streams after the wrappers have gone. The pipeline test
 * goes in order: fill the input file, run the child, read its output, then ask for its status.
 */
#include "pex.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "portability/scratch-directory.h"

namespace {

std::string bytes_of(const std::vector<char> &buffer) {
  return std::string(buffer.data(), buffer.size());
}

TEST(ReadAllOfFile, EmptyAndLongStreams) {
  scratch_directory dir;
  std::string long_text;
  // The numbers 0 to 2221 with their commas make 20 + 270 + 3600 + 6110 = 10000 characters.
  for (int i = 0; long_text.size() < 10000; i++)
    long_text += std::to_string(i) + ",";
  long_text.resize(10000);
  for (const std::string &contents : {std::string(), std::string("x"), long_text}) {
    FILE *stream = fopen(dir.write("in", contents).c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<std::vector<char>> read = read_all_of_file(stream);
    fclose(stream);
    ASSERT_NE(read, nullptr) << contents.size();
    EXPECT_EQ(bytes_of(*read), contents);
  }
}

TEST(ReadAllOfFile, ReadErrorGivesNull) {
  scratch_directory dir;
  // Reading a stream opened only for writing fails before its end.
  FILE *stream = fopen(dir.write("out", "data").c_str(), "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(read_all_of_file(stream), nullptr);
  fclose(stream);
}

TEST(FileWrapper, OwnedStreamsAreClosedBorrowedOnesNot) {
  scratch_directory dir;
  const std::string path = dir.write("f", "abc");
  FILE *owned = fopen(path.c_str(), "rb");
  FILE *borrowed = fopen(path.c_str(), "rb");
  ASSERT_TRUE(owned && borrowed);
  // Taken while the stream is open, because fileno must not be called on a closed one.
  const int owned_fd = fileno(owned);
  {
    file_wrapper a(owned, file_wrapper::ownership::owned);
    file_wrapper b(borrowed, file_wrapper::ownership::borrowed);
    std::unique_ptr<std::vector<char>> text = a.read_all();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(bytes_of(*text), "abc");
    // A borrowed null stream must survive destruction; an owned one aborts, as the death test
    // below expects.
    file_wrapper none(nullptr, file_wrapper::ownership::borrowed);
  }
  // F_GETFD fails on a closed descriptor. Nothing may open a file in between, or the number could
  // be in use again.
  EXPECT_EQ(fcntl(owned_fd, F_GETFD), -1);
  EXPECT_EQ(fgetc(borrowed), 'a');
  fclose(borrowed);
}

TEST(FileWrapperDeathTest, OwnedNullStream) {
  EXPECT_DEATH({ file_wrapper w(nullptr, file_wrapper::ownership::owned); }, "~file_wrapper");
}

TEST(ProcessPipeline, InputArgumentsAndOutput) {
  scratch_directory dir;
  const std::string temp_base = dir / "t";
  process_pipeline pipeline(0, "test", temp_base.c_str());
  FILE *input = pipeline.input_file(0, nullptr);
  ASSERT_NE(input, nullptr);
  fputs("from the input file\n", input);
  int err = 0;
  // After the script, sh binds "zero" to $0 and "one two" to $1, so the output shows that an
  // argument with a blank stays whole.
  const std::vector<std::string> args = {"sh", "-c", "cat; printf '%s|%s\\n' \"$0\" \"$1\"", "zero",
                                         "one two"};
  EXPECT_EQ(pipeline.run(PEX_PATH_LOOKUP, "sh", args, nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(err, 0);
  FILE *output = pipeline.read_output(true);
  ASSERT_NE(output, nullptr);
  file_wrapper wrapper(output, file_wrapper::ownership::borrowed);
  std::unique_ptr<std::vector<char>> text = wrapper.read_all();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(bytes_of(*text), "from the input file\nzero|one two\n");
  int status = -1;
  EXPECT_TRUE(pipeline.get_status(status));
  EXPECT_EQ(status, 0);
}

TEST(ProcessPipeline, MissingProgram) {
  process_pipeline pipeline(0, "test", nullptr);
  int err = 0;
  EXPECT_NE(pipeline.run(PEX_PATH_LOOKUP, "wox-no-such-program", {"wox-no-such-program"}, nullptr,
                         nullptr, &err),
            nullptr);
  EXPECT_NE(err, 0);
}

} // namespace
