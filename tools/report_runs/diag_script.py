"""Random `wox-probe diag` scripts over every line of the script language
(docs/probe.md, "Diagnostics engine: diag")."""

from texts import new_file, probe_escaped, word

# Names without blanks: a diag script splits its lines at blanks.
FILE_NAMES = ["d.c", "\u00e9.c", "x%41.c", "u:v.c", "d.h"]
# Not "ignored": reporting a diagnostic of that kind is a contract failure.
KINDS = ["error", "warning", "warning", "note", "note", "sorry", "pedwarn", "permerror",
         "debug", "anachronism", "verbatim"]
QUOTE_SETTINGS = ["no-quote", "line-numbers", "no-labels", "ruler", "colorize-source",
                  "event-links", "highlight-colors"]


class DiagScript:
    def __init__(self, rng, text_sink):
        self.rng = rng
        self.text_sink = text_sink   # whether a text output stays for path-summary
        self.files = {}              # name -> bytes, written before the run
        self.lines_of = []           # the latest file's lines
        self.lines = []
        self.pending = False         # an `at` since the last diagnostic
        self.groups = 0
        self.asked_internal = False
        self.asked_abort = False

    def text(self):
        return probe_escaped(word(self.rng))

    def position(self):
        rng = self.rng
        line = rng.randrange(1, len(self.lines_of) + 1)
        n = len(self.lines_of[line - 1])
        return "%d:%d" % (line, rng.choice([0, 1, n, n + 1, rng.randrange(0, n + 2)]))

    def location(self):
        if self.rng.random() < 0.6:
            return self.position()
        return " ".join(self.position() for _ in range(3))

    def add_file(self):
        made = new_file(self.rng, FILE_NAMES, self.files)
        if not made:
            return
        name, data = made
        self.files[name] = data
        lines = data.split(b"\n")
        if data.endswith(b"\n"):
            lines.pop()
        self.lines_of = lines or [b""]
        if not data:
            self.lines_of = []
        self.lines.append("file " + name)
        self.pending = False

    def quote_lines(self):
        """`at` and what hangs on it: ranges, labels, highlights, fix-its."""
        rng = self.rng
        if not self.lines_of:
            return []
        lines = ["at " + self.location()]
        for _ in range(rng.randrange(0, 5)):
            r = rng.random()
            if r < 0.25:
                lines.append("range %s %s" % (rng.choice(["caret", "nocaret", "lines"]),
                                              self.location()))
            elif r < 0.4:
                lines.append("label " + self.text())
            elif r < 0.45:
                lines.append("label-none")
            elif r < 0.52:
                lines.append("highlight " + rng.choice(["a", "b", "highlight-a", "x"]))
            elif r < 0.62:
                lines.append("insert-%s %s %s" % (rng.choice(["before", "after"]), self.position(),
                                                  self.text()))
            elif r < 0.72:
                lines.append("replace %s %s %s" % (self.position(), self.position(), self.text()))
            elif r < 0.8:
                lines.append("remove %s %s" % (self.position(), self.position()))
            elif r < 0.85:
                lines.append("escape")
            elif r < 0.9:
                lines.append("quote-html")
                return lines
        self.pending = True
        return lines

    def event(self):
        rng = self.rng
        loc = self.position() if self.lines_of and rng.random() < 0.8 else "-"
        flags = rng.choice(["-", "-", "link", "danger", "link,danger"])
        func = rng.choice(["-", "*", "f", "g", "main"])
        text = self.text().replace("%", "%%")
        if rng.random() < 0.3:
            text = "%<" + text + "%>"
        return "event %s %d %s %s %s %s" % (loc, rng.choice([0, 0, 1, 2, 5]), func,
                                            rng.choice(["main", "worker"]), flags, text)

    def setting(self):
        rng = self.rng
        r = rng.random()
        if r < 0.3:
            return "set " + rng.choice(QUOTE_SETTINGS)
        if r < 0.4:
            return "set %s %d" % (rng.choice(["margin", "width"]),
                                  rng.choice([0, 1, 3, 10, 40, 200]))
        if r < 0.45:
            return "set carets " + rng.choice(["^~-", "abc", "***"])
        if r < 0.5:
            return "set escape-format " + rng.choice(["unicode", "bytes"])
        if r < 0.55:
            return "set charset " + rng.choice(["none", "ascii", "unicode", "emoji"])
        if r < 0.6:
            return "set quotes %s %s" % rng.choice([("`", "'"), ("\u00ab", "\u00bb"), ("<", ">")])
        if r < 0.65:
            return "set path-format " + rng.choice(["none", "separate", "inline"])
        if r < 0.7:
            return "set path-depths"
        if r < 0.75:
            return "set change-set"
        if r < 0.8:
            return "set max-errors %d" % rng.choice([0, 1, 3])
        if r < 0.86:
            name = rng.choice(["fatal-errors", "werror", "pedantic-errors", "permissive",
                               "inhibit-warnings", "abort-on-error"])
            self.asked_abort |= name == "abort-on-error"
            return "set " + name
        if r < 0.9:
            return "set permissive-option %d" % rng.randrange(0, 5)
        return "set command-line " + " ".join(rng.choice(["-c", "a.c", "-o", "x", "\u00e9"])
                                              for _ in range(rng.randrange(1, 4)))

    def diagnostic(self):
        rng = self.rng
        kind = rng.choice(KINDS)
        # A message is the rest of its line as it stands, escapes and all.
        raw = word(rng).replace(b"\n", b" ").replace(b"\r", b" ").strip(b" ")
        message = raw.decode("utf-8", "surrogateescape")
        if kind == "verbatim":
            self.pending = False
            return ["verbatim " + message if rng.random() < 0.8 else "verbatim"]
        option = " %d" % rng.randrange(0, 40) if rng.random() < 0.3 else ""
        self.pending = False
        return ["%s%s %s" % (kind, option, message or "m")]

    def make(self):
        rng = self.rng
        for _ in range(rng.choice([0, 1, 1, 2])):
            self.add_file()
        for _ in range(rng.choice([1, 3, 6, 12, 25])):
            r = rng.random()
            if r < 0.3:
                self.lines += self.quote_lines()
                self.lines += self.diagnostic()
            elif r < 0.45:
                self.lines += self.diagnostic()
            elif r < 0.55:
                for _ in range(rng.randrange(1, 5)):
                    self.lines.append(self.event())
                r2 = rng.random()
                if r2 < 0.25 and self.text_sink:
                    self.lines.append("path-summary " + rng.choice(["loose", "strict"]))
                elif r2 < 0.4:
                    self.lines.append("path-html")
                else:
                    self.lines += self.diagnostic()
            elif r < 0.68:
                self.lines.append(self.setting())
            elif r < 0.72:
                self.lines.append(rng.choice(["patch", "patch color"]))
            elif r < 0.75 and self.files:
                self.lines.append("content " + rng.choice(sorted(self.files)))
            elif r < 0.8:
                # Not pedwarn, permerror or werror: the option handlers never
                # classify to those, and a diagnostic left with one is an
                # assertion failure. A kind above 14 changes nothing; an
                # option classified as an internal error (3) ends the run.
                kind = rng.choice(["error", "warning", "ignored", "note", "3", "0", "15"])
                self.asked_internal |= kind == "3"
                self.lines.append("classify %d %s" % (rng.randrange(0, 40), kind))
            elif r < 0.88:
                self.lines.append("begin-group")
                self.groups += 1
            elif r < 0.95 and self.groups:
                self.lines.append("end-group")
                self.groups -= 1
            elif r < 0.96:
                self.lines.append(rng.choice(["reenter", "assert"]))
                self.asked_internal = True
            elif r < 0.97:
                self.lines.append(rng.choice(["fatal m", "ice m", "ice_nobt m"]))
                self.asked_internal |= not self.lines[-1].startswith("fatal")
            elif self.lines_of:
                self.add_file()
        return self

    def script(self):
        return "\n".join(self.lines) + "\n"
