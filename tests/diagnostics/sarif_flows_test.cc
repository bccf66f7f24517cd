// Logical locations, fixes, code flows and graphs in SARIF logs; every log
// is also checked against the SARIF 2.1.0 schema.
#include "../input-test-support.h"
#include "../replace-all.h"
#include "diagnostics/digraphs.h"
#include "diagnostics/metadata.h"
#include "fake-logical-locations.h"
#include "flow-test-path.h"
#include "input.h"
#include "lazily-created.h"
#include "line-table-test.h"
#include "sarif-test-support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

using diagnostics::kind;
using namespace diagnostics::digraphs;

namespace {

// Line L of the last mapped file, column C.
location_t at(int line, int column) {
  // Starting the line makes it the table's current one, and the column lookup then works on that
  // line, so the two calls cannot be swapped.
  linemap_line_start(line_table, line, 100);
  return linemap_position_for_column(line_table, column);
}

TEST(SarifLogicalLocations, ParentsFirstSharedEntriesAndMinimalReferences) {
  scratch_directory dir;
  // Declared before the context, so the manager and the keys taken from it are still there when
  // the context is destroyed.
  fake_logical_location_manager manager;
  // As the expected table shows, the fields are the name, the qualified name, the decorated name,
  // the kind number and the parent.
  const fake_logical_location &ns = manager.add({"ns", "ns", "", 4, nullptr});
  const fake_logical_location &fn = manager.add({"f", "ns::f", "_ZN2ns1fEv", 1, &ns});
  // Same content as fn but a separate object. Both must end up at index 1, which shows that
  // entries are shared by content and not by key address.
  const fake_logical_location &twin = manager.add({"f", "ns::f", "_ZN2ns1fEv", 1, &ns});
  // Kind 0 and no parent: the entry has just a name and an index, and references to it carry the
  // index alone.
  const fake_logical_location &plain = manager.add({"v", "", "", 0, nullptr});
  std::string path = dir.write("t.c", "int i;\n");
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, path.c_str(), 1);
  location_t loc = at(1, 1);
  sarif_test_context t;
  // The pointer is kept after the hooks are handed to the context so that the current location can
  // be changed between reports.
  auto *hooks = new fake_client_data_hooks(manager);
  t.ctx.set_client_data_hooks(hooks);
  // The first report needs f, whose parent ns must already have an index to be named in
  // parentIndex. So ns is added as 0 and f as 1, the twin adds nothing, and v becomes 2. With a
  // null current location the table stays as it is.
  const fake_logical_location *currents[] = {&fn, &twin, &plain, nullptr};
  for (const fake_logical_location *current : currents) {
    hooks->m_current = current;
    t.report(kind::warning, loc, "w");
  }
  auto log = t.flush();
  EXPECT_EQ(compact(member(the_run(*log), "logicalLocations")),
            "[{\"name\": \"ns\", \"fullyQualifiedName\": \"ns\", \"kind\": \"namespace\", "
            "\"index\": 0}, "
            "{\"name\": \"f\", \"fullyQualifiedName\": \"ns::f\", \"decoratedName\": "
            "\"_ZN2ns1fEv\", \"kind\": \"function\", \"parentIndex\": 0, \"index\": 1}, "
            "{\"name\": \"v\", \"index\": 2}]");
  // The helper compact gives "(absent)" for a missing member, so the last row checks that the key
  // is not written at all, instead of being an empty array.
  const char *const expected[] = {
      "[{\"index\": 1, \"fullyQualifiedName\": \"ns::f\"}]",
      "[{\"index\": 1, \"fullyQualifiedName\": \"ns::f\"}]",
      "[{\"index\": 2}]",
      "(absent)",
  };
  for (size_t i = 0; i < 4; i++)
    EXPECT_EQ(
        compact(member(element(member(result_at(*log, i), "locations"), 0), "logicalLocations")),
        expected[i])
        << i;
}

