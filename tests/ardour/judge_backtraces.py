#!/usr/bin/env python3
"""What reopen_sessions.py makes of an Ardour that died or hung, on gdb's own output
(backtraces/README.md says how each file was captured): a death in Ardour's export
handler or session teardown with none of our frames is Ardour's own, whatever destructor
it dies in, and the verdict names the frame that decided; each of those deaths with a
frame of ours added (by its address in the bundle's library, by its source file, or an
unknown function where nothing is mapped) is refused, and so is a death that no
backtrace shows. Such a death before the save runs again, after it is tolerated, and the
note names a backtrace that outlasts the pass.

Usage: judge_backtraces.py (unittest's options). Exit status 0 when every case holds.
"""

import os
import re
import shutil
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


# Ardour's own deaths, one of each shape captured: (fixture, the frame that decides, the
# destructor it dies in, None where no frame of the death names one).
ARDOURS_OWN = [
    ("export-teardown.txt", "ARDOUR::Session::destroy (#18)", "ARDOUR::ExportFormatBase::~ExportFormatBase (#8)"),
    ("export-teardown-graph.txt", "ARDOUR::ExportHandler::~ExportHandler (#13)", "Glib::ThreadPool::~ThreadPool (#9)"),
    ("export-handler.txt", "ARDOUR::ExportHandler::FileSpec::~FileSpec (#11)",
     "ARDOUR::ExportFormatBase::~ExportFormatBase (#8)"),
    ("export-handler-src.txt", "ARDOUR::ExportHandler::finish_timespan (#12)",
     "AudioGrapher::SampleRateConverter::~SampleRateConverter (#9)"),
    ("export-handler-normalizer.txt", "ARDOUR::ExportHandler::finish_timespan (#13)",
     "AudioGrapher::Normalizer::~Normalizer (#8)"),
    ("export-handler-graph.txt", "ARDOUR::ExportHandler::finish_timespan (#14)", None),
]


def decided_number(name):
    return int(re.search(r"\(#(\d+)\)$", name).group(1))


class DeathsAfterAnExport(unittest.TestCase):
    """A death: the dying thread's stack (gdb's "bt" on the core file)."""

    def test_ardours_own_deaths_whatever_their_destructor(self):
        for name, decided, destructor in ARDOURS_OWN:
            with self.subTest(name):
                verdict, why = judge().death(fixture(name))
                self.assertTrue(verdict, why)
                self.assertIn("the dying thread runs in " + decided, why)
                if destructor:
                    self.assertIn("dies in " + destructor, why)
                else:
                    self.assertNotIn("dies in", why)

    def test_each_of_ardours_own_deaths_with_a_frame_of_ours(self):
        crash = fixture("bundle-destructor.txt").splitlines()
        # frames of ours: one with an address (outside the mappings of these captures), and
        # one gdb prints with none (a frame at the start of a line, or an inlined one)
        our_source_frame = next(line for line in crash if re.match(r"^#\d+\s+0x\w+ in .* at Sources/\S+:\d+$", line))
        our_inlined_frame = next(line for line in crash if re.match(r"^#\d+\s+\w.* at Sources/\S+:\d+$", line))
        address = in_bundle()
        ours = [
            # (what, the frame (given its number), mapping lines added, what the judgement names)
            ("a frame of no known function in the bundle's mappings", lambda n: "#%d 0x%016x in ?? ()" % (n, address),
             bundle_lines("mappings"), "0x%x lies in the bundle's library" % address),
            ("the same, the bundle known only from gdb's list of shared libraries",
             lambda n: "#%d 0x%016x in ?? ()" % (n, address), bundle_lines("libraries"),
             "0x%x lies in the bundle's library" % address),
            ("a frame whose source file is ours", lambda n: re.sub(r"^#\d+", "#%d" % n, our_source_frame), [],
             "is ours"),
            ("an inlined frame of ours (no address)", lambda n: re.sub(r"^#\d+", "#%d" % n, our_inlined_frame), [],
             "is ours"),
            ("a frame of no known function where no file is mapped", lambda n: "#%d 0x00000000deadbee0 in ?? ()" % n,
             [], "no file that is mapped"),
        ]
        for name, decided, _ in ARDOURS_OWN:
            # ours called by the frame that decides, and ours at the death itself
            for number in (decided_number(decided) - 1, 8):
                for what, frame, maps, named in ours:
                    with self.subTest(name, frame=number, ours=what):
                        output = replace_frame(fixture(name), number, frame(number))
                        verdict, why = judge().death(with_maps(output, maps) if maps else output)
                        self.assertFalse(verdict, why)
                        self.assertIn("a frame of ours on the dying thread's stack", why)
                        self.assertIn(named, why)

    def test_deaths_that_are_not_shown_to_be_ardours_own(self):
        teardown = fixture("export-teardown.txt")
        ardour_frame = re.search(r"^#9 .*$", teardown, re.MULTILINE).group(0)
        address = in_bundle()
        cases = [
            # (what, gdb's output, what the judgement names)
            ("one of Ardour's named frames at an address in the bundle's mappings",
             with_maps(replace_frame(teardown, 9, ardour_frame.replace(ardour_frame.split()[1], "0x%016x" % address)),
                       bundle_lines("mappings")), "0x%x lies in the bundle's library" % address),
            ("the crashing bundle's death in an instance's destructor, in close_session()",
             fixture("bundle-destructor.txt"), "a frame of ours on the dying thread's stack"),
            ("a core file cut short: one frame, of no known function", fixture("truncated-core.txt"),
             "the dying thread's stack has not a frame of Ardour's export handler or session teardown"),
            ("no output of gdb", "", "no stack"),
            ("no backtrace at all", None, "no stack"),
        ]
        for what, output, named in cases:
            with self.subTest(what):
                verdict, why = judge().death(output)
                self.assertFalse(verdict, why)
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
             "a thread runs in ARDOUR::Session::destroy (#18), dies in ARDOUR::ExportFormatBase::~ExportFormatBase"),
            ("the same, with a thread of ours beside", teardown.rstrip("\n") + "\n\n" + our_thread(), False,
             "a frame of ours on a thread's stack"),
            ("a live Ardour with the bundle loaded, no thread in the export teardown", fixture("bundle-threads.txt"),
             False, "a frame of ours on a thread's stack"),
            ("a live Ardour with no plug-in, waiting after the load: no thread in the export teardown",
             fixture("no-bundle-threads.txt"), False,
             "no thread's stack has a frame of Ardour's export handler or session teardown"),
        ]
        for what, output, tolerated, named in cases:
            with self.subTest(what):
                verdict, why = judge().death(output, hung=True)
                self.assertEqual(verdict, tolerated, why)
                self.assertIn(named, why)


