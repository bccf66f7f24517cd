// Tests of the generated option table.
#include "option-rows.h"
#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Checks the generated option table: its codes and order, flags, help texts, prefix chains,
// aliases, cancelling rings, variables and defaults, and the probe program that prints a row.
// Totals over the whole table are counted with count_rows() or in loops, while single rows are
// fetched by text with row() and code_of(). Several tests recompute a column from the option texts
// instead of trusting the generator, as for the back chains. The counts are exact, so adding,
// removing or changing an option means adjusting those it falls under.
size_t count_rows(bool (*pred)(const option_descriptor &, unsigned)) {
  size_t n = 0;
  // The predicate gets the index as well, because some columns, such as negative_index, only make
  // sense compared with the row's own number. It is a plain function pointer, so the lambdas
  // passed in cannot capture anything.
  for (unsigned i = 0; i < OPTION_COUNT; i++)
    n += pred(option_table[i], i);
  return n;
}

TEST(OptionTable, CodesAndPseudoCodes) {
  EXPECT_EQ(OPTION_COUNT, 2396u);
  // The pseudo-codes begin one above OPTION_COUNT, because OPTION_COUNT itself means "none" in
  // columns such as alias_target and back_chain.
  EXPECT_EQ(SPECIAL_UNKNOWN, 2397u);
  EXPECT_EQ(SPECIAL_IGNORE, 2398u);
  EXPECT_EQ(SPECIAL_REMOVED, 2399u);
  EXPECT_EQ(SPECIAL_PROGRAM_NAME, 2400u);
  EXPECT_EQ(SPECIAL_INPUT_FILE, 2401u);
  EXPECT_STREQ(option_table[0].option_text, "-###");
  EXPECT_STREQ(option_table[OPTION_COUNT - 1].option_text, "-z");
  // Characters that cannot stand in an identifier are replaced, so the three '#' of "-###" become
  // three underscores after OPT_.
  EXPECT_EQ(OPT____, 0u);
  EXPECT_EQ(OPT_z, OPTION_COUNT - 1);
  EXPECT_STREQ(option_table[OPT_fdiagnostics_color_].option_text, "-fdiagnostics-color=");
  // A '=' inside the text becomes _eq_, while one at the end becomes a single underscore. The
  // closing '-' of "-finline-limit-" is spelled out as "dash"; an underscore would give the name
  // that "-finline-limit=" gets by the same rule.
  EXPECT_STREQ(option_table[OPT_Wshadow_eq_local].option_text, "-Wshadow=local");
  EXPECT_STREQ(option_table[OPT_finline_limit_dash].option_text, "-finline-limit-");
  EXPECT_STREQ(option_table[OPT_Wcxx_compat].option_text, "-Wc++-compat");
}

TEST(OptionTable, RowsAreUniqueInByteOrderWithTheirLengths) {
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const option_descriptor &r = option_table[i];
    ASSERT_EQ(r.option_text[0], '-');
    // text_length leaves out the leading dash: "-o" has length 1. The check above makes sure there
    // is a dash to leave out.
    EXPECT_EQ(r.text_length, std::strlen(r.option_text) - 1) << r.option_text;
    // Strictly ascending order proves uniqueness as well as order, since equal texts compare as 0.
    if (i > 0)
      EXPECT_LT(std::strcmp(option_table[i - 1].option_text, r.option_text), 0) << r.option_text;
  }
}

TEST(OptionTable, FlagCounts) {
  struct {
    uint32_t bit;
    size_t count;
  } cases[] = {{OPTION_PARAMS, 324},    {OPTION_WARNING, 555}, {OPTION_OPTIMIZATION, 562},
               {OPTION_DRIVER, 256},    {OPTION_TARGET, 56},   {OPTION_COMMON, 1093},
               {OPTION_JOINED, 726},    {OPTION_SEPARATE, 95}, {OPTION_UNDOCUMENTED, 68},
               {OPTION_NOT_RECORDED, 1}};
  for (const auto &c : cases) {
    size_t n = 0;
    // The comparison turns the masked bit into 0 or 1; adding the masked value itself would sum up
    // bit weights.
    for (unsigned i = 0; i < OPTION_COUNT; i++)
      n += (option_table[i].flags & c.bit) != 0;
    EXPECT_EQ(n, c.count) << std::hex << c.bit;
  }
  // The count above allows a single row with this flag, and this names it.
  EXPECT_EQ(row("-cpp=").flags & OPTION_NOT_RECORDED, OPTION_NOT_RECORDED);
  // No driver option is target-specific; 79 are common as well.
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned) {
              return (r.flags & OPTION_DRIVER) && (r.flags & OPTION_TARGET);
            }),
            0u);
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned) {
              return (r.flags & OPTION_DRIVER) && (r.flags & OPTION_COMMON);
            }),
            79u);
}

