// The source file cache on real files in a scratch directory.

#include "diagnostics/file-cache.h"

#include "../portability/fifo-feeder.h"
#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests write small files to a scratch directory or register content in memory, then ask the
// cache for lines and compare the bytes. They cover line splitting, access in any order, slot
// eviction by use count, unreadable and special files, and input conversion. Lines are numbered
// from 1, and a null span means there is no such line or file. This helper shows that as "<null>",
// so a failed read never looks like an empty line. Once loaded, content stays in its slot until it
// is evicted or replaced, so tests that rewrite a file must evict it first.
std::string text_of(char_span span) {
  return span ? std::string(span.get_buffer(), span.length()) : std::string("<null>");
}

// The last line has no newline: 20 + 1 + 21 + 1 + 20 = 63 bytes.
const char three_lines[] = "01234567890123456789\nThis is the test text\nThis is the 3rd line";

// Every file the cache reads through a stream, or registered in memory.
class file_cache_test : public testing::Test {
protected:
  scratch_directory dir;
  file_cache cache;
};

TEST_F(file_cache_test, ReadsLinesOfAFileAndOfBufferedContent) {
  const std::string path = dir.write("three.txt", three_lines);
  // The size is passed explicitly, less the terminating null that sizeof counts.
  cache.add_buffered_content("foo.txt", three_lines, sizeof three_lines - 1);
  ASSERT_EQ(sizeof three_lines - 1, 63u);
  for (const std::string &name : {path, std::string("foo.txt")}) {
    SCOPED_TRACE(name);
    char_span line3 = cache.read_source_line(name.c_str(), 3);
    EXPECT_EQ(text_of(line3), "This is the 3rd line");
    EXPECT_EQ(line3.length(), 20u);
    char_span line2 = cache.read_source_line(name.c_str(), 2);
    EXPECT_EQ(text_of(line2), "This is the test text");
    EXPECT_EQ(line2.length(), 21u);
    EXPECT_EQ(text_of(cache.read_source_line(name.c_str(), 1)), "01234567890123456789");
    char_span line4 = cache.read_source_line(name.c_str(), 4);
    EXPECT_FALSE(line4);
    EXPECT_EQ(line4.length(), 0u);
    EXPECT_TRUE(cache.missing_trailing_newline_p(name.c_str()));
    EXPECT_FALSE(cache.read_source_line(name.c_str(), 0));
  }
}

TEST_F(file_cache_test, LineEndings) {
  struct ending_case {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
    bool missing_newline;
  };
  // A CR before LF stays in the line, and only a lone CR ends one. In the mixed case "d\r\r\ne"
  // splits into "d", "\r" and "e": the first CR is alone and the second belongs to the LF. An
  // empty file has no lines, yet counts as missing its final newline.
  const ending_case cases[] = {
      {"lf", "a\nbc\n\nd\n", {"a", "bc", "", "d"}, false},
      {"no final newline", "a\nbc", {"a", "bc"}, true},
      {"crlf", "a\r\nbc\r\n\r\nd\r\n", {"a\r", "bc\r", "\r", "d\r"}, false},
      {"cr", "a\rbc\r\rd", {"a", "bc", "", "d"}, true},
      {"lone cr last", "a\rbc\r", {"a", "bc"}, false},
      {"mixed", "a\r\nb\rc\nd\r\r\ne", {"a\r", "b", "c", "d", "\r", "e"}, true},
      {"empty", "", {}, true},
  };
  for (const ending_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file name, since the cache would go on serving the earlier content
    // under a shared one.
    const std::string path = dir.write(std::string(c.name) + ".txt", c.bytes);
    for (std::size_t i = 0; i < c.lines.size(); i++)
      EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), i + 1)), c.lines[i]) << i + 1;
    // A final newline ends the last line and does not begin an empty one. This read also takes the
    // cache to the end of the file before the newline question is asked.
    EXPECT_FALSE(cache.read_source_line(path.c_str(), c.lines.size() + 1));
    EXPECT_EQ(cache.missing_trailing_newline_p(path.c_str()), c.missing_newline);
    char_span whole = cache.read_whole_file(path.c_str());
    EXPECT_EQ(std::string(whole.get_buffer(), whole.length()), c.bytes);
  }
}

