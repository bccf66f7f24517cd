// The tokens that replace an #embed line: the bytes as decimal numbers and
// commas, long runs of them as CPP_EMBED chunks, between the prefix and
// suffix tokens; and base64 data written in the directive itself.
#include <cstring>

#include "libpreproc/embed-internal.h"
#include "libpreproc/lex-internal.h"

namespace {

// Bytes from this many on travel as chunks.
constexpr std::uint64_t chunked_from = 64;
// The cast of a chunk's length to std::uint32_t in _cpp_push_embed_tokens relies on this bound.
constexpr std::uint64_t maximum_chunk = 2147483647;

// Digits plus a terminating NUL: 7 takes 2 bytes, 42 takes 3 and 255 takes 4. number() uses up
// exactly this much, so sums of it give the size of the spelling block.
constexpr unsigned spelling_size(unsigned char byte) {
  return byte < 10 ? 2 : byte < 100 ? 3 : 4;
}

// '=' also gives -1, so the decoder has to handle padding before it asks here.
int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// Writes the tokens one after the other into a block from the reader's
// pool.
struct token_writer {
  // This pointer and spelling only move forward and know no end: the counts worked out in
  // _cpp_push_embed_tokens must match what is written.
  cpp_token *next;
  unsigned char *spelling;
  location_t location;

  cpp_token &add(cpp_token_kind type, std::uint16_t flags = 0) {
    cpp_token &token = *next++;
    token = {};
    token.loc = location;
    token.type = type;
    token.flags = flags | TOKEN_NO_EXPAND;
    return token;
  }
  void number(unsigned char byte, std::uint16_t flags = 0) {
    cpp_token &token = add(CPP_NUMBER, flags);
    const unsigned size = spelling_size(byte);
    unsigned char *text = spelling;
    unsigned value = byte;
    // Fills in the digits from the last to the first. For 42, size is 3: '2' goes to text[1], then
    // '4' to text[0], and the NUL to text[2].
    for (unsigned i = size - 1; i-- > 0; value /= 10)
      text[i] = static_cast<unsigned char>('0' + value % 10);
    text[size - 1] = '\0';
    spelling += size;
    token.val.str = {size - 1, text};
  }
  void comma() { add(CPP_COMMA); }
  // Copies keep the location where they were written, unlike the tokens from add(), which take the
  // resource name's.
  void copies(const cpp_embed_token_list &list, bool first_white) {
    for_each_embed_token(list, [&](const cpp_token &saved) {
      cpp_token &token = *next++;
      token = saved;
      if (first_white) {
        token.flags |= TOKEN_PREV_WHITE;
        first_white = false;
      }
    });
  }
};

} // namespace

// MAXIMUM must be above 64, or the borrowing would wrap. For 1010 bytes and a maximum of 1000 the
// rest of 10 is too short, so the lengths become 936 and 74. A length of 0 gives no chunks.
std::vector<std::uint64_t> _cpp_embed_chunk_lengths(std::uint64_t length, std::uint64_t maximum) {
  std::vector<std::uint64_t> lengths(length / maximum, maximum);
  std::uint64_t rest = length % maximum;
  if (rest != 0) {
    if (rest < 32 && !lengths.empty()) {
      lengths.back() -= 64;
      rest += 64;
    }
    lengths.push_back(rest);
  }
  return lengths;
}