TEST(OptionTable, SwitchCounts) {
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned) { return r.reject_negative != 0; }),
            403u);
  EXPECT_EQ(
      count_rows([](const option_descriptor &r, unsigned) { return r.missing_argument_ok != 0; }),
      36u);
  EXPECT_EQ(
      count_rows([](const option_descriptor &r, unsigned) { return r.unsigned_integer != 0; }),
      388u);
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned) { return r.wide_variable != 0; }),
            7u);
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned) { return r.separate_nargs != 0; }),
            0u);
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned) { return r.separate_alias != 0; }),
            0u);
  // Switches that only named rows carry.
  const struct {
    // Name of the switch, shown only when a check fails.
    const char *name;
    unsigned (*get)(const option_descriptor &);
    // The rows carrying the switch, in the byte order of the table, as the search below collects
    // them in that order. '-' sorts before letters, so "-Walloc-size-larger-than=" precedes
    // "-Walloca-larger-than=".
    std::vector<const char *> rows;
  } named[] = {
      {"disabled",
       [](const option_descriptor &r) -> unsigned { return r.disabled; },
       {"-fkeep-inline-dllexport"}},
      {"negative_alias",
       [](const option_descriptor &r) -> unsigned { return r.negative_alias; },
       {"-freg-struct-return"}},
      {"no_driver_argument",
       [](const option_descriptor &r) -> unsigned { return r.no_driver_argument; },
       {"--write-dependencies", "--write-user-dependencies", "-MD", "-MMD"}},
      {"reject_driver",
       [](const option_descriptor &r) -> unsigned { return r.reject_driver; },
       {"-imultiarch", "-lang-asm", "-quiet", "-version"}},
      {"lower_case",
       [](const option_descriptor &r) -> unsigned { return r.lower_case; },
       {"-finit-real=", "-march=", "-mcpu=", "-moverride=", "-mtune="}},
      {"byte_size",
       [](const option_descriptor &r) -> unsigned { return r.byte_size; },
       {"-Walloc-size-larger-than=", "-Walloca-larger-than=", "-Wframe-larger-than=",
        "-Wlarger-than=", "-Wstack-usage=", "-Wvla-larger-than="}},
  };
  for (const auto &n : named) {
    std::vector<const char *> found;
    for (unsigned i = 0; i < OPTION_COUNT; i++)
      if (n.get(option_table[i]))
        found.push_back(option_table[i].option_text);
    // Stops on a different count, because the loop below indexes both vectors with the same
    // number.
    ASSERT_EQ(found.size(), n.rows.size()) << n.name;
    for (size_t i = 0; i < found.size(); i++)
      EXPECT_STREQ(found[i], n.rows[i]) << n.name;
  }
  EXPECT_TRUE(row("-fconstexpr-ops-limit=").wide_variable);
}

TEST(OptionTable, MessagesAndHelp) {
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned) { return r.help == nullptr; }),
            287u);
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned) {
              return r.missing_argument_message != nullptr;
            }),
            49u);
  EXPECT_STREQ(row("-fdiagnostics-color=").help,
               "-fdiagnostics-color=[never|always|auto]\tColorize diagnostics.");
  EXPECT_STREQ(row("-o").missing_argument_message, "missing filename after %qs");
  EXPECT_STREQ(row("-MQ").missing_argument_message, "missing makefile target after %qs");
  EXPECT_STREQ(row("-flang-info-include-translate=").missing_argument_message,
               "missing header name");
  EXPECT_STREQ(row("-foffload-options=").missing_argument_message,
               "options or targets=options missing after %qs");
  // The loop shows that no other row has a warning message, and the check after it that this one
  // does.
  for (unsigned i = 0; i < OPTION_COUNT; i++)
    if (option_table[i].warning_message)
      EXPECT_STREQ(option_table[i].option_text, "-fhandle-exceptions");
  EXPECT_STREQ(row("-fhandle-exceptions").warning_message,
               "%<-fhandle-exceptions%> has been renamed %<-fexceptions%> (and is now on by "
               "default)");
}

