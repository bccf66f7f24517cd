"""What the random-run harnesses share: the sanitizer settings and reports,
a child process under a time limit, and the loop that runs numbered cases
in parallel until a count or a time runs out.

Only the Python standard library is used.
"""

import concurrent.futures
import os
import re
import resource
import signal
import subprocess
import threading
import time

import run_invariants

# Sanitized programs exit with these statuses when they report, so that a
# report is never mistaken for an ordinary failure.
SANITIZER_ENV = {
    "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:halt_on_error=1:exitcode=86",
    "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:exitcode=87",
}
SANITIZER_STATUSES = (86, 87)

SANITIZER = re.compile(rb"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|"
                       rb"UndefinedBehaviorSanitizer")
INTERNAL = re.compile(rb"internal compiler error:(?![^\n]*signal terminated program)[^\n]*")
PROCESS_ID = re.compile(r"^==\d+==")
OUR_PATH = re.compile(r"\S*/src/")
ADDRESSES = re.compile(r" (?:on|at) (?:address|pc) 0x[0-9a-f]+.*$")
FRAME = re.compile(rb"#\d+ 0x[0-9a-f]+ in (.*?) (\S*/src/\S+:\d+(?::\d+)?)\n")


def sanitizer_summary(stderr):
    """The report's first line and the frames in our own sources, the
    allocator's wrappers left out: enough to tell one fault from another."""
    at = SANITIZER.search(stderr)
    if not at:
        return "sanitizer exit status without a report"
    start = stderr.rfind(b"\n", 0, at.start()) + 1
    first = stderr[start:stderr.find(b"\n", start)].decode("utf-8", "replace")
    # Process ids and addresses differ from run to run of one fault.
    lines = [ADDRESSES.sub("", PROCESS_ID.sub("", OUR_PATH.sub("src/", first)))]
    for m in FRAME.finditer(stderr, start):
        where = m.group(2).decode("utf-8", "replace")
        if "alloc-or-die" in where:
            continue
        lines.append("  %s %s" % (m.group(1).decode("utf-8", "replace")[:80],
                                  where[where.rfind("/src/") + 1:]))
        if len(lines) > 6:
            break
    return "\n".join(lines)


def crash_findings(status, stderr, timed_out, timeout, allowed):
    """The findings every run can have: a time-out, a sanitizer report, an
    exit status outside ALLOWED (a signal is a negative status) and an
    internal error."""
    findings = []
    if timed_out:
        findings.append(("timeout", "no end within %g s" % timeout))
    sanitizer = SANITIZER.search(stderr) or status in SANITIZER_STATUSES
    if sanitizer:
        findings.append(("sanitizer", sanitizer_summary(stderr)))
    if not timed_out and not sanitizer and status not in allowed:
        findings.append(("status", "exit status %d" % status))
    internal = INTERNAL.search(stderr)
    if internal:
        findings.append(("internal", internal.group(0).decode("utf-8", "replace")))
    return findings


# A diagnostics log's first line, a line of its trace (of a call, a result
# or a group), and its line for the text sink's report of one diagnostic.
LOG_START = b"diagnostics::context::initialize\n"
LOG_LINE = re.compile(rb"^ *(?:diagnostics::|true <- |false <- )")
TEXT_REPORT = re.compile(rb"^ *diagnostics::text_sink::on_report_diagnostic$")


def shared_log_findings(data, where, text_follows, first=True):
    """A diagnostics log naming the file under a standard stream shares the
    stream rather than writing the file through a description of its own,
    which would write over the stream's text from its own offset. DATA is
    what the stream WHERE holds. The log starts it (when FIRST: nothing is
    written before the log is made), or else the log's first line is one of
    its lines, or there is no log at all (the run ended before making it).
    When TEXT_FOLLOWS (standard error, no report held in a buffer), the
    text of each diagnostic follows the log's line for the text sink's
    report: a line that is not the log's, an empty one included, since a
    diagnostic's text may be empty."""
    lines = data.split(b"\n")
    start = LOG_START.rstrip(b"\n")
    if first and not data.startswith(LOG_START):
        return [("shared-output", "the diagnostics log on %s does not start it: %r" %
                 (where, data[:80]))]
    if start not in lines:
        if any(LOG_LINE.match(line) for line in lines):
            return [("shared-output", "the diagnostics log on %s lacks its first line" % where)]
        return []
    if not text_follows:
        return []
    for at, line in enumerate(lines):
        if TEXT_REPORT.match(line):
            # What follows, but for the empty piece after the final newline.
            after = lines[at + 1] if at + 2 < len(lines) else None
            if after is None or LOG_LINE.match(after):
                return [("shared-output", "no text after the log's report line %d of %s: %r" %
                         (at + 1, where, after))]
    return []


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run_limited(argv, cwd, env, timeout, stdin_data=b""):
    """Runs ARGV in a session of its own; after TIMEOUT seconds the group
    is killed.  Returns (status, stdout, stderr, timed out, survivors):
    survivors are findings for the processes of the session still alive
    after the program ended on its own."""
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True, preexec_fn=no_core)
    timed_out = False
    try:
        out, err = proc.communicate(stdin_data, timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        kill_group(proc.pid)
        out, err = proc.communicate()
    survivors = [] if timed_out else run_invariants.survivor_findings(proc.pid)
    # Whatever the run left behind in its group is ended too.
    kill_group(proc.pid)
    return proc.returncode, out, err, timed_out, survivors


def kill_group(pid):
    try:
        os.killpg(pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def run_many(name, seed, first, runs, seconds, jobs, run_one, repro):
    """Runs cases FIRST, FIRST+1, ... with JOBS at a time until RUNS were
    run or SECONDS passed.  RUN_ONE(index) returns (findings, tallies):
    findings are (kind, text) pairs, printed with REPRO(index) as they come;
    tallies are words whose counts the closing line shows.  Returns the
    number of findings."""
    print("%s: seed %d, up to %d runs or %d s, %d at a time" % (name, seed, runs, seconds, jobs),
          flush=True)
    deadline = time.monotonic() + seconds
    lock = threading.Lock()
    counts = {"runs": 0, "findings": 0}
    tallies = {}
    kinds = {}
    next_index = [first]

    def worker():
        while True:
            with lock:
                if next_index[0] >= first + runs or time.monotonic() >= deadline:
                    return
                index = next_index[0]
                next_index[0] += 1
            findings, words = run_one(index)
            with lock:
                counts["runs"] += 1
                for word in words:
                    tallies[word] = tallies.get(word, 0) + 1
                for kind, text in findings:
                    counts["findings"] += 1
                    kinds[kind] = kinds.get(kind, 0) + 1
                    print("FINDING %s seed=%d case=%d: %s\n  repro: %s" %
                          (kind, seed, index, text.strip().replace("\n", "\n    "),
                           repro(index)), flush=True)

    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for f in [pool.submit(worker) for _ in range(jobs)]:
            f.result()
    elapsed = time.monotonic() - started
    print("%s: seed %d: %d runs (cases %d..%d) in %.0f s (%.2f a second); %s; %d findings %s" %
          (name, seed, counts["runs"], first, first + counts["runs"] - 1, elapsed,
           counts["runs"] / elapsed if elapsed else 0.0,
           " ".join("%s %d" % kv for kv in sorted(tallies.items())) or "-",
           counts["findings"], kinds), flush=True)
    return counts["findings"]
