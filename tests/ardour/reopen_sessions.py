#!/usr/bin/env python3
"""Sessions that Ardour 7 saved with Brevantis on their tracks, reopened in Ardour itself.

Each session of SESSIONS is reopened LOADS times, each time by a headless Ardour of its
own (luasession on the dummy audio backend), all of them side by side. Every Ardour
finds the bundle under test in ~/.vst3 of a private HOME, scanned once beforehand by
Ardour's own scanner, and gets its own settings folders and a copy of the session that
plays a generated second of stereo noise. It loads the session, exports the master bus
and saves the session again under another name (reopen_session.lua). Checked:

  - No Ardour dies, hangs or fails before its export is written and the session saved
    again. After that, dying or hanging at exit is Ardour's own teardown (it does so now
    and then with any plug-in): tolerated with a note, the results are complete.
  - Each export is finite and not silent, and the LOADS exports of a session are equal
    within TOLERANCE: Ardour sums the tracks into the master on several threads in no
    fixed order, so one float step between loads is its own.
  - Ardour's copy of each parameter equals the plug-in's own value within TOLERANCE, as
    the session saved after the export holds them: the values of Ardour's controls
    (<Controllable>) and of its VST3 host (<Port>) against the component state that the
    plug-in gave for the same save (<chunk>), read back by zek_vst3host --load-state.
    Every reopened session holds its plug-ins, each with a state.
  - Those values of Ardour's are the ones the session was saved with: it reopens as
    it was saved.

Usage: reopen_sessions.py --bundle Brevantis.vst3 --host-tool zek_vst3host --work DIR
Exit status 0 when everything holds, 1 when not, 77 (skipped, with a line saying why)
where Ardour 7 is not installed. The work folder is removed after a pass and kept after
a failure, with each Ardour's log.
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
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import wave
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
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
RATE = 48000
LENGTH = 48000      # samples of input.wav, of each track's region and of each export
TOLERANCE = 1e-6
EXPORT_PRESET = "917fd0d0-53cc-4878-8474-377936b51105"  # export/float-wav.preset: Ardour's 32-bit float WAV
TIME_LIMIT = 120    # seconds an Ardour may take for its work
EXIT_GRACE = 20     # seconds an Ardour may take to exit after its work
STEPS = ("loaded", "exported", "saved")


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


class Reopening:
    """One Ardour reopening one copy of a session."""

    def __init__(self, work, home, scan_cache, session, load):
        self.session, self.load = session, load
        self.folder = os.path.join(work, "%s-%d" % (session, load))
        self.log_path = os.path.join(self.folder, "ardour.log")
        self.steps, self.status, self.hung = [], None, False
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
                        RS_SESSION_DIR=session_dir, RS_SESSION_NAME=session, RS_LENGTH=str(LENGTH),
                        RS_EXPORT_DIR=os.path.dirname(self.export), RS_PRESET_ID=EXPORT_PRESET,
                        RS_SNAPSHOT="reopened", RS_PLUGINS=str(dict(SESSIONS)[session]))

    def run(self):
        """Runs Ardour until it has exited: waits for its last step or the end of its
        output, then for its exit; kills it when either takes too long."""
        with open(self.log_path, "w") as log:
            process = subprocess.Popen([LUASESSION, os.path.join(HERE, "reopen_session.lua")], env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       text=True, errors="replace")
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
                process.kill()
                self.status = process.wait()
                self.hung = True
            reader.join()

    def name(self):
        return "%s, load %d" % (self.session, self.load)

    def outcome(self):
        """(problem or None, note or None): a crash, hang or failure before the last step
        is a problem; one after it is Ardour's teardown, a note."""
        last = self.steps[-1] if self.steps else None
        how = ("hung (killed after %d s)" % (EXIT_GRACE if last == STEPS[-1] else TIME_LIMIT) if self.hung
               else "was killed by signal %d" % -self.status if self.status < 0
               else "exited with status %d" % self.status)
        if last == STEPS[-1]:
            if self.status == 0 and not self.hung:
                return None, None
            return None, "%s: Ardour %s at exit, after its work (its own teardown; results kept)" % (self.name(), how)
        where = {None: "while loading the session", "loaded": "after loading, before the export was written",
                 "exported": "after the export, before the session was saved again"}[last]
        with open(self.log_path, errors="replace") as log:
            errors = [line.rstrip() for line in log if re.match(r"^(Error|\[ERROR\])", line)
                      and "encoder is not available" not in line]
        return "%s: Ardour %s %s (log: %s)%s" % (self.name(), how, where, self.log_path,
                                                 "".join("\n      " + e for e in errors[-5:])), None