TEST(SarifLogicalLocations, KindsAndAbsentTable) {
  // The ends of the vocabulary and its two-word names.
  struct row {
    int kind;
    const char *text;
  };
  // Kind 0 has no SARIF name and gives null, which EXPECT_STREQ accepts as equal to a null
  // expectation.
  const row rows[] = {{0, nullptr},
                      {1, "function"},
                      {4, "namespace"},
                      {6, "returnType"},
                      {13, "processingInstruction"},
                      {19, "value"}};
  for (const row &r : rows)
    EXPECT_STREQ(diagnostics::sarif_builder::maybe_get_sarif_kind(
                     diagnostics::logical_location_kind(r.kind)),
                 r.text)
        << r.kind;
  // 20 is one past the last named kind. The call has to end the process with the function's name
  // in its error output, not return some other string.
  EXPECT_DEATH(
      diagnostics::sarif_builder::maybe_get_sarif_kind(diagnostics::logical_location_kind(20)),
      "maybe_get_sarif_kind");
  // No hooks are set on this context, so there is no logical location manager.
  sarif_test_context t;
  t.report(kind::warning, location_t(0), "w");
  // A key needs a manager to describe it; a null key needs none.
  fake_logical_location key;
  EXPECT_DEATH(t.sink->get_builder().make_minimal_sarif_logical_location(&key), "get_manager");
  diagnostics::sarif_location location;
  // With a null key the location object is left without any member, and the missing manager does
  // not matter.
  t.sink->get_builder().set_any_logical_locs_arr(location, nullptr);
  EXPECT_EQ(location.get_num_keys(), 0u);
  // The death checks ran their statements in child processes, so the builder here is unchanged and
  // can still be flushed. No logical location was recorded, and the table is therefore left out of
  // the run.
  auto log = t.flush();
  EXPECT_EQ(member(the_run(*log), "logicalLocations"), nullptr);
}

