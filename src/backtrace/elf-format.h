// The parts of the 64-bit ELF format the reader needs, read in the file's
// own byte order wherever the data is.
#pragma once

#include <cstdint>
#include <cstring>

namespace framewalk::elf {

inline constexpr size_t header_size = 64;
inline constexpr size_t section_header_size = 64;
inline constexpr size_t symbol_size = 24;
inline constexpr size_t note_header_size = 12;

// Identification bytes.
inline constexpr int class_64 = 2;
inline constexpr int data_lsb = 1;
inline constexpr int data_msb = 2;
inline constexpr int current_version = 1;

inline constexpr uint16_t type_dyn = 3;
inline constexpr uint16_t machine_ppc64 = 21;
// As the header's names_index, this value means that the real index is in the link field of
// section 0.
inline constexpr uint16_t extended_section_index = 0xffff;

inline constexpr uint32_t section_progbits = 1;
inline constexpr uint32_t section_symtab = 2;
inline constexpr uint32_t section_dynsym = 11;
inline constexpr uint64_t section_flag_compressed = 0x800;

inline constexpr unsigned symbol_object = 1;
inline constexpr unsigned symbol_function = 2;

inline constexpr uint32_t note_build_id = 3;

// Reads fields in the byte order of the file.
struct byte_order {
  bool big_endian;

  // Builds the value byte by byte, so P needs no alignment and the host's byte order plays no
  // part. Little-endian data is taken from its last byte down: bytes 34 12 read as uint16_t give
  // 0x12, then 0x1234. The caller must see to it that sizeof(T) bytes are there.
  template <class T> T read(const unsigned char *p) const {
    T value = 0;
    if (big_endian)
      for (size_t i = 0; i < sizeof(T); ++i)
        value = T(value << 8) | p[i];
    else
      for (size_t i = sizeof(T); i-- > 0;)
        value = T(value << 8) | p[i];
    return value;
  }
  uint16_t u16(const unsigned char *p) const { return read<uint16_t>(p); }
  uint32_t u32(const unsigned char *p) const { return read<uint32_t>(p); }
  uint64_t u64(const unsigned char *p) const { return read<uint64_t>(p); }
};

struct file_header {
  uint16_t type;
  uint16_t machine;
  uint32_t flags;
  uint64_t section_offset;
  uint16_t section_count;
  uint16_t names_index;
};

// P must hold header_size bytes, as the last field ends at byte 64. The offsets fit the 64-bit
// class alone, so the class has to be checked first.
inline file_header read_file_header(const unsigned char *p, byte_order order) {
  return {order.u16(p + 16), order.u16(p + 18), order.u32(p + 48),
          order.u64(p + 40), order.u16(p + 60), order.u16(p + 62)};
}

struct section_header {
  uint32_t name;
  uint32_t type;
  uint64_t flags;
  uint64_t address;
  uint64_t offset;
  uint64_t size;
  uint32_t link;
};

inline section_header read_section_header(const unsigned char *p, byte_order order) {
  return {order.u32(p),      order.u32(p + 4),  order.u64(p + 8), order.u64(p + 16),
          order.u64(p + 24), order.u64(p + 32), order.u32(p + 40)};
}

struct symbol {
  uint32_t name;
  // The low four bits are the symbol's type; read_symbols masks off the rest.
  unsigned char info;
  uint16_t section;
  uint64_t value;
  uint64_t size;
};

// Byte 5 is skipped. The last field ends at byte 24, which is symbol_size.
inline symbol read_symbol(const unsigned char *p, byte_order order) {
  return {order.u32(p), p[4], order.u16(p + 6), order.u64(p + 8), order.u64(p + 16)};
}

} // namespace framewalk::elf
