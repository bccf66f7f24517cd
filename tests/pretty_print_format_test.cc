// Format directives: the three phases, numbered arguments, flags,
// conversions, the format decoder, nested levels and the entry points.
#include "pretty-print-format-impl.h"
#include "pretty-print-markup.h"
#include "pretty_print_test_support.h"
#include "string-slice.h"
#include "urlifier.h"

#include <cerrno>
#include <cstring>
#include <sys/types.h>

namespace {

using format_test = printer_test;

// Passed as the last argument in many cases, as a check on argument reading. A conversion that
// took an argument of the wrong width could leave the next read misplaced, and the text would then
// not end in 12345678.
const unsigned x = 0x12345678;

// Each case is checked with colour off and, when it has no quotes (which
// take the quote colour), with colour on as well: nothing else may colour.
#define EXPECT_FORMAT(EXPECTED, ...)                                                               \
  do {                                                                                             \
    const std::string expected_ = (EXPECTED);                                                      \
    EXPECT_EQ(printf_text(false, __VA_ARGS__), expected_);                                         \
    if (expected_.find('`') == std::string::npos)                                                  \
      EXPECT_EQ(printf_text(true, __VA_ARGS__), expected_);                                        \
  } while (0)

// None of these directives has a size modifier, so each reads an int or unsigned int. 15 prints in
// octal as 17, since 1 * 8 + 7 = 15, and 0xcafebabe is above INT_MAX but prints as a plain
// unsigned value.
TEST_F(format_test, PlainIntegers) {
  EXPECT_FORMAT("unformatted", "unformatted");
  EXPECT_FORMAT("-27 12345678", "%d %x", -27, x);
  EXPECT_FORMAT("-5 12345678", "%i %x", -5, x);
  EXPECT_FORMAT("10 12345678", "%u %x", 10u, x);
  EXPECT_FORMAT("17 12345678", "%o %x", 15u, x);
  EXPECT_FORMAT("cafebabe 12345678", "%x %x", 0xcafebabeu, x);
}

// Each size modifier is paired with an argument of its own type: l with long, ll with long long, z
// with ssize_t or size_t, and t with ptrdiff_t. A new modifier needs the same five conversions d,
// i, u, o and x.
TEST_F(format_test, SizedIntegers) {
  EXPECT_FORMAT("-27 12345678", "%ld %x", -27L, x);
  EXPECT_FORMAT("-5 12345678", "%li %x", -5L, x);
  EXPECT_FORMAT("10 12345678", "%lu %x", 10UL, x);
  EXPECT_FORMAT("17 12345678", "%lo %x", 15UL, x);
  EXPECT_FORMAT("cafebabe 12345678", "%lx %x", 0xcafebabeUL, x);

  EXPECT_FORMAT("-27 12345678", "%lld %x", -27LL, x);
  EXPECT_FORMAT("-5 12345678", "%lli %x", -5LL, x);
  EXPECT_FORMAT("10 12345678", "%llu %x", 10ULL, x);
  EXPECT_FORMAT("17 12345678", "%llo %x", 15ULL, x);
  EXPECT_FORMAT("cafebabe 12345678", "%llx %x", 0xcafebabeULL, x);

  EXPECT_FORMAT("-27 12345678", "%zd %x", ssize_t(-27), x);
  EXPECT_FORMAT("-5 12345678", "%zi %x", ssize_t(-5), x);
  EXPECT_FORMAT("10 12345678", "%zu %x", size_t(10), x);
  EXPECT_FORMAT("17 12345678", "%zo %x", size_t(15), x);
  EXPECT_FORMAT("cafebabe 12345678", "%zx %x", size_t(0xcafebabe), x);

  EXPECT_FORMAT("-27 12345678", "%td %x", ptrdiff_t(-27), x);
  EXPECT_FORMAT("-5 12345678", "%ti %x", ptrdiff_t(-5), x);
  EXPECT_FORMAT("10 12345678", "%tu %x", ptrdiff_t(10), x);
  EXPECT_FORMAT("17 12345678", "%to %x", ptrdiff_t(15), x);
  // 0x1afebabe is below 0x7fffffff, so it stays positive even where ptrdiff_t has 32 bits;
  // 0xcafebabe would not fit there.
  EXPECT_FORMAT("1afebabe 12345678", "%tx %x", ptrdiff_t(0x1afebabe), x);

  // 64-bit values survive.
  EXPECT_FORMAT("-9223372036854775807", "%ld", -9223372036854775807L);
  // This is 2^64 - 1, the largest unsigned 64-bit value. Cut to 32 bits it would print as
  // 4294967295.
  EXPECT_FORMAT("18446744073709551615", "%llu", 18446744073709551615ULL);
}

// The w modifier reads a 64-bit integer whatever the width of long is, so the arguments are cast
// to int64_t or uint64_t.
TEST_F(format_test, WideIntegers) {
  EXPECT_FORMAT("-27 12345678", "%wd %x", int64_t(-27), x);
  EXPECT_FORMAT("-5 12345678", "%wi %x", int64_t(-5), x);
  EXPECT_FORMAT("10 12345678", "%wu %x", uint64_t(10), x);
  EXPECT_FORMAT("17 12345678", "%wo %x", uint64_t(15), x);
  // Unlike %x and %lx, %wx puts 0x before the digits. Zero is the exception and prints as a bare
  // 0, as the next case shows.
  EXPECT_FORMAT("0xcafebabe 12345678", "%wx %x", uint64_t(0xcafebabe), x);
  EXPECT_FORMAT("0 12345678", "%wx %x", uint64_t(0), x);
}

TEST_F(format_test, OtherConversions) {
  EXPECT_FORMAT("1.000000 12345678", "%f %x", 1.0, x);
  // %c reads an int, as in printf, and 65 is the ASCII code of A.
  EXPECT_FORMAT("A 12345678", "%c %x", 65, x);
  EXPECT_FORMAT("hello world 12345678", "%s %x", "hello world", x);
  EXPECT_FORMAT("0x1234 12345678", "%p %x", reinterpret_cast<void *>(0x1234), x);
  // A flag that built-in conversions ignore.
  EXPECT_FORMAT("5 #6 12345678", "%+d #%#u %x", 5, 6u, x);
}

// The * takes its precision from an int argument ahead of the string. A negative precision counts
// as none, so -1 prints all of 1234, and one longer than the string stops at its end, so 7 prints
// the five characters of 12345.
TEST_F(format_test, Precision) {
  EXPECT_FORMAT("123 12345678", "%.*s %x", 3, "12345", x);
  EXPECT_FORMAT("1234 12345678", "%.*s %x", -1, "1234", x);
  EXPECT_FORMAT("12345 12345678", "%.*s %x", 7, "12345", x);
  EXPECT_FORMAT("abc 12345678", "%.*s %x", 3, "abcdef", x);
  EXPECT_FORMAT("abc 12345678", "%.3s %x", "abcdef", x);
  EXPECT_FORMAT("abcdef 12345678", "%.10s %x", "abcdef", x);
  // Precision output is never escaped, even when quoted.
  EXPECT_FORMAT("`a\tb' 12345678", "%q.3s %x", "a\tbc", x);
}

// %r takes the colour name from the arguments while %R takes nothing. With colour off the name
// must still be read, or the later %x would get the pointer to "error" in place of x.
TEST_F(format_test, ColourDirectives) {
  EXPECT_EQ(printf_text(false, "normal %rcolored%R normal %x", "error", x),
            "normal colored normal 12345678");
  EXPECT_EQ(printf_text(true, "normal %rcolored%R normal %x", "error", x),
            "normal \033[01;31m\033[Kcolored\033[m\033[K normal 12345678");
}

// The marks stay outside the colour: %< writes its mark and then turns the quote colour on, and %>
// turns it off before writing its own.
TEST_F(format_test, QuotesAndPercent) {
  EXPECT_FORMAT("% 12345678", "%% %x", x);
  EXPECT_FORMAT("` 12345678", "%< %x", x);
  // EXPECT_FORMAT does not suit a lone closing quote. It looks only for an opening one to decide
  // whether to run with colour on, and there %> also writes COLOR_OFF.
  EXPECT_EQ(printf_text(false, "%> %x", x), "' 12345678");
  EXPECT_EQ(printf_text(false, "%' %x", x), "' 12345678");
  EXPECT_EQ(printf_text(true, "%< %x", x), "`" QUOTE_ON " 12345678");
  EXPECT_EQ(printf_text(true, "%> %x", x), COLOR_OFF "' 12345678");
  EXPECT_EQ(printf_text(false, "%qs %x", "foo", x), "`foo' 12345678");
  EXPECT_EQ(printf_text(true, "%qs %x", "foo", x), "`" QUOTE_ON "foo" COLOR_OFF "' 12345678");
}

// A quote_texts object replaces the opening and closing quote texts that later output uses. The
// second one is made while the first still exists, and its texts are the ones that apply.
TEST_F(format_test, ProductionQuotes) {
  quote_texts production("'", "'");
  EXPECT_EQ(printf_text(false, "%qs and %<%s%>", "foo", "bar"), "'foo' and 'bar'");
  // These are the UTF-8 bytes of U+2018 and U+2019, the curly single quotes, so one mark is three
  // bytes long.
  quote_texts unicode("\xe2\x80\x98", "\xe2\x80\x99");
  EXPECT_EQ(printf_text(true, "%qs", "foo"),
            "\xe2\x80\x98" QUOTE_ON "foo" COLOR_OFF "\xe2\x80\x99");
}

TEST_F(format_test, QuotedStringsAndCharsAreEscaped) {
  // Inside quotes a control character becomes \x and two hex digits: newline is \x0a and tab is
  // \x09. The printable z gets its quotes and nothing more.
  EXPECT_FORMAT("`a\\x0ab' `\\x09' `z'", "%qs %qc %qc", "a\nb", '\t', 'z');
  // Unquoted text passes unchanged.
  EXPECT_FORMAT("a\nb\t", "%s%c", "a\nb", '\t');
}

// A printer whose text reaches a terminal shows the control bytes of a
// message as their pictures, NUL included (a NUL would end the text); tab
// and newline keep their meaning, quoted text keeps its escapes, and the
// engine's colours are unchanged. Without the setting the bytes pass.
TEST_F(format_test, ControlBytesOfArgumentsAsPictures) {
  // A precision stops at a NUL, as in printf; a byte slice carries one.
  const char with_nul[] = {'a', '\0', 'b', '\x7f', 'c'};
  // The NUL is at index 2, so the precision of 4 used below prints a and the DEL picture, and
  // never reaches the b.
  const char *const with_del = "a\x7f\0b";
  // The length is given as 5, so the NUL at index 1 does not end the slice and is shown as a
  // picture in the middle of the text.
  const string_slice slice(with_nul, 5);
  // The pictures of NUL, BEL, CR, ESC and DEL.
#define PICTURE_NUL "\xe2\x90\x80"
// Below 0x20 the picture is U+2400 plus the control code, so the last UTF-8 byte is 0x80 plus the
// code: BEL is 7 and gives 0x87, ESC is 0x1b and gives 0x9b. DEL does not follow this and has
// U+2421, which ends in 0xa1.
#define PICTURE_BEL "\xe2\x90\x87"
#define PICTURE_CR "\xe2\x90\x8d"
#define PICTURE_ESC "\xe2\x90\x9b"
#define PICTURE_DEL "\xe2\x90\xa1"
#define ARGUMENTS                                                                                  \
  "[a" PICTURE_ESC "[31mb\tc\nd" PICTURE_BEL "] [a" PICTURE_DEL "] [" PICTURE_CR                   \
  "] [a" PICTURE_NUL "b" PICTURE_DEL "c] "
  // The two cases differ only around the quoted argument. The ESC inside %qs becomes the text \x1b
  // and not a picture, while the ESC bytes of the quote colour itself must come through as they
  // are.
  const struct {
    bool show_color;
    const char *expected;
  } cases[] = {
      {false, ARGUMENTS "`\\x1b'"},
      {true, ARGUMENTS "`" QUOTE_ON "\\x1b" COLOR_OFF "'"},
  };
  for (const auto &c : cases) {
    text_printer pp;
    pp.m_show_color = c.show_color;
    pp.m_show_control_pictures = true;
    pp_printf(&pp, "[%s] [%.*s] [%c] [%B] %qs", "a\x1b[31mb\tc\nd\a", 4, with_del, '\r', &slice,
              "\x1b");
    // The text is read by base address and size. Taken as a C string, it would end at a NUL that
    // slipped through, and the comparison could miss what follows.
    const obstack *ob = pp.m_buffer->m_obstack;
    EXPECT_EQ(
        std::string(static_cast<const char *>(obstack_current_base(ob)), obstack_current_size(ob)),
        c.expected)
        << c.show_color;
  }
  // The format's own text follows the same rule.
  text_printer literal;
  literal.m_show_control_pictures = true;
  pp_printf(&literal, "\a%s\t\n", "x");
  EXPECT_EQ(std::string(pp_formatted_text(&literal)), PICTURE_BEL "x\t\n");
  EXPECT_EQ(printf_text(false, "[%s] [%c]", "\x1b[31m", '\r'), "[\x1b[31m] [\r]");
#undef ARGUMENTS
}

// Event ids count from zero but print from one, so 2 shows as (3) and 7 as (8). With colour on,
// the parentheses are coloured along with the number.
TEST_F(format_test, EventIds) {
  diagnostics::event_id first(2), second(7);
  EXPECT_EQ(printf_text(false, "first %<free%> at %@; second %<free%> at %@", &first, &second),
            "first `free' at (3); second `free' at (8)");
  EXPECT_EQ(printf_text(true, "first %<free%> at %@; second %<free%> at %@", &first, &second),
            "first `" QUOTE_ON "free" COLOR_OFF "' at \033[01;36m\033[K(3)" COLOR_OFF
            "; second `" QUOTE_ON "free" COLOR_OFF "' at \033[01;36m\033[K(8)" COLOR_OFF);
}

// %Z takes two arguments, a pointer to int and an unsigned count. With a count of 0 it prints
// nothing, yet both arguments are still used up, which the correct %x after it confirms.
TEST_F(format_test, IntegerLists) {
  const int values[] = {1, 2, 3};
  EXPECT_FORMAT("1, 2, 3 12345678", "%Z %x", values, 3u, x);
  const int zero[] = {0};
  EXPECT_FORMAT("0 12345678", "%Z %x", zero, 1u, x);
  EXPECT_FORMAT(" 12345678", "%Z %x", zero, 0u, x);
}

// %B takes a pointer to a string_slice and goes by its length, so the whole slice prints past its
// NUL, and with the q flag the NUL and newline appear as \x00 and \x0a.
TEST_F(format_test, ByteSlices) {
  const char bytes[] = {'a', '\0', 'b', '\n'};
  string_slice whole(bytes, 4), part(bytes, 1);
  EXPECT_EQ(printf_text(false, "[%B]", &part), "[a]");
  EXPECT_EQ(printf_text(false, "[%qB]", &whole), "[`a\\x00b\\x0a']");
  string_slice empty;
  EXPECT_EQ(printf_text(false, "[%B]", &empty), "[]");
  // A null pointer is accepted only with a length of zero, as in the default slice above. With a
  // length of 3 there would be bytes to read, and the call stops.
  string_slice broken(nullptr, 3);
  EXPECT_DEATH(printf_text(false, "%B", &broken), "internal compiler error");
}

// %e takes the address of an element, which adds its own tokens to the message. The quotes here
// come from the element, since the format has no q flag.
TEST_F(format_test, Elements) {
  quoted_string_element foo("foo"), bar("bar");
  EXPECT_FORMAT("before `foo' `bar' after", "before %e %e after", &foo, &bar);
}

TEST_F(format_test, ArgumentsInOrder) {
  EXPECT_FORMAT("the quick brown fox jumps over the lazy dog", "the %s %s %s jumps over the %s %s",
                "quick", "brown", "fox", "lazy", "dog");
  EXPECT_FORMAT("item 3 of 7", "item %i of %i", 3, 7);
  EXPECT_FORMAT("problem with `bar' at line 10", "problem with %qs at line %i", "bar", 10);
}

// A number with $ picks an argument by position, counted from 1, so a translated format can put
// the arguments in another order.
TEST_F(format_test, NumberedArguments) {
  EXPECT_FORMAT("foo: second bar: first", "foo: %2$s bar: %1$s", "first", "second");
  EXPECT_FORMAT("foo: 1066 bar: 1776", "foo: %2$i bar: %1$i", 1776, 1066);
  EXPECT_FORMAT("foo: second bar: 1776", "foo: %2$s bar: %1$i", 1776, "second");
  // Argument 2 is the precision for argument 3, so "second" is cut to "sec". 1776 is 3360 in
  // octal: 3 * 512 + 3 * 64 + 6 * 8.
  EXPECT_FORMAT("foo: sec bar: 3360", "foo: %3$.*2$s bar: %1$o", 1776, 3, "second");
  // A precision written in the format takes no argument, so the string is argument 2 here and not
  // 3 as above.
  EXPECT_FORMAT("foo: seco bar: 3360", "foo: %2$.4s bar: %1$o", 1776, "second");
  // Arguments are read in number order whatever the directive order.
  EXPECT_FORMAT("c b a 1.500000", "%3$s %2$s %1$s %4$f", "a", "b", "c", 1.5);
}

TEST_F(format_test, ErrnoText) {
  text_printer pp;
  // errno is set after the printer is built and right before the call, so that nothing in between
  // can change it. %m takes no argument, which leaves "x" for %s.
  errno = ENOENT;
  pp_printf(&pp, "open: %m (%s)", "x");
  EXPECT_EQ(std::string(pp_formatted_text(&pp)), std::string("open: ") + strerror(ENOENT) + " (x)");
}

TEST_F(format_test, TwentyNineDirectivesAreTheMost) {
  std::string format;
  for (int i = 0; i < 29; i++)
    format += "%c";
  EXPECT_EQ(printf_text(false, format.c_str(), 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                        'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y',
                        'z', '0', '1', '2'),
            "abcdefghijklmnopqrstuvwxyz012");
  // With %.*s one directive takes two arguments: 30 in all.
  format = "%.*s" + format.substr(2);
  // substr(2) drops one %c, so the format still has 29 directives: %.*s and 28 times %c. They take
  // 2 + 28 = 30 arguments, and the precision of 2 cuts "XYZ" to "XY".
  EXPECT_EQ(printf_text(false, format.c_str(), 2, "XYZ", 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',
                        'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w',
                        'x', 'y', 'z', '0', '1'),
            "XYabcdefghijklmnopqrstuvwxyz01");
}

// Formats without printing, for looking at the levels.
void format_only(text_printer *pp, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  format_call_info info = {format, &ap, 0, nullptr, nullptr};
  // The arguments are valid only until va_end, so pp_format has to read them all here. What it
  // leaves in the printer's buffer is a level that can be printed after this function has
  // returned.
  pp_format(pp, &info);
  va_end(ap);
}

// Gives the dump of one level as a string, each line indented by two spaces.
std::string dump_level(const pp_formatted_chunks *level) {
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  level->dump(out, 2);
  // open_memstream settles text and size only on a flush or close, so the stream is closed before
  // they are read. The buffer then belongs to the caller, which frees it after copying.
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

// Formatting a second message before the first is printed stacks a new level on top. Output takes
// the newest level first, so the message formatted last comes out first.
TEST_F(format_test, NestedLevels) {
  text_printer pp;
  format_only(&pp, "unexpected foo: %i bar: %qs", 42, "test");
  format_only(&pp, "In function: %qs", "test_fn");

  const pp_formatted_chunks *top = pp.m_buffer->m_cur_formatted_chunks;
  ASSERT_NE(top, nullptr);
  // Even slots hold the format's own text and odd slots hold what a directive produced. This
  // format ends with its directive, so there is no slot 2.
  EXPECT_EQ(dump_level(top), "  0: [TEXT(\"In function: \")]\n"
                             "  1: [BEGIN_QUOTE, TEXT(\"test_fn\"), END_QUOTE]\n");
  const pp_formatted_chunks *older = top->get_prev();
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->get_prev(), nullptr);
  EXPECT_EQ(dump_level(older), "  0: [TEXT(\"unexpected foo: \")]\n"
                               "  1: [TEXT(\"42\")]\n"
                               "  2: [TEXT(\" bar: \")]\n"
                               "  3: [BEGIN_QUOTE, TEXT(\"test\"), END_QUOTE]\n");

  // Printing removes the top level and makes the older one current again. After the second call no
  // level is left and the pointer is null.
  pp_output_formatted_text(&pp);
  EXPECT_EQ(pp.m_buffer->m_cur_formatted_chunks, older);
  pp_add_newline(&pp);
  pp_output_formatted_text(&pp);
  EXPECT_EQ(pp.m_buffer->m_cur_formatted_chunks, nullptr);
  EXPECT_EQ(std::string(pp_formatted_text(&pp)),
            "In function: `test_fn'\nunexpected foo: 42 bar: `test'");
}

// The text before a directive gets a slot even when it is empty, so the directive with index n,
// from 0, stays at slot 2n + 1: "a" at 1 and "b" at 3. No slot is added for empty text at the end.
TEST_F(format_test, SlotsWithoutTrailingText) {
  text_printer pp;
  format_only(&pp, "%s%s", "a", "b");
  EXPECT_EQ(dump_level(pp.m_buffer->m_cur_formatted_chunks), "  0: []\n"
                                                             "  1: [TEXT(\"a\")]\n"
                                                             "  2: []\n"
                                                             "  3: [TEXT(\"b\")]\n");
  pp_output_formatted_text(&pp);
  EXPECT_EQ(std::string(pp_formatted_text(&pp)), "ab");
}

TEST_F(format_test, BufferDumpShowsLevels) {
  text_printer pp;
  format_only(&pp, "a%sb", "X");
  char *text = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&text, &size);
  pp.m_buffer->dump(out, 0);
  fclose(out);
  const std::string s(text, size);
  free(text);
  // Both obstacks report length 0 because no object is still growing on them: the pieces have
  // already become tokens of the level, and none of it has been printed.
  EXPECT_EQ(s, "m_formatted_obstack current object: length 0:\n"
               "m_chunk_obstack current object: length 0:\n"
               "pp_formatted_chunks: depth 0\n"
               "  0: [TEXT(\"a\")]\n"
               "  1: [TEXT(\"X\")]\n"
               "  2: [TEXT(\"b\")]\n");
  // Printing takes the pending level off the buffer before the printer is destroyed.
  pp_output_formatted_text(&pp);
}