// Lines that straddle the first 4096-byte block: a CR LF split across the
// boundary, a lone CR as the block's last byte, a line far longer than it.
TEST_F(file_cache_test, LinesAcrossReadBlocks) {
  const std::string a(4095, 'a'), b(4094, 'b'), c(20000, 'c');
  // The first CR is at offset 4095, the last byte of its block, and its LF is at 4096. The second
  // line covers 4097 to 8190, which puts the lone CR at 8191, again last in its block. In both
  // places the next block is needed to tell which kind of CR it is.
  const std::string bytes = a + "\r\n" + b + "\rx\n" + c + "\nend";
  const std::string path = dir.write("blocks.txt", bytes);
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 1)), a + "\r");
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 2)), b);
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 3)), "x");
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 4)), c);
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 5)), "end");
  EXPECT_FALSE(cache.read_source_line(path.c_str(), 6));
}

// Forward, backward and far-backward steps through a long file, with the
// default sparse index and with small fixed limits that make it thin out.
TEST_F(file_cache_test, ThousandLineAccessPattern) {
  std::string bytes;
  // Each line's text is its own number, so a read from a wrong offset shows at once.
  for (int i = 1; i <= 1000; i++)
    bytes += std::to_string(i) + "\n";
  const std::string path = dir.write("lines.txt", bytes);
  const char *p = path.c_str();
  for (std::size_t limit : {0, 1, 2, 7}) {
    SCOPED_TRACE(limit);
    cache.resize(16, limit);
    auto expect_line = [&](int n) {
      EXPECT_EQ(text_of(cache.read_source_line(p, std::size_t(n))), std::to_string(n));
    };
    for (int j = 2; j <= 1000; j++) {
      expect_line(j);
      expect_line(j - 1);
      if (j > 9)
        expect_line(j - 9);
      if (j >= 350)
        expect_line(j - 300);
    }
    // Starts far behind the last line read, then skips forward 100 lines at a time.
    for (int j = 5; j <= 905; j += 100)
      expect_line(j);
    for (int j = 1; j <= 1000; j++)
      expect_line(j);
    EXPECT_FALSE(cache.read_source_line(p, 1001));
  }
  cache.resize(16, 0);
}

TEST_F(file_cache_test, UseCountsAndSlotReuse) {
  std::vector<std::string> paths;
  // One file more than the 16 slots, so that the last one has to evict another.
  for (int i = 0; i < 17; i++)
    paths.push_back(dir.write("f" + std::to_string(i) + ".c", "int x;\n"));

  // Each new file starts one above the highest count scanned; an empty
  // slot stops the scan and is used.
  std::vector<source_file_slot *> slots;
  for (int i = 0; i < 16; i++) {
    slots.push_back(cache.find_or_add_file(paths[i].c_str()));
    ASSERT_NE(slots.back(), nullptr);
    EXPECT_EQ(slots.back()->get_use_count(), unsigned(i + 1)) << i;
  }
  for (int i = 1; i < 16; i++)
    EXPECT_NE(slots[i], slots[i - 1]);

  // A lookup that finds the file adds 2.
  EXPECT_EQ(cache.lookup_file(paths[0].c_str()), slots[0]);
  // It was loaded with count 1, and 1 + 2 = 3.
  EXPECT_EQ(slots[0]->get_use_count(), 3u);
  // A plain lookup does not load a file it fails to find.
  EXPECT_EQ(cache.lookup_file(paths[16].c_str()), nullptr);

  // Counts now: 3, 2, 3, 4, ..., 16. The 17th file takes slot 1, the
  // earliest with the lowest count, at the highest count plus one.
  source_file_slot *seventeenth = cache.find_or_add_file(paths[16].c_str());
  EXPECT_EQ(seventeenth, slots[1]);
  EXPECT_EQ(seventeenth->get_use_count(), 17u);
  EXPECT_EQ(cache.lookup_file(paths[1].c_str()), nullptr);
  // Counts are now 3, 17, 3, 4, ..., 16. Slots 0 and 2 tie for the lowest, and the earlier one is
  // taken.
  EXPECT_EQ(text_of(cache.read_source_line(paths[1].c_str(), 1)), "int x;");
  // Its reload evicted the one with the lowest count again: slot 0 (3).
  EXPECT_EQ(cache.lookup_file(paths[0].c_str()), nullptr);
  EXPECT_EQ(text_of(cache.read_source_line(paths[16].c_str(), 1)), "int x;");
}

