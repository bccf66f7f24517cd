// Character-set conversion: choosing converters, the built-in UTF rows in
// every direction, source buffers, basic characters and whole strings.

#include "reader-fixture.h"

#include "portability/alloc-or-die.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

namespace {

// Writes bytes as pairs of digits with single spaces between them, the form the tables below use.
// No bytes give an empty string, which is why an empty conversion reads "ok " with a trailing
// space. The buffer of four holds a space, two digits and the terminator.
std::string hex(const unsigned char *bytes, std::size_t length) {
  std::string out;
  char two[4];
  for (std::size_t i = 0; i < length; i++) {
    std::snprintf(two, sizeof two, "%s%02x", i ? " " : "", bytes[i]);
    out += two;
  }
  return out;
}

// The reverse of hex. Digits must come in pairs, because each step moves two characters on and a
// lone last digit would carry p past the terminator.
std::string unhex(const char *text) {
  std::string out;
  for (const char *p = text; *p;) {
    if (*p == ' ') {
      p++;
      continue;
    }
    out.push_back(char(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    p += 2;
  }
  return out;
}

// "ok BYTES", or "EILSEQ" / "EINVAL".
std::string convert(const char *from, const char *to, const char *input_hex) {
  // With a null reader there is nobody to report to, so the outcome shows only in the return value
  // and errno.
  cpp_converter converter = cpp_make_converter(nullptr, to, from);
  const std::string input = unhex(input_hex);
  // Starts with no storage at all; the converter allocates what it needs, and the result is
  // released with free below.
  cpp_conversion_buffer out = {nullptr, 0, 0};
  // Cleared first so that an error left by an earlier call is not taken for this one's.
  errno = 0;
  const bool ok = converter.func(
      converter.handle, reinterpret_cast<const unsigned char *>(input.data()), input.size(), &out);
  // Saved at once, since building the result string allocates memory and could change errno.
  const int error = errno;
  std::string result = ok                ? "ok " + hex(out.text, out.length)
                       : error == EILSEQ ? "EILSEQ"
                       : error == EINVAL ? "EINVAL"
                                         : "errno " + std::to_string(error);
  free(out.text);
  cpp_close_converter(converter);
  return result;
}

struct conversion_case {
  const char *from;
  const char *to;
  const char *input;
  // The complete string from convert, so one comparison covers success, the bytes and the kind of
  // error.
  const char *expected;
};

TEST(builtin_conversions, FromUtf8) {
  // Bytes that can never be right give EILSEQ, and input that merely stops too early gives EINVAL:
  // "e6 41 41" is long enough but wrong, "e6 96" lacks its third byte. For f0 9f 98 82, U+1F602,
  // UTF-16 takes 0x1F602 - 0x10000 = 0xF602 and splits it into 0x3D and 0x202, giving d83d and
  // de02.
  const conversion_case cases[] = {
      {"UTF-8", "UTF-16BE", "41 c3 a9 e2 82 ac", "ok 00 41 00 e9 20 ac"},
      {"UTF-8", "UTF-16LE", "41 c3 a9 e2 82 ac", "ok 41 00 e9 00 ac 20"},
      {"UTF-8", "utf-16be", "f0 9f 98 82", "ok d8 3d de 02"},
      {"UTF-8", "UTF-16LE", "f4 8f bf bf", "ok ff db ff df"},
      {"UTF-8", "UTF-32LE", "f0 9f 98 82", "ok 02 f6 01 00"},
      {"UTF-8", "UTF-32BE", "41 ef bf bf", "ok 00 00 00 41 00 00 ff ff"},
      // Five- and six-byte forms go to UTF-32, not to UTF-16.
      {"UTF-8", "UTF-32BE", "f8 88 80 80 80", "ok 00 20 00 00"},
      {"UTF-8", "UTF-32BE", "fc 84 80 80 80 80", "ok 04 00 00 00"},
      {"UTF-8", "UTF-32BE", "fd bf bf bf bf bf", "ok 7f ff ff ff"},
      {"UTF-8", "UTF-16BE", "f4 90 80 80", "EILSEQ"},
      {"UTF-8", "UTF-16BE", "f8 88 80 80 80", "EILSEQ"},
      // Overlong forms, surrogates, stray and impossible bytes.
      {"UTF-8", "UTF-16BE", "c0 80", "EILSEQ"},
      {"UTF-8", "UTF-32LE", "e0 80 80", "EILSEQ"},
      {"UTF-8", "UTF-32LE", "f0 8f bf bf", "EILSEQ"},
      {"UTF-8", "UTF-32LE", "f8 87 bf bf bf", "EILSEQ"},
      {"UTF-8", "UTF-32LE", "fc 83 bf bf bf bf", "EILSEQ"},
      {"UTF-8", "UTF-16LE", "ed a0 80", "EILSEQ"},
      {"UTF-8", "UTF-32LE", "ed bf bf", "EILSEQ"},
      {"UTF-8", "UTF-16LE", "80", "EILSEQ"},
      {"UTF-8", "UTF-16LE", "fe", "EILSEQ"},
      {"UTF-8", "UTF-16LE", "ff", "EILSEQ"},
      {"UTF-8", "UTF-16LE", "e6 41 41", "EILSEQ"},
      // Cut short: fewer bytes than the lead byte announces.
      {"UTF-8", "UTF-16LE", "e6 96", "EINVAL"},
      {"UTF-8", "UTF-32BE", "41 f0 9f 98", "EINVAL"},
      {"UTF-8", "UTF-32BE", "fc 84 80 80 80", "EINVAL"},
      {"UTF-8", "UTF-16BE", "", "ok "},
  };
  for (const conversion_case &c : cases)
    EXPECT_EQ(convert(c.from, c.to, c.input), c.expected) << c.to << " " << c.input;
}

TEST(builtin_conversions, ToUtf8) {
  // The two directions differ at the very top: fd bf bf bf bf bf decodes to 7fffffff, yet 7fffffff
  // is refused here and 7ffffffe is the largest value encoded. In UTF-16 a low surrogate alone, or
  // a high one followed by something else, is EILSEQ, while a high one at the end of the input is
  // EINVAL because its partner could still come.
  const conversion_case cases[] = {
      {"UTF-32BE", "UTF-8", "00 00 00 41 00 00 00 e9", "ok 41 c3 a9"},
      {"UTF-32LE", "UTF-8", "02 f6 01 00", "ok f0 9f 98 82"},
      {"UTF-32BE", "UTF-8", "00 10 ff ff", "ok f4 8f bf bf"},
      {"UTF-32BE", "UTF-8", "00 20 00 00", "ok f8 88 80 80 80"},
      {"UTF-32BE", "UTF-8", "7f ff ff fe", "ok fd bf bf bf bf be"},
      {"UTF-32BE", "UTF-8", "7f ff ff ff", "EILSEQ"},
      {"UTF-32BE", "UTF-8", "80 00 00 00", "EILSEQ"},
      {"UTF-32BE", "UTF-8", "00 00 d8 00", "EILSEQ"},
      {"UTF-32LE", "UTF-8", "41 00 00", "EINVAL"},
      {"UTF-16LE", "UTF-8", "41 00 e9 00 ac 20", "ok 41 c3 a9 e2 82 ac"},
      {"UTF-16BE", "UTF-8", "d8 3d de 02", "ok f0 9f 98 82"},
      {"UTF-16LE", "UTF-8", "3d d8 02 de", "ok f0 9f 98 82"},
      {"UTF-16BE", "UTF-8", "dc 00", "EILSEQ"},
      {"UTF-16BE", "UTF-8", "d8 3d 00 41", "EILSEQ"},
      {"UTF-16BE", "UTF-8", "d8 3d", "EINVAL"},
      {"UTF-16BE", "UTF-8", "d8 3d de", "EINVAL"},
      {"UTF-16BE", "UTF-8", "00 41 00", "EINVAL"},
  };
  for (const conversion_case &c : cases)
    EXPECT_EQ(convert(c.from, c.to, c.input), c.expected) << c.from << " " << c.input;
}

TEST(builtin_conversions, PlatformAndIdentity) {
  // The euro sign, e2 82 ac, has no place in ISO-8859-1 and so fails. From UTF-8 to utf-8 the
  // bytes ff fe pass although they are not UTF-8: names are matched without regard to case, and
  // the identity copies without checking. The IBM1047 row relies on the platform's iconv knowing
  // that set.
  const conversion_case cases[] = {
      {"UTF-8", "IBM1047", "30 31 39", "ok f0 f1 f9"},
      {"ISO-8859-1", "UTF-8", "63 e9", "ok 63 c3 a9"},
      {"UTF-8", "ISO-8859-1", "e2 82 ac", "EILSEQ"},
      {"UTF-8", "utf-8", "ff fe", "ok ff fe"},
      // A set the platform cannot convert copies bytes (no reader to tell).
      {"UTF-8", "NO-SUCH-CHARSET", "ff", "ok ff"},
  };
  for (const conversion_case &c : cases)
    EXPECT_EQ(convert(c.from, c.to, c.input), c.expected) << c.from << " " << c.to;
}

TEST(make_converter, Choice) {
  struct choice_case {
    const char *from;
    const char *to;
    const char *kind;
    // A built-in converter carries the byte order in its handle, 0 for little-endian and 1 for
    // big-endian, and the identity carries -1.
    long handle;
  };
  // The built-in rows have UTF-8 on one side, so UTF-16BE to UTF-16LE goes to iconv. So does
  // "UTF8" without its hyphen, which is not recognised as a spelling of UTF-8. A set that iconv
  // refuses ends up with the same function as a true identity.
  const choice_case cases[] = {
      {"UTF-8", "utf-8", "identity", -1},   {"utf-16le", "UTF-16LE", "identity", -1},
      {"UTF-8", "UTF-32LE", "builtin", 0},  {"UTF-8", "utf-32be", "builtin", 1},
      {"utf-8", "UTF-16LE", "builtin", 0},  {"UTF-8", "UTF-16BE", "builtin", 1},
      {"UTF-32le", "UTF-8", "builtin", 0},  {"UTF-32BE", "UTF-8", "builtin", 1},
      {"UTF-16LE", "utf-8", "builtin", 0},  {"UTF-16BE", "UTF-8", "builtin", 1},
      {"UTF-16BE", "UTF-16LE", "iconv", 0}, {"UTF-8", "NO-SUCH-CHARSET", "identity", -1},
      {"UTF-8", "UTF8", "iconv", 0},
  };
  for (const choice_case &c : cases) {
    SCOPED_TRACE(std::string(c.from) + "/" + c.to);
    cpp_converter converter = cpp_make_converter(nullptr, c.to, c.from);
    // The kind is read off the function pointer, and "?" matches no row, so an unexpected function
    // fails the comparison.
    const char *kind = converter.func == cpp_convert_identity     ? "identity"
                       : converter.func == cpp_convert_with_iconv ? "iconv"
                       : cpp_converter_is_builtin(converter)      ? "builtin"
                                                                  : "?";
    EXPECT_STREQ(kind, c.kind);
    // An iconv descriptor has no predictable value, so the handle is compared for the other kinds
    // only.
    if (std::strcmp(c.kind, "iconv") != 0)
      EXPECT_EQ(reinterpret_cast<long>(converter.handle), c.handle);
    // A new converter has no width yet; cpp_setup_conversions fills it in for the reader's own
    // converters.
    EXPECT_EQ(converter.width, -1);
    EXPECT_STREQ(converter.from, c.from);
    EXPECT_STREQ(converter.to, c.to);
    cpp_close_converter(converter);
  }
}

TEST(utf8_decoding, ResultsAndErrors) {
  struct decode_case {
    const char *input;
    // Bytes used by the character, or 0 when decoding failed; the value is compared only when this
    // is not 0.
    unsigned length;
    int error;
    std::uint32_t value;
  };
  // Mostly the edges of each length: e0 a0 80 is 0x800, the first value that needs three bytes,
  // and f0 90 80 80 is 0x10000, the first that needs four. c1 bf would be 0x7f in two bytes and is
  // refused as too long. d7ff and e000 are the neighbours of the surrogates.
  const decode_case cases[] = {
      {"41", 1, 0, 0x41},         {"c3 a9", 2, 0, 0xe9},          {"df bf", 2, 0, 0x7ff},
      {"e0 a0 80", 3, 0, 0x800},  {"f0 90 80 80", 4, 0, 0x10000}, {"c1 bf", 0, EILSEQ, 0},
      {"c3", 0, EINVAL, 0},       {"c3 c3", 0, EILSEQ, 0},        {"ed 9f bf", 3, 0, 0xd7ff},
      {"ee 80 80", 3, 0, 0xe000}, {"ed a0 80", 0, EILSEQ, 0},
  };
  for (const decode_case &c : cases) {
    const std::string input = unhex(c.input);
    cpp_utf8_decoded d =
        cpp_decode_utf8(reinterpret_cast<const unsigned char *>(input.data()), input.size());
    EXPECT_EQ(d.length, c.length) << c.input;
    EXPECT_EQ(d.error, c.error) << c.input;
    if (c.length)
      EXPECT_EQ(d.value, c.value) << c.input;
  }
}

struct source_result {
  std::string text;
  // The byte just after the text. Real bytes are 0 to 255 here, so -1 means that none was read.
  int terminator = -1;
  // Distance from the start of the allocation to the text, 3 where a byte order mark was passed
  // over.
  std::size_t skipped = 0;
  bool zero_padded = false;
  // The size the allocator reports for the block. It may be larger than what was asked for, so
  // tests compare it with bounds and not with exact sizes.
  std::size_t usable = 0;
  // Set only when the call returned null and also cleared both of its output arguments.
  bool null = false;
};

// Runs one source conversion on a buffer with extra unused bytes after the text, and records what
// the tests look at before freeing the memory.
source_result convert_source(cpp_preprocessor *reader, const char *charset,
                             const std::string &bytes, std::size_t extra) {
  const std::size_t size = bytes.size() + extra;
  // Allocated with malloc because the call takes the buffer over: it may keep, resize or replace
  // it, and afterwards only to_free is released here.
  auto *buffer = static_cast<unsigned char *>(malloc_or_die(size));
  std::memcpy(buffer, bytes.data(), bytes.size());
  // This pointer and the 99 below are values no correct call leaves behind, so the null check
  // proves that both outputs were really written.
  unsigned char *to_free = reinterpret_cast<unsigned char *>(1);
  std::size_t length = 99;
  unsigned char *data =
      cpp_convert_source_buffer(reader, charset, buffer, size, bytes.size(), &to_free, &length);
  source_result result;
  if (!data) {
    result.null = to_free == nullptr && length == 0;
    return result;
  }
  result.text.assign(reinterpret_cast<char *>(data), length);
  result.terminator = data[length];
  // The text may begin inside the allocation, so data must not be freed; to_free is the start of
  // the block.
  result.skipped = std::size_t(data - to_free);
  const std::size_t end = result.skipped + length;
  result.zero_padded = true;
  // The terminator sits at end and the fifteen bytes after it must be zero, sixteen bytes of
  // padding in all.
  for (std::size_t i = end + 1; i < end + 16; i++)
    result.zero_padded &= to_free[i] == 0;
  result.usable = malloc_usable_size(to_free);
  free(to_free);
  return result;
}

TEST(source_buffers, TerminatorPaddingAndByteOrderMark) {
  struct source_case {
    const char *name;
    const char *charset;
    std::string bytes;
    std::string text;
    char terminator;
    std::size_t skipped;
  };
  // Text ending in a carriage return is closed with another one, since a newline there would read
  // as a single CR LF ending. In "converted mark" the bytes ff fe become ef bb bf in UTF-8 and
  // only then are skipped, hence 3 and not 2. That row gives its length because the bytes contain
  // zeros.
  const source_case cases[] = {
      {"empty", "UTF-8", "", "", '\n', 0},
      {"newline last", "UTF-8", "a\n", "a\n", '\n', 0},
      {"carriage return last", "UTF-8", "ab\r", "ab\r", '\r', 0},
      {"no newline", "UTF-8", "ab", "ab", '\n', 0},
      {"mark", "UTF-8", "\xef\xbb\xbfx;", "x;", '\n', 3},
      {"mark alone", "utf-8", "\xef\xbb\xbf", "", '\n', 3},
      {"two bytes of a mark", "UTF-8", "\xef\xbb", "\xef\xbb", '\n', 0},
      {"latin-1", "ISO-8859-1", "caf\xe9\r", "caf\xc3\xa9\r", '\r', 0},
      {"converted mark", "UTF-16LE", std::string("\xff\xfex\0\n\0", 6), "x\n", '\n', 3},
      {"null charset name", nullptr, "q", "q", '\n', 0},
  };
  for (const source_case &c : cases) {
    SCOPED_TRACE(c.name);
    source_result r = convert_source(nullptr, c.charset, c.bytes, 16);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.terminator, c.terminator);
    EXPECT_EQ(r.skipped, c.skipped);
    EXPECT_TRUE(r.zero_padded);
  }
}

TEST(source_buffers, SpareRoomRules) {
  // The block is 100 + extra bytes long. At 4096 spare bytes it must still hold 4196, and at 4097
  // it must have shrunk below that, so the two calls sit on either side of the limit. With no
  // spare bytes the result needs 116, the text plus its padding.
  const std::string text(100, 'x');
  // Identity keeps a buffer with 16 to 4096 spare bytes as it is, and
  // trims one with more, or gives room to one with less.
  EXPECT_GE(convert_source(nullptr, "UTF-8", text, 4096).usable, 100u + 4096u);
  EXPECT_LT(convert_source(nullptr, "UTF-8", text, 4097).usable, 100u + 4096u);
  EXPECT_GE(convert_source(nullptr, "UTF-8", text, 0).usable, 116u);
  // A conversion starts from 65536 bytes and is trimmed to the text.
  EXPECT_LT(convert_source(nullptr, "ISO-8859-1", text, 16).usable, 4096u);
  // Larger than the starting 65536 bytes, so the output has to grow while the conversion is under
  // way.
  const std::string big(70000, 'y');
  source_result r = convert_source(nullptr, "ISO-8859-1", big, 16);
  EXPECT_EQ(r.text, big);
  EXPECT_TRUE(r.zero_padded);
}

TEST(source_buffers, FailureWithoutAReaderGivesNothing) {
  // Three bytes are one and a half UTF-16 units, so the input ends inside a character and the
  // conversion fails.
  source_result r = convert_source(nullptr, "UTF-16LE", "abc", 16);
  EXPECT_TRUE(r.null);
}

// Gives these tests a suite name of their own; the reader, its options and the collected
// diagnostics come from the fixture.
class charset_reader_test : public reader_fixture {};

TEST_F(charset_reader_test, FailureWithAReaderReportsAndKeepsWhatWasConverted) {
  // Five bytes hold a, b and half a unit. With a reader the two whole characters survive and the
  // error goes to the diagnostics, where the same failure without a reader gives null.
  source_result r = convert_source(reader, "UTF-16LE", std::string("a\0b\0c", 5), 16);
  EXPECT_EQ(r.text, "ab");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].level, CPP_DL_ERROR);
  EXPECT_EQ(diagnostics[0].message, "failure to convert UTF-16LE to UTF-8");
}

