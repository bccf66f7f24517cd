// The common handler's argument parsers, debug formats, sanitizer lists,
// the cases of rows the probe cannot dispatch, and the consistency checks.
#include "global-context-ready.h"

#include "hooks.h"
#include "opt-suggestions.h"
#include "opts-handler.h"
#include "opts-sanitizers.h"
#include "opts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Calls the option parsers, the common handler and the consistency check directly and compares the
// values they leave and the text they print. The tests share a pair of structures: opts_ holds the
// option values and set_ records which were given explicitly. SetUp fills both before a test, and
// tables whose rows write to them do so again for each row. handle takes one option text through
// decoding, storing and handling, while check wraps any function on the pair; both collect what is
// printed. Hooks, tab stop and suggestion list live outside the pair, so a test that changes the
// first two puts them back.
class OptsHandler : public ::testing::Test {
protected:
  void SetUp() override {
    // The handler and the diagnostics use global_context, so it has to exist first. A failed
    // ASSERT in SetUp makes the test framework skip the test body, which would otherwise run on
    // structures that were not filled.
    ASSERT_TRUE(global_context_ready());
    init_options_struct(&opts_, &set_);
  }

  // Decodes TEXT (one element) for every language and hands it to the
  // common handler; returns what the handler answered and stores what it
  // printed in report_.
  bool handle(const char *text, bool capture = true) {
    // Shaped like the rest of an argument vector: the null marks the end, so an option that lacks
    // its argument finds none to take.
    const char *elements[] = {text, nullptr};
    decoded_option decoded;
    // The mask has each bit set except the driver's, so that options of any front end decode
    // without a language error.
    decode_cmdline_option(elements, ~0u & ~OPTION_DRIVER, &decoded);
    EXPECT_EQ(decoded.errors, 0) << text;
    if (capture)
      testing::internal::CaptureStderr();
    // The option's own value and its mark in set_ are stored first; the handler then works on
    // structures that already hold them, and adds the option's further effects.
    set_option_variable(&opts_, &set_, decoded.code, decoded.value, decoded.argument,
                        diagnostics::kind::unspecified, 0, global_context);
    // Null and zero throughout: the tests plug in nothing beyond common_handle_option itself.
    option_handlers handlers = {nullptr, nullptr, nullptr, 0, {}};
    const bool handled =
        common_handle_option(&opts_, &set_, &decoded, LANG_C, diagnostics::kind::unspecified, 0,
                             &handlers, global_context, nullptr);
    if (capture)
      report_ = testing::internal::GetCapturedStderr();
    return handled;
  }

  // run is a plain function pointer, so a lambda passed here must not capture anything; the
  // structures reach it as arguments instead.
  std::string check(void (*run)(option_values *, option_values *)) {
    testing::internal::CaptureStderr();
    run(&opts_, &set_);
    return testing::internal::GetCapturedStderr();
  }

  // Frees a vector that push_comma_separated filled, with the copies its
  // calls made: each copy starts at the first item of its call.
  static void free_items(void *items, std::initializer_list<unsigned> copies) {
    auto *v = static_cast<vec<const char *> *>(items);
    // One call of push_comma_separated makes one copy and its items point into it. After "a,b" and
    // then "more" the items are a, b and more, and the copies are {0, 2}: freeing item 0 releases
    // b as well. This has to come before free_storage, which takes away the array the pointers are
    // read from.
    for (unsigned first : copies)
      std::free(const_cast<char *>((*v)[first]));
    v->free_storage();
    delete v;
  }

  // A null list counts as empty. The items are copied into strings, so the result compares by
  // content and outlives free_items.
  static std::vector<std::string> words(const void *items) {
    std::vector<std::string> out;
    if (items)
      for (const char *item : *static_cast<const vec<const char *> *>(items))
        out.push_back(item);
    return out;
  }

  option_values opts_, set_;
  // Replaced by each captured call of handle, so it has to be checked before the next one; a call
  // with capture off leaves the old text.
  std::string report_;
};

