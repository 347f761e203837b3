#!/usr/bin/env python3
"""Sessions that Ardour 7 saved with Brevantis on their tracks, reopened in Ardour itself.

Each session of SESSIONS is reopened LOADS times with an export, and once with a program
chosen (PRESET_RUNS), each time by a headless Ardour of its own (luasession on the dummy
audio backend), all of them side by side. Every Ardour finds the bundle under test in
~/.vst3 of a private HOME, scanned once beforehand by Ardour's own scanner, and gets its
own settings folders and a copy of the session that plays a generated second of stereo
noise. It loads the session, then either exports the master bus or chooses a program
through Ardour's preset list, saves the session again under another name and closes it
(reopen_session.lua). Checked:

  - No Ardour dies, hangs or fails: not while loading, not in close_session() (where
    the plug-ins are terminated and released), not at its exit (where the module
    unloads). Two exceptions. For the runs with an export: Ardour 7.3 dies now and
    then of its own after an export, with no plug-in at all (its export handler while it
    exports, its save of the session after the export, its session teardown: each frees
    or allocates in a heap it has corrupted, in whichever function meets the damage).
    Such a death is taken as Ardour's own when gdb's backtrace shows it (backtraces.py,
    every thread's stack from the core file): the dying thread's stack runs in
    ARDOUR::ExportHandler, in Session::save_state after the export, or in
    Session::destroy or ~Session, and has no frame of ours (by its address, in the
    bundle's library, or by its source file) and none of Ardour's hosting of a plug-in
    inside that place (its VST3 host, its plug-in inserts, a route's destructor or
    processing, the session's processing), and no other thread that is not waiting in
    the kernel has such a frame; of a hang, one thread's stack runs there and no thread
    has such a frame. A load whose Ardour died so before the session was saved again
    runs again, RETRIES times at most; one that died so after the save (its export and
    values are there) is tolerated. For every run: Ardour 7.3 dies now and then while
    it loads the session, in its own process graph; a death while loading with no such
    frame on the dying thread nor on any other thread that is not waiting in the kernel
    is taken as Ardour's own, and its run runs again once (a second death while loading
    fails). Each gets a note naming the frame that decided and the backtrace, kept in
    BACKTRACES beside the work folder. A death with no backtrace (no gdb, no core file:
    the core size limit, a kernel.core_pattern that hands core files to a program)
    fails, with the reason. A death's line names its signal and glibc's message where
    glibc aborted on a damaged heap (from the backtrace, else the Ardour's log).
    A heap fault of ours (a write into a block the plug-in has freed) shows with none
    of our frames, later, in Ardour's own frees and allocations. The hosting frames refuse it
    where Ardour releases or runs the plug-in (in close_session(), under the plug-in
    insert's destructor); where it surfaces in Ardour's own places instead (its export
    handler, its teardown's other frees), it passes one Ardour as Ardour's own, but it
    comes in every Ardour that takes its path, where Ardour's own deaths come at a few
    percent: a run in which more than a third of the Ardours that export die (those
    run again among them) fails, whatever their frames. What neither sees is a fault
    that never aborts in these Ardours (a write into a freed block that glibc does not
    check again before the exit). What guards against that is the same path under
    AddressSanitizer, in the asan preset (scripts/test), with the bundle built so:
    through the fake host,
    HostCopyBundle.ASessionReopenedFiveTimesAsArdourRestoresItKeepsEveryEdit (a state
    restored as Ardour 7.3 restores it, blocks on an audio thread, the state saved, the
    instance released, five times); through the host tool, BankFileBundle (a state
    loaded with --load-state, a render, the module unloaded at the exit). No valgrind
    run covers it, and no Ardour runs that bundle: Ardour 7.3's luasession with
    AddressSanitizer's runtime preloaded hangs at its start (in ARDOUR::init, on
    glibc's locale lock in bindtextdomain), even with a script that prints one line.
  - Each export is finite and not silent, and the LOADS exports of a session are equal
    within TOLERANCE: Ardour sums the tracks into the master on several threads in no
    fixed order, so one float step between loads is its own.
  - Ardour's copy of each parameter equals the plug-in's own value within TOLERANCE, as
    the session saved again holds them: the values of Ardour's controls
    (<Controllable>) and of its VST3 host (<Port>) against the component state that the
    plug-in gave for the same save (<chunk>), read back by zek_vst3host --load-state.
    Every reopened session holds its plug-ins, each with a state.
  - Those values of Ardour's are the ones the session was saved with: it reopens as
    it was saved. On the track where a program was chosen they are the program's
    instead (zek_vst3host --load-state with the track's saved state, --program): the
    program goes in as Ardour's preset box sends it with no editor open (load_preset:
    the program parameter, set under Ardour's process lock), and only the plug-in's
    restartComponent, sent once Ardour's calls have been quiet for the notifier's
    interval, makes Ardour read the values again. The Ardour waits for its controls to
    come to them (WAIT_LIMIT at most) before it saves.

Usage: reopen_sessions.py --bundle Brevantis.vst3 --host-tool zek_vst3host --work DIR
Exit status 0 when everything holds, 1 when not (with a "FAIL: " line for each fault, a
bundle or host tool that is missing among them), 77 (skipped, with a line saying why)
where Ardour 7 is not installed. The last line says how many Ardours died or hung, and
where. The work folder is removed after a pass and kept after a failure, with each
Ardour's log; the backtrace of each death is kept in either case.
"""