// TEXT's words, case-folded: runs of letters, digits and '+'.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    // std::isalnum and std::tolower are undefined for negative values, which a plain char may hold
    // for bytes above 127.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '+') {
      word += char(std::tolower(u));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  // A text that ends inside a word has no separator to flush it, so the last word is added here.
  if (!word.empty())
    words.push_back(word);
  return words;
}

// Whether HELP only restates OPTION's name: every word of its description
// but the filler words is a word of the option, whose first word counts
// also without its class letter.
bool help_restates_name(std::string_view option, std::string_view help) {
  // Before the tab stands the usage form, such as "-fbar=<x>", which repeats the name by nature.
  // Only the description after it is judged.
  if (size_t tab = help.find('\t'); tab != std::string_view::npos)
    help.remove_prefix(tab + 1);
  if (help.ends_with('.'))
    help.remove_suffix(1);
  // sizeof counts the terminating null of the literal, hence the minus one.
  // "--param=asan-globals=" is then judged by "asan" and "globals".
  if (option.starts_with("--param="))
    option.remove_prefix(sizeof "--param=" - 1);
  std::vector<std::string> name = words_of(option);
  // "-Wfoo" gives the word "wfoo"; dropping the class letter adds "foo", so "Warn about foo." is
  // recognised as a restatement. A lone letter, as in "-g", would leave an empty word and is
  // skipped.
  if (!name.empty() && std::strchr("fwmg", name.front()[0]) && name.front().size() > 1)
    name.push_back(name.front().substr(1));
  static const std::set<std::string, std::less<>> filler = {
      "enable", "disable", "warn", "about", "use", "specify", "set",
      "the",    "a",       "an",   "of",    "for", "to"};
  // One word that is neither filler nor part of the name is enough to clear the help: in "Warn
  // about foo in loops." that is "in". A description without any words counts as a restatement.
  for (const std::string &word : words_of(help))
    if (!filler.contains(word) && std::find(name.begin(), name.end(), word) == name.end())
      return false;
  return true;
}

TEST(OptionTable, HelpSaysWhatTheOptionDoes) {
  // Tries the helper on known cases first, so the loop over the table does not pass just because
  // the helper answers false to everything.
  EXPECT_TRUE(help_restates_name("--param=asan-globals=", "Asan globals."));
  EXPECT_TRUE(help_restates_name("-fchar8_t", "Enable char8 t."));
  EXPECT_TRUE(help_restates_name("-Wfoo", "Warn about foo."));
  EXPECT_FALSE(help_restates_name("-Wfoo", "Warn about foo in loops."));
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const char *help = option_table[i].help;
    // Options without help are skipped; their number is pinned in MessagesAndHelp.
    if (help)
      EXPECT_FALSE(help_restates_name(option_table[i].option_text, help))
          << option_table[i].option_text << ": " << help;
  }
}