// An argument holds one to four numbers from 0 to 65536, separated by colons. Pieces that are
// empty are dropped before counting, so ":" fails for having no number and "16::8" passes with
// two. 65537 gets the range message, but 2147483648, one more than a 32-bit int can hold, is
// refused as not being a number, like "x" and "-1".
TEST_F(OptsHandler, AlignmentArguments) {
  const struct {
    const char *argument;
    // Compared just for rows that parse; failing rows leave it empty.
    std::vector<unsigned> values;
    const char *report;
  } cases[] = {
      {"16", {16}, ""},
      {"16::8", {16, 8}, ""}, // empty pieces vanish
      {"0:0:0:65536", {0, 0, 0, 65536}, ""},
      {"1:2:3:4:5",
       {},
       "t: error: invalid number of arguments for '-falign-loops' option: "
       "'1:2:3:4:5'\n"},
      {":", {}, "t: error: invalid number of arguments for '-falign-loops' option: ':'\n"},
      {"65537", {}, "t: error: '-falign-loops' is not between 0 and 65536\n"},
      {"8:x", {}, "t: error: invalid arguments for '-falign-loops' option: '8:x'\n"},
      {"-1", {}, "t: error: invalid arguments for '-falign-loops' option: '-1'\n"},
      {"2147483648", {}, "t: error: invalid arguments for '-falign-loops' option: '2147483648'\n"},
  };
  for (const auto &c : cases) {
    auto_vec<unsigned> values;
    testing::internal::CaptureStderr();
    const bool ok = parse_alignment_values(c.argument, "loops", values, true, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.argument;
    // An empty report doubles as the mark of a row that must succeed, so a row cannot expect both
    // success and a message.
    EXPECT_EQ(ok, !*c.report) << c.argument;
    if (ok)
      EXPECT_EQ(std::vector<unsigned>(values.begin(), values.end()), c.values) << c.argument;
  }
  // The first number alone decides. In "0:8" it is 0, so the flag becomes 1 and the text is
  // cleared although an 8 follows; in "8:0" it is 8 and neither changes. text is passed twice, as
  // the value to parse and as the variable to clear.
  int flag = 0;
  const char *text = "0:8";
  apply_alignment_argument(0, text, "loops", &flag, &text);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(text, nullptr);
  text = "8:0";
  flag = 0;
  apply_alignment_argument(0, text, "loops", &flag, &text);
  EXPECT_EQ(flag, 0);
  EXPECT_STREQ(text, "8:0");
}

// The argument is a total and, after a comma, how many of the entries come before; the second part
// may equal the total but not exceed it. So "5,5" passes, "3,5" fails, and "5" means 5 and 0. The
// largest total is 65535, and a comma needs a number on both sides.
TEST_F(OptsHandler, PatchAreas) {
  const struct {
    const char *argument;
    bool ok;
    int64_t entries, before;
  } cases[] = {{"5", true, 5, 0},         {"5,3", true, 5, 3},  {"5,5", true, 5, 5},
               {"65535", true, 65535, 0}, {"3,5", false, 0, 0}, {"65536", false, 0, 0},
               {"x", false, 0, 0},        {"4,", false, 0, 0},  {",4", false, 0, 0}};
  for (const auto &c : cases) {
    // -7 occurs in no row, so a parse that returns true without writing both results is caught.
    int64_t entries = -7, before = -7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_patch_area(c.argument, true, &entries, &before), c.ok) << c.argument;
    const std::string report = testing::internal::GetCapturedStderr();
    if (c.ok) {
      EXPECT_EQ(entries, c.entries) << c.argument;
      EXPECT_EQ(before, c.before) << c.argument;
      EXPECT_EQ(report, "");
    } else {
      EXPECT_EQ(report, "t: error: invalid arguments for '-fpatchable-function-entry'\n")
          << c.argument;
    }
  }
  // With false as the second argument the same bad input is still refused, but nothing is printed.
  int64_t entries, before;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(parse_patch_area("3,5", false, &entries, &before));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A backslash protects a comma and is dropped with it, but stays in front of another character, as
// in x\y. An empty item survives in the middle, while one after the last comma is not added:
// "a,,b" gives three items, "a," one, "," a single empty one and "" none.
TEST_F(OptsHandler, CommaSeparatedLists) {
  const struct {
    const char *text;
    std::vector<std::string> items;
  } cases[] = {
      {"a\\,b,c", {"a,b", "c"}}, {"a,,b", {"a", "", "b"}}, {"a,", {"a"}}, {"", {}}, {",", {""}},
      {"x\\y", {"x\\y"}}};
  for (const auto &c : cases) {
    // Starts out null, since the first call creates the list; the ASSERT shows that it does so
    // even for an empty text.
    vec<const char *> *items = nullptr;
    push_comma_separated(&items, c.text);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(words(items), c.items) << c.text;
    // A second call must append to the list and leave the earlier items in place.
    push_comma_separated(&items, "more");
    EXPECT_EQ(words(items).back(), "more");
    // For "" the first call added no item, so "more" is item 0 and also the last one. Listing both
    // indexes there would free the same copy twice.
    if (c.items.empty())
      free_items(items, {items->length() - 1});
    else
      free_items(items, {0, items->length() - 1});
  }
}

// A specification is an optional use (dfn, dir, ind), an optional kind (ord, gen) and a file word:
// none is 0, base 1, sys 2 and any 3, and what is not named stays at 3. "dfn:gen:sys,ind:ord:base"
// sets the generic definition to 2 and the ordinary indirect level to 1, giving {3, 3, 1, 2, 3,
// 3}. A direct level below the indirect one is an error, though the value is kept, as
// "dir:ord:base" shows.
TEST_F(OptsHandler, StructDebugLevels) {
  using field = int option_values::*;
  // The order has to match levels below: definition, direct and indirect for ordinary types, then
  // the same three for generic ones.
  const field fields[] = {&option_values::debug_struct_ordinary_definition,
                          &option_values::debug_struct_ordinary_direct,
                          &option_values::debug_struct_ordinary_indirect,
                          &option_values::debug_struct_generic_definition,
                          &option_values::debug_struct_generic_direct,
                          &option_values::debug_struct_generic_indirect};
  const struct {
    const char *spec;
    int levels[6];
    const char *report;
  } cases[] = {
      {"base", {1, 1, 1, 1, 1, 1}, ""},
      {"ind:none", {3, 3, 0, 3, 3, 0}, ""},
      {"dfn:gen:sys,ind:ord:base", {3, 3, 1, 2, 3, 3}, ""},
      {"dir:ord:base",
       {3, 1, 3, 3, 3, 3},
       "t: error: '-femit-struct-debug-detailed=dir:...' must allow at least as much as "
       "'-femit-struct-debug-detailed=ind:...'\n"},
      {"sys,bogus",
       {3, 3, 3, 3, 3, 3},
       "t: error: argument 'sys,bogus' to '-femit-struct-debug-detailed' not recognized\n"
       "t: error: argument 'sys,bogus' to '-femit-struct-debug-detailed' unknown\n"},
      {"any;",
       {3, 3, 3, 3, 3, 3},
       "t: error: argument 'any;' to '-femit-struct-debug-detailed' unknown\n"},
  };
  for (const auto &c : cases) {
    // A specification changes just the levels it names, so without this a row would start from the
    // levels of the one before.
    init_options_struct(&opts_, &set_);
    testing::internal::CaptureStderr();
    parse_struct_debug_detailed(&opts_, 0, c.spec);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.spec;
    for (int i = 0; i < 6; i++)
      EXPECT_EQ(opts_.*fields[i], c.levels[i]) << c.spec << " field " << i;
  }
}

// The values are built from bits: 0x10 is in each row but skip, "used" adds 0x2, "leafy" 0x20,
// "gpr" 0x4 and "arg" 0x8. So used-gpr-arg is 0x10 + 0x2 + 0x4 + 0x8 = 0x1e, and leafy-arg is 0x30
// + 0x8 = 0x38.
TEST_F(OptsHandler, ZeroCallUsedRegisters) {
  const struct {
    const char *text;
    unsigned value;
  } cases[] = {{"skip", 0x1}, {"used-gpr-arg", 0x1e},  {"used", 0x12},  {"all-gpr-arg", 0x1c},
               {"all", 0x10}, {"leafy-gpr-arg", 0x3c}, {"leafy", 0x30}, {"leafy-arg", 0x38}};
  for (const auto &c : cases)
    EXPECT_EQ(parse_zero_call_used_regs(c.text, 0), c.value) << c.text;
  // Names are matched with case, so "Used" is unknown; the result is then 0, which no valid name
  // in the table yields.
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_zero_call_used_regs("Used", 0), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "t: error: unrecognized argument to '-fzero-call-used-regs=': 'Used'\n");
}

