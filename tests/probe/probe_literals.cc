// Subcommands for literal values and numbers: pp-string, pp-char,
// pp-charname, pp-number, pp-ident.
// Words and output: docs/probe.md, section "Preprocessor".
#include "preproc-session.h"
#include "probe.h"

#include "libpreproc/include/preproc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The kind of the literal SPELLING by its prefix and quote.
cpp_token_kind literal_kind(const char *spelling) {
  // Walks past the prefix and an optional R to the quote: u8R"(x)" sets prefix 4, skips the R and
  // gives CPP_UTF8STRING, while L'a' gives CPP_WCHAR. Text without a single quote at that point
  // counts as a string.
  const char *p = spelling;
  int prefix = 0; // 0 none, 1 L, 2 u, 3 U, 4 u8
  // u8 has to be tried before plain u, which would otherwise match first and leave the 8 where the
  // quote is expected.
  if (*p == 'L')
    prefix = 1, p++;
  else if (p[0] == 'u' && p[1] == '8')
    prefix = 4, p += 2;
  else if (*p == 'u')
    prefix = 2, p++;
  else if (*p == 'U')
    prefix = 3, p++;
  if (*p == 'R')
    p++;
  // Both tables are indexed by prefix, so their order must stay in step with the codes listed
  // above.
  static const cpp_token_kind strings[] = {CPP_STRING, CPP_WSTRING, CPP_STRING16, CPP_STRING32,
                                           CPP_UTF8STRING};
  static const cpp_token_kind chars[] = {CPP_CHAR, CPP_WCHAR, CPP_CHAR16, CPP_CHAR32, CPP_UTF8CHAR};
  return *p == '\'' ? chars[prefix] : strings[prefix];
}

// The token borrows TEXT without copying it, so the argument must outlive the token. Everything
// but the kind and the string is zero.
cpp_token make_token(cpp_token_kind kind, const char *text) {
  cpp_token token = {};
  token.type = kind;
  token.val.str = {std::uint32_t(std::strlen(text)), reinterpret_cast<const unsigned char *>(text)};
  return token;
}

struct flag_name {
  std::uint32_t flag;
  const char *name;
};
// The order here is the order in which print_flags writes the words.
constexpr flag_name flag_names[] = {
    {CPP_NUM_INTEGER, "INTEGER"},   {CPP_NUM_FLOATING, "FLOATING"},   {CPP_NUM_SMALL, "SMALL"},
    {CPP_NUM_MEDIUM, "MEDIUM"},     {CPP_NUM_LARGE, "LARGE"},         {CPP_NUM_DECIMAL, "DECIMAL"},
    {CPP_NUM_HEX, "HEX"},           {CPP_NUM_OCTAL, "OCTAL"},         {CPP_NUM_BINARY, "BINARY"},
    {CPP_NUM_UNSIGNED, "UNSIGNED"}, {CPP_NUM_IMAGINARY, "IMAGINARY"}, {CPP_NUM_DFLOAT, "DFLOAT"},
    {CPP_NUM_DEFAULT, "DEFAULT"},   {CPP_NUM_MD_W, "MD_W"},           {CPP_NUM_MD_Q, "MD_Q"},
    {CPP_NUM_FRACT, "FRACT"},       {CPP_NUM_ACCUM, "ACCUM"},         {CPP_NUM_FLOATN, "FLOATN"},
    {CPP_NUM_FLOATNX, "FLOATNX"},   {CPP_NUM_USERDEF, "USERDEF"},     {CPP_NUM_SIZE_T, "SIZE_T"},
    {CPP_NUM_BFLOAT16, "BFLOAT16"}, {CPP_NUM_BITINT, "BITINT"},
};

// Zero flags stand for a number that did not classify and get a line of their own. Otherwise the
// first name follows a space and later ones a bar, as in "flags INTEGER|SMALL|DECIMAL".
void print_flags(std::uint32_t flags) {
  if (!flags) {
    std::puts("flags invalid");
    return;
  }
  const char *separator = " ";
  std::fputs("flags", stdout);
  for (const flag_name &f : flag_names) {
    if (!(flags & f.flag))
      continue;
    std::printf("%s%s", separator, f.name);
    // These two kinds carry a width inside the same flags word, which cpp_floatn_n extracts.
    if (f.flag == CPP_NUM_FLOATN || f.flag == CPP_NUM_FLOATNX)
      std::printf("(%u)", cpp_floatn_n(flags));
    separator = "|";
  }
  std::putchar('\n');
}

// The low half is padded to 16 digits when a high half precedes it, or its leading zeros would be
// lost: high 1 and low 2 print 0x10000000000000002. A zero high half is left out.
void print_wide_number(const cpp_wide_number &n) {
  if (n.high)
    std::printf("value 0x%llx%016llx", static_cast<unsigned long long>(n.high),
                static_cast<unsigned long long>(n.low));
  else
    std::printf("value 0x%llx", static_cast<unsigned long long>(n.low));
  std::printf(" %s%s\n", n.is_unsigned ? "unsigned" : "signed", n.overflowed ? " overflow" : "");
}

} // namespace

