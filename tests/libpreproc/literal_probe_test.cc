// The literal and number subcommands of wox-probe, end to end.

#include "../portability/scratch-directory.h"
#include "../probe/probe-run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The scratch directory is fresh for each call and outlives the run, because the result is built
// before dir is destroyed.
probe_run::run_result probe(const std::vector<std::string> &words) {
  scratch_directory dir;
  return probe_run::run_probe(dir, words);
}

// The words start with the subcommand, then options, and end with the text under test. A null err
// leaves the error output unchecked, while out and status are compared in every case.
struct probe_case {
  std::vector<std::string> words;
  const char *out;
  const char *err;
  int status;
};

// An error gives status 1 even when a result is still printed, as for the misspelt \N name;
// warnings and pedwarns leave it 0. Worked values: 'abc' packs its bytes as 0x616263, which is
// 6382179; '\377' is byte 255 read as a signed char, so -1; 18446744073709551616 is 2^64 and wraps
// to 0 with the overflow mark. In u"ab" "c" the prefix also covers the plain literal, so each
// character takes two bytes, high byte first.
TEST(literal_probe, AnswersTheEdgeCases) {
  const probe_case cases[] = {
      {{"pp-string", R"("01234\U00002174\U00002175789")"},
       "ok 30 31 32 33 34 e2 85 b4 e2 85 b5 37 38 39 00\n",
       "",
       0},
      {{"pp-string", R"(u"ab")", R"("c")"}, "ok 00 61 00 62 00 63 00 00\n", "", 0},
      {{"pp-string", "--opt=target_big_endian=0", R"(U"0")"},
       "ok 30 00 00 00 00 00 00 00\n",
       "",
       0},
      {{"pp-string", R"("\x100")"},
       "ok 00 00\n",
       "wox-probe: pedwarn: hex escape sequence out of range\n",
       0},
      {{"pp-string", R"("\N{latin small letter a with grave}")"},
       "ok c3 a0 00\n",
       "wox-probe: error: '\\N{latin small letter a with grave}' is not a valid universal "
       "character\nwox-probe: note: did you mean '\\N{LATIN SMALL LETTER A WITH GRAVE}'?\n",
       1},
      {{"pp-string", "--opt=exec_charset=ASCII", "\"\xc3\xa9\""}, "failed\n", nullptr, 1},
      {{"pp-char", "'abc'"},
       "value 6382179 chars 3 unsigned 0\n",
       "wox-probe: warning[5]: multi-character character constant\n",
       0},
      {{"pp-char", "'\\377'"}, "value -1 chars 1 unsigned 0\n", "", 0},
      {{"pp-char", "u'a'"}, "value 97 chars 1 unsigned 1\n", "", 0},
      {{"pp-charname", "LATIN SMALL LETTER A"}, "U+0061\n", "", 0},
      {{"pp-charname", "CJK UNIFIED IDEOGRAPH-20000"}, "U+20000\n", "", 0},
      {{"pp-charname", "latin small letter a"}, "none\n", "", 0},
      {{"pp-charname", "--loose", "latin small letter a"}, "U+0061 LATIN SMALL LETTER A\n", "", 0},
      {{"pp-number", "0x1p-3"}, "flags FLOATING|HEX|DEFAULT\n", "", 0},
      {{"pp-number", "1.0f32x"}, "flags FLOATING|DECIMAL|FLOATNX(32)\n", "", 0},
      {{"pp-number", "09"},
       "flags invalid\n",
       "wox-probe: error: invalid digit '9' in octal constant\n",
       1},
      {{"pp-number", "123ull"},
       "flags INTEGER|LARGE|DECIMAL|UNSIGNED\nvalue 0x7b unsigned\n",
       "",
       0},
      {{"pp-number", "--lang=lang_cxx14", "2i"},
       "flags INTEGER|LARGE|DECIMAL|UNSIGNED|USERDEF\nud-suffix 1\nvalue 0x2 unsigned\n",
       "",
       0},
      {{"pp-number", "18446744073709551616"},
       "flags INTEGER|SMALL|DECIMAL\nvalue 0x0 signed overflow\n",
       "wox-probe: pedwarn: integer constant is too large for its type\n",
       0},
      {{"pp-number", "--opt=precision=128", "0x10000000000000000"},
       "flags INTEGER|SMALL|HEX\nvalue 0x10000000000000000 signed\n",
       "",
       0},
      {{"pp-ident", "abc"}, "valid\n", "", 0},
      {{"pp-ident", "a$"}, "invalid\n", "", 0},
      {{"pp-ident", "caf\xc3\xa9"}, "valid\n", "", 0},
  };
  for (const probe_case &c : cases) {
    // Two cases that differ just in their options, such as the loose and strict name lookups, show
    // the same trace.
    SCOPED_TRACE(c.words.back());
    const probe_run::run_result r = probe(c.words);
    EXPECT_EQ(r.out, c.out);
    // Comparing a std::string with a null pointer is undefined, so the check must come first.
    if (c.err)
      EXPECT_EQ(r.err, c.err);
    // These expectations don't stop the loop, so one failing case still lets the later ones run.
    EXPECT_EQ(r.status, c.status);
  }
}

} // namespace