// Fix-its of one diagnostic: descriptions for a single hint within a line,
// braces doubled only there; one change per file in order of first hint.
TEST(SarifFixes, DescriptionsAndChangesPerFile) {
  scratch_directory dir;
  std::string a = dir.write("a.c", "int i;\nlong j;\n");
  std::string b = dir.write("b.c", "char c;\n");
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, a.c_str(), 1);
  // The helper at() works on the file mapped last, so the locations in a.c have to be taken before
  // b.c is mapped.
  location_t a1c1 = at(1, 1), a1c3 = at(1, 3), a1c5 = at(1, 5), a2c1 = at(2, 1);
  linemap_add(line_table, LC_ENTER, 0, b.c_str(), 1);
  location_t b1c1 = at(1, 1), b1c4 = at(1, 4);

  struct row {
    const char *name;
    // A plain function pointer is enough because the lambdas capture nothing; they get the
    // locations as an array in the order of locs below.
    void (*add)(rich_location &, location_t[6]);
    const char *fix;
  };
  // The last column of a hint's range is included, but endColumn is one past it. Replacing columns
  // 1 to 3, "int", gives endColumn 4, and an insertion before column 5 gives the empty region 5 to
  // 5.
  const row rows[] = {
      {"insert", [](rich_location &r, location_t l[6]) { r.add_insertion_before(l[2], "x"); },
       "{\"artifactChanges\": [{\"artifactLocation\": @A@, \"replacements\": "
       "[{\"deletedRegion\": {\"startLine\": 1, \"startColumn\": 5, \"endColumn\": 5}, "
       "\"insertedContent\": {\"text\": \"x\"}}]}], \"description\": {\"text\": \"Insert 'x'\"}}"},
      {"replace",
       [](rich_location &r, location_t l[6]) { r.add_replacement(l[0], l[1], "lo{n}g"); },
       "{\"artifactChanges\": [{\"artifactLocation\": @A@, \"replacements\": "
       "[{\"deletedRegion\": {\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 4}, "
       "\"insertedContent\": {\"text\": \"lo{n}g\"}}]}], \"description\": {\"text\": "
       "\"Replace 'int' with 'lo{{n}}g'\"}}"},
      {"delete", [](rich_location &r, location_t l[6]) { r.add_removal(l[0], l[1]); },
       "{\"artifactChanges\": [{\"artifactLocation\": @A@, \"replacements\": "
       "[{\"deletedRegion\": {\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 4}, "
       "\"insertedContent\": {\"text\": \"\"}}]}], \"description\": {\"text\": \"Delete 'int'\"}}"},
      {"two files",
       [](rich_location &r, location_t l[6]) {
         // The first hint is in b.c, so that file's change comes first. The insertion in a.c opens
         // a second change, and the last hint joins the first one again. With three hints the fix
         // has no description.
         r.add_replacement(l[4], l[5], "int");
         r.add_insertion_before(l[3], "x");
         r.add_insertion_before(l[4], "y");
       },
       "{\"artifactChanges\": [{\"artifactLocation\": @B@, \"replacements\": "
       "[{\"deletedRegion\": {\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 5}, "
       "\"insertedContent\": {\"text\": \"int\"}}, "
       "{\"deletedRegion\": {\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 1}, "
       "\"insertedContent\": {\"text\": \"y\"}}]}, "
       "{\"artifactLocation\": @A@, \"replacements\": "
       "[{\"deletedRegion\": {\"startLine\": 2, \"startColumn\": 1, \"endColumn\": 1}, "
       "\"insertedContent\": {\"text\": \"x\"}}]}]}"},
  };
  location_t locs[6] = {a1c1, a1c3, a1c5, a2c1, b1c1, b1c4};
  for (const row &r : rows) {
    sarif_test_context t;
    // The diagnostic is placed in a.c for each row, even where the first hint is in b.c, so the
    // order of changes cannot come from the diagnostic's own location.
    rich_location richloc(line_table, a1c1);
    r.add(richloc, locs);
    t.report(kind::error, richloc, "e");
    auto log = t.flush();
    // The scratch directory's path is known just at run time, so the rows hold markers that are
    // replaced with the real URIs.
    const std::string expected =
        test_text::replace_all(r.fix, {{"@A@", "{\"uri\": \"" + uri_of(a) + "\"}"},
                                       {"@B@", "{\"uri\": \"" + uri_of(b) + "\"}"}});
    EXPECT_EQ(compact(element(member(result_at(*log, 0), "fixes"), 0)), expected) << r.name;
  }

  // Hints made directly: a range onto the next line, or outside the line
  // read, has no description; a hint without a file makes no change.
  sarif_test_context t;
  diagnostics::sarif_builder &builder = t.sink->get_builder();
  fixit_hint multi_line(a1c5, a2c1, "z");
  EXPECT_EQ(builder.make_message_describing_fix_it_hint(multi_line), nullptr);
  // The file mapped last is b.c, so a.c is mapped again for at() to give locations in it. Its
  // first line, "int i;", has 6 columns, and the range from 9 to 12 lies wholly beyond them.
  linemap_add(line_table, LC_RENAME, 0, a.c_str(), 1);
  fixit_hint past_end(at(1, 9), at(1, 12), "z");
  EXPECT_EQ(builder.make_message_describing_fix_it_hint(past_end), nullptr);
  rich_location no_file(line_table, location_t(0));
  // The built-in location belongs to no file. The hint yields no change, and a fix without changes
  // is returned as null instead of as an empty object.
  no_file.add_insertion_before(BUILTINS_LOCATION, "q");
  EXPECT_EQ(builder.make_fix_object(no_file), nullptr);
}

} // namespace

namespace {

// One node and no edges; the braces in the label let the tests check that graph labels are escaped
// like other messages. The node is created against the graph but belongs to it just after
// add_node.
std::unique_ptr<digraph> make_state_graph() {
  auto g = std::make_unique<digraph>();
  auto n = std::make_unique<digraph_node>(*g, "x");
  n->set_label("x: {0}");
  g->add_node(std::move(n));
  return g;
}

// Takes the flow's position and then the position within that flow, which differs from the event's
// index in the path: the third event is flow 0, location 1.
json::value *thread_flow_location(diagnostics::sarif_log &log, size_t flow, size_t i) {
  json::value *code_flow = element(member(result_at(log, 0), "codeFlows"), 0);
  return element(member(element(member(code_flow, "threadFlows"), flow), "locations"), i);
}

// Threads A, B, A: thread flows in order of first appearance, execution
// order over the whole path, links from descriptions to any event (also a
// later one), plain ids in the result's own message, kinds and state graphs.
TEST(SarifCodeFlows, ThreadsLinksKindsAndStateGraphs) {
  scratch_directory dir;
  std::string path_name = dir.write("f.c", "a();\nb();\nc();\n");
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, path_name.c_str(), 1);
  location_t l1 = at(1, 1), l2 = at(2, 1), l3 = at(3, 1);
  fake_logical_location_manager manager;
  const fake_logical_location &fn = manager.add({"f", "f", "", 1, nullptr});