TEST_F(charset_reader_test, ReaderConverters) {
  // One set of options, followed by the target names that the converters should then carry.
  struct setup_case {
    const char *name;
    const char *exec;
    const char *wide;
    std::size_t wchar_bits;
    bool big;
    const char *narrow_to, *char16_to, *char32_to, *wide_to;
  };
  // The wide set follows wchar_bits when it is not named: 32 picks UTF-32, 16 and 20 pick UTF-16,
  // and 8 picks UTF-8. The byte order comes from the target. The width stays the number given, so
  // the row with 20 bits has a UTF-16 set and a width of 20.
  const setup_case cases[] = {
      {"defaults", nullptr, nullptr, 32, true, "UTF-8", "UTF-16BE", "UTF-32BE", "UTF-32BE"},
      {"little", "utf-8", nullptr, 32, false, "utf-8", "UTF-16LE", "UTF-32LE", "UTF-32LE"},
      {"16-bit wchar", "UTF-8", nullptr, 16, true, "UTF-8", "UTF-16BE", "UTF-32BE", "UTF-16BE"},
      {"16-bit little", "UTF-8", nullptr, 20, false, "UTF-8", "UTF-16LE", "UTF-32LE", "UTF-16LE"},
      {"8-bit wchar", "UTF-8", nullptr, 8, true, "UTF-8", "UTF-16BE", "UTF-32BE", "UTF-8"},
      {"named wide", "IBM1047", "UTF-16LE", 32, true, "IBM1047", "UTF-16BE", "UTF-32BE",
       "UTF-16LE"},
  };
  for (const setup_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh reader, because the options must be in place before
    // cpp_setup_conversions reads them.
    remake(lang_zebc17);
    options().exec_charset = c.exec;
    options().wide_exec_charset = c.wide;
    options().wchar_bits = c.wchar_bits;
    options().target_big_endian = c.big;
    // No row uses 9 as its wchar_bits, so a width of 9 below can only have come from char_bits.
    options().char_bits = 9;
    cpp_setup_conversions(reader);
    const cpp_converter &narrow = cpp_converter_for_kind(reader, CPP_STRING);
    const cpp_converter &utf8 = cpp_converter_for_kind(reader, CPP_UTF8STRING);
    const cpp_converter &char16 = cpp_converter_for_kind(reader, CPP_CHAR16);
    const cpp_converter &char32 = cpp_converter_for_kind(reader, CPP_STRING32);
    const cpp_converter &wide = cpp_converter_for_kind(reader, CPP_WCHAR);
    EXPECT_STREQ(narrow.to, c.narrow_to);
    EXPECT_STREQ(narrow.from, "UTF-8");
    EXPECT_EQ(narrow.width, 9);
    // UTF-8 literals are copied as they are, even when the execution set is IBM1047.
    EXPECT_EQ(utf8.func, cpp_convert_identity);
    EXPECT_EQ(utf8.width, 9);
    EXPECT_STREQ(char16.to, c.char16_to);
    EXPECT_EQ(char16.width, 16);
    EXPECT_STREQ(char32.to, c.char32_to);
    EXPECT_EQ(char32.width, 32);
    EXPECT_STREQ(wide.to, c.wide_to);
    EXPECT_EQ(wide.width, int(c.wchar_bits));
    if (c.exec)
      EXPECT_STREQ(cpp_narrow_charset_name(reader), c.exec);
    if (c.wide)
      EXPECT_STREQ(cpp_wide_charset_name(reader), c.wide);
    EXPECT_TRUE(diagnostics.empty());
  }
}