// Formatting only builds tokens. Line position, cutoff, prefixing rule and current obstack must be
// the same afterwards, because wrapping and prefixes belong to the printing step.
TEST_F(format_test, PhasesLeavePrinterStateAlone) {
  text_printer pp(30);
  pp_replace_prefix(&pp, strdup_or_die("P: "));
  pp_string(&pp, "abc");
  format_only(&pp, "%s", "a long argument that would wrap if it were wrapped now");
  // Three characters of prefix and three of "abc" make 6. The long argument is not counted, as it
  // has not been printed yet.
  EXPECT_EQ(pp.m_buffer->m_line_length, 6);
  EXPECT_EQ(pp.m_line_cutoff, 30);
  EXPECT_EQ(pp.m_prefixing_rule, prefixing_rule::once);
  EXPECT_EQ(pp.m_buffer->m_obstack, &pp.m_buffer->m_formatted_obstack);
  // Phase 2 always resets the per-message prefix state.
  EXPECT_FALSE(pp.m_emitted_prefix);
  EXPECT_EQ(pp.m_indent_skip, 0);
  pp_output_formatted_text(&pp);
}

// The width of 20 includes the prefix. "PREFIX: the quick " takes 18 columns and brown would pass
// the limit, so the line breaks there. Later lines start with three spaces in place of the prefix.
// A word that would just reach column 20 wraps too: "   over the lazy " is 17 long, and dog moves
// down.
TEST_F(format_test, PrefixAndWrappingApplyWhenPrinting) {
  text_printer pp(20);
  pp_replace_prefix(&pp, strdup_or_die("PREFIX: "));
  pp_printf(&pp, "the %s brown fox jumps over the %s dog", "quick", "lazy");
  EXPECT_EQ(std::string(pp_formatted_text(&pp)),
            "PREFIX: the quick \n   brown fox jumps \n   over the lazy \n   dog");
}

