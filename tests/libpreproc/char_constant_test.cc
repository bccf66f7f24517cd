// The values of character constants: every kind, sign and width rule and
// the diagnostics about constants of more than one unit.

#include "literal-fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One row of the table: a constant as spelled, its token kind, and what evaluating it must yield.
// The last two fields have defaults, so a row names a language or changes options only when its
// result depends on them.
struct char_case {
  const char *spelling;
  cpp_token_kind kind;
  // Holds the result as 32 bits with the sign extended, so a signed -1 is written 0xFFFFFFFF.
  std::uint32_t value;
  unsigned characters;
  bool is_unsigned;
  const char *diagnostics;
  std::int32_t language = lang_zebc17;
  // Adjusts the options for one row; left empty when the language's settings are enough.
  std::function<void(cpp_option_block &)> set = {};
};

class char_constant : public literal_fixture {};

TEST_F(char_constant, ValuesSignsAndWidths) {
  const auto unsigned_char = [](cpp_option_block &o) { o.unsigned_char = true; };
  // With 16-bit signed wide characters, 0xffff has its top bit set and extends to 0xFFFFFFFF,
  // while 0x7fff stays positive.
  const auto signed_wide = [](cpp_option_block &o) {
    o.unsigned_wide_char = false;
    o.wchar_bits = 16;
  };
  const auto signed_char8 = [](cpp_option_block &o) { o.unsigned_char8 = false; };
  const auto no_multichar = [](cpp_option_block &o) { o.warn_multichar = false; };
  // Plain constants pack one byte per unit, the first one highest: 'abc' gives 0x616263. With five
  // units only the last four fit, so 'abcde' gives 0x62636465 and a count of 4. A u constant keeps
  // its last unit, so U+1F600, the pair D83D DE00, yields 0xDE00. The same spelling can appear
  // under several languages, because the wording or the leading numbers of its diagnostic change
  // with them.
  const char_case cases[] = {
      {"'a'", CPP_CHAR, 97, 1, false, ""},
      {"u'a'", CPP_CHAR16, 97, 1, true, ""},
      {"U'a'", CPP_CHAR32, 97, 1, true, ""},
      {"L'a'", CPP_WCHAR, 97, 1, true, ""},
      {"u8'a'", CPP_UTF8CHAR, 97, 1, true, ""},
      {"'\\377'", CPP_CHAR, 0xFFFFFFFF, 1, false, ""},
      {"'\\377'", CPP_CHAR, 255, 1, true, "", lang_zebc17, unsigned_char},
      {"u8'\\377'", CPP_UTF8CHAR, 255, 1, true, ""},
      {"u8'\\377'", CPP_UTF8CHAR, 0xFFFFFFFF, 1, false, "", lang_zebc17, signed_char8},
      {"L'\\xffff'", CPP_WCHAR, 0xFFFFFFFF, 1, false, "", lang_zebc17, signed_wide},
      {"L'\\x7fff'", CPP_WCHAR, 0x7FFF, 1, false, "", lang_zebc17, signed_wide},
      {"'abc'", CPP_CHAR, 0x616263, 3, false, "0 5 multi-character character constant\n"},
      {"'abc'", CPP_CHAR, 0x616263, 3, false, "", lang_zebc17, no_multichar},
      {"'\\377\\377\\377\\377'", CPP_CHAR, 0xFFFFFFFF, 4, false,
       "0 5 multi-character character constant\n"},
      {"'abcde'", CPP_CHAR, 0x62636465, 4, false,
       "0 0 multi-character literal with 5 characters exceeds 'int' size of 4 bytes\n"},
      {"''", CPP_CHAR, 0, 0, false, "3 0 empty character constant\n"},
      {"L''", CPP_WCHAR, 0, 0, false, "3 0 empty character constant\n"},
      {"u8'ab'", CPP_UTF8CHAR, 0x6162, 1, true,
       "3 0 multi-character literal cannot have an encoding prefix\n"},
      {"u8'\xc3\xa9'", CPP_UTF8CHAR, 0xC3A9, 1, true,
       "3 0 character not encodable in a single code unit\n"},
      {"u'\\U0001F600'", CPP_CHAR16, 0xDE00, 1, true,
       "0 0 character not encodable in a single code unit\n"},
      {"u'\\U0001F600'", CPP_CHAR16, 0xDE00, 1, true,
       "3 0 character not encodable in a single code unit\n", lang_cxx17},
      {"U'ab'", CPP_CHAR32, 0x62, 1, true,
       "3 0 multi-character literal cannot have an encoding prefix\n", lang_cxx17},
      {"L'ab'", CPP_WCHAR, 0x62, 1, true,
       "0 0 multi-character literal cannot have an encoding prefix\n", lang_cxx17},
      {"L'ab'", CPP_WCHAR, 0x62, 1, true,
       "3 0 multi-character literal cannot have an encoding prefix\n", lang_cxx23},
      // C++: a character that takes more than one unit.
      {"'\xc3\xa9'", CPP_CHAR, 0xC3A9, 2, false,
       "2 22 character not encodable in a single execution character code unit\n", lang_cxx17},
      {"'a\xc3\xa9'", CPP_CHAR, 0x61C3A9, 3, false,
       "2 22 at least one character in a multi-character literal not encodable in a single "
       "execution character code unit\n",
       lang_cxx17},
      {"'\xc3\xa9'", CPP_CHAR, 0xC3A9, 2, false, "0 5 multi-character character constant\n"},
      {"'a'_x", CPP_CHAR_USERDEF, 97, 1, false, "", lang_cxx17},
  };
  for (const char_case &c : cases) {
    SCOPED_TRACE(c.spelling);
    prepare(c.language, c.set);
    // Both outputs start out wrong on purpose, 99 and the opposite of the expected sign, so a call
    // that failed to write them could not pass.
    unsigned characters = 99;
    bool is_unsigned = !c.is_unsigned;
    const std::uint32_t value = cpp_evaluate_char_constant(
        reader, literal_token(c.kind, c.spelling), &characters, &is_unsigned);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(characters, c.characters);
    EXPECT_EQ(is_unsigned, c.is_unsigned);
    // Compares the whole text collected for the row, so an additional or absent message fails as
    // surely as a wrong one.
    EXPECT_EQ(take_diagnostics(), c.diagnostics);
  }
}

// The target's byte order may change how units are stored, but not the value of a constant. A
// mix-up would show as 0x78563412 for the 32-bit case or 0x3412 for the 16-bit one.
TEST_F(char_constant, WideUnitsFollowTheTargetByteOrder) {
  for (bool big : {true, false}) {
    SCOPED_TRACE(big);
    prepare(lang_zebc17, [big](cpp_option_block &o) { o.target_big_endian = big; });
    // Needed only to make the calls; this test checks the returned values alone.
    unsigned characters;
    bool is_unsigned;
    EXPECT_EQ(cpp_evaluate_char_constant(reader, literal_token(CPP_CHAR32, "U'\\x12345678'"),
                                         &characters, &is_unsigned),
              0x12345678u);
    EXPECT_EQ(cpp_evaluate_char_constant(reader, literal_token(CPP_CHAR16, "u'\\x1234'"),
                                         &characters, &is_unsigned),
              0x1234u);
  }
}

} // namespace
