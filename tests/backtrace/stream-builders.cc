/*
 * Builds compressed streams field by field, in DEFLATE, zlib, zstd, LZMA2 and xz form, and reads
 * the sections of a 64-bit ELF file. The DEFLATE and LZMA coders share one match finder: each asks
 * it for a match, records the positions passed, then turns the choice into bits. DEFLATE and the
 * zstd Huffman literals also share the balanced code lengths, which keep each prefix code complete
 * without measuring symbol frequencies. Containers wrap finished payloads, so sizes and checksums
 * are computed once the bytes they cover are final. The zstd and LZMA2 pieces come out as separate
 * blocks or chunks that a caller can join.
 */
#include "stream-builders.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>

namespace backtrace_test {
namespace {

// Lengths of a complete prefix code over the N symbols (N >= 2): all of
// length K, or K and K - 1, balanced so the code fills its space.
std::vector<unsigned> balanced_lengths(size_t n) {
  unsigned k = 1;
  while ((size_t(1) << k) < n)
    ++k;
  // Each code of length K - 1 that is split gives two of length K, so the count is even. For N =
  // 5, K is 3 and two symbols get 3 bits, the other three 2 bits: 3/4 + 2/8 fills the space
  // exactly.
  const size_t longer = 2 * (n - (size_t(1) << (k - 1)));
  std::vector<unsigned> lengths(n, k - 1);
  for (size_t i = 0; i < longer; ++i)
    lengths[n - 1 - i] = k;
  return lengths;
}

// Code lengths (at least MIN_COUNT of them) of a complete code over the
// USED symbols; a lone symbol gets a partner, as a complete code needs two.
std::vector<unsigned> assign(const std::vector<bool> &used, size_t min_count) {
  std::vector<size_t> symbols;
  for (size_t s = 0; s < used.size(); ++s)
    if (used[s])
      symbols.push_back(s);
  // With no symbol used, 0 and 1 are both taken. The insertion keeps the list ascending, which the
  // lookup of the last symbol below relies on.
  for (size_t s = 0; symbols.size() < 2; ++s)
    if (!used[s])
      symbols.insert(std::upper_bound(symbols.begin(), symbols.end(), s), s);
  const std::vector<unsigned> l = balanced_lengths(symbols.size());
  // Symbols that are not listed keep length 0, which means that they have no code.
  std::vector<unsigned> lengths(std::max<size_t>(symbols.back() + 1, min_count));
  for (size_t i = 0; i < symbols.size(); ++i)
    lengths[symbols[i]] = l[i];
  return lengths;
}

// Canonical codes of LENGTHS (DEFLATE's rule: by length, then symbol).
std::vector<unsigned> canonical_codes(const std::vector<unsigned> &lengths) {
  unsigned count[16] = {}, next[16] = {};
  for (unsigned l : lengths)
    ++count[l];
  // Unused symbols have length 0 and must not push the first real code up. Lengths 2, 2, 2, 3, 3
  // give the codes 0, 1, 2, 6, 7.
  count[0] = 0;
  for (unsigned l = 1, code = 0; l < 16; ++l) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  std::vector<unsigned> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s])
      codes[s] = next[lengths[s]]++;
  return codes;
}

// One step of DEFLATE output. A match of length 3 is stored as 259; the distance of a literal is 0
// and is not read.
struct token {
  unsigned literal_or_length; // < 256 literal, else length + 256
  unsigned distance;
};

// The longest earlier match at POS among the last occurrence of its first
// three bytes and the distances in EXTRA (0: none), up to LIMIT bytes and
// WINDOW back. HEAD maps 3-byte hashes to their last position + 1; it has
// 2^16 entries at most and about one for each byte of a shorter input, so
// that coding small inputs (as the xz fuzz target does for each of its
// own) costs little.
struct match_finder {
  match_finder(size_t window, size_t size) : window_(window), head_(table_size(size)) {}

  // The size stays a power of two, from 4096 to 65536, because hash() masks with size - 1.
  static size_t table_size(size_t size) {
    size_t entries = 1u << 12;
    while (entries < size && entries < (1u << 16))
      entries <<= 1;
    return entries;
  }
  unsigned hash(const bytes &data, size_t pos) const {
    return (uint8_t(data[pos]) << 8 ^ uint8_t(data[pos + 1]) << 4 ^ uint8_t(data[pos + 2]) * 31u) &
           unsigned(head_.size() - 1);
  }
  // The last two positions of the data have no three bytes to hash and are passed over. A later
  // position with the same hash replaces the earlier one.
  void insert(const bytes &data, size_t pos) {
    if (pos + 3 <= data.size())
      head_[hash(data, pos)] = pos + 1;
  }
  // Returns the length, with the distance in *DISTANCE.
  size_t find(const bytes &data, size_t pos, size_t limit, size_t extra, size_t *distance) const {
    size_t best = 0;
    // Compares the real bytes, so a hash collision can only give a short match, not a wrong one.
    // The source may run into the bytes being matched: distance 1 describes a run of one repeated
    // byte.
    auto measure = [&](size_t d) {
      if (!d || d > pos || d > window_)
        return;
      size_t n = 0;
      while (n < limit && pos + n < data.size() && data[pos + n] == data[pos + n - d])
        ++n;
      // Only a strictly longer match wins, so on a tie EXTRA is kept before distance 1, and that
      // before the hashed position. When nothing matches, 0 is returned and *DISTANCE is left
      // alone.
      if (n > best) {
        best = n;
        *distance = d;
      }
    };
    measure(extra);
    measure(1);
    if (pos + 3 <= data.size() && head_[hash(data, pos)])
      measure(pos - (head_[hash(data, pos)] - 1));
    return best;
  }

private:
  size_t window_;
  std::vector<size_t> head_;
};