class Runs(unittest.TestCase):
    """What the test reports of a run: a problem or a note, whether it runs again, and
    the last line."""

    def run_of(self, work, steps, status, hung=False, output=None, no_backtrace=None, program=None):
        run = reopen_sessions.Reopening.__new__(reopen_sessions.Reopening)
        run.session, run.load, run.program = "editor-programs", 1, program
        run.folder = os.path.join(work, "editor-programs-1")
        run.log_path = os.path.join(run.folder, "ardour.log")
        run.backtrace_path = os.path.join(os.path.dirname(work), reopen_sessions.BACKTRACES, "editor-programs-1.txt")
        run.steps, run.status, run.hung = steps, status, hung
        run.backtrace, run.no_backtrace, run.judgement = output, no_backtrace, None
        return run

    def test_outcomes_and_the_last_line(self):
        with tempfile.TemporaryDirectory() as folder:
            work = os.path.join(folder, "reopen-x")
            os.makedirs(os.path.join(work, "editor-programs-1"))
            with open(os.path.join(work, "editor-programs-1", "ardour.log"), "w") as log:
                log.write("reopen: loaded\n")
            after_save = ["loaded", "exported", "saved"]
            teardown, crash = fixture("export-teardown.txt"), fixture("bundle-destructor.txt")
            handler = fixture("export-handler-normalizer.txt")
            runs = [
                # (run, runs again, problem names, note names)
                (self.run_of(work, after_save + ["closed"], 0), False, None, None),
                (self.run_of(work, after_save, -6, output=teardown), False, None,
                 "tolerated, Ardour's own, none of our frames: the dying thread runs in ARDOUR::Session::destroy"),
                (self.run_of(work, after_save, -6, no_backtrace="kernel.core_pattern hands core files to a program:"
                                                                " '|/usr/lib/systemd/systemd-coredump %P'"), False,
                 "no backtrace: kernel.core_pattern hands core files to a program", None),
                (self.run_of(work, after_save, -6, output=crash), False, "not Ardour's own: a frame of ours", None),
                (self.run_of(work, after_save, -6, output=teardown, program=("Tape Glue", "Heavy Drive", [])), False,
                 "was killed by signal 6 in close_session()", None),
                # in the export handler, before the save: runs again; the last time, the problem
                (self.run_of(work, ["loaded"], -6, output=handler), True,
                 "before the save, so nothing was checked: Ardour's own", None),
                (self.run_of(work, ["loaded", "exported"], -6, output=handler), True,
                 "before the save, so nothing was checked: Ardour's own", None),
                (self.run_of(work, ["loaded"], -6, output=crash), False, "not Ardour's own: a frame of ours", None),
            ]
            for run, again, problem, note in runs:
                with self.subTest(run.steps, status=run.status, program=run.program):
                    if run.backtrace:
                        run.judge_backtrace(judge())
                    self.assertEqual(run.runs_again(), again)
                    got = run.outcome()
                    for wanted, text in ((problem, got[0]), (note, got[1])):
                        if wanted is None:
                            self.assertIsNone(text)
                        else:
                            self.assertIn(wanted, text or "")
            self.assertEqual(reopen_sessions.deaths([run for run, *_ in runs]),
                             "7 of 8 Ardours died or hung: 1 of Ardour's own after the save (tolerated),"
                             " 3 in close_session(), 2 of Ardour's own before the save (run again), 1 after loading")
            self.assertEqual(reopen_sessions.deaths([runs[0][0]]), "no Ardour died or hung")

    def test_the_backtrace_a_note_names_outlasts_a_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            work = os.path.join(folder, "reopen-x")
            os.makedirs(work)
            open(os.path.join(work, "input.wav"), "w").close()
            os.makedirs(os.path.join(work, "scan-cache"))
            run = reopen_sessions.Reopening(work, os.path.join(work, "home"), os.path.join(work, "scan-cache"),
                                            "editor-programs", 2)
            with open(run.log_path, "w") as log:
                log.write("reopen: loaded\n")
            run.steps, run.status, run.backtrace = ["loaded", "exported", "saved"], -6, fixture("export-teardown.txt")
            run.judge_backtrace(judge())
            note = run.outcome()[1]
            shutil.rmtree(work)  # as after a pass
            kept = re.search(r"\(backtrace: (\S+)\)$", note).group(1)
            with open(kept) as f:
                self.assertEqual(f.read(), run.backtrace)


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
