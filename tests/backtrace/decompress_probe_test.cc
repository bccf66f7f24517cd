// The decoding subcommands of wox-probe, end to end, and the proof that
// nothing links an outside decompression library.
#include "stream-builders.h"
#include "test-support.h"

#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

namespace {

using namespace backtrace_test;

// Builds one text and compresses it in three formats. Each table row then goes to a file of its
// own, wox-probe runs on it, and exit status, stdout and stderr are compared exactly. Rows that
// fail expect empty stdout, so partial output would fail the test too.
TEST(ProbeDecompress, ReproducesOriginalsAndReportsFailures) {
  scratch_directory dir;
  bytes text;
  // Stepping by 7919 modulo 1000 gives 0, 919, 838 and so on, so the lines resemble each other but
  // carry differing numbers. The loop stops at the first whole line that reaches 5000 bytes.
  for (int i = 0; text.size() < 5000; ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + " of the frame table\n";
  const bytes zlib = zlib_stream(text, deflate_block::dynamic);
  bytes bad_adler = zlib;
  // Flipping one bit of the trailing checksum leaves the compressed data intact, so this row
  // reaches the checksum message and not the general decoding one.
  bad_adler.back() ^= 1;
  const size_t split = text.size() - 1000;
  // The last 1000 bytes go into a second frame, so the decoder must carry on past the first to
  // produce the full size.
  const bytes zstd = zstd_raw_frame(text.substr(0, split)) + zstd_frame_header(1000) +
                     zstd_huffman_literals_block(text.substr(split), true);
  const bytes xz = xz_stream(lzma2_lzma_chunks(text, 93), text, 1);
  const std::string missing = dir.path() / "missing";
  struct case_t {
    std::string command;
    bytes input;
    std::string size; // empty: none given
    int status;
    bytes out;
    std::string err; // FILE stands for the input's path
  };
  const case_t cases[] = {
      {"inflate", zlib, std::to_string(text.size()), 0, text, ""},
      {"inflate", zlib, std::to_string(text.size() + 1), 1, "",
       "wox-probe: cannot decompress FILE\n"},
      {"inflate", bad_adler, std::to_string(text.size()), 1, "",
       "wox-probe: checksum mismatch in FILE\n"},
      {"unzstd", zstd, std::to_string(text.size()), 0, text, ""},
      {"unzstd", zstd.substr(1), std::to_string(text.size()), 1, "",
       "wox-probe: cannot decompress FILE\n"},
      {"unxz", xz, "", 0, text, ""},
      {"unxz", xz_empty_stream(0), "", 0, "", ""},
      {"unxz", xz.substr(0, xz.size() - 1), "", 1, "", "wox-probe: cannot decompress FILE\n"},
  };
  int n = 0;
  for (const case_t &c : cases) {
    const std::string file = dir.write("input" + std::to_string(n++), c.input);
    std::vector<std::string> words = {c.command, file};
    // The size word is left out entirely for unxz, not passed as an empty argument.
    if (!c.size.empty())
      words.push_back(c.size);
    const program_run run = probe_run::run_probe(dir, words);
    std::string err = c.err;
    // The path is known only once the file is written, so the placeholder is filled in here.
    if (const size_t at = err.find("FILE"); at != std::string::npos)
      err.replace(at, 4, file);
    EXPECT_EQ(run.status, c.status) << c.command << " " << file;
    EXPECT_EQ(run.out, c.out) << c.command << " " << file;
    EXPECT_EQ(run.err, err) << c.command << " " << file;
  }
  for (const std::vector<std::string> &words : {std::vector<std::string>{"inflate", missing, "1"},
                                                {"unzstd", missing, "1"},
                                                {"unxz", missing}}) {
    const program_run run = probe_run::run_probe(dir, words);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "wox-probe: cannot read " + missing + "\n");
  }
}

// The decoders are the library's own: no outside decompression library is
// linked into wox-probe, statically or dynamically.
TEST(ProbeDecompress, LinksNoDecompressionLibrary) {
  scratch_directory dir;
  const program_run ldd = run_program({"/usr/bin/ldd", WOX_PROBE_PATH}, dir.path().string());
  ASSERT_EQ(ldd.status, 0) << ldd.err;
  // Shows that ldd really listed dependencies; with an empty listing the absence checks below
  // would pass without proving anything.
  EXPECT_NE(ldd.out.find("libc.so"), std::string::npos) << ldd.out;
  // The link line, from the build's own rules (Ninja or Makefiles).
  std::string rules = read_file(WOX_TEST_BINARY_DIR "/../build.ninja");
  if (rules.empty())
    rules = read_file(WOX_TEST_BINARY_DIR "/probe/CMakeFiles/wox-probe.dir/link.txt");
  size_t at = rules.find("wox-probe:");
  if (at == std::string::npos)
    at = 0;
  // Cuts out the wox-probe rule up to the next build statement. Without one, the end is npos and
  // substr stops at the end of the text.
  const std::string link = rules.substr(at, rules.find("\nbuild ", at + 1) - at);
  // Guards against having picked the wrong text, in which no library would be found either.
  ASSERT_NE(link.find("wox_backtrace"), std::string::npos);
  for (const char *library : {"libz.", "libz ", "-lz ", "-lz\n", "zstd", "lzma"}) {
    EXPECT_EQ(ldd.out.find(library), std::string::npos) << library;
    EXPECT_EQ(link.find(library), std::string::npos) << library;
  }
}

} // namespace
