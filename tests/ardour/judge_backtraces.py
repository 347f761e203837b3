#!/usr/bin/env python3
"""What reopen_sessions.py makes of an Ardour that died or hung after an export, on gdb's
own output (backtraces/README.md says how each file was captured): only Ardour 7.3's own
export teardown with none of our frames is tolerated; a frame of ours, found by its
address in the bundle's library or by its source file, refuses it, and so does a death
that no backtrace shows.

Usage: judge_backtraces.py (unittest's options). Exit status 0 when every case holds.
"""

import os
import re
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # the source folder stays as it is

import backtraces  # noqa: E402
import reopen_sessions  # noqa: E402

FIXTURES = os.path.join(HERE, "backtraces")
# The bundle's library where the fixtures were captured: the build's file, and the path
# Ardour loaded it by (~/.vst3 of the test's private HOME, a link to the build's bundle).
BUILT = "/work/wt-ardour/build/default/Brevantis.vst3/Contents/x86_64-linux/Brevantis.so"
LOADED = "/tmp/ardour-fixtures/home/.vst3/Brevantis.vst3/Contents/x86_64-linux/Brevantis.so"
SOURCE_FOLDERS = ["Sources", "bench", "build", "cmake", "fft", "markup", "scripts", "tests", "tools"]


def fixture(name):
    with open(os.path.join(FIXTURES, name)) as f:
        return f.read()


def judge():
    return backtraces.Judge([BUILT, LOADED], SOURCE_FOLDERS)


def replace_frame(output, number, line):
    """output with the line of frame number of its (first) stack replaced by line."""
    pattern = re.compile(r"^#%d\s.*$" % number, re.MULTILINE)
    first = pattern.search(output, output.index("Shared Object Library"))
    return output[:first.start()] + line + output[first.end():]


def with_maps(output, lines):
    """output with mapping or library lines put before gdb's list of shared libraries."""
    at = output.index("From                To")
    return output[:at] + "".join(line + "\n" for line in lines) + output[at:]


def bundle_lines(kind):
    """The bundle's lines in the crashing bundle's capture: its mappings, or its line of
    "info sharedlibrary"."""
    lines = fixture("bundle-destructor.txt").splitlines()
    if kind == "mappings":
        return [line for line in lines if line.startswith("      0x") and line.endswith("/Brevantis.so")]
    return [line for line in lines if line.startswith("0x") and line.endswith("/Brevantis.so")]


def in_bundle():
    """An address in the bundle's code (its second mapping, the executable one)."""
    start, end = bundle_lines("mappings")[1].split()[:2]
    return int(start, 16) + (int(end, 16) - int(start, 16)) // 2


def our_thread():
    """A thread of ours from the live Ardour with the bundle loaded: its header and frames."""
    blocks = re.split(r"\n(?=Thread \d+ \()", fixture("bundle-threads.txt"))
    return next(block for block in blocks[1:] if re.search(r" at Sources/\S+:\d+$", block, re.MULTILINE))