// A set holds one bit per format, and the names come out in bit order with a blank between them.
// 0x3e has bits 1 to 5 set and therefore names five formats; the empty set is called "none".
TEST_F(OptsHandler, DebugFormatSets) {
  const struct {
    uint32_t set;
    const char *names;
    unsigned count;
  } cases[] = {{0, "none", 0},
               {DWARF2_DEBUG, "dwarf-2", 1},
               {DWARF2_DEBUG | CTF_DEBUG, "dwarf-2 ctf", 2},
               {0x3e, "dwarf-2 vms ctf btf codeview", 5}};
  for (const auto &c : cases) {
    EXPECT_STREQ(debug_format_names_text(c.set), c.names);
    EXPECT_EQ(count_debug_formats(c.set), c.count);
  }
  // Turns a set with at most one bit into that bit's position: BTF_DEBUG gives 4, CODEVIEW_DEBUG 5
  // and the empty set 0.
  EXPECT_EQ(debug_set_to_format(0), 0u);
  EXPECT_EQ(debug_set_to_format(BTF_DEBUG), 4u);
  EXPECT_EQ(debug_set_to_format(CODEVIEW_DEBUG), 5u);
  // Two formats have no single position, so the function aborts. The call runs in a child process,
  // and the test goes on after it.
  EXPECT_DEATH(debug_set_to_format(DWARF2_DEBUG | CTF_DEBUG), "debug_set_to_format");
}

