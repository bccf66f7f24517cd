// The ELF reader on images built in memory: symbol tables in both byte
// orders, each way a malformed image is refused, and truncated or damaged
// images that must fail cleanly.
#include "backtrace/elf-reader.h"
#include "elf-image.h"
#include "test-support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using backtrace_test::elf_image;
using backtrace_test::error_log;
using backtrace_test::image_section;
using backtrace_test::image_symbol;
using backtrace_test::look_up_symbol;

// A text section (index 1) and symbols of every kind the reader must keep
// or leave out.
elf_image sample_image(bool big_endian) {
  elf_image image;
  // Set before add_symbols, which encodes the symbol entries at once through put in the byte order
  // of that moment. Set later, the headers from build would be in one order and the symbols in the
  // other.
  image.big_endian = big_endian;
  image.add({".text", 1, 6, 0x1000, std::string(0x100, '\x90')});
  // Each entry gives name, type, section, value and size. "label" has size 0 and lies 8 bytes into
  // "outer" (0x7000 to 0x703f), so for 0x7010 it is the nearest symbol below the pc without
  // covering it; the lookup must still reach "outer".
  image.add_symbols({
      {"first", 2, 1, 0x1000, 0x10},
      {"data_object", 1, 1, 0x2000, 8},
      {"empty", 2, 1, 0x3000, 0},
      {"undefined", 2, 0, 0x4000, 16}, // no section: left out
      {"untyped", 0, 1, 0x5000, 16},   // neither object nor function
      {"alias_one", 2, 1, 0x6000, 0x20},
      {"alias_two", 2, 1, 0x6000, 0x20},
      {"label", 2, 1, 0x7008, 0},
      {"outer", 2, 1, 0x7000, 0x40},
  });
  return image;
}

// The state keeps pointing into BYTES, which must outlive it.
backtrace_state *read_image(const std::string &bytes, error_log *errors, int *status) {
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  *status =
      framewalk::init_image_reader(state, reinterpret_cast<const unsigned char *>(bytes.data()),
                                   bytes.size(), error_log::record, errors);
  // The state comes back even when the read failed, so callers must check STATUS (1 read, 0
  // refused) before looking anything up.
  return state;
}

TEST(ElfImage, SymbolLookupsInBothByteOrders) {
  struct lookup {
    uintptr_t pc;
    const char *name;
    uintptr_t value;
    uintptr_t size;
  } lookups[] = {
      {0x1000, "first", 0x1000, 0x10},
      {0x100f, "first", 0x1000, 0x10},
      {0x1010, "???", 0, 0},
      {0x2007, "data_object", 0x2000, 8},
      {0x3000, "???", 0, 0},
      {0x4000, "???", 0, 0},
      {0x5000, "???", 0, 0},
      {0x7010, "outer", 0x7000, 0x40},
      {0x0, "???", 0, 0},
      {~uintptr_t(0), "???", 0, 0},
  };
  for (bool big_endian : {false, true}) {
    error_log errors;
    int status = 0;
    // Kept in a variable because a temporary from build() would be gone after the read_image call,
    // while the lookups below still read from it.
    const std::string bytes = sample_image(big_endian).build();
    backtrace_state *state = read_image(bytes, &errors, &status);
    ASSERT_EQ(status, 1) << big_endian;
    for (const lookup &l : lookups) {
      const backtrace_test::symbol_answer answer = look_up_symbol(state, l.pc, &errors);
      EXPECT_EQ(answer.name, l.name) << std::hex << l.pc << " big-endian " << big_endian;
      EXPECT_EQ(answer.value, l.value) << std::hex << l.pc;
      EXPECT_EQ(answer.size, l.size) << std::hex << l.pc;
    }
    // Both symbols at one address are kept; either may answer.
    const std::string alias = look_up_symbol(state, 0x6010, &errors).name;
    EXPECT_TRUE(alias == "alias_one" || alias == "alias_two") << alias;
    EXPECT_EQ(errors.messages, std::vector<std::string>{});
  }
}

TEST(ElfImage, SymbolsAnswerLineLookups) {
  error_log errors;
  int status = 0;
  const std::string bytes = sample_image(false).build();
  backtrace_state *state = read_image(bytes, &errors, &status);
  ASSERT_EQ(status, 1);
  // The starting values differ from every expected one, so a callback that never ran would show up
  // in the checks below.
  struct frame {
    std::string function;
    const char *file;
    int line;
  } got{"(none)", "x", -1};
  EXPECT_EQ(resolve_pc_to_lines(
                state, 0x1004,
                [](void *data, uintptr_t, const char *file, int line, const char *function) {
                  *static_cast<frame *>(data) = {function ? function : "???", file, line};
                  // A nonzero result from the callback must come back as the result of
                  // resolve_pc_to_lines; 3 cannot be mistaken for a plain 0 or 1.
                  return 3;
                },
                error_log::record, &got),
            3);
  EXPECT_EQ(got.function, "first");
  EXPECT_EQ(got.file, nullptr);
  EXPECT_EQ(got.line, 0);
}