import argparse
import array
import base64
import concurrent.futures
import glob
import math
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import wave
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True  # the source folder stays as it is
import backtraces  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
ARDOUR_LIB = "/usr/lib/ardour7"
LUASESSION = os.path.join(ARDOUR_LIB, "luasession")
SCANNER = os.path.join(ARDOUR_LIB, "ardour-vst3-scanner")
ARDOUR_EXPORT_FORMATS = "/usr/share/ardour7/export"  # Ardour's own, "BWAV 32float Export" among them

# The sessions under sessions/<name>/<name>.ardour (sessions/README.md says how each was
# made) and how many Brevantis each holds, one a track. Each plays interchange/<name>/
# audiofiles/input.wav, which the test writes.
SESSIONS = [
    # name                  plug-ins  what was done before it was saved
    ("editor-programs",     3),       # programs chosen in the plug-in's editor, Oversmp set, a knob turned
    ("preset-box-programs", 2),       # programs from Ardour's preset box, no editor opened, knobs turned
]
LOADS = 3
# The reopenings without an export: on one track, another program chosen through Ardour's
# preset list, as its preset box does with no editor open.
PRESET_RUNS = [
    # session               track          program
    ("editor-programs",     "Tape Glue",   "Heavy Drive"),
    ("preset-box-programs", "Power Stage", "Bright Presence"),
]
RATE = 48000
LENGTH = 48000      # samples of input.wav, of each track's region and of each export
TOLERANCE = 1e-6
EXPORT_PRESET = "917fd0d0-53cc-4878-8474-377936b51105"  # export/float-wav.preset: Ardour's 32-bit float WAV
TIME_LIMIT = 120    # seconds an Ardour may take for its work, close_session() included
WAIT_LIMIT = 60     # seconds of that an Ardour waits for a program's values to reach its controls
EXIT_GRACE = 60     # seconds an Ardour may take to exit after close_session()
GDB_LIMIT = 120     # seconds gdb may take for a backtrace
RETRIES = 2         # runs again of a load whose Ardour's death before the save is taken as Ardour's own
BACKTRACES = "ardour-backtraces"  # beside the work folder: the backtrace of each death, kept after a pass
STEPS = ("loaded", "exported", "preset", "saved", "closed")


def fail_lines(problems):
    for line in problems:
        print("FAIL: " + line)


def write_input(path):
    """One second of stereo noise with a low tone under it, 16-bit, the same every time."""
    noise = random.Random(119)
    frames = bytearray()
    for n in range(LENGTH):
        tone = 0.25 * math.sin(2.0 * math.pi * 110.0 * n / RATE)
        for _ in range(2):
            frames += struct.pack("<h", int(32767 * (tone + noise.uniform(-0.2, 0.2))))
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


def read_float_wav(path):
    """(channels, rate, samples) of a 32-bit float WAV such as Ardour exports."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAV file")
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            code, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", body)
            if code == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the format is the sub-format's
                code = struct.unpack_from("<H", body, 24)[0]
            fmt = (code, channels, rate, bits)
        elif tag == b"data":
            samples = array.array("f")
            samples.frombytes(body[:len(body) // 4 * 4])
            if sys.byteorder != "little":
                samples.byteswap()
        at += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("no format or no data")
    if fmt[0] != 3 or fmt[3] != 32:
        raise ValueError("format %d with %d bits, not 32-bit float" % (fmt[0], fmt[3]))
    return fmt[1], fmt[2], samples


def component_state(chunk):
    """The plug-in's component state inside the state Ardour saves for a VST3 plug-in: a
    VST3 preset layout (the tag "VST3", a version, the class id, the offset of the chunk
    list; the list "List", a count, then a tag, offset and size for each chunk)."""
    if chunk[0:4] != b"VST3" or len(chunk) < 48:
        raise ValueError("not a VST3 state")
    at = struct.unpack_from("<q", chunk, 40)[0]
    if chunk[at:at + 4] != b"List":
        raise ValueError("no chunk list")
    count = struct.unpack_from("<i", chunk, at + 4)[0]
    for k in range(count):
        tag, offset, size = struct.unpack_from("<4sqq", chunk, at + 8 + 20 * k)
        if tag == b"Comp":
            return chunk[offset:offset + size]
    raise ValueError("no component state")


def gdb_backtrace(arguments):
    """gdb's output for arguments (after the batch options), or (None, why not)."""
    gdb = shutil.which("gdb")
    if not gdb:
        return None, "gdb is not installed (scripts/setup installs it)"
    try:
        run = subprocess.run([gdb, "-batch", "-nx", "-ex", "set pagination off", "-ex", "set width 0"] + arguments,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace",
                             timeout=GDB_LIMIT)
    except subprocess.TimeoutExpired:
        return None, "gdb took longer than %d s" % GDB_LIMIT
    if not backtraces.Backtrace(run.stdout).stacks:
        return None, "gdb found no stack: " + (run.stderr.strip().splitlines() or ["no output"])[-1]
    return run.stdout, None


