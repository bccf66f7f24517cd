// Choosing converters, the reader's converters, and the conversions of
// source buffers, single basic characters and whole strings.

#include "libpreproc/charset-internal.h"
#include "libpreproc/internal.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <strings.h>

namespace {

// A marker that cpp_convert_identity ignores; it is never used as a pointer.
void *const identity_handle = reinterpret_cast<void *>(std::intptr_t(-1));
// The value iconv_open returns on failure.
const iconv_t no_iconv = reinterpret_cast<iconv_t>(-1);

// Converters of a reader whose cpp_setup_conversions has not run have no
// function; using one is a broken contract, not a crash.
void check_cpp_setup_conversions_ran(const cpp_converter &converter) {
  wox_assert(converter.func != nullptr);
}

// The -1 is a width not yet known; cpp_setup_conversions fills it in for the converters it makes.
cpp_converter identity_converter(const char *to, const char *from) {
  return {cpp_convert_identity, identity_handle, -1, from, to};
}

const cpp_builtin_conversion *find_builtin(const char *to, const char *from) {
  const std::size_t from_length = std::strlen(from);
  for (const cpp_builtin_conversion &row : cpp_builtin_conversions) {
    const char *slash = std::strchr(row.name, '/');
    // The lengths are compared first so that a mere prefix does not match: UTF-16 is not taken for
    // UTF-16LE. Letter case is ignored on both sides.
    if (std::size_t(slash - row.name) == from_length &&
        strncasecmp(row.name, from, from_length) == 0 && strcasecmp(slash + 1, to) == 0)
      return &row;
  }
  return nullptr;
}

// The size is room, not content: the length starts at 0. Whoever calls this has to free the text.
cpp_conversion_buffer new_buffer(std::size_t size) {
  return {static_cast<unsigned char *>(malloc_or_die(size)), size, 0};
}

} // namespace

// Returns where the next bytes go, but leaves the length for the caller to advance after writing.
// A later reservation may move the buffer, so the pointer must not be kept across one.
unsigned char *_cpp_reserve_output(cpp_conversion_buffer *out, std::size_t bytes) {
  if (out->allocated - out->length < bytes) {
    // Doubling keeps a long literal built one unit at a time linear.
    out->allocated = std::max({out->allocated * 2, out->length + bytes, std::size_t(256)});
    out->text = static_cast<unsigned char *>(realloc_or_die(out->text, out->allocated));
  }
  return out->text + out->length;
}

bool cpp_convert_identity(void *, const unsigned char *input, std::size_t length,
                          cpp_conversion_buffer *out) {
  // Grows to the size needed plus a quarter: 1000 bytes into an empty buffer without room allocate
  // 1250.
  if (out->allocated - out->length < length) {
    const std::size_t needed = out->length + length;
    out->allocated = needed + needed / 4;
    out->text = static_cast<unsigned char *>(realloc_or_die(out->text, out->allocated));
  }
  // memcpy must not be given null pointers even for zero bytes, and an empty input may come with
  // one.
  if (length)
    std::memcpy(out->text + out->length, input, length);
  out->length += length;
  return true;
}