TEST(OptionTable, BackChainsLinkTheLongestJoinedPrefix) {
  EXPECT_EQ(row("-gno-pubnames").back_chain, code_of("-gno-"));
  EXPECT_EQ(row("-gno-").back_chain, code_of("-g"));
  EXPECT_EQ(row("-g").back_chain, OPTION_COUNT);
  EXPECT_EQ(row("-fdump-passes").back_chain, code_of("-fdump-"));
  EXPECT_EQ(row("-fdump-").back_chain, OPTION_COUNT);
  EXPECT_EQ(row("-Wall").back_chain, OPTION_COUNT);
  // Every row against a direct search of all shorter joined texts; no chain
  // is longer than two links.
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const std::string text = option_table[i].option_text;
    // Stays OPTION_COUNT when no shorter joined option is a prefix, the value that ends a chain.
    unsigned expected = OPTION_COUNT;
    size_t best = 0;
    for (unsigned j = 0; j < OPTION_COUNT; j++) {
      const char *other = option_table[j].option_text;
      size_t len = std::strlen(other);
      // Only strictly shorter joined texts count, and a longer match replaces a shorter one. For
      // "-gno-pubnames" both "-g" with 2 characters and "-gno-" with 5 fit, and "-gno-" wins
      // whichever is met first.
      if (j != i && (option_table[j].flags & OPTION_JOINED) && len < text.size() && len > best &&
          text.compare(0, len, other) == 0) {
        expected = j;
        best = len;
      }
    }
    ASSERT_EQ(option_table[i].back_chain, expected) << text;
    // A prefix sorts before any longer text, so the rows on this chain were already verified in
    // earlier rounds and the walk ends. "-gno-pubnames" to "-gno-" to "-g" makes two links.
    unsigned links = 0;
    for (unsigned at = option_table[i].back_chain; at != OPTION_COUNT;
         at = option_table[at].back_chain)
      links++;
    EXPECT_LE(links, 2u) << text;
  }
}

TEST(OptionTable, GnoIsAPrefixOnlyRow) {
  const option_descriptor &r = row("-gno-");
  // The mask picks the bits that say who accepts the option and how it is classed. Only JOINED and
  // UNDOCUMENTED may be left: the row belongs to no language, driver, target or common class and
  // serves as a link in the chain from "-gno-pubnames" to "-g".
  EXPECT_EQ(r.flags &
                (OPTION_LANGUAGES | OPTION_DRIVER | OPTION_TARGET | OPTION_COMMON | OPTION_JOINED |
                 OPTION_UNDOCUMENTED | OPTION_PARAMS | OPTION_WARNING | OPTION_OPTIMIZATION),
            OPTION_JOINED | OPTION_UNDOCUMENTED);
}

TEST(OptionTable, Aliases) {
  size_t plain = 0, with_argument = 0, ignored = 0, removed = 0;
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const option_descriptor &r = option_table[i];
    // Ignored and removed rows are sorted out first, because their pseudo-codes lie above
    // OPTION_COUNT and would fail the range check of the last branch.
    if (r.alias_target == SPECIAL_IGNORE) {
      ignored++;
      EXPECT_EQ(r.alias_argument, nullptr);
    } else if (r.alias_target == SPECIAL_REMOVED) {
      removed++;
    } else if (r.alias_target != OPTION_COUNT) {
      ASSERT_LT(r.alias_target, OPTION_COUNT) << r.option_text;
      // An alias leads straight to a real option and never to another alias, so following it takes
      // one step.
      EXPECT_EQ(option_table[r.alias_target].alias_target, OPTION_COUNT) << r.option_text;
      // An alias has no variable of its own; a value can only be stored through its target.
      EXPECT_EQ(r.variable_offset, NO_VARIABLE_OFFSET) << r.option_text;
      (r.alias_argument ? with_argument : plain)++;
    }
  }
  EXPECT_EQ(plain, 168u);
  EXPECT_EQ(with_argument, 44u);
  EXPECT_EQ(ignored, 52u);
  EXPECT_EQ(removed, 57u);

  // A null target means that the option must not be a row at all. Null for an argument means there
  // is none, which EXPECT_STREQ keeps apart from an empty text.
  const struct {
    const char *option, *target, *positive, *negative;
  } cases[] = {
      {"-fdiagnostics-color", "-fdiagnostics-color=", "always", "never"},
      {"-Wformat", "-Wformat=", "1", "0"},
      {"-Wno-vla-larger-than", "-Wvla-larger-than=", "18446744073709551615EiB", "none"},
      {"-fcf-protection", "-fcf-protection=", "full", nullptr},
      {"-Werror-implicit-function-declaration", "-Werror=", "implicit-function-declaration",
       nullptr},
      {"--include-barrier", "-I", "-", nullptr},
      {"-pedantic", "-Wpedantic", nullptr, nullptr},
      {"--std", nullptr, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    bool exists = false;
    // A direct scan, since code_of() reports a test failure for a text it does not find, and here
    // not finding it can be the right result.
    for (unsigned i = 0; i < OPTION_COUNT; i++)
      exists |= std::strcmp(option_table[i].option_text, c.option) == 0;
    if (!c.target) {
      EXPECT_FALSE(exists) << c.option; // long forms come from prefix remapping
      continue;
    }
    const option_descriptor &r = row(c.option);
    EXPECT_EQ(r.alias_target, code_of(c.target)) << c.option;
    EXPECT_STREQ(r.alias_argument, c.positive) << c.option;
    EXPECT_STREQ(r.negative_alias_argument, c.negative) << c.option;
  }
  // The pairs checked here do not show negation: this alias stands for the opposite of its target,
  // -fpcc-struct-return.
  EXPECT_TRUE(row("-freg-struct-return").negative_alias);
  EXPECT_EQ(row("-freg-struct-return").alias_target, code_of("-fpcc-struct-return"));
  EXPECT_EQ(row("-Whsa").alias_target, SPECIAL_IGNORE);
  EXPECT_EQ(row("-fmudflap").alias_target, SPECIAL_REMOVED);
  EXPECT_TRUE(row("-fdiagnostics-color=").reject_negative);
}