class CoreFiles:
    """Where the system writes the core file of a process that dies (kernel.core_pattern,
    kernel.core_uses_pid), as far as this process can tell, or why it writes none that
    this process can read."""

    def __init__(self, pattern, uses_pid, limit):
        self.pattern, self.uses_pid = pattern, uses_pid
        if limit == 0:
            self.none = "the core size limit is 0"
        elif pattern is None:
            self.none = "kernel.core_pattern cannot be read"
        elif pattern.startswith("|"):
            self.none = "kernel.core_pattern hands core files to a program: %r" % pattern
        else:
            self.none = None

    @staticmethod
    def of_system():
        """The system's, once the soft core size limit of this process, which the Ardours
        inherit, is raised to the hard one."""
        hard = resource.getrlimit(resource.RLIMIT_CORE)[1]
        try:
            resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))
        except (ValueError, OSError):
            pass
        return CoreFiles(read_setting("kernel/core_pattern"), read_setting("kernel/core_uses_pid") == "1",
                         resource.getrlimit(resource.RLIMIT_CORE)[0])

    def find(self, folder, pid):
        """The core files a process of that working folder and id may have left."""
        if self.none:
            return []
        name = "".join(glob.escape(part) if k % 2 == 0 else {"%": "%", "p": str(pid)}.get(part, "*")
                       for k, part in enumerate(re.split(r"%(.)", self.pattern or "core")))
        if self.uses_pid and "%p" not in self.pattern:
            name += "." + str(pid)
        return sorted(glob.glob(os.path.join(folder, name)))

    def why_none(self):
        return self.none or "no core file (kernel.core_pattern %r%s)" % (
            self.pattern, ", core_uses_pid" if self.uses_pid else "")


def read_setting(name):
    try:
        with open(os.path.join("/proc/sys", name)) as f:
            return f.read().strip()
    except OSError:
        return None


