#!/usr/bin/env python3
"""What reopen_sessions.py makes of an Ardour that died or hung, on gdb's own output
(backtraces/README.md says how each file was captured): a death in one of the places
where Ardour dies of its own (its export handler, its session teardown, its save after
an export) with none of our frames is taken as Ardour's own, whatever function it dies
in, and the verdict names the frame that decided; each of those deaths with a frame of
ours added (by its address in the bundle's library, by its source file, or an unknown
function where nothing is mapped) is refused, and so is a death that no backtrace shows.
Deaths in Ardour's hosting of our plug-in, with none of our frames (its VST3 instance's
destructor, a route's, the export thread running the plug-in, and the heap fault of a
bundle that writes into a block it has freed), are refused. gdb's line for the dying
frame when it opens the core file is the same frame as "bt"'s first, by its address.
A death taken as Ardour's own before the save runs again, after it is tolerated, and the
note names a backtrace that outlasts the pass; a run in which more than a third of the
Ardours that export die fails, whatever their frames. Of a core file every thread's stack
is kept, and the dying thread is the one gdb names as current: a death while loading (a
graph thread in GraphNode::trigger) is Ardour's own while our notifier thread and the
engine's thread wait in the kernel, also read without glibc's debug information, and
runs again once; our plug-in running on another graph thread, our notifier not waiting,
a thread running the plug-in in Ardour's hosting, or Ardour's PlugInsertBase making the
plug-in on the dying thread refuse it. glibc's message is read from its reporting frame,
or from its line in the log.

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


# Ardour's own deaths, one of each shape captured: (fixture, whether the export had been
# written, the frame that decides, the destructor it dies in, None where no frame of the
# death names one). Those in the export handler run in the session's export processing
# (Session::process_export), outside the handler.
ARDOURS_OWN = [
    ("export-teardown.txt", True, "ARDOUR::Session::destroy (#18)", "ARDOUR::ExportFormatBase::~ExportFormatBase (#8)"),
    ("export-teardown-graph.txt", True, "ARDOUR::ExportHandler::~ExportHandler (#13)",
     "Glib::ThreadPool::~ThreadPool (#9)"),
    ("export-handler.txt", False, "ARDOUR::ExportHandler::FileSpec::~FileSpec (#11)",
     "ARDOUR::ExportFormatBase::~ExportFormatBase (#8)"),
    ("export-handler-src.txt", False, "ARDOUR::ExportHandler::finish_timespan (#12)",
     "AudioGrapher::SampleRateConverter::~SampleRateConverter (#9)"),
    ("export-handler-normalizer.txt", False, "ARDOUR::ExportHandler::finish_timespan (#13)",
     "AudioGrapher::Normalizer::~Normalizer (#8)"),
    ("export-handler-graph.txt", False, "ARDOUR::ExportHandler::finish_timespan (#14)", None),
    ("save-after-export.txt", True, "ARDOUR::Session::save_state (#8)", None),
    ("save-processor-state.txt", True, "ARDOUR::Session::save_state (#4)", None),
]

# Deaths in Ardour's hosting of our plug-in with none of our frames, each refused:
# (fixture, whether the export had been written, the hosting frame named, the place of
# Ardour's own deaths the stack runs in, or None).
HOSTING = [
    ("hosting-vst3pi-destructor.txt", True, "Steinberg::VST3PI::~VST3PI (#0)", "ARDOUR::Session::destroy (#13)"),
    ("hosting-route-destructor.txt", True, "ARDOUR::Route::~Route (#0)", "ARDOUR::Session::destroy (#7)"),
    ("hosting-export-process.txt", False, "Steinberg::VST3PI::process (#0)", None),
    ("hosting-insert-state.txt", True, "ARDOUR::Processor::state (#0), under ARDOUR::PluginInsert::state (#1)",
     "ARDOUR::Session::save_state (#6)"),
    ("heap-fault-plugin-insert.txt", True,
     "ARDOUR::Automatable::~Automatable (#10), under ARDOUR::PluginInsert::~PluginInsert (#12)",
     "ARDOUR::Session::destroy (#22)"),
]


def map_lines(name):
    """A fixture's lines of mapped files and of shared libraries (for a stack of it put
    into another capture)."""
    return [line for line in fixture(name).splitlines()
            if backtraces._MAPPING.match(line) or backtraces._LIBRARY.match(line)]


def stack_lines(name):
    """The frame lines of the stack a fixture's "bt" printed (after its list of libraries)."""
    output = fixture(name)
    return "".join(line + "\n" for line in output[output.index("Shared Object Library"):].splitlines()
                   if line.startswith("#"))


