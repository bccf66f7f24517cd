"""One case, made from (seed, index) alone: a `report`, `diag` or DOT run
with its files, outputs, environment and at times a signal; and the checks
of what it left."""

import json
import os
import random
import re
import signal
import subprocess

import checks
import dot_checks
import execute
import random_runs
import run_invariants
from diag_script import DiagScript
from diag_script import FILE_NAMES as DIAG_FILES
from graphs import GraphLines
from outputs import READ_ONLY, REFUSED, STDERR_NAMES, diag_outputs, refused_stream_outputs, \
    report_outputs
from report_script import ReportScript

EARLIER = b"EARLIER RUN'S OUTPUT\n"
MARK = b"random-report-runs mark"
KILL_SIGNALS = [signal.SIGKILL, signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGABRT]


# Names of the files under standard error and output that a diagnostics
# log may take, and which of the two each leads to.
LOG_ON_STREAM = {".stderr": ".stderr", "/dev/stderr": ".stderr", "/dev/fd/2": ".stderr",
                 "/proc/self/fd/2": ".stderr", ".stdout": ".stdout", "/dev/stdout": ".stdout",
                 "/proc/self/fd/1": ".stdout"}


class Case:
    def __init__(self):
        self.command = "report"
        self.runs = []             # argument lists after the probe's path
        self.files = {}            # name -> bytes written before the run
        self.inputs = {}           # name -> bytes the script has the probe write
        self.outputs = None        # outputs.OutputList
        self.env = {}
        self.socket = False        # a listener at "s"
        self.kill = None           # (signal, delay, final): after MARK shows, or as
                                   # soon as an output starts to grow (final)
        self.asked_internal = False
        self.asked_abort = False
        self.graphs = None         # graphs.GraphLines of a DOT case
        # How standard output and error are set up (execute.Streams), and
        # whether the case chose them.
        self.streams = ("file", "file")
        self.streams_fixed = False


def report_case(rng, c):
    script = ReportScript(rng).make()
    c.outputs = report_outputs(rng, sorted(script.files) + ["script"])
    c.inputs = dict(script.texts)
    head, tail = [], []
    args = list(c.outputs.args)
    if rng.random() < 0.12:
        # Half the signals land while the logs are written at the end.
        final = rng.random() < 0.5
        c.kill = (rng.choice(KILL_SIGNALS), 0 if final else rng.uniform(0, 0.3), final)
        # The mark shows once every output is made; a text output shows it
        # whatever the others are, and many warnings keep the run going.
        head = ['warning 0 "%s"' % MARK.decode()]
        tail = ['warning 0 "w%d"' % i
                for i in range(rng.choice([2000, 4000] if final else [300, 1000, 3000]))]
        args.append("-fdiagnostics-add-output=text")
    c.files["script"] = script.text(head, tail).encode("utf-8", "surrogateescape")
    if b"set max-errors" in c.files["script"]:
        # An output option refused before a later one may end the run at
        # the limit: the later outputs are never made.
        c.outputs.earlier.clear()
    c.runs = [["report"] + args + ["script"]]
    c.asked_internal = script.asked_internal
    if c.outputs.sockets or rng.random() < 0.05:
        r = rng.random()
        if r < 0.9:
            c.socket = True
        elif r < 0.95:
            # A fatal error at the socket's option: later outputs are never
            # made, so their files keep what they held.
            c.env["EXPERIMENTAL_SARIF_SOCKET"] = "nodir/s"
            c.outputs.earlier.clear()


def refused_stream_case(rng, c):
    """Stream outputs all refused: the diagnostics log under a name of the
    file under standard error, or the script's dumps with standard output
    on the same open file, hold the stream first; at times a signal once
    the outputs are made or once something grows."""
    report_case(rng, c)
    if rng.random() < 0.5:
        c.env["WOX_DIAGNOSTICS_LOG"] = rng.choice(STDERR_NAMES)
        names = STDERR_NAMES
    else:
        c.files["script"] = c.files["script"].rstrip(b"\n") + b"\ndump\n"
        c.streams = ("stderr", rng.choice(execute.STREAM_KINDS))
        c.streams_fixed = True
        names = STDERR_NAMES + ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", ".stdout"]
    c.outputs = refused_stream_outputs(rng, names)
    c.socket = False
    c.env.pop("EXPERIMENTAL_SARIF_SOCKET", None)
    args = list(c.outputs.args) + (["-fdiagnostics-add-output=text"] if c.kill else [])
    c.runs = [["report"] + args + ["script"]]


