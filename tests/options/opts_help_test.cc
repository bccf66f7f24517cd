// Help output over fixture rows, byte for byte, at 80 and 29 columns.
#include "global-context-ready.h"

#include "opts-help.h"
#include "opts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The index that means "no such row" in a row's alias_target and back_chain; every real fixture
// index is smaller.
constexpr uint32_t no_row = OPTION_COUNT;

// Starts from a zeroed row and then sets the fields whose "absent" value is not zero, such as the
// range of -1 to -1, which prints no "<min,max>". A tab in help splits it: the part before
// replaces option_text in the left column, the part after is the description. Both pointers are
// stored as they are, so the strings must outlive the row.
option_descriptor fixture_row(const char *text, const char *help, uint32_t flags) {
  option_descriptor row{};
  row.option_text = text;
  row.help = help;
  row.alias_target = no_row;
  row.back_chain = no_row;
  row.negative_index = -1;
  row.flags = flags;
  row.variable_offset = NO_VARIABLE_OFFSET;
  row.range_min = -1;
  row.range_max = -1;
  return row;
}

// The entry with a null name ends the list, as the arrays carry no count.
const enum_value fixture_values[] = {
    {"alpha", 0, 0}, {"beta", 1, 0}, {"gamma-delta", 2, 0}, {"epsilon", 3, 0}, {nullptr, 0, 0}};

// Shared by the whole program run, so a test that changes it has to put 0 back.
int fixture_enum_value;
int get_fixture_enum(const void *variable) {
  return *static_cast<const int *>(variable);
}

// Only the first entry has a heading. The second repeats the same values with a null heading, and
// the expected texts list the values just once.
const enum_descriptor fixture_enums[] = {
    {"Known fixture values (for -fpick=):", nullptr, fixture_values, sizeof(int), nullptr,
     get_fixture_enum},
    {nullptr, nullptr, fixture_values, sizeof(int), nullptr, get_fixture_enum}};

// Each enumerator is both the index into fixture_table::rows and the code handed to the two
// callbacks below. Rows are printed in this order, so moving one changes the expected texts.
enum : size_t {
  ROW_ONE,
  ROW_TWO,
  ROW_THREE,
  ROW_DRIVER,
  ROW_ALIAS,
  ROW_UNDOC,
  ROW_WARN,
  ROW_PARAM,
  ROW_PICK,
  ROW_C_ONLY,
  ROW_COUNT
};

// The variables of the fixture rows live outside any record.
int fixture_two = 12;
const char *fixture_c_only = "text";

// Gives the address of the value, which for ROW_C_ONLY is the address of a pointer. Null means the
// row has no variable: --param=fixture-limit= then shows an empty state.
const void *fixture_variable(size_t code, const option_values *) {
  switch (code) {
  case ROW_TWO:
    return &fixture_two;
  case ROW_PICK:
    return &fixture_enum_value;
  case ROW_C_ONLY:
    return &fixture_c_only;
  default:
    return nullptr;
  }
}

// Returns 1 for on, 0 for off and -1 for a row with no on/off state, which gives "[enabled]" for
// -fone and "[disabled]" for -fthree.
int fixture_enabled(size_t code, unsigned, const option_values *) {
  return code == ROW_ONE ? 1 : code == ROW_THREE ? 0 : -1;
}

// The view refers to the rows of this same object, so a copy would still refer to the rows of its
// source.
struct fixture_table {
  option_descriptor rows[ROW_COUNT];
  help_table_view view;

