// DOT and SVG forms of the graphs of a probe script: dot, state-dot, svg, dot-id.
// Words and output: docs/probe.md, section "Graphs".
#include "probe-graph-script.h"
#include "probe.h"

#include "diagnostics/state-graphs-to-dot.h"
#include "graphviz.h"
#include "pretty-print.h"
#include "xml.h"

#include <cstdio>
#include <fstream>

namespace {

using diagnostics::digraphs::digraph;

// Runs SCRIPT (ARGS[0]) and builds graph ARGS[1]; null after reporting a
// bad line or an unknown graph.
std::unique_ptr<digraph> read_graph(const char *command, std::span<char *const> args,
                                    probe_graph_script &graphs) {
  std::ifstream script(args[0]);
  if (!script) {
    std::perror(args[0]);
    return nullptr;
  }
  for (std::string line; std::getline(script, line);) {
    std::vector<std::string> words;
    bool handled = false;
    // Three things stop the reading: a line that does not split into words, one that the graph
    // script refuses, and a command it does not know, which leaves handled false. A blank line has
    // no words and passes.
    if (!split_script_words(line, &words) || !graphs.line(words, &handled) ||
        (!words.empty() && !handled)) {
      std::fprintf(stderr, "wox-probe: %s: bad script line '%s'\n", command, line.c_str());
      return nullptr;
    }
  }
  // Built once the whole script has been read, so the graph holds its lines wherever they stand in
  // the script.
  std::unique_ptr<digraph> g = graphs.build(args[1]);
  if (!g)
    std::fprintf(stderr, "wox-probe: %s: no graph '%s'\n", command, args[1]);
  return g;
}

void print_dot(const dot::ast_node &node) {
  text_printer pp;
  pp_buffer(&pp)->m_stream = stdout;
  dot_writer writer(&pp);
  node.print(writer);
  // The printer has a buffer of its own; without this flush the newline that dot-id writes next
  // could come out before the text.
  pp_flush_output(&pp);
}

} // namespace

PROBE_COMMAND(dot, "SCRIPT G") {
  if (args.size() != 2)
    return probe::usage_error("dot");
  // Declared before the graph so that it is destroyed after it: nodes point to logical locations
  // stored in here.
  probe_graph_script graphs;
  std::unique_ptr<digraph> g = read_graph("dot", args, graphs);
  if (!g)
    return 2;
  print_dot(*g->to_dot_graph());
  return 0;
}

PROBE_NAMED_COMMAND(state_dot, "state-dot", "SCRIPT G") {
  if (args.size() != 2)
    return probe::usage_error("state-dot");
  probe_graph_script graphs;
  std::unique_ptr<digraph> g = read_graph("state-dot", args, graphs);
  if (!g)
    return 2;
  print_dot(*diagnostics::state_graphs::make_state_dot_graph(*g, graphs.logical()));
  return 0;
}

PROBE_COMMAND(svg, "SCRIPT G") {
  if (args.size() != 2)
    return probe::usage_error("svg");
  probe_graph_script graphs;
  std::unique_ptr<digraph> g = read_graph("svg", args, graphs);
  if (!g)
    return 2;
  std::unique_ptr<xml::node> svg = make_svg_document_buffer_from_graph(*g->to_dot_graph());
  // Having no SVG document is a result to print, not a failure, so the status stays 0.
  if (!svg) {
    std::puts("(null)");
    return 0;
  }
  text_printer pp;
  pp_buffer(&pp)->m_stream = stdout;
  svg->write_as_xml(&pp, 0, false);
  pp_add_newline(&pp);
  pp_flush_output(&pp);
  return 0;
}

// Prints each text as a DOT identifier on its own line; without arguments it prints nothing and
// succeeds.
PROBE_NAMED_COMMAND(dot_id, "dot-id", "TEXT...") {
  for (const char *text : args) {
    print_dot(dot::id(text));
    std::putchar('\n');
  }
  return 0;
}