def diag_case(rng, c):
    c.command = "diag"
    c.outputs = diag_outputs(rng, DIAG_FILES + ["script"])
    text_sink = not any(a.startswith("-fdiagnostics-set-output=") for a in c.outputs.args)
    script = DiagScript(rng, text_sink).make()
    c.files.update(script.files)
    c.files["script"] = script.script().encode("utf-8", "surrogateescape")
    c.runs = [["diag"] + c.outputs.args + ["script"]]
    c.asked_internal = script.asked_internal
    c.asked_abort = script.asked_abort


def dot_case(rng, c):
    c.command = "dot"
    g = GraphLines(rng)
    lines = []
    for _ in range(rng.randrange(1, 4)):
        lines += g.new_graph()
    for _ in range(rng.randrange(0, 8)):
        lines += g.any_line()
    c.files["graph"] = ("\n".join(lines) + "\n").encode("utf-8", "surrogateescape")
    c.graphs = g
    for name in g.graph_names():
        c.runs.append(["dot", "graph", name])
        c.runs.append(["state-dot", "graph", name])
        if rng.random() < 0.2:
            c.runs.append(["svg", "graph", name])


def make_case(seed, index):
    rng = random.Random("%d:%d" % (seed, index))
    c = Case()
    r = rng.random()
    if r < 0.08:
        refused_stream_case(rng, c)
    elif r < 0.7:
        report_case(rng, c)
    elif r < 0.88:
        diag_case(rng, c)
    else:
        dot_case(rng, c)
    if rng.random() < 0.1 and not (c.outputs and c.outputs.refused):
        # At times the log names the file a standard stream writes (not
        # standard output in a DOT case, whose output is checked as DOT).
        names = ["diag.log"] * 4 + sorted(LOG_ON_STREAM)
        c.env["WOX_DIAGNOSTICS_LOG"] = rng.choice(
            [n for n in names if c.outputs or LOG_ON_STREAM.get(n) != ".stdout"])
    if rng.random() < 0.2:
        c.env["COLUMNS"] = rng.choice(["0", "1", "40", "100000", "x"])
    if rng.random() < 0.5 and not c.streams_fixed:
        # A DOT case's standard output is read as DOT: nothing before it.
        outs = ["file", "pipe"] if c.command == "dot" else ["file", "append", "pipe", "stderr"]
        c.streams = (rng.choice(outs), rng.choice(execute.STREAM_KINDS))
    c.env["LC_ALL"] = rng.choice(["C", "C.UTF-8"])
    return c


def environment(c, work):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TMPDIR": os.path.join(work, "tmp"),
           "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:halt_on_error=1:exitcode=86",
           "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:exitcode=87"}
    env.update(c.env)
    if c.socket:
        env["EXPERIMENTAL_SARIF_SOCKET"] = os.path.join(work, "s")
    return env


class Outcome:
    def __init__(self):
        self.findings = []
        self.statuses = []
        self.refused = 0
        self.sent = None
        self.logs = 0              # SARIF documents and notifications checked
        self.refused_outputs = 0   # stream outputs checked to be refused and silent


def allowed_statuses(c, sent):
    allowed = {0, 1, 2}
    if c.asked_internal:
        allowed.add(4)
    if c.asked_abort:
        allowed.add(-signal.SIGABRT)
    if sent:
        allowed.add(-sent)
    return allowed