// The 19 characters stay on one line despite the cutoff of 10, and no prefix appears although the
// rule asks for one on every line. Both settings must be back in place after the call.
TEST_F(format_test, VerbatimIgnoresPrefixAndWrapping) {
  text_printer pp(10);
  pp_replace_prefix(&pp, strdup_or_die("P: "));
  pp.m_prefixing_rule = prefixing_rule::every_line;
  pp_set_line_cutoff(&pp, 10);
  pp_print_verbatim(&pp, "%s and more words", "some");
  EXPECT_EQ(std::string(pp_formatted_text(&pp)), "some and more words");
  EXPECT_EQ(pp.m_prefixing_rule, prefixing_rule::every_line);
  EXPECT_EQ(pp.m_line_cutoff, 10);
}

// The count only chooses between the two formats and is not printed by itself, so it is passed
// again for %lu, cast to the type that directive reads. 1 selects the singular; 0 and 2 select the
// plural.
TEST_F(format_test, Plural) {
  for (uint64_t count : {0, 1, 2}) {
    text_printer pp;
    pp_printf_plural(&pp, count, "%lu file", "%lu files", (unsigned long)count);
    EXPECT_EQ(std::string(pp_formatted_text(&pp)),
              std::to_string(count) + (count == 1 ? " file" : " files"));
  }
}

