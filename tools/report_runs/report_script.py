"""Random `wox-probe report` scripts over every line of the script language
(docs/probe.md, "Structured outputs: report")."""

from graphs import GraphLines
from texts import URLS, bare_or_quoted, new_file, quote, word

# Names with blanks, non-ASCII letters, characters URIs escape, and a colon
# that could be taken for a URI scheme.  None holds '-', which a location
# word takes for the start of its range.
FILE_NAMES = ["a.c", "b.h", "main.cc", "s p.c", "\u00e9.c", "x%41.c", "q#1.c", "u:v.c",
              "t.f90", "[x].c"]
KINDS = [("error", 25), ("warning", 30), ("note", 12), ("pedwarn", 5), ("permerror", 3),
         ("sorry", 3), ("anachronism", 2), ("debug", 2), ("fatal", 0.4), ("ice", 0.2),
         ("ice-nobt", 0.1), ("ice_nobt", 0.1)]
ASKED_INTERNAL = ("ice", "ice-nobt", "ice_nobt")


def weighted(rng, table):
    total = sum(w for _, w in table)
    r = rng.random() * total
    for item, w in table:
        r -= w
        if r < 0:
            return item
    return table[-1][0]


class ReportScript:
    def __init__(self, rng):
        self.rng = rng
        self.files = {}          # name -> list of line texts (bytes)
        self.setup = []          # file and set lines
        self.lines = []          # every other line, in order
        self.buffers = []
        self.active = None       # the buffer set, if any
        self.nesting = 0
        self.texts = {}          # name -> the bytes the probe writes
        self.depth = 0           # open groups
        self.paths = {}          # name -> {"threads": [...], "events": n}
        self.options = []        # option numbers given names
        self.graph = GraphLines(rng, self.loc)
        self.asked_internal = False
        self.asked_fatal = False

    # -- locations --------------------------------------------------------
    def column(self, text):
        rng = self.rng
        n = len(text)
        return rng.choice([0, 1, 1, n, n + 1, n + 2, rng.randrange(0, n + 3),
                           rng.randrange(0, n + 3)])

    def loc(self):
        """0, 1 or FILE:L:C with or without a range: columns at 0, 1, inside
        a character, at the line's end and past it."""
        rng = self.rng
        if not self.files or rng.random() < 0.12:
            return rng.choice(["0", "1"])
        name = rng.choice(sorted(self.files))
        lines = self.files[name]
        line = rng.randrange(1, len(lines) + 1)
        col = self.column(lines[line - 1])
        text = "%s:%d:%d" % (name, line, col)
        r = rng.random()
        if r < 0.3:
            text += "-%d" % max(col, self.column(lines[line - 1]))
        elif r < 0.4:
            line2 = rng.randrange(line, len(lines) + 1)
            text += "-%d:%d" % (line2, self.column(lines[line2 - 1]))
        elif r < 0.43:
            text += "-%d" % rng.randrange(0, col + 1)  # a range that ends before it starts
        return text

    def loc_word(self):
        return bare_or_quoted(self.loc())

    # -- set-up lines -------------------------------------------------------
    def add_file(self):
        rng = self.rng
        made = new_file(rng, FILE_NAMES, self.files)
        if not made:
            return
        name, text = made
        line = "file %s %s" % (quote(name), quote(text))
        if self.files and rng.random() < 0.25:
            parent = rng.choice(sorted(self.files))
            line += " from %s %d" % (quote(parent), rng.randrange(1, len(self.files[parent]) + 1))
        lines = text.split(b"\n")
        if len(lines) > 1 and text.endswith(b"\n"):
            lines.pop()
        self.files[name] = lines
        self.texts[name] = text
        self.setup.append(line)

    def set_line(self):
        rng = self.rng
        choice = rng.choice(["command-line", "max-errors", "werror", "tabstop", "escape-format",
                             "source-printing", "labels", "line-numbers"])
        if choice == "command-line":
            words = [quote(word(rng)) for _ in range(rng.randrange(1, 4))]
            return "set command-line " + " ".join(words)
        if choice == "max-errors":
            return "set max-errors %d" % rng.choice([0, 1, 2, 5])
        if choice == "tabstop":
            return "set tabstop %d" % rng.choice([1, 3, 8, 100])
        if choice == "escape-format":
            return "set escape-format " + rng.choice(["unicode", "bytes"])
        return "set " + choice

    # -- diagnostics ------------------------------------------------------
    def message(self):
        """A format and its arguments: %s, %qs and %@ each take one; %< %>
        and %% take none."""
        rng = self.rng
        parts, args = [], []
        for _ in range(rng.randrange(1, 5)):
            r = rng.random()
            if r < 0.4:
                parts.append(word(rng).replace(b"%", b"%%"))
            elif r < 0.55 and len(args) < 4:
                parts.append(b"%s")
                args.append(quote(word(rng)))
            elif r < 0.7 and len(args) < 4:
                parts.append(b"%qs")
                args.append(quote(word(rng)))
            elif r < 0.8 and len(args) < 4:
                parts.append(b"%@")
                args.append("@%d" % rng.randrange(0, 6))
            elif r < 0.9:
                parts.append(b"%<" + word(rng).replace(b"%", b"%%") + b"%>")
            else:
                parts.append(b"%%")
        return [quote(b" ".join(parts))] + args

    def diagnostic(self, kind=None):
        rng = self.rng
        lines = []
        if kind is None:
            kind = weighted(rng, KINDS)
        self.asked_internal |= kind in ASKED_INTERNAL
        self.asked_fatal |= kind == "fatal"
        for _ in range(rng.randrange(0, 4)):
            lines += self.modifier()
        lines.append(" ".join([kind, self.loc_word()] + self.message()))
        return lines

    def modifier(self):
        """A line for the next diagnostic only."""
        rng = self.rng
        r = rng.random()
        if r < 0.1:
            n = (rng.choice(self.options) if self.options and rng.random() < 0.7
                 else rng.randrange(1, 50))
            return ["opt %d" % n]
        if r < 0.18:
            return ["cwe %d" % rng.choice([1, 79, 416, 416, 2147483647])]
        if r < 0.26:
            line = "rule " + quote(word(rng))
            return [line + " " + quote(rng.choice(URLS)) if rng.random() < 0.5 else line]
        if r < 0.36:
            return ["label " + quote(word(rng))]
        if r < 0.52:
            line = "range " + self.loc_word()
            return [line + " " + quote(word(rng)) if rng.random() < 0.6 else line]
        if r < 0.56:
            return ["escape"]
        if r < 0.6:
            return ["column-override %d" % rng.choice([1, 2, 100, 4000])]
        if r < 0.75:
            kind = rng.choice(["fixit-insert", "fixit-replace", "fixit-remove"])
            if kind == "fixit-remove":
                return ["fixit-remove " + self.loc_word()]
            return ["%s %s %s" % (kind, self.loc_word(), quote(word(rng)))]
        if r < 0.87:
            return self.path()
        if self.graph.graphs:
            names = self.graph.graph_names()
            return ["graphs " + " ".join(rng.choice(names) for _ in range(rng.randrange(1, 3)))]
        return []

    def path(self):
        rng = self.rng
        lines = []
        if self.paths and rng.random() < 0.3:
            name = rng.choice(sorted(self.paths))
        else:
            name = "P%d" % len(self.paths)
            self.paths[name] = {"threads": [], "events": 0}
        lines.append("path " + name)
        path = self.paths[name]
        for _ in range(rng.randrange(0 if path["threads"] else 1, 3)):
            thread = "T%d" % len(path["threads"])
            path["threads"].append(thread)
            lines.append("thread %s %s" % (name, thread))
        for _ in range(rng.randrange(0, 6)):
            lines.append(self.event(name))
        return lines

    def event(self, name):
        rng = self.rng
        path = self.paths[name]
        words = ["event", name, rng.choice(path["threads"]), self.loc_word(),
                 str(rng.choice([0, 0, 1, 2, 3, 40]))]
        if self.graph.logical and rng.random() < 0.4:
            words.append("fn=" + rng.choice(self.graph.logical))
        if rng.random() < 0.3:
            words.append("meaning=%d,%d,%d" % (rng.randrange(14), rng.randrange(7),
                                               rng.randrange(3)))
        if self.graph.graphs and rng.random() < 0.2:
            words.append("state=" + rng.choice(self.graph.graph_names()))
        text = word(rng).replace(b"@", b"@@")
        if rng.random() < 0.4:
            # Only events that exist: a reference past the end is a contract
            # failure.
            text += b" @%d" % rng.randrange(0, path["events"] + 1)
        if rng.random() < 0.1:
            text += b" @@"
        words.append(quote(text))
        path["events"] += 1
        return " ".join(words)

    def group(self):
        """A group: its diagnostic, notes (the same note again at times) and
        diagrams (again the same at times), now and then a nested group."""
        rng = self.rng
        lines = ["begin-group"]
        self.depth += 1
        lines += self.diagnostic(rng.choice(["error", "warning", "warning", "note", "pedwarn"]))
        note = None
        for _ in range(rng.randrange(0, 4)):
            if note and rng.random() < 0.5:
                # The same note again; its path's threads exist already.
                lines += [line for line in note if not line.startswith("thread ")]
            else:
                note = self.diagnostic("note")
                lines += note
            if rng.random() < 0.15:
                lines += self.group()
        diagram = None
        # A diagram needs its group's result, which a buffer holds back.
        for _ in range(rng.choice([0, 0, 1, 2]) if self.active is None else 0):
            if diagram is None or rng.random() < 0.5:
                rows = [quote(word(rng)) for _ in range(rng.randrange(1, 4))]
                diagram = "diagram %s %s" % (quote(word(rng)), " ".join(rows))
            lines.append(diagram)
        if rng.random() < 0.9:
            lines.append("end-group")
            self.depth -= 1
        return lines

    def buffer_line(self):
        """Buffers are made active and inactive only between groups, at
        nesting level 0."""
        rng = self.rng
        r = rng.random()
        between = self.depth == 0 and self.nesting == 0
        if between and (not self.buffers or r < 0.2):
            name = "B%d" % len(self.buffers)
            self.buffers.append(name)
            self.active = name
            return ["buffer " + name, "set-buffer " + name]
        if not self.buffers:
            return []
        b = rng.choice(self.buffers)
        if between and r < 0.4:
            self.active = rng.choice(self.buffers + [None])
            return ["set-buffer " + (self.active or "none")]
        if r < 0.6:
            return ["flush " + b]
        if r < 0.72:
            return ["clear " + b]
        if r < 0.85 and len(self.buffers) > 1:
            other = rng.choice([x for x in self.buffers if x != b])
            return ["move %s %s" % (b, other)]
        return ["dump-buffer " + b]

    def client_line(self):
        rng = self.rng
        r = rng.random()
        if r < 0.3:
            n = rng.randrange(1, 50)
            self.options.append(n)
            line = "option %d %s" % (n, quote(b"-W" + word(rng)))
            return [line + " " + quote(rng.choice(URLS)) if rng.random() < 0.5 else line]
        if r < 0.45:
            return ["urlify %s %s" % (quote(word(rng)), quote(rng.choice(URLS + ["", "a b"])))]
        if r < 0.6:
            words = ["tool", quote(word(rng))]
            if rng.random() < 0.6:
                words.append(quote(word(rng)))
                if rng.random() < 0.5:
                    words.append(quote(rng.choice(URLS)))
            return [" ".join(words)]
        if r < 0.8:
            line = "plugin %s %s %s" % (quote(word(rng)), quote(word(rng)), quote(word(rng)))
            return [line] * rng.choice([1, 1, 2])
        if self.files:
            return ["language %s %s" % (quote(rng.choice(sorted(self.files))), quote(word(rng)))]
        return []

    def graph_line(self):
        rng = self.rng
        r = rng.random()
        names = self.graph.graph_names()
        if names and r < 0.15:
            return ["global-graph " + rng.choice(names)]
        if names and self.graph.logical and r < 0.25:
            return ["logical-graph %s %s" % (rng.choice(self.graph.logical), rng.choice(names))]
        if self.graph.logical and r < 0.35:
            return ["current-logical " + rng.choice(self.graph.logical + ["none"])]
        return self.graph.any_line()

    def make(self):
        rng = self.rng
        for _ in range(rng.choice([0, 1, 1, 2, 2, 3])):
            self.add_file()
        for _ in range(rng.choice([0, 0, 1, 2])):
            self.setup.append(self.set_line())
        for _ in range(rng.choice([1, 3, 6, 10, 20, 40])):
            r = rng.random()
            if r < 0.35:
                self.lines += self.diagnostic()
            elif r < 0.55:
                self.lines += self.group()
            elif r < 0.62:
                self.lines += self.buffer_line()
            elif r < 0.72:
                self.lines += self.client_line()
            elif r < 0.88:
                self.lines += self.graph_line()
            elif r < 0.92:
                self.nesting = rng.choice([0, 0, 1, 2, 5])
                self.lines.append("nesting %d" % self.nesting)
            elif r < 0.94:
                self.lines.append("dump")
            elif r < 0.97:
                self.lines.append("begin-group")
                self.depth += 1
            elif self.depth:
                self.lines.append("end-group")
                self.depth -= 1
        return self

    def text(self, head=(), tail=()):
        """The script; HEAD goes before the lines, TAIL after them."""
        return "\n".join(self.setup + list(head) + self.lines + list(tail)) + "\n"