  fixture_table() {
    rows[ROW_ONE] = fixture_row("-fone", "Do the first thing.", OPTION_COMMON);
    rows[ROW_TWO] = fixture_row("-ftwo=",
                                "-ftwo=<n>\tSet the second thing to a number that needs more "
                                "words than one line of help can hold, at any width.",
                                OPTION_COMMON | OPTION_JOINED);
    rows[ROW_THREE] = fixture_row("-fthree", "Break foo-bar/baz and a verylongunbreakableword.",
                                  OPTION_COMMON | OPTION_OPTIMIZATION);
    // Lacks OPTION_COMMON, so the listings of the common class must leave it out.
    rows[ROW_DRIVER] = fixture_row("-fdriver-only", "Never listed.", OPTION_DRIVER);
    // With no help of its own, an alias gets a text built from its target: "Same as -fone."
    rows[ROW_ALIAS] = fixture_row("-falias-of-one", nullptr, OPTION_COMMON);
    rows[ROW_ALIAS].alias_target = ROW_ONE;
    rows[ROW_UNDOC] = fixture_row("-fundocumented", nullptr, OPTION_COMMON | OPTION_UNDOCUMENTED);
    rows[ROW_WARN] = fixture_row("-Wfour", "Warn about four.", OPTION_COMMON | OPTION_WARNING);
    // Any message here adds "Uses of this option are diagnosed." to the help; the message itself
    // is not printed.
    rows[ROW_WARN].warning_message = "%qs is deprecated";
    rows[ROW_PARAM] = fixture_row("--param=fixture-limit=", "Limit of the fixture.",
                                  OPTION_COMMON | OPTION_PARAMS | OPTION_JOINED);
    // The range is appended to the name, giving "--param=fixture-limit=<0,10>". That is 28
    // characters in a field of 27, so this row's description starts one column later than the
    // others.
    rows[ROW_PARAM].range_min = 0;
    rows[ROW_PARAM].range_max = 10;
    rows[ROW_PICK] =
        fixture_row("-fpick=", "-fpick=[alpha|beta]\tPick one.", OPTION_COMMON | OPTION_JOINED);
    rows[ROW_PICK].variable_kind = VAR_ENUM;
    // Index 0 ties the row to the first enumeration, whose values are then listed after the
    // options.
    rows[ROW_PICK].enum_index = 0;
    rows[ROW_C_ONLY] = fixture_row("-fc-only=", "-fc-only=<text>\tFor C.", LANG_C | OPTION_JOINED);
    rows[ROW_C_ONLY].variable_kind = VAR_STRING;
    view = {rows, ROW_COUNT, fixture_enums, 2, fixture_variable, fixture_enabled};
  }
};

// Every test gets its own table and options, while help_table is a global that must point at this
// table only while the test runs. The record of rows already shown is kept in opts_, so calls
// within one test affect each other.
class HelpOutput : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(global_context_ready());
    init_options_struct(&opts_, nullptr);
    // Selects descriptions; with 0 the listing shows the current state of each option instead.
    opts_.opt_quiet = 1;
    help_table = &table_.view;
  }
  void TearDown() override {
    // Put back before table_ is destroyed, so that the global does not keep pointing into a dead
    // fixture.
    help_table = &option_table_help_view;
    std::free(opts_.help_printed_flags);
    std::free(opts_.help_enum_states);
  }

  // Returns what one call prints to stdout. Captures cannot nest, so it must not be called while
  // another is open.
  std::string specific(unsigned include, unsigned exclude, unsigned any, int columns) {
    opts_.help_columns = columns;
    testing::internal::CaptureStdout();
    print_specific_help(include, exclude, any, &opts_, LANG_C);
    return testing::internal::GetCapturedStdout();
  }

  fixture_table table_;
  option_values opts_;
};

// Descriptions start at column 30. The first line of -ftwo= ends at column 78, and " words" would
// take it to 84, past 80, so it wraps there.
const char *const common_at_80 =
    "The following options are language-independent:\n"
    "  -fone                       Do the first thing.\n"
    "  -ftwo=<n>                   Set the second thing to a number that needs more\n"
    "                              words than one line of help can hold, at any\n"
    "                              width.\n"
    "  -fthree                     Break foo-bar/baz and a verylongunbreakableword.\n"
    "  -falias-of-one              Same as -fone.\n"
    "  -fundocumented              This option lacks documentation.\n"
    "  -Wfour                      Warn about four.  Uses of this option are\n"
    "                              diagnosed.\n"
    "  --param=fixture-limit=<0,10> Limit of the fixture.\n"
    "  -fpick=[alpha|beta]         Pick one.\n"
    "\n"
    "  Known fixture values (for -fpick=):\n"
    "    alpha beta gamma-delta epsilon\n"
    "\n";

TEST_F(HelpOutput, CommonClassAt80Columns) {
  EXPECT_EQ(specific(OPTION_COMMON, 0, 0, 80), common_at_80);
  // Everything was shown once; the enumeration too.
  EXPECT_EQ(specific(OPTION_COMMON, 0, 0, 80),
            "The following options are language-independent:\n"
            " All options with the desired characteristics have already been displayed\n\n");
}