// Takes the longest match found at each position without looking ahead. The 32768-byte window and
// the 258-byte limit are DEFLATE's own maxima.
std::vector<token> greedy_tokens(const bytes &data) {
  std::vector<token> tokens;
  match_finder finder(32768, data.size());
  for (size_t i = 0; i < data.size();) {
    size_t distance = 0;
    const size_t best = finder.find(data, i, 258, 0, &distance);
    const size_t step = best >= 3 ? best : 1;
    if (best >= 3)
      tokens.push_back({unsigned(best) + 256, unsigned(distance)});
    else
      tokens.push_back({uint8_t(data[i]), 0});
    // Positions inside a match are recorded too, so later matches can start there. This comes
    // after the search, since recording position i first would hide the earlier occurrence it
    // should find.
    for (size_t k = 0; k < step; ++k)
      finder.insert(data, i + k);
    i += step;
  }
  return tokens;
}

// Length and distance codes of RFC 1951, section 3.2.5.
void length_code(unsigned length, unsigned *symbol, unsigned *extra_bits, unsigned *extra) {
  unsigned base = 3;
  for (unsigned i = 0; i < 29; ++i) {
    // The first eight codes carry no extra bits, then each group of four carries one more. Length
    // 14 falls to i = 9, whose base is 13: symbol 266, one extra bit, value 1.
    const unsigned bits = i < 8 ? 0 : i == 28 ? 0 : (i - 4) / 4;
    const unsigned b = i == 28 ? 258 : base;
    const unsigned span = i == 28 ? 1 : 1u << bits;
    // Code 284 spans 227 to 258 by its five extra bits, but 258 has the code 285 to itself,
    // without extra bits.
    if (length >= b && length < b + span && !(i == 27 && length == 258)) {
      *symbol = 257 + i;
      *extra_bits = bits;
      *extra = length - b;
      return;
    }
    base += 1u << bits;
  }
}

// Bases rise with each code, so the first range whose end lies past DISTANCE holds it. Distance 10
// gives symbol 6 (base 9, two extra bits) and extra 1. Distances run from 1 to 32768.
void distance_code(unsigned distance, unsigned *symbol, unsigned *extra_bits, unsigned *extra) {
  unsigned base = 1;
  for (unsigned i = 0; i < 30; ++i) {
    const unsigned bits = i < 4 ? 0 : i / 2 - 1;
    if (distance < base + (1u << bits)) {
      *symbol = i;
      *extra_bits = bits;
      *extra = distance - base;
      return;
    }
    base += 1u << bits;
  }
}

// Writes a block's body after its header. The lengths must give a code to each symbol that the
// tokens need and to the end marker 256. DEFLATE packs Huffman codes from their top bit and other
// fields from their lowest, hence put_code for the one and put for the other.
void write_tokens(bit_writer &out, const std::vector<token> &tokens,
                  const std::vector<unsigned> &lit_lengths,
                  const std::vector<unsigned> &dist_lengths) {
  const std::vector<unsigned> lit_codes = canonical_codes(lit_lengths);
  const std::vector<unsigned> dist_codes = canonical_codes(dist_lengths);
  for (const token &t : tokens) {
    if (t.literal_or_length < 256) {
      out.put_code(lit_codes[t.literal_or_length], lit_lengths[t.literal_or_length]);
      continue;
    }
    unsigned symbol, bits, extra;
    length_code(t.literal_or_length - 256, &symbol, &bits, &extra);
    out.put_code(lit_codes[symbol], lit_lengths[symbol]);
    out.put(extra, bits);
    distance_code(t.distance, &symbol, &bits, &extra);
    out.put_code(dist_codes[symbol], dist_lengths[symbol]);
    out.put(extra, bits);
  }
  out.put_code(lit_codes[256], lit_lengths[256]);
}

} // namespace

