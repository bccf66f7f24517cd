// MD5: the RFC 1321 test suite, the padding boundaries, and agreement
// between the buffer, piecewise and stream forms.
#include "portability/md5.h"

#include "../probe/probe-run.h"
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using probe_run::run_probe;
using probe_run::run_result;

std::string hex(const unsigned char *digest) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < md5_digest_size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

std::string digest_of_buffer(const std::string &message) {
  unsigned char digest[md5_digest_size];
  EXPECT_EQ(md5_of_buffer(message.data(), message.size(), digest), digest);
  return hex(digest);
}

// Feeds the message in pieces of the listed sizes, cycling through the
// list, from `offset` bytes after a 16-byte boundary.
std::string digest_of_pieces(const std::string &message, const std::vector<size_t> &pieces,
                             size_t offset) {
  std::vector<char> room(message.size() + 32);
  char *placed = reinterpret_cast<char *>(
      ((reinterpret_cast<uintptr_t>(room.data()) + 15) & ~uintptr_t(15)) + offset);
  std::memcpy(placed, message.data(), message.size());
  md5_context context;
  md5_context_init(&context);
  size_t done = 0;
  for (size_t k = 0; done < message.size(); k = (k + 1) % pieces.size()) {
    size_t piece = std::min(pieces[k], message.size() - done);
    md5_feed(placed + done, piece, &context);
    done += piece;
  }
  unsigned char digest[md5_digest_size];
  EXPECT_EQ(md5_finish(&context, digest), digest);
  return hex(digest);
}

std::string message_of_length(size_t length) {
  std::string message(length, '\0');
  for (size_t i = 0; i < length; ++i)
    message[i] = char((i * 7 + 3) % 251);
  return message;
}

struct rfc_case {
  const char *message;
  const char *digest;
};

// The test suite of RFC 1321, appendix A.5.
const rfc_case rfc_suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, RfcSuite) {
  for (const rfc_case &c : rfc_suite) {
    EXPECT_EQ(digest_of_buffer(c.message), c.digest) << '"' << c.message << '"';
    EXPECT_EQ(digest_of_pieces(c.message, {1}, 1), c.digest) << '"' << c.message << '"';
  }
}

// MESSAGE with the filler and the length laid out by hand.
std::string padded_by_hand(const std::string &message) {
  std::string padded = message + '\x80';
  while (padded.size() % 64 != 56)
    padded += '\0';
  uint64_t bits = uint64_t(message.size()) * 8;
  for (int i = 0; i < 8; ++i)
    padded += char(bits >> (8 * i));
  return padded;
}

// The hex digest of the whole blocks of PADDED, compressed with one call
// for all, or with one call per block when ONE_BY_ONE.
std::string digest_of_blocks(const std::string &padded, bool one_by_one) {
  md5_context context;
  md5_context_init(&context);
  const size_t step = one_by_one ? 64 : padded.size();
  for (size_t done = 0; done < padded.size(); done += step)
    md5_feed_blocks(padded.data() + done, step, &context);
  unsigned char digest[md5_digest_size];
  md5_context_digest(&context, digest);
  return hex(digest);
}

// The RFC digests, and those of longer messages, come out alike whether
// the blocks are compressed in one call or one call each.
TEST(Md5, BlocksInOneCallOrOneByOne) {
  for (const rfc_case &c : rfc_suite)
    for (bool one_by_one : {false, true})
      EXPECT_EQ(digest_of_blocks(padded_by_hand(c.message), one_by_one), c.digest)
          << '"' << c.message << "\" one by one " << one_by_one;
  for (size_t length : {1000, 4096, 10000}) {
    const std::string message = message_of_length(length);
    EXPECT_EQ(digest_of_blocks(padded_by_hand(message), false),
              digest_of_blocks(padded_by_hand(message), true))
        << length;
  }
}

// The filler and length, laid out by hand and compressed as whole blocks,
// give the digest md5_finish gives: 55 bytes fit one block, 56 need two.
TEST(Md5, PaddingBoundaries) {
  for (size_t length : {0, 55, 56, 63, 64, 119, 120}) {
    std::string message = message_of_length(length);
    std::string padded = padded_by_hand(message);
    EXPECT_EQ(padded.size(), length < 56 ? 64u : length < 120 ? 128u : 192u);

    md5_context context;
    md5_context_init(&context);
    md5_feed_blocks(padded.data(), padded.size(), &context);
    unsigned char digest[md5_digest_size];
    EXPECT_EQ(md5_context_digest(&context, digest), digest);
    EXPECT_EQ(hex(digest), digest_of_buffer(message)) << length;
  }
}

// Every way of cutting and placing a message gives the same digest,
// including pieces that end while bytes are still waiting in the buffer.
TEST(Md5, PiecesAgreeWithBuffer) {
  const std::vector<std::vector<size_t>> cuts = {
      {1}, {63}, {64}, {65}, {200}, {3, 61, 128, 5}, {10, 10, 200}};
  for (size_t length : {0, 1, 55, 56, 64, 65, 127, 128, 129, 1000, 4096, 5000}) {
    std::string message = message_of_length(length);
    std::string expected = digest_of_buffer(message);
    for (const std::vector<size_t> &cut : cuts)
      for (size_t offset = 0; offset < 4; ++offset)
        EXPECT_EQ(digest_of_pieces(message, cut, offset), expected)
            << length << " bytes, first piece " << cut[0] << ", offset " << offset;
  }
}