TEST_F(file_cache_test, SingleSlotIsAlwaysReused) {
  cache.resize(1, 0);
  const std::string a = dir.write("a.c", "a\n"), b = dir.write("b.c", "b\n");
  // With one slot each read evicts the other file, so every read here is a fresh load and nothing
  // of the previous file may show through.
  for (int round = 0; round < 3; round++) {
    EXPECT_EQ(text_of(cache.read_source_line(a.c_str(), 1)), "a");
    EXPECT_EQ(text_of(cache.read_source_line(b.c_str(), 1)), "b");
  }
  cache.resize(16, 0);
}

TEST_F(file_cache_test, EvictionRereadsTheFile) {
  const std::string path = dir.write("changing.c", "old\n");
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 1)), "old");
  dir.write("changing.c", "new text\nsecond\n");
  // The cache does not notice that the file changed on disk. Only the eviction below makes it read
  // again.
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 1)), "old");
  cache.forcibly_evict_file(path.c_str());
  EXPECT_EQ(cache.lookup_file(path.c_str()), nullptr);
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 1)), "new text");
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 2)), "second");
  // Evicting a file that was never loaded must do nothing.
  cache.forcibly_evict_file(dir.write("never-read.c", "").c_str());
}

TEST_F(file_cache_test, BufferedContentReplacesLinesAlreadyRead) {
  std::string bytes;
  for (int i = 1; i <= 400; i++)
    bytes += "line " + std::to_string(i) + "\n";
  const std::string path = dir.write("long.c", bytes);
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 350)), "line 350");
  cache.add_buffered_content(path.c_str(), "x\ny", 3);
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 2)), "y");
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 1)), "x");
  EXPECT_FALSE(cache.read_source_line(path.c_str(), 3));
  EXPECT_FALSE(cache.read_source_line(path.c_str(), 350));
  cache.add_buffered_content("empty.c", "", 0);
  EXPECT_FALSE(cache.read_source_line("empty.c", 1));
  // Empty content gives a span that is not null but has length 0, which sets it apart from a file
  // that cannot be read.
  EXPECT_TRUE(cache.read_whole_file("empty.c"));
  EXPECT_EQ(cache.read_whole_file("empty.c").length(), 0u);
}

TEST_F(file_cache_test, UnreadableFiles) {
  const std::string missing = dir / "missing.c";
  EXPECT_FALSE(cache.read_source_line(missing.c_str(), 1));
  EXPECT_FALSE(cache.read_whole_file(missing.c_str()));
  // False here means only that no content was found; an empty file that could be read gives true.
  EXPECT_FALSE(cache.missing_trailing_newline_p(missing.c_str()));
  // The two reading calls accept a null path, unlike the calls in ContractChecks.
  EXPECT_FALSE(cache.read_source_line(nullptr, 1));
  EXPECT_FALSE(cache.read_whole_file(nullptr));
  // A directory opens but cannot be read.
  EXPECT_FALSE(cache.read_source_line(dir.path().c_str(), 1));
  // Asked twice, so that a slot left by the first failure is not mistaken for a loaded file.
  EXPECT_FALSE(cache.read_source_line(dir.path().c_str(), 1));
}

// Only regular files are quoted: a FIFO (a line marker may name one) is
// not opened, so nothing waits for its writer or takes its data, and a
// device is not read, so one that never ends costs nothing. The same with
// a converter installed, which reads the file on its own.
TEST_F(file_cache_test, OnlyRegularFilesAreRead) {
  // The reader is installed for all caches, but it is used only by a cache that has been given a
  // charset callback.
  cpp_install_converted_source_reader();
  file_cache converting;
  // Names a charset for every path, so no file in this pass takes the plain route.
  converting.set_input_conversion([](const char *) { return "ISO-8859-1"; }, false);
  for (file_cache *reading : {&cache, &converting}) {
    scratch_directory fifo_dir;
    fifo_feeder fifo(fifo_dir / "fifo.c", "int x;\n");
    EXPECT_FALSE(reading->read_source_line((fifo_dir / "fifo.c").c_str(), 1));
    EXPECT_FALSE(reading->read_whole_file((fifo_dir / "fifo.c").c_str()));
    EXPECT_EQ(fifo.reads(), 0);
    for (const char *device : {"/dev/zero", "/dev/null"}) {
      // /dev/zero holds no newline, so looking for its second line by reading would never finish.
      EXPECT_FALSE(reading->read_source_line(device, 2)) << device;
      EXPECT_FALSE(reading->missing_trailing_newline_p(device)) << device;
    }
    // A regular file must still be read after the refusals.
    const std::string path = dir.write("plain.c", "int a;\n");
    EXPECT_EQ(text_of(reading->read_source_line(path.c_str(), 1)), "int a;");
  }
}