// Maps section names to their data, reading each field as little-endian. Where two sections share
// a name, the later one in the table replaces the earlier.
std::map<std::string, elf_section> read_elf_sections(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  const bytes file(std::istreambuf_iterator<char>(in), {});
  std::map<std::string, elf_section> sections;
  // An ELF64 header takes 64 bytes. A file that cannot be opened reads as empty and ends here too,
  // with an empty map.
  if (file.size() < 64)
    return sections;
  // The at() call throws when a field lies past the end of the file.
  auto number = [&](size_t at, unsigned size) {
    uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
      value |= uint64_t(uint8_t(file.at(at + i))) << (8 * i);
    return value;
  };
  const uint64_t table = number(0x28, 8);
  const unsigned entry = unsigned(number(0x3a, 2)), count = unsigned(number(0x3c, 2));
  // The header's field at 0x3e is the index of the section that holds the section names; 0x18 into
  // that entry is its file offset.
  const uint64_t names = number(table + entry * number(0x3e, 2) + 0x18, 8);
  // Entry 0 of a section table is reserved and describes no section.
  for (unsigned i = 1; i < count; ++i) {
    const size_t at = table + size_t(i) * entry;
    const std::string name = file.c_str() + names + number(at, 4);
    // A section of type 8 (no bits, such as .bss) has a size but takes no room in the file, so its
    // contents are left empty instead of copying unrelated bytes.
    const uint64_t offset = number(at + 0x18, 8), size = number(at + 0x20, 8);
    sections[name] = {number(at + 8, 8), offset,
                      number(at + 4, 4) == 8 ? bytes() : file.substr(offset, size)};
  }
  return sections;
}

bytes deflate_blocks(const bytes &data, deflate_block kind) {
  bit_writer out;
  if (kind == deflate_block::stored) {
    size_t at = 0;
    // The body runs once even for empty data, which still needs a final block. The length field
    // has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
    do {
      const size_t n = std::min<size_t>(data.size() - at, 65535);
      out.put(at + n == data.size(), 1);
      out.put(0, 2);
      // A stored block's length starts on a byte boundary, after the three header bits; its
      // complement follows as a check.
      out.align();
      out.put(n, 16);
      out.put(~n & 0xffff, 16);
      for (size_t i = 0; i < n; ++i)
        out.put(uint8_t(data[at + i]), 8);
      at += n;
    } while (at < data.size());
    return out.data();
  }
  const std::vector<token> tokens = greedy_tokens(data);
  if (kind == deflate_block::fixed) {
    // All 288 lengths take part although 286 and 287 are never sent: they hold 8-bit codes, and
    // leaving them out would shift the 9-bit ones.
    std::vector<unsigned> lit(288), dist(30, 5);
    for (unsigned i = 0; i < 288; ++i)
      lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    out.put(1, 1);
    out.put(1, 2);
    write_tokens(out, tokens, lit, dist);
    return out.data();
  }
  // Dynamic: balanced codes over the symbols used; code lengths sent with
  // runs (16, 17, 18) where they apply.
  std::vector<bool> lit_used(286), dist_used(30);
  // The end marker closes the block even when no token uses it, so it needs a code.
  lit_used[256] = true;
  for (const token &t : tokens) {
    // A literal is its own symbol. For a match, length_code replaces it with the length symbol;
    // the extra bits are not needed for marking what is used.
    unsigned symbol = t.literal_or_length, bits, extra;
    if (symbol >= 256) {
      length_code(t.literal_or_length - 256, &symbol, &bits, &extra);
      unsigned d;
      distance_code(t.distance, &d, &bits, &extra);
      dist_used[d] = true;
    }
    lit_used[symbol] = true;
  }
  const std::vector<unsigned> lit = assign(lit_used, 257);
  // With no match in the data, assign still gives distances 0 and 1 a one-bit code each.
  const std::vector<unsigned> dist = assign(dist_used, 1);
  std::vector<unsigned> all(lit);
  // Both tables are run-length coded as one sequence, so a run may cross from the literal lengths
  // into the distance lengths, as DEFLATE allows.
  all.insert(all.end(), dist.begin(), dist.end());
  // Code-length symbols: runs of zeros and of repeats.
  struct cl_item {
    unsigned symbol, extra_bits, extra;
  };
  std::vector<cl_item> items;
  for (size_t i = 0; i < all.size();) {
    size_t run = 1;
    while (i + run < all.size() && all[i + run] == all[i])
      ++run;
    if (all[i] == 0 && run >= 11) {
      run = std::min<size_t>(run, 138);
      items.push_back({18, 7, unsigned(run - 11)});
    } else if (all[i] == 0 && run >= 3) {
      run = std::min<size_t>(run, 10);
      // Symbol 17 stands for 3 to 10 zeros, symbol 18 for 11 to 138; the extra bits hold the count
      // above the minimum.
      items.push_back({17, 3, unsigned(run - 3)});
    } else if (i > 0 && all[i] == all[i - 1] && run >= 3) {
      // Symbol 16 repeats the previous length 3 to 6 times, so a new value is first sent once by
      // itself. Five 8s become an 8 and then symbol 16 with extra 1, for the other four.
      run = std::min<size_t>(run, 6);
      items.push_back({16, 2, unsigned(run - 3)});
    } else {
      run = 1;
      items.push_back({all[i], 0, 0});
    }
    i += run;
  }
  std::vector<bool> cl_used(19);
  for (const cl_item &item : items)
    cl_used[item.symbol] = true;
  // All 19 lengths are kept, since the header visits them in the order below, which jumps about.
  const std::vector<unsigned> cl = assign(cl_used, 19);
  static constexpr unsigned order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  // Trailing zero lengths in that order need not be sent, but the header's count starts at 4.
  unsigned hclen = 19;
  while (hclen > 4 && cl[order[hclen - 1]] == 0)
    --hclen;
  out.put(1, 1);
  out.put(2, 2);
  // The counts are sent less their minimum: 257 literal and length codes, 1 distance code, 4
  // code-length codes.
  out.put(lit.size() - 257, 5);
  out.put(dist.size() - 1, 5);
  out.put(hclen - 4, 4);
  for (unsigned i = 0; i < hclen; ++i)
    out.put(cl[order[i]], 3);
  const std::vector<unsigned> cl_codes = canonical_codes(cl);
  for (const cl_item &item : items) {
    out.put_code(cl_codes[item.symbol], cl[item.symbol]);
    out.put(item.extra, item.extra_bits);
  }
  write_tokens(out, tokens, lit, dist);
  return out.data();
}