// Closing leaves no converter to run, and the reader's own closing after
// it closes nothing twice.
TEST_F(charset_reader_test, ClosingTheConverters) {
  // A name only the platform's converter knows.
  options().exec_charset = "UTF8";
  // Going through iconv leaves an open descriptor, so the closing below has something real to
  // release.
  cpp_setup_conversions(reader);
  EXPECT_EQ(cpp_converter_for_kind(reader, CPP_STRING).func, cpp_convert_with_iconv);
  cpp_close_converters(reader);
  for (cpp_token_kind kind : {CPP_STRING, CPP_UTF8STRING, CPP_STRING16, CPP_STRING32, CPP_WSTRING})
    EXPECT_EQ(cpp_converter_for_kind(reader, kind).func, nullptr) << kind;
  // Replaces the reader, so the old one runs its own closing on converters that are already
  // closed.
  remake(lang_zebc17);
}

TEST(charset_names, Utf8NamesAndByteOrderMarks) {
  EXPECT_STREQ(cpp_default_charset_name(), "UTF-8");
  // "UTF8" is refused here just as in the choice of converters: the case of the letters is free,
  // the hyphen is not.
  const struct {
    const char *name;
    bool utf8;
  } names[] = {{"UTF-8", true}, {"utf-8", true},   {"uTf-8", true},
               {"UTF8", false}, {"UTF-16", false}, {"", false}};
  for (const auto &n : names)
    EXPECT_EQ(cpp_charset_is_utf8(n.name), n.utf8) << n.name;
  // The third text contains the whole mark but is announced as two bytes, so the function has to
  // respect the length and not look further.
  const struct {
    const char *bytes;
    std::uint64_t length;
    int bom;
  } texts[] = {{"\xef\xbb\xbf", 3, 3}, {"\xef\xbb\xbfx", 4, 3}, {"\xef\xbb\xbf", 2, 0},
               {"\xef\xbb\xbe", 3, 0}, {"\xbb\xef\xbf", 3, 0},  {"", 0, 0}};
  for (const auto &t : texts)
    EXPECT_EQ(cpp_utf8_bom_length(reinterpret_cast<const unsigned char *>(t.bytes), t.length),
              t.bom)
        << t.length;
}

