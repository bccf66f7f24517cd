// The SARIF log: results, rule ids and levels, rules, CWE taxonomy, the
// tool, run layout, arrays of unique values, message texts and buffering.
#include "../input-test-support.h"
#include "diagnostics/buffering.h"
#include "diagnostics/client-data-hooks.h"
#include "diagnostics/client-version-info.h"
#include "diagnostics/metadata.h"
#include "diagnostics/option-query.h"
#include "line-table-test.h"
#include "portability/alloc-or-die.h"
#include "sarif-test-support.h"
#include "urlifier.h"

#include <gtest/gtest.h>

using diagnostics::kind;
using diagnostics::sarif_version;

namespace {

// For foo, bar, foo, bar the returned indexes are 0, 1, 0, 1. A new value gives the index it was
// appended at, and a repeated value gives the index of the equal element already held, so callers
// can use the result as a reference in both cases.
TEST(SarifArrayOfUnique, KeepsEachValueOnce) {
  diagnostics::sarif_array_of_unique strings;
  EXPECT_EQ(strings.length(), 0u);
  EXPECT_EQ(strings.insert_unique(std::make_unique<json::string>("foo")), 0u);
  EXPECT_EQ(strings.insert_unique(std::make_unique<json::string>("bar")), 1u);
  EXPECT_EQ(strings.insert_unique(std::make_unique<json::string>("foo")), 0u);
  EXPECT_EQ(strings.insert_unique(std::make_unique<json::string>("bar")), 1u);
  EXPECT_EQ(compact(strings), "[\"foo\", \"bar\"]");

  diagnostics::sarif_array_of_unique objects;
  // Each call builds a separate object, so the repeated index 1 below shows that values are
  // compared by content and not by address.
  auto with_foo = [] {
    auto obj = std::make_unique<json::object>();
    obj->set_string("foo", "bar");
    return obj;
  };
  EXPECT_EQ(objects.insert_unique(std::make_unique<json::object>()), 0u);
  EXPECT_EQ(objects.insert_unique(std::make_unique<json::object>()), 0u);
  EXPECT_EQ(objects.insert_unique(with_foo()), 1u);
  EXPECT_EQ(objects.insert_unique(with_foo()), 1u);
  EXPECT_EQ(compact(objects), "[{}, {\"foo\": \"bar\"}]");
}

TEST(SarifLog, EmptyLogLayout) {
  // Locals are destroyed in reverse order, so the fixture outlives the contexts and logs made in
  // the loop.
  line_table_test fixture;
  for (sarif_version version : {sarif_version::v2_1_0, sarif_version::v2_2_prerelease_2024_08_08}) {
    // Nothing is reported before the flush, which must still give a run with its tool, invocation
    // and results members.
    sarif_test_context t(version);
    auto log = t.flush();
    // The key lists compare the order of members as well as their names. JSON gives that order no
    // meaning, but a change in the order in which the builder sets its members fails here.
    EXPECT_EQ(key_list(log.get()), "$schema,version,runs");
    const bool v21 = version == sarif_version::v2_1_0;
    // The prerelease writes the plain number 2.2 as its version, and the exact prerelease shows
    // only in the $schema address.
    EXPECT_EQ(compact(member(log.get(), "version")), v21 ? "\"2.1.0\"" : "\"2.2\"");
    EXPECT_EQ(compact(member(log.get(), "$schema")),
              v21 ? "\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
                    "sarif-schema-2.1.0.json\""
                  : "\"https://raw.githubusercontent.com/oasis-tcs/sarif-spec/refs/tags/"
                    "2.2-prerelease-2024-08-08/sarif-2.2/schema/sarif-2-2.schema.json\"");
    json::value *run = the_run(*log);
    EXPECT_EQ(key_list(run), "tool,invocations,artifacts,results");
    // No client data hooks are set, so the driver has just its name and an empty rule list. The
    // test of the driver and extensions covers what a client adds.
    EXPECT_EQ(compact(member(run, "tool")),
              "{\"driver\": {\"name\": \"PROGNAME\", \"rules\": []}}");
    json::value *invocation = element(member(run, "invocations"), 0);
    // Just the names are compared here, since the directory and the two times differ from run to
    // run.
    EXPECT_EQ(key_list(invocation), "workingDirectory,startTimeUtc,executionSuccessful,"
                                    "toolExecutionNotifications,endTimeUtc");
    EXPECT_EQ(compact(member(invocation, "executionSuccessful")), "true");
    EXPECT_EQ(compact(member(run, "artifacts")), "[]");
  }
}

TEST(SarifResults, RuleIdsAndLevelsByKind) {
  struct row {
    kind k;
    const char *expected;
  };
  // Whole results are compared, so a member that should be missing is checked too: sorry and debug
  // have no level at all. An anachronism takes the level of a note but keeps its own rule id. The
  // rule id of sorry is a full phrase, not the name of the enumerator.
  const row rows[] = {
      {kind::error, "{\"ruleId\": \"error\", \"level\": \"error\", \"message\": {\"text\": \"m\"}, "
                    "\"locations\": []}"},
      {kind::warning, "{\"ruleId\": \"warning\", \"level\": \"warning\", \"message\": {\"text\": "
                      "\"m\"}, \"locations\": []}"},
      {kind::note, "{\"ruleId\": \"note\", \"level\": \"note\", \"message\": {\"text\": \"m\"}, "
                   "\"locations\": []}"},
      {kind::anachronism, "{\"ruleId\": \"anachronism\", \"level\": \"note\", \"message\": "
                          "{\"text\": \"m\"}, \"locations\": []}"},
      {kind::sorry, "{\"ruleId\": \"sorry, unimplemented\", \"message\": {\"text\": \"m\"}, "
                    "\"locations\": []}"},
      {kind::debug, "{\"ruleId\": \"debug\", \"message\": {\"text\": \"m\"}, \"locations\": []}"},
  };
  line_table_test fixture;
  for (const row &r : rows) {
    // A new context for each row keeps the result under test at index 0.
    sarif_test_context t;
    // Location 0 names no place in a file; the result then has an empty locations array instead of
    // lacking the member.
    t.report(r.k, location_t(0), "m");
    auto log = t.flush();
    EXPECT_EQ(compact(result_at(*log, 0)), r.expected) << int(r.k);
  }
}

// Names option N as -WoptN and gives a URL to option 1 alone. Option 0 stands for a diagnostic
// without an option: its empty name makes the builder use the diagnostic kind as the rule id.
class named_option_query : public diagnostics::option_query {
public:
  bool enabled_p(option_id) const override { return true; }
  maybe_owned_text option_name(option_id option, kind, kind) const override {
    if (option == 0)
      return {};
    // The formatted name is newly allocated, so it is returned as owned text. The URL below is a
    // string literal, which must not be freed, and is returned as borrowed text.
    return maybe_owned_text::owned(asprintf_or_die("-Wopt%d", option));
  }
  maybe_owned_text option_url(option_id option) const override {
    if (option != 1)
      return {};
    return maybe_owned_text::borrowed("https://example.com/opt1");
  }
};

// Options are reported in the order 2, 1, 2, 0. Rules are listed by first use, so -Wopt2 comes
// before -Wopt1 and its second use adds nothing. The last report has no option: its result gets
// the rule id "error", but no rule is written for it.
TEST(SarifResults, OptionNamesBecomeRulesOnce) {
  line_table_test fixture;
  sarif_test_context t;
  t.ctx.set_option_query(new named_option_query, 1);
  t.option = 2;
  t.report(kind::warning, location_t(0), "a");
  t.option = 1;
  t.report(kind::warning, location_t(0), "b");
  t.option = 2;
  t.report(kind::warning, location_t(0), "c");
  t.option = 0;
  t.report(kind::error, location_t(0), "d");
  auto log = t.flush();
  EXPECT_EQ(
      compact(member(member(member(the_run(*log), "tool"), "driver"), "rules")),
      "[{\"id\": \"-Wopt2\"}, {\"id\": \"-Wopt1\", \"helpUri\": \"https://example.com/opt1\"}]");
  // One id for each report, in report order. The first and third results share the single -Wopt2
  // rule.
  const char *expected_ids[] = {"\"-Wopt2\"", "\"-Wopt1\"", "\"-Wopt2\"", "\"error\""};
  for (size_t i = 0; i < 4; i++)
    EXPECT_EQ(compact(member(result_at(*log, i), "ruleId")), expected_ids[i]);
}

TEST(SarifResults, CweTaxaAndTaxonomy) {
  line_table_test fixture;
  sarif_test_context t;
  diagnostics::diagnostic_rule_info metadata;
  metadata.add_cwe(787);
  // The context is given the address of the metadata, so both reports below refer to the same CWE.
  t.metadata = &metadata;
  t.report(kind::warning, location_t(0), "a");
  // The repeated CWE shows the difference between the two places: each weakness is listed once in
  // the taxonomy of the run, while the second result still carries its own taxa reference.
  t.report(kind::warning, location_t(0), "b");
  auto log = t.flush();
  EXPECT_EQ(compact(member(result_at(*log, 1), "taxa")),
            "[{\"id\": \"787\", \"toolComponent\": {\"name\": \"cwe\"}}]");
  json::value *run = the_run(*log);
  // The taxonomies member is there because a CWE was used; the log of a run without diagnostics
  // has no such key.
  EXPECT_EQ(key_list(run), "tool,taxonomies,invocations,artifacts,results");
  // The address comes from the same function the builder's output is compared with, so the test
  // does not fix its format. The returned string belongs to the caller, hence the free below.
  char *url = diagnostics::cwe_url(787);
  EXPECT_EQ(compact(member(run, "taxonomies")),
            "[{\"name\": \"CWE\", \"version\": \"4.7\", \"organization\": \"MITRE\", "
            "\"shortDescription\": {\"text\": \"The MITRE Common Weakness Enumeration\"}, "
            "\"taxa\": [{\"id\": \"787\", \"helpUri\": \"" +
                std::string(url) + "\"}]}]");
  free(url);
}

// The first diagnostic of the group becomes the one result, and the two notes go into its
// relatedLocations. Outside a group a note is a result of its own, as the table of kinds above
// shows.
TEST(SarifResults, NotesOfAGroupBecomeRelatedLocations) {
  line_table_test fixture;
  sarif_test_context t;
  t.ctx.begin_group();
  t.report(kind::warning, location_t(0), "w");
  // The level applies to the reports that follow: n1 keeps level 1 although the level is raised to
  // 2 before n2. The warning, reported before any level is set, gets no nestingLevel property.
  t.ctx.set_nesting_level(1);
  t.report(kind::note, location_t(0), "n1");
  t.ctx.set_nesting_level(2);
  t.report(kind::note, location_t(0), "n2");
  t.ctx.end_group();
  auto log = t.flush();
  // Each note's id keeps it apart from a note that reads the same.
  EXPECT_EQ(
      compact(member(the_run(*log), "results")),
      "[{\"ruleId\": \"warning\", \"level\": \"warning\", \"message\": {\"text\": \"w\"}, "
      "\"locations\": [], \"relatedLocations\": ["
      "{\"message\": {\"text\": \"n1\"}, \"properties\": {\"nestingLevel\": 1}, \"id\": 0}, "
      "{\"message\": {\"text\": \"n2\"}, \"properties\": {\"nestingLevel\": 2}, \"id\": 1}]}]");
}

// Links one known option and returns null for other text, which then stays quoted but unlinked.
// The URL is a heap copy that the caller has to free.
class test_urlifier : public urlifier {
public:
  char *url_for_quoted_text(const char *text, size_t length) const override {
    if (length <= 9 && std::strncmp(text, "-foption", length) == 0)
      return strdup_or_die("https://example.com/option");
    return nullptr;
  }
};

TEST(SarifMessages, BracesLinksAndQuotes) {
  line_table_test fixture;
  sarif_test_context t;
  t.ctx.push_owned_urlifier(new test_urlifier);
  // SARIF uses {0} and the like as placeholders in message texts, so literal braces have to be
  // doubled, including those that come from arguments.
  t.report(kind::error, location_t(0), "open brace: %qs close brace: %qs", "{", "}");
  t.report(kind::error, location_t(0), "before %{text%} after", "https://example.com/");
  // Brackets and backslashes inside link text would end the link or start an escape, so each gets
  // a backslash in front. The argument "1" is the link target and appears unchanged between the
  // parentheses.
  t.report(kind::error, location_t(0), "Prohibited term used in %{para[0]\\spans[2]%}.", "1");
  t.report(kind::error, location_t(0), "foo %<-foption%> %<unrecognized%> bar");
  // Colour directives leave no trace in the log; just the text between them remains.
  t.report(kind::error, location_t(0), "%rcolored%R text", "error");
  auto log = t.flush();
  // The third string is escaped at three levels. The message has \[ for a bracket, JSON doubles
  // that backslash, and the C++ literal doubles it again, which makes four. The source's single
  // backslash becomes two in the message and so eight here.
  const char *expected[] = {
      "\"open brace: '{{' close brace: '}}'\"",
      "\"before [text](https://example.com/) after\"",
      "\"Prohibited term used in [para\\\\[0\\\\]\\\\\\\\spans\\\\[2\\\\]](1).\"",
      "\"foo '[-foption](https://example.com/option)' 'unrecognized' bar\"",
      "\"colored text\"",
  };
  for (size_t i = 0; i < std::size(expected); i++)
    EXPECT_EQ(compact(member(member(result_at(*log, i), "message"), "text")), expected[i]);
}

// The tool description of a client, with two plug-ins.
class test_tool_info : public diagnostics::client_version_info {
public:
  // Keeps the pointers it is given without copying, so the strings must outlive the object. The
  // literals passed below do.
  class plugin : public diagnostics::client_plugin_info {
  public:
    plugin(const char *name, const char *full_name, const char *version)
        : m_name(name), m_full_name(full_name), m_version(version) {}
    const char *get_short_name() const override { return m_name; }
    const char *get_full_name() const override { return m_full_name; }
    const char *get_version() const override { return m_version; }

