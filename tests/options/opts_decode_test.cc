// Tests of option lookup, argument conversion, decoding and pruning.
#include "option-rows.h"
#include "opts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the path from command-line words to decoded options: finding the row, converting integer
// and enumeration arguments, decoding single options, and decoding and pruning whole vectors. Most
// tests are tables of inputs and expected results, compared as strings through small helpers so
// that a failure shows option names rather than row numbers. Decoded strings live on the options
// obstack, which the fixture therefore sets up before the first test and leaves in place for the
// later ones.
class OptsDecode : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // A chunk size of zero is taken as not yet set up, so an obstack already in use in this
    // process is left alone.
    if (opts_obstack.chunk_size == 0)
      init_option_obstack();
  }
};

// The special codes have no row in option_table, so they must be caught before the default case
// uses the code as an index.
std::string code_name(size_t code) {
  switch (code) {
  case SPECIAL_UNKNOWN:
    return "unknown";
  case SPECIAL_IGNORE:
    return "ignore";
  case SPECIAL_REMOVED:
    return "removed";
  case SPECIAL_PROGRAM_NAME:
    return "program";
  case SPECIAL_INPUT_FILE:
    return "input";
  default:
    return option_table[code].option_text;
  }
}

// Joins the canonical elements with '|', which keeps "-o|foo" (two elements) apart from "-ofoo"
// (one). A removed option has one element that is null, shown as "(null)".
std::string canonical_text(const decoded_option &d) {
  std::string out;
  for (size_t i = 0; i < d.canonical_count; i++)
    out += (i ? "|" : "") + std::string(d.canonical[i] ? d.canonical[i] : "(null)");
  return out;
}

TEST_F(OptsDecode, FindOptionIndex) {
  const struct {
    const char *input; // without the leading '-'
    // Option classes to search. A mask that fits no matching row doesn't hide the option: "Wall"
    // under the driver mask still finds -Wall, and the caller has to notice the wrong class.
    unsigned mask;
    const char *expected; // row text, or null for SPECIAL_UNKNOWN
  } cases[] = {
      {"Wall", OPTION_COMMON | LANG_C, "-Wall"},
      {"fdiagnostics-color=always", OPTION_DRIVER, "-fdiagnostics-color="},
      // The wrong-class answer when no row of the mask matches.
      {"Wall", OPTION_DRIVER, "-Wall"},
      {"D_FORTIFY_SOURCE", OPTION_DRIVER, "-D"},
      // Back chains: the longest joined prefix wins over a shorter one.
      {"fdump-tree-all", OPTION_COMMON, "-fdump-"},
      // "-gno-" stops the search rather than read as "-g" with "no-...".
      {"gno-foo", OPTION_DRIVER | OPTION_COMMON, nullptr},
      {"gno-pubnames", OPTION_DRIVER, "-gno-pubnames"},
      // "--" abbreviations: one candidate, or the pair --help and --help=.
      {"-hel", OPTION_DRIVER, "--help"},
      {"-ver", OPTION_DRIVER, nullptr},
      {"-verb", OPTION_DRIVER, "--verbose"},
      {"-compile", OPTION_DRIVER, "--compile"},
      {"nosuchoption", ~0u, nullptr},
      {"", ~0u, nullptr},
  };
  for (const auto &c : cases) {
    size_t code = find_option_index(c.input, c.mask);
    EXPECT_EQ(code_name(code), c.expected ? c.expected : "unknown") << c.input;
  }
}