  for (bool state_graphs : {false, true}) {
    // Built anew for each round and declared before the context, so the path outlives the context
    // that reports it.
    flow_test_path path(manager);
    int a = path.add_thread("A"), b = path.add_thread("B");
    // The number in a description part is the zero-based index of the event to link to. Index 2 is
    // the third event, shown as (3); it is the second on thread A, so its link ends in
    // threadFlows/0/locations/1.
    flow_test_event &e0 = path.add_event(l1, a, 0, {{"first; see "}, {"", 2}});
    e0.m_meaning.m_verb = diagnostics::event_meaning::verb::branch;
    e0.m_meaning.m_property = diagnostics::event_meaning::property::true_;
    e0.m_function = &fn;
    flow_test_event &e1 = path.add_event(l2, b, 1, {{"second {x}"}});
    // The event holds a function that makes the graph. In the first round, with state graphs
    // turned off in the context, the expected keys have no properties member for it.
    e1.m_state_graph = make_state_graph;
    path.add_event(l3, a, 0, {{"back to "}, {"", 0}});

    sarif_test_context t(diagnostics::sarif_version::v2_1_0, state_graphs);
    t.ctx.set_client_data_hooks(new fake_client_data_hooks(manager));
    rich_location richloc(line_table, l3);
    richloc.set_path(&path);
    // Event ids count from zero but are printed from one, so id 2 appears as (3).
    diagnostics::event_id id(2);
    t.report(kind::warning, richloc, "ends at %@", &id);
    auto log = t.flush();
    SCOPED_TRACE(state_graphs ? "state graphs" : "no state graphs");

    EXPECT_EQ(compact(member(result_at(*log, 0), "message")), "{\"text\": \"ends at (3)\"}");
    json::value *code_flow = element(member(result_at(*log, 0), "codeFlows"), 0);
    EXPECT_EQ(key_list(code_flow), "threadFlows");
    EXPECT_EQ(compact(member(element(member(code_flow, "threadFlows"), 0), "id")), "\"A\"");
    EXPECT_EQ(compact(member(element(member(code_flow, "threadFlows"), 1), "id")), "\"B\"");
    // The third event returns to thread A and joins its existing flow, so there is no third flow.
    EXPECT_EQ(element(member(code_flow, "threadFlows"), 2), nullptr);

    struct expected_tfl {
      size_t flow, index;
      const char *keys, *kinds, *nesting, *order, *message;
    };
    const char *const url = "sarif:/runs/0/results/0/codeFlows/0/threadFlows/";
    // Flow A holds execution orders 1 and 3 and flow B holds 2, so the interleaving of the threads
    // can be read back from the log. The braces in the second description are doubled as in other
    // messages.
    const expected_tfl rows[] = {
        {0, 0, "location,kinds,nestingLevel,executionOrder", "[\"branch\", \"true\"]", "0", "1",
         "first; see [(3)](%s0/locations/1)"},
        {1, 0,
         state_graphs ? "properties,location,nestingLevel,executionOrder"
                      : "location,nestingLevel,executionOrder",
         "(absent)", "1", "2", "second {{x}}"},
        {0, 1, "location,nestingLevel,executionOrder", "(absent)", "0", "3",
         "back to [(1)](%s0/locations/0)"},
    };
    for (const expected_tfl &row : rows) {
      json::value *tfl = thread_flow_location(*log, row.flow, row.index);
      EXPECT_EQ(key_list(tfl), row.keys) << row.order;
      EXPECT_EQ(compact(member(tfl, "kinds")), row.kinds) << row.order;
      EXPECT_EQ(compact(member(tfl, "nestingLevel")), row.nesting);
      EXPECT_EQ(compact(member(tfl, "executionOrder")), row.order);
      // The %s markers are replaced by plain text substitution, not by a printf call, so each
      // expected link gets the same address prefix.
      std::string message = test_text::replace_all(row.message, "%s", url);
      EXPECT_EQ(compact(member(member(tfl, "location"), "message")),
                "{\"text\": \"" + message + "\"}");
    }
    json::value *first_location = member(thread_flow_location(*log, 0, 0), "location");
    EXPECT_EQ(key_list(first_location), "physicalLocation,logicalLocations,message");
    // The function set on the first event is the first logical location of the run, hence index 0.
    EXPECT_EQ(compact(member(first_location, "logicalLocations")),
              "[{\"index\": 0, \"fullyQualifiedName\": \"f\"}]");
    if (state_graphs)
      EXPECT_EQ(compact(member(thread_flow_location(*log, 1, 0), "properties")),
                "{\"wox/diagnostics/paths/event/state_graph\": {\"nodes\": [{\"id\": \"x\", "
                "\"label\": {\"text\": \"x: {{0}}\"}}], \"edges\": []}}");
    // The file is the place of the result and also of the events. It is listed as one artifact
    // with both roles, and its text is embedded whole.
    EXPECT_EQ(compact(element(member(the_run(*log), "artifacts"), 0)),
              "{\"location\": {\"uri\": \"" + uri_of(path_name) +
                  "\"}, \"contents\": {\"text\": \"a();\\nb();\\nc();\\n\"}, \"roles\": "
                  "[\"resultFile\", \"tracedFile\"]}");
  }
}