  private:
    const char *m_name, *m_full_name, *m_version;
  };

  const char *get_tool_name() const override { return m_name; }
  // The two functions that return a plain char pointer give heap copies for the caller to free,
  // unlike the const strings, which stay with this object.
  char *maybe_make_full_name() const override { return strdup_or_die("the full tool"); }
  const char *get_version_string() const override { return "1.2"; }
  char *maybe_make_version_url() const override { return strdup_or_die("https://example.com/"); }
  // The three entries cover the naming rules for extensions. The first has both names. The second
  // has no short name, so its full name is written as both name and fullName, and its null version
  // is left out. The third has no name at all and is dropped, although it has a version. The
  // visitor gets references to a local array, valid just during the call.
  void for_each_plugin(plugin_visitor &visitor) const override {
    const plugin plugins[] = {
        {"p1", "plugin one", "0.1"}, {nullptr, "unnamed plugin", nullptr}, {nullptr, nullptr, "9"}};
    for (const plugin &p : plugins)
      visitor.on_plugin(p);
  }

  // Public so that the test can set it to null, in which case the driver's name falls back to
  // PROGNAME while the full name, version and URL are still written.
  const char *m_name = "tool";
};

// Supplies the tool description and one extra invocation property, and reports neither a logical
// location nor a manager for them. The tool description is a member, so the pointer returned for
// it is valid as long as the hooks are.
class tool_hooks : public diagnostics::client_data_hooks {
public:
  const diagnostics::client_version_info *get_tool_info() const override { return &m_info; }
  const diagnostics::logical_location_manager *find_logical_location_manager() const override {
    return nullptr;
  }
  diagnostics::logical_location get_current_logical_location() const override { return nullptr; }
  const char *get_source_language(const char *filename) const override {
    return std::strstr(filename, ".f90") ? "fortran" : nullptr;
  }
  void add_invocation_properties(json::object &invocation) const override {
    // A property of the schema, so that the log stays valid.
    invocation.set_string("machine", "test-machine");
  }