// The checksum covers the uncompressed data and is stored big-endian, unlike the fields of the
// DEFLATE data before it.
bytes zlib_stream(const bytes &data, deflate_block kind) {
  return bytes("\x78\x9c", 2) + deflate_blocks(data, kind) + big_endian(adler32_of(data), 4);
}

bytes zstd_frame_header(uint64_t content_size, bool checksum) {
  bytes out("\x28\xb5\x2f\xfd", 4);
  // Picks the narrowest size field. The two-byte form stores the size less 256 and so reaches
  // 65791: a size of 300 is stored as 44.
  unsigned flag = content_size < 256            ? 0
                  : content_size < 65536 + 256  ? 1
                  : content_size < (1ull << 32) ? 2
                                                : 3;
  // Bit 0x20 marks a single segment, so no window byte follows and the content size does, even in
  // its one-byte form. Bit 4 only announces a checksum; its bytes are not added here.
  out.push_back(char(flag << 6 | 0x20 | (checksum ? 4 : 0)));
  static constexpr unsigned size[4] = {1, 2, 4, 8};
  out += little_endian(flag == 1 ? content_size - 256 : content_size, size[flag]);
  return out;
}

// Packs the last-block bit, two type bits and the size, which starts at bit 3. A last raw block of
// 5 bytes gives 5 << 3 | 1 = 41.
static bytes block_header(unsigned type, size_t size, bool last) {
  return little_endian(size << 3 | type << 1 | (last ? 1 : 0), 3);
}

bytes zstd_raw_block(const bytes &data, bool last) {
  return block_header(0, data.size(), last) + data;
}

// The header's size is the count of bytes produced, while the payload is the single byte to
// repeat.
bytes zstd_rle_block(char byte, size_t count, bool last) {
  return block_header(1, count, last) + bytes(1, byte);
}

// BLOCK must be above 0 for the loop to advance. Empty data still gives one empty block, marked
// last.
bytes zstd_raw_frame(const bytes &data, size_t block) {
  bytes out = zstd_frame_header(data.size());
  size_t at = 0;
  do {
    const size_t n = std::min(block, data.size() - at);
    out += zstd_raw_block(data.substr(at, n), at + n == data.size());
    at += n;
  } while (at < data.size());
  return out;
}

// Literals-section header of raw literals of SIZE bytes.
static bytes raw_literals_header(size_t size) {
  // The low two bits, 0, mean raw literals, and the next ones tell how wide the size field is. Its
  // start moves from bit 3 to bit 4 in the two longer forms.
  if (size < 32)
    return bytes(1, char(size << 3));
  if (size < 4096)
    return little_endian(size << 4 | 1 << 2, 2);
  return little_endian(size << 4 | 3 << 2, 3);
}