class Reopening:
    """One Ardour reopening one copy of a session, with an export or a program chosen."""

    def __init__(self, work, home, scan_cache, session, load, program=None, attempt=1, died_loading=False):
        self.session, self.load, self.program = session, load, program
        # whether an Ardour of this load before this one died while loading the session
        self.died_loading_before = died_loading
        self.judgement = None
        self.folder = os.path.join(work, "%s-%s%s" % (session, load if program is None else "program",
                                                      "" if attempt == 1 else "-attempt%d" % attempt))
        self.log_path = os.path.join(self.folder, "ardour.log")
        self.backtrace_path = os.path.join(os.path.dirname(work), BACKTRACES, "%s-%s.txt" % (
            os.path.basename(work), os.path.basename(self.folder)))
        self.steps, self.status, self.hung = [], None, False
        self.backtrace, self.no_backtrace = None, None
        session_dir = os.path.join(self.folder, session)
        shutil.copytree(os.path.join(HERE, "sessions", session), session_dir)
        audio = os.path.join(session_dir, "interchange", session, "audiofiles")
        os.makedirs(audio)
        shutil.copy(os.path.join(work, "input.wav"), audio)
        shutil.copytree(scan_cache, os.path.join(self.folder, "cache"))
        self.export = os.path.join(self.folder, "export", "master.wav")
        self.saved = os.path.join(session_dir, "reopened.ardour")
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                        XDG_CACHE_HOME=os.path.join(self.folder, "cache"),
                        XDG_DATA_HOME=os.path.join(self.folder, "data"),
                        RS_SESSION_DIR=session_dir, RS_SESSION_NAME=session, RS_SNAPSHOT="reopened",
                        RS_PLUGINS=str(dict(SESSIONS)[session]))
        if program is None:
            self.env.update(RS_MODE="export", RS_LENGTH=str(LENGTH), RS_EXPORT_DIR=os.path.dirname(self.export),
                            RS_PRESET_ID=EXPORT_PRESET)
        else:
            track, label, values = program
            self.env.update(RS_MODE="preset", RS_TRACK=track, RS_PROGRAM=label, RS_TOLERANCE=repr(TOLERANCE),
                            RS_WAIT_LIMIT=str(WAIT_LIMIT),
                            RS_VALUES=" ".join("%d=%r" % (index, value) for index, value in values))

    def run(self, cores, judge):
        """Runs Ardour until it has exited: waits for its last step or the end of its
        output, then for its exit; takes the backtrace of a hang (then kills it) or of a
        death (from its core file, where kernel.core_pattern puts it: CoreFiles) and
        judges it (backtraces.Judge)."""
        with open(self.log_path, "w") as log:
            process = subprocess.Popen([LUASESSION, os.path.join(HERE, "reopen_session.lua")], env=self.env,
                                       cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True, errors="replace")
            done = threading.Event()

            def follow():
                for line in process.stdout:
                    log.write(line)
                    step = re.match(r"^reopen: (\w+)$", line.rstrip("\n"))
                    if step and step.group(1) in STEPS:
                        self.steps.append(step.group(1))
                        if step.group(1) == STEPS[-1]:
                            done.set()
                done.set()

            reader = threading.Thread(target=follow)
            reader.start()
            finished = done.wait(TIME_LIMIT)
            try:
                self.status = process.wait(timeout=EXIT_GRACE if finished else 0)
            except subprocess.TimeoutExpired:
                self.backtrace, self.no_backtrace = gdb_backtrace(["-p", str(process.pid)] + backtraces.GDB_STACKS)
                process.kill()
                self.status = process.wait()
                self.hung = True
            reader.join()
        if self.status < 0 and not self.hung:
            found = cores.find(self.folder, process.pid)
            if found:
                self.backtrace, self.no_backtrace = gdb_backtrace(backtraces.GDB_STACKS + [LUASESSION, found[0]])
                for core in found:
                    os.remove(core)
            else:
                self.no_backtrace = cores.why_none()
        if self.backtrace:
            self.judge_backtrace(judge)

    def judge_backtrace(self, judge):
        """Judges the backtrace and writes it where it is kept after a pass."""
        os.makedirs(os.path.dirname(self.backtrace_path), exist_ok=True)
        with open(self.backtrace_path, "w") as out:
            out.write(self.backtrace)
        self.judgement = judge.death(self.backtrace, self.hung, exported="exported" in self.steps,
                                     loading=not self.steps)

    def name(self):
        if self.program is None:
            return "%s, load %d" % (self.session, self.load)
        return "%s, program %s on %s" % (self.session, self.program[1], self.program[0])

    def died(self):
        return self.hung or (self.status is not None and self.status < 0)

    def died_loading(self):
        """Whether the Ardour died (not hung) before the session was loaded."""
        return self.died() and not self.hung and not self.steps

    def dead_of_ardours_own(self):
        """Whether an export run's Ardour died or hung in a way taken as Ardour's own,
        as its backtrace shows (backtraces.Judge), once its export had begun."""
        return (self.program is None and self.died() and bool(self.steps)
                and self.judgement is not None and self.judgement[0])

    def tolerated(self):
        """Whether a death or hang taken as Ardour's own came after the session was saved
        again: what the run checks is there."""
        return self.dead_of_ardours_own() and self.steps[-1] in ("saved", "closed")

    def runs_again(self):
        """Whether a death taken as Ardour's own came before the save: the run must be
        made again for its export and values (not a hang: that waited for a limit). One
        while loading, of any run, runs again once: a second fails."""
        if self.died_loading():
            return self.judgement is not None and self.judgement[0] and not self.died_loading_before
        return self.dead_of_ardours_own() and not self.hung and self.steps[-1] in ("loaded", "exported")

    def how(self):
        """How the Ardour ended: a signal by its name, with glibc's message where it left
        one (glibc_message)."""
        if self.hung:
            return "hung (killed after %d s)" % (EXIT_GRACE if self.steps[-1:] == [STEPS[-1]] else TIME_LIMIT)
        if self.status >= 0:
            return "exited with status %d" % self.status
        try:
            name = signal.Signals(-self.status).name
        except ValueError:
            name = "an unknown signal"
        message = self.glibc_message()
        return "was killed by signal %d (%s%s)" % (-self.status, name, '; glibc: "%s"' % message if message else "")

    def glibc_message(self):
        """What glibc said before it aborted (a damaged heap): its reporting frame's
        argument on the dying thread's stack, or where gdb does not show it (no debug
        information of glibc's) the last of glibc's lines in the log."""
        if self.backtrace:
            message = backtraces.glibc_message(backtraces.Backtrace(self.backtrace).dying)
            if message:
                return message
        if self.status != -signal.SIGABRT:
            return None
        try:
            with open(self.log_path, errors="replace") as log:
                lines = [line.strip() for line in log if backtraces.GLIBC_LINE.match(line.strip())]
        except OSError:
            return None
        return lines[-1] if lines else None

    def again(self, work, home, scan_cache, attempt):
        """The same reopening made again, as attempt, knowing whether an Ardour of it
        died while loading."""
        return Reopening(work, home, scan_cache, self.session, self.load, self.program, attempt,
                         self.died_loading_before or self.died_loading())

    def again_note(self):
        """The line that says why the run is made again."""
        return "%s: Ardour %s %s: %s (backtrace: %s): run again%s" % (
            self.name(), self.how(), self.where(), self.judgement[1], self.backtrace_path,
            " (once: dying so again fails)" if self.died_loading() else "")

    def where(self):
        last = self.steps[-1] if self.steps else None
        return {None: "while loading the session",
                "loaded": "after loading, before " + ("the export was written" if self.program is None
                                                      else "the program's values reached its controls"),
                "exported": "after the export, before the session was saved again",
                "preset": "after the program's values reached its controls, before the session was saved again",
                "saved": "in close_session() (the session's plug-ins are released there)",
                "closed": "at exit, after close_session() (the engine stops, the module unloads)"}[last]

    def outcome(self):
        """(problem or None, note or None): any death, hang or failure is a problem, but
        a death or hang taken as Ardour's own after the save is a note
        (dead_of_ardours_own)."""
        last = self.steps[-1] if self.steps else None
        if last == STEPS[-1] and self.status == 0 and not self.hung:
            return None, None
        what = "%s: Ardour %s %s" % (self.name(), self.how(), self.where())
        if self.tolerated():
            return None, "%s, after the export and the save: tolerated, %s (backtrace: %s)" % (
                what, self.judgement[1], self.backtrace_path)
        with open(self.log_path, errors="replace") as log:
            errors = [line.rstrip() for line in log if re.match(r"^(Error|\[ERROR\])", line)
                      and "encoder is not available" not in line]
        errors = errors[-5:]
        if self.died_loading() and self.judgement and self.judgement[0]:
            errors.append(("died while loading again (the Ardour before it died so too), so nothing was checked: "
                           if self.died_loading_before else "while loading, so nothing was checked: ")
                          + self.judgement[1])
        elif self.dead_of_ardours_own():
            errors.append("before the save, so nothing was checked: " + self.judgement[1])
        elif (self.program is None and self.died() and self.steps) or self.died_loading():
            errors.append("not taken as Ardour's own: " + (self.judgement[1] if self.judgement
                                                           else "no backtrace shows it"))
        if self.backtrace:
            dying = backtraces.Backtrace(self.backtrace).dying or []
            errors.append("backtrace, the dying thread's stack (%s):" % self.backtrace_path)
            errors += ["  " + frame.line[:160] for frame in dying[:12]]
        elif self.died():
            errors.append("no backtrace: " + self.no_backtrace)
        return "%s (log: %s)%s" % (what, self.log_path, "".join("\n      " + e for e in errors)), None