// Works in groups of four characters, so empty text is valid and gives no bytes. When it returns
// false, OUT may already hold the bytes of earlier groups.
bool _cpp_decode_base64(const unsigned char *text, std::size_t length,
                        std::vector<unsigned char> *out) {
  if (length % 4 != 0)
    return false;
  out->reserve(length / 4 * 3);
  for (std::size_t i = 0; i < length; i += 4) {
    const bool last = i + 4 == length;
    int values[4];
    unsigned padding = 0;
    for (unsigned j = 0; j < 4; j++) {
      const unsigned char c = text[i + j];
      // Padding may stand only in the last group, as its fourth character or as both the third and
      // fourth.
      if (c == '=' && last && j >= 2 && (j == 3 || text[i + 3] == '=')) {
        values[j] = 0;
        padding++;
        continue;
      }
      if ((values[j] = base64_value(c)) < 0 || padding)
        return false;
    }
    // "TQ==" has the values 19, 16, 0, 0, which make 0x4D0000; with a padding of 2 only the top
    // byte, 0x4D, is kept.
    const std::uint32_t group = std::uint32_t(values[0]) << 18 | std::uint32_t(values[1]) << 12 |
                                std::uint32_t(values[2]) << 6 | std::uint32_t(values[3]);
    out->push_back(static_cast<unsigned char>(group >> 16));
    if (padding < 2)
      out->push_back(static_cast<unsigned char>(group >> 8));
    if (padding < 1)
      out->push_back(static_cast<unsigned char>(group));
  }
  return true;
}

bool _cpp_push_embed_tokens(cpp_preprocessor *reader, const cpp_embed_parameters &params,
                            const unsigned char *data, std::uint64_t size, const char *path) {
  const bool chunked = size >= chunked_from && reader->opts.language != lang_asm;
  std::vector<std::uint64_t> chunks;
  std::uint64_t count, spellings = 0;
  // An empty resource is replaced by the if_empty tokens alone, without prefix or suffix.
  if (size == 0) {
    count = params.if_empty.count;
  } else if (chunked) {
    // The first and last bytes stay plain numbers, and the chunks carry those between. 64 bytes
    // give one chunk of 62 and five tokens: number, comma, chunk, comma, number.
    chunks = _cpp_embed_chunk_lengths(size - 2, maximum_chunk);
    count = 2 * chunks.size() + 3;
    spellings = spelling_size(data[0]) + spelling_size(data[size - 1]);
  } else {
    // One number per byte and a comma between neighbours: 3 bytes make 5 tokens. A count that
    // would overflow becomes UINT64_MAX, which the size check below turns down.
    count = size > UINT64_MAX / 2 ? UINT64_MAX : 2 * size - 1;
  }
  if (size != 0) {
    const std::uint64_t around = params.prefix.count + params.suffix.count;
    count = count + around < count ? UINT64_MAX : count + around;
  }
  if (count == 0)
    return true;
  // Four bytes of spelling at most per byte: within the same bound.
  if (count > SIZE_MAX / sizeof(cpp_token) / 2) {
    cpp_report_error(reader, CPP_DL_ERROR, "%s is too large", path);
    return false;
  }
  if (size != 0 && !chunked)
    for (std::uint64_t i = 0; i < size; i++)
      spellings += spelling_size(data[i]);

  auto *tokens = reinterpret_cast<cpp_token *>(_cpp_bump_alloc(reader, count * sizeof(cpp_token)));
  token_writer out{tokens, spellings ? _cpp_bump_alloc_bytes(reader, spellings) : nullptr,
                   params.location};
  if (size == 0) {
    out.copies(params.if_empty, false);
  } else {
    out.copies(params.prefix, false);
    out.number(data[0], TOKEN_PREV_WHITE);
    if (chunked) {
      out.comma();
      const unsigned char *chunk = data + 1;
      for (std::uint64_t length : chunks) {
        cpp_token &token = out.add(CPP_EMBED);
        // The chunk points into DATA itself, whereas number() writes its digits into the spelling
        // block.
        token.val.str = {std::uint32_t(length), chunk};
        chunk += length;
        out.comma();
      }
      out.number(data[size - 1]);
    } else {
      for (std::uint64_t i = 1; i < size; i++) {
        out.comma();
        out.number(data[i]);
      }
    }
    out.copies(params.suffix, true);
  }

  // The first token takes the directive's place and the rest follow from a context, which a single
  // token does not need.
  reader->directive_token = tokens[0];
  reader->directive_token.flags |= TOKEN_PREV_WHITE;
  if (count > 1)
    _cpp_enter_token_context(reader, nullptr, tokens + 1, std::size_t(count - 1));
  return true;
}
