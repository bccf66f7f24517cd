// The global context's entry points, plain notices, source-path trimming
// and the backtrace callbacks of internal-error reports.
#include "diagnostic-core.h"

#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "diagnostics/metadata.h"
#include "diagnostics/recording-sink.h"
#include "diagnostics/sink.h"
#include "libpreproc/include/rich-location.h"
#include "sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

using diagnostics::kind;

namespace {

// The part shared with the reference is cut only at a directory boundary: "/build/wox/srcx/a.h"
// agrees with it up to "src" but keeps "srcx/". Leading "../" steps and a leading slash are
// dropped, while a "../" that follows the shared directories stays. A path starting with "./" or a
// hidden directory is left as it is.
TEST(TrimSourcePath, Cases) {
  const char *reference = "/build/wox/src/diagnostics/context.cc";
  const struct {
    const char *path;
    const char *trimmed;
  } cases[] = {
      {"diagnostics/context.h", "diagnostics/context.h"},
      {"./vec.h", "./vec.h"},
      {".hidden/x.h", ".hidden/x.h"},
      {"/build/wox/src/diagnostics/context.h", "context.h"},
      {"/build/wox/src/vec.h", "vec.h"},
      {"/build/wox/src/portability/argv.cc", "portability/argv.cc"},
      {"/build/wox/src/../libpreproc/include/line-map.h", "../libpreproc/include/line-map.h"},
      {"../libpreproc/include/line-map.h", "libpreproc/include/line-map.h"},
      {"../../dir/file.cc", "dir/file.cc"},
      {"/elsewhere/file.cc", "elsewhere/file.cc"},
      {"/build/wox/srcx/a.h", "srcx/a.h"},
      {"../x.h", "x.h"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(trim_source_path(c.path, reference), c.trimmed) << c.path;
}

// The one-argument form supplies its own reference, so the result also depends on how the build
// spells this file's path.
TEST(TrimSourcePath, AgainstTheBuildPath) {
  EXPECT_STREQ(trim_source_path(__FILE__), "tests/diagnostic_global_context_test.cc");
}

// Feeds up to n_frames made-up frames to the callback and returns what it wrote to standard error.
// Addresses count up from 0x1000 and line numbers from 0; each function is called "f", except that
// the last takes name_of_last when one is given.
std::string frames_printed(int n_frames, const char *name_of_last) {
  testing::internal::CaptureStderr();
  // One counter serves the whole trace, since the callback keeps its number of printed frames
  // there.
  int counter = 0;
  for (int i = 0; i < n_frames; i++) {
    const char *name = i == n_frames - 1 && name_of_last ? name_of_last : "f";
    // A non-zero result asks for the walk to stop. Leaving by break still reaches the end of the
    // capture, which must be closed before another can start.
    if (backtrace_frame_callback(&counter, uintptr_t(0x1000 + i), "a.cc", i, name))
      break;
  }
  return testing::internal::GetCapturedStderr();
}

// A printed frame takes two lines, one for address and name and one for file and line, so the
// expected counts are twice the number of frames.
size_t count_lines(const std::string &text) {
  return size_t(std::count(text.begin(), text.end(), '\n'));
}

TEST(BacktraceFrames, AtMostTwentyFrames) {
  // Of 25 frames 20 are printed, giving 40 lines.
  EXPECT_EQ(count_lines(frames_printed(25, nullptr)), 40u);
  EXPECT_EQ(frames_printed(1, nullptr), "0x1000 f\n\ta.cc:0\n");
}

TEST(BacktraceFrames, StopNames) {
  // The stopping frame itself is not printed: two frames before it make 4 lines.
  EXPECT_EQ(count_lines(frames_printed(3, "main")), 4u);
  EXPECT_EQ(count_lines(frames_printed(3, "main(int, char**)")), 4u);
  EXPECT_EQ(count_lines(frames_printed(3, "toplev::main")), 4u);
  EXPECT_EQ(count_lines(frames_printed(3, "compile_file")), 4u);
  // A stop name must match whole, apart from a parameter list, so "mainly" is printed like any
  // other name and all three frames make 6 lines.
  EXPECT_EQ(count_lines(frames_printed(3, "mainly")), 6u);
}

TEST(BacktraceFrames, NamesAreDemangled) {
  EXPECT_EQ(frames_printed(1, "_ZN4core7context6reportEPKcz"),
            "0x1000 core::context::report(char const*, ...)\n\ta.cc:0\n");
  EXPECT_EQ(frames_printed(1, "_ZN3FooC2Ev"), "0x1000 Foo::Foo()\n\ta.cc:0\n");
  // Names that fail to demangle print as they are.
  EXPECT_EQ(frames_printed(1, "_Z1fT_"), "0x1000 _Z1fT_\n\ta.cc:0\n");
  // The stop names are compared on the demangled name.
  EXPECT_EQ(count_lines(frames_printed(3, "_ZN6toplev4mainEiPPc")), 4u);
  // This is compile_file(int), which stops the trace; the next is compile_files(), a different
  // name that doesn't.
  EXPECT_EQ(count_lines(frames_printed(3, "_Z12compile_filei")), 4u);
  EXPECT_EQ(count_lines(frames_printed(3, "_Z13compile_filesv")), 6u);
}

TEST(BacktraceFrames, UnresolvedAndReportingFrames) {
  testing::internal::CaptureStderr();
  int counter = 0;
  // With neither file nor function the frame is dropped without being counted, and the walk goes
  // on.
  EXPECT_EQ(backtrace_frame_callback(&counter, 1, nullptr, 0, nullptr), 0);
  // Every file of the engine's context code is skipped until the first
  // frame is printed; the entry points' file is printed.
  EXPECT_EQ(backtrace_frame_callback(&counter, 2, "/src/diagnostics/context.cc", 5, "g"), 0);
  EXPECT_EQ(backtrace_frame_callback(&counter, 2, "/src/diagnostics/context-report.cc", 5, "g"), 0);
  // A file name without a directory is recognised too.
  EXPECT_EQ(backtrace_frame_callback(&counter, 2, "context-output.cc", 5, "g"), 0);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(backtrace_frame_callback(&counter, 3, "/src/diagnostic-global-context.cc", 7, "e"), 0);
  EXPECT_EQ(backtrace_frame_callback(&counter, 3, nullptr, 0, "h"), 0);
  // The same file name was skipped above; now that the counter is no longer 0 it is printed.
  EXPECT_EQ(backtrace_frame_callback(&counter, 4, "context-report.cc", 6, "k"), 0);
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "0x3 e\n\t/src/diagnostic-global-context.cc:7\n0x3 h\n\t???:0\n"
            "0x4 k\n\tcontext-report.cc:6\n");
}

TEST(BacktraceErrors, Messages) {
  testing::internal::CaptureStderr();
  // The error number picks the form: -1 prints nothing, 0 prints the message alone, and a positive
  // value adds the system's text for that errno.
  backtrace_error_callback(nullptr, "no debug info", -1);
  backtrace_error_callback(nullptr, "plain", 0);
  backtrace_error_callback(nullptr, "opening", ENOENT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain\nopening: No such file or directory\n");
}

TEST(PrintNotice, SilencedOnlyOnStandardErrorForMachineReadableSinks) {
  diagnostics::context owner;
  owner.initialize(1);
  recording_sink *structured = new recording_sink(owner);
  structured->m_machine_readable = true;
  owner.add_sink(structured);

  testing::internal::CaptureStderr();
  print_notice(stderr, "%s %d\n", "shown", 1);
  // For the next few lines the sink is in the lists of both contexts. It has to be popped before
  // the owner is finished, or the global context would keep a pointer to another context's sink
  // and later tests would see it.
  global_context->m_sinks.safe_push(structured);
  print_notice(stderr, "%s\n", "hidden");
  FILE *other = std::tmpfile();
  // Only standard error is silenced, so this text is written although the machine-readable sink is
  // still in place.
  print_notice(other, "%s\n", "elsewhere");
  global_context->m_sinks.pop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown 1\n");
  // "elsewhere" and its newline are 10 bytes.
  EXPECT_EQ(std::ftell(other), 10);
  std::fclose(other);
  owner.finish();
  owner.m_sinks.free_storage();
}

// Reports through the global context run in a child process each, since
// they initialise process-wide state.
TEST(GlobalEntryPointsDeathTest, ResultsAndCounts) {
  // Failed expectations in a child process don't reach the parent, so the child counts its failed
  // checks and exits with that number. The two warnings counted are the enabled one and the
  // permissive permerror, which does not count as a reported error. The sorry does make
  // any_error_reported_p true, but is counted under its own kind.
  EXPECT_EXIT(
      {
        global_context->initialize(20);
        global_context->set_sink(new recording_sink(*global_context));
        global_context->classify_diagnostics(4, kind::ignored, 0);
        int failures = 0;
        failures += warning(4, "disabled") != false;
        failures += warning(5, "shown") != true;
        inform(location_t(0), "a note");
        failures += any_error_reported_p();
        global_context->m_permissive = true;
        failures += permerror(location_t(0), "loose") != true;
        failures += any_error_reported_p();
        sorry("not yet");
        failures += !any_error_reported_p();
        failures += global_context->diagnostic_count(kind::error) != 0;
        failures += global_context->diagnostic_count(kind::sorry) != 1;
        failures += global_context->diagnostic_count(kind::warning) != 2;
        failures += global_context->diagnostic_count(kind::note) != 1;
        std::exit(failures);
      },
      testing::ExitedWithCode(0), "");
}

// The plural entry points choose the singular format for a count of 1 and
// the plural one otherwise (0 included), and keep the option only for
// warnings.
TEST(GlobalEntryPointsDeathTest, PluralForms) {
  // The child prints each recorded diagnostic as kind, option and text, and the anchored pattern
  // must match the whole output. The count is passed twice: the first picks the format, the second
  // fills in %d. Since _Exit skips the usual flushing of streams, fflush comes before it.
  EXPECT_EXIT(
      {
        global_context->initialize(20);
        recording_sink *sink = new recording_sink(*global_context);
        global_context->set_sink(sink);
        const location_t loc = 0;
        warning_n(loc, 7, 1, "%d file", "%d files", 1);
        warning_n(loc, 7, 0, "%d file", "%d files", 0);
        rich_location richloc(nullptr, 0);
        warning_n(&richloc, 8, 3, "%d byte", "%d bytes", 3);
        error_n(loc, 1, "%d error", "%d errors", 1);
        error_n(loc, 2, "%d error", "%d errors", 2);
        inform_n(loc, 1, "%d note", "%d notes", 1);
        inform_n(loc, 5, "%d note", "%d notes", 5);
        for (const recorded_diagnostic &d : sink->m_diagnostics)
          std::fprintf(stderr, "%s %d %s\n", diagnostics::kind_debug_name(d.k), d.option,
                       d.text.c_str());
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      "^warning 7 1 file\nwarning 7 0 files\nwarning 8 3 bytes\nerror 0 1 error\n"
      "error 0 2 errors\nnote 0 1 note\nnote 0 5 notes\n$");
}

TEST(GlobalEntryPointsDeathTest, NullRichLocationNamesTheEntryPoint) {
  // The message must name the entry point that was called, not a helper behind it. These children
  // never initialise the global context, so they end in an abort and not with exit code 4 as in
  // the sort check below.
  EXPECT_EXIT(warning_at(static_cast<rich_location *>(nullptr), 0, "x"),
              testing::KilledBySignal(SIGABRT), "internal compiler error: in warning_at");
  const diagnostics::diagnostic_rule_info metadata;
  EXPECT_EXIT(error_meta(nullptr, metadata, "x"), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in error_meta");
}

// A comparator that contradicts itself: every pair is "greater".
int always_greater(const void *, const void *) {
  // By the qsort convention a positive result places the first argument after the second,
  // whichever way round the pair is given.
  return 1;
}

// Two elements are enough: whether or not the sort swaps them, comparing the neighbours afterwards
// still gives 1, which the check rejects.
void sort_with_a_broken_comparator() {
  int v[] = {1, 2};
  sort_array(v, 2, sizeof(int), always_greater);
}

// The core's contract failures go through the engine once its global
// context is set up: the sort check's error is a counted error with the
// program name, followed by the internal error.
TEST(ContractFailureDeathTest, SortCheckReportsThroughTheEngine) {
  // Once the context is initialised, an internal error ends the process with exit code 4. The
  // pattern fixes the order of the output: the error, then the line from the hook, then the
  // internal error.
  EXPECT_EXIT(
      {
        progname = "PROGNAME";
        global_context->initialize(20);
        global_context->m_internal_error = [](diagnostics::context *ctx, const char *, va_list *) {
          // Runs before the internal error's own text is printed, and the 1 it shows proves that
          // the sort error had already been counted.
          std::fprintf(stderr, "[errors counted: %d]\n", ctx->diagnostic_count(kind::error));
        };
        sort_with_a_broken_comparator();
      },
      testing::ExitedWithCode(4),
      "^PROGNAME: error: qsort comparator non-negative on sorted output: 1\n"
      "\\[errors counted: 1\\]\n"
      "PROGNAME: internal compiler error: qsort checking failed\n");
  // Before the context is initialised: printed plainly (then the backtrace),
  // then abort.
  EXPECT_EXIT(sort_with_a_broken_comparator(), testing::KilledBySignal(SIGABRT),
              "^error: qsort comparator non-negative on sorted output: 1\n"
              "internal compiler error: qsort checking failed\n");
}

} // namespace