TEST_F(file_cache_test, ByteOrderMark) {
  const std::string path = dir.write("bom.c", "\xef\xbb\xbfint a;\nint b;\n");
  EXPECT_EQ(text_of(cache.read_source_line(path.c_str(), 1)), "\xef\xbb\xbfint a;");

  file_cache skipping;
  skipping.set_input_conversion(nullptr, true);
  EXPECT_EQ(text_of(skipping.read_source_line(path.c_str(), 1)), "int a;");
  EXPECT_EQ(text_of(skipping.read_source_line(path.c_str(), 2)), "int b;");
  // The block hidden by the mark is reused for the next file.
  skipping.forcibly_evict_file(path.c_str());
  // Only two of the mark's three bytes, so nothing may be skipped.
  const std::string plain = dir.write("plain.c", "\xef\xbbx\n");
  EXPECT_EQ(text_of(skipping.read_source_line(plain.c_str(), 1)), "\xef\xbbx");
  EXPECT_EQ(text_of(skipping.read_source_line(path.c_str(), 2)), "int b;");
}

const char *charset_by_suffix(const char *path) {
  std::string name(path);
  if (name.ends_with(".l1"))
    return "ISO-8859-1";
  if (name.ends_with(".u16"))
    return "UTF-16LE";
  // Null means the file is read without conversion.
  return nullptr;
}

TEST_F(file_cache_test, InputCharsetConversion) {
  cpp_install_converted_source_reader();
  file_cache converting;
  converting.set_input_conversion(charset_by_suffix, false);
  // Only the content is converted: byte e9 becomes c3 a9, while the path is already in UTF-8 and
  // must be used as it is.
  const std::string l1 = dir.write("caf\xc3\xa9.l1", "caf\xe9\nna\xefve\n");
  EXPECT_EQ(text_of(converting.read_source_line(l1.c_str(), 1)), "caf\xc3\xa9");
  EXPECT_EQ(text_of(converting.read_source_line(l1.c_str(), 2)), "na\xc3\xafve");
  EXPECT_FALSE(converting.read_source_line(l1.c_str(), 3));
  EXPECT_FALSE(converting.missing_trailing_newline_p(l1.c_str()));

  // No charset is named for this suffix, so a byte that is not valid UTF-8 comes through
  // unchanged.
  const std::string utf8 = dir.write("plain.c", "caf\xe9\n");
  EXPECT_EQ(text_of(converting.read_source_line(utf8.c_str(), 1)), "caf\xe9");

  // A converted byte order mark is dropped with the conversion.
  const std::string bom = dir.write("bom.u16", std::string("\xff\xfex\0\n\0y\0", 8));
  EXPECT_EQ(text_of(converting.read_source_line(bom.c_str(), 1)), "x");
  EXPECT_EQ(text_of(converting.read_source_line(bom.c_str(), 2)), "y");

  // An undecodable file (an odd byte count is no UTF-16) keeps its path in
  // its slot, with no lines.
  const std::string bad = dir.write("odd.u16", "abc");
  EXPECT_FALSE(converting.read_source_line(bad.c_str(), 1));
  // The failed file still occupies a slot, so the next read finds that slot and must again give no
  // line.
  EXPECT_NE(converting.lookup_file(bad.c_str()), nullptr);
  EXPECT_FALSE(converting.read_source_line(bad.c_str(), 1));
}