TEST_F(OptsHandler, DebugLevelSequences) {
  // -gbtf then -gdwarf-: both formats; -g on top of btf adds dwarf to both
  // records.
  set_debug_level(BTF_DEBUG, "", &opts_, &set_, 0);
  EXPECT_EQ(opts_.write_symbols, BTF_DEBUG);
  set_debug_level(DWARF2_DEBUG, "", &opts_, &set_, 0);
  // Neither call replaces the other's format, and both bits also land in set_, since each format
  // was asked for by name.
  EXPECT_EQ(opts_.write_symbols, BTF_DEBUG | DWARF2_DEBUG);
  EXPECT_EQ(set_.write_symbols, BTF_DEBUG | DWARF2_DEBUG);
  // Begins a new sequence; without the reset the BTF and DWARF bits from above would still be in
  // both structures.
  init_options_struct(&opts_, &set_);
  // The level given with ctf goes into its own field: ctf becomes 1 and the general level is still
  // 0.
  set_debug_level(CTF_DEBUG, "1", &opts_, &set_, 0);
  EXPECT_EQ(opts_.ctf_debug_info_level, 1);
  EXPECT_EQ(opts_.debug_info_level, 0);
  // Plain -g passes format 0. As ctf is already chosen, dwarf-2 is added beside it, in set_ too,
  // and the empty level text stands for level 2.
  set_debug_level(0, "", &opts_, &set_, 0);
  EXPECT_EQ(opts_.write_symbols, CTF_DEBUG | DWARF2_DEBUG);
  EXPECT_EQ(set_.write_symbols, CTF_DEBUG | DWARF2_DEBUG);
  EXPECT_EQ(opts_.debug_info_level, 2);
  // Plain -g on an empty set leaves the explicit record alone.
  init_options_struct(&opts_, &set_);
  set_debug_level(0, "1", &opts_, &set_, 0);
  EXPECT_EQ(opts_.write_symbols, DWARF2_DEBUG);
  EXPECT_EQ(set_.write_symbols, 0u);
  EXPECT_EQ(opts_.debug_info_level, 1);
  testing::internal::CaptureStderr();
  // A level that is not a number gets a message of its own, different from the one for a number
  // that is too high.
  set_debug_level(0, "x", &opts_, &set_, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "t: error: unrecognized debug output level 'x'\n");
}

TEST_F(OptsHandler, SanitizerNamesAndConflicts) {
  // In this list "undefined" covers more than -fsanitize=undefined does: besides 0x37e7fe0 it
  // brings in SANITIZE_UNDEFINED_NONDEFAULT.
  EXPECT_EQ(parse_no_sanitize_list("address,undefined"),
            0x3u | 0x37e7fe0u | SANITIZE_UNDEFINED_NONDEFAULT);
  testing::internal::CaptureStderr();
  // The list comes from an attribute, so an unknown name gives a warning and not an error. Empty
  // pieces pass without a message, and thread is still returned.
  EXPECT_EQ(parse_no_sanitize_list(",thread,,bogus"), SANITIZE_THREAD);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "t: warning: 'bogus' attribute directive ignored\n");

  // With user address and thread in the mask, a name is found for those two, while leak, which is
  // absent, gives null.
  opts_.sanitize_mask = 0x3 | SANITIZE_THREAD;
  EXPECT_STREQ(find_sanitizer_name(&opts_, SANITIZE_ADDRESS), "address");
  EXPECT_STREQ(find_sanitizer_name(&opts_, SANITIZE_THREAD), "thread");
  EXPECT_EQ(find_sanitizer_name(&opts_, SANITIZE_LEAK), nullptr);
  testing::internal::CaptureStderr();
  report_conflicting_sanitizer_options(&opts_, 0, SANITIZE_THREAD, SANITIZE_ADDRESS);
  // Prints nothing, because a conflict needs both sanitizers in the mask and leak is not there;
  // the expected text holds the first call's message alone.
  report_conflicting_sanitizer_options(&opts_, 0, SANITIZE_LEAK, SANITIZE_THREAD);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "t: error: '-fsanitize=thread' is incompatible with '-fsanitize=address'\n");

  // Removing one of two address sanitizers keeps the shared bit.
  EXPECT_EQ(parse_sanitizer_list("kernel-address", 0, OPT_fsanitize_, 0x7, false, true), 0x3u);
  // Here the mask is 0x3, with no kernel bit, so nothing else needs bit 0 and the result is 0. In
  // the call above 0x7 holds both kinds, and just 0x4 goes.
  EXPECT_EQ(parse_sanitizer_list("address", 0, OPT_fsanitize_, 0x3, false, true), 0x0u);
}