def decided_number(name):
    return int(re.search(r"\(#(\d+)\)$", name).group(1))


def thread_block(output, number):
    """A thread's header and lines in gdb's "thread apply all bt", up to the next thread."""
    return re.search(r"^Thread %d \(.*?(?=^Thread \d+ \(|\Z)" % number, output, re.MULTILINE | re.DOTALL).group(0)


def current_thread(output):
    """The thread gdb names as current when it opens a core file (the dying one)."""
    return int(re.search(r"^\[Current thread is (\d+) ", output, re.MULTILINE).group(1))


def loaded_run_folder(folder):
    """A work folder whose first run's Ardour log says the session loaded."""
    work = os.path.join(folder, "reopen-x")
    os.makedirs(os.path.join(work, "editor-programs-1"))
    with open(os.path.join(work, "editor-programs-1", "ardour.log"), "w") as log:
        log.write("reopen: loaded\n")
    return work


def fresh_work_folder(folder):
    """A work folder with an input file and a scan cache, before any run."""
    work = os.path.join(folder, "reopen-x")
    os.makedirs(work)
    open(os.path.join(work, "input.wav"), "w").close()
    os.makedirs(os.path.join(work, "scan-cache"))
    return work


class DeathsAfterAnExport(unittest.TestCase):
    """A death: the dying thread's stack (gdb's "bt" on the core file)."""

    def test_ardours_own_deaths_whatever_their_destructor(self):
        for name, exported, decided, destructor in ARDOURS_OWN:
            with self.subTest(name):
                verdict, why = judge().death(fixture(name), exported=exported)
                self.assertTrue(verdict, why)
                self.assertIn("no frame of ours; taken as Ardour's own: the dying thread runs in " + decided, why)
                if destructor:
                    self.assertIn("dies in " + destructor, why)
                else:
                    self.assertNotIn("dies in", why)

    def test_deaths_in_ardours_hosting_of_our_plugin(self):
        for name, exported, named, place in HOSTING:
            with self.subTest(name):
                trace = backtraces.Backtrace(fixture(name))
                self.assertEqual(judge().our_frames(trace, trace.stacks[:1]), [])
                own = backtraces.ardours_own(trace.stacks[0], exported)
                self.assertEqual(str(own[0]) if own else None, place)
                verdict, why = judge().death(fixture(name), exported=exported)
                self.assertFalse(verdict, why)
                self.assertIn("a frame of Ardour's hosting of a plug-in on the dying thread's stack: " + named, why)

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
        for name, exported, decided, _ in ARDOURS_OWN:
            # ours called by the frame that decides, and ours at the death itself
            for number in (decided_number(decided) - 1, 8):
                for what, frame, maps, named in ours:
                    with self.subTest(name, frame=number, ours=what):
                        output = replace_frame(fixture(name), number, frame(number))
                        verdict, why = judge().death(with_maps(output, maps) if maps else output, exported=exported)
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
             "the dying thread's stack has not a frame of Ardour's export handler, its save after an export or its"
             " session teardown"),
            ("Ardour's death in its save, with no export before it", fixture("save-after-export.txt"),
             "the dying thread's stack has not a frame of"),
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