// Codes DATA as one Huffman stream followed by no sequences. DATA needs at least two distinct
// bytes, the highest at most 128, because the tree header sends one weight for each value below
// the highest and its single byte reaches 255 at 128 weights.
bytes zstd_huffman_literals_block(const bytes &data, bool last) {
  std::map<unsigned char, size_t> seen;
  for (unsigned char c : data)
    ++seen[c];
  std::vector<unsigned char> symbols;
  for (const auto &entry : seen)
    symbols.push_back(entry.first);
  const std::vector<unsigned> lengths = balanced_lengths(symbols.size());
  const unsigned max_bits = *std::max_element(lengths.begin(), lengths.end());
  // Weights run opposite to lengths: the longest codes have weight 1, and 0 means that the byte
  // does not occur.
  std::array<unsigned, 256> weight{};
  for (size_t i = 0; i < symbols.size(); ++i)
    weight[symbols[i]] = max_bits + 1 - lengths[i];
  // Codes in the decoder's order: by weight, then symbol.
  std::array<unsigned, 256> code{};
  unsigned position = 0;
  for (unsigned w = 1; w <= max_bits; ++w)
    for (unsigned s = 0; s < 256; ++s)
      if (weight[s] == w) {
        // Each symbol takes 2^(weight - 1) slots of the decoding table, and its code is its first
        // slot without the low bits. Lengths 2, 2, 2, 3, 3 give the codes 1, 2, 3, 0, 1.
        code[s] = position >> (w - 1);
        position += 1u << (w - 1);
      }
  const unsigned listed = symbols.back(); // the last symbol's weight is implied
  // A header byte from 128 up announces plain 4-bit weights, two to a byte with the first in the
  // high half, and their number is the byte less 127.
  bytes tree(1, char(127 + listed));
  for (unsigned s = 0; s < listed; s += 2)
    tree.push_back(char(weight[s] << 4 | (s + 1 < listed ? weight[s + 1] : 0)));
  bit_writer stream;
  // A zstd decoder reads this stream from its end backwards, so the last literal is written first.
  // The single 1 bit afterwards shows where the padding stops.
  for (size_t i = data.size(); i-- > 0;) {
    const unsigned char c = uint8_t(data[i]);
    stream.put(code[c], max_bits + 1 - weight[c]);
  }
  stream.put(1, 1);
  const bytes compressed = tree + stream.data();
  // Type 2 is compressed literals in one stream, with ten bits for each size, so both sizes must
  // stay below 1024. The zero byte after the stream is the count of sequences.
  const uint64_t fields = 2 | uint64_t(data.size()) << 4 | uint64_t(compressed.size()) << 14;
  bytes body = little_endian(fields, 3) + compressed + bytes(1, '\0');
  return block_header(2, body.size(), last) + body;
}

// Builds COUNT equal sequences over raw literals; the one-byte count form needs COUNT below 128. A
// MODES of 0 or more replaces the mode byte, and then no table symbols are written.
bytes zstd_sequences_block(const bytes &literals, unsigned count, unsigned literal_length,
                           unsigned match_length, unsigned offset_code, uint32_t extra, bool last,
                           int modes) {
  bytes body = raw_literals_header(literals.size()) + literals;
  body.push_back(char(count));
  body.push_back(char(modes < 0 ? 0x54 : modes)); // all three single-symbol
  if (modes < 0) {
    // These bytes are codes, not lengths. They equal the length, and the length less 3, only while
    // the literal length is below 16 and the match length from 3 to 34, where codes carry no extra
    // bits.
    body.push_back(char(literal_length));
    body.push_back(char(offset_code));
    body.push_back(char(match_length - 3));
  }
  // Single-symbol tables read no state bits: only the offsets' extra bits.
  bit_writer stream;
  std::vector<uint32_t> fields(count, extra);
  // Written in reverse so the reader meets the first sequence first.

  for (unsigned i = count; i-- > 0;)
    stream.put(fields[i], offset_code);
  stream.put(1, 1);
  body += stream.data();
  return block_header(2, body.size(), last) + body;
}

// Takes bits from the lowest up with the reversed polynomial. Starting from all ones makes leading
// zero bytes count.
uint32_t crc32_of(const bytes &data) {
  uint32_t crc = ~0u;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i)
      crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
  }
  return ~crc;
}

// The same steps as crc32_of at 64 bits, with the polynomial that xz uses.
uint64_t crc64_of(const bytes &data) {
  uint64_t crc = ~uint64_t(0);
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i)
      crc = crc & 1 ? (crc >> 1) ^ 0xc96c5795d7870f42u : crc >> 1;
  }
  return ~crc;
}

// Writes seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xac 0x02. Zero still takes one byte.
static bytes number(uint64_t value) {
  bytes out;
  do {
    out.push_back(char((value & 0x7f) | (value >= 0x80 ? 0x80 : 0)));
    value >>= 7;
  } while (value);
  return out;
}

static bytes pad4(bytes b) {
  while (b.size() % 4)
    b.push_back('\0');
  return b;
}