TEST_F(charset_reader_test, ConverterForEachKind) {
  // One kind from each family supplies the reference object, and the table then compares
  // addresses. Comparing names would not do, since different converters can have the same target.
  cpp_setup_conversions(reader);
  const cpp_converter *narrow = &cpp_converter_for_kind(reader, CPP_CHAR);
  const cpp_converter *utf8 = &cpp_converter_for_kind(reader, CPP_UTF8CHAR);
  const cpp_converter *char16 = &cpp_converter_for_kind(reader, CPP_STRING16);
  const cpp_converter *char32 = &cpp_converter_for_kind(reader, CPP_CHAR32);
  const cpp_converter *wide = &cpp_converter_for_kind(reader, CPP_WSTRING);
  const struct {
    cpp_token_kind kind;
    const cpp_converter *converter;
  } cases[] = {
      {CPP_CHAR, narrow},
      {CPP_STRING, narrow},
      {CPP_UNEVAL_STRING, narrow},
      {CPP_CHAR_USERDEF, narrow},
      {CPP_STRING_USERDEF, narrow},
      {CPP_OBJC_STRING, narrow},
      {CPP_WCHAR, wide},
      {CPP_WSTRING, wide},
      {CPP_WCHAR_USERDEF, wide},
      {CPP_WSTRING_USERDEF, wide},
      {CPP_CHAR16, char16},
      {CPP_STRING16, char16},
      {CPP_CHAR16_USERDEF, char16},
      {CPP_STRING16_USERDEF, char16},
      {CPP_CHAR32, char32},
      {CPP_STRING32, char32},
      {CPP_CHAR32_USERDEF, char32},
      {CPP_STRING32_USERDEF, char32},
      {CPP_UTF8CHAR, utf8},
      {CPP_UTF8STRING, utf8},
      {CPP_UTF8CHAR_USERDEF, utf8},
      {CPP_UTF8STRING_USERDEF, utf8},
  };
  for (const auto &c : cases)
    EXPECT_EQ(&cpp_converter_for_kind(reader, c.kind), c.converter)
        << cpp_token_kinds[c.kind].spelling;
  // These pairs can convert to the same set, as the default options above show, and still have to
  // be separate objects.
  EXPECT_NE(narrow, utf8);
  EXPECT_NE(char32, wide);
}