def check_run(c, run, outcome):
    findings = outcome.findings
    if run.timed_out:
        findings.append(("timeout", "no end in time (%.0f s)" % run.elapsed))
    report = checks.sanitizer(run.stderr, run.status)
    if report:
        findings.append(("sanitizer", report))
    elif not run.timed_out and run.status not in allowed_statuses(c, run.sent):
        findings.append(("status", "exit status %d%s" % (
            run.status, " after signal %d" % run.sent if run.sent else "")))
    findings += run.survivors
    internal = checks.internal_error(run.stderr)
    if internal and not c.asked_internal:
        findings.append(("internal", internal))
    if run.status == 2:
        outcome.refused += 1


def check_outputs(c, run, checker, outcome, work):
    """The files, FIFOs, socket and standard error of a report or diag run."""
    findings = outcome.findings
    if run.timed_out or (run.status == 2 and not run.sent):
        return
    for name in sorted(c.outputs.earlier):
        path = os.path.join(work, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                if EARLIER in f.read():
                    findings.append(("earlier-output", "%s still holds the earlier run's output"
                                     "%s" % (name, " after signal %d" % run.sent if run.sent
                                             else "")))
    for name in sorted(c.outputs.named):
        findings += run_invariants.whole_findings(
            os.path.join(work, name),
            lambda data: data in (c.files.get(name), c.inputs.get(name), EARLIER) or whole(data))
    stream_findings(c, run, checker, outcome)
    if run.sent:
        return  # a text output cut short by the signal is no fault
    for name in sorted(c.outputs.named):
        path = os.path.join(work, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        if data in (c.files.get(name), c.inputs.get(name)) or EARLIER in data:
            continue
        outcome.logs += 1
        checker.document(name, data, findings)
    for name, data in sorted(run.fifo_data.items()):
        outcome.logs += bool(data)
        checker.document("FIFO " + name, data, findings)
    outcome.logs += len(run.socket_data)
    checker.socket(run.socket_data, findings)


DOCUMENT_START = re.compile(rb'(?:^|\n)(?:\{\s*"\$schema"|<!DOCTYPE html)')


def whole(data):
    """Whether DATA is one whole SARIF log or HTML page."""
    text = data.strip()
    if text.startswith(b"<"):
        return text.endswith(b"</html>") and len(DOCUMENT_START.findall(data)) == 1
    try:
        return isinstance(json.loads(data.decode("utf-8")), dict)
    except (UnicodeDecodeError, ValueError):
        return False


def document_starts(data):
    """Where each log or page in DATA begins: a log's "{", a page's XML
    declaration."""
    starts = []
    for m in DOCUMENT_START.finditer(data):
        at = m.start() + (data[m.start():m.start() + 1] == b"\n")
        if data[at:at + 1] == b"<":
            line = data.rfind(b"\n", 0, at) + 1
            if data[line:at].startswith(b"<?xml"):
                at = line
        starts.append(at)
    return starts


def document_end(data):
    """Where the log or page that DATA starts with ends, or None when it is
    not whole: text lines may follow it (the close of an internal error)."""
    if data.startswith(b"<"):
        at = data.find(b"</html>")
        return None if at < 0 else at + len(b"</html>")
    text = data.decode("utf-8", "surrogateescape")
    try:
        _, end = json.JSONDecoder().raw_decode(text)
    except ValueError:
        return None
    return len(text[:end].encode("utf-8", "surrogateescape"))


def stream_findings(c, run, checker, outcome):
    """What the probe's standard output and error hold (one file when both
    are one): each starts with what it held before the run and gains at
    most one log or page, counted whoever wrote it (-fdiagnostics-format=
    sarif-stderr or an output naming the stream), which is whole unless a
    signal cut the run; none on standard error while the
    text output the probe starts with may write there, none on standard
    output while the script dumps there. Text lines may follow it."""
    findings = outcome.findings
    dumps = re.search(rb"^dump", c.files.get("script", b""), re.M)
    streams = [(".stderr", run.stderr)] if run.one_file else \
        [(".stdout", run.stdout), (".stderr", run.stderr)]
    for name, data in streams:
        prior = run.prior.get(name, b"")
        if not data.startswith(prior):
            findings.append(("stream-prior", "%s lost what it held before the run: %r" %
                             (name, data[:80])))
            continue
        gained = data[len(prior):]
        starts = document_starts(gained)
        if not starts:
            continue
        if len(starts) > 1:
            findings.append(("shared-output", "%s gained %d logs or pages" % (name, len(starts))))
            continue
        if (name == ".stderr" or run.one_file) and not c.outputs.text_replaced:
            # The text output the probe starts with writes there too.
            findings.append(("shared-output", "a log or page on standard error beside the text"))
        elif (name == ".stdout" or run.one_file) and dumps:
            findings.append(("shared-output", "a log or page among the dumps on standard output"))
        elif run.sent:
            continue  # the signal may have cut the log it was writing
        else:
            end = document_end(gained[starts[0]:])
            if end is None:
                findings.append(("shared-output", "%s holds part of a log or page (%d bytes from "
                                 "byte %d)" % (name, len(gained) - starts[0],
                                               len(prior) + starts[0])))
                continue
            outcome.logs += 1
            checker.document(name, gained[starts[0]:starts[0] + end], findings)


def refused_findings(c, run, outcome):
    """Outputs refused standard error, held by the diagnostics log or the
    dumps: each refusal said once, and no log or page, not even an empty
    one, on the stream."""
    if not c.outputs or not c.outputs.refused or run.timed_out or run.status == 2:
        return
    findings = outcome.findings
    outcome.refused_outputs += c.outputs.refused
    prior = run.prior.get(".stderr", b"")
    if not run.stderr.startswith(prior):
        return  # stream_findings tells
    gained = run.stderr[len(prior):]
    if document_starts(gained) or b'"$schema"' in gained:
        findings.append(("refused-output", "a refused output wrote a log or page on standard "
                         "error"))
    said = gained.count(REFUSED.encode())
    # A script's error limit may end the run at one of the refusals.
    limited = b"set max-errors" in c.files.get("script", b"")
    if said > c.outputs.refused or (said < c.outputs.refused and not limited):
        findings.append(("refused-output", "%d refusals said for %d refused outputs" %
                         (said, c.outputs.refused)))


def log_stream_findings(c, run, findings):
    """A diagnostics log that names a standard stream's file shares it."""
    stream = LOG_ON_STREAM.get(c.env.get("WOX_DIAGNOSTICS_LOG"))
    # A DOT case makes no diagnostics context, so no log.
    if not stream or not c.outputs or run.timed_out or run.sent:
        return
    # A report into a buffer writes its text later, if ever.
    buffered = re.search(rb"^set-buffer", c.files.get("script", b""), re.M)
    data = run.stderr if stream == ".stderr" else run.stdout
    prior = run.prior.get(stream, b"")
    if not data.startswith(prior):
        return  # stream_findings tells
    # With both streams on one file, what standard output holds may land
    # anywhere among the log's lines when its buffer fills.
    findings += random_runs.shared_log_findings(
        data[len(prior):], stream, stream == ".stderr" and not buffered and not run.one_file)


_NOBODY_REACHES = {}


def _nobody_reaches(probe, as_nobody):
    """Whether the user "nobody" can run PROBE: a checkout under a folder
    root keeps to itself (a fresh temporary folder is made 0700) cannot
    be reached, and a locked case then runs as root like the others."""
    if probe not in _NOBODY_REACHES:
        try:
            done = subprocess.run(["test", "-x", probe], preexec_fn=as_nobody,
                                  stdin=subprocess.DEVNULL, timeout=30)
            _NOBODY_REACHES[probe] = done.returncode == 0
        except (OSError, subprocess.SubprocessError):
            _NOBODY_REACHES[probe] = False
    return _NOBODY_REACHES[probe]


def lock_folder(c, work, probe):
    """When the case names the folder READ_ONLY: makes it one the run may
    not write, holding files it may, and returns what runs the probe as the
    user "nobody" when this is root (whom no folder's mode stops), with
    the rest of the work folder open to that user; else None."""
    if not c.outputs or not any(READ_ONLY + "/" in a for a in c.outputs.args):
        return None
    locked = os.path.join(work, READ_ONLY)
    os.makedirs(locked, exist_ok=True)
    for name in os.listdir(locked):
        os.chmod(os.path.join(locked, name), 0o666)
    os.chmod(locked, 0o555)
    def as_nobody():
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)
    if os.geteuid() != 0 or not _nobody_reaches(probe, as_nobody):
        return None
    # The folders above: absolute names (TMPDIR, the socket) lead through
    # them.
    os.chmod(os.path.dirname(work), 0o755)
    os.chmod(os.path.dirname(os.path.dirname(work)), 0o755)
    for folder, dirs, files in os.walk(work):
        if folder != locked:
            os.chmod(folder, 0o777)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o666)
    return as_nobody


