"""Runs one probe process under a timeout, with readers on the FIFOs its
outputs name, a listener on the SARIF socket, and at times a signal sent
once it has made its outputs or once a file it writes starts to grow.  Its
standard output and error are files of the work folder (.stdout and
.stderr), emptied or holding an earlier text and opened for appending,
pipes (.stdout and .stderr then lead to them), or one open file for
both."""

import os
import resource
import select
import signal
import socket
import subprocess
import threading
import time

import run_invariants
from outputs import READ_ONLY

DRAIN_SECONDS = 3
# What a stream opened for appending holds before the run.
PRIOR = b"random-report-runs: what the stream held before the run\n"
# How each standard stream is set up.
STREAM_KINDS = ("file", "append", "pipe")


class Run:
    def __init__(self):
        self.status = None
        self.stdout = b""
        self.stderr = b""
        self.timed_out = False
        self.sent = None              # the signal sent, when the run was still going
        self.fifo_data = {}           # FIFO name -> bytes read
        self.socket_data = []         # per connection, the bytes read
        self.elapsed = 0.0
        self.survivors = []           # findings of processes outliving the run
        self.prior = {}               # ".stdout"/".stderr" -> what it held before
        self.one_file = False         # both streams on one open file


class Pump:
    """Reads the FIFOs and the socket's connections on a thread of its own
    until told to stop, and then until each has reached its end or the
    drain time is up; every wait is bounded."""

    def __init__(self, work, fifos, socket_path):
        self.fifos = {}
        for name in fifos:
            path = os.path.join(work, name)
            os.mkfifo(path)
            # A run as another user may write it too.
            os.chmod(path, 0o666)
            # Opened now, so that the run's open for writing never waits.
            self.fifos[os.open(path, os.O_RDONLY | os.O_NONBLOCK)] = name
        self.data = {name: bytearray() for name in fifos}
        self.listener = None
        self.conns = {}               # fd -> (socket, bytearray)
        self.finished_conns = []
        if socket_path:
            self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.listener.bind(socket_path)
            os.chmod(socket_path, 0o777)
            self.listener.listen(16)
            self.listener.setblocking(False)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        drain_until = None
        while True:
            if self.stop.is_set() and drain_until is None:
                drain_until = time.monotonic() + DRAIN_SECONDS
            fds = list(self.fifos) + list(self.conns)
            if self.listener:
                fds.append(self.listener.fileno())
            readable, _, _ = select.select(fds, [], [], 0.05) if fds else ([], [], [])
            got = False
            for fd in readable:
                if self.listener and fd == self.listener.fileno():
                    try:
                        conn, _ = self.listener.accept()
                    except OSError:
                        continue
                    conn.setblocking(False)
                    self.conns[conn.fileno()] = (conn, bytearray())
                    got = True
                elif fd in self.fifos:
                    try:
                        chunk = os.read(fd, 65536)
                    except BlockingIOError:
                        continue
                    self.data[self.fifos[fd]] += chunk
                    got |= bool(chunk)
                else:
                    conn, buf = self.conns[fd]
                    try:
                        chunk = conn.recv(65536)
                    except BlockingIOError:
                        continue
                    except OSError:
                        chunk = b""
                    if chunk:
                        buf += chunk
                        got = True
                    else:
                        self.finished_conns.append(bytes(buf))
                        del self.conns[fd]
                        conn.close()
            if drain_until is not None and (not got and not self.conns or
                                            time.monotonic() > drain_until):
                return
            if not got:
                # A FIFO without a writer reads as its end at once: wait a
                # little rather than spin.
                time.sleep(0.005)

    def finish(self):
        self.stop.set()
        self.thread.join(DRAIN_SECONDS + 2)
        for fd in self.fifos:
            os.close(fd)
        for conn, buf in self.conns.values():
            self.finished_conns.append(bytes(buf))
            conn.close()
        if self.listener:
            self.listener.close()
        return {n: bytes(d) for n, d in self.data.items()}, self.finished_conns


class PipeReader:
    """Reads a pipe to its end on a thread of its own."""

    def __init__(self, fd):
        self.fd = fd
        self.data = bytearray()
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                chunk = b""
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def text(self):
        with self.lock:
            return bytes(self.data)

    def finish(self, grace):
        self.thread.join(grace)
        os.close(self.fd)
        return self.text()