// A client decoder: %Q prints its int argument doubled, and %V appends a
// colour token of its own and leaves the closing quote out.
bool test_decoder(text_printer *pp, format_call_info *info, const char *spec, format_size size,
                  bool wide, bool plus, bool hash, bool *quoted, pp_token_list &list) {
  // The argument is read through info->m_args_ptr, which moves the shared list forward, so the
  // next directive starts at the following argument. Returning true tells the formatter that the
  // conversion was handled.
  if (*spec == 'Q') {
    const int value = va_arg(*info->m_args_ptr, int);
    char text[64];
    snprintf(text, sizeof text, "<%d size=%d w=%d +=%d #=%d>", value * 2, int(size), wide, plus,
             hash);
    pp_string(pp, text);
    return true;
  }
  if (*spec == 'V') {
    // Text already grown on the chunk obstack is turned into a token first, so that it stays ahead
    // of the colour token. Tokens also must not be created while an object is growing on that
    // obstack.
    list.push_back_obstack_text(&pp->m_buffer->m_chunk_obstack);
    list.push_back<pp_token_begin_color>(maybe_owned_text::borrowed("note"));
    pp_string(pp, va_arg(*info->m_args_ptr, const char *));
    *quoted = false;
    return true;
  }
  // False means that the conversion is unknown here, which the formatter treats as a contract
  // failure.
  return false;
}

