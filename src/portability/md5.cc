#include "portability/md5.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace {

// The 64 additive constants are floor(2^32 * |sin(i + 1)|); the compiler
// works them out with a long double sine, whose 64-bit mantissa leaves the
// integer parts exact.
constexpr long double two_pi = 6.283185307179586476925286766559005768L;
constexpr long double half_pi = 1.570796326794896619231321691639751442L;

constexpr long double sine(long double x) {
  // Reduce to [-pi, pi], then to [-pi/2, pi/2] where the series is short.
  while (x > two_pi / 2)
    x -= two_pi;
  while (x < -two_pi / 2)
    x += two_pi;
  if (x > half_pi)
    x = two_pi / 2 - x;
  else if (x < -half_pi)
    x = -two_pi / 2 - x;
  long double term = x, sum = x;
  for (int n = 1; n < 30; ++n) {
    term *= -x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

constexpr std::array<uint32_t, 64> make_sine_table() {
  std::array<uint32_t, 64> table{};
  for (int i = 0; i < 64; ++i) {
    long double s = sine(i + 1);
    table[i] = uint32_t((s < 0 ? -s : s) * 4294967296.0L);
  }
  return table;
}

constexpr std::array<uint32_t, 64> sine_table = make_sine_table();

// The shift amounts of the four rounds, four per round.
constexpr unsigned char shifts[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr uint32_t initial_words[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Every word is read the same way whether or not the data is aligned, so
// the direct and the buffered paths give the same result on any host.
uint32_t load_little_endian(const unsigned char *p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap32(word);
  return word;
}

void store_little_endian(uint32_t word, unsigned char *p) {
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap32(word);
  std::memcpy(p, &word, 4);
}

// Step i of the 64: the message word it adds and how far it rotates, both
// known when the steps are unrolled, so no step computes an index or reads
// a shift from a table while hashing.
constexpr int word_of_step(int i) {
  switch (i / 16) {
  case 0:
    return i;
  case 1:
    return (5 * i + 1) % 16;
  case 2:
    return (3 * i + 5) % 16;
  default:
    return (7 * i) % 16;
  }
}

// Makes the compiler take VALUE as computed here: it would otherwise
// reassociate sums and rewrite the round functions into forms with more
// operations after the word the previous step has just computed.
[[gnu::always_inline]] inline void settle(uint32_t &value) {
  asm("" : "+r"(value));
}

// One step: A becomes B plus the rotation of A, the round's function of
// B, C and D, a message word and a constant. B is the word the previous
// step has just computed, so what does not need it is added first, and the
// round functions take forms with as few operations after B as may be: in
// the second round its two halves have no bit in common, so they can be
// added one at a time.
template <int i> uint32_t add_mix(uint32_t sum, uint32_t b, uint32_t c, uint32_t d) {
  if constexpr (i < 16) {
    return sum + (d ^ (b & (c ^ d))); // (b & c) | (~b & d)
  } else if constexpr (i < 32) {
    sum += c & ~d; // (b & d) | (c & ~d)
    settle(sum);
    return sum + (b & d);
  } else if constexpr (i < 48) {
    uint32_t c_d = c ^ d;
    settle(c_d);
    return sum + (c_d ^ b);
  } else {
    return sum + (c ^ (b | ~d));
  }
}

// The words take turns as A: step i updates words[-i mod 4] in place
// instead of moving all four along. The message word is read from the
// block where the step needs it.
template <int i>
[[gnu::always_inline]] inline void step(uint32_t (&words)[4], const unsigned char *block) {
  uint32_t &a = words[(4 - i % 4) % 4];
  uint32_t b = words[(5 - i % 4) % 4], c = words[(6 - i % 4) % 4], d = words[(7 - i % 4) % 4];
  uint32_t sum = a + load_little_endian(block + 4 * word_of_step(i)) + sine_table[i];
  // Left alone, the compiler moves the constant to the end: one more
  // addition after B on every step.
  settle(sum);
  a = b + std::rotl(add_mix<i>(sum, b, c, d), shifts[i / 16][i % 4]);
}

template <int... i>
[[gnu::always_inline]] inline void all_steps(uint32_t (&words)[4], const unsigned char *block,
                                             std::integer_sequence<int, i...>) {
  (step<i>(words, block), ...);
}

// Compresses COUNT 64-byte blocks from BLOCKS on, with the chaining words
// kept in registers from one block to the next.
void compress_blocks(const unsigned char *blocks, size_t count, md5_context *context) {
  uint32_t a = context->a, b = context->b, c = context->c, d = context->d;
  for (const unsigned char *block = blocks; count > 0; --count, block += 64) {
    uint32_t words[4] = {a, b, c, d};
    all_steps(words, block, std::make_integer_sequence<int, 64>());
    a += words[0];
    b += words[1];
    c += words[2];
    d += words[3];
  }
  context->a = a;
  context->b = b;
  context->c = c;
  context->d = d;
}

void add_to_count(md5_context *context, uint64_t length) {
  uint64_t total = (uint64_t(context->total_high) << 32 | context->total_low) + length;
  context->total_low = uint32_t(total);
  context->total_high = uint32_t(total >> 32);
}

} // namespace

void md5_context_init(md5_context *context) {
  context->a = initial_words[0];
  context->b = initial_words[1];
  context->c = initial_words[2];
  context->d = initial_words[3];
  context->total_low = context->total_high = 0;
  context->waiting = 0;
}

void md5_feed_blocks(const void *data, size_t length, md5_context *context) {
  add_to_count(context, length);
  compress_blocks(static_cast<const unsigned char *>(data), length / 64, context);
}

void md5_feed(const void *data, size_t length, md5_context *context) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  if (context->waiting != 0) {
    size_t taken = std::min(length, size_t(128 - context->waiting));
    std::memcpy(context->buffer + context->waiting, p, taken);
    context->waiting += uint32_t(taken);
    if (context->waiting > 64) {
      uint32_t whole = context->waiting & ~63u;
      md5_feed_blocks(context->buffer, whole, context);
      context->waiting &= 63;
      std::memmove(context->buffer, context->buffer + whole, context->waiting);
    }
    p += taken;
    length -= taken;
  }
  if (length > 64) {
    if (reinterpret_cast<uintptr_t>(p) % 4 == 0) {
      size_t whole = length & ~size_t(63);
      md5_feed_blocks(p, whole, context);
      p += whole;
      length -= whole;
    } else {
      while (length > 64) {
        std::memcpy(context->buffer, p, 64);
        md5_feed_blocks(context->buffer, 64, context);
        p += 64;
        length -= 64;
      }
    }
  }
  // With nothing left the bytes already waiting must stay counted.
  if (length > 0) {
    std::memcpy(context->buffer, p, length);
    context->waiting = uint32_t(length);
  }
}

void *md5_finish(md5_context *context, void *digest) {
  uint32_t waiting = context->waiting;
  add_to_count(context, waiting);
  uint32_t fill = waiting < 56 ? 56 - waiting : 120 - waiting;
  context->buffer[waiting] = 0x80;
  std::memset(context->buffer + waiting + 1, 0, fill - 1);
  uint32_t bits_low = context->total_low << 3;
  uint32_t bits_high = context->total_high << 3 | context->total_low >> 29;
  store_little_endian(bits_low, context->buffer + waiting + fill);
  store_little_endian(bits_high, context->buffer + waiting + fill + 4);
  // The filler and the length are not part of the message count.
  compress_blocks(context->buffer, (waiting + fill + 8) / 64, context);
  return md5_context_digest(context, digest);
}

void *md5_context_digest(const md5_context *context, void *digest) {
  unsigned char *out = static_cast<unsigned char *>(digest);
  store_little_endian(context->a, out);
  store_little_endian(context->b, out + 4);
  store_little_endian(context->c, out + 8);
  store_little_endian(context->d, out + 12);
  return digest;
}

void *md5_of_buffer(const char *data, size_t length, void *digest) {
  md5_context context;
  md5_context_init(&context);
  md5_feed(data, length, &context);
  return md5_finish(&context, digest);
}

int md5_of_stream(FILE *stream, void *digest) {
  constexpr size_t block_size = 4096;
  static_assert(block_size % 64 == 0);
  md5_context context;
  md5_context_init(&context);
  alignas(4) unsigned char block[block_size];
  for (;;) {
    size_t filled = 0;
    size_t got;
    while (filled < block_size &&
           (got = std::fread(block + filled, 1, block_size - filled, stream)) > 0)
      filled += got;
    if (filled < block_size) {
      if (std::ferror(stream))
        return 1;
      md5_feed(block, filled, &context);
      break;
    }
    md5_feed_blocks(block, block_size, &context);
  }
  md5_finish(&context, digest);
  return 0;
}
