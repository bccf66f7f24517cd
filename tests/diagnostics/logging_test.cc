// The diagnostics log: output files, call lines and golden traces of
// whole reports.
#include "diagnostics/logging.h"

#include "diag-probe-run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using diagnostics::diagnostics_logger;
using diagnostics::log_call;
using diagnostics::output_file;

namespace {

// Checks the diagnostics log from the bottom up: the file wrapper it writes to, the lines a logger
// produces, and the complete trace of a scripted run. The wrapper tests pin down who closes the
// stream and which arguments abort. The logger test writes to a temporary stream and reads it
// back. The remaining tests run a probe program on a short script with the log set through an
// environment variable, then compare its exit status, standard error and log. Indentation in those
// traces shows which call ran inside which.
TEST(OutputFile, MoveLeavesTheSourceEmpty) {
  output_file a(stderr, false, "stderr", false);
  output_file b(std::move(a));
  // The moved-from object must test false and have no name, so that only the destination still
  // refers to the stream.
  EXPECT_FALSE(a);
  EXPECT_EQ(a.get_filename(), nullptr);
  EXPECT_EQ(b.get_open_file(), stderr);
  EXPECT_STREQ(b.get_filename(), "stderr");
}

TEST(OutputFile, BorrowedStreamStaysOpen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE *stream = fdopen(fds[1], "w");
  { output_file borrowed(stream, false, "pipe", false); }
  // The wrapper was destroyed at the end of the inner scope, so this write shows that an unowned
  // stream is left open.
  EXPECT_GE(std::fputs("still open", stream), 0);
  EXPECT_EQ(std::fflush(stream), 0);
  std::fclose(stream);
  char text[16] = {};
  // "still open" is ten bytes, and read adds no terminator; the zeroed array supplies it for the
  // comparison below.
  EXPECT_EQ(read(fds[0], text, sizeof text), 10);
  EXPECT_STREQ(text, "still open");
  close(fds[0]);
}

TEST(OutputFile, OpenedFileIsOwnedAndClosed) {
  scratch_directory dir;
  {
    output_file file = output_file::try_to_open((dir / "log").c_str(), "w");
    // An assertion that stops the test is needed here, because the lines below write through the
    // stream.
    ASSERT_TRUE(file);
    EXPECT_STREQ(file.get_filename(), (dir / "log").c_str());
    std::fputs("text", file.get_open_file());
  }
  // The text was never flushed explicitly. It is in the file because leaving the scope destroyed
  // the wrapper, which closed the stream it owns.
  EXPECT_EQ(read_whole_file(dir / "log"), "text");
  // The parent directory does not exist, so opening fails and the result tests false instead of
  // aborting.
  EXPECT_FALSE(output_file::try_to_open((dir / "missing/log").c_str(), "w"));
}

TEST(OutputFileDeathTest, ContractFailures) {
  // The first call has a stream but no name, the second a name but no stream. Either one missing
  // aborts in the constructor.
  EXPECT_EXIT(output_file(stderr, false, nullptr, false), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in output_file");
  EXPECT_EXIT(output_file(nullptr, true, "x", false), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in output_file");
}

TEST(Logger, CallLinesResultsAndIndentation) {
  FILE *stream = std::tmpfile();
  {
    // The logger only borrows the temporary stream, so the stream can still be rewound and read
    // after the logger is gone.
    diagnostics_logger logger(output_file(stream, false, "tmp", false));
    // The fields are chained onto a temporary, and the closing parenthesis and newline can only
    // follow once it is destroyed at the end of the statement. Keeping a log_call in a named
    // variable would delay that to the end of its scope. Message ids are quoted in the output.
    log_call(logger, "warning_n")
        .location("location", 0)
        .option(7)
        .count("n", 3)
        .message("singular_zmsgid", "one %qs")
        .message("plural_zmsgid", "many %qs");
    // Each depth level indents by two spaces. Result lines use the current depth too, so "true <-
    // warning_n" lines up with the inner call until dec_depth.
    logger.inc_depth();
    // A nonzero location is written in hexadecimal, while location 0 above is a plain 0.
    log_call(logger, "inner").location("where", 0x1234).kind_field("kind", diagnostics::kind::note);
    logger.log_bool_result("warning_n", true);
    logger.dec_depth();
    log_call(logger, "bare");
  }
  std::rewind(stream);
  char text[512] = {};
  // Reading one byte less than the array holds keeps the last zero as terminator.
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, stream), 0u);
  EXPECT_STREQ(text, "warning_n (location: 0, option_id: 7, n: 3, singular_zmsgid: \"one %qs\", "
                     "plural_zmsgid: \"many %qs\")\n"
                     "  inner (where: 0x1234, kind: note)\n"
                     "  true <- warning_n\n"
                     "bare ()\n");
  std::fclose(stream);
}

TEST(GoldenLog, PrintedWarningOnStandardError) {
  const diag_run r = run_diag_script("warning 5 careful\n", {"WOX_DIAGNOSTICS_LOG="});
  EXPECT_EQ(r.status, 0);
  // The log and the diagnostic share standard error here, so the comparison also fixes their
  // order: the warning appears after the sink is called and before the results are logged. The
  // group ends only after the outer warning call has logged its result.
  EXPECT_EQ(r.err, "diagnostics::context::initialize\n"
                   "warning (option_id: 5, zmsgid: \"%s\")\n"
                   "  diagnostics::context::diagnostic_impl (option_id: 5, kind: warning, "
                   "zmsgid: \"%s\")\n"
                   "    diagnostics::context::report_diagnostic\n"
                   "      diagnostics::context: beginning group\n"
                   "      diagnostics::text_sink::on_report_diagnostic\n"
                   "wox-probe: warning: careful\n"
                   "    true <- diagnostics::context::diagnostic_impl\n"
                   "  true <- warning\n"
                   "  diagnostics::context::end_group: ending group\n");
}

TEST(GoldenLog, RejectedWarningAndNoteAtLocationZero) {
  const diag_run r = run_diag_script("classify 5 ignored\nwarning 5 quiet\nnote hello\n",
                                     {"WOX_DIAGNOSTICS_LOG=@"});
  EXPECT_EQ(r.err, "wox-probe: note: hello\n");
  // With "@" the log is returned apart from standard error. The ignored warning is rejected before
  // a group begins, so it has no group lines and returns false at both levels. The note carries no
  // option, which is logged as -1.
  EXPECT_EQ(r.log, "diagnostics::context::initialize\n"
                   "diagnostics::context::classify_diagnostics (option_id: 5, new_kind: ignored, "
                   "where: 0)\n"
                   "warning (option_id: 5, zmsgid: \"%s\")\n"
                   "  diagnostics::context::diagnostic_impl (option_id: 5, kind: warning, "
                   "zmsgid: \"%s\")\n"
                   "    diagnostics::context::report_diagnostic\n"
                   "      rejecting: diagnostic not enabled\n"
                   "    false <- diagnostics::context::diagnostic_impl\n"
                   "  false <- warning\n"
                   "inform (location: 0, zmsgid: \"%s\")\n"
                   "  diagnostics::context::diagnostic_impl (option_id: -1, kind: note, "
                   "zmsgid: \"%s\")\n"
                   "    diagnostics::context::report_diagnostic\n"
                   "      diagnostics::context: beginning group\n"
                   "      diagnostics::text_sink::on_report_diagnostic\n"
                   "    true <- diagnostics::context::diagnostic_impl\n"
                   "  diagnostics::context::end_group: ending group\n");
}

// The log never changes what the engine does: every kind value that
// classification accepts has a name in the log.
TEST(GoldenLog, ClassifyingAsAnyKindValue) {
  const char script[] = "classify 5 16\nclassify 5 17\nclassify 5 99\nclassify 5 -3\n"
                        "classify 5 15\nwarning 5 still\n";
  // The run without a log is the reference: status and standard error must be the same once
  // logging is on.
  const diag_run without = run_diag_script(script);
  EXPECT_EQ(without.status, 0);
  EXPECT_EQ(without.err, "wox-probe: warning: still\n");
  const diag_run r = run_diag_script(script, {"WOX_DIAGNOSTICS_LOG=@"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, without.err);
  std::string classified;
  // Cuts each "new_kind: ..." piece out up to the next comma, so "new_kind: pop, where: 0" yields
  // "new_kind: pop". The increment moves past the start of the last match, without which the
  // search would find it forever.
  for (size_t at = 0; (at = r.log.find("new_kind: ", at)) != std::string::npos; at++)
    classified += r.log.substr(at, r.log.find(',', at) - at) + "\n";
  // Values 16, 17 and 15 have names, while 99 and -3 fall back to their number.
  EXPECT_EQ(classified, "new_kind: pop\nnew_kind: any\nnew_kind: 99\nnew_kind: -3\n"
                        "new_kind: must-not-happen\n");
}

TEST(GoldenLog, PermerrorWithoutOption) {
  const diag_run r =
      run_diag_script("set permissive-option 9\npermerror loose\n", {"WOX_DIAGNOSTICS_LOG=@"});
  EXPECT_EQ(r.err, "wox-probe: error: loose\n");
  // The log shows the kind as requested, permerror, although the user sees "error: ". The option
  // set by the script does not appear as the option id, which stays -1.
  EXPECT_EQ(r.log, "diagnostics::context::initialize\n"
                   "permerror (location: 0, zmsgid: \"%s\")\n"
                   "  diagnostics::context::diagnostic_impl (option_id: -1, kind: permerror, "
                   "zmsgid: \"%s\")\n"
                   "    diagnostics::context::report_diagnostic\n"
                   "      diagnostics::context: beginning group\n"
                   "      diagnostics::text_sink::on_report_diagnostic\n"
                   "    true <- diagnostics::context::diagnostic_impl\n"
                   "  true <- permerror\n"
                   "  diagnostics::context::end_group: ending group\n");
}

TEST(GoldenLog, AddedSinkIsDumpedOneLevelDeeper) {
  const diag_run r = run_diag_script("reenter\n", {"WOX_DIAGNOSTICS_LOG=@"});
  EXPECT_EQ(r.status, 0);
  const std::string head = "diagnostics::context::initialize\n"
                           "diagnostics::context::add_sink\n"
                           "  printer:\n";
  // Only the start of the log is compared, which leaves the details of the printer dump free to
  // change.
  EXPECT_EQ(r.log.substr(0, head.size()), head);
}

// The teardown dump sits one level below the finish line, which is as deep
// as the report that reached the error limit.
TEST(GoldenLog, FinishDumpsTheContext) {
  const diag_run r =
      run_diag_script("set max-errors 1\nerror one\nerror two\n", {"WOX_DIAGNOSTICS_LOG=@"});
  EXPECT_EQ(r.status, 1);
  // Six spaces put the finish line at depth three and the dump at depth four. The script asks for
  // two errors, but the dump counts one. Searching for a fragment leaves the rest of the log
  // unchecked.
  EXPECT_NE(r.log.find("      diagnostics::context::finish\n"
                       "        diagnostics::context:\n"
                       "          counts:\n"
                       "            error: 1\n"
                       "          reference printer:\n"),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find("          output sinks:\n"
                       "            sink 0 (text_sink):\n"
                       "              m_follows_reference_printer: true\n"
                       "              m_show_nesting: false\n"
                       "              m_show_locations_in_nesting: false\n"
                       "              m_show_nesting_levels: false\n"
                       "              printer:\n"),
            std::string::npos)
      << r.log;
}

TEST(GoldenLog, UnopenableLogIsSilentlySkipped) {
  const diag_run r =
      run_diag_script("warning careful\n", {"WOX_DIAGNOSTICS_LOG=/nonexistent-dir/log"});
  EXPECT_EQ(r.status, 0);
  // The exact comparison shows that no complaint about the log file reaches the user, and the exit
  // status stays 0.
  EXPECT_EQ(r.err, "wox-probe: warning: careful\n");
}

} // namespace
