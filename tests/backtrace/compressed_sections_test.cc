// Compressed debug sections and mini debug information: the demo with its
// sections compressed by the compiler, the linker and objcopy must expand
// to the bytes of its uncompressed twin and resolve the same symbols and
// lines; broken forms count as absent.
#include "backtrace/compressed-sections.h"
#include "backtrace/elf-reader.h"
#include "backtrace/state.h"
#include "stream-builders.h"
#include "test-support.h"

#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace backtrace_test;

// Runs the library's expansion over the debug sections of PATH.
std::map<std::string, bytes> expanded_sections(const std::string &path, error_log *errors) {
  // The map owns the section bytes that the tables below point into, so it must outlive both the
  // expansion and the copying of the result.
  std::map<std::string, elf_section> sections = read_elf_sections(path);
  framewalk::debug_section_info plain[framewalk::debug_section_count] = {};
  framewalk::debug_section_info old_form[framewalk::debug_section_count] = {};
  framewalk::file_view views[framewalk::debug_section_count] = {};
  for (int i = 0; i < framewalk::debug_section_count; ++i) {
    const std::string name(framewalk::debug_section_names[i]);
    // The last field carries flag 0x800, SHF_COMPRESSED, which marks a section that begins with a
    // compression header. A section missing from the file leaves its slot zeroed, so it counts as
    // not present.
    if (auto it = sections.find(name); it != sections.end())
      plain[i] = {it->second.offset, it->second.contents.size(),
                  reinterpret_cast<const unsigned char *>(it->second.contents.data()), true,
                  (it->second.flags & 0x800) != 0};
    // The old form is known by its name alone: ".debug_info" becomes ".zdebug_info". Its
    // compressed flag therefore stays false and it goes into a table of its own.
    if (auto it = sections.find(".z" + name.substr(1)); it != sections.end())
      old_form[i] = {it->second.offset, it->second.contents.size(),
                     reinterpret_cast<const unsigned char *>(it->second.contents.data()), true,
                     false};
  }
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  framewalk::expand_compressed_sections(state, plain, old_form, false, views, error_log::record,
                                        errors);
  std::map<std::string, bytes> out;
  // Sections that did not expand get no entry, so comparing two of these maps also compares which
  // sections are present.
  for (int i = 0; i < framewalk::debug_section_count; ++i)
    if (plain[i].present)
      out[std::string(framewalk::debug_section_names[i])] =
          bytes(reinterpret_cast<const char *>(plain[i].data), size_t(plain[i].size));
  return out;
}

// What each demo function's address resolves to in PATH: symbol and frames.
std::string resolutions(const std::string &path, const std::map<std::string, uintptr_t> &facts) {
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  framewalk::set_debug_files(state, false);
  error_log errors;
  // An unreadable file yields a text of its own that cannot equal the twin's answers, so the
  // comparison fails instead of matching by accident.
  if (!framewalk::init_file_reader(state, path.c_str(), "/nonexistent", error_log::record, &errors))
    return "(not read)";
  std::ostringstream out;
  // The map is sorted by name, so the lines come in the same order for each file and whole texts
  // can be compared.
  for (const auto &[name, pc] : facts) {
    out << name << ": " << look_up_symbol(state, pc, &errors).name << " |";
    resolve_pc_to_lines(
        state, pc,
        [](void *data, uintptr_t, const char *file, int line, const char *function) {
          *static_cast<std::ostringstream *>(data) << " " << (function ? function : "???") << " "
                                                   << (file ? file : "???") << ":" << line;
          return 0;
        },
        [](void *, const char *, int) {}, &out);
    out << "\n";
  }
  return out.str();
}

// Runs the demo before each test to learn where its functions lie, and keeps the files derived
// from it in a scratch directory. Lookups in those files use the original's offsets, so the code
// must lie at the same addresses.
class CompressedDemo : public testing::Test {
protected:
  // The demo prints pairs of a function name and a hexadecimal offset, so "1139" is stored as
  // 0x1139. A missing or repeated name leaves the map short of three entries and stops the test.
  void SetUp() override {
    const program_run run = run_program({WOX_BACKTRACE_DEMO_PIE, "facts"}, dir());
    ASSERT_EQ(run.status, 0);
    std::istringstream lines(run.out);
    std::string name, offset;
    while (lines >> name >> offset)
      facts_[name] = uintptr_t(std::stoull(offset, nullptr, 16));
    ASSERT_EQ(facts_.size(), 3u);
  }

