// LZMA2 chunks and the LZMA range decoder behind them. The whole output is
// the dictionary: a match reaches back at most to the last dictionary
// reset, and never past the chunk it belongs to.
#include "backtrace/xz.h"

#include "backtrace/match-copy.h"

#include <cstring>

namespace framewalk {
namespace {

constexpr unsigned state_count = 12;
constexpr unsigned max_position_states = 16;
constexpr unsigned length_model_size = 2 + 2 * max_position_states * 8 + 256;

// Offsets of the models in the probability array.
constexpr unsigned is_match = 0;
constexpr unsigned is_rep = is_match + state_count * max_position_states;
constexpr unsigned is_rep0 = is_rep + state_count;
constexpr unsigned is_rep1 = is_rep0 + state_count;
constexpr unsigned is_rep2 = is_rep1 + state_count;
constexpr unsigned is_rep0_long = is_rep2 + state_count;
constexpr unsigned distance_slots = is_rep0_long + state_count * max_position_states;
constexpr unsigned distance_special = distance_slots + 4 * 64;
constexpr unsigned distance_align = distance_special + 114;
constexpr unsigned match_length = distance_align + 16;
constexpr unsigned rep_length = match_length + length_model_size;
constexpr unsigned literal_models = rep_length + length_model_size;
constexpr unsigned max_literal_bits = 4; // lc + lp
static_assert((literal_models + (0x300u << max_literal_bits)) * 2 == lzma_probabilities_size);

constexpr unsigned probability_bits = 11;
constexpr unsigned move_bits = 5;
constexpr uint32_t normalize_below = 1u << 24;

class range_decoder {
public:
  // False unless the chunk opens with a zero byte and four code bytes.
  bool init(const unsigned char *p, const unsigned char *end) {
    if (end - p < 5 || p[0] != 0)
      return false;
    code_ = uint32_t(p[1]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8 | p[4];
    next_ = p + 5;
    end_ = end;
    range_ = 0xffffffff;
    return true;
  }

  unsigned bit(uint16_t *probability) {
    const uint32_t bound = (range_ >> probability_bits) * *probability;
    unsigned result;
    if (code_ < bound) {
      range_ = bound;
      *probability += ((1u << probability_bits) - *probability) >> move_bits;
      result = 0;
    } else {
      range_ -= bound;
      code_ -= bound;
      *probability -= *probability >> move_bits;
      result = 1;
    }
    normalize();
    return result;
  }

  // A bit tree of BITS levels, most significant bit first.
  unsigned tree(uint16_t *probabilities, unsigned bits) {
    unsigned symbol = 1;
    for (unsigned i = 0; i < bits; ++i)
      symbol = symbol << 1 | bit(&probabilities[symbol]);
    return symbol - (1u << bits);
  }

  // A bit tree read least significant bit first.
  unsigned reverse_tree(uint16_t *probabilities, unsigned bits) {
    unsigned symbol = 1;
    unsigned result = 0;
    for (unsigned i = 0; i < bits; ++i) {
      const unsigned b = bit(&probabilities[symbol]);
      symbol = symbol << 1 | b;
      result |= b << i;
    }
    return result;
  }

  uint32_t direct(unsigned bits) {
    uint32_t result = 0;
    for (unsigned i = 0; i < bits; ++i) {
      range_ >>= 1;
      unsigned b = 0;
      if (code_ >= range_) {
        code_ -= range_;
        b = 1;
      }
      result = result << 1 | b;
      normalize();
    }
    return result;
  }

  // Whether the decoder needed bytes past the chunk.
  bool overran() const { return overran_; }

private:
  void normalize() {
    if (range_ >= normalize_below)
      return;
    range_ <<= 8;
    if (next_ < end_) {
      code_ = code_ << 8 | *next_++;
    } else {
      code_ <<= 8;
      overran_ = true;
    }
  }

  const unsigned char *next_ = nullptr;
  const unsigned char *end_ = nullptr;
  uint32_t range_ = 0;
  uint32_t code_ = 0;
  bool overran_ = false;
};

struct lzma_properties {
  unsigned literal_context_bits;
  unsigned literal_position_bits;
  unsigned position_bits;
};

class lzma_decoder {
public:
  lzma_decoder(uint16_t *probabilities, unsigned char *output)
      : p_(probabilities), dictionary_(output) {}

