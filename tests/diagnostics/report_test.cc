// Deciding and counting one diagnostic: the kind mapping, rejections, note
// inhibition inside and outside groups, group notifications, buffers, and
// the exits, on a context of the test's own.
#include "diagnostics/buffering.h"
#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "libpreproc/include/rich-location.h"
#include "recording-sink.h"
#include "text-sink-test-support.h"

#include <gtest/gtest.h>

#include <csignal>

using diagnostics::kind;

namespace {

// Reports the way an entry point does: in one group of its own.
bool entry_report(diagnostics::context &ctx, kind k, option_id option, const char *format, ...) {
  // No line table and location 0: the tests look at kinds, counts and texts, not at places in a
  // source file.
  rich_location richloc(nullptr, 0);
  va_list ap;
  va_start(ap, format);
  // The group has to be open before the report, since reporting outside one aborts. Inside a group
  // the test opened itself, this one is nested, so notes inhibited there stay inhibited for the
  // next call.
  ctx.begin_group();
  const bool emitted = ctx.diagnostic_impl(&richloc, nullptr, option, format, &ap, k);
  ctx.end_group();
  va_end(ap);
  return emitted;
}

class Report : public testing::Test {
protected:
  // Also called by the mapping test between its rows, so it must set up a context that has just
  // been finished as well as a new one.
  void SetUp() override {
    ctx.initialize(100);
    sink = new recording_sink(ctx);
    ctx.set_sink(sink);
    // An option number that no test passes in, so a 42 on a recorded diagnostic can only have come
    // from this setting.
    ctx.m_opt_permissive = 42;
  }
  void TearDown() override {
    ctx.finish();
    ctx.m_sinks.free_storage();
  }

  // The text goes in as the argument of "%s", so a percent sign in it would not be read as a
  // directive.
  bool report(kind k, option_id option, const char *text) {
    return entry_report(ctx, k, option, "%s", text);
  }

  // Sums the counters of all kinds. Together with a check that one counter is 1, a total of 1
  // shows that no other counter moved.
  int total_count() const {
    int total = 0;
    for (int i = 0; i < diagnostics::num_kinds; i++)
      total += ctx.diagnostic_count(kind(i));
    return total;
  }

