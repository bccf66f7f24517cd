"""Random output options for `report` and `diag`: SARIF 2.1 and 2.2, HTML
and text outputs, one file named twice, an output naming an input, FIFOs,
/dev/null, the process's own standard streams under their many names (and
outputs on them repeated and replaced), names as long as a folder takes
and longer, a folder the run may not write, the SARIF socket and the main
input given again."""

import os

# A folder the run may not write, holding files it may (case.py makes it
# so).
READ_ONLY = "ro"
# Names as long as a file name may be, and one longer.
LONGEST = ["M" * 249 + ".sarif", "H" * 250 + ".html"]
TOO_LONG = "N" * 252 + ".sarif"

FIFOS = ["f1", "f2"]
# Names an output may take besides the inputs: files, FIFOs, a directory,
# a folder that does not exist, /dev/null and the empty name.
OUTPUT_NAMES = ["o1.sarif", "o1.sarif", "o2.sarif", "o.html", "o2.html", "f1", "f1", "f2",
                "sub", "nodir/x.sarif", "/dev/null", "", READ_ONLY + "/k.sarif",
                READ_ONLY + "/k.html", TOO_LONG] + LONGEST
# The files under the probe's standard output and error (execute.run's
# .stdout and .stderr), by every name that leads to them.
STREAM_NAMES = ["/dev/stderr", "/dev/stdout", "/dev/fd/1", "/dev/fd/2", "/proc/self/fd/1",
                "/proc/self/fd/2", ".stdout", ".stderr"]
BASES = ["out", "out", "sub/out", "nodir/out", "", READ_ONLY + "/out", "B" * 249]
# Each key's good values; BAD_VALUES are refused by every key.
SARIF_KEYS = {"version": ["2.1", "2.2-prerelease"], "state-graphs": ["yes", "no"],
              "serialization": ["json"]}
HTML_KEYS = {k: ["yes", "no"] for k in ("css", "javascript", "show-state-diagrams",
                                        "show-graph-dot-src", "show-graph-sarif")}
TEXT_KEYS = {k: ["yes", "no"] for k in ("color", "show-nesting", "show-nesting-locations",
                                        "show-nesting-levels")}
BAD_VALUES = ["", "maybe", "2.0", "xml", "1"]
SCHEMES = {"sarif": SARIF_KEYS, "experimental-html": HTML_KEYS, "text": TEXT_KEYS}
EXTENSIONS = {"sarif": ".sarif", "experimental-html": ".html"}


class OutputList:
    """The options and what the checks need to know of them."""

    def __init__(self):
        self.args = []
        self.fifos = set()       # FIFO names the outputs name
        self.sockets = 0         # --sarif-socket options
        self.stderr_sarif = False
        self.streams = False     # an output names a standard stream
        self.text_replaced = False  # the first text output may be gone
        self.refused = 0         # outputs that are all refused (and write nothing)
        # Regular files a well-formed output writes: each starts the run
        # holding an earlier run's text, which must be gone once the
        # outputs are made.
        self.earlier = set()
        # Every regular file an output may write, well formed or not.
        self.named = set()