TEST(OptionTable, NegativeIndexRingsAndSelfCancelling) {
  // negative_index is -1 for an option that cancels nothing, its own number for one that cancels
  // only earlier uses of itself, and another row's number for a member of a ring.
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned i) {
              return r.negative_index == static_cast<int32_t>(i);
            }),
            1291u);
  // The six rings below have 2, 2, 4, 2, 3 and 4 members, 17 in all. The eighteenth row is
  // "-cpp=", which points into a ring without being part of it.
  EXPECT_EQ(count_rows([](const option_descriptor &r, unsigned i) {
              return r.negative_index >= 0 && r.negative_index != static_cast<int32_t>(i);
            }),
            18u);
  const std::vector<std::vector<const char *>> rings = {
      {"-Qn", "-Qy"},
      {"-cpp", "-nocpp"},
      {"-fPIC", "-fPIE", "-fpic", "-fpie"},
      {"-fuse-ld=xob", "-fuse-ld=pewter"},
      {"-gzeb-pubnames", "-gno-pubnames", "-gpubnames"},
      {"-shared", "-static-pie", "-pie", "-no-pie"}};
  for (const auto &ring : rings)
    for (size_t i = 0; i < ring.size(); i++)
      EXPECT_EQ(row(ring[i]).negative_index,
                static_cast<int32_t>(code_of(ring[(i + 1) % ring.size()])))
          << ring[i];
  // "-cpp=" leads to "-nocpp", but the ring of "-cpp" and "-nocpp" does not lead back to it.
  EXPECT_EQ(row("-cpp=").negative_index, static_cast<int32_t>(code_of("-nocpp")));
  EXPECT_EQ(row("-Wall").negative_index, static_cast<int32_t>(code_of("-Wall")));
  EXPECT_EQ(row("-march=").negative_index, static_cast<int32_t>(code_of("-march=")));
  EXPECT_EQ(row("-o").negative_index, -1);
}