bool cpp_convert_with_iconv(void *handle, const unsigned char *input, std::size_t length,
                            cpp_conversion_buffer *out) {
  iconv_t descriptor = static_cast<iconv_t>(handle);
  // Puts the descriptor back in its initial shift state, since the same converter serves many
  // strings and an earlier one may have stopped midway.
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(input));
  std::size_t in_left = length;
  bool flushing = false;
  for (;;) {
    // iconv wants somewhere to write even when it has nothing to write.
    if (out->allocated == out->length)
      _cpp_reserve_output(out, 1);
    // Computed anew on each turn because growing the buffer can move it.
    char *out_next = reinterpret_cast<char *>(out->text + out->length);
    std::size_t out_left = out->allocated - out->length;
    // iconv advances the input pointer and count itself, so a turn after E2BIG continues where the
    // last one stopped.
    std::size_t result = flushing ? iconv(descriptor, nullptr, nullptr, &out_next, &out_left)
                                  : iconv(descriptor, &in, &in_left, &out_next, &out_left);
    // Done before the result is examined: on E2BIG iconv has already written part of the output,
    // which must be kept.
    out->length = std::size_t(reinterpret_cast<unsigned char *>(out_next) - out->text);
    if (result == std::size_t(-1)) {
      // Only a full buffer is worth another try. Other errors end the conversion with errno left
      // for the caller to report.
      if (errno != E2BIG)
        return false;
      // Asking for more room than is left doubles the buffer, as for the
      // built-in converters: a fixed step would make a long input
      // quadratic in the copies of the reallocations.
      _cpp_reserve_output(out, out->allocated - out->length + 1);
      continue;
    }
    if (flushing)
      return true;
    // When the input is used up, one more successful call with no input is needed, which writes
    // the sequence returning a stateful charset to its initial state.
    flushing = true;
  }
}

bool cpp_converter_is_builtin(const cpp_converter &converter) {
  return converter.func != nullptr && converter.func != cpp_convert_identity &&
         converter.func != cpp_convert_with_iconv;
}

const char *cpp_default_charset_name() {
  return "UTF-8";
}

bool cpp_charset_is_utf8(const char *name) {
  return strcasecmp(name, "UTF-8") == 0;
}

cpp_converter cpp_make_converter(cpp_preprocessor *reader, const char *to, const char *from) {
  // Tried in order of cost: equal names need no conversion, then the built-in table, then iconv.
  // If all fail, the identity converter is returned after the error, so the result has a function
  // in every case. A null reader means that the failure goes unreported.
  if (strcasecmp(to, from) == 0)
    return identity_converter(to, from);
  if (const cpp_builtin_conversion *row = find_builtin(to, from))
    return {row->func, reinterpret_cast<void *>(std::intptr_t(row->big_endian)), -1, from, to};

  iconv_t descriptor = iconv_open(to, from);
  if (descriptor != no_iconv)
    return {cpp_convert_with_iconv, descriptor, -1, from, to};
  if (reader) {
    // iconv_open sets EINVAL for a pair of charsets it does not support; anything else is a system
    // error.
    if (errno == EINVAL)
      cpp_report_error(reader, CPP_DL_ERROR, "conversion from %s to %s not supported by iconv",
                       from, to);
    else
      cpp_report_errno(reader, CPP_DL_ERROR, "iconv_open");
  }
  return identity_converter(to, from);
}

void cpp_close_converter(cpp_converter &converter) {
  // Only iconv descriptors hold a resource. The function is cleared afterwards, so closing again
  // does nothing, and running the converter trips the assertion.
  if (converter.func == cpp_convert_with_iconv)
    iconv_close(static_cast<iconv_t>(converter.handle));
  converter.func = nullptr;
}

bool cpp_run_converter(const cpp_converter &converter, const unsigned char *input,
                       std::size_t length, cpp_conversion_buffer *output) {
  check_cpp_setup_conversions_ran(converter);
  return converter.func(converter.handle, input, length, output);
}

void cpp_setup_conversions(cpp_preprocessor *reader) {
  const cpp_option_block &o = reader->opts;
  const char *const utf8 = cpp_default_charset_name();
  const bool big = o.target_big_endian;

  // All these converters start from UTF-8, the form cpp_convert_source_buffer gives the source.
  // Each width is set after the converter is made, because cpp_make_converter fills in -1.
  reader->narrow_cset = cpp_make_converter(reader, o.exec_charset ? o.exec_charset : utf8, utf8);
  reader->narrow_cset.width = int(o.char_bits);
  reader->utf8_cset = cpp_make_converter(reader, utf8, utf8);
  reader->utf8_cset.width = int(o.char_bits);
  reader->char16_cset = cpp_make_converter(reader, big ? "UTF-16BE" : "UTF-16LE", utf8);
  reader->char16_cset.width = 16;
  reader->char32_cset = cpp_make_converter(reader, big ? "UTF-32BE" : "UTF-32LE", utf8);
  reader->char32_cset.width = 32;

  // Without a named charset the width of wchar_t decides: 32 bits or more take UTF-32, 16 to 31
  // take UTF-16, both in the target's byte order, and less takes UTF-8.
  const char *wide = o.wide_exec_charset;
  if (!wide) {
    if (o.wchar_bits >= 32)
      wide = big ? "UTF-32BE" : "UTF-32LE";
    else if (o.wchar_bits >= 16)
      wide = big ? "UTF-16BE" : "UTF-16LE";
    else
      wide = utf8;
  }
  reader->wide_cset = cpp_make_converter(reader, wide, utf8);
  reader->wide_cset.width = int(o.wchar_bits);
}