  std::string dir() const { return dir_.path().string(); }

  // Returns the path of the result, NAME in the scratch directory, even when objcopy fails. The
  // failure is recorded with EXPECT, since ASSERT needs a function returning void. OPTIONS is a
  // copy because the command is built around it.
  std::string objcopy(const std::string &input, std::vector<std::string> options,
                      const std::string &name) {
    const std::string out = dir_ / name;
    options.insert(options.begin(), WOX_OBJCOPY);
    options.push_back(input);
    options.push_back(out);
    const program_run run = run_program(options, dir());
    EXPECT_EQ(run.status, 0) << run.err;
    return out;
  }

  scratch_directory dir_;
  std::map<std::string, uintptr_t> facts_;
};

TEST_F(CompressedDemo, CompressedVariantsExpandToTheirTwin) {
  const std::map<std::string, bytes> twin = expanded_sections(WOX_BACKTRACE_DEMO_PIE, nullptr);
  // Two empty maps would compare equal, so the twin must first be shown to have debug sections.
  ASSERT_TRUE(twin.count(".debug_info"));
  const std::string twin_answers = resolutions(WOX_BACKTRACE_DEMO_PIE, facts_);
  // The twin's frames carry files and lines, so equal answers need DWARF.
  ASSERT_NE(twin_answers.find("demo.cc:"), std::string::npos) << twin_answers;
  const std::pair<std::string, std::string> variants[] = {
      {"compiler zlib", WOX_BACKTRACE_DEMO_GZZLIB},
      {"linker zstd", WOX_BACKTRACE_DEMO_LDZSTD},
      {"objcopy zlib-gnu",
       objcopy(WOX_BACKTRACE_DEMO_PIE, {"--compress-debug-sections=zlib-gnu"}, "zlib-gnu")},
      {"objcopy zlib", objcopy(WOX_BACKTRACE_DEMO_PIE, {"--compress-debug-sections=zlib"}, "zlib")},
      {"objcopy zstd", objcopy(WOX_BACKTRACE_DEMO_PIE, {"--compress-debug-sections=zstd"}, "zstd")},
  };
  for (const auto &[name, path] : variants) {
    const std::map<std::string, elf_section> raw = read_elf_sections(path);
    bool any_compressed = false;
    // Zlib and zstd sections keep their name and gain the flag, while zlib-gnu renames them. If a
    // tool had ignored the option, its file would equal the twin without testing any expansion.
    for (const auto &[section_name, s] : raw)
      any_compressed |= (s.flags & 0x800) || section_name.starts_with(".zdebug");
    EXPECT_TRUE(any_compressed) << name;
    error_log errors;
    EXPECT_EQ(expanded_sections(path, &errors), twin) << name;
    EXPECT_EQ(errors.messages, std::vector<std::string>{}) << name;
    EXPECT_EQ(resolutions(path, facts_), twin_answers) << name;
  }
}

