// Character-set conversion: the preprocessor works in UTF-8; source files
// are converted to it when read, and literals from it to the target's
// execution character sets.
#pragma once

#include "libpreproc/charset-width.h"
#include "libpreproc/include/cpp-token.h"

#include <cstddef>
#include <cstdint>

struct cpp_preprocessor;

// The output every conversion appends to; TEXT is a heap block.
struct cpp_conversion_buffer {
  unsigned char *text;
  std::size_t allocated;
  std::size_t length;
};

// A conversion: (handle, input, input length, output) -> false with errno
// set (EINVAL for a cut-off character, EILSEQ for an invalid sequence, or
// what iconv reports) when it fails.
using cpp_conversion_fn = bool (*)(void *handle, const unsigned char *input, std::size_t length,
                                   cpp_conversion_buffer *output);

struct cpp_converter {
  cpp_conversion_fn func;
  // The iconv descriptor; for a built-in UTF row its byte-order flag (0
  // little-endian, 1 big-endian); -1 for the identity.
  void *handle;
  int width; // bits per target code unit; -1 until the reader's set-up
  const char *from;
  const char *to;
};

// The three kinds of conversion function, for callers that ask which one a
// converter uses.
bool cpp_convert_identity(void *handle, const unsigned char *input, std::size_t length,
                          cpp_conversion_buffer *output);
bool cpp_convert_with_iconv(void *handle, const unsigned char *input, std::size_t length,
                            cpp_conversion_buffer *output);
bool cpp_converter_is_builtin(const cpp_converter &converter);

// Chooses the conversion from FROM to TO: the identity for equal names, a
// built-in UTF row, else iconv. When iconv cannot convert, READER (if any)
// gets an error and the converter copies bytes unchanged.
cpp_converter cpp_make_converter(cpp_preprocessor *reader, const char *to, const char *from);
// Closes the iconv descriptor of a converter made by cpp_make_converter.
void cpp_close_converter(cpp_converter &converter);

void cpp_setup_conversions(cpp_preprocessor *reader);
void cpp_close_converters(cpp_preprocessor *reader);
const cpp_converter &cpp_converter_for_kind(cpp_preprocessor *reader, cpp_token_kind kind);

// Runs CONVERTER over the input, appending to OUTPUT.
bool cpp_run_converter(const cpp_converter &converter, const unsigned char *input,
                       std::size_t length, cpp_conversion_buffer *output);

// Converts a whole file buffer of SIZE bytes holding LENGTH bytes of text
// from INPUT_CHARSET to UTF-8, taking ownership of BUFFER. Returns the first
// character (after any byte order mark); *TO_FREE receives the allocation
// and *OUT_LENGTH the text's length. The text is followed by a terminator
// (a newline, or a carriage return after one) and zero bytes, 16 in all.
// Null, with both outputs null, when conversion fails without a reader.
unsigned char *cpp_convert_source_buffer(cpp_preprocessor *reader, const char *input_charset,
                                         unsigned char *buffer, std::size_t size,
                                         std::size_t length, unsigned char **to_free,
                                         std::size_t *out_length);

const char *cpp_default_charset_name();
bool cpp_charset_is_utf8(const char *name);

// The single execution-set byte of a basic source character, or 0 after
// reporting.
unsigned char cpp_basic_char_to_exec(cpp_preprocessor *reader, unsigned character);

// Converts INPUT with the converter of KIND, or with REVERSE from the
// execution character set back to UTF-8. OUTPUT's text is a heap block the
// caller frees.
bool cpp_recode_string(cpp_preprocessor *reader, const cpp_counted_string &input,
                       cpp_counted_string *output, cpp_token_kind kind, bool reverse);

// How one UTF-8 sequence decodes: its length in bytes, or 0 with ERROR set
// to EILSEQ or EINVAL. Five- and six-byte forms are accepted.
struct cpp_utf8_decoded {
  unsigned length;
  int error;
  std::uint32_t value;
};
cpp_utf8_decoded cpp_decode_utf8(const unsigned char *input, std::size_t available);

// Writes the classic UTF-8 form of VALUE (up to six bytes, for values up
// to 0x7FFFFFFF) to OUT and returns its length.
unsigned cpp_encode_utf8(std::uint32_t value, unsigned char *out);
