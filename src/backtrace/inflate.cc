/*
 * Decodes zlib streams into a buffer whose exact size is known beforehand, and checks the result.
 * inflate_zlib walks the blocks of each stream with a bit_reader, while one inflater keeps the
 * output position across blocks and streams. Compressed blocks share one symbol loop, fed with
 * tables made at compile time or tables built in the caller's inflate_work. A block that cannot be
 * decoded ends the whole run with 0. The section functions at the end read the claimed size, own
 * the buffers and compare the checksum.
 */
#include "backtrace/inflate.h"

#include "backtrace/bit-reader.h"
#include "backtrace/decode-buffers.h"
#include "backtrace/expansion-bounds.h"
#include "backtrace/inflate-table.h"
#include "backtrace/match-copy.h"

#include <array>
#include <cstring>

namespace framewalk {
namespace {

// A dynamic block's 5-bit counts could ask for up to 257 + 31 = 288 and 1 + 31 = 32 codes. These
// caps refuse the surplus and keep 286 + 30 = 316 lengths inside inflate_work's arrays.
constexpr unsigned max_literal_codes = 286;
constexpr unsigned max_distance_codes = 30;
constexpr unsigned end_of_block = 256;

struct code_range {
  uint16_t base;
  uint8_t extra;
};

// Symbols 257 to 285: lengths 3 to 258, with 0 to 5 extra bits.
constexpr std::array<code_range, 29> length_codes = [] {
  std::array<code_range, 29> codes{};
  unsigned base = 3;
  for (unsigned i = 0; i < 28; ++i) {
    // From index 8 on, four symbols in a row share a bit count: 8 to 11 have 1 extra bit, 24 to 27
    // have 5. Each base is the previous one plus the 2^extra values it covers.
    const unsigned extra = i < 8 ? 0 : (i - 4) / 4;
    codes[i] = {uint16_t(base), uint8_t(extra)};
    base += 1u << extra;
  }
  // Symbol 285 leaves the pattern, which would continue with base 227 + 32 = 259: it means 258
  // alone.
  codes[28] = {258, 0};
  return codes;
}();
static_assert(length_codes[8].base == 11 && length_codes[27].base == 227 &&
              length_codes[27].extra == 5);

// Distance symbols 0 to 29: distances 1 to 32768, with 0 to 13 extra bits.
constexpr std::array<code_range, 30> distance_codes = [] {
  std::array<code_range, 30> codes{};
  unsigned base = 1;
  for (unsigned i = 0; i < 30; ++i) {
    // From index 4 on, symbols go in pairs: 4 and 5 have 1 extra bit (bases 5 and 7), 28 and 29
    // have 13.
    const unsigned extra = i < 4 ? 0 : i / 2 - 1;
    codes[i] = {uint16_t(base), uint8_t(extra)};
    base += 1u << extra;
  }
  return codes;
}();
static_assert(distance_codes[29].base == 24577 && distance_codes[29].extra == 13);

// The fixed codes of block type 1, in decoding-table form. All 288
// literal/length and 32 distance symbols get codes, so that the unused ones
// decode and are refused like any other.
struct fixed_tables {
  uint16_t literal[inflate_table_entries];
  uint16_t distance[inflate_table_entries];
};

constexpr fixed_tables fixed = [] {
  fixed_tables tables{};
  unsigned char lengths[288] = {};
  uint16_t links[288] = {};
  for (unsigned i = 0; i < 288; ++i)
    lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  // A throw cannot be part of a constant expression, so a table that fails to build stops
  // compilation.
  if (!build_inflate_table(lengths, 288, tables.literal, links))
    throw "fixed literal codes";
  for (unsigned i = 0; i < 32; ++i)
    lengths[i] = 5;
  if (!build_inflate_table(lengths, 32, tables.distance, links))
    throw "fixed distance codes";
  return tables;
}();
// Code 0000000 is symbol 256; 00110000 (reversed: 00001100) is symbol 0.
static_assert(fixed.literal[0] == inflate_entry(256, 6) &&
              fixed.literal[0x0c] == inflate_entry(0, 7));

// The order in which a dynamic block lists the code-length code lengths.
constexpr unsigned char code_length_order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                 11, 4,  12, 3, 13, 2, 14, 1, 15};

// Decodes one symbol with TABLE. False when the input ends or the bits
// lead to no code.
inline bool decode_symbol(bit_reader &in, const uint16_t *table, unsigned *symbol) {
  in.fill();
  uint16_t entry = table[in.peek(8)];
  // This test must precede the flag test: 0xffff has the secondary flag set too and would be
  // followed as an offset.
  if (entry == inflate_unused_entry)
    return false;
  unsigned length = ((entry >> 9) & 7) + 1;
  if (entry & inflate_secondary_flag) {
    const unsigned extra = (entry >> 9) & 7;
    // If the longest code behind a prefix has 12 bits, extra is 4 and the bits after the first 8
    // pick one of 16 entries. An 11-bit code found there stores 3, so 8 + 3 = 11 bits are consumed
    // although 12 were looked at.
    entry = table[inflate_primary_entries + (entry & 0x1ff) + (in.peek(8 + extra) >> 8)];
    if (entry == inflate_unused_entry)
      return false;
    length = 8 + ((entry >> 9) & 7);
  }
  *symbol = entry & 0x1ff;
  return in.consume(length);
}

// The writing side: out_ advances from start_ to end_, and the room left is checked before
// anything is stored.
class inflater {
public:
  inflater(unsigned char *output, size_t size)
      : start_(output), out_(output), end_(output + size) {}