class DeathsAfterAnExport(unittest.TestCase):
    """A death: the dying thread's stack (gdb's "bt" on the core file)."""

    def test_cases(self):
        teardown = fixture("export-teardown.txt")
        handler = fixture("export-handler.txt")
        ardour_frame = re.search(r"^#9 .*$", teardown, re.MULTILINE).group(0)
        crash = fixture("bundle-destructor.txt").splitlines()
        # frames of ours: one with an address (outside the mappings of this capture), and
        # one gdb prints with none (a frame at the start of a line, or an inlined one)
        our_source_frame = next(line for line in crash if re.match(r"^#\d+\s+0x\w+ in .* at Sources/\S+:\d+$", line))
        our_inlined_frame = next(line for line in crash if re.match(r"^#\d+\s+\w.* at Sources/\S+:\d+$", line))
        address = in_bundle()
        cases = [
            # (what, gdb's output, tolerated, what the judgement names)
            ("Ardour's own export teardown, no plug-in loaded", teardown, True,
             "Session::destroy > SimpleExport::set_session > ~ExportProfileManager > ~ExportFormatSpec > ~ExportFormatBase"),
            ("the same, one of Ardour's frames at an address in the bundle's mappings",
             with_maps(replace_frame(teardown, 9, ardour_frame.replace(ardour_frame.split()[1], "0x%016x" % address)),
                       bundle_lines("mappings")), False, "0x%x lies in the bundle's library" % address),
            ("the same, a frame of no known function at an address in the bundle's mappings",
             with_maps(replace_frame(teardown, 9, "#9  0x%016x in ?? ()" % address), bundle_lines("mappings")),
             False, "0x%x lies in the bundle's library" % address),
            ("the same, the bundle's code known only from gdb's list of shared libraries",
             with_maps(replace_frame(teardown, 9, "#9  0x%016x in ?? ()" % address), bundle_lines("libraries")),
             False, "0x%x lies in the bundle's library" % address),
            ("the same, a frame whose source file is ours",
             replace_frame(teardown, 9, re.sub(r"^#\d+", "#9 ", our_source_frame)), False, "is ours"),
            ("the same, an inlined frame of ours (no address)",
             replace_frame(teardown, 9, re.sub(r"^#\d+", "#9 ", our_inlined_frame)), False, "is ours"),
            ("the same, a frame of no known function where no file is mapped",
             replace_frame(teardown, 9, "#9  0x00000000deadbee0 in ?? ()"), False, "no file that is mapped"),
            ("Ardour's export handler freeing its objects while it exports, the bundle loaded", handler, True,
             "ExportHandler > ~ExportFormatSpec > ~ExportFormatBase"),
            ("the same, a frame of no known function at an address in the bundle's mappings",
             with_maps(replace_frame(handler, 10, "#10 0x%016x in ?? ()" % address), bundle_lines("mappings")),
             False, "0x%x lies in the bundle's library" % address),
            ("the crashing bundle's death in an instance's destructor, in close_session()",
             fixture("bundle-destructor.txt"), False, "the dying thread's stack"),
            ("a core file cut short: one frame, of no known function", fixture("truncated-core.txt"), False,
             "not Ardour's export teardown"),
            ("no output of gdb", "", False, "no stack"),
            ("no backtrace at all", None, False, "no stack"),
        ]
        for what, output, tolerated, named in cases:
            with self.subTest(what):
                verdict, why = judge().death(output)
                self.assertEqual(verdict, tolerated, why)
                self.assertIn(named, why)

    def test_the_bundle_found_through_any_of_its_paths(self):
        # gdb's list of shared libraries names the path Ardour loaded, the mappings the file
        output = with_maps(replace_frame(fixture("export-teardown.txt"), 9, "#9  0x%016x in ?? ()" % in_bundle()),
                           bundle_lines("mappings"))
        for paths in ([BUILT], [LOADED, BUILT]):
            with self.subTest(paths=paths):
                self.assertFalse(backtraces.Judge(paths, SOURCE_FOLDERS).death(output)[0])
        # a frame whose file only looks like ours is not: the system libraries' sources
        self.assertFalse(backtraces.our_source("./malloc/malloc.c", SOURCE_FOLDERS))
        self.assertFalse(backtraces.our_source("../sysdeps/posix/raise.c", SOURCE_FOLDERS))
        self.assertFalse(backtraces.our_source("/usr/include/c++/12/bits/shared_ptr_base.h", SOURCE_FOLDERS))
        self.assertTrue(backtraces.our_source("Sources/Audio/VST/CAudioWrapperVST3.cpp", SOURCE_FOLDERS))


class Hangs(unittest.TestCase):
    """A hang: every thread's stack (gdb's "thread apply all bt" on the live process)."""

    def test_cases(self):
        teardown = fixture("export-teardown-threads.txt")
        cases = [
            ("every thread of an Ardour that died in its export teardown, no plug-in loaded", teardown, True,
             "a thread: Session::destroy > SimpleExport::set_session"),
            ("the same, with a thread of ours beside", teardown.rstrip("\n") + "\n\n" + our_thread(), False,
             "a frame of ours on a thread's stack"),
            ("a live Ardour with the bundle loaded, no thread in the export teardown", fixture("bundle-threads.txt"),
             False, "a frame of ours on a thread's stack"),
            ("a live Ardour with no plug-in, waiting after the load: no thread in the export teardown",
             fixture("no-bundle-threads.txt"), False, "no thread's stack is Ardour's export teardown"),
        ]
        for what, output, tolerated, named in cases:
            with self.subTest(what):
                verdict, why = judge().death(output, hung=True)
                self.assertEqual(verdict, tolerated, why)
                self.assertIn(named, why)