class TheDyingFrameAtTheCoresLoad(unittest.TestCase):
    """gdb shows the dying thread's frame when it opens a core file, before the stacks asked
    for: the same frame as the first of "bt", by its address, however gdb prints it."""

    def test_cases(self):
        deaths = ([name for name, *_ in ARDOURS_OWN + HOSTING]
                  + ["heap-fault-export-handler.txt", "heap-fault-teardown.txt", "bundle-destructor.txt"])
        for name in deaths:
            with self.subTest(name):
                numbers = [int(n) for n in re.findall(r"^#(\d+) ", stack_lines(name), re.MULTILINE)]
                self.assertEqual([[frame.number for frame in stack] for stack in backtraces.Backtrace(
                    fixture(name)).stacks], [numbers])
        # gdb 13.1 prints a C++ function with no debug information there without its
        # arguments' types: "f ()" for "f(float**, float**, unsigned int) ()"
        process = fixture("hosting-export-process.txt")
        dying = re.search(r"^#0 .*$", process, re.MULTILINE).group(0)
        address = dying.split()[1]
        short = "#0  %s in Steinberg::VST3PI::process () from /usr/lib/ardour7/libardour.so.3" % address
        elsewhere = short.replace(address, "0x%016x" % (int(address, 16) + 16))
        cases = [
            # (what, gdb's line for the dying frame at the core's load, frames of each stack)
            ("as gdb prints it in bt", dying, [18]),
            ("without the arguments' types", short, [18]),
            ("another frame of the same function", elsewhere, [1, 18]),
            ("a core cut short: one frame, shown twice", None, [1]),
        ]
        for what, line, lengths in cases:
            with self.subTest(what):
                output = process.replace(dying, line, 1) if line else fixture("truncated-core.txt")
                trace = backtraces.Backtrace(output)
                self.assertEqual([len(stack) for stack in trace.stacks], lengths)


class DeathsWhileLoading(unittest.TestCase):
    """A death before the session was loaded, with every thread's stack (gdb's "thread
    apply all bt" on the core file): Ardour's own wherever it is, unless a frame of ours
    or of Ardour's hosting of a plug-in is on the dying thread or on another thread that
    is not waiting in the kernel."""

    def test_cases(self):
        graph = fixture("load-graph.txt")
        notifier = thread_block(graph, 18)  # our plug-in's notifier thread, waiting in poll
        self.assertIn("HostNotificationQueue::Notifier::run", notifier)
        woken = graph.replace(notifier, re.sub(r"^#0 .*\n", "", notifier, count=1, flags=re.MULTILINE))
        hosting_beside = (with_maps(graph, map_lines("hosting-export-process.txt")).rstrip("\n")
                          + "\n\nThread 21 (Thread 0x7f2e31b81bc0 (LWP 28362)):\n"
                          + stack_lines("hosting-export-process.txt"))
        own = ("taken as Ardour's own while loading: no frame of ours or of Ardour's hosting of a plug-in on the"
               " dying thread or on the other threads that ran (3); of the threads waiting in the kernel (16), 2 in"
               " frames of ours or of the hosting; the dying thread dies in ARDOUR::GraphNode::trigger (#0)")
        cases = [
            # (what, gdb's output, whether the Ardour died while loading, tolerated, what the judgement names)
            ("a graph thread in GraphNode::trigger; our notifier thread and the engine's thread (in"
             " Session::process) wait in the kernel; two graph threads and the butler run Ardour's own",
             graph, True, True, own),
            ("the same core read without glibc's debug information (waits named poll, syscall, ??)",
             fixture("load-graph-no-glibc-debug.txt"), True, True, own),
            ("a graph thread running our plug-in's process beside", fixture("load-graph-our-thread.txt"), True, False,
             "a frame of ours on the stack of another thread (Thread 18), not waiting in the kernel: #1  "
             "0x00007fffcd8d14af in zek::CModFilterIIR::nextStage"),
            ("our notifier thread, not waiting in the kernel", woken, True, False,
             "a frame of ours on the stack of another thread (Thread 18), not waiting in the kernel: #1  "
             "0x00007fffd19820ce in zek::platform::CWakeEvent::waitFor"),
            ("a thread running the plug-in in Ardour's hosting beside", hosting_beside, True, False,
             "a frame of Ardour's hosting of a plug-in on the stack of another thread (Thread 21), not waiting in the"
             " kernel: Steinberg::VST3PI::process (#0)"),
            ("Ardour making the plug-in of a track's saved state on the dying thread (the bundle not yet loaded)",
             fixture("hosting-load-plugin.txt"), True, False,
             "a frame of Ardour's hosting of a plug-in on the dying thread's stack:"
             " ARDOUR::PlugInsertBase::find_and_load_plugin (#0)"),
            ("the graph's death after the load", graph, False, False,
             "the dying thread's stack has not a frame of Ardour's export handler"),
        ]
        for what, output, loading, tolerated, named in cases:
            with self.subTest(what):
                verdict, why = judge().death(output, loading=loading)
                self.assertEqual(verdict, tolerated, why)
                self.assertIn(named, why)

    def test_every_thread_of_a_death_after_an_export(self):
        # Ardour's own death in its teardown, every thread kept: the others wait
        teardown = fixture("export-teardown-threads.txt")
        verdict, why = judge().death(teardown, exported=True)
        self.assertTrue(verdict, why)
        self.assertIn("no frame of ours; taken as Ardour's own: the dying thread runs in"
                      " ARDOUR::Session::destroy (#18)", why)
        # a thread of ours that runs beside it refuses it; one that waits does not
        running = re.sub(r"^#0 .*\n", "", our_thread(), count=1, flags=re.MULTILINE)
        for thread, tolerated in ((our_thread(), True), (running, False)):
            with self.subTest(thread=thread.splitlines()[1]):
                verdict, why = judge().death(teardown.rstrip("\n") + "\n\n" + thread, exported=True)
                self.assertEqual(verdict, tolerated, why)


