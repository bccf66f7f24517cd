/*
 * Checks how many terminal columns text takes up and whether bytes are valid UTF-8. Small helpers
 * wrap the library calls with one shared policy, and an encoder written here gives the sweeps
 * values to compare with that do not come from the library. Listed strings come first, then
 * conversions between byte and display columns, then sweeps over lead and continuation bytes and
 * over every code point. The display walk and the validity check do not accept the same input: the
 * walk decodes the old forms of up to six bytes, while the validity check stops at U+10FFFF.
 */
#include "libpreproc/charset-width.h"

#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

// Tab stops eight columns apart. It is constant because the tests share it; a test that needs
// other settings builds its own policy.
const cpp_char_column_policy default_policy(8, cpp_wcwidth);

int width_of(std::string_view s, const cpp_char_column_policy &policy = default_policy) {
  return cpp_display_width(s.data(), static_cast<int>(s.size()), policy);
}

bool valid(std::string_view s) {
  return cpp_valid_utf8_p(s.data(), s.size());
}

// Encodes a code point in the shortest UTF-8 form (up to 31 bits).
std::string encode(std::uint32_t c) {
  // Fills the string from its last byte backwards, six bits at a time, and puts what is left into
  // the lead byte. For 0x20AC the length is 3: the bytes ac and 82 are written, 2 remains, and the
  // lead is e0 | 2 = e2. Surrogates are encoded like other values, which the sweep over all code
  // points relies on.
  std::string out;
  if (c < 0x80)
    return std::string(1, static_cast<char>(c));
  int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : c < 0x4000000 ? 5 : 6;
  // Indexed by length; entries 0 and 1 are fillers, as single bytes have already returned.
  static constexpr unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  out.resize(n);
  for (int i = n - 1; i > 0; i--) {
    out[i] = static_cast<char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  out[0] = static_cast<char>(lead[n] | c);
  return out;
}

// Consumes one character of S and reports what the walk saw.
struct one_char {
  int width;
  int length;
  bool valid;
  // 0 when the character was not valid, so check valid before reading it as U+0000.
  std::uint32_t ch;
};
one_char consume_one(std::string_view s) {
  cpp_display_width_computation walk(s.data(), static_cast<int>(s.size()), default_policy);
  cpp_decoded_char decoded{};
  int width = walk.consume_next_char(&decoded);
  // The decoded description must cover exactly the bytes the walk counts, starting at the first
  // one.
  EXPECT_EQ(decoded.start_byte, s.data());
  EXPECT_EQ(decoded.next_byte, s.data() + walk.bytes_processed());
  return {width, walk.bytes_processed(), decoded.valid, decoded.valid ? decoded.ch : 0};
}

TEST(DisplayWidth, MixedText) {
  using namespace std::string_view_literals;
  // The long text adds up as 9 for "π = 3.14 ", 2 for the emoji, 1 for the stray byte, 2 for "! ",
  // 2 for the wide character, 1 for the space, 1 for y and 0 for the combining mark: 18. The sv
  // suffix keeps the zero byte inside its string.
  struct {
    std::string_view text;
    int width;
  } cases[] = {
      {"\xf0!\x9f!\x98!\x82!"sv, 8},
      {"\r\n\v\0\1"sv, 5},
      {"π"sv, 1},
      {"😂"sv, 2},
      {"ÿ"sv, 1},
      {"y\xcc\x88"sv, 1},
      {"为"sv, 2},
      {"abc"sv, 3},
      {"π = 3.14 😂\x9f! 为 y\xcc\x88"sv, 18},
      {"π abc"sv, 5},
  };
  for (const auto &c : cases)
    EXPECT_EQ(width_of(c.text), c.width) << std::string(c.text);
  // 24 bytes for 18 columns, which also shows that the source text reached the test as UTF-8.
  EXPECT_EQ(std::string_view("π = 3.14 😂\x9f! 为 y\xcc\x88").size(), 24u);
}

TEST(DisplayWidth, TabStops) {
  const char text[] = "\tabc\td";
  // A tab goes to the next multiple of the tab stop. With 8 it ends at 8, abc at 11, the second
  // tab at 16 and d at 17. With 3 the second tab starts exactly on 6 and still moves a full stop,
  // to 9.
  for (auto [tab, width] : {std::pair{1, 6}, {3, 10}, {8, 17}}) {
    cpp_char_column_policy policy(tab, cpp_wcwidth);
    EXPECT_EQ(cpp_display_width(text, 6, policy), width) << "tab stop " << tab;
  }
  // Column 7 lies inside the first tab, so the answer is the whole byte of that tab.
  EXPECT_EQ(cpp_display_column_to_byte_column(text, 6, 7, default_policy), 1);
}

TEST(DisplayWidth, UndecodableByteWidthFollowsPolicy) {
  cpp_char_column_policy policy(8, cpp_wcwidth);
  policy.undecodable_byte_width = 4;
  // The bytes 80 and c3 cannot be decoded and take 4 columns each, the letters take 1, so the sum
  // is 10.
  EXPECT_EQ(width_of("a\x80z\xc3", policy), 1 + 4 + 1 + 4);
  // The bytes after an undecodable lead byte are examined again as starts.
  EXPECT_EQ(width_of("\xe4\xb8\xba\xe4!\xb8", policy), 2 + 4 + 1 + 4);
}

TEST(DisplayWidth, ColumnsPastTheEnd) {
  // Columns beyond the text count one for one: the six bytes take five columns, and the 100
  // further bytes make it 105.
  EXPECT_EQ(cpp_byte_column_to_display_column("π abc", 6, 106, default_policy), 105);
  EXPECT_EQ(cpp_byte_column_to_display_column(nullptr, 0, 10000, default_policy), 10000);
  // Column 0 needs no text, so a null pointer passes even with a length of 10000.
  EXPECT_EQ(cpp_byte_column_to_display_column(nullptr, 10000, 0, default_policy), 0);
  EXPECT_EQ(cpp_display_column_to_byte_column(nullptr, 0, 10000, default_policy), 10000);
  EXPECT_EQ(cpp_display_column_to_byte_column(nullptr, 10000, 0, default_policy), 0);
}

TEST(DisplayWidth, EmojiColumnRoundTrips) {
  const char text[] = "😂 😂 hello";
  // Two emoji of four bytes, two spaces and five letters make 15 bytes but only 11 columns.
  const int length = 15;
  ASSERT_EQ(std::strlen(text), static_cast<std::size_t>(length));
  auto to_byte = [&](int display) {
    return cpp_display_column_to_byte_column(text, length, display, default_policy);
  };
  auto to_display = [&](int byte) {
    return cpp_byte_column_to_display_column(text, length, byte, default_policy);
  };
  EXPECT_EQ(to_byte(2), 4);
  // Column 1 is the first half of the emoji, and the result is rounded up to the end of the
  // character.
  EXPECT_EQ(to_byte(1), 4);
  EXPECT_EQ(to_byte(11), 15);
  EXPECT_EQ(to_byte(111), 115);
  // A byte column inside an emoji cuts it, and each of the cut bytes counts as one undecodable
  // column. Bytes 6 to 8 therefore add byte - 5 to the 3 columns before them. Columns at the end
  // of a character come back unchanged.
  for (int byte = 1; byte <= 15; byte++) {
    if (byte <= 3)
      EXPECT_EQ(to_display(byte), byte);
    else if (byte >= 6 && byte <= 8)
      EXPECT_EQ(to_display(byte), 3 + (byte - 5));
    else
      EXPECT_EQ(to_byte(to_display(byte)), byte) << "byte column " << byte;
  }
}

TEST(DisplayWidth, SkipDisplayColumns) {
  const char text[] = "a为b";
  // Characters of 1, 3 and 1 bytes, taking 4 columns in all. The walk keeps its position, so each
  // call below goes on where the last one stopped, and it returns the columns really passed, which
  // may be more or fewer than asked.
  cpp_display_width_computation walk(text, 5, default_policy);
  EXPECT_EQ(walk.skip_display_columns(0), 0);
  EXPECT_EQ(walk.skip_display_columns(-3), 0);
  EXPECT_EQ(walk.skip_display_columns(2), 3); // the wide character straddles the target
  EXPECT_EQ(walk.bytes_processed(), 4);
  EXPECT_EQ(walk.skip_display_columns(10), 1); // the string ends first
  EXPECT_TRUE(walk.done());
  EXPECT_EQ(walk.display_cols_processed(), 4);
}

TEST(DisplayWidth, DecodedCharacterDescriptions) {
  one_char tab = consume_one("\t");
  EXPECT_EQ(tab.width, 8);
  EXPECT_TRUE(tab.valid);
  EXPECT_EQ(tab.ch, 9u);
  // The length is given because a plain literal would end at its zero byte and leave nothing to
  // consume.
  one_char nul = consume_one(std::string_view("\0", 1));
  EXPECT_TRUE(nul.valid);
  EXPECT_EQ(nul.ch, 0u);
  EXPECT_EQ(nul.width, 1);
  one_char emoji = consume_one("😂");
  EXPECT_EQ(emoji.length, 4);
  EXPECT_EQ(emoji.ch, 0x1F602u);
  // Values past U+10FFFF in the old five- and six-byte forms still decode.
  one_char five = consume_one("\xf8\x88\x80\x80\x80");
  EXPECT_TRUE(five.valid);
  EXPECT_EQ(five.length, 5);
  EXPECT_EQ(five.ch, 0x200000u);
  one_char six = consume_one("\xfd\xbf\xbf\xbf\xbf\xbf");
  EXPECT_TRUE(six.valid);
  EXPECT_EQ(six.length, 6);
  EXPECT_EQ(six.ch, 0x7FFFFFFFu);
  // Overlong forms and surrogates do not.
  for (std::string_view bad :
       {"\xc1\xbf", "\xe0\x9f\xbf", "\xf0\x8f\xbf\xbf", "\xf8\x87\xbf\xbf\xbf",
        "\xfc\x83\xbf\xbf\xbf\xbf", "\xed\xa0\x80", "\xed\xbf\xbf"}) {
    // A bad sequence costs only its first byte; the bytes after it are left for the next step.
    one_char c = consume_one(bad);
    EXPECT_FALSE(c.valid) << std::string(bad);
    EXPECT_EQ(c.length, 1);
    EXPECT_EQ(c.width, 1);
  }
}

// Every lead byte with every continuation byte, decoded by the walk and
// judged by the validity check, against the values computed here.
TEST(DisplayWidth, LeadAndContinuationByteSweep) {
  for (int b = 0; b < 256; b++) {
    std::string alone(1, static_cast<char>(b));
    EXPECT_EQ(valid(alone), b < 0x80) << "byte " << b;
    one_char c = consume_one(alone);
    EXPECT_EQ(c.length, 1);
    EXPECT_EQ(c.valid, b < 0x80) << "byte " << b;
    // These lead bytes announce more bytes, and a space cannot be one of them, so lead and space
    // count as one column each.
    if (b >= 0xC0 && b <= 0xFD) {
      std::string with_space = alone + " ";
      EXPECT_FALSE(valid(with_space)) << "lead byte " << b;
      EXPECT_EQ(width_of(with_space), 2) << "lead byte " << b;
    }
  }
  for (int lead = 0xC0; lead <= 0xFD; lead++)
    for (int cont = 0; cont < 256; cont++) {
      // Length by lead byte: c0 to df announce 2 bytes, e0 to ef 3, f0 to f7 4, f8 to fb 5, fc and
      // fd 6.
      int n = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
      std::string seq(1, static_cast<char>(lead));
      seq += static_cast<char>(cont);
      seq.append(n - 2, '\x80');
      // Keeps the payload of the lead byte: for three bytes the mask is 0x7F >> 3 = 0x0F, for six
      // it is 0x01.
      std::uint32_t value = lead & (0x7F >> n);
      for (unsigned char byte : seq.substr(1))
        value = (value << 6) | (byte & 0x3F);
      bool continuation = (cont & 0xC0) == 0x80;
      // Encoding the value again exposes forms that are too long: c1 bf gives 0x7F, which needs
      // one byte and not two.
      bool shortest = encode(value).size() == static_cast<std::size_t>(n);
      bool surrogate = value >= 0xD800 && value <= 0xDFFF;
      bool decodes = continuation && shortest && !surrogate;
      one_char c = consume_one(seq);
      ASSERT_EQ(c.valid, decodes) << "lead " << lead << " continuation " << cont;
      if (decodes) {
        EXPECT_EQ(c.ch, value);
        EXPECT_EQ(c.length, n);
      }
      // Validity is the narrower test: f4 90 80 80 is 0x110000, which the walk decodes but valid
      // must refuse.
      EXPECT_EQ(valid(seq), decodes && lead <= 0xF4 && value <= 0x10FFFF)
          << "lead " << lead << " continuation " << cont;
      // Cut short by one byte, no sequence decodes.
      std::string cut = seq.substr(0, n - 1);
      EXPECT_FALSE(valid(cut));
      EXPECT_FALSE(consume_one(cut).valid);
    }
}

TEST(Utf8Validity, ListedCases) {
  using namespace std::string_view_literals;
  EXPECT_TRUE(valid("hello world"));
  EXPECT_TRUE(valid("\xcf\x80"));
  EXPECT_TRUE(valid("\346\226\207\345\255\227\345\214\226\343\201\221"));
  EXPECT_TRUE(valid("\xf0\x9f\x98\x82"));
  EXPECT_TRUE(valid("\r\n\v\0\1"sv));
  // Zero bytes are valid, and the pointer may then be null.
  EXPECT_TRUE(cpp_valid_utf8_p(nullptr, 0));
  EXPECT_FALSE(valid("\xf0!\x9f!\x98!\x82!"));
  // f4 90 80 80 lies just past U+10FFFF, and e0 81 81 is the letter A stretched to three bytes.
  for (std::string_view bad : {"\xc0"sv, "\xc1"sv, "\xfe"sv, "\xff"sv, "\xf4\x90\x80\x80"sv,
                               "\xed\xa0\x80"sv, "\xe0\x81\x81"sv})
    EXPECT_FALSE(valid(bad)) << std::string(bad);
}

// Every code point in its shortest form: valid unless a surrogate, and the
// walk decodes it back.
TEST(Utf8Validity, EveryCodePoint) {
  for (std::uint32_t c = 0; c <= 0x10FFFF; c++) {
    std::string s = encode(c);
    bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    ASSERT_EQ(valid(s), !surrogate) << c;
    // A check on the encoder itself: up to U+10FFFF a form of four bytes starts with f0 to f4.
    if (c >= 0x10000)
      ASSERT_TRUE(static_cast<unsigned char>(s[0]) >= 0xF0 &&
                  static_cast<unsigned char>(s[0]) <= 0xF4);
    // A tab is left out because its width depends on the tab stop and not on cpp_wcwidth.
    if (!surrogate && c != '\t') {
      one_char decoded = consume_one(s);
      ASSERT_TRUE(decoded.valid);
      ASSERT_EQ(decoded.ch, c);
      ASSERT_EQ(decoded.width, cpp_wcwidth(c));
    }
  }
  EXPECT_FALSE(valid(encode(0x110000)));
}

TEST(CharacterTables, Widths) {
  struct {
    std::uint32_t c;
    int width;
  } cases[] = {
      {0x41, 1},     {0x300, 0},   {0x1100, 2},  {0x200B, 0},  {0x3000, 2},  {0xAC00, 2},
      {0xFF01, 2},   {0xFF61, 1},  {0x1F1E6, 1}, {0x1F600, 2}, {0xE0001, 0}, {0xE01F0, 1},
      {0x10FFFF, 1}, {0xE01EF, 0}, {0x2FF, 1},   {0x1160, 0},  {0x11FF, 0},  {0xD7B0, 0},
      {0xD7FB, 0},   {0x3164, 0},  {0xFFA0, 0},  {0x3248, 2},  {0x324F, 2},  {0x0600, 1},
      {0x06DD, 1},   {0x070F, 1},  {0x0890, 1},  {0x08E2, 1},  {0x110BD, 1}, {0x110CD, 1},
      {0xFFF9, 1},   {0x13430, 1}, {0x1343F, 1}, {0x061C, 0},  {0x180E, 0},  {0x2060, 0},
      {0x2066, 0},   {0xFEFF, 0},  {0x1BCA0, 0}, {0x1D173, 0}, {0xE0020, 0}, {0xE007F, 0},
      {0x2329, 2},   {0x232A, 2},  {0x231A, 2},  {0x2E80, 2},  {0xFF60, 2},  {0x1F300, 2},
      {0x20000, 2},  {0x2FFFD, 1}, {0x30000, 2}, {0x323B0, 2}, {0x33479, 2}, {0x3347A, 1},
      {0xE000, 1},   {0xD800, 1},  {0x1F1FF, 1}, {0x0890, 1},  {0x2065, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cpp_wcwidth(c.c), c.width) << std::hex << "U+" << c.c;
  // Below U+0300 each width is 1, control characters included, which is why a newline or a zero
  // byte takes a column in the walk.
  for (std::uint32_t c = 0; c < 0x300; c++)
    ASSERT_EQ(cpp_wcwidth(c), 1);
}

TEST(CharacterTables, CombiningAndPrintable) {
  EXPECT_FALSE(cpp_is_combining_char(0x41));
  EXPECT_FALSE(cpp_is_combining_char(0x2FF));
  // U+034F, the combining grapheme joiner, is the one exception in this block; its combining class
  // is 0.
  for (std::uint32_t c = 0x300; c <= 0x36F; c++)
    EXPECT_EQ(cpp_is_combining_char(c), c != 0x34F) << std::hex << c;
  EXPECT_FALSE(cpp_is_combining_char(0x10FFFF));

  // The line and paragraph separators, 2028 and 2029, count as printable. The soft hyphen AD, the
  // zero width space, private characters and surrogates do not.
  struct {
    std::uint32_t c;
    bool printable;
  } cases[] = {
      {0x41, true},    {0x7F, false},     {0xAD, false},    {0x2028, true},  {0x2029, true},
      {0x1F, false},   {0x20, true},      {0x7E, true},     {0x9F, false},   {0xA0, true},
      {0xAC, true},    {0x32FF, true},    {0x1FA74, false}, {0xE000, false}, {0xD800, false},
      {0x200B, false}, {0x10FFFF, false}, {0x4E00, true},   {0x1F600, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cpp_is_printable_char(c.c), c.printable) << std::hex << "U+" << c.c;
  for (std::uint32_t c = 0x20; c <= 0x7E; c++)
    ASSERT_TRUE(cpp_is_printable_char(c));
  for (std::uint32_t c = 0x7F; c <= 0x9F; c++)
    ASSERT_FALSE(cpp_is_printable_char(c));
}

TEST(DisplayWidthDeathTest, PolicyChecksWhenTheWalkStarts) {
  // Building the policy succeeds even with a tab stop of 0; only starting a walk with it ends the
  // process. The empty pattern accepts whatever message is printed.
  cpp_char_column_policy no_tab(0, cpp_wcwidth);
  EXPECT_DEATH(cpp_display_width("a", 1, no_tab), "");
  cpp_char_column_policy no_callback(8, nullptr);
  EXPECT_DEATH(cpp_display_width("a", 1, no_callback), "");
}

} // namespace