TEST(ElfImage, DynamicSymbolsExtendedNumberingAndDescriptors) {
  elf_image dynamic;
  dynamic.add({".text", 1, 6, 0x1000, std::string(16, '\0')});
  // Table type 11 and no .symtab beside it, so the name can come only from the dynamic symbols.
  dynamic.add_symbols({{"exported", 2, 1, 0x1000, 16}}, 11, ".dynsym");

  elf_image extended = sample_image(false);
  // The header then holds 0 for the section count and 0xffff for the name table's index. The real
  // numbers, here 5 and 4, are in the size and link fields of section 0.
  extended.extended_numbering = true;

  // 64-bit PowerPC ELFv1: a function symbol names its descriptor in .opd,
  // whose first word is the code address.
  elf_image descriptors;
  // Needed before the put calls below, which write the descriptors in the byte order set at that
  // time.
  descriptors.big_endian = true;
  descriptors.machine = 21;
  descriptors.flags = 1;
  // Two descriptors of 24 bytes each, a code address followed by 16 zero bytes. The second
  // therefore starts at 0x9000 + 24 = 0x9018 and leads to 0x1040.
  std::string opd;
  descriptors.put(opd, 0x1000, 8);
  opd.append(16, '\0');
  descriptors.put(opd, 0x1040, 8);
  opd.append(16, '\0');
  descriptors.add({".text", 1, 6, 0x1000, std::string(0x80, '\0')});
  descriptors.add({".opd", 1, 3, 0x9000, opd});
  // "via_descriptor" is in section 2, .opd, so its value 0x9018 is replaced by 0x1040 and its size
  // 0x20 covers the pc 0x1050 used below. "plain" is in section 1, .text, and keeps its own value.
  descriptors.add_symbols({{"via_descriptor", 2, 2, 0x9018, 0x20}, {"plain", 2, 1, 0x1000, 8}});

  struct image_case {
    const char *what;
    elf_image image;
    uintptr_t pc;
    const char *name;
    uintptr_t value;
  } cases[] = {
      {"dynamic symbols", dynamic, 0x1008, "exported", 0x1000},
      {"extended numbering", extended, 0x1000, "first", 0x1000},
      {"descriptor", descriptors, 0x1050, "via_descriptor", 0x1040},
      {"no descriptor", descriptors, 0x1004, "plain", 0x1000},
  };
  for (const image_case &c : cases) {
    error_log errors;
    int status = 0;
    const std::string bytes = c.image.build();
    backtrace_state *state = read_image(bytes, &errors, &status);
    ASSERT_EQ(status, 1) << c.what;
    const backtrace_test::symbol_answer answer = look_up_symbol(state, c.pc, &errors);
    EXPECT_EQ(answer.name, c.name) << c.what;
    EXPECT_EQ(answer.value, c.value) << c.what;
    EXPECT_EQ(errors.messages, std::vector<std::string>{}) << c.what;
  }
}

TEST(ElfImage, WithoutSymbolsLookupsReportAbsence) {
  elf_image bare;
  bare.add({".text", 1, 6, 0x1000, std::string(16, '\0')});
  error_log errors;
  int status = 0;
  const std::string bytes = bare.build();
  backtrace_state *state = read_image(bytes, &errors, &status);
  ASSERT_EQ(status, 1);
  look_up_symbol(state, 0x1000, &errors);
  resolve_pc_to_lines(
      state, 0x1000, [](void *, uintptr_t, const char *, int, const char *) { return 0; },
      error_log::record, &errors);
  // One message for each call, in call order. The -1 marks information that is absent, where a
  // malformed image gives 0, and reading the image itself still succeeded.
  EXPECT_EQ(errors.messages,
            (std::vector<std::string>{
                "no symbol table in ELF executable (-1)",
                "no debug info in ELF executable (make sure to compile with -g) (-1)"}));
}

TEST(ElfImage, NoSectionTableMeansNoSections) {
  std::string bytes = sample_image(false).build();
  // Only the offset, bytes 40 to 47 of the header, is cleared; the section count stays 5. An
  // offset of 0 must be enough to mean that there is no table.
  std::fill(bytes.begin() + 40, bytes.begin() + 48, '\0'); // section table offset
  error_log errors;
  int status = 0;
  backtrace_state *state = read_image(bytes, &errors, &status);
  EXPECT_EQ(status, 1);
  look_up_symbol(state, 0x1000, &errors);
  EXPECT_EQ(errors.messages, std::vector<std::string>{"no symbol table in ELF executable (-1)"});
}

