"""Runs one probe process under a timeout, with readers on the FIFOs its
outputs name, a listener on the SARIF socket, and at times a signal sent
once it has made its outputs or once a file it writes starts to grow."""

import os
import resource
import select
import signal
import socket
import subprocess
import threading
import time

import run_invariants

DRAIN_SECONDS = 3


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


class Pump:
    """Reads the FIFOs and the socket's connections on a thread of its own
    until told to stop, and then until each has reached its end or the
    drain time is up; every wait is bounded."""

    def __init__(self, work, fifos, socket_path):
        self.fifos = {}
        for name in fifos:
            path = os.path.join(work, name)
            os.mkfifo(path)
            # Opened now, so that the run's open for writing never waits.
            self.fifos[os.open(path, os.O_RDONLY | os.O_NONBLOCK)] = name
        self.data = {name: bytearray() for name in fifos}
        self.listener = None
        self.conns = {}               # fd -> (socket, bytearray)
        self.finished_conns = []
        if socket_path:
            self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.listener.bind(socket_path)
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


def no_core():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def wait_for_text(path, text, proc, deadline):
    """Whether TEXT appeared in the file at PATH before PROC ended or the
    deadline passed."""
    while time.monotonic() < deadline and proc.poll() is None:
        with open(path, "rb") as f:
            if text in f.read():
                return True
        time.sleep(0.005)
    return False


def sizes(work, quiet):
    """The size of each regular file directly in WORK but those named in
    QUIET."""
    found = {}
    try:
        names = os.listdir(work)
    except OSError:
        return found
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


def run(argv, work, env, timeout, fifos=(), socket_path=None, kill=None):
    """KILL is (signal, delay, mark): the signal goes DELAY seconds after
    MARK shows on standard error, if the run is still going then; or, with
    MARK a set of names, as soon as a file of the work folder other than
    those starts to grow."""
    result = Run()
    pump = Pump(work, fifos, socket_path) if fifos or socket_path else None
    out_path = os.path.join(work, ".stdout")
    err_path = os.path.join(work, ".stderr")
    try:
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            started = time.monotonic()
            proc = subprocess.Popen(argv, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, start_new_session=True,
                                    preexec_fn=no_core)
            if kill:
                number, delay, mark = kill
                if isinstance(mark, (set, frozenset)):
                    seen = wait_for_growth(work, mark | {".stdout", ".stderr"}, proc,
                                           started + timeout)
                else:
                    seen = wait_for_text(err_path, mark, proc, started + timeout)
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
    with open(out_path, "rb") as f:
        result.stdout = f.read()
    with open(err_path, "rb") as f:
        result.stderr = f.read()
    return result