TEST(OptionTable, VariablesAndKinds) {
  // One counter per kind. The totals expected below add up to 2396, the number of rows, so a row
  // that changes its kind alters two of them.
  size_t kinds[8] = {};
  size_t without = 0, ranged = 0;
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const option_descriptor &r = option_table[i];
    // Must stop the test before the kind is used as an index into the eight counters.
    ASSERT_LT(r.variable_kind, 8u);
    kinds[r.variable_kind]++;
    without += r.variable_offset == NO_VARIABLE_OFFSET;
    // -1 for both ends means that no range was given.
    if (r.range_min == -1 && r.range_max == -1)
      continue;
    ranged++;
    // The generator refuses a range on any other kind of argument, and the table must agree.
    EXPECT_TRUE(r.unsigned_integer || r.wide_variable) << r.option_text;
    EXPECT_LE(r.range_min, r.range_max) << r.option_text;
  }
  EXPECT_EQ(without, 769u);
  EXPECT_EQ(ranged, 155u);
  EXPECT_EQ(kinds[VAR_EQUAL], 118u);
  EXPECT_EQ(kinds[VAR_BIT_CLEAR], 1u);
  EXPECT_EQ(kinds[VAR_BIT_SET], 3u);
  EXPECT_EQ(kinds[VAR_SIZE], 6u);
  EXPECT_EQ(kinds[VAR_ENUM], 85u);
  EXPECT_EQ(kinds[VAR_DEFERRED], 21u);
  EXPECT_EQ(kinds[VAR_INTEGER], 1877u);
  // Every argument-taking row that is neither unsigned, enumerated, a size
  // nor deferred reads its argument as text, with or without a variable.
  EXPECT_EQ(kinds[VAR_STRING], 285u);
  size_t text_rows_without_variable = 0;
  for (unsigned i = 0; i < OPTION_COUNT; i++) {
    const option_descriptor &r = option_table[i];
    bool takes_argument = r.flags & (OPTION_JOINED | OPTION_SEPARATE);
    // An option without an argument has no text to store, so it must not be of the string kind.
    if (!takes_argument)
      EXPECT_NE(r.variable_kind, VAR_STRING) << r.option_text;
    else if (!r.unsigned_integer && r.variable_kind != VAR_ENUM && r.variable_kind != VAR_SIZE &&
             r.variable_kind != VAR_DEFERRED)
      EXPECT_EQ(r.variable_kind, VAR_STRING) << r.option_text;
    text_rows_without_variable +=
        r.variable_kind == VAR_STRING && r.variable_offset == NO_VARIABLE_OFFSET;
  }
  EXPECT_EQ(text_rows_without_variable, 88u);
  for (const char *text : {"-D", "-O", "-g", "-Werror=", "-fsanitize=", "--output="})
    EXPECT_EQ(row(text).variable_kind, VAR_STRING) << text;

  // Both options write the same variable and differ only in the value, 1 or 2, so the later one on
  // a command line replaces the earlier.
  EXPECT_EQ(row("-fpic").variable_offset, row("-fPIC").variable_offset);
  EXPECT_EQ(row("-fpic").variable_value, 1);
  EXPECT_EQ(row("-fPIC").variable_value, 2);
  EXPECT_EQ(row("-mbig-endian").variable_offset, row("-mlittle-endian").variable_offset);
  // The two endian options share one variable, and this one clears its bit instead of setting it.
  // It is the single VAR_BIT_CLEAR row counted above.
  EXPECT_EQ(row("-mlittle-endian").variable_kind, VAR_BIT_CLEAR);
  EXPECT_EQ(row("-mstrict-align").variable_value, 4);
  EXPECT_EQ(row("-fdump-").variable_offset, row("-fplugin=").variable_offset);
  EXPECT_EQ(row("-Wstack-usage=").variable_kind, VAR_SIZE);
  EXPECT_EQ(row("-Warray-bounds=").range_min, 0);
  EXPECT_EQ(row("-Warray-bounds=").range_max, 2);
  EXPECT_EQ(row("--param=align-threshold=").range_max, 65536);
  // In enumeration rows this number selects the list form: 1 for values from exclusive sets, 2 for
  // OR-ed bits, as the tests of the enumerations check.
  EXPECT_EQ(row("-fcf-protection=").variable_value, 1);
  EXPECT_EQ(row("-fsanitize-coverage=").variable_value, 2);
}

TEST(OptionTable, DefaultValues) {
  // Reads an option's default straight from default_option_values by the offset in its row. Only
  // for options whose variable is an int: the size is fixed here, and a wider or pointer variable
  // would be read in part.
  auto field = [](const char *option) {
    const option_descriptor &r = row(option);
    EXPECT_NE(r.variable_offset, NO_VARIABLE_OFFSET) << option;
    int value;
    // The offset counts bytes, so the address is computed on a char pointer; memcpy then reads the
    // int without assuming its type or alignment.
    std::memcpy(&value, reinterpret_cast<const char *>(&default_option_values) + r.variable_offset,
                sizeof value);
    return value;
  };
  EXPECT_EQ(field("-fdiagnostics-color="), 0);
  EXPECT_EQ(field("-fdiagnostics-urls="), 2);
  EXPECT_EQ(field("-fdiagnostics-text-art-charset="), 3);
  EXPECT_EQ(field("-fdiagnostics-path-format="), 2);
  EXPECT_EQ(field("-fdiagnostics-minimum-margin-width="), 6);
  EXPECT_EQ(field("-fdiagnostics-show-caret"), 1);
  EXPECT_EQ(field("-gdwarf-"), 5);
  EXPECT_EQ(field("-fchecking="), 2);
  // -1 differs from the 1 and 2 that -fpic and -fPIC store, so an untouched variable can be told
  // from either.
  EXPECT_EQ(field("-fPIC"), -1);
  EXPECT_EQ(field("-fsized-deallocation"), -1);
  EXPECT_EQ(field("-Wall"), 0);
}