  bool stored_block(bit_reader &in, const unsigned char *input_end);
  bool dynamic_block(bit_reader &in, inflate_work *work);
  bool codes(bit_reader &in, const uint16_t *literals, const uint16_t *distances);
  bool full() const { return out_ == end_; }

private:
  bool match(unsigned length, unsigned distance);

  unsigned char *const start_;
  unsigned char *out_;
  unsigned char *const end_;
};

bool inflater::stored_block(bit_reader &in, const unsigned char *input_end) {
  in.align_to_byte();
  const unsigned char *p = in.byte_position();
  if (input_end - p < 4)
    return false;
  const unsigned length = p[0] | p[1] << 8;
  const unsigned complement = p[2] | p[3] << 8;
  p += 4;
  // A length of 5 must come with 0xfffa. The copy bypasses the bit reader, which therefore has to
  // be restarted behind the data.
  if ((length ^ complement) != 0xffff || size_t(input_end - p) < length ||
      size_t(end_ - out_) < length)
    return false;
  copy_bytes(out_, p, length);
  out_ += length;
  in.restart_at(p + length);
  return true;
}

bool inflater::dynamic_block(bit_reader &in, inflate_work *work) {
  uint32_t literal_count, distance_count, length_code_count;
  if (!in.read(5, &literal_count) || !in.read(5, &distance_count) ||
      !in.read(4, &length_code_count))
    return false;
  literal_count += 257;
  distance_count += 1;
  length_code_count += 4;
  if (literal_count > max_literal_codes || distance_count > max_distance_codes)
    return false;
  unsigned char length_code_lengths[19] = {};
  for (unsigned i = 0; i < length_code_count; ++i) {
    uint32_t length;
    if (!in.read(3, &length))
      return false;
    length_code_lengths[code_length_order[i]] = uint8_t(length);
  }
  // literal_table is on loan here: it decodes the code lengths first and is rebuilt for the
  // literals once all of them are read.
  if (!build_inflate_table(length_code_lengths, 19, work->literal_table, work->links))
    return false;

  // Both sets of lengths form one sequence, so a repeat may run from the literal lengths into the
  // distance lengths.
  const unsigned total = literal_count + distance_count;
  unsigned char *lengths = work->lengths;
  for (unsigned i = 0; i < total;) {
    in.fill();
    // The flag test also refuses inflate_unused_entry, which has bit 12 set.
    const uint16_t entry = work->literal_table[in.peek(8)];
    // Code-length codes are at most 7 bits long: never secondary.
    if (entry & inflate_secondary_flag || !in.consume(((entry >> 9) & 7) + 1))
      return false;
    const unsigned symbol = entry & 0x1ff;
    // Symbols 0 to 15 are lengths themselves; 16 repeats the previous length 3 to 6 times, 17
    // writes 3 to 10 zeros and 18 writes 11 to 138.
    if (symbol < 16) {
      lengths[i++] = uint8_t(symbol);
      continue;
    }
    uint32_t repeat;
    unsigned char value = 0;
    if (symbol == 16) {
      if (i == 0 || !in.read(2, &repeat))
        return false;
      value = lengths[i - 1];
      repeat += 3;
    } else if (symbol == 17) {
      if (!in.read(3, &repeat))
        return false;
      repeat += 3;
    } else {
      if (!in.read(7, &repeat))
        return false;
      repeat += 11;
    }
    if (repeat > total - i)
      return false;
    std::memset(lengths + i, value, repeat);
    i += repeat;
  }
  // Without a code for this symbol the block could never end.
  if (lengths[end_of_block] == 0)
    return false;
  // Distance lengths that are all zero still build a table; a block of literals then decodes, and
  // the first match fails.
  return build_inflate_table(lengths, literal_count, work->literal_table, work->links) &&
         build_inflate_table(lengths + literal_count, distance_count, work->distance_table,
                             work->links) &&
         codes(in, work->literal_table, work->distance_table);
}

// The farthest distance allowed equals the bytes written so far and points at start_. copy_match
// is given no bounds, so both checks come first.
bool inflater::match(unsigned length, unsigned distance) {
  if (distance > size_t(out_ - start_) || length > size_t(end_ - out_))
    return false;
  out_ = copy_match(out_, distance, length);
  return true;
}

// Success comes only from the end-of-block symbol, which must be read even when the output is
// already full.
bool inflater::codes(bit_reader &in, const uint16_t *literals, const uint16_t *distances) {
  for (;;) {
    unsigned symbol;
    if (!decode_symbol(in, literals, &symbol))
      return false;
    if (symbol < 256) {
      if (out_ == end_)
        return false;
      *out_++ = uint8_t(symbol);
      continue;
    }
    if (symbol == end_of_block)
      return true;
    // Symbols 286 and 287 have fixed codes but would index past length_codes.
    if (symbol > 285)
      return false;
    const code_range length_code = length_codes[symbol - 257];
    uint32_t extra;
    if (!in.read(length_code.extra, &extra))
      return false;
    // Symbol 266 is index 9, with base 13 and 1 extra bit: length 13 or 14.
    const unsigned length = length_code.base + extra;
    if (!decode_symbol(in, distances, &symbol) || symbol >= max_distance_codes)
      return false;
    const code_range distance_code = distance_codes[symbol];
    if (!in.read(distance_code.extra, &extra) || !match(length, distance_code.base + extra))
      return false;
  }
}

// Accepts method 8, a window of at most 32 KiB and no preset dictionary. The two bytes, read as a
// big-endian number, must divide by 31: 0x789c is 30876 = 31 * 996.
bool valid_zlib_header(const unsigned char *p) {
  return (p[0] & 0x0f) == 8 && (p[0] >> 4) <= 7 && (p[1] & 0x20) == 0 &&
         (p[0] << 8 | p[1]) % 31 == 0;
}

} // namespace