TEST_F(OptsDecode, ParseIntegralArgument) {
  const struct {
    const char *text;
    // Whether size units are accepted. Case matters for some: "2kB" is 2 * 1000, "3KB" is 3 * 1024
    // = 3072, and "3kb" is refused. Hexadecimal, which works without this flag, is refused with
    // it.
    bool byte_size;
    // A result of -1 has two meanings, told apart by the error column. With EINVAL the text is
    // malformed; with 0 the number is too large for the signed result, as for "16EiB", which is 16
    // * 2^60 = 2^64.
    int64_t value;
    int error;
  } cases[] = {
      {"0", false, 0, 0},
      {"42", false, 42, 0},
      {"0x10", false, 16, 0},
      // All digits read as decimal before any other base is tried.
      {"010", false, 10, 0},
      {"017x", false, -1, EINVAL},
      {"1x", false, -1, EINVAL},
      {"-1", false, -1, EINVAL},
      {"", false, -1, EINVAL},
      {"18446744073709551615", false, -1, 0},
      {"99999999999999999999999", false, -1, 0},
      {"1KiB", true, 1024, 0},
      {"1kib", true, 1024, 0},
      {"2kB", true, 2000, 0},
      {"3kb", true, -1, EINVAL},
      {"3KB", true, 3072, 0},
      {"1MB", true, 1000000, 0},
      {"1mb", true, -1, EINVAL},
      {"1mib", true, 1048576, 0},
      {"1gb", true, 1000000000, 0},
      {"2GiB", true, int64_t(2) << 30, 0},
      {"1tb", true, 1000000000000, 0},
      {"1TiB", true, int64_t(1) << 40, 0},
      {"1PB", true, 1000000000000000, 0},
      {"1PiB", true, int64_t(1) << 50, 0},
      {"1EB", true, 1000000000000000000, 0},
      {"1EiB", true, int64_t(1) << 60, 0},
      {"18446744073709551615EiB", true, -1, 0},
      {"16EiB", true, -1, 0},
      {"1 KiB", true, -1, EINVAL},
      {"0x10", true, -1, EINVAL},
  };
  for (const auto &c : cases) {
    // Starts at a value that no row expects, so a parser that forgot to store 0 on success would
    // fail too.
    int error = 12345;
    EXPECT_EQ(parse_integral_argument(c.text, &error, c.byte_size), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // Cleared first, so that an EINVAL left by an earlier call can't satisfy the check.
  errno = 0;
  EXPECT_EQ(parse_integral_argument("z", nullptr, false), -1);
  EXPECT_EQ(errno, EINVAL) << "without a slot the error goes to errno";
}

TEST_F(OptsDecode, EnumerationLookups) {
  const enum_value *values =
      enum_table[option_table[code_of("-fdiagnostics-color=")].enum_index].values;
  int value = -7;
  // The lookup returns the position in the list, or -1, and stores the value separately: "never"
  // is at position 2 with value 0. Length 0 means the whole string; a length of 4 reads just
  // "auto" from "auto,x".
  EXPECT_EQ(lookup_enum_value(values, "never", 0, &value, OPTION_COMMON), 2);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(lookup_enum_value(values, "auto,x", 4, &value, OPTION_COMMON), 1);
  EXPECT_EQ(value, 2);
  // The match must be exact within the given length, so a prefix of "auto" isn't enough.
  EXPECT_EQ(lookup_enum_value(values, "aut", 3, &value, OPTION_COMMON), -1);
  EXPECT_EQ(lookup_enum_value(values, "nope", 0, &value, OPTION_COMMON), -1);
  const char *text = nullptr;
  // The return value is false for a known and an unknown value alike here. What tells them apart
  // is the text, which is set to null when no entry has the value.
  EXPECT_FALSE(enum_value_text(values, &text, 1, OPTION_COMMON));
  EXPECT_STREQ(text, "always");
  EXPECT_FALSE(enum_value_text(values, &text, 99, OPTION_COMMON));
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(opt_enum_arg_to_value(code_of("-fdiagnostics-color="), "auto", &value, 0));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(opt_enum_arg_to_value(code_of("-fdiagnostics-color="), "sometimes", &value, 0));
}

struct decode_case {
  // The words as typed, without the closing null pointer, which the test loop adds.
  std::vector<const char *> elements;
  unsigned mask;
  const char *code;
  const char *argument; // null for none
  int64_t value;
  int errors;
  // How many words the option took: "-o" "foo" uses 2, "-ofoo" uses 1.
  size_t used;
  const char *canonical; // elements joined by '|'
  const char *text;
};

TEST_F(OptsDecode, DecodeCmdlineOption) {
  // Neither mask covers everything, which is what brings out the wrong-language error: -MD is
  // found under the driver mask but doesn't belong to it.
  const unsigned driver = OPTION_DRIVER, common = OPTION_COMMON | OPTION_TARGET | LANG_CXX;
  const decode_case cases[] = {
      // Prefix remapping rows in table order.
      {{"-Wno-unused"}, common, "-Wunused", nullptr, 0, 0, 1, "-Wno-unused", "-Wno-unused"},
      {{"-fno-exceptions"},
       common,
       "-fexceptions",
       nullptr,
       0,
       0,
       1,
       "-fno-exceptions",
       "-fno-exceptions"},
      {{"--machine", "no-strict-align"},
       common,
       "-mstrict-align",
       nullptr,
       0,
       0,
       2,
       "-mno-strict-align",
       "--machine no-strict-align"},
      {{"--machine", "strict-align"},
       common,
       "-mstrict-align",
       nullptr,
       1,
       0,
       2,
       "-mstrict-align",
       "--machine strict-align"},
      {{"--machine-no-strict-align"},
       common,
       "-mstrict-align",
       nullptr,
       0,
       0,
       1,
       "-mno-strict-align",
       "--machine-no-strict-align"},
      {{"--std=c++17"}, common, "-std=c++17", nullptr, 1, 0, 1, "-std=c++17", "--std=c++17"},
      {{"--std", "c++17"}, common, "-std=c++17", nullptr, 1, 0, 2, "-std=c++17", "--std c++17"},
      {{"--optimize=2"}, common, "-O", "2", 1, 0, 1, "-O2", "--optimize=2"},
      {{"--warn-no-unused"},
       common,
       "-Wunused",
       nullptr,
       0,
       0,
       1,
       "-Wno-unused",
       "--warn-no-unused"},
      {{"--no-exceptions"},
       common,
       "-fexceptions",
       nullptr,
       0,
       0,
       1,
       "-fno-exceptions",
       "--no-exceptions"},
      {{"--"}, common, "unknown", "--", 1, 0, 1, "--", "--"},
      {{"--compile"}, driver, "-c", nullptr, 1, 0, 1, "-c", "--compile"},
      // Negative forms that the row refuses.
      {{"-fno-diagnostics-color=never"},
       driver,
       "unknown",
       "-fno-diagnostics-color=never",
       1,
       ERROR_NEGATIVE_REJECTED,
       1,
       "-fno-diagnostics-color=never",
       "-fno-diagnostics-color=never"},
      // Joined and separate arguments.
      {{"-o"}, driver, "-o", nullptr, 1, ERROR_MISSING_ARGUMENT, 1, "-o", "-o"},
      {{"-ofoo"}, driver, "-o", "foo", 1, 0, 1, "-o|foo", "-ofoo"},
      {{"-o", "foo"}, driver, "-o", "foo", 1, 0, 2, "-o|foo", "-o foo"},
      {{"-o", ""}, driver, "-o", "", 1, 0, 2, "-o|", "-o \"\""},
      {{"-MD", "word"}, driver, "-MD", nullptr, 1, ERROR_WRONG_LANGUAGE, 1, "-MD", "-MD"},
      {{"-O"}, common, "-O", "", 1, 0, 1, "-O", "-O"},
      {{"-march=NATIVE"}, common, "-march=", "native", 1, 0, 1, "-march=native", "-march=NATIVE"},
      // Aliases with and without arguments.
      {{"--output", "x"}, driver, "-o", "x", 1, 0, 2, "-o|x", "--output x"},
      {{"-fno-cx-fortran-rules"},
       common,
       "-fcx-method=",
       "stdc",
       2,
       0,
       1,
       "-fcx-method=stdc",
       "-fno-cx-fortran-rules"},
      {{"-Wno-unused-but-set-parameter"},
       LANG_C,
       "-Wunused-but-set-parameter=",
       "0",
       0,
       0,
       1,
       "-Wunused-but-set-parameter=0",
       "-Wno-unused-but-set-parameter"},
      {{"-fmudflap"}, common, "removed", nullptr, 1, 0, 1, "(null)", "-fmudflap"},
      // Integers, ranges and units.
      {{"-fmax-errors=0x10"},
       common,
       "-fmax-errors=",
       "0x10",
       16,
       0,
       1,
       "-fmax-errors=0x10",
       "-fmax-errors=0x10"},
      {{"-fmax-errors=-1"},
       common,
       "-fmax-errors=",
       "-1",
       -1,
       ERROR_BAD_INTEGER,
       1,
       "-fmax-errors=-1",
       "-fmax-errors=-1"},
      {{"--param=max-combine-insns="},
       common,
       "--param=max-combine-insns=",
       nullptr,
       1,
       ERROR_MISSING_ARGUMENT,
       1,
       "--param=max-combine-insns=",
       "--param=max-combine-insns="},
      {{"--param=max-combine-insns=0"},
       common,
       "--param=max-combine-insns=",
       "0",
       0,
       ERROR_OUT_OF_RANGE,
       1,
       "--param=max-combine-insns=0",
       "--param=max-combine-insns=0"},
      // An empty argument that the row accepts reads as 0, which the
      // canonical form spells as the negative form (it decodes to 0 again).
      {{"-ftrack-macro-expansion"},
       LANG_C,
       "-ftrack-macro-expansion",
       "",
       0,
       0,
       1,
       "-fno-track-macro-expansion",
       "-ftrack-macro-expansion"},
      {{"-Wstack-usage=2kB"},
       common,
       "-Wstack-usage=",
       "2kB",
       2000,
       0,
       1,
       "-Wstack-usage=2kB",
       "-Wstack-usage=2kB"},
      // Enumerations, single and listed.
      {{"-fdiagnostics-color=foo"},
       driver,
       "-fdiagnostics-color=",
       "foo",
       1,
       ERROR_BAD_ENUM,
       1,
       "-fdiagnostics-color=foo",
       "-fdiagnostics-color=foo"},
      {{"-fcf-protection=branch,return"},
       common,
       "-fcf-protection=",
       "branch,return",
       3,
       0,
       1,
       "-fcf-protection=branch,return",
       "-fcf-protection=branch,return"},
      {{"-fcf-protection=,branch"},
       common,
       "-fcf-protection=",
       ",branch",
       1,
       ERROR_BAD_ENUM_SET,
       1,
       "-fcf-protection=,branch",
       "-fcf-protection=,branch"},
      // -Werror= naming a warning of another language.
      {{"-Werror=abi"},
       OPTION_COMMON | LANG_FORTRAN,
       "-Werror=",
       "abi",
       1,
       ERROR_WRONG_LANGUAGE,
       1,
       "-Werror=abi",
       "-Werror=abi"},
      {{"-Werror=abi"},
       OPTION_COMMON | LANG_CXX,
       "-Werror=",
       "abi",
       1,
       0,
       1,
       "-Werror=abi",
       "-Werror=abi"},
  };
  for (const decode_case &c : cases) {
    std::vector<const char *> elements = c.elements;
    // The decoder gets no count, so the null pointer is what ends the words. A lone "-o" meets it
    // where its argument should be and reports a missing argument.
    elements.push_back(nullptr);
    decoded_option d;
    size_t used = decode_cmdline_option(elements.data(), c.mask, &d);
    std::string where = elements[0];
    EXPECT_EQ(used, c.used) << where;
    EXPECT_EQ(code_name(d.code), c.code) << where;
    // Keeps an absent argument apart from an empty one: "-Wno-unused" has none, while a bare "-O"
    // has "".
    EXPECT_EQ(d.argument ? std::string(d.argument) : "(null)", c.argument ? c.argument : "(null)")
        << where;
    EXPECT_EQ(d.value, c.value) << where;
    EXPECT_EQ(d.errors, c.errors) << where;
    // The canonical form is what the option means and the text below is what was typed:
    // "--optimize=2" becomes "-O2" here but keeps its spelling there.
    EXPECT_EQ(canonical_text(d), c.canonical) << where;
    EXPECT_STREQ(d.command_line_text, c.text) << where;
  }
}

// Decodes and prunes VECTOR (after a program name) and lists the result's
// command-line texts.
std::string pruned(std::vector<const char *> vector, unsigned mask) {
  vector.insert(vector.begin(), "prog");
  // Counted before the null pointer is added, since the count covers the program name and the
  // words alone.
  unsigned argc = unsigned(vector.size());
  vector.push_back(nullptr);
  decoded_option *decoded;
  unsigned count;
  decode_argv_options(argc, vector.data(), mask, &decoded, &count);
  std::string out;
  // Entry 0 is the program name, which is left out of the listing.
  for (unsigned i = 1; i < count; i++)
    out += (i > 1 ? " " : "") + std::string(decoded[i].command_line_text);
  // The array belongs to the caller and comes from malloc. The texts are already copied into the
  // result.
  std::free(decoded);
  return out;
}

TEST_F(OptsDecode, Pruning) {
  const unsigned mask = OPTION_COMMON | OPTION_DRIVER | OPTION_TARGET | LANG_C | LANG_FORTRAN;
  const struct {
    std::vector<const char *> vector;
    // The survivors in their final order. Normally the last setting stays where it was: "-Wall -c
    // -Wno-all" leaves "-c -Wno-all". The settings moved to the front follow an order of their
    // own: the last ones typed are URLs, wrong-language, colour, but they come out as
    // wrong-language, colour, URLs.
    const char *expected;
  } cases[] = {
      {{"-fPIC", "-fpic"}, "-fpic"},
      {{"-fpic", "-fPIC", "-fpie"}, "-fpie"},
      {{"-Wall", "-c", "-Wno-all"}, "-c -Wno-all"},
      {{"-Wall", "-Wall"}, "-Wall"},
      // Joined options never cancel, nor are cancelled.
      {{"-fmax-errors=1", "-fmax-errors=2"}, "-fmax-errors=1 -fmax-errors=2"},
      {{"-cpp=x", "-nocpp"}, "-cpp=x -nocpp"},
      {{"-cpp", "-nocpp"}, "-nocpp"},
      // Options with errors other than the wrong language stay.
      {{"-fmax-errors=x", "-fmax-errors=x"}, "-fmax-errors=x -fmax-errors=x"},
      // Colour, URL and wrong-language settings: the last moves to the front.
      {{"-c", "-fdiagnostics-color=always", "-fdiagnostics-urls=never", "-Wcomplain-wrong-lang",
        "-fdiagnostics-color=never"},
       "-Wcomplain-wrong-lang -fdiagnostics-color=never -fdiagnostics-urls=never -c"},
      {{"-fdiagnostics-plain-output", "-fdiagnostics-color=always"},
       "-fdiagnostics-color=always -fdiagnostics-urls=never -fno-diagnostics-show-caret "
       "-fno-diagnostics-show-line-numbers -fdiagnostics-path-format=separate-events "
       "-fdiagnostics-text-art-charset=none -fno-diagnostics-show-event-links "
       "-fno-diagnostics-show-nesting"},
      {{"--diagnostics-plain-output"},
       "-fdiagnostics-color=never -fdiagnostics-urls=never -fno-diagnostics-show-caret "
       "-fno-diagnostics-show-line-numbers -fdiagnostics-path-format=separate-events "
       "-fdiagnostics-text-art-charset=none -fno-diagnostics-show-event-links "
       "-fno-diagnostics-show-nesting"},
      {{"--param", "max-combine-insns=3", "x.c", "-"}, "--param=max-combine-insns=3 x.c -"},
      {{"--param"}, "--param"},
      {{}, ""},
  };
  for (const auto &c : cases) {
    std::string where = c.vector.empty() ? "(empty)" : c.vector[0];
    EXPECT_EQ(pruned(c.vector, mask), c.expected) << where;
  }
}

// "--param" and its word decode as one option without writing into the
// caller's vector: its words belong to their owner (an @file's vector frees
// them), and one overwritten would be lost.
TEST_F(OptsDecode, ParamPairsLeaveTheVectorAsItWas) {
  std::vector<const char *> vector = {"prog",
                                      "--param",
                                      "max-combine-insns=3",
                                      "--param",
                                      "max-combine-insns=x",
                                      "--param",
                                      "",
                                      "-c",
                                      "--param",
                                      nullptr};
  // Copies the pointers, not the characters, so the comparison below notices a replaced word even
  // if its text is equal.
  const std::vector<const char *> before = vector;
  decoded_option *decoded;
  unsigned count;
  // The count leaves out the closing null pointer, so the last "--param" has no word to pair with.
  decode_argv_options_unpruned(unsigned(vector.size() - 1), vector.data(), OPTION_COMMON, &decoded,
                               &count);
  EXPECT_EQ(vector, before);
  std::string out;
  for (unsigned i = 1; i < count; i++)
    out += code_name(decoded[i].code) + " " + decoded[i].command_line_text + " " +
           std::to_string(decoded[i].errors) + "|";
  std::free(decoded);
  // An empty word still pairs, giving "--param=", which matches no row and is unknown. The final
  // "--param" stays unpaired and is unknown under its own text. The bad number keeps its row and
  // reports errors.
  EXPECT_EQ(out, "--param=max-combine-insns= --param=max-combine-insns=3 0|"
                 "--param=max-combine-insns= --param=max-combine-insns=x 24|"
                 "unknown --param= 0|-c -c 4|unknown --param 0|");
}

TEST_F(OptsDecode, PruningIsLinear) {
  // Many alternating members of one ring: only the last survives.
  std::vector<const char *> vector;
  // The last index, 19999, is odd, so "-fpic" is the survivor. Comparing each word with all later
  // ones would take about 200 million steps, against 20000 for a single pass.
  for (int i = 0; i < 20000; i++)
    vector.push_back(i % 2 ? "-fpic" : "-fPIC");
  EXPECT_EQ(pruned(vector, OPTION_COMMON), "-fpic");
}

TEST_F(OptsDecode, GeneratedOptions) {
  decoded_option d;
  // Builds an option from a row and a value instead of from words. Value 0 without an argument
  // selects the negative form.
  generate_option(code_of("-Wunused"), nullptr, 0, OPTION_COMMON, &d);
  EXPECT_EQ(canonical_text(d), "-Wno-unused");
  EXPECT_STREQ(d.command_line_text, "-Wno-unused");
  EXPECT_EQ(d.errors, 0);
  EXPECT_EQ(d.mask, 0);
  // -o doesn't belong to the C mask, so the error is recorded, yet the canonical elements and the
  // text are still filled in.
  generate_option(code_of("-o"), "out", 1, LANG_C, &d);
  EXPECT_EQ(canonical_text(d), "-o|out");
  EXPECT_STREQ(d.command_line_text, "-o out");
  EXPECT_EQ(d.errors, ERROR_WRONG_LANGUAGE);
  // The value is 0 as for -Wunused above, but this row refuses a negative form, so the argument is
  // spelled out instead.
  generate_option(code_of("-fdiagnostics-color="), "never", 0, OPTION_DRIVER, &d);
  EXPECT_EQ(canonical_text(d), "-fdiagnostics-color=never") << "reject-negative keeps the text";
  // A file name has no row, so it gets a special code and is its own canonical form.
  generate_input_file_option("a.c", &d);
  EXPECT_EQ(d.code, size_t(SPECIAL_INPUT_FILE));
  EXPECT_EQ(canonical_text(d), "a.c");
  EXPECT_STREQ(d.command_line_text, "a.c");
  EXPECT_EQ(d.value, 1);
}

TEST_F(OptsDecode, StringsLiveOnTheOptionsObstack) {
  // The argument is lower-cased to "native", so it can't point into this array and has to be a new
  // string.
  const char *elements[] = {"-march=NATIVE", nullptr};
  decoded_option d;
  decode_cmdline_option(elements, OPTION_COMMON | OPTION_TARGET, &d);
  EXPECT_TRUE(obstack_contains(&opts_obstack, d.argument));
  EXPECT_TRUE(obstack_contains(&opts_obstack, d.canonical[0]));
  EXPECT_TRUE(obstack_contains(&opts_obstack, d.command_line_text));
  // The null pointer ends the argument list; the empty string adds nothing and doesn't end it.
  char *concatenated = option_concat("a", "", "bc", nullptr);
  EXPECT_STREQ(concatenated, "abc");
  EXPECT_TRUE(obstack_contains(&opts_obstack, concatenated));
}

TEST_F(OptsDecode, CandidatesListAndHint) {
  vec<const char *> candidates;
  for (const char *c : {"always", "auto", "never"})
    candidates.safe_push(c);
  // Receives a malloc'd, space-separated list that the caller must free after each call, even when
  // there is no hint.
  char *list = nullptr;
  EXPECT_STREQ(candidates_list_and_hint("nevr", &list, candidates), "never");
  EXPECT_STREQ(list, "always auto never");
  std::free(list);
  // Nothing in the list is close enough to this word, so the hint is null, unlike "nevr", which
  // lacks one letter of "never".
  EXPECT_EQ(candidates_list_and_hint("zzzzzzzz", &list, candidates), nullptr);
  std::free(list);
  candidates.free_storage();
}

} // namespace