TEST(OptionTable, LanguageNames) {
  const char *const expected[] = {"Ada",      "DezURED", "RarUdi",  "Algol68", "C",   "C++",
                                  "Cobol",    "D",       "Fortran", "Go",      "LTO", "LTOView",
                                  "Modula-2", "ObjC",    "ObjC++",  "Rust"};
  for (size_t i = 0; i < LANGUAGE_COUNT; i++)
    EXPECT_STREQ(language_names[i], expected[i]);
  // The array has one entry more than there are languages, a null that ends it.
  EXPECT_EQ(language_names[LANGUAGE_COUNT], nullptr);
  // A language's bit is 1 shifted by its place in the name list: C has index 4 and so 0x10, D
  // index 7 and 0x80, Fortran index 8 and 0x100. Moving a name in the list changes the masks.
  EXPECT_EQ(LANG_C, 0x10u);
  EXPECT_EQ(LANG_D, 0x80u);
  EXPECT_EQ(LANG_FORTRAN, 0x100u);
  EXPECT_EQ(LANG_ALGOL68, 0x8u);
  EXPECT_EQ(row("-Wline-truncation").flags & OPTION_LANGUAGES, LANG_FORTRAN);
}

// Runs the probe program on one option and returns what it printed on standard output. The text
// goes between single quotes, so it must not contain one itself. STATUS receives the raw wait
// status from pclose, not the exit code; it is meant for comparison with 0 only.
std::string probe(const char *text, int *status) {
  std::string command = std::string(WOX_PROBE_PATH) + " option '" + text + "'";
  FILE *pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
    out.append(buf, n);
  *status = pclose(pipe);
  return out;
}

TEST(OptionProbe, PrintsTheRow) {
  int status;
  std::string out = probe("-fdiagnostics-color=", &status);
  EXPECT_EQ(status, 0);
  char expected[2048];
  // The code and the variable offset come from the table, as they shift whenever options are
  // added. Everything else is literal, including the order of the lines. The help is printed with
  // its tab escaped, hence the doubled backslash.
  std::snprintf(expected, sizeof expected,
                "code: %u\n"
                "text: \"-fdiagnostics-color=\"\n"
                "flags: 0x00680000 driver common joined\n"
                "languages: -\n"
                "switches: reject_negative\n"
                "alias: none\n"
                "alias_argument: null\n"
                "negative_alias_argument: null\n"
                "back_chain: none\n"
                "negative_index: none\n"
                "variable: offset %u\n"
                "kind: VAR_ENUM\n"
                "value: 0\n"
                "enum: 16\n"
                "range: none\n"
                "missing: null\n"
                "warning: null\n"
                "help: \"-fdiagnostics-color=[never|always|auto]\\tColorize diagnostics.\"\n",
                code_of("-fdiagnostics-color="), row("-fdiagnostics-color=").variable_offset);
  EXPECT_EQ(out, expected);

  // Links to other rows are printed as option texts, not as numbers: the row's back chain appears
  // as "-gno-".
  out = probe("-gno-pubnames", &status);
  EXPECT_NE(out.find("back_chain: -gno-\n"), std::string::npos) << out;
  EXPECT_NE(out.find("negative_index: -gpubnames\n"), std::string::npos) << out;

  out = probe("-Wformat", &status);
  EXPECT_NE(out.find("alias: -Wformat=\nalias_argument: \"1\"\nnegative_alias_argument: \"0\"\n"),
            std::string::npos)
      << out;
}

TEST(OptionProbe, UnknownOption) {
  int status;
  EXPECT_EQ(probe("-no-such-option", &status), "unknown\n");
  // Any nonzero status will do; the wait status would not equal the exit code anyway.
  EXPECT_NE(status, 0);
}

} // namespace