void cpp_close_converters(cpp_preprocessor *reader) {
  // The reverse converters are made on demand and may have no function, which cpp_close_converter
  // passes over.
  for (cpp_converter *converter :
       {&reader->narrow_cset, &reader->utf8_cset, &reader->char16_cset, &reader->char32_cset,
        &reader->wide_cset, &reader->reverse_narrow_cset, &reader->reverse_utf8_cset})
    cpp_close_converter(*converter);
}

// Returns a reference into the reader itself; reverse_converter relies on this to recognize a
// converter by its address.
const cpp_converter &cpp_converter_for_kind(cpp_preprocessor *reader, cpp_token_kind kind) {
  switch (kind) {
  case CPP_WCHAR:
  case CPP_WSTRING:
  case CPP_WCHAR_USERDEF:
  case CPP_WSTRING_USERDEF:
    return reader->wide_cset;
  case CPP_CHAR16:
  case CPP_STRING16:
  case CPP_CHAR16_USERDEF:
  case CPP_STRING16_USERDEF:
    return reader->char16_cset;
  case CPP_CHAR32:
  case CPP_STRING32:
  case CPP_CHAR32_USERDEF:
  case CPP_STRING32_USERDEF:
    return reader->char32_cset;
  case CPP_UTF8CHAR:
  case CPP_UTF8STRING:
  case CPP_UTF8CHAR_USERDEF:
  case CPP_UTF8STRING_USERDEF:
    return reader->utf8_cset;
  default:
    return reader->narrow_cset;
  }
}

unsigned char *cpp_convert_source_buffer(cpp_preprocessor *reader, const char *input_charset,
                                         unsigned char *buffer, std::size_t size,
                                         std::size_t length, unsigned char **to_free,
                                         std::size_t *out_length) {
  // Takes over the buffer, which must come from malloc: it is either freed after a conversion or
  // reallocated in place. The result is held by to_free.
  const char *from = input_charset ? input_charset : cpp_default_charset_name();
  cpp_converter converter = cpp_make_converter(reader, cpp_default_charset_name(), from);
  // When no conversion is needed, the caller's buffer is used as it is, without a copy.
  cpp_conversion_buffer text = {buffer, size, length};
  if (converter.func != cpp_convert_identity) {
    text = new_buffer(std::max<std::size_t>(65536, length));
    const bool converted = converter.func(converter.handle, buffer, length, &text);
    // Saved at once, as the calls that follow may change errno.
    const int error = errno;
    free(buffer);
    cpp_close_converter(converter);
    if (!converted) {
      // With no reader to report to, a failed conversion yields null and no text. With one, the
      // error is reported and whatever was converted before the failure is used.
      if (!reader) {
        free(text.text);
        *to_free = nullptr;
        *out_length = 0;
        return nullptr;
      }
      errno = error;
      cpp_report_error(reader, CPP_DL_ERROR, "failure to convert %s to %s", from,
                       cpp_default_charset_name());
    }
  }

  // Keep at least 16 spare bytes for the terminator and the lexer's
  // look-ahead, without holding on to much more.
  const std::size_t spare = text.allocated - text.length;
  // Either way the buffer is resized to the length plus 16: 100 bytes in a buffer of 65536 shrink
  // to 116.
  if (spare > 4096 || spare < 16) {
    text.allocated = text.length + 16;
    text.text = static_cast<unsigned char *>(realloc_or_die(text.text, text.allocated));
  }
  std::memset(text.text + text.length, 0, 16);
  // A text ending in a carriage return gets a second one as terminator, because a newline after it
  // would join it into a single CR LF.
  const bool ends_in_cr = text.length && text.text[text.length - 1] == '\r';
  text.text[text.length] = ends_in_cr ? '\r' : '\n';

  // The mark is skipped by an offset, so the returned pointer may lie 3 bytes inside the
  // allocation. Only to_free may be passed to free. The length covers neither the mark nor the
  // terminator.
  const int bom = cpp_utf8_bom_length(text.text, text.length);
  *to_free = text.text;
  *out_length = text.length - std::size_t(bom);
  return text.text + bom;
}