// Below 30 columns a continuation line has no room and carries one word; a
// word breaks after a hyphen or slash that follows a letter.
TEST_F(HelpOutput, CommonClassAt29Columns) {
  // A line break and 30 spaces, the indent of a continuation line; at 29 columns that indent alone
  // is wider than the line.
  const char *column = "\n                              ";
  auto lines = [&](std::initializer_list<const char *> words) {
    std::string out;
    for (const char *word : words)
      out += (out.empty() ? "" : column) + std::string(word);
    return out + "\n";
  };
  // The values wrap by their own indent of 4: "alpha beta gamma-delta" ends at column 26, and "
  // epsilon" would reach 34, past 29.
  const std::string expected =
      "The following options are language-independent:\n"
      "  -fone                       " +
      lines({"Do", "the", "first", "thing."}) + "  -ftwo=<n>                   " +
      lines({"Set",  "the",   "second", "thing", "to",   "a",   "number",
             "that", "needs", "more",   "words", "than", "one", "line",
             "of",   "help",  "can",    "hold,", "at",   "any", "width."}) +
      "  -fthree                     " +
      lines({"Break", "foo-", "bar/", "baz", "and", "a", "verylongunbreakableword."}) +
      "  -falias-of-one              " + lines({"Same", "as", "-fone."}) +
      "  -fundocumented              " + lines({"This", "option", "lacks", "documentation."}) +
      "  -Wfour                      " +
      lines({"Warn", "about", "four.", "Uses", "of", "this", "option", "are", "diagnosed."}) +
      "  --param=fixture-limit=<0,10> " + lines({"Limit", "of", "the", "fixture."}) +
      "  -fpick=[alpha|beta]         " + lines({"Pick", "one."}) +
      "\n"
      "  Known fixture values (for -fpick=):\n"
      "    alpha beta gamma-delta\n"
      "    epsilon\n"
      "\n";
  EXPECT_EQ(specific(OPTION_COMMON, 0, 0, 29), expected);
}

// The exclude bits drop -fundocumented and -Wfour. The alias row is missing too, though no exclude
// bit covers it: the state listing leaves it out.
TEST_F(HelpOutput, StatesInsteadOfHelp) {
  opts_.opt_quiet = 0;
  // Read back through get_fixture_enum, 2 matches the entry "gamma-delta", so the name is printed
  // and not the number.
  fixture_enum_value = 2;
  EXPECT_EQ(specific(OPTION_COMMON, OPTION_UNDOCUMENTED | OPTION_WARNING, 0, 80),
            "The following options are language-independent:\n"
            "  -fone                       \t\t[enabled]\n"
            "  -ftwo=<n>                   \t\t12\n"
            "  -fthree                     \t\t[disabled]\n"
            "  --param=fixture-limit=<0,10> \t\t\n"
            "  -fpick=[alpha|beta]         \t\tgamma-delta\n"
            "\n"
            "  Known fixture values (for -fpick=):\n"
            "    alpha beta gamma-delta epsilon\n"
            "\n");
  fixture_enum_value = 0;
}

TEST_F(HelpOutput, LanguagesAndEmptySelections) {
  opts_.opt_quiet = 0;
  opts_.help_columns = 80;
  testing::internal::CaptureStdout();
  // The row belongs to C while the active language is C++, so the listing says where it is
  // available instead of giving its value.
  print_option_list(LANG_C, 0, 0, 80, &opts_, LANG_CXX);
  print_option_list(LANG_ADA, 0, 0, 80, &opts_, LANG_CXX);
  // A row must carry all the include bits. -fundocumented has the first but not the second, so
  // nothing matches and the general message appears.
  print_option_list(OPTION_UNDOCUMENTED | OPTION_SEPARATE, 0, 0, 80, &opts_, LANG_C);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  -fc-only=<text>             \t\t[available in C]\n"
            "\n"
            " None found.  Use --help=Ada to show *all* the options supported by the Ada "
            "front-end.\n"
            "\n"
            " No options with the desired characteristics were found\n"
            "\n");
}

// Compares only the first line, because the rows under a heading depend on what earlier cases have
// already shown.
TEST_F(HelpOutput, Headings) {
  const struct {
    unsigned include, exclude, any;
    const char *heading;
  } cases[] = {
      {LANG_C, OPTION_LANGUAGES & ~LANG_C, 0,
       "The following options are specific to just the language C:\n"},
      {LANG_C, 0, 0, "The following options are supported by the language C:\n"},
      // A later bit overrides an earlier heading.
      {OPTION_WARNING | OPTION_OPTIMIZATION, 0, 0,
       "The following options control optimizations:\n"},
      {OPTION_TARGET, 0, 0, "The following options are target specific:\n"},
      {OPTION_PARAMS, 0, 0, "The following options control parameters:\n"},
      {OPTION_UNDOCUMENTED, 0, 0, "The following options are not documented:\n"},
      {OPTION_SEPARATE, 0, 0, "The following options take separate arguments:\n"},
      {OPTION_JOINED, 0, 0, "The following options take joined arguments:\n"},
      {0, 0, OPTION_LANGUAGES, "The following options are language-related:\n"},
      {0, 0, OPTION_COMMON, "The following options are language-independent:\n"},
  };
  for (const auto &c : cases) {
    std::string out = specific(c.include, c.exclude, c.any, 80);
    // Without a newline, find gives npos and npos + 1 wraps to 0, so the comparison is made with
    // an empty string and fails.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.heading) << c.include;
  }
  // The statement runs in a child process, so the capture it opens does not stay open in this one.
  EXPECT_DEATH(specific(OPTION_DRIVER, 0, 0, 80),
               "unrecognized 'include_flags 0x80000' passed to 'print_specific_help'");
}