TEST_F(charset_reader_test, UnsupportedExecutionSetIsReportedAndCopies) {
  options().exec_charset = "NO-SUCH-CHARSET";
  cpp_setup_conversions(reader);
  // Just one error: the other converters do not use the unsupported name. The character below then
  // comes back unchanged, because the fallback copies bytes.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].level, CPP_DL_ERROR);
  EXPECT_EQ(diagnostics[0].message,
            "conversion from UTF-8 to NO-SUCH-CHARSET not supported by iconv");
  EXPECT_EQ(cpp_basic_char_to_exec(reader, '0'), '0');
}

TEST_F(charset_reader_test, BasicCharacters) {
  options().exec_charset = "IBM1047";
  cpp_setup_conversions(reader);
  // IBM1047 has its digits in one run from f0, so '7' becomes 0xf7.
  for (unsigned c = '0'; c <= '9'; c++)
    EXPECT_EQ(cpp_basic_char_to_exec(reader, c), 0xf0 + (c - '0'));
  EXPECT_EQ(cpp_basic_char_to_exec(reader, 'a'), 0x81);
  EXPECT_TRUE(diagnostics.empty());
  // 200 is 0xc8, beyond the basic characters. That is reported as an internal error, and the
  // result is 0.
  EXPECT_EQ(cpp_basic_char_to_exec(reader, 200), 0);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].level, CPP_DL_ICE);
  EXPECT_EQ(diagnostics[0].message, "character 0xc8 is not in the basic source character set");

  // New options need a new reader, and the earlier diagnostic is cleared so that the count below
  // starts from zero.
  remake(lang_zebc17);
  diagnostics.clear();
  options().exec_charset = "UTF-16BE";
  cpp_setup_conversions(reader);
  // In UTF-16BE '1' becomes the two bytes 00 31, and a result of one byte cannot hold them.
  EXPECT_EQ(cpp_basic_char_to_exec(reader, '1'), 0);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "character 0x31 is not unibyte in execution character set");
}