TEST(SarifCodeFlows, EmptyPathWritesNoCodeFlows) {
  fake_logical_location_manager manager;
  flow_test_path path(manager);
  sarif_test_context t;
  rich_location richloc(line_table, 0);
  richloc.set_path(&path);
  t.report(kind::warning, richloc, "w");
  auto log = t.flush();
  // The key list is the same as for a warning without a path, so not even an empty codeFlows array
  // is written.
  EXPECT_EQ(key_list(result_at(*log, 0)), "ruleId,level,message,locations");
}

TEST(SarifCodeFlows, EventKinds) {
  using diagnostics::event_meaning;
  struct row {
    int verb, noun, property;
    const char *kinds;
  };
  // The columns are verb, noun and property, and 0 in a column adds nothing to the array. Three
  // zeros give no array at all. The numbers fix the enumerators' values, so reordering an
  // enumeration fails here.
  const row rows[] = {
      {0, 0, 0, "(absent)"},
      {7, 0, 1, "[\"branch\", \"true\"]"},
      {13, 6, 2, "[\"longjmp\", \"resource\", \"false\"]"},
      {0, 1, 0, "[\"taint\"]"},
      {6, 0, 0, "[\"return\"]"},
  };
  for (const row &r : rows) {
    event_meaning m;
    m.m_verb = event_meaning::verb(r.verb);
    m.m_noun = event_meaning::noun(r.noun);
    m.m_property = event_meaning::property(r.property);
    // The function is static and needs no context; a null result is printed by compact as
    // "(absent)".
    auto kinds = diagnostics::sarif_builder::make_event_kinds_array(m);
    EXPECT_EQ(compact(kinds.get()), r.kinds) << r.verb << "," << r.noun << "," << r.property;
  }
}

} // namespace

namespace {

// Makes its graph with the given function when the base class asks for the object. What that
// function captures by reference must still exist at that time.
class lazy_graph : public lazily_created<digraph> {
public:
  explicit lazy_graph(std::function<std::unique_ptr<digraph>()> make) : m_make(std::move(make)) {}

private:
  std::unique_ptr<digraph> create_object() const override { return m_make(); }
  std::function<std::unique_ptr<digraph>()> m_make;
};

// Counts how often the graphs are created, so that a test can tell whether they are built more
// than once.
class lazy_graphs : public lazy_digraphs {
public:
  int m_created = 0;

private:
  std::unique_ptr<auto_delete_vec<digraph>> create_object() const override {
    // The overridden function is const, but the counter has to change. The cast is valid because
    // the test's object is not itself const.
    const_cast<lazy_graphs *>(this)->m_created++;
    auto graphs = std::make_unique<auto_delete_vec<digraph>>();
    // The vector holds plain pointers and deletes them itself, so the graph is released from its
    // unique_ptr when it is added.
    graphs->safe_push(make_state_graph().release());
    return graphs;
  }
};

// Run graphs (global and for a logical location) and result graphs, with
// descriptions, labels and node locations that a builder adds.
TEST(SarifGraphs, RunAndResultGraphs) {
  scratch_directory dir;
  std::string file = dir.write("g.c", "int g;\n");
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, file.c_str(), 1);
  location_t loc = at(1, 5);
  fake_logical_location_manager manager;
  const fake_logical_location &fn = manager.add({"g", "ns::g", "", 1, nullptr});

