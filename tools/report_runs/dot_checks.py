"""The DOT of a random graph read back by "dot -Tjson": distinct node ids
stay distinct nodes and clusters, and a label's line ends draw as line
breaks: every label made of letters, backslashes, quotes and line ends
draws its lines, the empty ones included.  A node that ends an edge is a
DOT node; any other is a cluster, holding its children."""

import json
import re
import shutil

import checks
from graphs import BACKSLASH_LABELS

DOT = shutil.which("dot")
XMLLINT = shutil.which("xmllint")
# Labels whose text "dot" keeps as it stands, so that it can be looked for:
# lines of plain characters (no quote, backslash, '&' or '<' and '>'),
# none of them empty.
PLAIN_LABEL = re.compile(rb"[ !#-%'-;=?-\[\]-~]+(?:\n[ !#-%'-;=?-\[\]-~]+)+")


def drawn_lines(label):
    """The lines "dot" draws for a label attribute as -Tjson gives it back:
    an escaped n, l or r and a line end (LF, or CR LF) break the line, and
    an escaped character stands for itself."""
    lines, line, i = [], [], 0
    text = label.replace("\r\n", "\n")
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            if text[i + 1] in "nlr":
                lines.append("".join(line))
                line = []
            else:
                line.append(text[i + 1])
            i += 2
            continue
        if c == "\n":
            lines.append("".join(line))
            line = []
        else:
            line.append(c)
        i += 1
    lines.append("".join(line))
    return tuple(lines)


# Label escapes that stand for something other than their character.
SPECIAL_ESCAPES = "nlrNGETHL"
MODELLED = re.compile(r"[A-Za-z0-9\u00e9\\\"\r\n]*")