unsigned char cpp_basic_char_to_exec(cpp_preprocessor *reader, unsigned character) {
  // Characters up to 126 are a single byte in UTF-8, which is what lets one byte be passed to the
  // converter below.
  if (character > 126) {
    cpp_report_error(reader, CPP_DL_ICE, "character 0x%lx is not in the basic source character set",
                     (unsigned long)character);
    return 0;
  }
  const unsigned char byte = static_cast<unsigned char>(character);
  // Four bytes are only a start, as the converters enlarge the buffer when needed.
  cpp_conversion_buffer out = new_buffer(4);
  unsigned char result = 0;
  // The result stays 0 after either error, whether the conversion failed or gave some other number
  // of bytes than one.
  if (!cpp_run_converter(reader->narrow_cset, &byte, 1, &out))
    cpp_report_errno(reader, CPP_DL_ICE, "converting to execution character set");
  else if (out.length != 1)
    cpp_report_error(reader, CPP_DL_ICE,
                     "character 0x%lx is not unibyte in execution character set",
                     (unsigned long)character);
  else
    result = out.text[0];
  // Freed through the structure, since the conversion may have moved the text.
  free(out.text);
  return result;
}

namespace {

// The converter from the execution set of KIND back to UTF-8, made on
// first use; null for kinds that have none.
const cpp_converter *reverse_converter(cpp_preprocessor *reader, cpp_token_kind kind) {
  const cpp_converter &forward = cpp_converter_for_kind(reader, kind);
  cpp_converter *reverse;
  // Every kind without a converter of its own shares the narrow one, and so shares its reverse.
  // The wide, 16-bit and 32-bit kinds have none.
  if (&forward == &reader->narrow_cset)
    reverse = &reader->reverse_narrow_cset;
  else if (&forward == &reader->utf8_cset)
    reverse = &reader->reverse_utf8_cset;
  else
    return nullptr;
  // An empty function marks a converter not made yet. The forward one is checked first because its
  // target charset is the source of the new one. The result stays in the reader until
  // cpp_close_converters.
  if (!reverse->func) {
    check_cpp_setup_conversions_ran(forward);
    *reverse = cpp_make_converter(reader, cpp_default_charset_name(), forward.to);
  }
  return reverse;
}

} // namespace

bool cpp_recode_string(cpp_preprocessor *reader, const cpp_counted_string &input,
                       cpp_counted_string *output, cpp_token_kind kind, bool reverse) {
  const cpp_converter *converter = &cpp_converter_for_kind(reader, kind);
  // The assignment replaces the forward converter, and null means that this kind cannot be
  // converted back.
  if (reverse && !(converter = reverse_converter(reader, kind)))
    return false;
  cpp_conversion_buffer out = new_buffer(std::max<std::size_t>(256, input.len));
  if (!cpp_run_converter(*converter, input.text, input.len, &out)) {
    // On failure the output is left untouched and no message is given here.
    free(out.text);
    return false;
  }
  // Trims the spare room and hands the memory to the caller, who has to free it. The text is
  // counted, with no terminator added.
  output->text = static_cast<unsigned char *>(realloc_or_die(out.text, out.length));
  output->len = std::uint32_t(out.length);
  return true;
}