// Joins stream header, blocks, index and footer. INDEX_RECORDS must hold RECORDS pairs of sizes,
// already encoded.
static bytes xz_header_and(unsigned check_type, const bytes &blocks, const bytes &index_records,
                           unsigned records) {
  const bytes flags{'\0', char(check_type)};
  // The magic is split into two literals because the 7 would otherwise be read as part of the hex
  // escape; the explicit length 6 keeps its final zero byte.
  bytes out = bytes("\xfd"
                    "7zXZ\0",
                    6) +
              flags + little_endian(crc32_of(flags), 4) + blocks;
  // The index is padded before its checksum is taken, since the checksum covers the padding.
  bytes index = pad4(bytes(1, '\0') + number(records) + index_records);
  index += little_endian(crc32_of(index), 4);
  out += index;
  // The footer stores the index size in four-byte units less one: an empty stream's index of 8
  // bytes is stored as 1. The footer's own checksum stands before the bytes it covers.
  const bytes tail = little_endian(index.size() / 4 - 1, 4) + flags;
  return out + little_endian(crc32_of(tail), 4) + tail + "YZ";
}

bytes xz_empty_stream(unsigned check_type) {
  return xz_header_and(check_type, "", "", 0);
}

bytes xz_stream(const bytes &chunks, const bytes &uncompressed, unsigned check_type) {
  // The first byte is a place for the header size, filled in once the padding is known and before
  // the checksum is taken. Here 5 bytes are padded to 8, the checksum makes 12, and the stored
  // value is 12 / 4 - 1 = 2.
  bytes header = bytes(1, '\0') + bytes(1, '\0') + number(0x21) + number(1) + bytes(1, 16);
  while ((header.size() + 4) % 4)
    header.push_back('\0');
  header[0] = char((header.size() + 4) / 4 - 1);
  header += little_endian(crc32_of(header), 4);
  // Type 10 gets 32 fixed bytes, not a digest computed from the data. Types not named here get no
  // check bytes.
  bytes check;
  if (check_type == 1)
    check = little_endian(crc32_of(uncompressed), 4);
  else if (check_type == 4)
    check = little_endian(crc64_of(uncompressed), 8);
  else if (check_type == 10)
    check = bytes(32, '\x5a');
  // The index records the size without the padding between chunks and check, though the block
  // itself contains that padding.
  const uint64_t unpadded = header.size() + chunks.size() + check.size();
  const bytes block = pad4(header + chunks) + check;
  return xz_header_and(check_type, block, number(unpadded) + number(uncompressed.size()), 1);
}

// Only the first chunk resets the dictionary (control 1); later ones keep it (2). Sizes are stored
// less one, so 65536 fits two bytes. No end marker is added, and empty data gives no chunk.
bytes lzma2_stored(const bytes &data) {
  bytes out;
  for (size_t at = 0; at < data.size(); at += 65536) {
    const size_t n = std::min<size_t>(65536, data.size() - at);
    out.push_back(at == 0 ? 1 : 2);
    out += big_endian(n - 1, 2) + data.substr(at, n);
  }
  return out;
}

namespace {

// The LZMA range encoder and model, mirroring the decoder's layout.
class lzma_encoder {
public:
  // PROPS is (pb * 5 + lp) * 9 + lc, so 93 means lc 3, lp 0, pb 2. The literal models start at
  // 1846, 0x300 for each context, and each probability starts at one half, 1024 of 2048.
  explicit lzma_encoder(unsigned props) : lc_(props % 9), lp_(props / 9 % 5), pb_(props / 45) {
    probs_.assign(1846 + (0x300u << (lc_ + lp_)), 1024);
  }

