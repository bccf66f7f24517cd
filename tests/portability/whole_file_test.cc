#include "portability/whole-file.h"

#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// What reading gave: the text, "<too large>", or "<failed: " and what
// errno says.
std::string read_fd(int fd, uint64_t limit = whole_file_limit) {
  struct stat info;
  EXPECT_EQ(fstat(fd, &info), 0);
  whole_file file = read_whole_file(fd, info, limit);
  if (file.status == whole_file_status::failed)
    return std::string("<failed: ") + std::strerror(errno) + ">";
  if (file.status == whole_file_status::too_large)
    return "<too large>";
  EXPECT_EQ(file.text[file.length], '\0');
  std::string text(file.text, file.length);
  std::free(file.text);
  return text;
}

std::string read_path(const std::string &path, uint64_t limit = whole_file_limit) {
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  std::string text = read_fd(fd, limit);
  close(fd);
  return text;
}

// A pipe whose writer sends TEXT and closes its end; the reading end.
int pipe_holding(const std::string &text) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_LE(text.size(), 65536u);
  EXPECT_EQ(write(ends[1], text.data(), text.size()), ssize_t(text.size()));
  close(ends[1]);
  return ends[0];
}

std::string bytes(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; i++)
    text += char('a' + i % 26);
  return text;
}

TEST(WholeFile, RegularFilesToTheirSizeAndAtTheLimit) {
  scratch_directory dir;
  const std::string text = bytes(10000) + std::string(1, '\0') + "after a NUL";
  EXPECT_EQ(read_path(dir.write("f", text)), text);
  EXPECT_EQ(read_path(dir.write("empty", "")), "");
  EXPECT_EQ(read_path(dir / "f", text.size()), text);
  EXPECT_EQ(read_path(dir / "f", text.size() - 1), "<too large>");
}

// Pipes and what stat shows as empty are read to their end, which the
// buffer's doubling must not cut short or overrun, up to the limit.
TEST(WholeFile, WhatHasNoSizeIsReadToItsEnd) {
  for (size_t size : {0ul, 1ul, 4094ul, 4095ul, 4096ul, 10000ul, 65536ul}) {
    SCOPED_TRACE(size);
    const std::string text = bytes(size);
    int fd = pipe_holding(text);
    EXPECT_EQ(read_fd(fd), text);
    close(fd);
    fd = pipe_holding(text);
    EXPECT_EQ(read_fd(fd, size), text);
    close(fd);
    if (size > 0) {
      fd = pipe_holding(text);
      EXPECT_EQ(read_fd(fd, size - 1), "<too large>");
      close(fd);
    }
  }
  // Files under /proc show the size 0 and have text.
  std::string status = read_path("/proc/self/status");
  EXPECT_NE(status.find("Name:"), std::string::npos);
}

// A writer that never stops: reading ends at the limit with the buffer
// never past it.
TEST(WholeFile, EndlessSocketStopsAtTheLimit) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  std::thread writer([fd = ends[1]] {
    const std::string chunk = bytes(4096);
    while (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
    }
    close(fd);
  });
  EXPECT_EQ(read_fd(ends[0], 1 << 20), "<too large>");
  shutdown(ends[0], SHUT_RDWR);
  close(ends[0]);
  writer.join();
}

// Devices are as long as seeking to their end says: /dev/zero and
// /dev/urandom are endless, and read as empty.
TEST(WholeFile, DevicesReadToTheirSeekSize) {
  for (const char *device : {"/dev/null", "/dev/zero", "/dev/urandom"})
    EXPECT_EQ(read_path(device), "") << device;
}

// A sparse file past the limit is refused by its size, before anything is
// allocated or read.
TEST(WholeFile, HugeSparseFileIsTooLarge) {
  scratch_directory dir;
  const std::string path = dir.write("sparse", "");
  if (truncate(path.c_str(), off_t(3) << 30) != 0)
    GTEST_SKIP() << "no sparse files here";
  EXPECT_EQ(read_path(path), "<too large>");
}

// A folder has no text, whatever its file system says its size is (a hash
// offset on some, 0 under /proc, no answer at all under /dev): reading it
// fails as read() does, through a symbolic link too.
TEST(WholeFile, FoldersFailAsFolders) {
  scratch_directory dir;
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
  const std::string is_a_directory = std::string("<failed: ") + std::strerror(EISDIR) + ">";
  for (const std::string &path :
       {dir / "sub", dir / "link", std::string("/proc"), std::string("/dev"), std::string("/")})
    EXPECT_EQ(read_path(path), is_a_directory) << path;
}

TEST(WholeFile, ReadErrorsFailWithErrno) {
  scratch_directory dir;
  const std::string path = dir.write("f", "text");
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_fd(fd), std::string("<failed: ") + std::strerror(EBADF) + ">");
  close(fd);
}

} // namespace
