"""Random graph and logical-location lines, shared by `report` scripts and
the DOT subcommands; the graphs are remembered for the checks."""

from texts import quote, word

# Node ids that DOT treats specially: keywords in any case, numbers, line
# ends, references and the characters a reference stands for, controls and
# their pictures, quotes, ports, blanks and bytes that are no UTF-8.  None
# holds '=', which would make the word a KEY=VALUE.
NODE_IDS = [
    "a", "b", "c", "node", "NODE", "Graph", "edge", "subgraph", "strict", "digraph", "1", "-1",
    "1.5", ".5", "_x", "a-b", "a:b", "a:b:c", "a b", "x\ny", "x\ry", "x\r\ny", "x&y", "x&amp;y",
    "x&#38;y", "<x>", "\"q\"", "a\\b", "a\\\"", "\u00e9", "e\u0301", "\u200b", "\u202ex",
    "a\x01", "a\u2401", "a\u240a", "a\u240d", "\ufffd", "a\ufffe", "\u65e5", "x" * 70, "\x7f",
    "a\tb", "-", "--", "->", "{", "}", ";", "[", "]", ",", "@",
]
RAW_IDS = [b"a\xff", b"a\xc3", b"\xed\xa0\x80", b"a\xef\xbf\xbe", b"a\xfffd"]
PROP_VALUES = {"str": ["x", "", "a,b", "\u00e9"], "int": ["0", "-1", "9223372036854775807", "42"],
               "float": ["0.5", "-0", "1e308", "1e-320", "3"], "bool": ["true", "false"],
               "strs": ["a,b", "", ",", "x"]}


# Labels with line ends after backslash runs, as CR LF, LF or a lone CR,
# some longer than the pieces the DOT writer splits a quoted string into.
BACKSLASH_LABELS = [b"p\\\r\nq", b"p\\\nq", b"p\\\\\r\nq", b"p\\\rq", b"x\r\ny",
                    b"a\rb\r\nc", b"y" + b"\\" * 1030 + b"\nz",
                    b"y" + b"\\" * 1031 + b"\r\nz", b"y" * 1023 + b"\\\nz",
                    b"y" * 1020 + b"\\" * 7 + b"\r\nz\rw"]


# The characters of random labels: ones that draw as themselves, and the
# backslashes, quotes and line ends that the DOT writer escapes or keeps.
LABEL_CHARS = ["y", "\u00e9", "\\", "\"", "\r", "\n"]


def random_label(rng):
    """A label of LABEL_CHARS, at times long enough to be written as quoted
    pieces (of 1024 bytes) with the characters but y about the pieces'
    ends."""
    if rng.random() < 0.4:
        return "".join(rng.choice(LABEL_CHARS) for _ in range(rng.randrange(1, 12))).encode()
    size = rng.choice([rng.randrange(1040, 1060), rng.randrange(2064, 2080)])
    text = ["y"] * size
    for end in (1024, 2048)[:size // 1024]:
        for at in range(end - rng.randrange(0, 9), end + rng.randrange(0, 9)):
            if rng.random() < 0.7:
                text[at] = rng.choice(LABEL_CHARS)
    return "".join(text).encode()


def node_id(rng):
    if rng.random() < 0.08:
        return rng.choice(RAW_IDS)
    return rng.choice(NODE_IDS).encode()


class GraphLines:
    """Emits graph and logical lines and keeps what exists, so that every
    line it emits is one the probe accepts."""

    def __init__(self, rng, loc=None):
        self.rng = rng
        self.loc = loc            # a location word maker, or None for none
        # name -> "nodes": ids (bytes) in order; "parents": id -> parent id
        # or None; "labels": id -> label; "edges": ids or None;
        # "edge_ends": (source, destination, label or None)
        self.graphs = {}
        self.logical = []         # keys

    def new_logical(self):
        rng = self.rng
        key = "L%d" % len(self.logical)
        words = ["logical", key, str(rng.randrange(0, 20)), quote(word(rng))]
        if rng.random() < 0.6:
            words.append(quote(word(rng)))
            if rng.random() < 0.5:
                words.append(quote(word(rng)))
        if self.logical and rng.random() < 0.5:
            words.append("parent=" + rng.choice(self.logical))
        self.logical.append(key)
        return [" ".join(words)]

    def new_graph(self):
        rng = self.rng
        name = "G%d" % len(self.graphs)
        self.graphs[name] = {"nodes": [], "parents": {}, "labels": {}, "edges": [],
                             "edge_ends": []}
        line = "graph " + name
        if rng.random() < 0.6:
            line += " " + quote(word(rng))
        lines = [line]
        for _ in range(rng.randrange(0, 7)):
            lines += self.node_line(name)
        for _ in range(rng.randrange(0, 6)):
            lines += self.edge_line(name)
        for _ in range(rng.randrange(0, 3)):
            lines += self.prop_line(name)
        return lines

    def node_line(self, g):
        rng = self.rng
        graph = self.graphs[g]
        ident = node_id(rng)
        words = ["node", g, quote(ident)]
        parent = None
        if graph["nodes"] and rng.random() < 0.3:
            parent = rng.choice(graph["nodes"])
            words.append("parent=" + quote(parent))
        graph["parents"].setdefault(ident, parent)
        if rng.random() < 0.5:
            label = rng.choice([b"x\ny", b"one\ntwo\nthree", b"a\rb", word(rng),
                                rng.choice(BACKSLASH_LABELS), random_label(rng),
                                random_label(rng)])
            words.append("label=" + quote(label))
            graph["labels"].setdefault(ident, label)
        if self.loc and rng.random() < 0.3:
            words.append("loc=" + quote(self.loc()))
        if self.logical and rng.random() < 0.3:
            words.append("logical=" + rng.choice(self.logical))
        graph["nodes"].append(ident)
        return [" ".join(words)]

    def edge_line(self, g):
        rng = self.rng
        graph = self.graphs[g]
        if not graph["nodes"]:
            return []
        ends = (rng.choice(graph["nodes"]), rng.choice(graph["nodes"]))
        words = ["edge", g, quote(ends[0]), quote(ends[1])]
        label = None
        if rng.random() < 0.5:
            ident = node_id(rng) if rng.random() < 0.5 else b"e%d" % len(graph["edges"])
            words.append("id=" + quote(ident))
            graph["edges"].append(ident)
        else:
            graph["edges"].append(None)
        if rng.random() < 0.4:
            label = rng.choice([b"x\ny", word(rng), random_label(rng)])
            words.append("label=" + quote(label))
        graph["edge_ends"].append(ends + (label,))
        return [" ".join(words)]

    def prop_line(self, g):
        rng = self.rng
        graph = self.graphs[g]
        targets = ["-"] + [b"node:" + n for n in graph["nodes"]] + \
                  [b"edge:" + e for e in graph["edges"] if e is not None]
        target = rng.choice(targets)
        kind = rng.choice(sorted(PROP_VALUES))
        key = rng.choice(["k", "wox/k", "", "a b", "\u00e9"])
        return ["prop %s %s %s %s %s" % (g, quote(target), quote(key), kind,
                                         quote(rng.choice(PROP_VALUES[kind])))]

    def any_line(self):
        """A new graph, a node or edge of one, a property or a logical
        location."""
        r = self.rng.random()
        if r < 0.2 or not self.graphs:
            return self.new_graph()
        if r < 0.4:
            return self.new_logical()
        g = self.rng.choice(sorted(self.graphs))
        if r < 0.65:
            return self.node_line(g)
        if r < 0.9:
            return self.edge_line(g)
        return self.prop_line(g)

    def graph_names(self):
        return sorted(self.graphs)