  test_tool_info m_info;
};

TEST(SarifTool, DriverAndExtensions) {
  line_table_test fixture;
  // The cast is needed for the list's element type to be deduced: a bare nullptr has a type of its
  // own and would not match the string literal.
  for (const char *name : {"tool", static_cast<const char *>(nullptr)}) {
    sarif_test_context t;
    auto *hooks = new tool_hooks;
    hooks->m_info.m_name = name;
    // The call installs the new hooks and returns the previous ones, which the caller must delete.
    delete t.ctx.set_client_data_hooks(hooks);
    auto log = t.flush();
    EXPECT_EQ(compact(member(the_run(*log), "tool")),
              "{\"driver\": {\"name\": \"" + std::string(name ? name : "PROGNAME") +
                  "\", \"fullName\": \"the full tool\", \"version\": \"1.2\", "
                  "\"informationUri\": \"https://example.com/\", \"rules\": []}, "
                  "\"extensions\": [{\"name\": \"p1\", \"fullName\": \"plugin one\", "
                  "\"version\": \"0.1\"}, {\"name\": \"unnamed plugin\", \"fullName\": "
                  "\"unnamed plugin\"}]}");
    json::value *invocation = element(member(the_run(*log), "invocations"), 0);
    // The client's machine property stands before endTimeUtc, so the hook is called before the end
    // time is written.
    EXPECT_EQ(key_list(invocation), "workingDirectory,startTimeUtc,executionSuccessful,"
                                    "toolExecutionNotifications,machine,endTimeUtc");
  }
}

// Counts and results must move together. A report goes either to the context or to the active
// buffer, flushing a buffer adds its share to the context, and clearing one discards it.
TEST(SarifBuffering, TwoBuffers) {
  line_table_test fixture;
  for (sarif_version version : {sarif_version::v2_1_0, sarif_version::v2_2_prerelease_2024_08_08}) {
    sarif_test_context t(version);
    // The buffers are built on the context and declared after it, so they are destroyed first.
    diagnostics::diagnostic_buffer a(t.ctx), b(t.ctx);
    EXPECT_TRUE(a.empty_p());
    t.report(kind::error, location_t(0), "message 1");
    EXPECT_EQ(t.ctx.diagnostic_count(kind::error), 1);
    t.ctx.set_diagnostic_buffer(&a);
    t.report(kind::error, location_t(0), "message in buffer a");
    // The context still counts 1 because the error went to buffer a, which now counts 1 itself.
    EXPECT_EQ(t.ctx.diagnostic_count(kind::error), 1);
    EXPECT_EQ(a.diagnostic_count(kind::error), 1);
    EXPECT_FALSE(a.empty_p());
    t.ctx.set_diagnostic_buffer(&b);
    t.report(kind::error, location_t(0), "message in buffer b");
    EXPECT_EQ(b.diagnostic_count(kind::error), 1);
    EXPECT_FALSE(b.empty_p());
    // Null ends buffering, so no buffer is active when b is flushed.
    t.ctx.set_diagnostic_buffer(nullptr);
    b.flush();
    // One direct error plus the one flushed from b makes 2. The error in a is still held apart,
    // and b is empty again after its flush.
    EXPECT_EQ(t.ctx.diagnostic_count(kind::error), 2);
    EXPECT_EQ(b.diagnostic_count(kind::error), 0);
    EXPECT_TRUE(b.empty_p());
    EXPECT_FALSE(a.empty_p());
    // Clearing drops the error in a for good: the context stays at 2, and the log has two results,
    // not three.
    a.clear();
    EXPECT_EQ(a.diagnostic_count(kind::error), 0);
    EXPECT_TRUE(a.empty_p());
    EXPECT_EQ(t.ctx.diagnostic_count(kind::error), 2);
    auto log = t.flush();
    json::value *all = member(the_run(*log), "results");
    ASSERT_EQ(all->dyn_cast_array()->length(), 2u);
    // Results stand in the order they reached the log: the direct message first, then the one
    // flushed from b.
    EXPECT_EQ(compact(member(member(result_at(*log, 0), "message"), "text")), "\"message 1\"");
    EXPECT_EQ(compact(member(member(result_at(*log, 1), "message"), "text")),
              "\"message in buffer b\"");
  }
}

TEST(SarifBuffering, DumpAndMove) {
  line_table_test fixture;
  sarif_test_context t;
  diagnostics::diagnostic_buffer a(t.ctx), b(t.ctx);
  t.ctx.set_diagnostic_buffer(&a);
  t.report(kind::error, location_t(0), "first");
  t.ctx.set_diagnostic_buffer(&b);
  t.report(kind::warning, location_t(0), "second");
  t.report(kind::note, location_t(0), "third");
  t.ctx.set_diagnostic_buffer(nullptr);
  // The results of b are added behind the one already in a, so a then holds first, second and
  // third as results 0 to 2.
  b.move_to(a);
  char *text = nullptr;
  size_t size = 0;
  // The stream allocates its own buffer. The text and size variables are reliable after a flush or
  // close, so the stream is closed before they are read, and the buffer is then freed here.
  FILE *out = open_memstream(&text, &size);
  (*a.get_per_sink_buffers())[0]->dump(out, 0);
  std::fclose(out);
  std::string dumped(text, size);
  free(text);
  // The inner find gives the first newline and the outer one the second. For the expected text
  // these are at 18 and 31, so the first 32 characters, both newlines included, are compared.
  EXPECT_EQ(dumped.substr(0, dumped.find('\n', dumped.find('\n') + 1) + 1),
            "sarif_sink_buffer:\n  result[0]:\n");
  // Result 2 is the last one moved from b, so finding it shows that the move reached the end of
  // the buffer.
  EXPECT_NE(dumped.find("  result[2]:\n"), std::string::npos);
  a.flush();
  auto log = t.flush();
  const char *texts[] = {"\"first\"", "\"second\"", "\"third\""};
  // The note was reported outside a group, so it is a third result and not a related location of
  // the warning.
  for (size_t i = 0; i < 3; i++)
    EXPECT_EQ(compact(member(member(result_at(*log, i), "message"), "text")), texts[i]);
}

} // namespace