class Streams:
    """The probe's standard output and error as STREAMS says, (KIND of
    standard output or "stderr" for the same file as standard error, KIND
    of standard error), made in WORK as .stdout and .stderr."""

    def __init__(self, work, streams):
        self.out_kind, self.err_kind = streams
        self.paths = {".stdout": os.path.join(work, ".stdout"),
                      ".stderr": os.path.join(work, ".stderr")}
        self.prior = {}
        self.readers = {}
        self.files = {}
        kinds = {".stderr": self.err_kind, ".stdout": self.out_kind}
        for name in (".stderr", ".stdout"):
            kind, path = kinds[name], self.paths[name]
            fd = 2 if name == ".stderr" else 1
            if kind == "stderr":
                # One open file for both, under both names.
                self.files[name] = self.files[".stderr"]
                if self.err_kind == "pipe":
                    os.symlink("/proc/self/fd/%d" % fd, path)
                else:
                    os.link(self.paths[".stderr"], path)
                continue
            if kind == "pipe":
                read_end, write_end = os.pipe()
                self.readers[name] = PipeReader(read_end)
                self.files[name] = os.fdopen(write_end, "wb")
                os.symlink("/proc/self/fd/%d" % fd, path)
                continue
            self.prior[name] = PRIOR if kind == "append" else b""
            with open(path, "wb") as f:
                f.write(self.prior[name])
            self.files[name] = open(path, "ab" if kind == "append" else "wb")
        if self.out_kind == "stderr":
            self.prior[".stdout"] = self.prior.get(".stderr", b"")

    def stdout(self):
        return self.files[".stdout"]

    def stderr(self):
        return self.files[".stderr"]

    def close_ours(self):
        """Closes this process's ends, once the run has them."""
        for f in set(self.files.values()):
            f.close()

    def err_text(self):
        """What standard error shows so far."""
        if ".stderr" in self.readers:
            return self.readers[".stderr"].text()
        with open(self.paths[".stderr"], "rb") as f:
            return f.read()

    def finish(self, result):
        texts = {}
        for name in (".stderr", ".stdout"):
            if name in self.readers:
                texts[name] = self.readers[name].finish(DRAIN_SECONDS)
            else:
                kind = self.err_kind if name == ".stderr" or self.out_kind == "stderr" \
                    else self.out_kind
                if kind == "pipe":
                    texts[name] = texts[".stderr"]
                    continue
                with open(self.paths[name], "rb") as f:
                    texts[name] = f.read()
        result.stdout, result.stderr = texts[".stdout"], texts[".stderr"]
        result.prior = dict(self.prior)
        result.one_file = self.out_kind == "stderr"


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def wait_for_text(streams, text, proc, deadline):
    """Whether TEXT appeared on standard error before PROC ended or the
    deadline passed."""
    while time.monotonic() < deadline and proc.poll() is None:
        if text in streams.err_text():
            return True
        time.sleep(0.005)
    return False


def sizes(work, quiet):
    """The size of each regular file directly in WORK or in its folder
    READ_ONLY but those named in QUIET."""
    found = {}
    try:
        names = os.listdir(work)
    except OSError:
        return found
    try:
        names += [READ_ONLY + "/" + n for n in os.listdir(os.path.join(work, READ_ONLY))]
    except OSError:
        pass
    for name in names:
        if name in quiet:
            continue
        try:
            st = os.lstat(os.path.join(work, name))
        except OSError:
            continue
        if st.st_mode & 0o170000 == 0o100000:
            found[name] = st.st_size
    return found


def wait_for_growth(work, quiet, proc, deadline):
    """Whether a file of WORK (those in QUIET aside) grew past 0 bytes, or
    to another size than it started the run with, before PROC ended or the
    deadline passed: an output being written at last."""
    start = sizes(work, quiet)
    while time.monotonic() < deadline and proc.poll() is None:
        for name, size in sizes(work, quiet).items():
            if size > 0 and size != start.get(name, 0):
                return True
        time.sleep(0.0005)
    return False


def run(argv, work, env, timeout, fifos=(), socket_path=None, kill=None,
        streams=("file", "file"), preexec=None):
    """KILL is (signal, delay, mark): the signal goes DELAY seconds after
    MARK shows on standard error, if the run is still going then; or, with
    MARK a set of names, as soon as a file of the work folder other than
    those starts to grow.  STREAMS: see Streams.  PREEXEC runs in the child
    before the probe starts."""
    result = Run()
    pump = Pump(work, fifos, socket_path) if fifos or socket_path else None
    for name in (".stdout", ".stderr"):
        if os.path.lexists(os.path.join(work, name)):
            os.unlink(os.path.join(work, name))
    io = Streams(work, streams)

    def child_setup():
        no_core()
        if preexec:
            preexec()

    try:
        started = time.monotonic()
        try:
            proc = subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                    stdout=io.stdout(), stderr=io.stderr(),
                                    start_new_session=True, preexec_fn=child_setup)
        finally:
            io.close_ours()
        if kill:
            number, delay, mark = kill
            if isinstance(mark, (set, frozenset)):
                seen = wait_for_growth(work, mark | {".stdout", ".stderr"}, proc,
                                       started + timeout)
            else:
                seen = wait_for_text(io, mark, proc, started + timeout)
            if seen:
                try:
                    proc.wait(delay)
                except subprocess.TimeoutExpired:
                    try:
                        os.kill(proc.pid, number)
                        result.sent = number
                    except ProcessLookupError:
                        pass
        try:
            result.status = proc.wait(max(0.1, timeout - (time.monotonic() - started)))
        except subprocess.TimeoutExpired:
            result.timed_out = True
            os.killpg(proc.pid, signal.SIGKILL)
            result.status = proc.wait()
        result.elapsed = time.monotonic() - started
        result.survivors = run_invariants.survivor_findings(proc.pid)
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
    finally:
        if pump:
            result.fifo_data, result.socket_data = pump.finish()
        io.finish(result)
    return result