def host_tool_output(host_tool, arguments):
    """What the host tool prints for arguments; ValueError when it fails or cannot run."""
    try:
        run = subprocess.run([host_tool] + arguments, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             errors="replace")
    except OSError as e:
        raise ValueError("zek_vst3host cannot run: %s" % e)
    if run.returncode != 0:
        raise ValueError("zek_vst3host %s fails (status %d): %s" % (" ".join(arguments), run.returncode,
                                                                   run.stderr.strip()))
    return run.stdout


def plugin_values(host_tool, bundle, state_path, program=None):
    """id -> normalised value of every parameter but the program, from the host tool with
    the state loaded (and then the program chosen, counted from 0)."""
    output = host_tool_output(host_tool, ["--plugin", bundle, "--load-state", state_path]
                              + ([] if program is None else ["--program", str(program)]))
    values = {}
    for line in output.splitlines():
        m = re.match(r'^  (\d+): "[^"]*", units "[^"]*", default \S+, value "[^"]*" \(([^)]+)\)$', line)
        if m:
            values[int(m.group(1))] = float(m.group(2))
    if not values:
        raise ValueError("zek_vst3host listed no parameters:\n" + output)
    values.pop(999, None)  # the program: Ardour keeps no copy of it
    return values


def program_numbers(host_tool, bundle):
    """Program name -> its number in the plug-in's program list, from the host tool."""
    output = host_tool_output(host_tool, ["--plugin", bundle])
    lists = output.split("\nprograms: ")[1:]
    if len(lists) != 1:
        raise ValueError("zek_vst3host shows %d program lists, not 1:\n%s" % (len(lists), output))
    return {m.group(2): int(m.group(1)) for m in re.finditer(r'^  (\d+): "([^"]*)"$', lists[0], re.MULTILINE)}