int inflate_zlib(const unsigned char *input, size_t input_size, inflate_work *work,
                 unsigned char *output, size_t output_size) {
  const unsigned char *p = input;
  const unsigned char *const end = input + input_size;
  inflater out(output, output_size);
  // Four or fewer leftover bytes cannot start another stream; the final full() then decides.
  while (end - p > 4) {
    if (!valid_zlib_header(p))
      return 0;
    bit_reader in(p + 2, end);
    for (bool last = false; !last;) {
      uint32_t header;
      if (!in.read(3, &header))
        return 0;
      // The lowest bit marks the last block, the upper two give the type: 5 is a last block of
      // type 2. Type 3 leaves ok false.
      last = header & 1;
      bool ok = false;
      switch (header >> 1) {
      case 0:
        ok = out.stored_block(in, end);
        break;
      case 1:
        ok = out.codes(in, fixed.literal, fixed.distance);
        break;
      case 2:
        ok = out.dynamic_block(in, work);
        break;
      default:
        break;
      }
      if (!ok)
        return 0;
    }
    // The checksum starts on a byte boundary. If only its 4 bytes remain, p stays on them and the
    // loop ends.
    in.align_to_byte();
    p = in.byte_position();
    // Another stream may follow this one's checksum.
    if (end - p > 4)
      p += 4;
  }
  return out.full();
}