class GlibcMessages(unittest.TestCase):
    """glibc's message before it aborts: its reporting frame's argument where gdb shows it,
    and its line on stderr."""

    def test_from_the_dying_thread(self):
        cases = [
            # (fixture, glibc's message or None)
            ("heap-fault-plugin-insert.txt", "malloc(): unaligned tcache chunk detected"),
            ("export-handler.txt", "munmap_chunk(): invalid pointer"),
            ("export-teardown-threads.txt", "double free or corruption (out)"),
            ("save-after-export.txt", None),  # SIGSEGV in glibc's heap, no report
            ("load-graph.txt", None),
        ]
        for name, message in cases:
            with self.subTest(name):
                self.assertEqual(backtraces.glibc_message(backtraces.Backtrace(fixture(name)).dying), message)

    def test_lines_on_stderr(self):
        glibc = ["malloc(): unaligned tcache chunk detected", "free(): double free detected in tcache 2",
                 "double free or corruption (out)", "munmap_chunk(): invalid pointer", "corrupted size vs. prev_size",
                 "corrupted double-linked list", "*** stack smashing detected ***: terminated",
                 "luasession: ../libs/x.cc:12: void f(): Assertion `n > 0' failed."]
        ardours = ["reopen: loaded", "[WARNING]: Falling back to Reasonable Synth for Midi Audition",
                   "lua/unknown direct dispatch of call slot via functor @ 0x7fffffffce80, invalidation 0",
                   "Error: reopen: cannot load the session in /tmp/x"]
        for line in glibc + ardours:
            with self.subTest(line):
                self.assertEqual(bool(backtraces.GLIBC_LINE.match(line)), line in glibc)


class EveryThreadOfACore(unittest.TestCase):
    """gdb's "thread apply all bt" on a core file: one stack a thread, the dying one that
    of the thread gdb names as current, wherever gdb lists it."""

    def test_cases(self):
        for name in ("load-graph.txt", "load-graph-no-glibc-debug.txt", "load-graph-our-thread.txt",
                     "hosting-load-plugin.txt", "export-teardown-threads.txt"):
            with self.subTest(name):
                output = fixture(name)
                trace = backtraces.Backtrace(output)
                self.assertEqual(len(trace.stacks), len(re.findall(r"^Thread \d+ \(", output, re.MULTILINE)))
                dying = [line for line in thread_block(output, current_thread(output)).splitlines() if
                         line.startswith("#")]
                self.assertEqual([frame.line for frame in trace.dying], dying)
                self.assertEqual(len([thread for thread, _ in trace.others()]), len(trace.stacks) - 1)