def run_case(probe, seed, index, work, timeout, checker, show=False):
    c = make_case(seed, index)
    os.makedirs(os.path.join(work, "sub"))
    os.makedirs(os.path.join(work, "tmp"))
    for name, data in c.files.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    if c.outputs:
        for name in c.outputs.earlier:
            os.makedirs(os.path.dirname(os.path.join(work, name)), exist_ok=True)
            with open(os.path.join(work, name), "wb") as f:
                f.write(EARLIER)
    preexec = lock_folder(c, work, probe)
    try:
        return run_locked_case(c, probe, work, timeout, checker, show, preexec)
    finally:
        if os.path.isdir(os.path.join(work, READ_ONLY)):
            os.chmod(os.path.join(work, READ_ONLY), 0o755)


def run_locked_case(c, probe, work, timeout, checker, show, preexec):
    env = environment(c, work)
    outcome = Outcome()
    inputs = run_invariants.Inputs([os.path.join(work, name) for name in c.files])
    outputs = [os.path.join(work, name) for name in sorted(c.outputs.named)] if c.outputs else []
    if show:
        show_case(c, env)
        print("streams:", c.streams, "as another user" if preexec else "")
    for args in c.runs:
        kill = None
        if c.kill:
            # The files a run writes before its logs are no sign of them.
            quiet = set(c.files) | set(c.inputs) | {"diag.log"}
            kill = (c.kill[0], c.kill[1], quiet if c.kill[2] else MARK)
        run = execute.run([probe] + args, work,
                          {k.encode(): v.encode("utf-8", "surrogateescape")
                           for k, v in env.items()}, timeout, fifos=sorted(c.outputs.fifos) if c.outputs else (),
                          socket_path=env.get("EXPERIMENTAL_SARIF_SOCKET") if c.socket else None,
                          kill=kill, streams=c.streams, preexec=preexec)
        outcome.statuses.append(run.status)
        outcome.sent = outcome.sent or run.sent
        check_run(c, run, outcome)
        log_stream_findings(c, run, outcome.findings)
        refused_findings(c, run, outcome)
        outcome.findings += inputs.changed_findings(outputs)
        if c.outputs:
            check_outputs(c, run, checker, outcome, work)
        elif not run.timed_out and run.status == 0:
            outcome.logs += dot_checks.check(c.graphs, args, run.stdout, outcome.findings)
        if show:
            show_run(args, run)
    return outcome


def show_case(c, env):
    print("command:", c.command)
    print("environment:", {k: v for k, v in env.items() if k not in ("PATH",)})
    print("signal:", c.kill)
    for name, data in sorted(c.files.items()):
        text = data.decode("utf-8", "backslashreplace")
        print("--- file %s (%d bytes)" % (name, len(data)))
        print(text if len(text) < 20000 else text[:20000] + "\n...")


def show_run(args, run):
    print("--- run:", " ".join(args))
    print("status:", run.status, "signal sent:", run.sent, "timed out:", run.timed_out,
          "elapsed: %.2f s" % run.elapsed)
    for name, data in sorted(run.fifo_data.items()):
        print("FIFO %s: %d bytes: %r" % (name, len(data), data[:300]))
    for i, data in enumerate(run.socket_data):
        print("socket connection %d: %d bytes: %r" % (i, len(data), data[:300]))
    print("stdout (%d bytes):" % len(run.stdout))
    print(run.stdout[:3000].decode("utf-8", "backslashreplace"))
    print("stderr (%d bytes):" % len(run.stderr))
    print(run.stderr[:6000].decode("utf-8", "backslashreplace"))