// Broken compressed ".debug_info" sections in the program file: the
// section counts as absent and lookups still name the functions.
TEST_F(CompressedDemo, BrokenSectionsFallBackToSymbols) {
  struct case_t {
    const char *name;
    const char *mode;
    size_t at;     // offset into the section
    bytes replace; // empty: flip the section's last byte
  };
  // The zlib stream ends with its Adler-32, so flipping the last byte changes only the checksum.
  // The zlib and zstd modes put an ELF header first: its type is at offset 0, where 1 is zlib and
  // 2 zstd, and its size at offset 8, here set to 2^62.
  const case_t cases[] = {
      {"no ZLIB", "zlib-gnu", 0, "ZLIX"},
      {"wrong Adler-32", "zlib-gnu", 0, ""},
      {"compression type 3", "zlib", 0, little_endian(3, 4)},
      {"huge claimed size", "zstd", 8, little_endian(uint64_t(1) << 62, 8)},
  };
  for (const case_t &c : cases) {
    const std::string path = objcopy(WOX_BACKTRACE_DEMO_PIE,
                                     {std::string("--compress-debug-sections=") + c.mode}, c.mode);
    const auto sections = read_elf_sections(path);
    const auto it =
        sections.find(std::string(c.mode) == "zlib-gnu" ? ".zdebug_info" : ".debug_info");
    ASSERT_NE(it, sections.end()) << c.name;
    bytes file = read_file(path);
    // Both edits keep the file's length, so the offsets of the other sections and headers stay
    // valid.
    if (c.replace.empty())
      file[it->second.offset + it->second.contents.size() - 1] ^= 1;
    else
      file.replace(it->second.offset + c.at, c.replace.size(), c.replace);
    const std::string broken = dir_.write(std::string("broken-") + c.mode, file);
    // Without ".debug_info" there is no DWARF: frames are named from the
    // symbol table, with no file and line 0.
    std::string symbols_only;
    for (const auto &[name, offset] : facts_)
      symbols_only += name + ": " + name + " | " + name + " ???:0\n";
    EXPECT_EQ(resolutions(broken, facts_), symbols_only) << c.name;
    // Reading reports nothing, unless an allocation fails.
    backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
    framewalk::set_debug_files(state, false);
    // resolutions keeps its error log to itself, so the file is read again to see what is
    // reported. The reader still returns 1: a broken section does not make the file unreadable.
    error_log errors;
    EXPECT_EQ(framewalk::init_file_reader(state, broken.c_str(), "/nonexistent", error_log::record,
                                          &errors),
              1)
        << c.name;
    for (const std::string &message : errors.messages)
      EXPECT_TRUE(message.starts_with("mmap (")) << c.name << ": " << message;
  }
}

// The probe's own debug sections are megabytes long: their compressed
// forms use every kind of block and literals the compressors choose for
// real data (four Huffman streams, FSE-coded weights, all sequence modes).
TEST_F(CompressedDemo, LargeSectionsExpandToTheirTwin) {
  const std::map<std::string, bytes> twin = expanded_sections(WOX_PROBE_PATH, nullptr);
  ASSERT_TRUE(twin.count(".debug_info"));
  for (const char *mode : {"zlib", "zstd"}) {
    const std::string path =
        objcopy(WOX_PROBE_PATH, {std::string("--compress-debug-sections=") + mode}, mode);
    error_log errors;
    EXPECT_EQ(expanded_sections(path, &errors), twin) << mode;
    EXPECT_EQ(errors.messages, std::vector<std::string>{}) << mode;
  }
}

// A ".gnu_debugdata" section holding the xz-compressed symbol table of a
// stripped program gives it back its function names.
TEST_F(CompressedDemo, MiniDebugInformation) {
  // Three steps split the demo: STRIPPED has lost its symbol table, DEBUG keeps symbols and debug
  // sections, and SYMBOLS drops the debug sections again, leaving the symbol table to embed.
  const std::string stripped = objcopy(WOX_BACKTRACE_DEMO_PIE, {"--strip-all"}, "stripped");
  const std::string debug = objcopy(WOX_BACKTRACE_DEMO_PIE, {"--only-keep-debug"}, "debug");
  const std::string symbols = objcopy(debug, {"--strip-debug"}, "symbols");
  const bytes image = read_file(symbols);
  // Sizes below 2 MiB = 2^21 fit in three 7-bit groups of the xz index, which keeps that index at
  // 12 bytes; the damage below counts on this.
  ASSERT_LT(image.size(), 2u << 20);
  // 93 is the LZMA property byte for lc=3, lp=0, pb=2: 3 + 9 * (0 + 5 * 2).
  const bytes chunks = lzma2_lzma_chunks(image, 93);
  const std::string xz = dir_.write("mini.xz", xz_stream(chunks, image, 1));
  const std::string mini = objcopy(stripped, {"--add-section", ".gnu_debugdata=" + xz}, "mini");
  // Damaged: the CRC-32 of the decoded image no longer matches.
  bytes damaged_stream = xz_stream(chunks, image, 1);
  // From the end come the 12-byte footer, the 12-byte index and the 4-byte check, so this is the
  // first byte of the CRC-32.
  damaged_stream[damaged_stream.size() - 12 - 12 - 4] ^= 1;
  const std::string damaged =
      objcopy(stripped, {"--add-section", ".gnu_debugdata=" + dir_.write("bad.xz", damaged_stream)},
              "damaged");

  for (const auto &[name, offset] : facts_) {
    backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
    framewalk::set_debug_files(state, false);
    error_log errors;
    ASSERT_EQ(framewalk::init_file_reader(state, mini.c_str(), "/nonexistent", error_log::record,
                                          &errors),
              1);
    // The stripped program alone does not give this name, as the loop below confirms for
    // demo_outer, so it comes from the embedded table.
    EXPECT_EQ(look_up_symbol(state, offset, &errors).name, name);
    EXPECT_EQ(errors.messages, std::vector<std::string>{});
  }
  for (const std::string &path : {stripped, damaged}) {
    backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
    framewalk::set_debug_files(state, false);
    error_log errors;
    framewalk::init_file_reader(state, path.c_str(), "/nonexistent", error_log::record, &errors);
    EXPECT_NE(look_up_symbol(state, facts_["demo_outer"], &errors).name, "demo_outer") << path;
  }
}