class Hangs(unittest.TestCase):
    """A hang: every thread's stack (gdb's "thread apply all bt" on the live process)."""

    def test_cases(self):
        teardown = fixture("export-teardown-threads.txt")
        cases = [
            ("every thread of an Ardour that died in its export teardown, no plug-in loaded", teardown, True,
             "no frame of ours; taken as Ardour's own: a thread runs in ARDOUR::Session::destroy (#18), dies in"
             " ARDOUR::ExportFormatBase::~ExportFormatBase"),
            ("the same, with a thread of ours beside", teardown.rstrip("\n") + "\n\n" + our_thread(), False,
             "a frame of ours on a thread's stack"),
            ("the same, with a thread that runs our plug-in in Ardour's export beside",
             with_maps(teardown, map_lines("hosting-export-process.txt")).rstrip("\n")
             + "\n\nThread 20 (Thread 0x7f2e31b81bc0 (LWP 28362)):\n" + stack_lines("hosting-export-process.txt"),
             False,
             "a frame of Ardour's hosting of a plug-in on a thread's stack: Steinberg::VST3PI::process (#0)"),
            ("a live Ardour with the bundle loaded, no thread in the export teardown", fixture("bundle-threads.txt"),
             False, "a frame of ours on a thread's stack"),
            ("a live Ardour with no plug-in, waiting after the load: no thread in the export teardown",
             fixture("no-bundle-threads.txt"), False,
             "no thread's stack has a frame of Ardour's export handler, its save after an export or its session"
             " teardown"),
        ]
        for what, output, tolerated, named in cases:
            with self.subTest(what):
                verdict, why = judge().death(output, hung=True)
                self.assertEqual(verdict, tolerated, why)
                self.assertIn(named, why)


