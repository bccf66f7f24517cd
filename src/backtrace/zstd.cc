#include "backtrace/zstd.h"

#include "backtrace/backward-bits.h"
#include "backtrace/bit-reader.h"
#include "backtrace/decode-buffers.h"
#include "backtrace/expansion-bounds.h"
#include "backtrace/match-copy.h"

#include <array>
#include <cstring>

namespace framewalk {
namespace {

constexpr unsigned max_literal_length_code = 35;
constexpr unsigned max_match_length_code = 52;
constexpr unsigned max_offset_code = 31;
constexpr unsigned max_literal_length_accuracy = 9;
constexpr unsigned max_match_length_accuracy = 9;
constexpr unsigned max_offset_accuracy = 8;
constexpr unsigned max_weight_accuracy = 6;
constexpr unsigned max_weight = 12;
constexpr unsigned max_huffman_bits = 11;

// Length codes count up from a first length: the first PLAIN codes are a
// length each, the next take the extra bits LISTED, and every code after
// those one bit more than the code before. A code covers 2^extra lengths,
// so its base is the sum of the spans before it.
template <size_t count, size_t listed>
constexpr std::array<code_baseline, count> length_codes(uint32_t first, unsigned plain,
                                                        const std::array<uint8_t, listed> &extras) {
  std::array<code_baseline, count> codes{};
  uint32_t base = first;
  unsigned extra = 0;
  for (unsigned code = 0; code < count; ++code) {
    if (code >= plain)
      extra = code - plain < listed ? extras[code - plain] : extra + 1;
    codes[code] = {base, uint8_t(extra)};
    base += 1u << extra;
  }
  return codes;
}

// Literal-length codes 0 to 15 are the lengths themselves; from 16 on
// they take 1, 1, 1, 1, 2, 2, 3, 3, 4, 6, 7, ... 16 extra bits.
constexpr auto literal_length_codes =
    length_codes<max_literal_length_code + 1, 10>(0, 16, {1, 1, 1, 1, 2, 2, 3, 3, 4, 6});
static_assert(literal_length_codes[25].base == 64 && literal_length_codes[35].base == 65536 &&
              literal_length_codes[35].extra == 16);

// Match-length codes 0 to 31 are lengths 3 to 34; from 32 on they take 1,
// 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 7, 8, ... 16 extra bits.
constexpr auto match_length_codes =
    length_codes<max_match_length_code + 1, 12>(3, 32, {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 7});
static_assert(match_length_codes[43].base == 131 && match_length_codes[52].base == 65539 &&
              match_length_codes[52].extra == 16);

// Offset code N reads N bits after a leading one. Values 1 to 3 (codes 0
// and 1) name repeat offsets; from code 2 on the 3 is taken off at once,
// so the decoded value is the offset itself.
constexpr std::array<code_baseline, max_offset_code + 1> offset_codes = [] {
  std::array<code_baseline, max_offset_code + 1> codes{};
  for (unsigned code = 0; code <= max_offset_code; ++code)
    codes[code] = {(uint32_t(1) << code) - (code < 2 ? 0 : 3), uint8_t(code)};
  return codes;
}();

constexpr void apply_baselines(fse_entry *table, unsigned size, const code_baseline *codes) {
  for (unsigned i = 0; i < size; ++i) {
    const code_baseline code = codes[table[i].value];
    table[i].value = code.base;
    table[i].extra = code.extra;
  }
}

constexpr void make_literal_length_baselines(fse_entry *table, unsigned size) {
  apply_baselines(table, size, literal_length_codes.data());
}

constexpr void make_match_length_baselines(fse_entry *table, unsigned size) {
  apply_baselines(table, size, match_length_codes.data());
}

constexpr void make_offset_baselines(fse_entry *table, unsigned size) {
  apply_baselines(table, size, offset_codes.data());
}

using baseline_maker = void (*)(fse_entry *, unsigned);

// The predefined distributions of RFC 8878, section 3.1.1.3.2.2.
constexpr int16_t literal_length_default[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2,  2,  2,  2,
                                                2, 1, 1, 1, 2, 2, 2, 2, 2,  2,  2,  2,
                                                2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
constexpr int16_t match_length_default[53] = {
    1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
constexpr int16_t offset_default[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1,  1,  1,  1,  1, 1,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};

template <unsigned Accuracy, size_t Count>
constexpr std::array<fse_entry, 1u << Accuracy> predefined_table(const int16_t (&counts)[Count],
                                                                 baseline_maker make) {
  std::array<fse_entry, 1u << Accuracy> table{};
  uint16_t next_state[Count] = {};
  if (!build_fse_table(counts, Count, Accuracy, table.data(), next_state))
    throw "predefined distribution does not fill its table";
  make(table.data(), 1u << Accuracy);
  return table;
}

constexpr auto literal_length_predefined =
    predefined_table<6>(literal_length_default, make_literal_length_baselines);
constexpr auto match_length_predefined =
    predefined_table<6>(match_length_default, make_match_length_baselines);
constexpr auto offset_predefined = predefined_table<5>(offset_default, make_offset_baselines);

// Reads an FSE table description (RFC 8878, section 4.1.1) at *P into
// COUNTS, advancing *P past it.
bool read_fse_description(const unsigned char **p, const unsigned char *end, unsigned max_symbol,
                          unsigned max_accuracy, int16_t *counts, unsigned *symbol_count,
                          unsigned *accuracy) {
  bit_reader in(*p, end);
  uint32_t value;
  if (!in.read(4, &value) || value + 5 > max_accuracy)
    return false;
  *accuracy = value + 5;
  int remaining = (1 << *accuracy) + 1;
  int threshold = 1 << *accuracy;
  unsigned bits = *accuracy + 1;
  unsigned symbol = 0;
  while (remaining > 1 && symbol <= max_symbol) {
    in.fill();
    const uint32_t most = uint32_t(2 * threshold - 1 - remaining);
    const uint32_t low = in.peek(bits - 1);
    if (low < most) {
      value = low;
      if (!in.consume(bits - 1))
        return false;
    } else {
      value = in.peek(bits);
      if (value >= uint32_t(threshold))
        value -= most;
      if (!in.consume(bits))
        return false;
    }
    const int count = int(value) - 1;
    remaining -= count < 0 ? -count : count;
    counts[symbol++] = int16_t(count);
    if (remaining < 1)
      return false;
    if (count == 0) {
      uint32_t repeat;
      do {
        if (!in.read(2, &repeat) || repeat > max_symbol + 1 - symbol)
          return false;
        for (uint32_t i = 0; i < repeat; ++i)
          counts[symbol++] = 0;
      } while (repeat == 3);
    }
    while (remaining < threshold) {
      --bits;
      threshold >>= 1;
    }
  }
  if (remaining != 1)
    return false;
  in.align_to_byte();
  *p = in.byte_position();
  *symbol_count = symbol;
  return true;
}

// One block's literals: in the input (raw), or regenerated at the end of
// the frame's output room, which the sequences reach only as they use
// them up.
struct literals {
  const unsigned char *data;
  size_t size;
  bool in_output; // regenerated, not raw bytes of the input
};

// One sequence: literals to copy, then a match.
struct sequence {
  size_t literal_length;
  size_t match_length;
  size_t offset;
};

constexpr size_t sequences_ahead = 8;

// Reads a block's sequences from its backward bit stream: three FSE
// states, the codes' extra bits, and the repeat offsets they update.
class sequence_reader {
public:
  bool init(const unsigned char *p, const unsigned char *end, const fse_entry *literal_lengths,
            unsigned literal_length_accuracy, const fse_entry *offsets, unsigned offset_accuracy,
            const fse_entry *match_lengths, unsigned match_length_accuracy) {
    if (!bits_.init(p, size_t(end - p)))
      return false;
    literal_lengths_ = literal_lengths;
    offsets_ = offsets;
    match_lengths_ = match_lengths;
    literal_length_state_ = uint32_t(bits_.read(literal_length_accuracy));
    offset_state_ = uint32_t(bits_.read(offset_accuracy));
    match_length_state_ = uint32_t(bits_.read(match_length_accuracy));
    return true;
  }

  // Reads the next sequence into *OUT, updating REPEAT; MORE when another
  // follows, whose states are then read. False for a repeat offset of 0.
  [[gnu::always_inline]] bool next(uint32_t *repeat, bool more, sequence *out) {
    const fse_entry offset_entry = offsets_[offset_state_];
    const fse_entry match_entry = match_lengths_[match_length_state_];
    const fse_entry literal_entry = literal_lengths_[literal_length_state_];
    // At most 31 offset bits, then at most 16 + 16 length bits, then at
    // most 9 + 9 + 8 state bits: one reload before each group.
    bits_.reload();
    uint32_t offset = offset_entry.value + uint32_t(bits_.take(offset_entry.extra));
    bits_.reload();
    const size_t match_length = match_entry.value + size_t(bits_.take(match_entry.extra));
    const size_t literal_length = literal_entry.value + size_t(bits_.take(literal_entry.extra));
    if (offset_entry.extra < 2) {
      // A repeat offset: 1 to 3, shifted by one after a sequence without
      // literals, where 4 stands for the first repeat offset minus one.
      const unsigned index = offset + (literal_length == 0);
      if (index == 1) {
        offset = repeat[0];
      } else {
        offset = index == 4 ? repeat[0] - 1 : repeat[index - 1];
        if (offset == 0)
          return false;
        if (index != 2)
          repeat[2] = repeat[1];
        repeat[1] = repeat[0];
        repeat[0] = offset;
      }
    } else {
      repeat[2] = repeat[1];
      repeat[1] = repeat[0];
      repeat[0] = offset;
    }
    if (more) {
      bits_.reload();
      literal_length_state_ = literal_entry.next + uint32_t(bits_.take(literal_entry.bits));
      match_length_state_ = match_entry.next + uint32_t(bits_.take(match_entry.bits));
      offset_state_ = offset_entry.next + uint32_t(bits_.take(offset_entry.bits));
    }
    *out = {literal_length, match_length, offset};
    return true;
  }

  // True when the stream was read to its first bit exactly.
  bool finished() const { return bits_.remaining() == 0; }

private:
  backward_bits bits_;
  const fse_entry *literal_lengths_ = nullptr;
  const fse_entry *offsets_ = nullptr;
  const fse_entry *match_lengths_ = nullptr;
  uint32_t literal_length_state_ = 0;
  uint32_t offset_state_ = 0;
  uint32_t match_length_state_ = 0;
};

class frame_decoder {
public:
  frame_decoder(zstd_work *work, unsigned char *start, unsigned char *end)
      : work_(work), start_(start), out_(start), end_(end), frame_end_(end) {}

  // No block may produce more than MAXIMUM bytes: the output room of the
  // next block ends there.
  void start_block(size_t maximum) {
    end_ = size_t(frame_end_ - out_) < maximum ? frame_end_ : out_ + maximum;
  }
  bool block(const unsigned char *p, const unsigned char *end);
  unsigned char *position() const { return out_; }
  bool raw(const unsigned char *p, size_t size);
  bool run(unsigned char byte, size_t size);

private:
  bool read_literals(const unsigned char **p, const unsigned char *end, literals *out);
  bool read_huffman_table(const unsigned char **p, const unsigned char *end);
  bool read_weights(const unsigned char *p, size_t size, unsigned *count);
  // Decodes STREAMS (1 or 4) Huffman streams, each of SIZE bytes into
  // COUNT symbols at OUT; false unless each ends exactly at its start.
  bool huffman_streams(const unsigned char *const *stream, const size_t *size,
                       unsigned char *const *out, const size_t *count, unsigned streams);
  bool read_table(unsigned mode, const unsigned char **p, const unsigned char *end,
                  unsigned max_symbol, unsigned max_accuracy, fse_entry *own,
                  const fse_entry *predefined, unsigned predefined_accuracy, baseline_maker make,
                  const fse_entry **table, unsigned *accuracy);
  bool sequences(const unsigned char *p, const unsigned char *end, literals lits);

  zstd_work *work_;
  unsigned char *const start_;
  unsigned char *out_;
  unsigned char *end_; // of the current block's room
  unsigned char *const frame_end_;
  unsigned huffman_bits_ = 0; // 0: no Huffman table yet
  const fse_entry *literal_lengths_ = nullptr;
  const fse_entry *offsets_ = nullptr;
  const fse_entry *match_lengths_ = nullptr;
  unsigned literal_length_accuracy_ = 0;
  unsigned offset_accuracy_ = 0;
  unsigned match_length_accuracy_ = 0;
  uint32_t repeat_[3] = {1, 4, 8};
};

bool frame_decoder::raw(const unsigned char *p, size_t size) {
  if (size > size_t(end_ - out_))
    return false;
  copy_bytes(out_, p, size);
  out_ += size;
  return true;
}

bool frame_decoder::run(unsigned char byte, size_t size) {
  if (size > size_t(end_ - out_))
    return false;
  fill_bytes(out_, byte, size);
  out_ += size;
  return true;
}

bool frame_decoder::read_weights(const unsigned char *p, size_t size, unsigned *count) {
  unsigned char *weights = work_->weights;
  if (!size)
    return false;
  const unsigned header = *p++;
  --size;
  if (header >= 128) {
    const unsigned n = header - 127;
    if (size < (n + 1) / 2)
      return false;
    for (unsigned i = 0; i < n; ++i)
      weights[i] = i % 2 ? p[i / 2] & 0x0f : p[i / 2] >> 4;
    *count = n;
    return true;
  }
  if (header > size)
    return false;
  const unsigned char *end = p + header;
  unsigned symbols, accuracy;
  if (!read_fse_description(&p, end, 255, max_weight_accuracy, work_->counts, &symbols,
                            &accuracy) ||
      !build_fse_table(work_->counts, symbols, accuracy, work_->weight_table, work_->next_state))
    return false;
  backward_bits bits;
  if (!bits.init(p, size_t(end - p)))
    return false;
  const fse_entry *table = work_->weight_table;
  uint32_t state[2] = {uint32_t(bits.read(accuracy)), uint32_t(bits.read(accuracy))};
  // The two states take turns; once the stream is read past its start,
  // the other state's symbol is the last weight.
  unsigned n = 0;
  for (unsigned turn = 0;; turn ^= 1) {
    if (n >= 255)
      return false;
    const fse_entry &entry = table[state[turn]];
    weights[n++] = uint8_t(entry.value);
    state[turn] = entry.next + uint32_t(bits.read(entry.bits));
    if (bits.remaining() < 0) {
      if (n >= 255)
        return false;
      weights[n++] = uint8_t(table[state[turn ^ 1]].value);
      break;
    }
  }
  *count = n;
  return true;
}

bool frame_decoder::read_huffman_table(const unsigned char **p, const unsigned char *end) {
  const size_t available = size_t(end - *p);
  const size_t description =
      available && **p >= 128 ? 1 + (**p - 127 + 1) / 2 : 1 + (available ? **p : 0);
  unsigned count;
  if (description > available || !read_weights(*p, description, &count))
    return false;
  *p += description;
  unsigned char *weights = work_->weights;
  uint32_t sum = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (weights[i] > max_weight)
      return false;
    if (weights[i])
      sum += 1u << (weights[i] - 1);
  }
  if (sum == 0 || sum >= 1u << max_huffman_bits)
    return false;
  const unsigned bits = 32 - unsigned(std::countl_zero(sum));
  const uint32_t rest = (1u << bits) - sum;
  if (rest & (rest - 1))
    return false;
  weights[count++] = uint8_t(32 - std::countl_zero(rest));
  unsigned ones = 0;
  for (unsigned i = 0; i < count; ++i)
    ones += weights[i] == 1;
  if (ones < 2 || ones % 2)
    return false;
  // Entries in order of weight, then symbol: each symbol of weight W
  // covers 2^(W-1) entries and has a code of BITS + 1 - W bits.
  uint16_t *table = work_->huffman;
  unsigned position = 0;
  for (unsigned weight = 1; weight <= bits; ++weight)
    for (unsigned symbol = 0; symbol < count; ++symbol) {
      if (weights[symbol] != weight)
        continue;
      const uint16_t entry = uint16_t(symbol | (bits + 1 - weight) << 8);
      for (unsigned i = 0; i < 1u << (weight - 1); ++i)
        table[position++] = entry;
    }
  huffman_bits_ = bits;
  return true;
}

// Decodes symbols FROM to COUNT of one Huffman stream: each table entry
// holds the symbol and its code length, looked up by the next WIDTH bits.
void decode_huffman_symbols(backward_bits &bits, const uint16_t *table, unsigned width,
                            unsigned char *out, size_t from, size_t count) {
  size_t i = from;
  // Four codes of at most 11 bits per reload.
  for (; i + 4 <= count; i += 4) {
    bits.reload();
    for (size_t k = 0; k < 4; ++k) {
      const uint16_t entry = table[bits.peek(width)];
      out[i + k] = uint8_t(entry);
      bits.consume(entry >> 8);
    }
  }
  for (; i < count; ++i) {
    bits.reload();
    const uint16_t entry = table[bits.peek(width)];
    out[i] = uint8_t(entry);
    bits.consume(entry >> 8);
  }
}

bool frame_decoder::huffman_streams(const unsigned char *const *stream, const size_t *size,
                                    unsigned char *const *out, const size_t *count,
                                    unsigned streams) {
  backward_bits bits[4];
  size_t together = SIZE_MAX;
  for (unsigned s = 0; s < streams; ++s) {
    if (!bits[s].init(stream[s], size[s]))
      return false;
    together = count[s] < together ? count[s] : together;
  }
  const uint16_t *table = work_->huffman;
  const unsigned width = huffman_bits_;
  // The streams are independent: decoding them in step keeps four chains
  // of lookups in flight at once.
  size_t i = 0;
  if (streams == 4)
    for (; i + 4 <= together; i += 4) {
      for (unsigned s = 0; s < 4; ++s)
        bits[s].reload();
      // Four codes of at most 11 bits per reload, the streams in turn.
      for (size_t k = 0; k < 4; ++k)
        for (unsigned s = 0; s < 4; ++s) {
          const uint16_t entry = table[bits[s].peek(width)];
          bits[s].consume(entry >> 8);
          out[s][i + k] = uint8_t(entry);
        }
    }
  for (unsigned s = 0; s < streams; ++s) {
    decode_huffman_symbols(bits[s], table, width, out[s], i, count[s]);
    if (bits[s].remaining() != 0)
      return false;
  }
  return true;
}

bool frame_decoder::read_literals(const unsigned char **p, const unsigned char *end,
                                  literals *lits) {
  const unsigned char *q = *p;
  if (q == end)
    return false;
  const unsigned type = q[0] & 3;
  const unsigned format = (q[0] >> 2) & 3;
  size_t room = size_t(end - q);
  if (type < 2) {
    size_t size;
    size_t header = format == 1 ? 2 : format == 3 ? 3 : 1;
    if (room < header)
      return false;
    if (header == 1)
      size = q[0] >> 3;
    else if (header == 2)
      size = (q[0] >> 4) | size_t(q[1]) << 4;
    else
      size = (q[0] >> 4) | size_t(q[1]) << 4 | size_t(q[2]) << 12;
    q += header;
    room -= header;
    if (size > size_t(end_ - out_))
      return false;
    if (type == 0) {
      if (room < size)
        return false;
      *lits = {q, size, false};
      *p = q + size;
      return true;
    }
    if (room < 1)
      return false;
    unsigned char *store = end_ - size;
    fill_bytes(store, *q, size);
    *lits = {store, size, true};
    *p = q + 1;
    return true;
  }
  const unsigned header = format < 2 ? 3 : format + 2;
  const unsigned width = format < 2 ? 10 : format == 2 ? 14 : 18;
  if (room < header)
    return false;
  uint64_t fields = 0;
  for (unsigned i = 0; i < header; ++i)
    fields |= uint64_t(q[i]) << (8 * i);
  const size_t mask = (size_t(1) << width) - 1;
  const size_t size = size_t(fields >> 4) & mask;
  const size_t compressed = size_t(fields >> (4 + width)) & mask;
  q += header;
  if (compressed > size_t(end - q) || size > size_t(end_ - out_))
    return false;
  const unsigned char *stream = q;
  const unsigned char *stream_end = q + compressed;
  if (type == 2) {
    if (!read_huffman_table(&stream, stream_end))
      return false;
  } else if (!huffman_bits_) {
    return false;
  }
  unsigned char *store = end_ - size;
  if (format == 0) {
    const size_t stream_size = size_t(stream_end - stream);
    if (!huffman_streams(&stream, &stream_size, &store, &size, 1))
      return false;
  } else {
    // Four streams behind a table of the first three's sizes; each
    // regenerates a quarter (rounded up), the last the rest.
    if (stream_end - stream < 6)
      return false;
    size_t sizes[4];
    size_t total = 6;
    for (int i = 0; i < 3; ++i) {
      sizes[i] = stream[2 * i] | size_t(stream[2 * i + 1]) << 8;
      total += sizes[i];
    }
    if (total > size_t(stream_end - stream))
      return false;
    sizes[3] = size_t(stream_end - stream) - total;
    const size_t quarter = (size + 3) / 4;
    if (size < 3 * quarter)
      return false;
    const unsigned char *starts[4];
    unsigned char *outs[4];
    size_t counts[4];
    stream += 6;
    for (int i = 0; i < 4; ++i) {
      starts[i] = stream;
      outs[i] = store + i * quarter;
      counts[i] = i < 3 ? quarter : size - 3 * quarter;
      stream += sizes[i];
    }
    if (!huffman_streams(starts, sizes, outs, counts, 4))
      return false;
  }
  *lits = {store, size, true};
  *p = stream_end;
  return true;
}

bool frame_decoder::read_table(unsigned mode, const unsigned char **p, const unsigned char *end,
                               unsigned max_symbol, unsigned max_accuracy, fse_entry *own,
                               const fse_entry *predefined, unsigned predefined_accuracy,
                               baseline_maker make, const fse_entry **table, unsigned *accuracy) {
  switch (mode) {
  case 0:
    *table = predefined;
    *accuracy = predefined_accuracy;
    return true;
  case 1:
    if (*p == end || **p > max_symbol)
      return false;
    build_single_symbol_table(*(*p)++, own);
    make(own, 1);
    *table = own;
    *accuracy = 0;
    return true;
  case 2: {
    unsigned symbols;
    if (!read_fse_description(p, end, max_symbol, max_accuracy, work_->counts, &symbols,
                              accuracy) ||
        !build_fse_table(work_->counts, symbols, *accuracy, own, work_->next_state))
      return false;
    make(own, 1u << *accuracy);
    *table = own;
    return true;
  }
  default:
    // Repeat: only a table an earlier block of this frame set up.
    return *table != nullptr;
  }
}

bool frame_decoder::sequences(const unsigned char *p, const unsigned char *end, literals lits) {
  if (p == end)
    return false;
  size_t count = *p++;
  if (count >= 128) {
    if (count == 255) {
      if (end - p < 2)
        return false;
      count = p[0] + (size_t(p[1]) << 8) + 0x7f00;
      p += 2;
    } else {
      if (p == end)
        return false;
      count = ((count - 128) << 8) + *p++;
    }
  }
  if (count == 0) {
    if (p != end)
      return false;
    copy_bytes(out_, lits.data, lits.size);
    out_ += lits.size;
    return true;
  }
  if (p == end)
    return false;
  const unsigned modes = *p++;
  if (modes & 3)
    return false;
  if (!read_table(modes >> 6, &p, end, max_literal_length_code, max_literal_length_accuracy,
                  work_->literal_lengths, literal_length_predefined.data(), 6,
                  make_literal_length_baselines, &literal_lengths_, &literal_length_accuracy_) ||
      !read_table((modes >> 4) & 3, &p, end, max_offset_code, max_offset_accuracy, work_->offsets,
                  offset_predefined.data(), 5, make_offset_baselines, &offsets_,
                  &offset_accuracy_) ||
      !read_table((modes >> 2) & 3, &p, end, max_match_length_code, max_match_length_accuracy,
                  work_->match_lengths, match_length_predefined.data(), 6,
                  make_match_length_baselines, &match_lengths_, &match_length_accuracy_))
    return false;

  sequence_reader reader;
  if (!reader.init(p, end, literal_lengths_, literal_length_accuracy_, offsets_, offset_accuracy_,
                   match_lengths_, match_length_accuracy_))
    return false;
  const unsigned char *literal = lits.data;
  const unsigned char *const literal_end = lits.data + lits.size;
  // Literals regenerated into the output room sit after everything this
  // block writes; wide copies must stop short of those not yet used.
  const bool literals_in_output = lits.in_output;
  // Sequences are decoded a few ahead of their copies, and each match's
  // source is fetched into the cache when decoded: a far offset then
  // costs no wait by the time its copy runs.
  sequence ahead[sequences_ahead];
  size_t decoded = 0;
  size_t position = size_t(out_ - start_); // where the next decoded sequence starts
  const size_t frame_size = size_t(frame_end_ - start_);
  // Inlined: a call per sequence costs more than the decoding.
  const auto decode_next = [&](sequence * next) __attribute__((always_inline)) {
    if (!reader.next(repeat_, decoded + 1 < count, next))
      return false;
    ++decoded;
    position += next->literal_length;
    if (next->offset <= position && position <= frame_size)
      __builtin_prefetch(start_ + (position - next->offset));
    position += next->match_length;
    return true;
  };
  for (size_t i = 0; i < count && i < sequences_ahead; ++i)
    if (!decode_next(&ahead[i]))
      return false;
  for (size_t i = 0; i < count; ++i) {
    sequence &current = ahead[i % sequences_ahead];
    const size_t literal_length = current.literal_length;
    const size_t match_length = current.match_length;
    const size_t offset = current.offset;
    if (decoded < count && !decode_next(&current))
      return false;
    if (literal_length > size_t(literal_end - literal) || literal_length > size_t(end_ - out_))
      return false;
    copy_bytes_wide(out_, literal, literal_length, literal_end,
                    literals_in_output ? literal : end_);
    out_ += literal_length;
    literal += literal_length;
    if (offset > size_t(out_ - start_) || match_length > size_t(end_ - out_))
      return false;
    out_ = copy_match_wide(out_, offset, match_length, literals_in_output ? literal : end_);
  }
  if (!reader.finished())
    return false;
  const size_t rest = size_t(literal_end - literal);
  if (rest > size_t(end_ - out_))
    return false;
  copy_bytes(out_, literal, rest);
  out_ += rest;
  return true;
}

bool frame_decoder::block(const unsigned char *p, const unsigned char *end) {
  literals lits;
  return read_literals(&p, end, &lits) && sequences(p, end, lits);
}

// Decodes one frame at *P into [*OUT, OUTPUT_END), advancing both.
bool decode_frame(const unsigned char **p, const unsigned char *end, zstd_work *work,
                  unsigned char **out, unsigned char *output_end) {
  const unsigned char *q = *p;
  if (end - q < 5 || q[0] != 0x28 || q[1] != 0xb5 || q[2] != 0x2f || q[3] != 0xfd)
    return false;
  const unsigned descriptor = q[4];
  q += 5;
  // No dictionaries, and the reserved bit clear. A frame that is not a
  // single segment gives its window size first; the whole output is in
  // memory, so the window bounds nothing here, but the frame must still
  // state its content size (compressors write sections larger than their
  // window this way).
  if ((descriptor & 0x08) || (descriptor & 0x03))
    return false;
  const bool single_segment = descriptor & 0x20;
  uint64_t window = UINT64_MAX;
  if (!single_segment) {
    if (q == end)
      return false;
    const unsigned exponent = *q >> 3;
    const uint64_t base = uint64_t(1) << (10 + exponent);
    window = base + base / 8 * (*q & 7);
    ++q;
  }
  static constexpr unsigned char size_bytes[4] = {1, 2, 4, 8};
  const unsigned n = descriptor >> 6 || single_segment ? size_bytes[descriptor >> 6] : 0;
  if (n == 0 || size_t(end - q) < n)
    return false;
  uint64_t content_size = 0;
  for (unsigned i = 0; i < n; ++i)
    content_size |= uint64_t(q[i]) << (8 * i);
  if (n == 2)
    content_size += 256;
  q += n;
  if (content_size > uint64_t(output_end - *out))
    return false;
  // A single segment's window is its content. No block produces more
  // than the block maximum (128 KiB, or the window when smaller), which
  // bounds how far a frame can expand (see expansion-bounds.h), and no
  // block's content passes 128 KiB. A compressed block larger than a tiny
  // window is let through: it cannot expand the more for it.
  if (single_segment)
    window = content_size;
  const size_t block_maximum = size_t(window < zstd_block_maximum ? window : zstd_block_maximum);
  frame_decoder frame(work, *out, *out + content_size);
  for (bool last = false; !last;) {
    if (end - q < 3)
      return false;
    const uint32_t header = q[0] | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
    q += 3;
    last = header & 1;
    const size_t size = header >> 3;
    const unsigned type = (header >> 1) & 3;
    if (size > (type == 2 ? zstd_block_maximum : block_maximum))
      return false;
    frame.start_block(block_maximum);
    bool ok = false;
    switch (type) {
    case 0:
      ok = size <= size_t(end - q) && frame.raw(q, size);
      q += ok ? size : 0;
      break;
    case 1:
      ok = q < end && frame.run(*q, size);
      q += ok;
      break;
    case 2:
      ok = size <= size_t(end - q) && frame.block(q, q + size);
      q += ok ? size : 0;
      break;
    default:
      break;
    }
    if (!ok)
      return false;
  }
  if (descriptor & 0x04) {
    if (end - q < 4)
      return false;
    q += 4;
  }
  if (frame.position() != *out + content_size)
    return false;
  *out += content_size;
  *p = q;
  return true;
}

} // namespace

int decode_zstd(const unsigned char *input, size_t input_size, zstd_work *work,
                unsigned char *output, size_t output_size) {
  const unsigned char *p = input;
  const unsigned char *const end = input + input_size;
  unsigned char *out = output;
  while (p < end)
    if (!decode_frame(&p, end, work, &out, output + output_size))
      return 0;
  return out == output + output_size;
}

int uncompress_zstd_buffer(backtrace_state *state, const unsigned char *input, size_t input_size,
                           error_callback on_error, void *data, unsigned char *output,
                           size_t output_size) {
  auto *work = static_cast<zstd_work *>(alloc_decode_buffer(state, zstd_work_size, on_error, data));
  if (!work)
    return 0;
  const int result = decode_zstd(input, input_size, work, output, output_size);
  free_decode_buffer(state, work, zstd_work_size, on_error, data);
  return result;
}

} // namespace framewalk