TEST_F(file_cache_test, WithoutAConverterFilesAreReadAsTheyAre) {
  // The reader is shared by all caches in the process, so it is saved here and put back at the end
  // for the tests that follow.
  cpp_converted_source_reader installed = file_cache::converted_source_reader();
  file_cache::set_converted_source_reader(nullptr);
  file_cache converting;
  converting.set_input_conversion(charset_by_suffix, false);
  const std::string l1 = dir.write("raw.l1", "caf\xe9\n");
  // A charset is named, but with no reader installed the bytes arrive unconverted.
  EXPECT_EQ(text_of(converting.read_source_line(l1.c_str(), 1)), "caf\xe9");
  file_cache::set_converted_source_reader(installed);
}

// A slot whose content was empty keeps a block of no bytes; files loaded
// into it later must still be read whole.
TEST_F(file_cache_test, SlotThatHeldEmptyContentIsReused) {
  cpp_install_converted_source_reader();
  file_cache converting;
  converting.set_input_conversion(charset_by_suffix, false);
  const std::string empty_l1 = dir.write("empty.l1", "");
  const std::string next = dir.write("next.c", "first\nsecond\n");
  for (file_cache *c : {&cache, &converting}) {
    // A single slot forces the next file into the one that held the empty content.
    c->resize(1, 0);
    // The two caches reach an empty slot by different routes: registered content of length 0, and
    // conversion of an empty file.
    if (c == &cache)
      c->add_buffered_content("empty.c", "", 0);
    else
      EXPECT_FALSE(c->read_source_line(empty_l1.c_str(), 1));
    // The second round loads the file again after an eviction, into a block that has by then held
    // real content.
    for (int round = 0; round < 2; round++) {
      EXPECT_EQ(text_of(c->read_source_line(next.c_str(), 2)), "second");
      EXPECT_EQ(text_of(c->read_source_line(next.c_str(), 1)), "first");
      c->forcibly_evict_file(next.c_str());
    }
    c->resize(16, 0);
  }
}

TEST_F(file_cache_test, Dump) {
  // Two slots and one file, so that both a used and an unused slot are printed.
  cache.resize(2, 0);
  cache.add_buffered_content("a.c", "x\ny\n", 4);
  ASSERT_TRUE(cache.read_source_line("a.c", 2));
  char *text = nullptr;
  std::size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  cache.dump(out, 1);
  // The buffer and its size are only certain to be up to date after a flush or close, so the
  // stream is closed before they are read. The buffer then belongs to the caller, who frees it.
  fclose(out);
  std::string dumped(text, size);
  free(text);
  // The stream pointer's spelling belongs to the C library.
  std::size_t fp = dumped.find("   fp: ");
  ASSERT_NE(fp, std::string::npos);
  // The label "   fp: " is 7 characters long. What follows it is erased up to the newline, which
  // stays.
  dumped.erase(fp + 7, dumped.find('\n', fp) - fp - 7);
  EXPECT_EQ(dumped, " slot[0]:\n"
                    "   file_path: a.c\n"
                    "   fp: \n"
                    "   needs_read_p: false\n"
                    "   needs_grow_p: true\n"
                    "   use_count: 3\n"
                    "   size: 4\n"
                    "   nb_read: 4\n"
                    "   start_line_idx: 4\n"
                    "   line_num: 2\n"
                    "   missing_trailing_newline: false\n"
                    "   line records (0):\n"
                    " slot[1]:\n"
                    "   (unused)\n");
  cache.resize(16, 0);
}

using file_cache_death_test = file_cache_test;

TEST_F(file_cache_death_test, ContractChecks) {
  cache.add_buffered_content("a.c", "x\n", 2);
  source_file_slot *slot = cache.lookup_file("a.c");
  const char *line;
  std::size_t len;
  // Each statement runs in a child process, so the cache here survives for the next check. The
  // empty pattern matches any output, so only the death itself is tested.
  EXPECT_DEATH(slot->read_line_num(0, &line, &len), "");
  EXPECT_DEATH(cache.lookup_file(nullptr), "");
  EXPECT_DEATH(cache.add_buffered_content(nullptr, "", 0), "");
  EXPECT_DEATH(cache.forcibly_evict_file(nullptr), "");
  EXPECT_DEATH(cache.missing_trailing_newline_p(nullptr), "");
}

} // namespace