  // Codes DATA from FROM on; matches may reach back before FROM. With
  // CHUNK set, the coder is flushed every CHUNK bytes into LZMA2 chunks of
  // their own (the first resetting everything, the others nothing).
  bytes encode(const bytes &data, size_t from, size_t chunk = 0) {
    size_t chunk_start = from;
    bytes chunks;
    uint32_t reps[4] = {};
    unsigned state = 0;
    match_finder finder(size_t(1) << 24, data.size());
    // Bytes before FROM are only recorded, not coded: they serve as dictionary contents for later
    // matches.
    for (size_t pos = 0; pos < from; ++pos)
      finder.insert(data, pos);
    for (size_t pos = from; pos < data.size();) {
      // The limit on match length below keeps matches from crossing a chunk's end, so this
      // equality is hit exactly. State, probabilities and repeat distances carry over.
      if (chunk && pos - chunk_start == chunk) {
        chunks += flush_chunk(data.size(), chunk_start, pos);
        chunk_start = pos;
      }
      const unsigned ps = unsigned(pos) & ((1u << pb_) - 1);
      // The longer of the rep0 match and the hashed one (length 2 to 273),
      // inside the chunk.
      const size_t limit = chunk ? std::min<size_t>(273, chunk_start + chunk - pos) : 273;
      size_t best_distance = 0;
      // LZMA keeps distances less one, hence the + 1. At position 0 nothing lies behind, and 0
      // turns that candidate off.
      const size_t best =
          finder.find(data, pos, limit, pos ? size_t(reps[0]) + 1 : 0, &best_distance);
      for (size_t k = 0; k < (best < 2 ? 1 : best); ++k)
        finder.insert(data, pos + k);
      if (best < 2) {
        bit(match_(state, ps), 0);
        // The literal's model is chosen by the low lp bits of the position and the top lc bits of
        // the previous byte.
        const unsigned prev = pos ? uint8_t(data[pos - 1]) : 0;
        uint16_t *model =
            &probs_[1846 + 0x300 * (((pos & ((1u << lp_) - 1)) << lc_) + (prev >> (8 - lc_)))];
        const unsigned symbol = uint8_t(data[pos]);
        if (state < 7) {
          for (unsigned i = 8, m = 1; i-- > 0;) {
            const unsigned b = symbol >> i & 1;
            bit(&model[m], b);
            m = m << 1 | b;
          }
        } else {
          // States from 7 up follow a match, so the byte at the last distance helps to predict
          // this one. OFFSET stays 0x100 while the coded bits agree with that byte and drops to 0
          // at the first difference, after which plain models are used.
          unsigned match_byte = uint8_t(data[pos - reps[0] - 1]);
          unsigned offset = 0x100, m = 1;
          for (unsigned i = 8; i-- > 0;) {
            match_byte <<= 1;
            const unsigned match_bit = match_byte & offset;
            const unsigned b = symbol >> i & 1;
            bit(&model[offset + match_bit + m], b);
            m = m << 1 | b;
            offset = b ? match_bit : offset ^ match_bit;
          }
        }
        state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
        ++pos;
        continue;
      }
      bit(match_(state, ps), 1);
      const uint32_t distance = uint32_t(best_distance - 1);
      // Reusing the latest distance costs a few flag bits instead of a coded distance, and leaves
      // the repeat distances unchanged.
      if (distance == reps[0]) {
        bit(&probs_[192 + state], 1);           // is_rep
        bit(&probs_[204 + state], 0);           // is_rep0
        bit(&probs_[240 + state * 16 + ps], 1); // long
        length(1332, best, ps);
        state = state < 7 ? 8 : 11;
      } else {
        bit(&probs_[192 + state], 0);
        length(818, best, ps);
        state = state < 7 ? 7 : 10;
        // The length is coded before the distance because the decoder needs it to pick the
        // distance models.
        encode_distance(distance, best);
        reps[3] = reps[2];
        reps[2] = reps[1];
        reps[1] = reps[0];
        reps[0] = distance;
      }
      pos += best;
    }
    if (chunk)
      return chunks + flush_chunk(data.size(), chunk_start, data.size()) + bytes(1, '\0');
    for (int i = 0; i < 5; ++i)
      shift_low();
    return out_;
  }

private:
  // Ends the chunk of [START, END) and starts a fresh range coder.
  bytes flush_chunk(size_t, size_t start, size_t end) {
    // Five shifts push out the cached byte and the four bytes still in low_.
    for (int i = 0; i < 5; ++i)
      shift_low();
    const size_t unpacked = end - start;
    // 0xe0 resets dictionary, properties and state, and a properties byte follows; 0x80 resets
    // nothing. The low bits of the control byte take the size bits above 16.
    const unsigned control = start == 0 ? 0xe0 : 0x80;
    bytes out(1, char(control | ((unpacked - 1) >> 16)));
    out += big_endian((unpacked - 1) & 0xffff, 2) + big_endian(out_.size() - 1, 2);
    if (control == 0xe0)
      out.push_back(char(lc_ + 9 * lp_ + 45 * pb_));
    out += out_;
    // Only the range coder starts again, as each chunk is decoded by a fresh one; probs_ must stay
    // as it is.
    out_.clear();
    low_ = 0;
    range_ = 0xffffffff;
    cache_ = 0;
    cache_size_ = 1;
    return out;
  }

  uint16_t *match_(unsigned state, unsigned ps) { return &probs_[state * 16 + ps]; }

  void bit(uint16_t *p, unsigned b) {
    // The probability is that of a 0 bit, in 2048ths. A 0 takes the lower part of the range, a 1
    // the upper, and the model moves 1/32 of the way: 1024 becomes 1056 after a 0 and 992 after a
    // 1.
    const uint32_t bound = (range_ >> 11) * *p;
    if (!b) {
      range_ = bound;
      *p += (2048 - *p) >> 5;
    } else {
      low_ += bound;
      range_ -= bound;
      *p -= *p >> 5;
    }
    // Keeps at least 24 bits in range_, so that the next bound has enough precision.
    while (range_ < (1u << 24)) {
      range_ <<= 8;
      shift_low();
    }
  }

  // Codes bits at even odds without a model, highest first.
  void direct(uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      range_ >>= 1;
      if (value >> i & 1)
        low_ += range_;
      while (range_ < (1u << 24)) {
        range_ <<= 8;
        shift_low();
      }
    }
  }