def ardour_copies(saved):
    """Each Brevantis of a saved session: (track, controls, ports, component state), where
    controls and ports map a parameter id to the value Ardour holds (its controls name a
    parameter by index, the order of the <Port> entries)."""
    found = []
    for route in ElementTree.parse(saved).getroot().iter("Route"):
        for processor in route.iter("Processor"):
            if processor.get("type") != "vst3" or processor.get("name") != "Brevantis":
                continue
            host = processor.find("vst3")
            ports = [(int(p.get("id")), float(p.get("value"))) for p in host.findall("Port")]
            controls = {}
            for c in processor.findall("Controllable"):
                index = int(c.get("parameter", "-1"))
                if 0 <= index < len(ports):
                    controls[ports[index][0]] = float(c.get("value"))
            chunk = host.findtext("chunk")
            state = component_state(base64.b64decode(chunk)) if chunk else None
            found.append((route.get("name"), controls, dict(ports), state))
    return found


def check_exports(session, runs):
    problems, exports = [], []
    for run in runs:
        try:
            channels, rate, samples = read_float_wav(run.export)
        except (OSError, ValueError) as e:
            problems.append("%s: the export cannot be read: %s" % (run.name(), e))
            continue
        frames = len(samples) // max(channels, 1)
        if (channels, rate, frames) != (2, RATE, LENGTH):
            problems.append("%s: the export has %d channels, %d Hz, %d frames, not 2, %d, %d"
                            % (run.name(), channels, rate, frames, RATE, LENGTH))
        elif not all(math.isfinite(x) for x in samples):
            problems.append("%s: the export holds samples that are not finite" % run.name())
        elif max(abs(x) for x in samples) < 1e-3:
            problems.append("%s: the export is silent" % run.name())
        else:
            exports.append((run, samples))
    if exports:
        first, reference = exports[0]
        for run, samples in exports[1:]:
            worst = max(range(len(samples)), key=lambda k: abs(samples[k] - reference[k]))
            difference = abs(samples[worst] - reference[worst])
            if difference > TOLERANCE:
                problems.append("%s: the export differs from that of load %d by %.3g at frame %d (%.9g against %.9g)"
                                % (run.name(), first.load, difference, worst // 2, samples[worst], reference[worst]))
    if not problems:
        print("%s: %d exports finite and equal within %g" % (session, len(exports), TOLERANCE))
    return problems


def collect_copies(session, runs, plugins):
    """(problems, copies): each Brevantis of each session saved again, as (run, track,
    controls, ports, state) of ardour_copies."""
    problems, copies = [], []
    for run in runs:
        try:
            found = ardour_copies(run.saved)
        except (OSError, ElementTree.ParseError, ValueError, struct.error) as e:
            problems.append("%s: the session saved again cannot be read: %s" % (run.name(), e))
            continue
        if len(found) != plugins or any(state is None for *_, state in found):
            problems.append("%s: the session saved again holds %d Brevantis with a state, not %d"
                            % (run.name(), sum(state is not None for *_, state in found), plugins))
            continue
        copies += [(run, *plugin) for plugin in found]
    return problems, copies


def read_states(states, host_tool, bundle, work):
    """Each distinct component state -> the plug-in's values (id -> normalised value, the
    program parameter left out: Ardour keeps no copy of it) or why there are none; the
    host tool reads them side by side."""
    states = list(dict.fromkeys(states))
    paths = []
    for k, state in enumerate(states):
        paths.append(os.path.join(work, "state-%d.bin" % k))
        with open(paths[-1], "wb") as f:
            f.write(state)

    def reading(path):
        try:
            return plugin_values(host_tool, bundle, path)
        except ValueError as e:
            return str(e)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(len(paths), 1)) as pool:
        return dict(zip(states, pool.map(reading, paths)))


def saved_copies(session):
    """track -> (controls, ports, state) of each Brevantis as the session was saved."""
    return {track: (controls, ports, state)
            for track, controls, ports, state in ardour_copies(os.path.join(HERE, "sessions", session,
                                                                            session + ".ardour"))}


def check_values(label, session, copies, readings, program=None):
    """Ardour's copies of the values against the plug-in's and against those saved, or on
    the track of program (track, name, id -> value) against the program's."""
    problems, compared = [], 0
    as_saved = saved_copies(session)
    for run, track, controls, ports, state in copies:
        values = readings[state]
        where = "%s, track %s" % (run.name(), track)
        if isinstance(values, str):
            problems.append("%s: %s" % (where, values))
            continue
        if program and track == program[0]:
            wanted, than = (program[2], program[2]), "the program %s has" % program[1]
        else:
            wanted, than = as_saved.get(track, ({}, {}, None))[:2], "saved with"
        for kind, held, before in (("control", controls, wanted[0]), ("VST3 copy", ports, wanted[1])):
            if set(held) != set(values) or set(before) != set(values):
                problems.append("%s: Ardour's %s values are of parameters %s (%s: %s), the plug-in has %s"
                                % (where, kind, sorted(held), than, sorted(before), sorted(values)))
                continue
            for pid in sorted(values):
                compared += 1
                if abs(held[pid] - values[pid]) > TOLERANCE:
                    problems.append("%s: parameter %d: Ardour's %s holds %.9g, the plug-in %.9g"
                                    % (where, pid, kind, held[pid], values[pid]))
                if abs(held[pid] - before[pid]) > TOLERANCE:
                    problems.append("%s: parameter %d: Ardour's %s holds %.9g, %s %.9g"
                                    % (where, pid, kind, held[pid], than, before[pid]))
    print("%s: %d of Ardour's values compared with the plug-in's and the %s"
          % (label, compared, "program's and the saved ones" if program else "saved ones"))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bundle", required=True, help="the Brevantis.vst3 bundle folder under test")
    parser.add_argument("--host-tool", required=True, help="zek_vst3host")
    parser.add_argument("--work", required=True, help="a folder for the work folder")
    args = parser.parse_args()
    bundle, host_tool = os.path.abspath(args.bundle), os.path.abspath(args.host_tool)
    module = os.path.join(bundle, "Contents", "x86_64-linux", "Brevantis.so")
    if not os.path.isfile(module):
        fail_lines(["no bundle: %s is missing" % module])
        return 1
    if not (os.path.isfile(host_tool) and os.access(host_tool, os.X_OK)):
        fail_lines(["no host tool: %s is %s" % (host_tool, "not an executable file" if os.path.exists(host_tool)
                                                          else "missing")])
        return 1
    for tool in (LUASESSION, SCANNER):
        if not os.access(tool, os.X_OK):
            print("skipped: %s is missing (Debian's ardour package; scripts/setup installs it)" % tool)
            return 77

    # absolute: Ardour dies while loading a session by a relative path (Glib::filename_to_uri throws)
    os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(prefix="reopen-", dir=os.path.abspath(args.work))
    write_input(os.path.join(work, "input.wav"))
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".vst3"))
    os.symlink(bundle, os.path.join(home, ".vst3", "Brevantis.vst3"))
    # Ardour as its own launcher sets it up, except for its data folder: the MIDI name
    # documents there took 1.5 s of CPU at each start, and nothing here uses what it holds
    # (the export preset comes from export/, its format is Ardour's own).
    data = os.path.join(work, "ardour-data")
    os.makedirs(data)
    os.environ.update({"LD_LIBRARY_PATH": ARDOUR_LIB + (":" + os.environ["LD_LIBRARY_PATH"]
                                                        if os.environ.get("LD_LIBRARY_PATH") else ""),
                       "ARDOUR_DATA_PATH": data, "ARDOUR_CONFIG_PATH": "/etc/ardour7",
                       "ARDOUR_DLL_PATH": ARDOUR_LIB, "VAMP_PATH": ARDOUR_LIB + "/vamp",
                       "ARDOUR_EXPORT_FORMATS_PATH": os.path.join(HERE, "export") + ":" + ARDOUR_EXPORT_FORMATS})
    os.environ.pop("VST3_PATH", None)  # the bundle under test, from ~/.vst3, and no other
    scan_cache = os.path.join(work, "scan-cache")
    scan = subprocess.run([SCANNER, "-f", os.path.join(home, ".vst3", "Brevantis.vst3")], capture_output=True,
                          text=True, env=dict(os.environ, HOME=home, XDG_CACHE_HOME=scan_cache,
                                              XDG_CONFIG_HOME=os.path.join(work, "scan-config")))
    caches = glob.glob(os.path.join(scan_cache, "ardour7", "vst", "*.v3i"))
    if scan.returncode != 0 or not caches:
        fail_lines(["Ardour's plug-in scanner failed on the bundle:\n" + scan.stdout + scan.stderr])
        return 1
    # The scanner dates its record with the module's time in whole seconds, and Ardour
    # trusts a record only when it is strictly newer than the module: a bundle linked in
    # the second of the scan would be left out.
    module_time = int(os.stat(module).st_mtime)
    for cache in caches:
        if os.stat(cache).st_mtime < module_time + 1:
            os.utime(cache, (module_time + 1, module_time + 1))

    # Each program run's track: the values its program gives on top of the track's saved
    # state, and the order of Ardour's controls (the session's <Port> entries).
    programs = {}
    try:
        numbers = program_numbers(host_tool, bundle)
        for session, track, label in PRESET_RUNS:
            if label not in numbers:
                raise ValueError("the plug-in has no program %s (it has %s)" % (label, ", ".join(numbers)))
            _, ports, state = saved_copies(session)[track]
            path = os.path.join(work, "%s-%s.state" % (session, track.replace(" ", "-")))
            with open(path, "wb") as f:
                f.write(state)
            values = plugin_values(host_tool, bundle, path, numbers[label])
            if set(values) != set(ports):
                raise ValueError("%s, track %s: the session has parameters %s, the plug-in %s"
                                 % (session, track, sorted(ports), sorted(values)))
            programs[session] = (track, label, values, [(k, values[pid]) for k, pid in enumerate(ports)])
    except (OSError, KeyError, ValueError) as e:
        fail_lines(["the program runs cannot be prepared: %s" % e])
        print("kept " + work)
        return 1

    runs = [Reopening(work, home, scan_cache, session, load)
            for session, _ in SESSIONS for load in range(1, LOADS + 1)]
    runs += [Reopening(work, home, scan_cache, session, None, (track, label, order))
             for session, (track, label, _, order) in programs.items()]
    # Before any Ardour starts: each inherits the core size limit.
    cores = CoreFiles.of_system()
    if cores.none:
        print("note: no core file can be had here (%s): an Ardour's death cannot be shown to be Ardour's own"
              " and fails the test" % cores.none)
    loaded = os.path.join(home, ".vst3", "Brevantis.vst3", "Contents", "x86_64-linux", "Brevantis.so")
    judge = backtraces.Judge([module, loaded], source_folders(REPOSITORY, os.path.dirname(bundle)))
    threads = [threading.Thread(target=run.run, args=(cores, judge)) for run in runs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    # Ardour dies of its own now and then before the session is saved again (while it
    # loads the session, in its export handler, in its save after the export): a run
    # whose death is taken so runs again (at most RETRIES times; after a death while
    # loading, once), so that its export and values are still compared.
    retried = []
    for k, run in enumerate(runs):
        for attempt in range(2, RETRIES + 2):
            if not run.runs_again():
                break
            print("note: " + run.again_note())
            retried.append(run)
            run = run.again(work, home, scan_cache, attempt)
            run.run(cores, judge)
            runs[k] = run

    # every Ardour started, those run again among them
    problems = [many for many in [deaths_of_many(retried + runs)] if many]
    for run in runs:
        problem, note = run.outcome()
        if problem:
            problems.append(problem)
        if note:
            print("note: " + note)
    # (label, session, copies, program or None) of each group of runs whose values are read
    groups = []
    for session, plugins in SESSIONS:
        reopened = [run for run in runs if run.session == session and run.program is None
                    and run.outcome()[0] is None]
        if len(reopened) == LOADS:
            problems += check_exports(session, reopened)
            unreadable, found = collect_copies(session, reopened, plugins)
            problems += unreadable
            groups.append((session, session, found, None))
        for run in runs:
            if run.session == session and run.program is not None and run.outcome()[0] is None:
                unreadable, found = collect_copies(session, [run], plugins)
                problems += unreadable
                groups.append((run.name(), session, found, programs[session][:3]))
    readings = read_states([copy[-1] for *_, found, _ in groups for copy in found], host_tool, bundle, work)
    for label, session, found, program in groups:
        problems += check_values(label, session, found, readings, program)
    if problems:
        fail_lines(problems)
        print("kept " + work)
        print(deaths(retried + runs))
        return 1
    shutil.rmtree(work)
    print("%d sessions reopened %d times each with an export and once with a program chosen from Ardour's"
          " preset list: equal exports, Ardour's values the plug-in's and those saved or chosen"
          % (len(SESSIONS), LOADS))
    print(deaths(retried + runs))
    return 0


def deaths_of_many(runs):
    """A problem when more than a third of the Ardours that export (of runs: each Ardour
    started, those run again among them) died or hung, whatever their backtraces show,
    or None. Ardour's own deaths come at a few percent of those Ardours; a fault of ours
    comes in every Ardour that takes its path, and may show only in Ardour's own places."""
    exporting = [run for run in runs if run.program is None]
    dead = [run for run in exporting if run.died()]
    if 3 * len(dead) <= len(exporting):
        return None
    return ("%d of the %d Ardours that export died or hung, more than a third: Ardour's own deaths come at a few"
            " percent of them, a fault of ours in every one that takes its path, whatever the frames"
            % (len(dead), len(exporting)))


def deaths(runs):
    """How many of the runs' Ardours died or hung, and where."""
    places = {}
    for run in runs:
        if run.died():
            where = ("taken as Ardour's own after the save (tolerated)" if run.tolerated()
                     else "taken as Ardour's own while loading (run again)" if run.runs_again() and run.died_loading()
                     else "taken as Ardour's own before the save (run again)" if run.runs_again()
                     else run.where().split(" (")[0].split(",")[0])
            where = ("hung " if run.hung else "") + where
            places[where] = places.get(where, 0) + 1
    if not places:
        return "no Ardour died or hung"
    return "%d of %d Ardours died or hung: %s" % (sum(places.values()), len(runs),
                                                   ", ".join("%d %s" % (n, w) for w, n in places.items()))


def source_folders(*roots):
    """The folders of roots (the repository, the build folder): the debug information
    names our sources and generated files relative to them, under one of these."""
    return sorted({name for root in roots for name in os.listdir(root) if os.path.isdir(os.path.join(root, name))
                   and not name.startswith(".") and name != "CMakeFiles"})


if __name__ == "__main__":
    sys.exit(main())
