// Tests of the options record, its defaults, the level tables and option
// handling in the process.
#include "common/config/aarch64/aarch64-option-handler.h"
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "hooks.h"
#include "option-rows.h"
#include "opts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the variable behind an option out of any record, be it the defaults, the options or the
// set marks, so tests can name options and not fields. Eight bytes are read for wide and size rows
// and four for the others; a four-byte -1 is still -1 after widening. It suits only rows with a
// number: strings, bits, deferred options and rows without a variable need other checks.
int64_t field_value(const option_values &record, const char *option) {
  size_t code = code_of(option);
  const option_descriptor &row = option_table[code];
  const void *address = option_variable_address(code, &record);
  EXPECT_NE(address, nullptr) << option;
  if (row.wide_variable || row.variable_kind == VAR_SIZE) {
    int64_t value;
    std::memcpy(&value, address, sizeof value);
    return value;
  }
  int value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

class OptsRecord : public ::testing::Test {
protected:
  // The obstack is shared by the whole process and must exist before init_options_struct runs. A
  // chunk size of zero means nobody has set it up yet, so it is initialised once even if another
  // test came first.
  static void SetUpTestSuite() {
    if (opts_obstack.chunk_size == 0)
      init_option_obstack();
  }
  // Each test starts from default options and a cleared set record, so marks left by one test
  // cannot reach the next.
  void SetUp() override { init_options_struct(&opts_, &set_); }

  option_values opts_;
  option_values set_;
};

TEST_F(OptsRecord, TellingInitialValues) {
  // These are read from the static defaults and not from opts_, so they show the values before
  // init_options_struct applies what the target wants.
  const struct {
    const char *option;
    int64_t value;
  } cases[] = {
      {"-fdiagnostics-color=", 0},
      {"-fdiagnostics-urls=", 2},
      {"-fdiagnostics-text-art-charset=", 3},
      {"-fdiagnostics-path-format=", 2},
      {"-fdiagnostics-minimum-margin-width=", 6},
      {"-fdiagnostics-show-caret", 1},
      {"-fdiagnostics-show-labels", 1},
      {"-fdiagnostics-show-line-numbers", 1},
      {"-fdiagnostics-show-option", 1},
      {"-fdiagnostics-show-cwe", 1},
      {"-fdiagnostics-show-rules", 1},
      {"-fdiagnostics-show-event-links", 1},
      {"-fdiagnostics-show-highlight-colors", 1},
      {"-fdiagnostics-show-nesting", 1},
      {"-fdiagnostics-show-nesting-locations", 1},
      {"-fdiagnostics-json-formatting", 1},
      {"-fmax-errors=", 0},
      {"-gdwarf-", 5},
      {"-fchecking", 2},
      {"-fchecking=", 2},
      {"-fPIC", -1},
      {"-fPIE", -1},
      {"-fstack-protector", -1},
      {"-fsized-deallocation", -1},
      {"-fdelete-null-pointer-checks", -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(field_value(default_option_values, c.option), c.value) << c.option;
  EXPECT_EQ(default_option_values.sanitize_recover_mask, 0x43fff6e4u);
  EXPECT_EQ(default_option_values.sanitize_mask, 0u);
  EXPECT_EQ(default_option_values.optimize, 0);
  EXPECT_EQ(default_option_values.main_input_filename, nullptr);
}

TEST_F(OptsRecord, InitOptionsStructAppliesTheTargetDefaults) {
  option_values dirty;
  // A non-zero pattern in every byte makes the check below mean something: a byte that
  // init_options_struct failed to clear would still be 0x5a.
  std::memset(static_cast<void *>(&dirty), 0x5a, sizeof dirty);
  init_options_struct(&opts_, &dirty);
  for (size_t i = 0; i < sizeof dirty; i++)
    ASSERT_EQ(reinterpret_cast<const unsigned char *>(&dirty)[i], 0) << "byte " << i;
  EXPECT_EQ(opts_.flag_signed_char, 0);
  EXPECT_EQ(opts_.target_flags, 0);
  EXPECT_EQ(opts_.flag_unwind_tables, 0);
  EXPECT_EQ(opts_.flag_cx_method, 1);
  EXPECT_EQ(opts_.flag_diagnostics_urls, 2);
  // The set record is optional; with null the options themselves must come out the same.
  init_options_struct(&opts_, nullptr);
  EXPECT_EQ(opts_.flag_cx_method, 1);
}

TEST_F(OptsRecord, TargetEntriesAreFilledAtStartUp) {
  EXPECT_EQ(common_target_hooks.handle_option, &aarch64_target_handle_option);
  EXPECT_EQ(common_target_hooks.option_optimization_table, target_option_level_table);
  // The hook takes the decoded option as decoding gives it.
  decoded_option decoded;
  // The hook is called directly with a hand-made decoded option, without the general handling
  // around it, so the stored values can only come from the target's handler.
  generate_option(OPT_mcpu_, "cortex-a53", 1, OPTION_TARGET, &decoded);
  EXPECT_TRUE(common_target_hooks.handle_option(&opts_, &set_, &decoded));
  EXPECT_STREQ(opts_.aarch64_cpu, "cortex-a53");
  generate_option(OPT_mstrict_align, nullptr, 1, OPTION_TARGET, &decoded);
  EXPECT_TRUE(common_target_hooks.handle_option(&opts_, &set_, &decoded));
  // The row's variable_value is the bit the option owns in target_flags, so the test looks at that
  // bit alone and not at the whole word.
  EXPECT_NE(opts_.target_flags & int(option_table[OPT_mstrict_align].variable_value), 0);
}

TEST_F(OptsRecord, LevelTables) {
  ASSERT_EQ(SUITE_LEVEL_ROW_COUNT, 113u);
  // The row after the last counted one has level 0, which ends the table; real rows start at level
  // 1, so the two cannot be confused.
  EXPECT_EQ(suite_option_level_table[SUITE_LEVEL_ROW_COUNT].level, 0);
  int per_rule[12] = {};
  for (size_t i = 0; i < SUITE_LEVEL_ROW_COUNT; i++) {
    const default_option_row &row = suite_option_level_table[i];
    // Both limits are fatal checks because the level is used next as an index into per_rule, which
    // has slots 0 to 11.
    ASSERT_GE(row.level, 1);
    ASSERT_LE(row.level, 11);
    per_rule[row.level]++;
    EXPECT_EQ(row.argument, nullptr);
  }
  // Rows per rule, with the rule number as the index. The counts add up to the table's length: 30
  // + 13 + 39 + 10 + 18 + 3 = 113.
  const int expected[12] = {0, 0, 0, 30, 0, 13, 39, 10, 18, 0, 0, 3};
  for (int rule = 0; rule < 12; rule++)
    EXPECT_EQ(per_rule[rule], expected[rule]) << "rule " << rule;
  EXPECT_EQ(suite_option_level_table[0].option_index, code_of("-fbit-tests"));
  EXPECT_EQ(suite_option_level_table[SUITE_LEVEL_ROW_COUNT - 1].option_index,
            code_of("-fsemantic-interposition"));
  EXPECT_EQ(suite_option_level_table[SUITE_LEVEL_ROW_COUNT - 1].value, 0);

  // Rows are compared by position, so their order is part of the check. -fschedule-insns has two
  // rows, off under rule 1 and on under rule 8.
  const struct {
    int level;
    const char *option;
    int value;
  } target[] = {{3, "-fsection-anchors", 1}, {1, "-fomit-frame-pointer", 0},
                {3, "-fsched-pressure", 1},  {1, "-fschedule-insns", 0},
                {8, "-fschedule-insns", 1},  {6, "-free", 1},
                {6, "-mearly-ra=", 0},       {1, "-fasynchronous-unwind-tables", 1},
                {1, "-funwind-tables", 1},   {1, "--param=stack-clash-protection-guard-size=", 16}};
  // Fatal, because the loop below indexes the target table with the length of this list.
  ASSERT_EQ(TARGET_LEVEL_ROW_COUNT, std::size(target));
  for (size_t i = 0; i < std::size(target); i++) {
    EXPECT_EQ(target_option_level_table[i].level, target[i].level) << i;
    EXPECT_EQ(target_option_level_table[i].option_index, code_of(target[i].option)) << i;
    EXPECT_EQ(target_option_level_table[i].value, target[i].value) << i;
  }
  EXPECT_EQ(target_option_level_table[TARGET_LEVEL_ROW_COUNT].level, 0);
}

TEST_F(OptsRecord, SetOptionVariableByKind) {
  // stored is what the option's variable holds afterwards and mark what the set record holds in
  // the same place. Switches store the constant of their row: -fPIC on gives 2, off gives 0.
  // -funsigned-char off stores 1, the same as -fsigned-char on. The mark is 1 for most rows, but a
  // size row such as -Wstack-usage= puts the value itself there, 4096. The value is stored as
  // passed in, so -5 goes through although the argument text is empty.
  const struct {
    const char *option;
    int64_t value;
    const char *argument;
    int64_t stored;
    int64_t mark;
  } cases[] = {
      {"-fmax-errors=", 7, "7", 7, 1},
      {"-fmax-errors=", -5, "", -5, 1},
      {"-fconstexpr-ops-limit=", 3000000000, "3000000000", 3000000000, 1},
      {"-Wstack-usage=", 4096, "4KiB", 4096, 4096},
      {"-fpic", 1, nullptr, 1, 1},
      {"-fPIC", 1, nullptr, 2, 1},
      {"-fPIC", 0, nullptr, 0, 1},
      {"-fsigned-char", 0, nullptr, 0, 1},
      {"-funsigned-char", 0, nullptr, 1, 1},
  };
  for (const auto &c : cases) {
    // Both records start afresh for each case; otherwise a mark from an earlier case on the same
    // variable, as with the two -fPIC rows, would hide a missing one.
    init_options_struct(&opts_, &set_);
    set_option_variable(&opts_, &set_, code_of(c.option), c.value, c.argument,
                        diagnostics::kind::unspecified, 0, nullptr);
    EXPECT_EQ(field_value(opts_, c.option), c.stored) << c.option << " " << c.value;
    EXPECT_EQ(field_value(set_, c.option), c.mark) << c.option << " " << c.value;
  }
}

TEST_F(OptsRecord, BitsStringsEnumerationsAndDeferred) {
  set_option_variable(&opts_, &set_, code_of("-mstrict-align"), 1, nullptr,
                      diagnostics::kind::unspecified, 0, nullptr);
  set_option_variable(&opts_, &set_, code_of("-mbig-endian"), 1, nullptr,
                      diagnostics::kind::unspecified, 0, nullptr);
  // Both options live in one word: -mstrict-align is bit 4 and -mbig-endian bit 1, together 5.
  // -mlittle-endian then clears bit 1 and leaves 4, so the bits of other options must survive.
  EXPECT_EQ(opts_.target_flags, 5);
  set_option_variable(&opts_, &set_, code_of("-mlittle-endian"), 1, nullptr,
                      diagnostics::kind::unspecified, 0, nullptr);
  EXPECT_EQ(opts_.target_flags, 4);
  EXPECT_EQ(set_.target_flags, 5) << "the set record gathers every bit touched";
  // The two endian options share a bit with opposite sense, so with the bit clear one is enabled
  // and the other is not.
  EXPECT_EQ(option_is_enabled(code_of("-mlittle-endian"), OPTION_TARGET, &opts_), 1);
  EXPECT_EQ(option_is_enabled(code_of("-mbig-endian"), OPTION_TARGET, &opts_), 0);

  set_option_variable(&opts_, &set_, code_of("-dumpbase"), 1, "x", diagnostics::kind::unspecified,
                      0, nullptr);
  EXPECT_STREQ(opts_.opt_dumpbase, "x");
  // For a string the mark is an empty string and not null, so "set" can be told from "never set"
  // without copying the value.
  EXPECT_STREQ(set_.opt_dumpbase, "");

  // A list value replaces only the bits of its sets.
  size_t cf = code_of("-fcf-protection=");
  // The last argument is the mask of bits that the list's sets cover. 3 under mask 3 and then 8
  // under mask 8 add up to 11; 0 under mask 3 clears just the low two bits and leaves 8. The set
  // record holds a plain 1, not the bits.
  set_option_variable(&opts_, &set_, cf, 3, "full", diagnostics::kind::unspecified, 0, nullptr, 3);
  set_option_variable(&opts_, &set_, cf, 8, "check", diagnostics::kind::unspecified, 0, nullptr, 8);
  EXPECT_EQ(field_value(opts_, "-fcf-protection="), 11);
  set_option_variable(&opts_, &set_, cf, 0, "none", diagnostics::kind::unspecified, 0, nullptr, 3);
  EXPECT_EQ(field_value(opts_, "-fcf-protection="), 8);
  EXPECT_EQ(field_value(set_, "-fcf-protection="), 1);

  size_t saved = code_of("-fcall-saved-");
  set_option_variable(&opts_, &set_, saved, 1, "x1", diagnostics::kind::unspecified, 0, nullptr);
  // Deferred options of different names are appended to one vector in the order they come, and the
  // code in each entry tells them apart. This call passes no set record, and the entry must still
  // be added.
  set_option_variable(&opts_, nullptr, code_of("-fcall-used-"), 1, "x2",
                      diagnostics::kind::unspecified, 0, nullptr);
  const auto *deferred = static_cast<const vec<deferred_option> *>(opts_.deferred_options);
  ASSERT_NE(deferred, nullptr);
  ASSERT_EQ(deferred->length(), 2u);
  EXPECT_EQ((*deferred)[0].code, saved);
  EXPECT_STREQ((*deferred)[1].argument, "x2");
  // Both records hold the same pointer and not two copies, so the vector must be freed once.
  EXPECT_EQ(set_.deferred_options, opts_.deferred_options);
  // The process keeps the vector until exit; this record does not live on.
  auto *owned = static_cast<vec<deferred_option> *>(opts_.deferred_options);
  // First the elements, then the vector object itself, which is released with free. Both pointers
  // are cleared afterwards because the whole-record copy and comparison below, and later code,
  // must not see a dangling one.
  owned->free_storage();
  std::free(owned);
  opts_.deferred_options = set_.deferred_options = nullptr;

  // Rows without a variable are left alone.
  option_values before = opts_;
  set_option_variable(&opts_, &set_, code_of("-D"), 1, "X", diagnostics::kind::unspecified, 0,
                      nullptr);
  EXPECT_EQ(std::memcmp(&before, &opts_, sizeof before), 0);
}

TEST_F(OptsRecord, OptionIsEnabledAndStateBytes) {
  // The result is 1 for on, 0 for off and -1 where there is no yes or no: options that take text
  // or an enumeration, rows without a variable, and a switch whose variable is still undecided, as
  // -fsized-deallocation is for C++. The mask counts too: the same option asked about for C gives
  // 0.
  const struct {
    const char *option;
    unsigned mask;
    int expected;
  } cases[] = {
      {"-fPIC", OPTION_COMMON, 0},         // the initial -1 is not the row's constant 2
      {"-fsized-deallocation", LANG_C, 0}, // a C++ option for C
      {"-fsized-deallocation", LANG_CXX, -1},
      {"-fdiagnostics-show-caret", OPTION_COMMON, 1},
      {"-fmax-errors=", OPTION_COMMON, 0},
      {"-Wstack-usage=", OPTION_COMMON, 1}, // 0 is not -1
      {"-o", OPTION_DRIVER, -1},
      {"-fdiagnostics-color=", OPTION_COMMON, -1},
      {"-D", LANG_C, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(option_is_enabled(code_of(c.option), c.mask, &opts_), c.expected) << c.option;

  // The state is a pointer and a size whose width follows the kind of row: 8 bytes for a wide
  // number, 4 for an int or an enumeration, 1 for a single bit.
  option_state state{};
  EXPECT_TRUE(option_state_bytes(&opts_, code_of("-fconstexpr-ops-limit="), &state));
  EXPECT_EQ(state.size, 8u);
  EXPECT_TRUE(option_state_bytes(&opts_, code_of("-fmax-errors="), &state));
  EXPECT_EQ(state.size, 4u);
  EXPECT_TRUE(option_state_bytes(&opts_, code_of("-mstrict-align"), &state));
  EXPECT_EQ(state.size, 1u);
  EXPECT_EQ(*static_cast<const char *>(state.data), 0);
  // A string that was never set counts as empty: the size 1 is its null byte. The last two rows,
  // one deferred and one without a variable, have no state to give, so the call returns false.
  EXPECT_TRUE(option_state_bytes(&opts_, code_of("-o"), &state));
  EXPECT_STREQ(static_cast<const char *>(state.data), "");
  EXPECT_EQ(state.size, 1u);
  EXPECT_TRUE(option_state_bytes(&opts_, code_of("-fdiagnostics-color="), &state));
  EXPECT_EQ(state.size, 4u);
  EXPECT_FALSE(option_state_bytes(&opts_, code_of("-fcall-saved-"), &state));
  EXPECT_FALSE(option_state_bytes(&opts_, code_of("-D"), &state));
}

TEST_F(OptsRecord, ControlWarningOptionImpliesTheOption) {
  // No handler functions and a count of 0, so an implied option is only stored and marked, without
  // any language or target code running.
  option_handlers handlers = {nullptr, nullptr, nullptr, 0, {}};
  control_warning_option(code_of("-Wunused"), diagnostics::kind::error, nullptr, true, 0,
                         OPTION_COMMON, &handlers, &opts_, &set_, nullptr);
  EXPECT_EQ(opts_.warn_unused, 1);
  EXPECT_EQ(set_.warn_unused, 1) << "marked as set explicitly";
  control_warning_option(code_of("-Wshadow-local"), diagnostics::kind::error, nullptr, true, 0,
                         OPTION_COMMON, &handlers, &opts_, &set_, nullptr);
  EXPECT_EQ(opts_.warn_shadow_local, 1) << "an alias is replaced by its target";
  // The argument arrives as text and is turned into a number before the option is implied, so "2"
  // must end up as 2 in the record.
  control_warning_option(code_of("-Wunused-but-set-parameter="), diagnostics::kind::error, "2",
                         true, 0, LANG_C, &handlers, &opts_, &set_, nullptr);
  EXPECT_EQ(opts_.warn_unused_but_set_parameter, 2);
  control_warning_option(code_of("-Wextra"), diagnostics::kind::error, nullptr, false, 0,
                         OPTION_COMMON, &handlers, &opts_, &set_, nullptr);
  EXPECT_EQ(opts_.warn_extra, 0) << "without imply only the kind changes";
}

TEST_F(OptsRecord, ControlWarningOptionReportsBadArguments) {
  // A static initialiser runs once per process, so repeating the test does not initialise the
  // global context twice. The program name gives the reports their "t: " prefix.
  static const bool context_ready = [] {
    progname = "t";
    global_context->initialize(OPTION_COUNT);
    return true;
  }();
  ASSERT_TRUE(context_ready);
  option_handlers handlers = {nullptr, nullptr, nullptr, 0, {}};
  // A null argument and an empty one get the same "missing argument" report. Text that is no
  // number and an unknown enumeration word are each reported in their own way, the latter with the
  // list of valid words.
  const struct {
    const char *option;
    const char *argument;
    const char *report;
  } cases[] = {
      {"-Wunused-but-set-parameter=", "",
       "t: error: missing argument to "
       "'-Wunused-but-set-parameter='\n"},
      {"-Wunused-but-set-parameter=", nullptr,
       "t: error: missing argument to "
       "'-Wunused-but-set-parameter='\n"},
      {"-Wunused-but-set-parameter=", "x",
       "t: error: argument to '-Wunused-but-set-parameter=' "
       "should be a non-negative integer\n"},
      {"-Wzero-init-padding-bits=", "most",
       "t: error: unrecognized zero init padding bits kind 'most'\n"
       "t: note: valid arguments to '-Wzero-init-padding-bits=' are: all standard unions\n"},
  };
  for (const auto &c : cases) {
    // A copy taken before each call, so that the byte comparison shows that a refused argument
    // implied nothing at all.
    option_values before = opts_;
    testing::internal::CaptureStderr();
    control_warning_option(code_of(c.option), diagnostics::kind::error, c.argument, true, 0, LANG_C,
                           &handlers, &opts_, &set_, global_context);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.option;
    EXPECT_EQ(std::memcmp(&before, &opts_, sizeof before), 0) << c.option;
  }
}

TEST_F(OptsRecord, PrefixedDumpBaseName) {
  // A null result means that no prefix applies: either the base has a directory of its own or no
  // dump directory was given. An empty base is still prefixed and gives just "out/".
  const struct {
    const char *base;
    const char *dir;
    const char *expected;
  } cases[] = {
      {"x", "out/", "out/x"},
      {"dir/x", "out/", nullptr},
      {"x", nullptr, nullptr},
      {"", "out/", "out/"},
  };
  for (const auto &c : cases) {
    opts_.opt_dumpbase = c.base;
    opts_.opt_dumpdir = c.dir;
    const char *got = prefixed_dump_base_name(&opts_);
    // Null is turned into "(none)" on both sides, so the comparison is one of text and a null
    // never reaches the string constructor.
    EXPECT_EQ(got ? std::string(got) : "(none)", c.expected ? c.expected : "(none)") << c.base;
  }
}

TEST_F(OptsRecord, LanguageImplicationFunctions) {
  // triggers is the number of options to which the language attaches implications; zero is a valid
  // answer, as for Ada.
  const struct {
    const char *language;
    size_t triggers;
  } cases[] = {{"C", 13},  {"C++", 12}, {"Algol68", 2}, {"D", 1},   {"Fortran", 6},
               {"LTO", 2}, {"Rust", 1}, {"ObjC", 0},    {"Ada", 0}, {"Modula-2", 0}};
  for (const auto &c : cases) {
    size_t l = 0;
    // The position in language_names is also the index into language_option_auto_table and the
    // number of the language's mask bit. The loop has no end test, so each name in the cases must
    // occur in that table.
    while (std::strcmp(language_names[l], c.language) != 0)
      l++;
    const language_option_auto &entry = language_option_auto_table[l];
    size_t n = 0;
    // OPTION_COUNT can never be a real option index, so it ends the trigger list; a language
    // without triggers has it in the first place.
    while (entry.triggers[n] != OPTION_COUNT)
      n++;
    EXPECT_EQ(n, c.triggers) << c.language;
    decoded_option d;
    generate_option(code_of("-Wall"), nullptr, 1, 1u << l, &d);
    option_values before = opts_;
    // -Wall with no warning kind and no handlers must be accepted by every language in the list
    // and leave the record as it was, byte for byte.
    EXPECT_TRUE(entry.handle(&opts_, &set_, &d, 1u << l, diagnostics::kind::unspecified, 0, nullptr,
                             nullptr))
        << c.language;
    EXPECT_EQ(std::memcmp(&before, &opts_, sizeof before), 0) << c.language;
  }
  EXPECT_EQ(language_option_auto_table[4].triggers[0], code_of("-Wabi"));
}

using OptsRecordDeathTest = ::testing::Test;

// Built on the plain test class and not on OptsRecord, whose suite set-up would initialise the
// obstack and remove the very condition under test. The threadsafe style starts the program again
// for the child and does not just fork, so an obstack already set up in this process is not
// inherited. The child must die by abort with the function's name in its message.
TEST(OptsRecordDeathTest, RecordBeforeObstack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs only this test, so the obstack is not initialised.
  EXPECT_EXIT(
      {
        option_values opts;
        init_options_struct(&opts, nullptr);
      },
      testing::KilledBySignal(SIGABRT), "in init_options_struct");
}

} // namespace
