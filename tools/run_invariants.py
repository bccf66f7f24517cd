"""Checks that hold after any run of a random harness, whatever it did:

- the user's own files are unchanged, unless one is the run's own output;
- nothing appeared outside the run's work folder (and the TMPDIR inside it);
- no process the run started outlives the program;
- every output is empty, absent or whole.

Each check returns findings as (kind, text) pairs, as random_runs does.
Only the Python standard library is used.
"""

import hashlib
import os
import re
import signal
import time


class Layout:
    """Where a harness puts its runs: TOP holds only the harness's own
    entries (stand-ins and the like) and the folder CASES, which holds only
    the work folders of the runs. Both are watched, as are / and /dev: a
    run that writes through '..' or an absolute name lands in one of them.
    """

    CASE = re.compile(r"^case-\d+(-\w+)?$")

    def __init__(self, top):
        self.top = top
        self.cases = os.path.join(top, "cases")
        os.makedirs(self.cases, exist_ok=True)
        self.before = self._names()

    def work_folder(self, index, tag=""):
        """A fresh work folder for case INDEX (TAG keeps several folders of
        one case apart)."""
        path = os.path.join(self.cases, "case-%d%s" % (index, "-" + tag if tag else ""))
        os.makedirs(path)
        return path

    def _names(self):
        names = set()
        for folder in ("/", "/dev", self.top):
            try:
                names |= {os.path.join(folder, n) for n in os.listdir(folder)}
            except OSError:
                pass
        return names

    def outside_findings(self):
        """Names that appeared since the harness started where no run may
        write: at the top of /, /dev and the harness's own folder, and in
        the folder of work folders anything but a work folder."""
        added = sorted(self._names() - self.before)
        try:
            added += sorted(os.path.join(self.cases, n) for n in os.listdir(self.cases)
                            if not self.CASE.match(n))
        except OSError:
            pass
        return [("outside", "%s appeared outside every work folder" % name) for name in added]


def _identity(path):
    try:
        st = os.stat(path)
    except OSError:
        return None
    return (st.st_dev, st.st_ino)


def _digest(path):
    """The file's kind and the digest of its bytes, or None when absent.
    Only regular files are read: a FIFO or device the run was given is
    nothing whose bytes can change."""
    try:
        st = os.lstat(path)
    except OSError:
        return None
    if os.path.islink(path):
        return ("link", os.readlink(path))
    if not os.path.isfile(path):
        return ("other", st.st_mode & 0o170000)
    h = hashlib.sha256()
    try:
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
    except OSError as e:
        return ("unreadable", e.errno)
    return ("file", h.hexdigest(), st.st_mode & 0o7777)


class Inputs:
    """The user's files as they were before the run."""

    def __init__(self, paths):
        self.state = {p: _digest(p) for p in sorted(set(paths))}

    def changed_findings(self, outputs=()):
        """Inputs whose bytes, kind or mode changed, or that went away,
        unless the input is one of OUTPUTS (the run's own output names,
        compared by identity after the run, so a hard link to an output
        that the run was allowed to replace is told apart from one it
        wrote through)."""
        allowed = {os.path.abspath(o) for o in outputs}
        findings = []
        for path, before in self.state.items():
            if os.path.abspath(path) in allowed:
                continue
            after = _digest(path)
            if after != before:
                what = "removed" if after is None else "changed"
                findings.append(("input-changed", "%s was %s by the run" % (path, what)))
        return findings


def _group_members(group):
    """Processes whose process group or session is GROUP, zombies left out."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read()
        except OSError:
            continue
        close = stat.rfind(b")")
        fields = stat[close + 2:].split()
        # After the name: state, parent, process group, session.
        if len(fields) < 4 or fields[0] == b"Z":
            continue
        if int(fields[2]) == group or int(fields[3]) == group:
            name = stat[stat.find(b"(") + 1:close].decode("utf-8", "replace")
            members.append((int(entry), name))
    return members


def survivor_findings(group, grace=3.0):
    """Processes of the session or group GROUP (the program's own id, when
    it was started in a session of its own) still alive GRACE seconds after
    the program ended: a child it left running. They are killed after they
    are told, so that the next check sees a quiet folder."""
    deadline = time.monotonic() + grace
    members = _group_members(group)
    while members and time.monotonic() < deadline:
        time.sleep(0.02)
        members = _group_members(group)
    for pid, _ in members:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return [("survivor", "%s (pid %d) outlived the program" % (name, pid))
            for pid, name in members]


def whole_findings(path, is_whole, what="output"):
    """An output must be absent, empty or whole: IS_WHOLE(bytes) says
    whether a non-empty one is."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    except OSError as e:
        return [("output-cut", "%s %s cannot be read: %s" % (what, path, e.strerror))]
    if not data or is_whole(data):
        return []
    return [("output-cut", "%s %s is neither empty nor whole (%d bytes)" % (what, path,
                                                                        len(data)))]


def same_file_findings(paths):
    """Two outputs that resolve to one file: each was written through a
    descriptor of its own, so at most one of them can be whole."""
    seen = {}
    findings = []
    for path in paths:
        key = _identity(path)
        if key is None:
            continue
        if key in seen and seen[key] != path:
            findings.append(("shared-output", "%s and %s are one file" % (seen[key], path)))
        seen.setdefault(key, path)
    return findings