PROBE_NAMED_COMMAND(pp_string, "pp-string", "[PPOPTS] LITERAL...") {
  probe::preproc_session session;
  if (!session.start(args) || args.empty())
    return probe::usage_error("pp-string");
  std::vector<cpp_counted_string> tokens;
  // Just the counted string is kept from each token, so the CPP_STRING passed here has no effect
  // on the result. The kind for the whole sequence comes from the first literal.
  for (char *literal : args)
    tokens.push_back(make_token(CPP_STRING, literal).val.str);
  cpp_byte_string result;
  if (cpp_interpret_string(session.reader(), tokens.data(), std::uint32_t(tokens.size()), &result,
                           literal_kind(args[0]))) {
    // The bytes go out in hex by count, since the result may hold zeros. The buffer belongs to
    // this function on success and is freed below.
    std::fputs("ok", stdout);
    for (std::uint32_t i = 0; i < result.len; i++)
      std::printf(" %02x", result.text[i]);
    std::putchar('\n');
    free(result.text);
  } else {
    std::puts("failed");
  }
  return session.exit_status();
}

PROBE_NAMED_COMMAND(pp_char, "pp-char", "[PPOPTS] LITERAL") {
  probe::preproc_session session;
  if (!session.start(args) || args.size() != 1)
    return probe::usage_error("pp-char");
  const cpp_token token = make_token(literal_kind(args[0]), args[0]);
  unsigned characters = 0;
  bool is_unsigned = false;
  const std::uint32_t value =
      cpp_evaluate_char_constant(session.reader(), token, &characters, &is_unsigned);
  // The same 32 bits read differently by signedness: 0xffffffff prints as 4294967295 when unsigned
  // and as -1 otherwise.
  if (is_unsigned)
    std::printf("value %u", value);
  else
    std::printf("value %d", static_cast<std::int32_t>(value));
  std::printf(" chars %u unsigned %d\n", characters, is_unsigned ? 1 : 0);
  return session.exit_status();
}

PROBE_NAMED_COMMAND(pp_charname, "pp-charname", "[--loose] NAME") {
  const bool loose = !args.empty() && std::strcmp(args[0], "--loose") == 0;
  if (loose)
    args = args.subspan(1);
  if (args.size() != 1)
    return probe::usage_error("pp-charname");
  const auto length = std::uint32_t(std::strlen(args[0]));
  // Only the loose lookup is given this buffer, so it may be printed only when loose is set.
  char canonical[cpp_character_name_buffer_size];
  const std::int32_t found =
      loose ? cpp_lookup_loose_character_name(args[0], length, canonical)
            : cpp_lookup_character_name(args[0], length, cpp_unicode_name_tree(), nullptr);
  // A negative result means no such name, yet the exit status is still 0. Code points get at least
  // four digits: 0x41 prints as U+0041.
  if (found < 0)
    std::puts("none");
  else if (loose)
    std::printf("U+%04X %s\n", unsigned(found), canonical);
  else
    std::printf("U+%04X\n", unsigned(found));
  return 0;
}

PROBE_NAMED_COMMAND(pp_number, "pp-number", "[PPOPTS] SPELLING") {
  probe::preproc_session session;
  if (!session.start(args) || args.size() != 1)
    return probe::usage_error("pp-number");
  const cpp_token token = make_token(CPP_NUMBER, args[0]);
  const unsigned char *ud_suffix = nullptr;
  const std::uint32_t flags = cpp_classify_number(session.reader(), token, &ud_suffix, 0);
  print_flags(flags);
  // The suffix pointer points into the token's own text, so the difference is its offset: a suffix
  // starting at the underscore of 12_km gives 2.
  if (ud_suffix)
    std::printf("ud-suffix %td\n", ud_suffix - token.val.str.text);
  // Invalid and floating numbers stop at the flags line; the interpreter relies on the flags found
  // by the classifier.
  if ((flags & CPP_NUM_CATEGORY) == CPP_NUM_INTEGER)
    print_wide_number(cpp_interpret_integer(session.reader(), token, flags));
  return session.exit_status();
}

PROBE_NAMED_COMMAND(pp_ident, "pp-ident", "[PPOPTS] TEXT") {
  probe::preproc_session session;
  if (!session.start(args) || args.size() != 1)
    return probe::usage_error("pp-ident");
  const bool valid =
      cpp_is_valid_identifier(session.reader(), reinterpret_cast<const unsigned char *>(args[0]));
  std::puts(valid ? "valid" : "invalid");
  return session.exit_status();
}