// Rows of the C family that carry the common class as well.
TEST_F(OptsHandler, AttributesDumpLettersAndTabStops) {
  // The arguments are split like the lists above, with the escaped comma kept inside the first
  // item.
  EXPECT_TRUE(handle("-Wno-attributes=a\\,b,c"));
  EXPECT_EQ(report_, "");
  EXPECT_EQ(words(opts_.warn_attributes_entries), (std::vector<std::string>{"a,b", "c"}));
  // A trailing comma refuses the whole argument, so d is not added; the count of two further down
  // proves it. The handler still returns true, meaning that the option was its own, not that it
  // was valid.
  EXPECT_TRUE(handle("-Wno-attributes=d,"));
  EXPECT_EQ(report_, "t: error: trailing ',' in arguments for '-Wno-attributes='\n");
  EXPECT_TRUE(handle("-Wattributes=x"));
  EXPECT_EQ(report_,
            "t: error: arguments ignored for '-Wattributes='; use '-Wno-attributes=' instead\n");
  EXPECT_EQ(words(opts_.warn_attributes_entries).size(), 2u);
  // Just the first call added items, so there is one copy to free. The field in opts_ keeps its
  // old pointer, so later steps of this test must not read the list.
  free_items(opts_.warn_attributes_entries, {0});

  // Each letter after -d is taken on its own. P switches on p as well, D is accepted without a
  // message, and the unknown q gives a warning without undoing the letters before it.
  EXPECT_TRUE(handle("-dPxDq"));
  EXPECT_EQ(report_, "t: warning: unrecognized wox debugging option: q\n");
  EXPECT_EQ(opts_.flag_dump_letter_P, 1);
  EXPECT_EQ(opts_.flag_dump_letter_p, 1);
  EXPECT_EQ(opts_.flag_dump_letter_x, 1);
  EXPECT_EQ(opts_.flag_dump_letter_A, 0);
  EXPECT_TRUE(handle("-daA"));
  EXPECT_TRUE(opts_.flag_dump_letter_a);
  EXPECT_EQ(opts_.flag_dump_letter_A, 1);

  // The tab stop is kept in global_context and not in opts_, so SetUp does not reset it and the
  // test has to save it.
  const int32_t tabstop = global_context->m_tabstop;
  EXPECT_TRUE(handle("-ftabstop=4"));
  EXPECT_EQ(global_context->m_tabstop, 4);
  // 101 is out of range: the option is still handled, but the 4 from before stays.
  EXPECT_TRUE(handle("-ftabstop=101"));
  EXPECT_EQ(global_context->m_tabstop, 4);
  // The EXPECT checks do not leave the test early, so the old value is put back even when one of
  // them fails.
  global_context->m_tabstop = tabstop;
}

// Where the target's unwind information cannot describe split functions,
// block partitioning goes.
TEST_F(OptsHandler, BlockPartitioning) {
  // The hooks are one global structure shared with the other tests; this copy is put back below.
  const auto saved = common_target_hooks;
  common_target_hooks.except_unwind_info = [](option_values *) { return 1; };
  opts_.flag_reorder_blocks_and_partition = 1;
  set_.flag_reorder_blocks_and_partition = 1;
  opts_.flag_exceptions = 1;
  // Both the value and its mark in set_ are on, as if the user had asked for partitioning by name.
  // The lambda merely supplies the location 0, so that the check fits the signature run expects.
  EXPECT_EQ(check([](option_values *o, option_values *s) { check_option_consistency(o, s, 0); }),
            "t: note: '-freorder-blocks-and-partition' does not work with exceptions on this "
            "architecture\n");
  // Partitioning is given up, but plain block reordering is switched on in its place.
  EXPECT_EQ(opts_.flag_reorder_blocks_and_partition, 0);
  EXPECT_EQ(opts_.flag_reorder_blocks, 1);
  // Clears flag_exceptions, so that the next message can come from the unwind tables alone.
  init_options_struct(&opts_, &set_);
  opts_.flag_reorder_blocks_and_partition = 1;
  set_.flag_reorder_blocks_and_partition = 1;
  opts_.flag_unwind_tables = 1;
  EXPECT_EQ(check([](option_values *o, option_values *s) { check_option_consistency(o, s, 0); }),
            "t: note: '-freorder-blocks-and-partition' does not support unwind info on this "
            "architecture\n");
  // Brings back the real unwind hook first, so the third message is due to the lack of named
  // sections and not to the replaced hook.
  common_target_hooks = saved;
  common_target_hooks.have_named_sections = false;
  init_options_struct(&opts_, &set_);
  opts_.flag_reorder_blocks_and_partition = 1;
  set_.flag_reorder_blocks_and_partition = 1;
  EXPECT_EQ(check([](option_values *o, option_values *s) { check_option_consistency(o, s, 0); }),
            "t: note: '-freorder-blocks-and-partition' does not work on this architecture\n");
  common_target_hooks = saved;
}