  void reset_dictionary(unsigned char *at) { dictionary_ = at; }
  void reset_state(const lzma_properties &properties) {
    properties_ = properties;
    const unsigned count =
        literal_models +
        (0x300u << (properties.literal_context_bits + properties.literal_position_bits));
    for (unsigned i = 0; i < count; ++i)
      p_[i] = 1u << (probability_bits - 1);
    state_ = 0;
    for (uint32_t &rep : reps_)
      rep = 0;
  }
  // Decodes [OUT, END) from the chunk [P, P_END). Matches may scribble on
  // the output after END, below LIMIT, which later chunks write over.
  bool chunk(const unsigned char *p, const unsigned char *p_end, unsigned char *out,
             unsigned char *end, const unsigned char *limit);

private:
  [[gnu::always_inline]] unsigned length(range_decoder &rc, unsigned model,
                                         unsigned position_state) {
    uint16_t *m = p_ + model;
    if (!rc.bit(&m[0]))
      return 2 + rc.tree(m + 2 + position_state * 8, 3);
    if (!rc.bit(&m[1]))
      return 10 + rc.tree(m + 2 + max_position_states * 8 + position_state * 8, 3);
    return 18 + rc.tree(m + 2 + 2 * max_position_states * 8, 8);
  }
  [[gnu::always_inline]] inline uint32_t distance(range_decoder &rc, unsigned length,
                                                  const unsigned char *out);