// Recodes a string and returns it as hex, or "<failed>", which no hex text can equal. On success
// the new text belongs to the caller and is freed here; the cast is needed because the structure
// holds it as const.
std::string recode(cpp_preprocessor *reader, const std::string &input, cpp_token_kind kind,
                   bool reverse) {
  cpp_counted_string in = {std::uint32_t(input.size()),
                           reinterpret_cast<const unsigned char *>(input.data())};
  cpp_counted_string out = {0, nullptr};
  if (!cpp_recode_string(reader, in, &out, kind, reverse))
    return "<failed>";
  std::string result = hex(out.text, out.len);
  free(const_cast<unsigned char *>(out.text));
  return result;
}

TEST_F(charset_reader_test, RecodingStrings) {
  options().exec_charset = "IBM1047";
  cpp_setup_conversions(reader);
  // With reverse set the conversion runs from the execution set back to UTF-8: f0 f9 becomes 30 39
  // again.
  EXPECT_EQ(recode(reader, "09", CPP_STRING, false), "f0 f9");
  EXPECT_EQ(recode(reader, "\xf0\xf9", CPP_STRING, true), "30 39");
  EXPECT_EQ(recode(reader, "\xc3\xa9", CPP_UTF8STRING, true), "c3 a9");
  EXPECT_EQ(recode(reader, "A", CPP_STRING16, false), "00 41");
  EXPECT_EQ(recode(reader, "A", CPP_WSTRING, false), "00 00 00 41");
  // Only narrow and UTF-8 strings go backwards here; the wider kinds are refused even though their
  // forward conversion works.
  for (cpp_token_kind kind : {CPP_WSTRING, CPP_STRING16, CPP_CHAR32})
    EXPECT_EQ(recode(reader, "A", kind, true), "<failed>");
  EXPECT_EQ(recode(reader, "\xed\xa0\x80", CPP_STRING16, false), "<failed>");
  // Each byte takes two digits, and each but the first a space, so 300 bytes give 899 characters.
  EXPECT_EQ(recode(reader, std::string(300, 'a'), CPP_UTF8STRING, false).size(), 300u * 3 - 1);
  // The failures above left no message: the function reports them by returning false, and telling
  // the user is up to the caller.
  EXPECT_TRUE(diagnostics.empty());
}

using charset_death_test = charset_reader_test;

TEST_F(charset_death_test, LiteralsBeforeSetUpBreakTheContract) {
  // cpp_setup_conversions has not been called on this reader, so the check must end the process,
  // and its name must appear in the output. The death statements run in a child process, so the
  // test goes on to the next one.
  EXPECT_DEATH(cpp_basic_char_to_exec(reader, 'a'), "check_cpp_setup_conversions_ran");
  cpp_counted_string in = {1, reinterpret_cast<const unsigned char *>("a")};
  cpp_counted_string out;
  EXPECT_DEATH(cpp_recode_string(reader, in, &out, CPP_STRING, false),
               "check_cpp_setup_conversions_ran");
  EXPECT_DEATH(cpp_recode_string(reader, in, &out, CPP_STRING, true),
               "check_cpp_setup_conversions_ran");
}

} // namespace
