// The context's set-up from the environment, settings, sinks, urlifiers,
// queries, teardown and dumps.
#include "diagnostics/context.h"

#include "diagnostics/client-data-hooks.h"
#include "diagnostics/sink.h"
#include "recording-sink.h"
#include "text-art/canvas.h"
#include "text-art/theme.h"
#include "urlifier.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using diagnostics::kind;

namespace {

// Sets an environment variable (or unsets it, for null) for one scope.
class scoped_env {
public:
  // The old value is copied into a string because setenv or unsetenv may invalidate the pointer
  // that getenv returned. The name is kept as a bare pointer and must outlive the object, as the
  // literals used here do.
  scoped_env(const char *name, const char *value) : m_name(name) {
    if (const char *old = std::getenv(name)) {
      m_had_value = true;
      m_old = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~scoped_env() {
    if (m_had_value)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

private:
  const char *m_name;
  // Tells a variable that was unset from one that was set to an empty string, so that the
  // destructor restores the right state.
  bool m_had_value = false;
  std::string m_old;
};

// A context initialised under the current environment and finished at the
// end of the scope.
struct initialised_context {
  // The 10 is the option count, which DefaultsAfterInitialize reads back from the option
  // classifier.
  initialised_context() { ctx.initialize(10); }
  // finish comes first, since it works on the sinks; the storage of the emptied list is released
  // after it.
  ~initialised_context() {
    ctx.finish();
    ctx.m_sinks.free_storage();
  }
  diagnostics::context ctx;
};

// The value has to match exactly: an unknown version, an empty string or a trailing space gives 0,
// the same as an unset variable.
TEST(ContextSetUp, ParseableFixitsFromEnvironment) {
  const struct {
    const char *value;
    int expected;
  } cases[] = {{nullptr, 0},     {"fixits-v1", 1}, {"fixits-v2", 2},
               {"fixits-v3", 0}, {"", 0},          {"fixits-v1 ", 0}};
  for (const auto &c : cases) {
    // Declared before the context, because initialize reads the variable, and destroyed after it,
    // so the context lives wholly under this setting.
    scoped_env env("WOX_EXTRA_DIAGNOSTIC_OUTPUT", c.value);
    initialised_context ic;
    EXPECT_EQ(ic.ctx.m_extra_output_kind, c.expected) << (c.value ? c.value : "(unset)");
  }
}

// A LANG of plain "C" selects a theme without unicode and emoji, while "C.UTF-8" and an unset LANG
// allow both.
TEST(ContextSetUp, ThemeFromLang) {
  const struct {
    const char *lang;
    bool unicode, emoji;
  } cases[] = {{"C", false, false}, {"C.UTF-8", true, true}, {nullptr, true, true}};
  for (const auto &c : cases) {
    scoped_env env("LANG", c.lang);
    initialised_context ic;
    ASSERT_NE(ic.ctx.get_diagram_theme(), nullptr);
    EXPECT_EQ(ic.ctx.get_diagram_theme()->uses_unicode_p(), c.unicode);
    EXPECT_EQ(ic.ctx.get_diagram_theme()->uses_emoji_p(), c.emoji);
  }
}

TEST(ContextSetUp, DefaultsAfterInitialize) {
  initialised_context ic;
  const diagnostics::context &ctx = ic.ctx;
  EXPECT_NE(ctx.get_reference_printer(), nullptr);
  EXPECT_NE(ctx.get_file_cache(), nullptr);
  // initialize alone already installs one sink, which is why other tests call set_sink to replace
  // it and add_sink to put a second one beside it.
  EXPECT_EQ(ctx.num_sinks(), 1u);
  EXPECT_EQ(ctx.m_option_classifier.get_option_count(), 10);
  EXPECT_EQ(ctx.m_source_printing.caret_characters[0], '^');
  EXPECT_EQ(ctx.m_column_origin, 1);
  EXPECT_EQ(ctx.m_tabstop, 8);
  EXPECT_EQ(ctx.m_column_unit, diagnostics::column_unit::display);
  EXPECT_FALSE(ctx.execution_failed_p());
  EXPECT_TRUE(ctx.stderr_notices_allowed_p());
  EXPECT_EQ(ctx.current_urlifier(), nullptr);
  // Standard error is no terminal under the test runner.
  if (!isatty(2))
    EXPECT_EQ(ctx.m_source_printing.max_width, INT_MAX);
}

// One column is kept free, so 80 becomes 79. A width of 1 would leave 0 columns, and the limit is
// then lifted to INT_MAX.
TEST(ContextSettings, MaxSourceWidth) {
  initialised_context ic;
  ic.ctx.set_max_source_width(80);
  EXPECT_EQ(ic.ctx.m_source_printing.max_width, 79);
  ic.ctx.set_max_source_width(1);
  EXPECT_EQ(ic.ctx.m_source_printing.max_width, INT_MAX);
}

// On a terminal the width comes from COLUMNS, one column kept free.
TEST(ContextSettings, MaxSourceWidthOnATerminal) {
  // The master side stays open to the end of the test so that the terminal side remains usable.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  FILE *terminal = std::fopen(ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  initialised_context ic;
  // The width follows the stream of the reference printer, so the test swaps in the terminal. The
  // old stream is put back before the terminal is closed and before the fixture finishes the
  // context, which would otherwise hold a closed stream.
  FILE *saved = ic.ctx.get_reference_printer()->m_buffer->m_stream;
  ic.ctx.get_reference_printer()->m_buffer->m_stream = terminal;
  // COLUMNS=100 gives 100 - 1 = 99. Unset, zero or unreadable values count as INT_MAX, and the
  // same free column makes that INT_MAX - 1.
  const struct {
    const char *columns;
    int width;
  } cases[] = {{"100", 99}, {nullptr, INT_MAX - 1}, {"0", INT_MAX - 1}, {"wide", INT_MAX - 1}};
  for (const auto &c : cases) {
    scoped_env env("COLUMNS", c.columns);
    // Zero asks for the width of the terminal instead of a fixed one, unlike the 80 and 1 in the
    // test above.
    ic.ctx.set_max_source_width(0);
    EXPECT_EQ(ic.ctx.m_source_printing.max_width, c.width) << (c.columns ? c.columns : "-");
  }
  ic.ctx.get_reference_printer()->m_buffer->m_stream = saved;
  std::fclose(terminal);
  close(master);
}

// The whole string must be a positive number: "12x" is not read as 12 but rejected, and like zero
// and negative values it gives INT_MAX, meaning no known width.
TEST(ContextSettings, TerminalWidthFromColumns) {
  const struct {
    const char *columns;
    int width;
  } cases[] = {{"100", 100},    {nullptr, INT_MAX}, {"0", INT_MAX},
               {"-5", INT_MAX}, {"abc", INT_MAX},   {"12x", INT_MAX}};
  for (const auto &c : cases) {
    scoped_env env("COLUMNS", c.columns);
    EXPECT_EQ(diagnostics::terminal_width_from_env(), c.width) << (c.columns ? c.columns : "-");
  }
}

// The loner opts out through m_tracks, so colour and link modes reach the reference printer and
// the follower but pass it by. Both sinks are handed over to the context and are not deleted here.
TEST(ContextSettings, ColourFollowsOnlyTrackingSinks) {
  initialised_context ic;
  diagnostics::context &ctx = ic.ctx;
  recording_sink *follower = new recording_sink(ctx);
  recording_sink *loner = new recording_sink(ctx);
  loner->m_tracks = false;
  ctx.set_sink(follower);
  ctx.add_sink(loner);
  ctx.apply_color_mode(1);
  ctx.apply_url_mode(1);
  EXPECT_TRUE(ctx.get_reference_printer()->m_show_color);
  EXPECT_TRUE(follower->get_printer()->m_show_color);
  EXPECT_FALSE(loner->get_printer()->m_show_color);
  EXPECT_NE(follower->get_printer()->m_url_format, diagnostics::url_format::none);
  EXPECT_EQ(loner->get_printer()->m_url_format, diagnostics::url_format::none);
  ctx.apply_color_mode(0);
  EXPECT_FALSE(follower->get_printer()->m_show_color);

  printer_fn decoder = [](text_printer *, format_call_info *, const char *, format_size, bool, bool,
                          bool, bool *, pp_token_list &) { return false; };
  // Unlike colour and links, the format decoder goes to both sinks, whether they track the
  // reference printer or not.
  ctx.set_format_decoder(decoder);
  EXPECT_EQ(follower->get_printer()->m_format_decoder, decoder);
  EXPECT_EQ(loner->get_printer()->m_format_decoder, decoder);
}

// -1 stands for the automatic rule: colour exactly when standard error is
// a terminal (whose TERM is not "dumb").
TEST(ContextSettingsDeathTest, ColourModeMinusOneIsAutomatic) {
  // The child adds one to its exit status for each wrong answer and uses 9 when the terminal
  // cannot be set up, so 0 means that the three checks passed. Standard error is switched after
  // initialisation, which shows that mode -1 looks at it anew on each call. Mode 1 then gives
  // colour although standard error is /dev/null.
  EXPECT_EXIT(
      {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
          std::_Exit(9);
        const int terminal = open(ptsname(master), O_WRONLY);
        const int file = open("/dev/null", O_WRONLY);
        if (terminal < 0 || file < 0)
          std::_Exit(9);
        setenv("TERM", "xterm", 1);
        unsetenv("WOX_COLORS");
        initialised_context ic;
        int failures = 0;
        dup2(terminal, STDERR_FILENO);
        ic.ctx.apply_color_mode(-1);
        failures += !ic.ctx.get_reference_printer()->m_show_color;
        dup2(file, STDERR_FILENO);
        ic.ctx.apply_color_mode(-1);
        failures += ic.ctx.get_reference_printer()->m_show_color;
        ic.ctx.apply_color_mode(1);
        failures += !ic.ctx.get_reference_printer()->m_show_color;
        std::_Exit(failures);
      },
      testing::ExitedWithCode(0), "");
}

// Counts destructor calls through a pointer to an integer of the test, which must outlive the
// object. It offers no links, since the tests need just its lifetime.
class counting_urlifier : public urlifier {
public:
  explicit counting_urlifier(int *deleted) : m_deleted(deleted) {}
  ~counting_urlifier() override { ++*m_deleted; }
  char *url_for_quoted_text(const char *, size_t) const override { return nullptr; }

private:
  int *m_deleted;
};

// The stack first holds the borrowed urlifier with an owned one above it. Popping deletes the
// owned one, so the count is 1 and the borrowed one is current again. A second owned one is left
// on the stack for finish to delete, which makes 2.
TEST(ContextUrlifiers, PopDeletesOwnedOnly) {
  int deleted = 0;
  // Declared after the counter, so its own destructor, which runs at the end of the test and after
  // the last check, still has a live counter to increment.
  counting_urlifier borrowed(&deleted);
  {
    initialised_context ic;
    diagnostics::context &ctx = ic.ctx;
    ctx.push_borrowed_urlifier(&borrowed);
    counting_urlifier *owned = new counting_urlifier(&deleted);
    ctx.push_owned_urlifier(owned);
    EXPECT_EQ(ctx.current_urlifier(), owned);
    ctx.pop_urlifier();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(ctx.current_urlifier(), &borrowed);
    ctx.push_owned_urlifier(new counting_urlifier(&deleted));
  }
  // Finishing deleted the second owned one and left the borrowed one.
  EXPECT_EQ(deleted, 2);
}

// Leaves two groups open and a change set and command line in place, to show that finish clears
// state that was never closed by hand. The second finish must cope with the members that the first
// one set to null.
TEST(ContextTeardown, FinishReleasesEverythingAndMayRunTwice) {
  diagnostics::context ctx;
  ctx.initialize(5);
  // Heap memory, because the context takes the vector over and the test does not free it. calloc
  // leaves the second element null, which ends the vector.
  char **argv = static_cast<char **>(calloc(2, sizeof(char *)));
  argv[0] = strdup("z++");
  ctx.set_saved_command_line(argv);
  ctx.initialize_fixits_change_set();
  ctx.begin_group();
  ctx.begin_group();
  ctx.finish();
  EXPECT_EQ(ctx.get_group_depth(), 0);
  EXPECT_EQ(ctx.num_sinks(), 0u);
  EXPECT_EQ(ctx.get_reference_printer(), nullptr);
  EXPECT_EQ(ctx.get_file_cache(), nullptr);
  EXPECT_EQ(ctx.get_diagram_theme(), nullptr);
  EXPECT_EQ(ctx.get_fixits_change_set(), nullptr);
  EXPECT_EQ(ctx.m_original_argv, nullptr);
  ctx.finish();
  ctx.m_sinks.free_storage();
}

TEST(ContextQueries, CweUrl) {
  // The returned string belongs to the caller, who releases it with free.
  char *url = diagnostics::cwe_url(415);
  EXPECT_STREQ(url, "https://cwe.mitre.org/data/definitions/415.html");
  free(url);
}

// One machine-readable sink is enough to silence notices, although the text sink from initialize
// is still there. The flag changes after the sink was added, so the context has to ask its sinks
// at the time of the call.
TEST(ContextQueries, MachineReadableSinkSilencesNotices) {
  initialised_context ic;
  recording_sink *structured = new recording_sink(ic.ctx);
  ic.ctx.add_sink(structured);
  EXPECT_TRUE(ic.ctx.stderr_notices_allowed_p());
  structured->m_machine_readable = true;
  EXPECT_FALSE(ic.ctx.stderr_notices_allowed_p());
}

TEST(ContextSinks, DiagramsNeedATheme) {
  initialised_context ic;
  recording_sink *s = new recording_sink(ic.ctx);
  ic.ctx.set_sink(s);
  const text_art::style_table styles;
  const text_art::canvas canvas({1, 1}, styles);
  const diagnostics::diagram diag(canvas, "alt");
  ic.ctx.report_diagram(diag);
  EXPECT_EQ(s->m_diagrams, 1);
  // Charset 0 removes the theme. The second report then never reaches the sink, and its count
  // stays at 1.
  ic.ctx.set_text_art_charset(0);
  ic.ctx.report_diagram(diag);
  EXPECT_EQ(s->m_diagrams, 1);
}

// The first dump runs while the counts are zero and prints "(none)" at indent 2; the second lists
// just the non-zero kinds.
TEST(KindCounters, DumpAndMove) {
  diagnostics::kind_counters counts;
  FILE *out = std::tmpfile();
  counts.dump_state(out, 2);
  counts[kind::error] = 1;
  counts[kind::note] = 2;
  counts.dump_state(out, 0);
  diagnostics::kind_counters other;
  counts.move_into(other);
  // move_into adds to the target and clears the source. The first call gives 0 + 2 = 2 notes, and
  // this one adds 0, so a repeated move does not count anything twice.
  counts.move_into(other);
  EXPECT_EQ(other.get(kind::note), 2);
  EXPECT_EQ(counts.get(kind::note), 0);
  std::rewind(out);
  // Zero-filled and read with one byte held back, so the text always ends in a null for the string
  // comparison.
  char text[256] = {};
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, out), 0u);
  EXPECT_STREQ(text, "  counts:\n    (none)\ncounts:\n  error: 1\n  note: 2\n");
  std::fclose(out);
}

TEST(ContextDump, HeadingsInOrder) {
  initialised_context ic;
  FILE *out = std::tmpfile();
  ic.ctx.dump_state(out, 0);
  // After the dump the file position equals the number of bytes written, so it serves as the size
  // of the text. It has to be taken before rewind.
  std::string text(size_t(std::ftell(out)), '\0');
  std::rewind(out);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
  std::fclose(out);
  const char *headings[] = {"diagnostics::context:\n",   "  counts:\n",
                            "  reference printer:\n",    "  output sinks:\n",
                            "    sink 0 (text_sink):\n", "  diagnostic buffer:\n",
                            "  file cache:\n",           "  client data hooks:\n    (none)\n"};
  // Each search starts where the previous heading was found, so a heading that appears too early
  // counts as missing. After a miss the position stays put, and the later headings are still
  // checked.
  size_t at = 0;
  for (const char *heading : headings) {
    const size_t found = text.find(heading, at);
    EXPECT_NE(found, std::string::npos) << heading << "\n" << text;
    if (found != std::string::npos)
      at = found;
  }
}

// Treats a location as a pointer to an int that holds the kind, so a test can pick a kind by
// passing the address of a number. The remaining queries return empty answers.
class kind_manager : public diagnostics::logical_location_manager {
public:
  void dump(FILE *, int) const override {}
  maybe_owned_text get_short_name(diagnostics::logical_location) const override { return {}; }
  maybe_owned_text get_full_name(diagnostics::logical_location) const override { return {}; }
  maybe_owned_text get_decorated_name(diagnostics::logical_location) const override { return {}; }
  diagnostics::logical_location_kind
  get_location_kind(diagnostics::logical_location loc) const override {
    return diagnostics::logical_location_kind(*static_cast<const int *>(loc));
  }
  maybe_owned_text get_path_display_name(diagnostics::logical_location) const override {
    return {};
  }
  diagnostics::logical_location get_parent_location(diagnostics::logical_location) const override {
    return nullptr;
  }
};

// Of the kinds 0 to 8, just 1 and 2 count as functions. Kind 9 is not accepted and aborts, so a
// new kind has to be handled in function_p as well as in this table.
TEST(LogicalLocations, FunctionP) {
  kind_manager manager;
  const bool expected[] = {false, true, true, false, false, false, false, false, false};
  for (int k = 0; k < 9; k++)
    EXPECT_EQ(manager.function_p(&k), expected[k]) << k;
  int element = 9;
  EXPECT_EXIT(manager.function_p(&element), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in function_p");
}

// Supplies two recognisable answers, the address of its own manager and "C++", so the tests can
// tell whether a query got through. The manager is public for that comparison.
class hooks_with_manager : public diagnostics::client_data_hooks {
public:
  const diagnostics::client_version_info *get_tool_info() const override { return nullptr; }
  const diagnostics::logical_location_manager *find_logical_location_manager() const override {
    return &m_manager;
  }
  diagnostics::logical_location get_current_logical_location() const override { return nullptr; }
  const char *get_source_language(const char *) const override { return "C++"; }
  void add_invocation_properties(json::object &) const override {}
  kind_manager m_manager;
};

// A query on outer passes through inner to the real hooks. A chain that ends in null gives null
// for each query instead of failing, even when another chain wraps it.
TEST(ClientDataHooks, ChainsForwardToTheFirstRealHooks) {
  // Lives on the stack and is shared by several chains, so a chain must not delete the hooks it
  // wraps. It is declared before the context and so outlives it.
  hooks_with_manager real;
  diagnostics::client_data_hooks_chain inner(&real);
  diagnostics::client_data_hooks_chain outer(&inner);
  EXPECT_EQ(outer.find_logical_location_manager(), &real.m_manager);
  EXPECT_STREQ(outer.get_source_language("a.cc"), "C++");
  diagnostics::client_data_hooks_chain empty(nullptr);
  diagnostics::client_data_hooks_chain to_empty(&empty);
  EXPECT_EQ(to_empty.find_logical_location_manager(), nullptr);
  EXPECT_EQ(to_empty.get_source_language("a.cc"), nullptr);

  initialised_context ic;
  EXPECT_EQ(ic.ctx.find_logical_location_manager(), nullptr);
  // The setter returns the hooks that it replaces; a newly initialised context has none, hence
  // null.
  EXPECT_EQ(ic.ctx.set_client_data_hooks(new diagnostics::client_data_hooks_chain(&real)), nullptr);
  EXPECT_EQ(ic.ctx.find_logical_location_manager(), &real.m_manager);
}

// Each call breaks a precondition: index 1 with a single sink, a charset of 4, a pop from an empty
// urlifier stack, and an output format of 3. The aborts happen in child processes, so the shared
// context here stays intact from one check to the next.
TEST(ContextDeathTest, ContractFailures) {
  initialised_context ic;
  EXPECT_EXIT(ic.ctx.get_sink(1), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in get_sink");
  EXPECT_EXIT(ic.ctx.set_text_art_charset(4), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in set_text_art_charset");
  EXPECT_EXIT(ic.ctx.pop_urlifier(), testing::KilledBySignal(SIGABRT),
              "internal compiler error: in pop_urlifier");
  EXPECT_EXIT(diagnostics::output_format_init(ic.ctx, "a.c", "a", 3, false),
              testing::KilledBySignal(SIGABRT), "internal compiler error: in output_format_init");
}

} // namespace