// -dH: aborts leave a core file and the context aborts on errors.
TEST_F(OptsHandler, DumpLetterH) {
  // Runs in a child process, because the signal action, the core limit and the abort flag would
  // affect later tests. SIGABRT is ignored beforehand, so finding SIG_DFL proves that -dH put it
  // back, and the soft core limit must have reached the hard one. Exit code 7 cannot be confused
  // with an ordinary 0 or 1. Capture is off, and the empty pattern accepts any error text.
  EXPECT_EXIT(
      {
        std::signal(SIGABRT, SIG_IGN);
        handle("-dH", false);
        rlimit limit;
        getrlimit(RLIMIT_CORE, &limit);
        struct sigaction action;
        sigaction(SIGABRT, nullptr, &action);
        std::_Exit(action.sa_handler == SIG_DFL && limit.rlim_cur == limit.rlim_max &&
                           global_context->m_abort_on_error
                       ? 7
                       : 1);
      },
      testing::ExitedWithCode(7), "");
}

TEST_F(OptsHandler, FastMathInEffect) {
  EXPECT_FALSE(fast_math_in_effect(&opts_));
  EXPECT_TRUE(handle("-ffast-math"));
  EXPECT_TRUE(fast_math_in_effect(&opts_));
  // One contrary setting is enough: with errno for math functions back on, the rest of the
  // fast-math flags no longer count as fast math.
  opts_.flag_math_errno = 1;
  EXPECT_FALSE(fast_math_in_effect(&opts_));
  // A front end's own setting survives -ffast-math.
  init_options_struct(&opts_, &set_);
  // This mark is what keeps the value; set_ is left alone, so the flag does not look like one from
  // the command line.
  opts_.frontend_set_flag_errno_math = true;
  opts_.flag_math_errno = 1;
  EXPECT_TRUE(handle("-ffast-math"));
  EXPECT_EQ(opts_.flag_math_errno, 1);
  EXPECT_FALSE(fast_math_in_effect(&opts_));
}

// Unknown -Werror= arguments share one suggestion list; a known one
// builds none.
TEST_F(OptsHandler, UnknownWerrorArgumentsBuildOneSuggestionList) {
  // The counter runs for the whole process and other tests may have moved it, so the test compares
  // differences and not totals.
  const unsigned before = option_suggester::lists_built();
  EXPECT_TRUE(handle("-Werror=unused"));
  EXPECT_EQ(report_, "");
  EXPECT_EQ(option_suggester::lists_built(), before);
  EXPECT_TRUE(handle("-Werror=unusd"));
  EXPECT_EQ(report_, "t: error: '-Werror=unusd': no option '-Wunusd'; did you mean '-Wunused'?\n");
  const unsigned after_first = option_suggester::lists_built();
  // At most one, not exactly one: an earlier test in the same process may have built the list
  // already, and then nothing is added here.
  EXPECT_LE(after_first - before, 1u);
  EXPECT_TRUE(handle("-Wno-error=unusedd"));
  EXPECT_EQ(report_,
            "t: error: '-Wno-error=unusedd': no option '-Wunusedd'; did you mean '-Wunused'?\n");
  // The second unknown name still gets its hint, but from the list that is already there.
  EXPECT_EQ(option_suggester::lists_built(), after_first);
}