class OutputMaker:
    def __init__(self, rng, inputs, with_base, file_outputs=True):
        self.rng = rng
        self.file_outputs = file_outputs
        self.inputs = list(inputs)
        self.with_base = with_base
        self.base = None
        self.used = set()
        self.out = OutputList()

    def file_name(self):
        rng = self.rng
        if self.used and rng.random() < 0.2:
            return rng.choice(sorted(self.used))   # one file named twice
        if self.inputs and rng.random() < 0.08:
            return rng.choice(self.inputs)
        name = rng.choice(STREAM_NAMES if rng.random() < 0.2 else OUTPUT_NAMES)
        self.used.add(name)
        return name

    def spec(self):
        rng = self.rng
        scheme = rng.choice(["sarif"] * 6 + ["experimental-html"] * 4 + ["text"] * 2 + ["json"])
        keys = SCHEMES.get(scheme, {})
        pairs = []
        well_formed = scheme in SCHEMES
        file = None
        if scheme in EXTENSIONS and rng.random() < (0.5 if self.with_base else 0.95):
            file = self.file_name()
            pairs.append(("file", file))
        for key in rng.sample(sorted(keys), rng.randrange(0, min(3, len(keys)) + 1)):
            if rng.random() < 0.06:
                pairs.append((key, rng.choice(BAD_VALUES)))
                well_formed = False
            else:
                pairs.append((key, rng.choice(keys[key])))
        if rng.random() < 0.04:
            pairs.append(("bogus", "1"))
            well_formed = False
        text = scheme + (":" + ",".join("%s=%s" % kv for kv in pairs) if pairs else "")
        if scheme in EXTENSIONS and file is None and self.base:
            file = self.base + EXTENSIONS[scheme]
        if file is not None:
            self.note_file(file, well_formed)
        return text

    def note_file(self, name, well_formed=True):
        if name in STREAM_NAMES:
            self.out.streams = True
        elif name in FIFOS:
            self.out.fifos.add(name)
        elif (name and name != "sub" and not name.startswith(("nodir/", "/")) and
              len(os.path.basename(name)) <= 255):
            self.out.named.add(name)
            if well_formed and self.file_outputs and name not in self.inputs:
                self.out.earlier.add(name)

    def stream_burst(self):
        """Outputs on the standard streams given again and replaced: the
        SARIF log on standard error, text outputs, and outputs naming the
        streams."""
        rng = self.rng
        for _ in range(rng.randrange(2, 5)):
            r = rng.random()
            if r < 0.35:
                self.out.args.append("-fdiagnostics-format=sarif-stderr")
                self.out.stderr_sarif = self.out.text_replaced = True
            elif r < 0.5:
                verb = rng.choice(["-fdiagnostics-set-output=", "-fdiagnostics-add-output="])
                self.out.text_replaced |= verb == "-fdiagnostics-set-output="
                self.out.args.append(verb + "text")
            else:
                verb = rng.choice(["-fdiagnostics-set-output=", "-fdiagnostics-add-output="])
                self.out.text_replaced |= verb == "-fdiagnostics-set-output="
                name = rng.choice(STREAM_NAMES)
                self.out.args.append("%s%s:file=%s" % (
                    verb, rng.choice(["sarif", "experimental-html"]), name))
                self.note_file(name)

    def output(self):
        rng = self.rng
        verb = "-fdiagnostics-set-output=" if rng.random() < 0.15 else "-fdiagnostics-add-output="
        self.out.text_replaced |= verb == "-fdiagnostics-set-output="
        self.out.args.append(verb + self.spec())

    def report_option(self):
        rng = self.rng
        r = rng.random()
        if r < 0.6:
            self.output()
        elif r < 0.68:
            self.base = rng.choice(BASES)
            self.out.args.append("--base=" + self.base)
        elif r < 0.78:
            self.out.args.append("--main-input=" + rng.choice(
                self.inputs + ["", "nosuch.c", "\u00e9.c", "a b.c", "x%y.c", "/abs/p.c"]))
        elif r < 0.84:
            fmt = rng.choice(["text", "sarif-stderr", "sarif-file"])
            self.out.args.append("-fdiagnostics-format=" + fmt)
            self.out.stderr_sarif |= fmt == "sarif-stderr"
            self.out.text_replaced |= fmt != "text"
            if fmt == "sarif-file" and self.base:
                self.note_file(self.base + ".sarif")
        elif r < 0.9:
            self.out.args.append("-fno-diagnostics-json-formatting")
        else:
            self.out.args.append("--sarif-socket")
            self.out.sockets += 1


# The names of the file under standard error, a diagnostics log may take
# them all.
STDERR_NAMES = [".stderr", "/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"]
REFUSED = "already written by another diagnostic output"


def refused_stream_outputs(rng, names):
    """Outputs that each want a log or page on standard error while a
    writer that stays for the run (the diagnostics log, or the dumps on the
    same file) holds it: -fdiagnostics-format=sarif-stderr and outputs
    naming the stream under NAMES, one given again and again. Every one is
    refused and writes nothing."""
    out = OutputList()
    out.streams = True
    repeated = None
    for _ in range(rng.randrange(1, 6)):
        if repeated and rng.random() < 0.4:
            out.args.append(repeated)
            continue
        r = rng.random()
        if r < 0.4:
            arg = "-fdiagnostics-format=sarif-stderr"
            out.stderr_sarif = True
        else:
            verb = rng.choice(["-fdiagnostics-set-output=", "-fdiagnostics-add-output="])
            arg = "%s%s:file=%s" % (verb, rng.choice(["sarif", "experimental-html"]),
                                   rng.choice(names))
        if rng.random() < 0.2:
            out.args.append("-fno-diagnostics-json-formatting")
        out.args.append(arg)
        repeated = arg
    out.refused = sum(not a.startswith("-fno-") for a in out.args)
    return out


def report_outputs(rng, inputs):
    maker = OutputMaker(rng, inputs, with_base=True)
    if rng.random() < 0.15:
        maker.stream_burst()
    for _ in range(rng.choice([0, 1, 1, 2, 3, 4, 6])):
        maker.report_option()
        if rng.random() < 0.06:
            # The main input given again, to the outputs made after it.
            maker.out.args += ["--main-input=" + rng.choice(maker.inputs + ["", "b.c"])
                               for _ in range(rng.randrange(2, 4))]
    return maker.out


def diag_outputs(rng, inputs):
    # `diag` has no SARIF or HTML outputs: their specs are refused.
    maker = OutputMaker(rng, inputs, with_base=False, file_outputs=False)
    if rng.random() < 0.5:
        maker.out.args.append("-fdiagnostics-color=" + rng.choice(["never", "always", "auto"]))
    for _ in range(rng.choice([0, 1, 1, 2, 3])):
        maker.output()
    return maker.out