TEST_F(format_test, FormatDecoder) {
  text_printer pp;
  pp.m_format_decoder = test_decoder;
  pp.m_show_color = true;
  // The flags and sizes are parsed before the decoder is called: %+#lQ arrives as Q with size 1,
  // plus and hash set, and %wQ with wide set. %qV opens a quote and the note colour, but the
  // decoder ends neither, so "v" is followed directly by the exclamation mark.
  pp_printf(&pp, "%Q %+#lQ %wQ %qV!", 21, 1, 2, "v");
  EXPECT_EQ(std::string(pp_formatted_text(&pp)),
            "<42 size=0 w=0 +=0 #=0> <2 size=1 w=0 +=1 #=1> <4 size=0 w=1 +=0 #=0> `" QUOTE_ON
            "\033[01;36m\033[Kv!");
}

// Q fails when no decoder is installed, and K fails when the installed decoder returns false for
// it.
TEST_F(format_test, UnknownConversionIsContractFailure) {
  EXPECT_DEATH(printf_text(false, "%Q", 1), "format_phase_2");
  text_printer pp;
  pp.m_format_decoder = test_decoder;
  EXPECT_DEATH(pp_printf(&pp, "%K", 1), "format_phase_2");
}

// Counts its calls through a pointer and not in the object itself, so a clone adds to the same
// counter as the original.
class postprocessor : public format_postprocessor {
public:
  explicit postprocessor(int *calls) : m_calls(calls) {}
  format_postprocessor *clone() const override { return new postprocessor(m_calls); }
  void handle(text_printer *pp) override {
    ++*m_calls;
    // Runs while phase 2's obstack is still current.
    EXPECT_EQ(pp->m_buffer->m_obstack, &pp->m_buffer->m_chunk_obstack);
  }
  int *m_calls;
};