def label_lines(text):
    """The lines a label of MODELLED characters draws, or None when it holds
    a label escape that stands for something else.  A backslash run before
    a quote, a line end or the end is written doubled and draws as it
    stands; any other run is label escapes (a pair draws one backslash, an
    odd backslash draws the character after it).  A newline breaks the
    line; a CR is drawn, at the end of its line before a newline."""
    lines, i = [""], 0
    while i < len(text):
        c = text[i]
        if c == "\n":
            lines.append("")
            i += 1
            continue
        if c != "\\":
            lines[-1] += c
            i += 1
            continue
        end = i
        while end < len(text) and text[end] == "\\":
            end += 1
        run = end - i
        if end == len(text) or text[end] in "\"\r\n":
            lines[-1] += "\\" * run
            i = end
            continue
        lines[-1] += "\\" * (run // 2)
        i = end
        if run % 2:
            if text[end] in SPECIAL_ESCAPES:
                return None
            lines[-1] += text[end]
            i += 1
    return lines


def strip_empty(lines):
    """LINES without the empty lines at either end, which draw nothing."""
    lines = list(lines)
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    return tuple(lines)


def drawn_labels(read):
    """The lines each node, cluster and edge of READ (dot -Tjson) draws: the
    texts it draws, with an empty line for each further line step (15
    points at the default font size) between two of them."""
    drawn = set()
    for o in read.get("objects", []) + read.get("edges", []):
        lines, last = [], None
        for op in o.get("_ldraw_", []):
            if op.get("op") != "T":
                continue
            y = op["pt"][1]
            if last is not None:
                lines += [""] * (round((last - y) / 15) - 1)
            lines.append(op.get("text", ""))
            last = y
        drawn.add(tuple(lines))
    return drawn


def modelled_findings(name, labels, drawn, findings):
    """Each label of MODELLED characters draws its lines."""
    for label in sorted(set(labels)):
        try:
            text = label.decode("utf-8")
        except UnicodeDecodeError:
            continue
        if not MODELLED.fullmatch(text):
            continue
        lines = label_lines(text)
        if lines is None or not strip_empty(lines):
            continue
        if strip_empty(lines) not in drawn:
            findings.append(("dot-label", "graph %s: label %r does not draw its %d lines" %
                             (name, label[:60] + b"..." if len(label) > 60 else label,
                              len(lines))))


def backslash_findings(name, graph, written, labels, findings):
    """Labels with backslash runs before their line ends draw their text:
    every backslash, and a line break at each line end (a lone CR, whose
    drawing is the writer's choice, is left out)."""
    drawn = {drawn_lines(label) for label in labels if isinstance(label, str)}
    for ident, label in sorted(graph["labels"].items()):
        if ident not in written or label not in BACKSLASH_LABELS:
            continue
        text = label.decode().replace("\r\n", "\n")
        if "\r" in text:
            continue
        if tuple(text.split("\n")) not in drawn:
            findings.append(("dot-label", "graph %s: label %r does not draw as its %d lines" %
                             (name, label[:40] + b"..." if len(label) > 40 else label,
                              text.count("\n") + 1)))


def expected(graph):
    """The ids of the DOT nodes and of the clusters the graph should give,
    and those of the nodes written with their labels: every node at the top
    and every child of a cluster (a child of a DOT node is not drawn)."""
    ends = {e for src, dst, _ in graph["edge_ends"] for e in (src, dst)}
    clusters, written = set(), set()
    children = {}
    for ident, parent in graph["parents"].items():
        children.setdefault(parent, []).append(ident)
    todo = list(children.get(None, []))
    while todo:
        ident = todo.pop()
        written.add(ident)
        if ident not in ends:
            clusters.add(ident)
            todo += children.get(ident, [])
    return ends, clusters, written


def svg(stdout, findings):
    if stdout.strip() in (b"", b"(null)"):
        return 0
    refusal = checks.xmllint_refusal(XMLLINT, "svg", stdout)
    if refusal:
        findings.append(("dot", "xmllint refuses the SVG: " + refusal))
    return 1


def check(graphs, args, stdout, findings):
    """Checks one run of `dot`, `state-dot` or `svg`; the number of
    outputs checked."""
    subcommand, name = args[0], args[2]
    if subcommand == "svg":
        return svg(stdout, findings)
    if not DOT:
        return 0
    status, out, err = checks.run_tool([DOT, "-Tjson"], stdout)
    if status is None:
        findings.append(("dot", "dot did not finish the %s form of %s" % (subcommand, name)))
        return 1
    if status:
        findings.append(("dot", "dot refuses the %s form of %s: %s" %
                         (subcommand, name, err.decode("utf-8", "replace").strip()[:400])))
        return 1
    graph = graphs.graphs[name]
    if subcommand != "dot" or len(set(graph["nodes"])) < len(graph["nodes"]):
        return 1  # with an id given twice the script itself names one node
    read = json.loads(out.decode("utf-8", "replace"))
    n_clusters = read.get("_subgraph_cnt", 0)
    objects = read.get("objects", [])
    ends, clusters, written = expected(graph)
    nodes = objects[n_clusters:]
    if len(nodes) != len(ends) or n_clusters != len(clusters):
        findings.append(("dot-ids", "graph %s: %d ids ending edges give %d nodes, %d other ids "
                         "give %d clusters; ids %r" % (name, len(ends), len(nodes), len(clusters),
                                                       n_clusters, sorted(graph["nodes"]))))
    labels = {o.get("label") for o in objects} | {e.get("label") for e in read.get("edges", [])}
    backslash_findings(name, graph, written, labels, findings)
    wanted = [label for ident, label in graph["labels"].items() if ident in written]
    wanted += [label for _, _, label in graph["edge_ends"] if label is not None]
    # A cluster holding no node draws nothing, its label included.
    drawn_ones = [label for ident, label in graph["labels"].items() if ident in written & ends]
    drawn_ones += [label for _, _, label in graph["edge_ends"] if label is not None]
    modelled_findings(name, drawn_ones, drawn_labels(read), findings)
    for label in sorted(set(wanted)):
        if PLAIN_LABEL.fullmatch(label) and label.decode() not in labels:
            findings.append(("dot-label", "graph %s: label %r does not draw as its lines; "
                             "dot read labels %r" % (name, label, sorted(map(str, labels)))))
    return 1
