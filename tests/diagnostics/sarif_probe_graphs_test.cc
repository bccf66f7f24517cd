// Graphs, logical locations, fixes and code flows through wox-probe:
// graph-json prints the graph model's JSON form, and report writes them
// into schema-valid SARIF logs.
#include "../probe/probe-run.h"
#include "../shell-quote.h"
#include "sarif-test-support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using probe_run::read_file;
using probe_run::run_result;

// G has nesting, labels and properties, E is empty, and T has one property of each remaining value
// type. The edge is given no id and gets edge0, the name its prop line then uses. The labels and
// G's description have no place in the expected output. 1066 is declared str and so stays a quoted
// string, while T's numbers and bool are written bare.
const char simple_graph_script[] = "graph G \"test graph\"\n"
                                   "prop G - /placeholder/date str 1066\n"
                                   "node G a\n"
                                   "node G b\n"
                                   "prop G node:b /placeholder/color str red\n"
                                   "node G c parent=b label=\"I am a node label\"\n"
                                   "edge G a c label=\"I am an edge label\"\n"
                                   "prop G edge:edge0 /placeholder/status str copacetic\n"
                                   "graph E\n"
                                   "graph T\n"
                                   "node T n\n"
                                   "prop T node:n k1 int -3\n"
                                   "prop T node:n k2 float 1.5\n"
                                   "prop T node:n k3 bool false\n"
                                   "prop T node:n k4 strs a,b\n"
                                   "prop T node:n k5 strs \"\"\n"
                                   "logical ns 4 ns\n";

// Python's parser gives a second opinion that does not depend on the program's own JSON code. It
// exits with a nonzero status on malformed text, and its reprint is thrown away.
void expect_well_formed(const scratch_directory &dir, const std::string &json_text) {
  std::string path = dir.write("check.json", json_text);
  std::string command =
      shell_quoted(WOX_PYTHON) + " -m json.tool " + shell_quoted(path) + " > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << json_text;
}

TEST(ProbeGraphJson, ModelForms) {
  scratch_directory dir;
  std::string script = dir.write("g.txt", simple_graph_script);
  struct row {
    const char *graph;
    const char *out;
  };
  // The comparison is exact, down to the indentation and the final newline. Node c was declared
  // with parent=b, so it appears among b's children and not in the top-level nodes.
  const row rows[] = {
      {"G", "{\"properties\": {\"/placeholder/date\": \"1066\"},\n"
            " \"nodes\": [{\"id\": \"a\"},\n"
            "           {\"id\": \"b\",\n"
            "            \"properties\": {\"/placeholder/color\": \"red\"},\n"
            "            \"children\": [{\"id\": \"c\"}]}],\n"
            " \"edges\": [{\"id\": \"edge0\",\n"
            "            \"properties\": {\"/placeholder/status\": \"copacetic\"},\n"
            "            \"sourceNodeId\": \"a\",\n"
            "            \"targetNodeId\": \"c\"}]}\n"},
      {"E", "{\"nodes\": [],\n \"edges\": []}\n"},
      {"T", "{\"nodes\": [{\"id\": \"n\",\n"
            "            \"properties\": {\"k1\": -3,\n"
            "                           \"k2\": 1.5,\n"
            "                           \"k3\": false,\n"
            "                           \"k4\": [\"a\",\n"
            "                                  \"b\"],\n"
            "                           \"k5\": []}}],\n"
            " \"edges\": []}\n"},
  };
  for (const row &r : rows) {
    // The whole script is run for each row, and the last argument picks the graph to print.
    run_result result = probe_run::run_probe(dir, {"graph-json", script, r.graph});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, r.out) << r.graph;
    expect_well_formed(dir, result.out);
  }
}

TEST(ProbeGraphJson, BadLines) {
  scratch_directory dir;
  // In each script the last line is the bad one, and the lines before it are only the set-up it
  // needs: a repeated graph, an unknown graph, node or parent, a value that does not fit its type,
  // and so on.
  const char *const scripts[] = {
      "error 0 \"x\"\n",
      "graph G\ngraph G\n",
      "node G a\n",
      "graph G\nedge G a b\n",
      "graph G\nnode G a parent=z\n",
      "graph G\nprop G node:x k str v\n",
      "graph G\nprop G - k int 1.5\n",
      "logical k 20 name\n",
      "graph G\nnode G a logical=none\n",
  };
  for (const char *text : scripts) {
    std::string script = dir.write("bad.txt", text);
    // Some scripts never define G, but the bad line has to be reported before the graph is looked
    // up.
    run_result result = probe_run::run_probe(dir, {"graph-json", script, "G"});
    // Exactly 2 is expected, so a crash or some other failure does not pass for a rejected script.
    EXPECT_EQ(result.status, 2) << text;
    EXPECT_NE(result.err.find("bad script line"), std::string::npos) << text;
  }
}

