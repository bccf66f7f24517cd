"""tools/random-pp-runs without the probe: a case is its seed and index
alone, and the masks of its comparisons hide what may differ and nothing
else."""

import importlib.machinery
import importlib.util
import os
import sys
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
# Running from a source tree leaves no byte code in it.
sys.dont_write_bytecode = True
sys.path.insert(0, TOOLS)
loader = importlib.machinery.SourceFileLoader("random_pp_runs",
                                              os.path.join(TOOLS, "random-pp-runs"))
spec = importlib.util.spec_from_loader(loader.name, loader)
rpp = importlib.util.module_from_spec(spec)
loader.exec_module(rpp)


class Cases(unittest.TestCase):
    def test_a_case_is_its_seed_and_index(self):
        for index in range(40):
            a, b = rpp.make_project(74, index), rpp.make_project(74, index)
            self.assertEqual((a.files, a.options, a.standard), (b.files, b.options, b.standard))
        self.assertNotEqual(rpp.make_project(74, 1).files, rpp.make_project(74, 2).files)
        self.assertNotEqual(rpp.make_project(74, 1).files, rpp.make_project(75, 1).files)

    def test_both_kinds_of_project_are_made(self):
        kinds = {rpp.make_project(3, i).standard for i in range(40)}
        self.assertEqual(kinds, {True, False})

    def test_standard_projects_keep_to_standard_c(self):
        for index in range(200):
            project = rpp.make_project(11, index)
            if not project.standard:
                continue
            text = "\n".join(project.files.values())
            for word in ("_Pragma", "#pragma", "__COUNTER__", "__INCLUDE_LEVEL__", "__FILE__",
                         ", ## __VA_ARGS__"):
                self.assertNotIn(word, text, "case %d" % index)


class SpecialFiles(unittest.TestCase):
    def projects(self):
        return [rpp.make_project(74, i) for i in range(80)]

    def test_some_projects_use_special_files_and_control_bytes(self):
        projects = self.projects()
        self.assertTrue(any(p.specials for p in projects))
        self.assertTrue(any(not p.specials for p in projects))
        self.assertTrue(any(p.control for p in projects))
        for p in projects:
            text = "".join(p.files.values())
            if p.specials:
                # Every special file is read under a small bound.
                self.assertTrue(any(o.startswith("--opt=max_file_size=") for o in p.options))
            else:
                self.assertNotIn("/dev/", text)
            if not p.control:
                self.assertFalse(any(chr(b) in text for b in rpp.CONTROL_BYTES))

    def test_the_fifo_without_a_writer_is_only_queried(self):
        # Or named by #line, whose lines are quoted only from regular files.
        for p in self.projects():
            for line in "".join(p.files.values()).split("\n"):
                if "fifo_n" in line:
                    self.assertTrue(line.startswith(("#if __has_", "#line ")), line)
            self.assertNotIn("fifo_n", p.options)

    def test_once_only_copies_meet_queries_of_files_of_one_size_and_time(self):
        projects = [p for p in self.projects() if p.specials]
        texts = ["".join(p.files.values()) for p in projects]
        self.assertTrue(any("#import" in t for t in texts))
        self.assertTrue(any(p.same_times for p in projects))
        for p in projects:
            for name, text in rpp.SAME_SIZE_HEADERS.items():
                if p.standard and "#pragma" in text:
                    self.assertNotIn("#pragma", p.files[name])
                else:
                    self.assertEqual(p.files[name], text)
        # Each case quotes its diagnostics' lines.
        runs = rpp.plan_runs(projects[0], rpp.random.Random(1))
        self.assertTrue(all("--quote" in r.words for r in runs))

    def test_a_fatal_include_only_ends_the_main_file(self):
        for p in self.projects():
            for name, text in p.files.items():
                for final in p.final:
                    if final in text:
                        self.assertEqual(name, "main.c")
                        self.assertTrue(text.endswith(final), final)


class ControlBytes(unittest.TestCase):
    def run_with(self, err):
        run = rpp.Run("pp t0", "pp", [], 0)
        run.err = err
        return run

    def test_a_control_byte_of_the_sources_on_standard_error_is_found(self):
        sources = {0x1b, 0x07}
        found = rpp.control_findings(self.run_with(b"t.c:1:2: error: a\x1b]0;t\x07b\n"), sources)
        self.assertEqual(len(found), 1)
        self.assertEqual(found[0][0], "control-byte")
        self.assertIn("07 1b", found[0][1])

    def test_tabs_newlines_escapes_and_other_bytes_are_not(self):
        sources = {0x1b}
        for err in (b"t.c:1:2: error: a\\x1bb\n", b"t.c:1:2: error: \tx\n", b"a\x01b\n"):
            self.assertEqual(rpp.control_findings(self.run_with(err), sources), [], err)


class Words(unittest.TestCase):
    def test_a_subcommands_own_words_come_before_the_options(self):
        run = rpp.Run("x", "pp-tokens", ["--locations", "-include", "pre.h"], 2)
        self.assertEqual(rpp.probe_argv("probe", run),
                         ["probe", "pp-tokens", "--locations", "-include", "pre.h",
                          "--opt=track_macro_expansion=2", "main.c"])


def run_output(command, out):
    run = rpp.Run("x", command, [], 0)
    run.out = out
    return rpp.masked(run)


class Masks(unittest.TestCase):
    def test_line_values_after_the_marker_are_masked(self):
        self.assertEqual(run_output("pp", b"a __line_mark 12 b\n"),
                         run_output("pp", b"a __line_mark 3 b\n"))
        self.assertEqual(run_output("pp", b"x.5__line_mark 12\n"),
                         run_output("pp", b"x.5__line_mark 13\n"))
        self.assertNotEqual(run_output("pp", b"a 12 b\n"), run_output("pp", b"a 3 b\n"))

    def test_token_lists_mask_ranges_and_marked_lines(self):
        a = (b"1:1-1:2 NAME - __line_mark\n2:1-2:1 PADDING -\n1:20-1:21 NUMBER - 7\n"
             b"1:3-1:9 STRING - \"__line_mark 7\"\n")
        b = (b"3:1-3:2 NAME - __line_mark\n4:1-4:1 PADDING -\n5:20-5:21 NUMBER - 9\n"
             b"9:3-9:9 STRING - \"__line_mark 9\"\n")
        self.assertEqual(run_output("pp-tokens", a), run_output("pp-tokens", b))
        self.assertNotEqual(run_output("pp-tokens", b"1:1-1:2 NAME - x\n1:3-1:3 NUMBER - 7\n"),
                            run_output("pp-tokens", b"1:1-1:2 NAME - x\n1:3-1:3 NUMBER - 9\n"))
        self.assertNotEqual(run_output("pp-tokens", b"1:1-1:2 NAME - x\n"),
                            run_output("pp-tokens", b"1:1-1:2 NAME PREV_WHITE x\n"))

if __name__ == "__main__":
    unittest.main()