  // Codes from the highest bit down, each under a model chosen by the bits before it. M starts at
  // 1 to tell prefixes of different lengths apart: the value 6 in 3 bits uses models 1, 3 and 7.
  void tree(unsigned base, unsigned value, unsigned bits) {
    for (unsigned i = bits, m = 1; i-- > 0;) {
      const unsigned b = value >> i & 1;
      bit(&probs_[base + m], b);
      m = m << 1 | b;
    }
  }

  // As tree, but from the lowest bit up: the value 6 in 3 bits uses models 1, 2 and 5.
  void reverse_tree(unsigned base, unsigned value, unsigned bits) {
    for (unsigned i = 0, m = 1; i < bits; ++i) {
      const unsigned b = value >> i & 1;
      bit(&probs_[base + m], b);
      m = m << 1 | b;
    }
  }

  // Lengths 2 to 9 and 10 to 17 have eight models for each PS; 18 to 273 share one tree. Length 12
  // sends the flags 1 and 0, then 2 in three bits.
  void length(unsigned model, size_t len, unsigned ps) {
    if (len < 10) {
      bit(&probs_[model], 0);
      tree(model + 2 + ps * 8, unsigned(len - 2), 3);
    } else if (len < 18) {
      bit(&probs_[model], 1);
      bit(&probs_[model + 1], 0);
      tree(model + 2 + 128 + ps * 8, unsigned(len - 10), 3);
    } else {
      bit(&probs_[model], 1);
      bit(&probs_[model + 1], 1);
      tree(model + 2 + 256, unsigned(len - 18), 8);
    }
  }

  // DISTANCE is already less one. The slot holds the position of the top bit and the bit after it:
  // 10 gives slot 6, base 8 and a rest of 2 in two bits.
  void encode_distance(uint32_t distance, size_t len) {
    const unsigned len_state = len < 6 ? unsigned(len) - 2 : 3;
    unsigned slot = 0;
    if (distance < 4) {
      slot = distance;
    } else {
      const unsigned top = 31 - unsigned(__builtin_clz(distance));
      slot = top * 2 + (distance >> (top - 1) & 1);
    }
    tree(432 + len_state * 64, slot, 6);
    if (slot < 4)
      return;
    const unsigned bits = (slot >> 1) - 1;
    const uint32_t base = (2 | (slot & 1)) << bits;
    const uint32_t rest = distance - base;
    if (slot < 14) {
      reverse_tree(688 + base - slot - 1, rest, bits);
    } else {
      // From slot 14 on, the middle bits go without a model and only the lowest four are modelled.
      // Distance 200 has slot 15, base 192 and rest 8: two direct bits of 0, then 8.
      direct(rest >> 4, bits - 4);
      reverse_tree(802, rest & 15, 4);
    }
  }

  void shift_low() {
    // A top byte of 0xff without a carry cannot be written yet, since a later carry would change
    // it; it is only counted. Once settled, a cached 0x12 and one waiting 0xff come out as 0x13
    // 0x00 with a carry, or unchanged without.
    if (uint32_t(low_) < 0xff000000u || (low_ >> 32) != 0) {
      const unsigned carry = unsigned(low_ >> 32);
      unsigned temp = cache_;
      do {
        out_.push_back(char(temp + carry));
        temp = 0xff;
      } while (--cache_size_ != 0);
      cache_ = unsigned(low_ >> 24) & 0xff;
    }
    ++cache_size_;
    // The top byte is now cached or counted as waiting, so it is dropped, and any carry with it.
    low_ = (low_ & 0x00ffffff) << 8;
  }

  unsigned lc_, lp_, pb_;
  std::vector<uint16_t> probs_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xffffffff;
  unsigned cache_ = 0;
  // Counts the cached byte and the 0xff bytes waiting behind it. Starting at 1 with a cache of 0
  // yields the zero byte that opens an LZMA range-coded stream.
  uint64_t cache_size_ = 1;
  bytes out_;
};

} // namespace

// Gives a whole LZMA2 sequence, ending with the zero byte that encode adds when it cuts chunks.
bytes lzma2_lzma_chunks(const bytes &data, unsigned props) {
  return lzma_encoder(props).encode(data, 0, 32768);
}

bytes lzma2_lzma_chunk(const bytes &data, unsigned control, unsigned props, const bytes &before) {
  // The encoder is new, so its probabilities and repeat distances start afresh whatever BEFORE
  // holds; only matches can refer back to it.
  const bytes packed = lzma_encoder(props).encode(before + data, before.size());
  bytes out(1, char(control | ((data.size() - 1) >> 16)));
  out += big_endian((data.size() - 1) & 0xffff, 2) + big_endian(packed.size() - 1, 2);
  // A properties byte belongs only to chunks whose control is 0xc0 or more. No end marker follows,
  // so chunks can be joined.
  if (control >= 0xc0)
    out.push_back(char(props));
  return out + packed;
}

} // namespace backtrace_test
