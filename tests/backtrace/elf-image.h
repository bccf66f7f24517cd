// Builds small 64-bit ELF images in memory, in either byte order, for the
// reader's tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace backtrace_test {

struct image_section {
  std::string name;
  uint32_t type = 1; // SHT_PROGBITS
  uint64_t flags = 0;
  uint64_t address = 0;
  std::string bytes;
  uint32_t link = 0;
  // Overrides for malformed images.
  std::optional<uint32_t> name_offset = {};
  std::optional<uint64_t> offset = {};
  std::optional<uint64_t> size = {};
};

struct image_symbol {
  std::string name;
  unsigned type; // 1 object, 2 function
  uint16_t section;
  uint64_t value;
  uint64_t size;
  int64_t name_offset = -1; // override
};

class elf_image {
public:
  bool big_endian = false;
  uint16_t type = 2; // ET_EXEC
  uint16_t machine = 62;
  uint32_t flags = 0;
  // Extended numbering: the count and the name-table index live in
  // section 0.
  bool extended_numbering = false;
  std::vector<image_section> sections; // from index 1

  // Adds a section; returns its index.
  uint32_t add(image_section section) {
    sections.push_back(std::move(section));
    return uint32_t(sections.size());
  }

  // Adds a string table and a symbol table of TYPE (2 symtab, 11 dynsym)
  // linked to it; returns the symbol table's index.
  uint32_t add_symbols(const std::vector<image_symbol> &symbols, uint32_t table_type = 2,
                       const char *name = ".symtab") {
    std::string strings(1, '\0');
    std::string table(24, '\0');
    for (const image_symbol &sym : symbols) {
      const uint32_t name_offset =
          sym.name_offset >= 0 ? uint32_t(sym.name_offset) : uint32_t(strings.size());
      strings += sym.name;
      strings += '\0';
      std::string entry;
      put(entry, name_offset, 4);
      entry += char(sym.type);
      entry += '\0';
      put(entry, sym.section, 2);
      put(entry, sym.value, 8);
      put(entry, sym.size, 8);
      table += entry;
    }
    const uint32_t strtab = add({".strtab", 3, 0, 0, strings});
    return add({name, table_type, 0, 0, table, strtab});
  }

  // Puts VALUE in SIZE bytes in the image's byte order.
  void put(std::string &out, uint64_t value, int size) const {
    for (int i = 0; i < size; ++i) {
      const int shift = big_endian ? 8 * (size - 1 - i) : 8 * i;
      out += char((value >> shift) & 0xff);
    }
  }

  // Header, section contents, the section-name table, then the section
  // headers at the end.
  std::string build() const {
    std::string names(1, '\0');
    std::vector<uint32_t> name_offsets;
    for (const image_section &s : sections) {
      name_offsets.push_back(uint32_t(names.size()));
      names += s.name + '\0';
    }
    const uint32_t names_index = uint32_t(sections.size() + 1);
    const uint32_t count = names_index + 1;

    std::string out(64, '\0');
    std::vector<uint64_t> offsets;
    for (const image_section &s : sections) {
      offsets.push_back(out.size());
      out += s.bytes;
      out.resize((out.size() + 7) & ~size_t(7), '\0');
    }
    const uint64_t names_offset = out.size();
    out += names;
    out.resize((out.size() + 7) & ~size_t(7), '\0');
    const uint64_t headers_offset = out.size();

    std::string header;
    header += "\177ELF";
    header += char(2); // 64-bit
    header += char(big_endian ? 2 : 1);
    header += char(1); // version
    header.resize(16, '\0');
    put(header, type, 2);
    put(header, machine, 2);
    put(header, 1, 4);
    put(header, 0, 8); // entry
    put(header, 0, 8); // program headers
    put(header, headers_offset, 8);
    put(header, flags, 4);
    put(header, 64, 2);
    put(header, 56, 2);
    put(header, 0, 2);
    put(header, 64, 2);
    put(header, extended_numbering ? 0 : count, 2);
    put(header, extended_numbering ? 0xffff : names_index, 2);
    out.replace(0, 64, header);

    // Section 0, then the sections, then the name table.
    section_header(out, 0, 0, 0, 0, 0, extended_numbering ? count : 0,
                   extended_numbering ? names_index : 0);
    for (size_t i = 0; i < sections.size(); ++i) {
      const image_section &s = sections[i];
      section_header(out, s.name_offset.value_or(name_offsets[i]), s.type, s.flags, s.address,
                     s.offset.value_or(offsets[i]), s.size.value_or(s.bytes.size()), s.link);
    }
    section_header(out, 0, 3, 0, 0, names_offset, names.size(), 0);
    return out;
  }

private:
  void section_header(std::string &out, uint32_t name, uint32_t type, uint64_t flags,
                      uint64_t address, uint64_t offset, uint64_t size, uint32_t link) const {
    put(out, name, 4);
    put(out, type, 4);
    put(out, flags, 8);
    put(out, address, 8);
    put(out, offset, 8);
    put(out, size, 8);
    put(out, link, 4);
    put(out, 0, 4);
    put(out, 8, 8);
    put(out, 0, 8);
  }
};

} // namespace backtrace_test