// A three-event path in two threads, logical locations with a parent, a fix
// over two files, result, run and logical-location graphs, state graphs on.
const char full_script[] =
    "file main.c \"int x = {1};\\nint y;\\n\"\n"
    "file b.c \"long z;\\n\"\n"
    "logical ns 4 ns ns\n"
    "logical fn 1 f ns::f _ZN2ns1fEv parent=ns\n"
    "current-logical fn\n"
    "graph S \"state {x}\"\n"
    "node S x label=\"x: 1\"\n"
    "graph R \"result graph\"\n"
    "node R a loc=main.c:1:5 logical=fn\n"
    "node R b parent=a label=\"child b\"\n"
    "edge R a b id=e1 label=\"a to b\"\n"
    "global-graph R\n"
    "logical-graph ns S\n"
    "path P\n"
    "thread P main\n"
    "thread P worker\n"
    "event P main main.c:1:1 0 fn=fn meaning=1,5,0 state=S \"allocated; freed at @2\"\n"
    "event P worker b.c:1:1 1 meaning=7,0,1 \"branch @@ here\"\n"
    "event P main main.c:2:1 0 fn=fn \"freed after @0\"\n"
    "fixit-replace main.c:1:1-3 long\n"
    "fixit-insert b.c:1:1 \"unsigned \"\n"
    "fixit-remove main.c:2:1-4\n"
    "graphs R S\n"
    "warning main.c:1:5 \"use after free of %qs %@\" x @1\n";

TEST(ProbeReport, FullLogIsSchemaValid) {
  scratch_directory dir;
  std::string script = dir.write("script.txt", full_script);
  // With a null buffer getcwd allocates the result, which is why it is freed below.
  char *old_dir = getcwd(nullptr, 0);
  // The probe inherits the working directory, and the output file is given by a relative name, so
  // out.sarif is written inside the scratch directory.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  run_result r = probe_run::run_probe(
      dir, {"report", "-fdiagnostics-add-output=sarif:file=out.sarif,state-graphs=yes", script});
  // The directory belongs to the whole process, so it is put back before the probe's results are
  // checked and before other tests run.
  ASSERT_EQ(chdir(old_dir), 0);
  free(old_dir);
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sarif_schema_valid(dir / "out.sarif");
  // Pieces of the log, checked through a small query script.
  std::string query = dir.write(
      "query.py",
      "import json, sys\n"
      "d = json.load(open(sys.argv[1]))\n"
      "r = d['runs'][0]; res = r['results'][0]; flow = res['codeFlows'][0]\n"
      "print([t['id'] for t in flow['threadFlows']])\n"
      "print([[l['executionOrder'] for l in t['locations']] for t in flow['threadFlows']])\n"
      "print(flow['threadFlows'][0]['locations'][0]['location']['message']['text'])\n"
      "print(flow['threadFlows'][1]['locations'][0]['location']['message']['text'])\n"
      "print(res['message']['text'])\n"
      "print([l.get('parentIndex') for l in r['logicalLocations']])\n"
      "print([c['artifactLocation']['uri'] for c in res['fixes'][0]['artifactChanges']])\n"
      "print([g['description']['text'] for g in r['graphs']], len(res['graphs']))\n"
      "print(sorted(flow['threadFlows'][0]['locations'][0]['properties']))\n");
  // std::system returns only a status, so the query's output goes through a file.
  const std::string command = shell_quoted(WOX_PYTHON) + " " + shell_quoted(query) + " " +
                              shell_quoted(dir / "out.sarif") + " > " +
                              shell_quoted(dir / "query.out");
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Execution order counts over the whole path: events 1 and 3 are on main, 2 is on worker. Script
  // references count from 0, so @2 is shown as (3) and links to main's second location,
  // locations/1, while the warning's @1 is shown as (2) without a link. The doubled @@ comes out
  // as one @. Braces in the graph's description are doubled because single ones mark placeholders
  // in SARIF messages.
  EXPECT_EQ(read_file(dir / "query.out"),
            "['main', 'worker']\n"
            "[[1, 3], [2]]\n"
            "allocated; freed at [(3)](sarif:/runs/0/results/0/codeFlows/0/threadFlows/0/"
            "locations/1)\n"
            "branch @ here\n"
            "use after free of 'x' (2)\n"
            "[None, 0]\n"
            "['main.c', 'b.c']\n"
            "['result graph', 'state {{x}}'] 2\n"
            "['wox/diagnostics/paths/event/state_graph']\n");
}

} // namespace
