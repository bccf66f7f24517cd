// A writer refused its file, because another writer holds the file, writes
// nothing there on any path: not a log or page when it is finished or
// deleted, not a closing text line.
#include "diagnostics/context.h"
#include "diagnostics/output-file.h"
#include "diagnostics/sarif-sink.h"
#include "diagnostics/text-sink.h"
#include "input.h"
#include "pretty-print.h"

#include "../libpreproc/fresh-line-table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace diagnostics;

namespace {

// A context with one werror counted (so that a text sink has a closing
// line to write), while standard error writes a temporary regular file of
// the test's own, which writers claim by device and inode.
class refused_writer_fixture {
public:
  refused_writer_fixture() {
    progname = "PROGNAME";
    m_saved_table = line_table;
    line_table = m_table.get();
    ctx.initialize(0);
    std::fflush(stderr);
    m_saved_stderr = dup(2);
    FILE *file = std::tmpfile();
    dup2(fileno(file), 2);
    // Left open: a log written through a stream holds its file for the
    // rest of the run, and a closed file's inode would come back to the
    // next test's file.
    static std::vector<FILE *> kept_open;
    kept_open.push_back(file);
    ctx.m_diagnostic_counters[kind::werror]++;
  }
  ~refused_writer_fixture() {
    // The context's own sink has nothing to close with.
    ctx.m_diagnostic_counters[kind::werror]--;
    ctx.finish();
    ctx.m_sinks.free_storage();
    std::fflush(stderr);
    dup2(m_saved_stderr, 2);
    close(m_saved_stderr);
    line_table = m_saved_table;
    progname = "";
  }
  refused_writer_fixture(const refused_writer_fixture &) = delete;
  refused_writer_fixture &operator=(const refused_writer_fixture &) = delete;

  // The stream the writers write: standard error, on the test's file.
  FILE *file() const { return stderr; }
  // The size of the file so far.
  long written() {
    std::fflush(stderr);
    struct stat st;
    return fstat(2, &st) == 0 ? long(st.st_size) : -1;
  }

  context ctx;

private:
  fresh_line_table m_table;
  line_map_table *m_saved_table;
  int m_saved_stderr;
};

// Whoever holds the file first: a log or page not yet written, one that
// is being written, a writer that stays for the run (the diagnostics log,
// the probe's dumps).
enum class first_holder { document, written_document, lasting };

// The refused writers: a log through the write every log and page passes,
// the SARIF log of a sink made for the stream (as -fdiagnostics-format=
// sarif-stderr makes one), and a text sink with a closing line to write.
enum class refused_writer { final_write, sarif_stream_sink, text_sink };
constexpr refused_writer writers[] = {refused_writer::final_write,
                                      refused_writer::sarif_stream_sink, refused_writer::text_sink};

// Makes WRITER on T's stream and finishes or deletes it, as the run's end
// does; whether it held the stream.
bool make_and_finish(refused_writer writer, refused_writer_fixture &t) {
  switch (writer) {
  case refused_writer::final_write: {
    output_file file = output_file::borrow(t.file(), "file");
    const bool held = file.claim_for_output();
    write_output_file(t.ctx, line_table, file, false,
                      [](FILE *stream) { return write_all(stream, "LOG", 3); });
    return held;
  }
  case refused_writer::sarif_stream_sink:
    return std::make_unique<sarif_stream_sink>(
               t.ctx, line_table, std::make_unique<sarif_serialization_format_json>(false),
               sarif_generation_options(), t.file())
        ->holds_its_stream();
  case refused_writer::text_sink:
    return std::make_unique<text_sink>(t.ctx, false)->holds_its_stream();
  }
  return false;
}

TEST(RefusedWriters, WriteNothing) {
  for (const first_holder holder :
       {first_holder::document, first_holder::written_document, first_holder::lasting}) {
    for (const refused_writer writer : writers) {
      // Text lines go beside the diagnostics log's lines.
      if (holder == first_holder::lasting && writer == refused_writer::text_sink)
        continue;
      SCOPED_TRACE(std::to_string(int(holder)) + " " + std::to_string(int(writer)));
      refused_writer_fixture t;
      output_file held = output_file::borrow(t.file(), "held");
      stream_claim lasting;
      if (holder == first_holder::lasting) {
        ASSERT_TRUE(lasting.take(t.file(), stream_claim::holder::lasting));
      } else {
        ASSERT_TRUE(held.claim_for_output());
        if (holder == first_holder::written_document)
          write_output_file(t.ctx, line_table, held, false, [](FILE *) { return 0; });
      }
      const int errors_before = t.ctx.diagnostic_count(kind::error);
      EXPECT_FALSE(make_and_finish(writer, t));
      EXPECT_EQ(t.written(), 0);
      EXPECT_EQ(t.ctx.diagnostic_count(kind::error), errors_before);
    }
  }
}

// The same writers, not refused, do write: the file is a file a writer
// claims, so the checks above are not met by a file nobody writes.
TEST(RefusedWriters, SameWritersHoldingTheFileWrite) {
  for (const refused_writer writer : writers) {
    SCOPED_TRACE(int(writer));
    refused_writer_fixture t;
    EXPECT_TRUE(make_and_finish(writer, t));
    if (writer == refused_writer::final_write)
      EXPECT_EQ(t.written(), 3);
    else if (writer == refused_writer::text_sink)
      EXPECT_EQ(t.written(),
                long(std::strlen("PROGNAME: some warnings being treated as errors\n")));
    else
      EXPECT_GT(t.written(), 0);
  }
}

} // namespace