TEST(ElfImage, MalformedImagesAreRefused) {
  struct malformed {
    const char *message;
    std::string bytes;
  };
  std::vector<malformed> cases;
  const std::string good = sample_image(false).build();
  // Copies the good image and changes one byte, so that each case has a single defect.
  auto patched = [&](size_t at, char byte) {
    std::string bytes = good;
    bytes[at] = byte;
    return bytes;
  };
  cases.push_back({"executable file is not ELF (0)", patched(1, 'e')});
  cases.push_back({"executable file is unrecognized ELF version (0)", patched(6, 2)});
  cases.push_back({"executable file is unexpected ELF class (0)", patched(4, 1)});
  cases.push_back({"executable file has unknown endianness (0)", patched(5, 3)});
  // One byte short of the 64-byte ELF header.
  cases.push_back({"out of range for in-memory file (0)", good.substr(0, 63)});
  // The section headers end the image, so losing one byte cuts into the last of them.
  cases.push_back({"out of range for in-memory file (0)", good.substr(0, good.size() - 1)});

  elf_image bad_name = sample_image(false);
  bad_name.sections[0].name_offset = 5000;
  cases.push_back({"ELF section name out of range (0)", bad_name.build()});

  elf_image bad_link = sample_image(false);
  // add_symbols adds the symbol table last, so back() is that table. The image has only 5 section
  // headers, which puts index 40 out of range.
  bad_link.sections.back().link = 40;
  cases.push_back({"ELF symbol table strtab link out of range (0)", bad_link.build()});

  elf_image bad_symbol_name;
  bad_symbol_name.add({".text", 1, 6, 0x1000, std::string(16, '\0')});
  bad_symbol_name.add_symbols({{"f", 2, 1, 0x1000, 16, 4000}});
  cases.push_back({"symbol string index out of range (0)", bad_symbol_name.build()});

  // A name that runs to the table's end without its zero byte.
  elf_image unterminated;
  unterminated.add({".text", 1, 6, 0x1000, std::string(16, '\0')});
  unterminated.add_symbols({{"f", 2, 1, 0x1000, 16}});
  // sections[1] is section 2, the string table. Its size becomes 2, but build pads the contents to
  // 8 bytes, so a zero byte does follow "f" in the image. The search for the name's end must stop
  // at the section's size and not find that padding.
  unterminated.sections[1].bytes = std::string("\0f", 2);
  cases.push_back({"symbol string index out of range (0)", unterminated.build()});

  elf_image beyond;
  beyond.add({".text", 1, 6, 0x1000, std::string(16, '\0')});
  beyond.add_symbols({{"f", 2, 1, 0x1000, 16}});
  beyond.sections.back().offset = 1 << 20;
  cases.push_back({"out of range for in-memory file (0)", beyond.build()});

  elf_image overflowing;
  overflowing.add({".debug_info", 1, 0, 0, "x"});
  overflowing.sections[0].offset = 16;
  // 16 + UINT64_MAX wraps round to 15, which lies inside the image, so a check on the plain sum of
  // offset and size would accept this section.
  overflowing.sections[0].size = UINT64_MAX;
  cases.push_back({"out of range for in-memory file (0)", overflowing.build()});

  for (const malformed &c : cases) {
    error_log errors;
    int status = 0;
    read_image(c.bytes, &errors, &status);
    EXPECT_EQ(status, 0) << c.message;
    EXPECT_EQ(errors.messages, std::vector<std::string>{c.message});
  }
}

// Every prefix and every single-byte change of an image either reads or
// fails with a message; lookups afterwards stay within the image.
TEST(ElfImage, TruncatedAndDamagedImagesFailCleanly) {
  elf_image image = sample_image(false);
  // These sections carry a build ID, a debug link and debug data, so that cuts and changes also
  // reach the reading of those. Added at the end, they leave the section numbers used by the
  // symbols unchanged.
  image.add(
      {".note.gnu.build-id", 7, 2, 0, std::string("\4\0\0\0\2\0\0\0\3\0\0\0GNU\0\xab\xcd", 18)});
  image.add({".gnu_debuglink", 1, 0, 0, std::string("name\0\0\0\0\1\2\3\4", 12)});
  image.add({".debug_info", 1, 0, 0, std::string(32, '\1')});
  const std::string good = image.build();
  auto read_and_look_up = [](const std::string &bytes) {
    error_log errors;
    int status = 0;
    backtrace_state *state = read_image(bytes, &errors, &status);
    if (status == 1) {
      // Addresses inside "first", "data_object", the two aliases and "outer". The answers are not
      // compared, since a changed byte may rightly alter a name, an address or a size.
      for (uintptr_t pc : {0x1000, 0x2000, 0x6010, 0x7010})
        look_up_symbol(state, pc, &errors);
    } else {
      EXPECT_FALSE(errors.messages.empty());
    }
  };
  for (size_t length = 0; length < good.size(); ++length)
    read_and_look_up(good.substr(0, length));
  // XOR with a nonzero mask always changes the byte: the lowest bit, the highest bit, then all
  // eight. The class byte 2, for example, becomes 0x03, 0x82 and 0xfd.
  for (size_t at = 0; at < good.size(); ++at)
    for (unsigned char mask : {0x01, 0x80, 0xff}) {
      std::string damaged = good;
      damaged[at] = char(damaged[at] ^ mask);
      read_and_look_up(damaged);
    }
}

} // namespace