  sarif_test_context t;
  t.ctx.set_client_data_hooks(new fake_client_data_hooks(manager));
  lazy_graph global([&] {
    auto g = std::make_unique<digraph>();
    g->set_description("a {graph}");
    auto a = std::make_unique<digraph_node>(*g, "a");
    a->m_physical_loc = loc;
    a->m_logical_loc = &fn;
    auto b = std::make_unique<digraph_node>(*g, "b");
    // The edge has to be made before the nodes are moved into the graph, because a and b are null
    // afterwards. Moving the pointers leaves the nodes at the same addresses, so the edge stays
    // correct. The null id makes the builder write a generated one, edge0.
    g->add_edge(nullptr, *a, *b, "a to b");
    g->add_node(std::move(a));
    g->add_node(std::move(b));
    return g;
  });
  t.ctx.report_global_graph(global);
  lazy_graph for_function([] { return std::make_unique<digraph>(); });
  // The graph goes into the same list as the global one, and a logicalLocation property marks
  // which function it belongs to.
  t.sink->report_graph_for_logical_location(&fn, for_function);

  lazy_graphs graphs;
  diagnostics::diagnostic_rule_info meta;
  // The metadata refers to the graphs by address, and the context to the metadata, so both must
  // exist while the warning is reported.
  meta.set_lazy_digraphs(&graphs);
  t.metadata = &meta;
  t.report(kind::warning, loc, "with graphs");
  auto log = t.flush();
  // Reporting and flushing together create the result's graphs once.
  EXPECT_EQ(graphs.m_created, 1);

  // The variable g is the single character at column 5, so endColumn, which is one past the end,
  // is 6. The context region carries the whole source line.
  const std::string physical =
      "{\"artifactLocation\": {\"uri\": \"" + uri_of(file) +
      "\"}, \"region\": {\"startLine\": 1, \"startColumn\": 5, \"endColumn\": 6}, "
      "\"contextRegion\": {\"startLine\": 1, \"snippet\": {\"text\": \"int g;\\n\"}}}";
  // Graphs are listed in the order they were reported. Node b was given no location and has just
  // its id, while node a has the physical and the logical one. The braces in the description are
  // doubled.
  EXPECT_EQ(compact(member(the_run(*log), "graphs")),
            "[{\"description\": {\"text\": \"a {{graph}}\"}, \"nodes\": [{\"id\": \"a\", "
            "\"location\": {\"physicalLocation\": " +
                physical +
                ", \"logicalLocations\": [{\"index\": 0, \"fullyQualifiedName\": \"ns::g\"}]}}, "
                "{\"id\": \"b\"}], \"edges\": [{\"id\": \"edge0\", \"label\": {\"text\": \"a to "
                "b\"}, \"sourceNodeId\": \"a\", \"targetNodeId\": \"b\"}]}, "
                "{\"nodes\": [], \"edges\": [], \"properties\": {\"logicalLocation\": "
                "{\"index\": 0, \"fullyQualifiedName\": \"ns::g\"}}}]");
  // The graph from the metadata is written in the result itself and does not appear among the
  // run's two graphs above.
  EXPECT_EQ(compact(member(result_at(*log, 0), "graphs")),
            "[{\"nodes\": [{\"id\": \"x\", \"label\": {\"text\": \"x: {{0}}\"}}], \"edges\": []}]");
  // Graph nodes add the file without a role of its own.
  EXPECT_EQ(compact(member(element(member(the_run(*log), "artifacts"), 0), "roles")),
            "[\"resultFile\"]");
}

} // namespace