  uint16_t *p_;
  unsigned char *dictionary_;
  lzma_properties properties_{};
  unsigned state_ = 0;
  uint32_t reps_[4] = {};
};

// Decodes the distance of a match of LENGTH bytes to be written at OUT.
uint32_t lzma_decoder::distance(range_decoder &rc, unsigned length, const unsigned char *out) {
  const unsigned length_state = length < 6 ? length - 2 : 3;
  const unsigned slot = rc.tree(p_ + distance_slots + length_state * 64, 6);
  if (slot < 4)
    return slot;
  const unsigned bits = (slot >> 1) - 1;
  uint32_t result = (2 | (slot & 1)) << bits;
  if (slot < 14)
    return result + rc.reverse_tree(p_ + distance_special + result - slot - 1, bits);
  result += rc.direct(bits - 4) << 4;
  // Far matches mostly read memory no longer in the cache, and the copy
  // follows at once: with only the low four bits to come, the source's
  // line is fetched while they are decoded. The address is not checked
  // yet (a prefetch never faults), so it is formed as a number.
  __builtin_prefetch(reinterpret_cast<const void *>(uintptr_t(out) - result - 16));
  return result + rc.reverse_tree(p_ + distance_align, 4);
}

bool lzma_decoder::chunk(const unsigned char *p, const unsigned char *p_end, unsigned char *out,
                         unsigned char *end, const unsigned char *limit) {
  range_decoder rc;
  if (!rc.init(p, p_end))
    return false;
  const unsigned position_mask = (1u << properties_.position_bits) - 1;
  const unsigned literal_position_mask = (1u << properties_.literal_position_bits) - 1;
  const unsigned lc = properties_.literal_context_bits;
  // A match's copy waits until the output is next read or written: its
  // source, mostly far back and out of the cache, is then fetched while
  // the next symbol is decoded, as decoding a match reads no output. A
  // literal needs the bytes before it and copies the match at once.
  unsigned char *pending = out;
  size_t pending_back = 0;
  size_t pending_length = 0;
  const auto copy_pending = [&] {
    if (pending_length)
      copy_match_wide(pending, pending_back, pending_length, limit);
    pending_length = 0;
  };
  while (out < end) {
    const size_t position = size_t(out - dictionary_);
    const unsigned position_state = unsigned(position) & position_mask;
    if (!rc.bit(&p_[is_match + state_ * max_position_states + position_state])) {
      copy_pending();
      const unsigned previous = position ? out[-1] : 0;
      uint16_t *model =
          p_ + literal_models +
          0x300 * (((unsigned(position) & literal_position_mask) << lc) + (previous >> (8 - lc)));
      unsigned symbol = 1;
      if (state_ < 7) {
        while (symbol < 0x100)
          symbol = symbol << 1 | rc.bit(&model[symbol]);
      } else {
        if (reps_[0] >= position)
          return false;
        unsigned match_byte = unsigned(out[-ptrdiff_t(reps_[0]) - 1]) << 1;
        unsigned offset = 0x100;
        while (symbol < 0x100) {
          const unsigned match_bit = match_byte & offset;
          match_byte <<= 1;
          const unsigned b = rc.bit(&model[offset + match_bit + symbol]);
          symbol = symbol << 1 | b;
          offset = b ? match_bit : offset ^ match_bit;
        }
      }
      *out++ = uint8_t(symbol);
      state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
      if (rc.overran())
        return false;
      continue;
    }
    unsigned len;
    if (!rc.bit(&p_[is_rep + state_])) {
      len = length(rc, match_length, position_state);
      state_ = state_ < 7 ? 7 : 10;
      const uint32_t d = distance(rc, len, out);
      reps_[3] = reps_[2];
      reps_[2] = reps_[1];
      reps_[1] = reps_[0];
      reps_[0] = d;
    } else if (!rc.bit(&p_[is_rep0 + state_])) {
      if (!rc.bit(&p_[is_rep0_long + state_ * max_position_states + position_state])) {
        state_ = state_ < 7 ? 9 : 11;
        len = 1;
      } else {
        len = length(rc, rep_length, position_state);
        state_ = state_ < 7 ? 8 : 11;
      }
    } else {
      uint32_t d;
      if (!rc.bit(&p_[is_rep1 + state_])) {
        d = reps_[1];
      } else {
        if (!rc.bit(&p_[is_rep2 + state_])) {
          d = reps_[2];
        } else {
          d = reps_[3];
          reps_[3] = reps_[2];
        }
        reps_[2] = reps_[1];
      }
      reps_[1] = reps_[0];
      reps_[0] = d;
      len = length(rc, rep_length, position_state);
      state_ = state_ < 7 ? 8 : 11;
    }
    // The distance must stay inside what was decoded since the last
    // dictionary reset (which also rules out the end marker), and the
    // match inside this chunk. A pending match counts as decoded: it is
    // copied before this one.
    const uint64_t back = uint64_t(reps_[0]) + 1;
    if (rc.overran() || back > position || len > size_t(end - out))
      return false;
    copy_pending();
    pending = out;
    pending_back = size_t(back);
    pending_length = len;
    out += len;
  }
  copy_pending();
  return !rc.overran();
}

} // namespace

size_t decode_lzma2(const unsigned char *input, size_t input_size, uint16_t *probabilities,
                    unsigned char *output, size_t output_size) {
  const unsigned char *p = input;
  const unsigned char *const end = input + input_size;
  unsigned char *out = output;
  unsigned char *const out_end = output + output_size;
  lzma_decoder lzma(probabilities, output);
  bool have_properties = false;
  lzma_properties properties{};
  for (;;) {
    if (p == end)
      return 0;
    const unsigned control = *p++;
    if (control == 0)
      return out == out_end ? size_t(p - input) : 0;
    if (control == 1 || control == 2) {
      if (end - p < 2)
        return 0;
      const size_t size = (size_t(p[0]) << 8 | p[1]) + 1;
      p += 2;
      if (size > size_t(end - p) || size > size_t(out_end - out))
        return 0;
      if (control == 1)
        lzma.reset_dictionary(out);
      std::memcpy(out, p, size);
      out += size;
      p += size;
      continue;
    }
    if (control < 0x80 || end - p < 4)
      return 0;
    const size_t unpacked = (size_t(control & 0x1f) << 16 | size_t(p[0]) << 8 | p[1]) + 1;
    const size_t packed = (size_t(p[2]) << 8 | p[3]) + 1;
    p += 4;
    if (control >= 0xe0)
      lzma.reset_dictionary(out);
    if (control >= 0xc0) {
      if (p == end || *p > 224)
        return 0;
      const unsigned byte = *p++;
      properties = {byte % 9, byte / 9 % 5, byte / 45};
      if (properties.literal_context_bits + properties.literal_position_bits > max_literal_bits)
        return 0;
      have_properties = true;
    }
    // An LZMA chunk before any properties has no model to decode with.
    if (!have_properties)
      return 0;
    if (control >= 0xa0)
      lzma.reset_state(properties);
    if (packed > size_t(end - p) || unpacked > size_t(out_end - out) ||
        !lzma.chunk(p, p + packed, out, out + unpacked, out_end))
      return 0;
    out += unpacked;
    p += packed;
  }
}

} // namespace framewalk