  diagnostics::context ctx;
  // Owned by ctx, which deletes it; the pointer is good only until the context is finished, and
  // SetUp then replaces it.
  recording_sink *sink;
};

// One row: the settings of the context, the kind and option reported, and the outcome expected.
// When emitted is false, the columns after it are not checked.
struct mapping_case {
  const char *name;
  bool werror, pedantic_errors, permissive;
  kind classified; // command-line classification of option 3; unspecified for none
  kind reported;
  option_id option;
  bool emitted;
  // These three can differ for one diagnostic: a warning under -Werror is shown as an error, has
  // warning as its initial kind, and is counted as werror.
  kind shown, initial, counted;
  option_id shown_option;
};

// To read a row, take "permerror, permissive, -Werror": option -1 is replaced by 42, the
// permissive setting makes the initial kind a warning, and -Werror then shows it as an error
// counted under werror. A plain error, by contrast, loses its option 3 and is recorded with 0.
const mapping_case mapping_cases[] = {
    {"warning", false, false, false, kind::unspecified, kind::warning, 3, true, kind::warning,
     kind::warning, kind::warning, 3},
    {"warning, -Werror", true, false, false, kind::unspecified, kind::warning, 3, true, kind::error,
     kind::warning, kind::werror, 3},
    {"pedwarn", false, false, false, kind::unspecified, kind::pedwarn, 3, true, kind::warning,
     kind::warning, kind::warning, 3},
    {"pedwarn, pedantic errors", false, true, false, kind::unspecified, kind::pedwarn, 3, true,
     kind::error, kind::error, kind::error, 3},
    {"pedwarn, -Werror", true, false, false, kind::unspecified, kind::pedwarn, 3, true, kind::error,
     kind::warning, kind::werror, 3},
    {"permerror", false, false, false, kind::unspecified, kind::permerror, -1, true, kind::error,
     kind::error, kind::error, 42},
    {"permerror, permissive", false, false, true, kind::unspecified, kind::permerror, -1, true,
     kind::warning, kind::warning, kind::warning, 42},
    {"permerror, permissive, -Werror", true, false, true, kind::unspecified, kind::permerror, -1,
     true, kind::error, kind::warning, kind::werror, 42},
    {"permerror with an option", false, false, false, kind::unspecified, kind::permerror, 7, true,
     kind::error, kind::error, kind::error, 7},
    {"error drops its option", false, false, false, kind::unspecified, kind::error, 3, true,
     kind::error, kind::error, kind::error, 0},
    {"-Werror=option", false, false, false, kind::error, kind::warning, 3, true, kind::error,
     kind::warning, kind::werror, 3},
    {"-Wno-error=option with -Werror", true, false, false, kind::warning, kind::warning, 3, true,
     kind::warning, kind::warning, kind::warning, 3},
    {"-Wno-option", false, false, false, kind::ignored, kind::warning, 3, false, kind::warning,
     kind::warning, kind::warning, 3},
    {"note", false, false, false, kind::unspecified, kind::note, -1, true, kind::note, kind::note,
     kind::note, 0},
    {"sorry", false, false, false, kind::unspecified, kind::sorry, -1, true, kind::sorry,
     kind::sorry, kind::sorry, 0},
    {"anachronism", false, false, false, kind::unspecified, kind::anachronism, -1, true,
     kind::anachronism, kind::anachronism, kind::anachronism, 0},
    {"debug", false, false, false, kind::unspecified, kind::debug, -1, true, kind::debug,
     kind::debug, kind::debug, 0},
};

TEST_F(Report, KindMappingAndCounting) {
  for (const mapping_case &c : mapping_cases) {
    // Each row starts from a fresh context, so counts and the classification of option 3 do not
    // carry over from the row before. The first pass finishes the context the fixture itself set
    // up.
    ctx.finish();
    SetUp();
    ctx.set_warning_as_error_requested(c.werror);
    ctx.m_pedantic_errors = c.pedantic_errors;
    ctx.m_permissive = c.permissive;
    if (c.classified != kind::unspecified)
      ctx.classify_diagnostics(3, c.classified, 0);

    EXPECT_EQ(report(c.reported, c.option, "text"), c.emitted) << c.name;
    if (!c.emitted) {
      EXPECT_TRUE(sink->m_diagnostics.empty()) << c.name;
      EXPECT_EQ(total_count(), 0) << c.name;
      continue;
    }
    // An assertion that stops the test, because the next line reads element 0.
    ASSERT_EQ(sink->m_diagnostics.size(), 1u) << c.name;
    const recorded_diagnostic &d = sink->m_diagnostics[0];
    EXPECT_EQ(d.k, c.shown) << c.name;
    EXPECT_EQ(d.initial_kind, c.initial) << c.name;
    EXPECT_EQ(d.option, c.shown_option) << c.name;
    EXPECT_EQ(d.text, "text") << c.name;
    EXPECT_EQ(ctx.diagnostic_count(c.counted), 1) << c.name;
    EXPECT_EQ(total_count(), 1) << c.name;
  }
}

// The same warning is reported twice: plain, it leaves the run successful, but once warnings are
// requested as errors it makes the run fail.
TEST_F(Report, ExecutionFailedCountsErrorsButNotWarnings) {
  report(kind::warning, 0, "w");
  report(kind::note, -1, "n");
  EXPECT_FALSE(ctx.execution_failed_p());
  ctx.set_warning_as_error_requested(true);
  report(kind::warning, 0, "w");
  EXPECT_TRUE(ctx.execution_failed_p());
}

// Formatting consumes a va_list, so a second sink reading the list the first had used up would not
// get "words" and 42. Each sink must also hear exactly once that the diagnostic is finished.
TEST_F(Report, EachSinkFormatsFromItsOwnArguments) {
  recording_sink *second = new recording_sink(ctx);
  ctx.add_sink(second);
  entry_report(ctx, kind::error, -1, "%s and %i", "words", 42);
  ASSERT_EQ(sink->m_diagnostics.size(), 1u);
  ASSERT_EQ(second->m_diagnostics.size(), 1u);
  EXPECT_EQ(sink->m_diagnostics[0].text, "words and 42");
  EXPECT_EQ(second->m_diagnostics[0].text, "words and 42");
  EXPECT_EQ(sink->m_finished, 1);
  EXPECT_EQ(second->m_finished, 1);
}

// The rejected warning hides the note that follows it in the same outer group. Without an outer
// group, the group that each report opens is the outermost one, so the inhibition ends with it and
// the next note is shown.
TEST_F(Report, RejectedWarningInhibitsNotesOfTheEnclosingGroupOnly) {
  ctx.classify_diagnostics(3, kind::ignored, 0);

  ctx.begin_group();
  EXPECT_FALSE(report(kind::warning, 3, "hidden"));
  EXPECT_FALSE(report(kind::note, -1, "note of the hidden warning"));
  ctx.end_group();
  EXPECT_TRUE(sink->m_diagnostics.empty());

  EXPECT_TRUE(report(kind::note, -1, "note after the group"));
  EXPECT_FALSE(report(kind::warning, 3, "hidden outside a group"));
  EXPECT_TRUE(report(kind::note, -1, "note after a lone warning"));
  ASSERT_EQ(sink->m_diagnostics.size(), 2u);
  EXPECT_EQ(sink->m_diagnostics[0].text, "note after the group");
  EXPECT_EQ(sink->m_diagnostics[1].text, "note after a lone warning");
}

// The warning is rejected one nesting level down, so only notes at that level are hidden; popping
// the level lifts the inhibition although the group is still open.
TEST_F(Report, InhibitionAcrossNestingLevels) {
  ctx.classify_diagnostics(3, kind::ignored, 0);
  ctx.begin_group();
  ctx.push_nesting_level();
  EXPECT_FALSE(report(kind::warning, 3, "hidden"));
  EXPECT_TRUE(ctx.notes_inhibited_in_group_p());
  EXPECT_FALSE(report(kind::note, -1, "nested note"));
  ctx.pop_nesting_level();
  // Back at the level above the warning's: notes show again.
  EXPECT_FALSE(ctx.notes_inhibited_in_group_p());
  EXPECT_TRUE(report(kind::note, -1, "outer note"));
  ctx.end_group();
  ASSERT_EQ(sink->m_diagnostics.size(), 1u);
  EXPECT_EQ(sink->m_diagnostics[0].text, "outer note");
}

// Inhibiting warnings rejects pedwarns too, and with them the note in their group, but leaves
// errors alone. Inhibiting notes leaves warnings alone.
TEST_F(Report, InhibitedWarningsAndNotes) {
  ctx.m_inhibit_warnings = true;
  ctx.begin_group();
  EXPECT_FALSE(report(kind::warning, 0, "w"));
  EXPECT_FALSE(report(kind::pedwarn, 0, "p"));
  EXPECT_FALSE(report(kind::note, -1, "n"));
  ctx.end_group();
  EXPECT_TRUE(report(kind::error, -1, "e"));
  ctx.m_inhibit_warnings = false;
  ctx.m_inhibit_notes_p = true;
  EXPECT_FALSE(report(kind::note, -1, "n"));
  EXPECT_TRUE(report(kind::warning, 0, "w"));
  // The error "e" and the last warning "w"; the four rejected reports were not counted.
  EXPECT_EQ(total_count(), 2);
}

// Asking whether a warning would show must leave no trace: nothing is counted and no sink is
// called. Option 4 has no classification and is active until all warnings are inhibited.
TEST_F(Report, WarningActiveAt) {
  ctx.classify_diagnostics(3, kind::ignored, 0);
  EXPECT_TRUE(ctx.warning_active_at_p(0, 4));
  EXPECT_FALSE(ctx.warning_active_at_p(0, 3));
  ctx.m_inhibit_warnings = true;
  EXPECT_FALSE(ctx.warning_active_at_p(0, 4));
  EXPECT_EQ(total_count(), 0);
  EXPECT_TRUE(sink->m_diagnostics.empty());
}

// A report made through another context keeps its rejections to itself.
TEST_F(Report, ReportAtContextHasGroupsOfItsOwn) {
  ctx.classify_diagnostics(3, kind::ignored, 0);
  rich_location richloc(nullptr, 0);
  ctx.begin_group();
  EXPECT_FALSE(diagnostics::report_at_context(&ctx, kind::warning, &richloc, nullptr, 3, "w"));
  // Shown, although the warning just before it was rejected inside the same open group; through
  // entry_report this note would be hidden.
  EXPECT_TRUE(diagnostics::report_at_context(&ctx, kind::note, &richloc, nullptr, -1, "n"));
  ctx.end_group();
  EXPECT_EQ(sink->m_diagnostics.size(), 1u);
}

// Two reports, each with a nested group of its own, give one opening and one closing, those of the
// outer group. A group whose only report is rejected gives neither, so both numbers stay at 1.
TEST_F(Report, SinksHearOfOutermostGroupsWithEmissions) {
  ctx.begin_group();
  report(kind::warning, 0, "a");
  report(kind::note, -1, "b");
  ctx.end_group();
  EXPECT_EQ(sink->m_groups_opened, 1);
  EXPECT_EQ(sink->m_groups_closed, 1);
  ctx.classify_diagnostics(3, kind::ignored, 0);
  report(kind::warning, 3, "rejected");
  EXPECT_EQ(sink->m_groups_opened, 1);
  EXPECT_EQ(sink->m_groups_closed, 1);
}

// While a buffer is set, the error is counted in the buffer and not in the context, and the sink
// is not told that it finished.
TEST_F(Report, ActiveBufferTakesTheCounts) {
  ctx.m_fatal_errors = true;
  diagnostics::diagnostic_buffer buffer(ctx);
  ctx.set_diagnostic_buffer(&buffer);
  EXPECT_TRUE(sink->m_buffered);
  // No after-output action: -Wfatal-errors does not end the process here.
  EXPECT_TRUE(report(kind::error, -1, "held"));
  EXPECT_EQ(buffer.diagnostic_count(kind::error), 1);
  EXPECT_EQ(ctx.diagnostic_count(kind::error), 0);
  EXPECT_EQ(sink->m_finished, 0);
  // The buffer is a local that is gone before TearDown finishes the context, so the context has to
  // let go of it here.
  ctx.set_diagnostic_buffer(nullptr);
  EXPECT_FALSE(sink->m_buffered);
}

// Hands CTX a verbatim message whose arguments follow.
void verbatim_to(diagnostics::context &ctx, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  // The message holds a pointer to the argument list, not the arguments, so it must be reported
  // before va_end.
  format_call_info message = {format, &ap, 0, nullptr, nullptr};
  ctx.report_verbatim(message);
  va_end(ap);
}

// As with diagnostics, both sinks must see the full arguments; unlike diagnostics, a verbatim
// message raises no counter.
TEST_F(Report, VerbatimGoesToEverySink) {
  recording_sink *second = new recording_sink(ctx);
  ctx.add_sink(second);
  verbatim_to(ctx, "plain %i and %s", 7, "more");
  ASSERT_EQ(sink->m_verbatim.size(), 1u);
  ASSERT_EQ(second->m_verbatim.size(), 1u);
  EXPECT_EQ(sink->m_verbatim[0], "plain 7 and more");
  EXPECT_EQ(second->m_verbatim[0], "plain 7 and more");
  EXPECT_EQ(total_count(), 0);
}

using ReportDeathTest = Report;

// The record is filled in completely, so the open group is the one thing lacking when the report
// aborts.
TEST_F(ReportDeathTest, ReportOutsideAGroupIsAContractFailure) {
  rich_location richloc(nullptr, 0);
  EXPECT_EXIT(
      {
        diagnostics::diagnostic_record d;
        diagnostics::diagnostic_set_info(&d, "x", nullptr, &richloc, kind::error);
        ctx.report_diagnostic(&d);
      },
      testing::KilledBySignal(SIGABRT), "internal compiler error: in report_diagnostic");
}

TEST_F(ReportDeathTest, SwitchingBuffersInsideAGroupIsAContractFailure) {
  diagnostics::diagnostic_buffer buffer(ctx);
  ctx.begin_group();
  EXPECT_EXIT(ctx.set_diagnostic_buffer(&buffer), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in set_diagnostic_buffer");
  // The abort happens in the child process of the death test; in this process the group is still
  // open and has to be closed before TearDown.
  ctx.end_group();
}

// A sink that says when the context deletes it.
class announcing_sink : public recording_sink {
public:
  using recording_sink::recording_sink;
  // Written to standard error, where the death test looks for its pattern, so the pattern can
  // require the deletion to come after the termination message.
  ~announcing_sink() override { std::fputs("sink deleted\n", stderr); }
};

// Each exit runs in a child process, so one context serves all three. The patterns are anchored at
// both ends: the termination message, then one deletion, and nothing else.
TEST_F(ReportDeathTest, EveryTerminatingExitFinishesTheContext) {
  ctx.add_sink(new announcing_sink(ctx));
  ctx.m_max_errors = 1;
  // Reported in this process, which goes on: reaching the limit of 1 does not end the run by
  // itself, the next report does, even if it is only a warning.
  report(kind::error, -1, "one");
  EXPECT_EXIT(report(kind::warning, 0, "two"), testing::ExitedWithCode(1),
              "^compilation terminated due to -fmax-errors=1.\nsink deleted\n$");
  // The error "one" is still counted here, so with the limit left at 1 the exit would name
  // -fmax-errors instead.
  ctx.m_max_errors = 0;
  EXPECT_EXIT(report(kind::fatal, -1, "stop"), testing::ExitedWithCode(1),
              "^compilation terminated.\nsink deleted\n$");
  ctx.m_fatal_errors = true;
  EXPECT_EXIT(report(kind::error, -1, "stop"), testing::ExitedWithCode(1),
              "^compilation terminated due to -Wfatal-errors.\nsink deleted\n$");
}

// An internal error reported while a buffer is active acts at once: it
// shows what the buffer held and its own text, and ends with status 4. (A text
// sink's buffer writes to standard error; this program keeps no line
// table whose memory the exit would leave behind.)
TEST(BufferedReportDeathTest, InternalErrorShowsTheBufferedText) {
  // Run at both nesting levels, as the expected text is the same for each. The context is made
  // inside the tested statement, so it exists only in the child process.
  for (int level : {0, 1}) {
    EXPECT_EXIT(
        {
          text_sink_context t;
          diagnostics::diagnostic_buffer buffer(t.ctx);
          t.ctx.set_diagnostic_buffer(&buffer);
          t.ctx.set_nesting_level(level);
          t.report(kind::error, 0, "held");
          t.report(kind::ice_nobt, 0, "broken");
        },
        testing::ExitedWithCode(4),
        "^PROGNAME: error: held\nPROGNAME: internal compiler error: broken\n\n"
        "Please submit a full bug report, with preprocessed source \\(by using "
        "-freport-bug\\).\nSee <https://wox-compiler.org/bugs/> for instructions.\n$")
        << "nesting level " << level;
  }
}

// A kind that has no action after output aborts instead of being passed over in silence;
// kind::path stands for such a kind.
TEST_F(ReportDeathTest, UnknownKindAfterOutputIsAContractFailure) {
  EXPECT_EXIT(diagnostics::action_after_output(&ctx, kind::path), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in action_after_output");
}

} // namespace