TEST_F(format_test, PostprocessorRunsAtEndOfPhase2AndIsCloned) {
  int calls = 0;
  text_printer pp;
  // Created with new and not deleted here, since the printer takes charge of it.
  pp.m_format_postprocessor = new postprocessor(&calls);
  pp_printf(&pp, "x");
  // The clone gets a postprocessor of its own through clone(), so deleting the copy leaves the one
  // in pp intact. One run for "x" and one for "y" make the 2 expected below.
  text_printer *copy = pp.clone();
  ASSERT_NE(copy->m_format_postprocessor, nullptr);
  EXPECT_NE(copy->m_format_postprocessor, pp.m_format_postprocessor);
  pp_printf(copy, "y");
  delete copy;
  EXPECT_EQ(calls, 2);
}

// Phase 1 rejects formats whose directives are badly formed, such as mixed numbering or a missing
// conversion. Phase 2 rejects what shows up when the arguments are matched and the flags are read,
// such as a gap in the numbers or a repeated flag.
TEST_F(format_test, MalformedFormatsAreContractFailures) {
  struct {
    const char *format;
    // Text that the failure message must contain, so a case also fails when the wrong phase stops
    // the format.
    const char *phase;
  } cases[] = {
      {"%s %1$s", "format_phase_1"},   // unnumbered then numbered
      {"%1$s %s", "format_phase_1"},   // numbered then unnumbered
      {"%1$d %3$d", "format_phase_2"}, // a gap in the numbers
      {"%1$s %1$s", "format_phase_1"}, // a number used twice
      {"%0$s", "format_phase_1"},      // numbers start at 1
      {"%31$s", "format_phase_1"},     // and end at 30
      {"%1s", "format_phase_1"},       // a number without "$"
      {"%.3d", "format_phase_1"},      // precision on a conversion other than s
      {"%.*d", "format_phase_1"},      // likewise
      {"%.*2s", "format_phase_1"},     // digits after an unnumbered "*"
      {"%2$.*s", "format_phase_1"},    // a numbered "*" without its number
      {"%3$.*1$s", "format_phase_1"},  // a precision that is not the previous argument
      {"%1$.*0$s", "format_phase_1"},  // precision number 0
      {"%.", "format_phase_1"},        // format ends inside the precision
      {"abc%", "format_phase_1"},      // a lone "%"
      {"%q", "format_phase_1"},        // flags without a conversion
      {"%qqs", "format_phase_2"},      // a repeated flag
      {"%lllu", "format_phase_2"},     // "l" three times
      {"%zlu", "format_phase_2"},      // "l" after "z"
      {"%lzu", "format_phase_2"},      // "z" after a size
      {"%tzu", "format_phase_2"},      // "z" after "t"
      {"%wlu", "format_phase_2"},      // "w" with a size
      {"%++d", "format_phase_2"},      // repeated "+"
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    // EXPECT_DEATH runs the call in a child process, so a stopped format leaves nothing behind for
    // the next case.
    EXPECT_DEATH(printf_text(false, c.format, 1, 2, 3, 4), c.phase);
  }
  std::string thirty;
  for (int i = 0; i < 30; i++)
    thirty += "%c";
  // One directive above the limit of 29. There is an argument for each of the 30, so the number of
  // directives is the only fault.
  EXPECT_DEATH(printf_text(false, thirty.c_str(), 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
                           'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x',
                           'y', 'z', '0', '1', '2', '3'),
               "format_phase_1");
  // These directives need a real value: a colour name for %r, a URL for %{, and an event id that
  // has been set for %@. A default event_id stands for no event.
  EXPECT_DEATH(printf_text(false, "%r", static_cast<const char *>(nullptr)), "internal compiler error");
  EXPECT_DEATH(printf_text(false, "%{", static_cast<const char *>(nullptr)), "internal compiler error");
  diagnostics::event_id none;
  EXPECT_DEATH(printf_text(false, "%@", &none), "internal compiler error");
}

TEST_F(format_test, OutputInsidePhase2IsContractFailure) {
  // An element that tries to print the message being formatted.
  class bad_element : public pp_element {
  public:
    // Elements run while phase 2 is still filling the level, and this call asks to print that
    // unfinished level.
    void add_to_token_list(markup_context &ctxt) override { pp_output_formatted_text(ctxt.m_pp); }
  } bad;
  EXPECT_DEATH(printf_text(false, "%e", &bad), "internal compiler error");
}

} // namespace