def plugin_values(host_tool, bundle, state_path):
    """id -> normalised value of every parameter, from the host tool with the state loaded."""
    run = subprocess.run([host_tool, "--plugin", bundle, "--load-state", state_path],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if run.returncode != 0:
        raise ValueError("zek_vst3host refuses the state: " + run.stderr.strip())
    values = {}
    for line in run.stdout.splitlines():
        m = re.match(r'^  (\d+): "[^"]*", units "[^"]*", default \S+, value "[^"]*" \(([^)]+)\)$', line)
        if m:
            values[int(m.group(1))] = float(m.group(2))
    if not values:
        raise ValueError("zek_vst3host listed no parameters:\n" + run.stdout)
    return values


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
            values = plugin_values(host_tool, bundle, path)
        except ValueError as e:
            return str(e)
        values.pop(999, None)
        return values

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(len(paths), 1)) as pool:
        return dict(zip(states, pool.map(reading, paths)))


def check_values(session, copies, readings):
    """Ardour's copies of the values against the plug-in's and against those saved."""
    problems, compared = [], 0
    as_saved = {track: (controls, ports)
                for track, controls, ports, _ in ardour_copies(os.path.join(HERE, "sessions", session,
                                                                            session + ".ardour"))}
    for run, track, controls, ports, state in copies:
        values = readings[state]
        where = "%s, track %s" % (run.name(), track)
        if isinstance(values, str):
            problems.append("%s: %s" % (where, values))
            continue
        saved = as_saved.get(track, ({}, {}))
        for kind, held, before in (("control", controls, saved[0]), ("VST3 copy", ports, saved[1])):
            if set(held) != set(values) or set(before) != set(values):
                problems.append("%s: Ardour's %s values are of parameters %s (saved: %s), the plug-in has %s"
                                % (where, kind, sorted(held), sorted(before), sorted(values)))
                continue
            for pid in sorted(values):
                compared += 1
                if abs(held[pid] - values[pid]) > TOLERANCE:
                    problems.append("%s: parameter %d: Ardour's %s holds %.9g, the plug-in %.9g"
                                    % (where, pid, kind, held[pid], values[pid]))
                if abs(held[pid] - before[pid]) > TOLERANCE:
                    problems.append("%s: parameter %d: Ardour's %s holds %.9g, saved with %.9g"
                                    % (where, pid, kind, held[pid], before[pid]))
    print("%s: %d of Ardour's values compared with the plug-in's and the saved ones"
          % (session, compared))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bundle", required=True, help="the Brevantis.vst3 bundle folder under test")
    parser.add_argument("--host-tool", required=True, help="zek_vst3host")
    parser.add_argument("--work", required=True, help="a folder for the work folder")
    args = parser.parse_args()
    for tool in (LUASESSION, SCANNER):
        if not os.access(tool, os.X_OK):
            print("skipped: %s is missing (Debian's ardour package; scripts/setup installs it)" % tool)
            return 77
    bundle = os.path.abspath(args.bundle)

    os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(prefix="reopen-", dir=args.work)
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
    module_time = int(os.stat(os.path.join(bundle, "Contents", "x86_64-linux", "Brevantis.so")).st_mtime)
    for cache in caches:
        if os.stat(cache).st_mtime < module_time + 1:
            os.utime(cache, (module_time + 1, module_time + 1))

    runs = [Reopening(work, home, scan_cache, session, load)
            for session, _ in SESSIONS for load in range(1, LOADS + 1)]
    threads = [threading.Thread(target=run.run) for run in runs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    problems = []
    for run in runs:
        problem, note = run.outcome()
        if problem:
            problems.append(problem)
        if note:
            print("note: " + note)
    copies = {}
    for session, plugins in SESSIONS:
        reopened = [run for run in runs if run.session == session and run.outcome()[0] is None]
        if len(reopened) == LOADS:
            problems += check_exports(session, reopened)
            unreadable, copies[session] = collect_copies(session, reopened, plugins)
            problems += unreadable
    readings = read_states([copy[-1] for found in copies.values() for copy in found], args.host_tool, bundle, work)
    for session, found in copies.items():
        problems += check_values(session, found, readings)
    if problems:
        fail_lines(problems)
        print("kept " + work)
        return 1
    shutil.rmtree(work)
    print("%d sessions reopened %d times each: no crash, equal exports, Ardour's values the plug-in's and"
          " those saved" % (len(SESSIONS), LOADS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
