"""tools/run_invariants.py: each check finds what it is for, and nothing
in a run that kept to the rules."""

import os
import shutil
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
# Running from a source tree leaves no byte code in it.
sys.dont_write_bytecode = True
sys.path.insert(0, TOOLS)
import random_runs  # noqa: E402
import run_invariants  # noqa: E402


class Invariants(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="wox-invariants-")
        self.layout = run_invariants.Layout(self.top)
        self.work = self.layout.work_folder(7)

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_inputs_changed_by_name_or_through_a_link(self):
        a, b = self.write("a.c", b"int a;\n"), self.write("b.c", b"int b;\n")
        os.link(a, os.path.join(self.work, "hl.o"))
        inputs = run_invariants.Inputs([a, b])
        self.assertEqual(inputs.changed_findings(), [])
        # Written through the link: the input's bytes changed all the same.
        self.write("hl.o", b"\x7fELF")
        self.assertEqual([k for k, _ in inputs.changed_findings()], ["input-changed"])
        # The run's own output may change, and only that one.
        self.assertEqual(inputs.changed_findings(outputs=[a]), [])
        os.chmod(b, 0o600)
        self.assertIn("b.c was changed", inputs.changed_findings(outputs=[a])[0][1])
        os.remove(b)
        self.assertIn("b.c was removed", inputs.changed_findings(outputs=[a])[0][1])

    def test_a_child_left_running_is_a_survivor(self):
        status, _, _, timed_out, survivors = random_runs.run_limited(
            ["sh", "-c", "sleep 30 >/dev/null 2>&1 & exit 0"], self.work, None, 20)
        self.assertEqual((status, timed_out), (0, False))
        self.assertEqual([(k, "sleep" in t) for k, t in survivors], [("survivor", True)])
        # A child waited for is no survivor.
        _, _, _, _, survivors = random_runs.run_limited(
            ["sh", "-c", "sleep 0.1 & wait"], self.work, None, 20)
        self.assertEqual(survivors, [])

    def test_names_outside_the_work_folders(self):
        self.write("inside", b"")
        self.assertEqual(self.layout.outside_findings(), [])
        with open(os.path.join(self.layout.cases, "stray"), "w"):
            pass
        with open(os.path.join(self.top, "up"), "w"):
            pass
        # The name is all before the message's own words: it may hold blanks
        # of its own, from TMPDIR.
        suffix = " appeared outside every work folder"
        self.assertEqual(sorted(os.path.basename(t.removesuffix(suffix))
                                for _, t in self.layout.outside_findings()), ["stray", "up"])

    def test_outputs_empty_absent_or_whole(self):
        whole = lambda data: data.endswith(b"}")
        self.assertEqual(run_invariants.whole_findings(os.path.join(self.work, "no"), whole), [])
        self.assertEqual(run_invariants.whole_findings(self.write("e", b""), whole), [])
        self.assertEqual(run_invariants.whole_findings(self.write("w", b"{}"), whole), [])
        cut = run_invariants.whole_findings(self.write("c", b"{\"a\":"), whole)
        self.assertEqual([k for k, _ in cut], ["output-cut"])

    def test_two_outputs_that_are_one_file(self):
        a = self.write("log.sarif", b"")
        os.symlink(a, os.path.join(self.work, "other.sarif"))
        b = self.write("page.html", b"")
        found = run_invariants.same_file_findings(
            [a, b, os.path.join(self.work, "other.sarif"), os.path.join(self.work, "gone")])
        self.assertEqual([k for k, _ in found], ["shared-output"])

    def test_a_log_sharing_standard_error_or_writing_over_it(self):
        log = [b"diagnostics::context::initialize\n",
               b"  diagnostics::text_sink::on_report_diagnostic\n",
               b"  true <- diagnostics::context::diagnostic_impl\n"]
        text = b"z++: warning: w\n"
        # One stream: the text comes where it was written.
        shared = log[0] + log[1] + text + log[2]
        self.assertEqual(random_runs.shared_log_findings(shared, "stderr", True), [])
        # The log through a description of its own, written last from
        # offset 0 over the text the stream wrote first.
        path = self.write("err", b"")
        with open(path, "r+b", buffering=0) as stream, open(path, "r+b") as log_file:
            log_file.write(log[0] + log[1])
            stream.write(text)
            log_file.write(log[2])
        with open(path, "rb") as f:
            over = f.read()
        self.assertEqual([k for k, _ in random_runs.shared_log_findings(over, "stderr", True)],
                         ["shared-output"])
        # Text before the log's first line: the log's file was not the stream.
        self.assertEqual(
            [k for k, _ in random_runs.shared_log_findings(text + shared, "stdout", False)],
            ["shared-output"])
        self.assertEqual(random_runs.shared_log_findings(shared, "stdout", False), [])
        # A driver's message before its log was made, a run that ended
        # before making one, and a diagnostic whose text is empty.
        early = b"z++: error: too many @-files encountered\n"
        empty = log[0] + log[1] + b"\n" + log[2]
        for data in (early + shared, early, empty):
            self.assertEqual(random_runs.shared_log_findings(data, "stderr", True, first=False),
                             [], data)
        # The report as the stream's last line: its text never came.
        self.assertEqual([k for k, _ in random_runs.shared_log_findings(
            log[0] + log[1], "stderr", True)], ["shared-output"])


if __name__ == "__main__":
    unittest.main()