// Texts built for an entry: alias arguments, and the cut at 255 bytes.
TEST_F(HelpOutput, BuiltTexts) {
  // 240 bytes of help plus the 15 of "  Uses of this " make exactly 255, so the rest of the
  // sentence is cut. Static storage keeps the text alive for the row that points to it.
  static const std::string long_help(240, 'h');
  option_descriptor rows[3] = {
      fixture_row("-ftarget=", "-ftarget=<x>\tTarget.", OPTION_COMMON | OPTION_JOINED),
      fixture_row("-fshort", nullptr, OPTION_COMMON),
      fixture_row("-flong", long_help.c_str(), OPTION_COMMON)};
  // An index into this local array, not a ROW_ code. The alias text joins the target's option_text
  // with the argument: "-ftarget=" and "on".
  rows[1].alias_target = 0;
  rows[1].alias_argument = "on";
  rows[1].negative_alias_argument = "off";
  rows[2].warning_message = "%qs is deprecated";
  const help_table_view view = {rows, 3, fixture_enums, 0, fixture_variable, fixture_enabled};
  help_table = &view;
  // Wide enough that 30 columns of indent and 255 bytes of text fit on one line, so wrapping
  // cannot hide the cut.
  opts_.help_columns = 300;
  testing::internal::CaptureStdout();
  print_option_list(OPTION_COMMON, 0, 0, 300, &opts_, LANG_C);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  -ftarget=<x>                Target.\n"
            "  -fshort                     Same as -ftarget=on (or, in negated form, "
            "-ftarget=off).\n"
            "  -flong                      " +
                long_help + "  Uses of this \n\n");
}

// --help: each language alone, all languages, then the classes; the
// undocumented rows only with -v or -Wextra.
TEST_F(HelpOutput, FullHelpOrder) {
  opts_.help_columns = 80;
  testing::internal::CaptureStdout();
  print_full_help(&opts_, LANG_C);
  const std::string out = testing::internal::GetCapturedStdout();
  std::string headings;
  // Collects the headings in order of appearance. "The following options " is 22 characters long,
  // so each piece runs from there to the end of its line, for example "are target specific:".
  for (size_t at = 0; (at = out.find("The following", at)) != std::string::npos; at++)
    headings += out.substr(at + 22, out.find('\n', at) - at - 22) + "|";
  std::string expected;
  // Built from language_names, so the expected order follows that table.
  for (unsigned l = 0; l < LANGUAGE_COUNT; l++)
    expected += std::string("are specific to just the language ") + language_names[l] + ":|";
  expected += "are language-related:|control parameters:|control compiler warning messages:|"
              "control optimizations:|are target specific:|are language-independent:|";
  EXPECT_EQ(headings, expected);
  EXPECT_EQ(out.find("-fundocumented"), std::string::npos);
  EXPECT_NE(out.find("  -fc-only=<text>             For C.\n"), std::string::npos);

  // Drops the record of shown rows so that the second run starts afresh. The pointer must be
  // cleared as well, since TearDown frees it again.
  std::free(opts_.help_printed_flags);
  opts_.help_printed_flags = nullptr;
  opts_.opt_v = 1;
  testing::internal::CaptureStdout();
  print_full_help(&opts_, LANG_C);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("-fundocumented"), std::string::npos);
}

TEST_F(HelpOutput, ClassArguments) {
  opts_.help_columns = 80;
  testing::internal::CaptureStdout();
  // A lower-case name selects the language C. Its heading says "supported by", the wording used
  // when the other languages are not excluded.
  print_help_for_classes(&opts_, LANG_C, "c");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "The following options are supported by the language C:\n"
            "  -fc-only=<text>             For C.\n"
            "\n");
  testing::internal::CaptureStdout();
  // Neither a class name combined with the driver mask nor an empty argument prints anything to
  // stdout, not even a heading.
  print_help_for_classes(&opts_, OPTION_DRIVER, "common");
  print_help_for_classes(&opts_, LANG_C, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