// Each row writes a combination straight into the structures, past the parsers, so states can be
// tested that an option text might not produce. The vptr row depends on that: the check accepts
// the whole undefined group as a trap mask, while the parser refuses -fsanitize-trap=vptr by name.
TEST_F(OptsHandler, ConsistencyChecks) {
  const struct {
    const char *name;
    // Marks in set a value as given by the user, where the check distinguishes that from a
    // default.
    void (*setup)(option_values *opts, option_values *set);
    const char *report;
  } cases[] = {
      {"pointer-compare alone",
       [](option_values *o, option_values *) { o->sanitize_mask = SANITIZE_POINTER_COMPARE; },
       "t: error: '-fsanitize=pointer-compare' must be combined with '-fsanitize=address' or "
       "'-fsanitize=kernel-address'\n"},
      {"leak with thread",
       [](option_values *o, option_values *) {
         o->sanitize_mask = SANITIZE_LEAK | SANITIZE_THREAD;
       },
       "t: error: '-fsanitize=leak' is incompatible with '-fsanitize=thread'\n"},
      {"unrecoverable",
       [](option_values *o, option_values *) { o->sanitize_recover_mask |= SANITIZE_UNREACHABLE; },
       "t: error: '-fsanitize-recover=unreachable' is not supported\n"},
      {"vptr trap is allowed",
       [](option_values *o, option_values *) { o->sanitize_trap_mask = SANITIZE_UNDEFINED_CHECKS; },
       ""},
      {"use-after-scope",
       [](option_values *o, option_values *s) {
         o->sanitize_mask = 0x3;
         o->flag_sanitize_address_use_after_scope = 1;
         // A reuse setting other than none, marked as the user's own, which use-after-scope cannot
         // work with.
         o->flag_stack_reuse = 2;
         s->flag_stack_reuse = 1;
       },
       "t: error: '-fsanitize-address-use-after-scope' requires '-fstack-reuse=none' option\n"},
      {"hardened",
       [](option_values *o, option_values *s) {
         o->flag_hardened = 1;
         // -fhardened leaves a protector chosen by the user alone and warns that its own stronger
         // one is not in force.
         o->flag_stack_protect = 1;
         s->flag_stack_protect = 1;
       },
       "t: warning: '-fstack-protector-strong' is not enabled by '-fhardened' because it was "
       "specified on the command line\n"},
      {"split stack", [](option_values *o, option_values *) { o->flag_split_stack = 1; },
       "t: error: '-fsplit-stack' is not supported by this compiler configuration\n"},
      {"live patching",
       [](option_values *o, option_values *s) {
         // Mode 1 is inline-only-static. The second message names both modes, since modref is
         // ruled out in inline-clone as well.
         o->flag_live_patching = 1;
         o->flag_ipa_cp = 1;
         s->flag_ipa_cp = 1;
         o->flag_ipa_modref = 1;
         s->flag_ipa_modref = 1;
       },
       "t: error: '-fipa-cp' is incompatible with '-flive-patching=inline-only-static'\n"
       "t: error: '-fipa-modref' is incompatible with "
       "'-flive-patching=inline-only-static|inline-clone'\n"},
      {"pointer-subtract alone",
       [](option_values *o, option_values *) {
         // A hardware address sanitizer is present, yet it does not count as the address sanitizer
         // that pointer-subtract needs.
         o->sanitize_mask =
             SANITIZE_POINTER_SUBTRACT | SANITIZE_HWADDRESS | SANITIZE_USER_HWADDRESS;
       },
       "t: error: '-fsanitize=pointer-subtract' must be combined with '-fsanitize=address' or "
       "'-fsanitize=kernel-address'\n"},
      {"thread with address and hwaddress",
       [](option_values *o, option_values *) {
         // With three sanitizers that exclude each other, each of the three pairs gets its own
         // error, in a fixed order.
         o->sanitize_mask = 0x3 | SANITIZE_THREAD | 0x30000000;
       },
       "t: error: '-fsanitize=thread' is incompatible with '-fsanitize=address'\n"
       "t: error: '-fsanitize=thread' is incompatible with '-fsanitize=hwaddress'\n"
       "t: error: '-fsanitize=hwaddress' is incompatible with '-fsanitize=address'\n"},
      {"kernel and user sanitizers",
       [](option_values *o, option_values *) { o->sanitize_mask = 0x7 | 0x70000000; },
       "t: error: '-fsanitize=hwaddress' is incompatible with '-fsanitize=address'\n"
       "t: error: '-fsanitize=kernel-hwaddress' is incompatible with '-fsanitize=hwaddress'\n"
       "t: error: '-fsanitize=address' is incompatible with '-fsanitize=kernel-address'\n"},
      {"memtag-stack",
       [](option_values *o, option_values *s) {
         o->sanitize_mask = SANITIZE_MEMTAG_STACK | 0x30000000;
         // Zero and marked as given, so the user's choice is reported as having no effect next to
         // memtag-stack.
         o->param_hwasan_random_frame_tag = 0;
         s->param_hwasan_random_frame_tag = 1;
       },
       "t: error: '-fsanitize=memtag-stack' is incompatible with '-fsanitize=hwaddress'\n"
       "t: warning: '--param hwasan-random-frame-tag=0' is ignored when "
       "'-fsanitize=memtag-stack' is present\n"},
      {"trap not supported",
       [](option_values *o, option_values *) { o->sanitize_trap_mask = SANITIZE_THREAD; },
       "t: error: '-fsanitize-trap=thread' is not supported\n"},
      {"hardened auto init",
       [](option_values *o, option_values *s) {
         o->flag_hardened = 1;
         o->flag_trivial_auto_var_init = 1;
         s->flag_trivial_auto_var_init = 1;
       },
       "t: warning: '-ftrivial-auto-var-init=zero' is not enabled by '-fhardened' because it "
       "was specified on the command line\n"},
      {"lto",
       [](option_values *o, option_values *s) {
         // Five combinations that LTO does not allow are set up at once, to pin the order of the
         // messages too. Mode 2 of live patching is inline-clone, as the text shows. For the
         // partition the mark in set_ is enough, because the error is about its being explicit and
         // not about its value.
         o->flag_lto = 1;
         o->flag_fat_lto_objects = 0;
         s->flag_fat_lto_objects = 1;
         o->debug_split_dwarf = 1;
         o->flag_vtable_verify = 1;
         o->flag_live_patching = 2;
         o->flag_ipa_reorder_for_locality = 1;
         s->flag_lto_partition = 1;
       },
       "t: error: '-fno-fat-lto-objects' are supported only with linker plugin\n"
       "t: note: '-gsplit-dwarf' is not supported with LTO, disabling\n"
       "t: error: '-fipa-reorder-for-locality' is incompatible with an explicit "
       "'-flto-partition' option\n"
       "t: sorry, unimplemented: live patching (with 'inline-clone') is not supported with LTO\n"
       "t: sorry, unimplemented: vtable verification is not supported with LTO\n"},
      {"variable tracking without debug info",
       [](option_values *o, option_values *s) {
         // The debug level is still 0, so the warning is about missing debug info; the next row
         // has level 2 but ctf alone, and there the format is to blame.
         o->flag_var_tracking = 1;
         s->flag_var_tracking = 1;
       },
       "t: warning: variable tracking requested, but useless unless producing debug info\n"},
      {"variable tracking without dwarf",
       [](option_values *o, option_values *s) {
         o->flag_var_tracking = 1;
         s->flag_var_tracking = 1;
         o->debug_info_level = 2;
         o->write_symbols = CTF_DEBUG;
         o->flag_var_tracking_assignments = 1;
         s->flag_var_tracking_assignments = 1;
         o->flag_selective_scheduling = 1;
       },
       "t: warning: variable tracking requested, but not supported by this debug format\n"
       "t: warning: var-tracking-assignments changes selective scheduling\n"},
      {"strict flex arrays",
       [](option_values *o, option_values *) { o->warn_strict_flex_arrays = 1; },
       "t: warning: '-Wstrict-flex-arrays' is ignored when '-fstrict-flex-arrays' is not "
       "present\n"},
      {"toplevel reorder",
       [](option_values *o, option_values *s) {
         // Unit-at-a-time is on, so the error names toplevel reorder as the reason; in the next
         // row it is off and is named instead.
         o->flag_unit_at_a_time = 1;
         o->flag_toplevel_reorder = 0;
         o->flag_section_anchors = 1;
         s->flag_section_anchors = 1;
       },
       "t: error: section anchors must be disabled when toplevel reorder is disabled\n"},
      {"unit at a time",
       [](option_values *o, option_values *s) {
         o->flag_unit_at_a_time = 0;
         o->flag_toplevel_reorder = 1;
         o->flag_section_anchors = 1;
         s->flag_section_anchors = 1;
       },
       "t: error: section anchors must be disabled when unit-at-a-time is disabled\n"
       "t: error: toplevel reorder must be disabled when unit-at-a-time is disabled\n"},
  };
  for (const auto &c : cases) {
    // Needed for each row: setup adds to what is there, and the check itself changes flags, as the
    // block partitioning test shows.
    init_options_struct(&opts_, &set_);
    c.setup(&opts_, &set_);
    testing::internal::CaptureStderr();
    check_option_consistency(&opts_, &set_, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.name;
  }
}

} // namespace