// Sections in memory, compressed or broken by hand.
TEST(CompressedSections, BrokenFormsCountAsAbsent) {
  const bytes original = "debug bytes, debug bytes, debug bytes";
  const bytes zlib = zlib_stream(original, deflate_block::dynamic);
  // The old form is "ZLIB", the size as 8 big-endian bytes, then the stream. That makes 12 bytes
  // before the data, so a section cut to 11 lacks a whole header.
  const bytes zdebug = "ZLIB" + big_endian(original.size(), 8) + zlib;
  // Builds the 24-byte ELF compression header: type, 4 reserved bytes, size and alignment, all
  // little-endian.
  auto header = [](uint32_t type, uint64_t size) {
    return little_endian(type, 4) + bytes(4, '\0') + little_endian(size, 8) + little_endian(1, 8);
  };
  bytes wrong_adler = zdebug;
  wrong_adler.back() ^= 1;
  struct case_t {
    const char *name;
    bytes contents;
    bool old_form;
    bool expands;
  };
  // ORIGINAL has 37 bytes, so the case that claims 38 asks for one byte the stream does not hold.
  // The header cut to 20 bytes lacks half of its alignment field.
  const case_t cases[] = {
      {"old form", zdebug, true, true},
      {"old form without ZLIB", "ZLIX" + zdebug.substr(4), true, false},
      {"old form with a wrong Adler-32", wrong_adler, true, false},
      {"old form of 11 bytes", zdebug.substr(0, 11), true, false},
      {"type 1", header(1, original.size()) + zlib, false, true},
      {"type 2", header(2, original.size()) + zstd_raw_frame(original), false, true},
      {"type 3", header(3, original.size()) + zlib, false, false},
      {"type 1, one byte more claimed", header(1, original.size() + 1) + zlib, false, false},
      {"shorter than the header", header(1, original.size()).substr(0, 20), false, false},
      {"huge claimed size", header(2, uint64_t(1) << 62) + zstd_raw_frame(original), false, false},
  };
  for (const case_t &c : cases) {
    framewalk::debug_section_info plain[framewalk::debug_section_count] = {};
    framewalk::debug_section_info old_form[framewalk::debug_section_count] = {};
    framewalk::file_view views[framewalk::debug_section_count] = {};
    const framewalk::debug_section_info info = {
        0, c.contents.size(), reinterpret_cast<const unsigned char *>(c.contents.data()), true,
        !c.old_form};
    (c.old_form ? old_form : plain)[framewalk::debug_line] = info;
    backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
    error_log errors;
    framewalk::expand_compressed_sections(state, plain, old_form, false, views, error_log::record,
                                          &errors);
    // The outcome is read from PLAIN for both forms. A section that went in there as present must
    // have its present flag cleared on failure.
    const framewalk::debug_section_info &out = plain[framewalk::debug_line];
    EXPECT_EQ(out.present, c.expands) << c.name;
    if (c.expands)
      EXPECT_EQ(bytes(reinterpret_cast<const char *>(out.data), size_t(out.size)), original)
          << c.name;
    // Only a failed allocation is reported, and only as "mmap".
    for (const std::string &message : errors.messages)
      EXPECT_TRUE(message.starts_with("mmap (")) << c.name << ": " << message;
  }
}

} // namespace