class Runs(unittest.TestCase):
    """What the test reports of a run: a problem or a note, and its last line."""

    def run_of(self, folder, steps, status, hung=False, output=None, no_backtrace=None, program=None):
        run = reopen_sessions.Reopening.__new__(reopen_sessions.Reopening)
        run.session, run.load, run.program = "editor-programs", 1, program
        run.folder, run.log_path = folder, os.path.join(folder, "ardour.log")
        run.steps, run.status, run.hung = steps, status, hung
        run.backtrace, run.no_backtrace = output, no_backtrace
        run.judgement = judge().death(output, hung) if output else None
        return run

    def test_outcomes_and_the_last_line(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "ardour.log"), "w") as log:
                log.write("reopen: loaded\n")
            after_save = ["loaded", "exported", "saved"]
            teardown, crash = fixture("export-teardown.txt"), fixture("bundle-destructor.txt")
            runs = [
                # (run, problem names, note names)
                (self.run_of(folder, after_save + ["closed"], 0), None, None),
                (self.run_of(folder, after_save, -6, output=teardown), None, "tolerated, Ardour's own export teardown"),
                (self.run_of(folder, after_save, -6, no_backtrace="kernel.core_pattern hands core files to a program:"
                                                                  " '|/usr/lib/systemd/systemd-coredump %P'"),
                 "no backtrace: kernel.core_pattern hands core files to a program", None),
                (self.run_of(folder, after_save, -6, output=crash), "not tolerated as Ardour's own export teardown:"
                 " a frame of ours", None),
                (self.run_of(folder, after_save, -6, output=teardown, program=("Tape Glue", "Heavy Drive", [])),
                 "was killed by signal 6 in close_session()", None),
            ]
            for run, problem, note in runs:
                with self.subTest(run.steps, status=run.status, program=run.program):
                    got = run.outcome()
                    for wanted, text in ((problem, got[0]), (note, got[1])):
                        if wanted is None:
                            self.assertIsNone(text)
                        else:
                            self.assertIn(wanted, text or "")
            self.assertEqual(reopen_sessions.deaths([run for run, *_ in runs]),
                             "4 of 5 Ardours died or hung: 1 in Ardour's export teardown (tolerated),"
                             " 3 in close_session()")
            self.assertEqual(reopen_sessions.deaths([runs[0][0]]), "no Ardour died or hung")


class CoreFileNames(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("core", "core.4242", "core.luasession.4242", "core.luasession.77"):
                open(os.path.join(folder, name), "w").close()
            cases = [
                # (kernel.core_pattern, core_uses_pid, core size limit, found, or why none)
                ("core", False, -1, ["core"], None),
                ("core", True, -1, ["core.4242"], None),
                ("core.%e.%p", False, -1, ["core.luasession.4242"], None),
                (os.path.join(folder, "core.%e.%p"), False, -1, ["core.luasession.4242"], None),
                ("", False, -1, ["core"], None),
                ("|/usr/lib/systemd/systemd-coredump %P %u %g %s %t %c %h", False, -1, [],
                 "hands core files to a program"),
                ("core", False, 0, [], "the core size limit is 0"),
                (None, False, -1, [], "cannot be read"),
            ]
            for pattern, uses_pid, limit, found, none in cases:
                with self.subTest(pattern=pattern, uses_pid=uses_pid, limit=limit):
                    cores = reopen_sessions.CoreFiles(pattern, uses_pid, limit)
                    self.assertEqual([os.path.basename(p) for p in cores.find(folder, 4242)], found)
                    self.assertEqual(cores.none is None, none is None)
                    if none:
                        self.assertIn(none, cores.why_none())


if __name__ == "__main__":
    unittest.main()