class Runs(unittest.TestCase):
    """What the test reports of a run: a problem or a note, whether it runs again, and
    the last line."""

    def run_of(self, work, steps, status, hung=False, output=None, no_backtrace=None, program=None,
               died_loading=False, log=None):
        """A run's end as the test saw it; log, the lines of its Ardour's log where not the
        shared one's ("reopen: loaded")."""
        run = reopen_sessions.Reopening.__new__(reopen_sessions.Reopening)
        run.session, run.load, run.program = "editor-programs", 1, program
        run.died_loading_before = died_loading
        run.folder = os.path.join(work, "editor-programs-1")
        run.log_path = os.path.join(run.folder, "ardour.log")
        if log is not None:
            run.log_path = tempfile.mktemp(suffix=".log", dir=work)
            with open(run.log_path, "w") as f:
                f.write("".join(line + "\n" for line in log))
        run.backtrace_path = os.path.join(os.path.dirname(work), reopen_sessions.BACKTRACES, "editor-programs-1.txt")
        run.steps, run.status, run.hung = steps, status, hung
        run.backtrace, run.no_backtrace, run.judgement = output, no_backtrace, None
        return run

    def test_outcomes_and_the_last_line(self):
        with tempfile.TemporaryDirectory() as folder:
            work = loaded_run_folder(folder)
            after_save = ["loaded", "exported", "saved"]
            teardown, crash = fixture("export-teardown.txt"), fixture("bundle-destructor.txt")
            handler, save = fixture("export-handler-normalizer.txt"), fixture("save-after-export.txt")
            hosting = fixture("hosting-vst3pi-destructor.txt")
            runs = [
                # (run, runs again, problem names, note names)
                (self.run_of(work, after_save + ["closed"], 0), False, None, None),
                (self.run_of(work, after_save, -6, output=teardown), False, None,
                 "tolerated, no frame of ours; taken as Ardour's own: the dying thread runs in"
                 " ARDOUR::Session::destroy"),
                (self.run_of(work, after_save, -6, no_backtrace="kernel.core_pattern hands core files to a program:"
                                                                " '|/usr/lib/systemd/systemd-coredump %P'"), False,
                 "no backtrace: kernel.core_pattern hands core files to a program", None),
                (self.run_of(work, after_save, -6, output=crash), False, "not taken as Ardour's own: a frame of ours",
                 None),
                # the whole stack shown, not only gdb's line for the dying frame
                (self.run_of(work, after_save, -11, output=hosting), False,
                 "not taken as Ardour's own: a frame of Ardour's hosting of a plug-in on the dying thread's stack:"
                 " Steinberg::VST3PI::~VST3PI (#0)", None),
                (self.run_of(work, after_save, -6, output=teardown, program=("Tape Glue", "Heavy Drive", [])), False,
                 'was killed by signal 6 (SIGABRT; glibc: "double free or corruption (out)") in close_session()', None),
                # in the export handler, before the save: runs again; the last time, the problem
                (self.run_of(work, ["loaded"], -6, output=handler), True,
                 "before the save, so nothing was checked: no frame of ours; taken as Ardour's own", None),
                (self.run_of(work, ["loaded", "exported"], -6, output=handler), True,
                 "before the save, so nothing was checked: no frame of ours; taken as Ardour's own", None),
                # in its save after the export: runs again
                (self.run_of(work, ["loaded", "exported"], -11, output=save), True,
                 "before the save, so nothing was checked: no frame of ours; taken as Ardour's own: the dying thread"
                 " runs in ARDOUR::Session::save_state (#8)", None),
                (self.run_of(work, ["loaded"], -6, output=crash), False, "not taken as Ardour's own: a frame of ours",
                 None),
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
            # a problem shows the dying thread's stack, not only gdb's line for its frame
            shown = re.findall(r"^        #(\d+) ", runs[4][0].outcome()[0], re.MULTILINE)
            self.assertEqual(shown, [str(n) for n in range(12)])
            self.assertEqual(reopen_sessions.deaths([run for run, *_ in runs]),
                             "9 of 10 Ardours died or hung: 1 taken as Ardour's own after the save (tolerated),"
                             " 4 in close_session(), 3 taken as Ardour's own before the save (run again),"
                             " 1 after loading")
            self.assertEqual(reopen_sessions.deaths([runs[0][0]]), "no Ardour died or hung")

    def test_deaths_while_loading(self):
        graph, ours = fixture("load-graph.txt"), fixture("load-graph-our-thread.txt")
        program = ("Tape Glue", "Heavy Drive", [])
        heap = "malloc(): unaligned tcache chunk detected"
        with tempfile.TemporaryDirectory() as folder:
            work = loaded_run_folder(folder)
            own = "taken as Ardour's own while loading: no frame of ours or of Ardour's hosting"
            runs = [
                # (run, runs again, problem names)
                (self.run_of(work, [], -11, output=graph), True, "while loading, so nothing was checked: " + own),
                (self.run_of(work, [], -11, output=graph, program=program), True,
                 "while loading, so nothing was checked: " + own),
                (self.run_of(work, [], -11, output=graph, died_loading=True), False,
                 "died while loading again (the Ardour before it died so too), so nothing was checked: " + own),
                (self.run_of(work, [], -11, output=ours), False,
                 "not taken as Ardour's own: a frame of ours on the stack of another thread (Thread 18)"),
                (self.run_of(work, [], -11, output=fixture("hosting-load-plugin.txt")), False,
                 "not taken as Ardour's own: a frame of Ardour's hosting of a plug-in on the dying thread's stack:"
                 " ARDOUR::PlugInsertBase::find_and_load_plugin (#0)"),
                # a hang is not run again: it waited for the time limit
                (self.run_of(work, [], -9, hung=True, output=graph), False, "hung (killed after"),
                # no core file: glibc's line in the log; a line of glibc's after another signal is not its
                (self.run_of(work, [], -6, no_backtrace="the core size limit is 0", log=["reopen: x", heap]), False,
                 'was killed by signal 6 (SIGABRT; glibc: "%s") while loading the session' % heap),
                (self.run_of(work, [], -11, no_backtrace="the core size limit is 0", log=[heap]), False,
                 "was killed by signal 11 (SIGSEGV) while loading the session (log:"),
            ]
            for run, again, problem in runs:
                with self.subTest(problem):
                    if run.backtrace:
                        run.judge_backtrace(judge())
                    self.assertEqual(run.runs_again(), again)
                    self.assertIn(problem, run.outcome()[0])
                    self.assertIsNone(run.outcome()[1])
            note = runs[0][0].again_note()
            self.assertIn("editor-programs, load 1: Ardour was killed by signal 11 (SIGSEGV) while loading the"
                          " session: " + own, note)
            self.assertTrue(note.endswith("run again (once: dying so again fails)"), note)
            # the dying thread's stack is shown, the thread gdb names as current
            shown = re.findall(r"^        (#\d+ .*)$", runs[0][0].outcome()[0], re.MULTILINE)
            dying = [line[:160] for line in thread_block(graph, current_thread(graph)).splitlines()[1:] if line]
            self.assertEqual(shown, dying)
            self.assertEqual(reopen_sessions.deaths([run for run, *_ in runs]),
                             "8 of 8 Ardours died or hung: 2 taken as Ardour's own while loading (run again),"
                             " 5 while loading the session, 1 hung while loading the session")

    def test_a_run_made_again_after_a_death_while_loading(self):
        with tempfile.TemporaryDirectory() as folder:
            work = fresh_work_folder(folder)
            home, cache = os.path.join(work, "home"), os.path.join(work, "scan-cache")
            program = ("Tape Glue", "Heavy Drive", [])
            first = reopen_sessions.Reopening(work, home, cache, "editor-programs", None, program)
            first.steps, first.status, first.backtrace = [], -11, fixture("load-graph.txt")
            first.judge_backtrace(judge())
            self.assertTrue(first.runs_again())
            second = first.again(work, home, cache, 2)
            self.assertEqual((second.program, second.died_loading_before), (program, True))
            self.assertEqual(os.path.basename(second.folder), "editor-programs-program-attempt2")
            # dying so again fails
            second.steps, second.status, second.backtrace = [], -11, fixture("load-graph.txt")
            second.judge_backtrace(judge())
            self.assertFalse(second.runs_again())
            # after a death before the save, a death while loading still runs again once
            export = reopen_sessions.Reopening(work, home, cache, "editor-programs", 2)
            export.steps, export.status, export.backtrace = ["loaded"], -6, fixture("export-handler-normalizer.txt")
            export.judge_backtrace(judge())
            self.assertTrue(export.runs_again())
            self.assertFalse(export.again(work, home, cache, 2).died_loading_before)

    def test_more_than_a_third_of_the_exporting_ardours_dead_fail_the_run(self):
        # A bundle that wrote into a block it had freed, in every Ardour: deaths in
        # Ardour's own places with none of its hosting frames, each taken as Ardour's own.
        teardown, handler = fixture("heap-fault-teardown.txt"), fixture("heap-fault-export-handler.txt")
        program = ("Tape Glue", "Heavy Drive", [])
        passed = (["loaded", "exported", "saved", "closed"], 0, None, None)
        in_teardown = (["loaded", "exported", "saved"], -6, teardown, None)
        in_handler = (["loaded"], -6, handler, None)
        program_dead = (["loaded", "preset", "saved"], -6, teardown, program)
        cases = [
            # (what, the Ardours: (steps, status, gdb's output, program), how many died of how many exporting)
            ("4 of the 6 in the teardown", [in_teardown] * 4 + [passed] * 2, "4 of the 6"),
            ("3 of the 6", [in_teardown] * 3 + [passed] * 3, "3 of the 6"),
            ("2 of the 6: a third", [in_teardown] * 2 + [passed] * 4, None),
            ("2 in the export handler, and both again when run again", [in_handler] * 2 + [in_teardown] * 2
             + [passed] * 4, "4 of the 8"),
            ("1 in the export handler, passed when run again", [in_handler] + [passed] * 6, None),
            ("2 of the 6, and the runs with a program chosen, which export nothing", [in_teardown] * 2
             + [passed] * 4 + [program_dead] * 2, None),
        ]
        with tempfile.TemporaryDirectory() as folder:
            work = loaded_run_folder(folder)
            for what, ardours, dead in cases:
                with self.subTest(what):
                    runs = [self.run_of(work, steps, status, output=output, program=program)
                            for steps, status, output, program in ardours]
                    for run in runs:
                        if run.backtrace:
                            run.judge_backtrace(judge())
                        if run.program is None and run.died():
                            # each alone passes as Ardour's own
                            self.assertTrue(run.tolerated() or run.runs_again(), run.judgement)
                    problem = reopen_sessions.deaths_of_many(runs)
                    if dead is None:
                        self.assertIsNone(problem)
                    else:
                        self.assertIn(dead + " Ardours that export died or hung, more than a third", problem or "")

    def test_the_backtrace_a_note_names_outlasts_a_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            work = fresh_work_folder(folder)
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