TEST(Md5, StreamAgreesWithBuffer) {
  for (size_t length : {0, 1, 4095, 4096, 4097, 8192, 10000}) {
    std::string message = message_of_length(length);
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    std::fwrite(message.data(), 1, message.size(), stream);
    std::rewind(stream);
    unsigned char digest[md5_digest_size];
    EXPECT_EQ(md5_of_stream(stream, digest), 0);
    EXPECT_EQ(hex(digest), digest_of_buffer(message)) << length;
    std::fclose(stream);
  }
}

TEST(Md5, StreamReadError) {
  scratch_directory dir;
  FILE *stream = std::fopen(dir.path().c_str(), "r");
  ASSERT_NE(stream, nullptr);
  unsigned char digest[md5_digest_size];
  std::memset(digest, 0xee, sizeof digest);
  EXPECT_EQ(md5_of_stream(stream, digest), 1);
  EXPECT_EQ(hex(digest), std::string(32, 'e'));
  std::fclose(stream);
}

TEST(Md5Probe, RfcSuiteInEveryForm) {
  scratch_directory dir;
  int n = 0;
  for (const rfc_case &c : rfc_suite) {
    std::string file = dir.write("m" + std::to_string(n++), c.message);
    std::string expected = std::string(c.digest) + "\n";
    for (std::vector<std::string> form : {std::vector<std::string>{},
                                          {"--buffer"},
                                          {"--buffer", "--offset=3"},
                                          {"--pieces=1,63,64,65,200"},
                                          {"--pieces=7", "--offset=1"}}) {
      form.insert(form.begin(), "md5");
      form.push_back(file);
      run_result r = run_probe(dir, form);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, expected) << form[1] << " " << c.message;
      EXPECT_EQ(r.err, "");
    }
  }
  std::string abc = dir.write("abc", "abc");
  run_result r = run_probe(dir, {"md5", "-"}, {}, abc);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "900150983cd24fb0d6963f7d28e17f72\n");
}

// 55 and 56 bytes straddle the one-block filler; 4096 bytes are exactly one
// block of the stream reader, finished with nothing waiting.
TEST(Md5Probe, BoundariesAgreeAcrossForms) {
  scratch_directory dir;
  for (size_t length : {55, 56, 4096}) {
    std::string file = dir.write("m", message_of_length(length));
    std::string expected = digest_of_buffer(message_of_length(length)) + "\n";
    for (const char *form : {"--buffer", "--pieces=1", "--pieces=64", "--pieces=65,3"}) {
      run_result r = run_probe(dir, {"md5", form, file});
      EXPECT_EQ(r.out, expected) << length << " " << form;
    }
    EXPECT_EQ(run_probe(dir, {"md5", file}).out, expected) << length;
  }
}

// Standard input from a pipe has no size to read into: the in-memory forms
// grow their room as it fills, several times for this message, and still
// digest every byte at every placement.
TEST(Md5Probe, InMemoryFormsReadAPipeWhole) {
  scratch_directory dir;
  const std::string message = message_of_length(300001);
  const std::string expected = digest_of_buffer(message) + "\n";
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (std::vector<std::string> form : {std::vector<std::string>{"--buffer"},
                                        {"--buffer", "--offset=3"},
                                        {"--pieces=4096,1", "--offset=1"}}) {
    form.insert(form.begin(), "md5");
    form.push_back("-");
    std::thread writer([&] {
      FILE *pipe = std::fopen(fifo.c_str(), "wb");
      if (!pipe)
        return;
      std::fwrite(message.data(), 1, message.size(), pipe);
      std::fclose(pipe);
    });
    const run_result r = run_probe(dir, form, {}, fifo);
    writer.join();
    EXPECT_EQ(r.status, 0) << form[1];
    EXPECT_EQ(r.out, expected) << form[1];
    EXPECT_EQ(r.err, "") << form[1];
  }
}

TEST(Md5Probe, Failures) {
  scratch_directory dir;
  std::string missing = dir / "missing";
  run_result r = run_probe(dir, {"md5", missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "wox-probe: " + missing + ": No such file or directory\n");

  std::string directory = dir.path().string();
  for (const char *form : {"--buffer", "--pieces=3"}) {
    r = run_probe(dir, {"md5", form, directory});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "wox-probe: " + directory + ": read error\n");
  }
  r = run_probe(dir, {"md5", directory});
  EXPECT_EQ(r.err, "wox-probe: " + directory + ": read error\n");

  std::string usage = "wox-probe: usage: wox-probe md5 [--buffer | --pieces=N,N,...] "
                      "[--offset=K] FILE|-\n";
  for (std::vector<std::string> words : {std::vector<std::string>{"md5"},
                                         {"md5", "--buffer", "--pieces=1", "f"},
                                         {"md5", "--offset=4", "--buffer", "f"},
                                         {"md5", "--offset=1", "f"},
                                         {"md5", "--pieces=0", "f"},
                                         {"md5", "--pieces=1,", "f"},
                                         {"md5", "a", "b"}}) {
    r = run_probe(dir, words);
    EXPECT_EQ(r.status, 2) << words[1];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage);
  }
}

} // namespace
