"""What a run's outputs must be: SARIF logs that satisfy the 2.1.0 schema
(its "uniqueItems" included) with columns from 1, socket notifications
whose results do, HTML that xmllint reads, and no sanitizer report, signal
or internal error the script did not ask for."""

import copy
import importlib.util
import json
import os
import re
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SCHEMA_PLACES = [os.path.join(REPO, "tests", "data", "sarif-schema-2.1.0.json"),
                 os.path.join(os.path.dirname(REPO), "shared", "data", "sarif-schema-2.1.0.json")]
SCHEMA_URL_2_1 = ("https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
                  "sarif-schema-2.1.0.json")


def load_validators():
    """The validators of a whole log and of one result, or (None, None)
    without jsonschema.  The format checks of the test suite's own schema
    check (URIs after RFC 3986) are used as they stand."""
    try:
        import jsonschema  # noqa: F401
    except ImportError:
        return None, None
    spec = importlib.util.spec_from_file_location(
        "sarif_schema_check", os.path.join(REPO, "tests", "diagnostics", "sarif-schema-check.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    for place in SCHEMA_PLACES:
        if os.path.exists(place):
            with open(place, encoding="utf-8") as f:
                schema = json.load(f)
            break
    else:
        raise SystemExit("random-report-runs: no SARIF schema in %s" % " or ".join(SCHEMA_PLACES))
    validator = module.jsonschema.Draft4Validator
    result_schema = {"$ref": "#/definitions/result", "definitions": schema["definitions"]}
    return (validator(schema, format_checker=module.FORMATS),
            validator(result_schema, format_checker=module.FORMATS))


class Checker:
    def __init__(self):
        self.log_validator, self.result_validator = load_validators()
        self.xmllint = shutil.which("xmllint")

    # -- SARIF ------------------------------------------------------------
    def schema_errors(self, validator, value):
        if validator is None:
            return []
        errors = []
        for error in validator.iter_errors(value):
            path = "/".join(str(p) for p in error.absolute_path)
            errors.append("/%s: %s" % (path, error.message[:300]))
            if len(errors) >= 3:
                break
        return errors

    def sarif_log(self, where, log, findings):
        """Checks one whole log; a 2.2 log against the 2.1.0 schema but for
        its version and schema URL, and the related locations that 2.2
        gives an internal error's notification, checked as its locations."""
        if not isinstance(log, dict):
            findings.append(("sarif-json", "%s: not an object" % where))
            return
        if log.get("version") == "2.2":
            log = copy.deepcopy(log)
            log.update(version="2.1.0", **{"$schema": SCHEMA_URL_2_1})
            for run in log.get("runs") or []:
                for invocation in (run.get("invocations") or []) if isinstance(run, dict) else []:
                    for n in invocation.get("toolExecutionNotifications") or [] \
                            if isinstance(invocation, dict) else []:
                        if isinstance(n, dict) and isinstance(n.get("relatedLocations"), list):
                            n["locations"] = (n.get("locations") or []) + n.pop(
                                "relatedLocations")
        for e in self.schema_errors(self.log_validator, log):
            findings.append(("sarif-schema", "%s: %s" % (where, e)))
        columns(where, log, findings)

    def sarif_text(self, where, data, findings):
        """DATA must be exactly one log (a FIFO or a file)."""
        try:
            log = json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as e:
            findings.append(("sarif-json", "%s: %s (%d bytes, starting %r)" %
                             (where, e, len(data), data[:60])))
            return
        self.sarif_log(where, log, findings)

    def sarif_in_stderr(self, stderr, findings):
        """Every log that standard error holds, among text diagnostics."""
        decoder = json.JSONDecoder()
        text = stderr.decode("utf-8", "surrogateescape")
        for m in re.finditer(r'\{\s*"\$schema"', text):
            try:
                log, end = decoder.raw_decode(text, m.start())
            except ValueError as e:
                findings.append(("sarif-json", "standard error: %s" % e))
                continue
            try:
                text[m.start():end].encode("utf-8", "surrogateescape").decode("utf-8")
            except UnicodeDecodeError as e:
                findings.append(("sarif-json", "standard error: a log that is no UTF-8: %s" % e))
            self.sarif_log("standard error", log, findings)

    def socket(self, data, findings):
        """Each connection's notifications: "Content-Length: N" and two line
        feeds, then N bytes of one JSON-RPC notification."""
        for i, stream in enumerate(data):
            at = 0
            while at < len(stream):
                m = re.match(rb"Content-Length: (\d+)\n\n", stream[at:at + 40])
                if not m:
                    findings.append(("socket", "connection %d: no header at byte %d: %r" %
                                     (i, at, stream[at:at + 40])))
                    break
                start = at + m.end()
                body = stream[start:start + int(m.group(1))]
                at = start + int(m.group(1))
                if len(body) < int(m.group(1)):
                    findings.append(("socket", "connection %d: body cut short" % i))
                    break
                try:
                    note = json.loads(body.decode("utf-8"))
                except (UnicodeDecodeError, ValueError) as e:
                    findings.append(("socket", "connection %d: %s" % (i, e)))
                    continue
                if (not isinstance(note, dict) or note.get("jsonrpc") != "2.0" or
                        note.get("method") != "OnSarifResult" or "id" in note or
                        not isinstance(note.get("params"), dict) or "result" not in note["params"]):
                    findings.append(("socket", "connection %d: not a notification: %.200s" %
                                     (i, body)))
                    continue
                result = note["params"]["result"]
                for e in self.schema_errors(self.result_validator, result):
                    findings.append(("sarif-schema", "socket result: %s" % e))
                columns("socket result", result, findings)

    # -- HTML -------------------------------------------------------------
    def html(self, where, data, findings):
        refusal = xmllint_refusal(self.xmllint, where, data)
        if refusal:
            findings.append(("html", refusal))

    def document(self, where, data, findings):
        """A file or FIFO an output wrote: a SARIF log or an HTML page."""
        if not data.strip():
            return
        if data.lstrip()[:1] == b"<":
            self.html(where, data, findings)
        else:
            self.sarif_text(where, data, findings)


def run_tool(argv, data, timeout=60):
    """ARGV run on DATA: (status, standard output, standard error), status
    None when it did not finish in TIMEOUT seconds."""
    try:
        r = subprocess.run(argv, input=data, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b"", b""
    return r.returncode, r.stdout, r.stderr


def xmllint_refusal(xmllint, where, data):
    """What xmllint says of DATA as an XML document, or None when it reads
    it (or is not installed)."""
    if not xmllint:
        return None
    status, _, err = run_tool([xmllint, "--noout", "--nonet", "-"], data)
    if status is None:
        return "%s: xmllint did not finish" % where
    if status:
        text = err.decode("utf-8", "replace").replace("-:", "line ")
        return "%s: %s" % (where, text.strip()[:600])
    return None


def columns(where, value, findings):
    """Columns of every region and location are 1 or more."""
    bad = []

    def walk(v, path):
        if isinstance(v, dict):
            for k, x in v.items():
                if k in ("startColumn", "endColumn") and isinstance(x, int) and x < 1:
                    bad.append("%s/%s = %d" % (path, k, x))
                walk(x, path + "/" + k)
        elif isinstance(v, list):
            for i, x in enumerate(v):
                walk(x, "%s/%d" % (path, i))

    walk(value, "")
    if bad:
        findings.append(("sarif-columns", "%s: %s" % (where, "; ".join(bad[:3]))))


SANITIZER = re.compile(rb"ERROR: (?:AddressSanitizer|LeakSanitizer)[^\n]*|runtime error:[^\n]*|"
                       rb"UndefinedBehaviorSanitizer[^\n]*")
OUR_FRAME = re.compile(rb"#\d+ 0x[0-9a-f]+ in ([^\n]*?) \S*/((?:src|tests)/[^\s:]+:\d+)")
SANITIZER_STATUSES = (86, 87)


def sanitizer(stderr, status):
    """The report's first line and its first frames in this tree's sources."""
    m = SANITIZER.search(stderr)
    if not m and status not in SANITIZER_STATUSES:
        return None
    if not m:
        return "sanitizer exit status %d without a report" % status
    lines = [m.group(0).decode("utf-8", "replace")]
    for frame in OUR_FRAME.finditer(stderr, m.end()):
        lines.append("  %s %s" % (frame.group(1).decode("utf-8", "replace")[:80],
                                  frame.group(2).decode("utf-8", "replace")))
        if len(lines) > 9:
            break
    return "\n".join(lines)


INTERNAL = re.compile(rb"[Ii]nternal compiler error:[^\n]*")


def internal_error(stderr):
    m = INTERNAL.search(stderr)
    return m.group(0).decode("utf-8", "replace") if m else None