int verify_adler32(const unsigned char *stored, const unsigned char *data, size_t size) {
  constexpr uint32_t modulus = 65521;
  // The most bytes whose sums cannot overflow 32 bits before reduction.
  constexpr size_t run = 5552;
  // Starting at 1 makes the sum of no data 1; the single byte 97 gives 98 in both halves,
  // 0x00620062.
  uint32_t low = 1;
  uint32_t high = 0;
  while (size) {
    const size_t n = size < run ? size : run;
    for (size_t i = 0; i < n; ++i) {
      low += data[i];
      high += low;
    }
    low %= modulus;
    high %= modulus;
    data += n;
    size -= n;
  }
  const uint32_t expected =
      uint32_t(stored[0]) << 24 | uint32_t(stored[1]) << 16 | uint32_t(stored[2]) << 8 | stored[3];
  return (high << 16 | low) == expected;
}

int uncompress_zdebug(backtrace_state *state, const unsigned char *section, size_t size,
                      inflate_work *work, error_callback on_error, void *data, unsigned char **out,
                      size_t *out_size) {
  *out = nullptr;
  *out_size = 0;
  // This also keeps the subtractions from size below from wrapping.
  if (size < 12 + 4)
    return 1;
  uint64_t claimed = 0;
  for (int i = 4; i < 12; ++i)
    claimed = claimed << 8 | section[i];
  // The claim comes from the section itself, so one that its compressed bytes could not expand to
  // is refused before memory is requested.
  if (claimed > SIZE_MAX || !claim_within_bound(claimed, size - 12, deflate_expansion))
    return 1;
  auto *buffer =
      static_cast<unsigned char *>(alloc_decode_buffer(state, size_t(claimed), on_error, data));
  if (!buffer)
    return 0;
  // The checksum is taken from the section's last 4 bytes, wherever decoding stopped. Bad data
  // still returns 1, with *out left null.
  if (!inflate_zlib(section + 12, size - 12, work, buffer, size_t(claimed)) ||
      !verify_adler32(section + size - 4, buffer, size_t(claimed))) {
    free_decode_buffer(state, buffer, size_t(claimed), on_error, data);
    return 1;
  }
  *out = buffer;
  *out_size = size_t(claimed);
  return 1;
}

int uncompress_zdebug_buffer(backtrace_state *state, const unsigned char *section, size_t size,
                             error_callback on_error, void *data, unsigned char **out,
                             size_t *out_size) {
  auto *work =
      static_cast<inflate_work *>(alloc_decode_buffer(state, sizeof(inflate_work), on_error, data));
  // On this path *out and *out_size keep the caller's values, as uncompress_zdebug is what clears
  // them.
  if (!work)
    return 0;
  const int result = uncompress_zdebug(state, section, size, work, on_error, data, out, out_size);
  free_decode_buffer(state, work, sizeof(inflate_work), on_error, data);
  return result;
}

} // namespace framewalk
