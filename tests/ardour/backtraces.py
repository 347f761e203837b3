"""gdb's account of an Ardour that died or hung, judged for reopen_sessions.py.

Ardour 7.3 dies now and then in its own export code, with no plug-in at all: its export
handler, while it exports, or its session teardown, at close_session(), frees an object
into a heap it has corrupted, in whichever destructor meets the damage first (~FileSpec,
~ExportFormatSpec..., ~SampleRateConverter, ~Normalizer, the export graph's). Such a
death is Ardour's own when the dying thread runs in one of those (a frame of
ARDOUR::ExportHandler, or Session::destroy or ~Session) and none of our code is on its
stack; reopen_sessions.py says what guards against a heap fault of ours that shows only
there. gdb is asked for
the process's mapped files ("info proc mappings"), its shared libraries ("info
sharedlibrary") and the stacks: the dying thread's ("bt" on the core file) or every
thread's ("thread apply all bt" on a hung process). A frame is ours when its address lies
in what the bundle's library maps, or when gdb names its source file as one of ours
(repository-relative: the build maps the repository's folder away, so gdb prints
"Sources/..."), never by the name of a library gdb prints after "from". A frame at an
address no file maps and of no known function (code unloaded or corrupted) may be ours
too, so it is taken as ours.
"""

import os
import re

# The frames in which a death with none of ours is Ardour's own: its export handler (the
# export's graph and file formats, freed while it exports) and its session teardown.
ARDOUR_EXPORT_HANDLER = re.compile(r"^ARDOUR::ExportHandler::")
ARDOUR_SESSION_TEARDOWN = re.compile(r"^ARDOUR::Session::(?:destroy|~Session)(?![\w:])")

# What gdb is asked for; the stacks come last.
GDB_MAPS = ["-ex", "info proc mappings", "-ex", "info sharedlibrary"]
GDB_DEATH = GDB_MAPS + ["-ex", "bt"]
GDB_HANG = GDB_MAPS + ["-ex", "thread apply all bt"]

_FRAME = re.compile(r"^#(\d+)\s+(?:(0x[0-9a-fA-F]+) in )?(.*)$")
_MAPPING = re.compile(r"^\s*(0x[0-9a-fA-F]+)\s+(0x[0-9a-fA-F]+)\s+0x[0-9a-fA-F]+\s+0x[0-9a-fA-F]+"
                      r"(?:\s+[-rwxps]{4})?(?:\s+(\S.*?))?\s*$")
_LIBRARY = re.compile(r"^(0x[0-9a-fA-F]+)\s+(0x[0-9a-fA-F]+)\s+(?:Yes|No)(?: \(\*\))?\s+(\S.*?)\s*$")
_THREAD = re.compile(r"^Thread \d+ \(")


class Frame:
    """One frame line of gdb's: its number, address (None where gdb printed none: a frame
    at the start of a source line, an inlined one), the function as gdb shows it with its
    arguments, and the source file (with debug information) or the library gdb names."""

    def __init__(self, line):
        number, address, rest = _FRAME.match(line).groups()
        self.line, self.number = line, int(number)
        self.address = int(address, 16) if address else None
        self.file = self.library = None
        at = re.search(r" at (\S+):\d+$", rest)
        where = re.search(r" from (\S+)$", rest)
        if at:
            self.file, rest = at.group(1), rest[:at.start()]
        elif where:
            self.library, rest = where.group(1), rest[:where.start()]
        self.function = rest

    def known(self):
        return not self.function.startswith("??")

    def name(self):
        """The function without its arguments: "ARDOUR::ExportHandler::process(long) ()"
        as "ARDOUR::ExportHandler::process" (a "(" inside a template's <> is the name's)."""
        depth = 0
        for k, c in enumerate(self.function):
            depth += {"<": 1, ">": -1}.get(c, 0)
            if c == "(" and depth == 0:
                return self.function[:k].rstrip()
        return self.function

    def __str__(self):
        return "%s (#%d)" % (self.name(), self.number)


class Backtrace:
    """gdb's output parsed: mappings and libraries as (first address, end, path), and the
    stacks, each a list of frames, innermost first."""

    def __init__(self, output):
        self.mappings, self.libraries, self.stacks = [], [], []
        stack = None
        for line in output.splitlines():
            if _FRAME.match(line):
                frame = Frame(line)
                if frame.number == 0 or stack is None:
                    stack = []
                    self.stacks.append(stack)
                stack.append(frame)
                continue
            if _THREAD.match(line):
                stack = None
            m = _MAPPING.match(line)
            if m:
                self.mappings.append((int(m.group(1), 16), int(m.group(2), 16), m.group(3)))
                continue
            m = _LIBRARY.match(line)
            if m:
                # the range of the library's code (.text), "To" just past its end
                self.libraries.append((int(m.group(1), 16), int(m.group(2), 16), m.group(3)))
        # gdb shows the dying thread's innermost frame once when it opens a core file
        # ("Program terminated with signal ..."), before the stacks asked for
        self.stacks = [s for k, s in enumerate(self.stacks)
                       if not (len(s) == 1 and any(later[0].line == s[0].line for later in self.stacks[k + 1:]))]


def our_source(path, source_folders):
    """Whether gdb's file name for a frame is one of our sources: repository-relative,
    in one of the repository's folders (a system library's debug information names its
    files absolutely or under a folder of its own source tree, "./malloc/malloc.c")."""
    if os.path.isabs(path):
        return False
    parts = os.path.normpath(path).split(os.sep)
    return parts[0] in source_folders


class Judge:
    """Decides which frames are ours, for the bundle's library (any path that names it:
    the one Ardour loaded it by, through ~/.vst3, and the file itself) and our sources'
    top folders (those of the repository, "Sources" among them)."""

    def __init__(self, module_paths, source_folders):
        self.modules = {os.path.realpath(p) for p in module_paths} | {os.path.normpath(p) for p in module_paths}
        self.source_folders = set(source_folders)

    def _ours(self, path):
        return path is not None and (os.path.normpath(path) in self.modules or os.path.realpath(path) in self.modules)

    def bundle_ranges(self, trace):
        return [(lo, hi) for lo, hi, path in trace.mappings + trace.libraries if self._ours(path)]

    def why_ours(self, frame, trace, ranges):
        """Why a frame is ours, or None."""
        if frame.address is not None and any(lo <= frame.address < hi for lo, hi in ranges):
            return "its address 0x%x lies in the bundle's library" % frame.address
        if frame.file and our_source(frame.file, self.source_folders):
            return "its source file %s is ours" % frame.file
        if (frame.address is not None and frame.address != 0 and not frame.known() and trace.mappings
                and not any(lo <= frame.address < hi for lo, hi, path in trace.mappings if path)):
            return "its address 0x%x lies in no file that is mapped (unloaded code?)" % frame.address
        return None

    def our_frames(self, trace, stacks):
        """(frame, why) of each of our frames in stacks."""
        ranges = self.bundle_ranges(trace)
        found = []
        for stack in stacks:
            for frame in stack:
                why = self.why_ours(frame, trace, ranges)
                if why:
                    found.append((frame, why))
        return found

    def death(self, output, hung=False):
        """(tolerated, what): whether an Ardour's death (or hang, with every thread's
        stack) is Ardour's own (ardours_own) with none of our frames, and what shows it
        or why not. output is gdb's, or None (then nothing shows it)."""
        trace = Backtrace(output or "")
        if not trace.stacks:
            return False, "gdb showed no stack"
        stacks = trace.stacks if hung else trace.stacks[:1]
        ours = self.our_frames(trace, stacks)
        if ours:
            frame, why = ours[0]
            return False, "a frame of ours on %s: %s (%s)%s" % (
                "a thread's stack" if hung else "the dying thread's stack", frame.line[:200], why,
                "" if len(ours) == 1 else ", and %d more" % (len(ours) - 1))
        own = next(filter(None, map(ardours_own, stacks)), None)
        if not own:
            return False, "%s a frame of Ardour's export handler or session teardown (ARDOUR::ExportHandler::," \
                          " Session::destroy, ~Session)" % ("no thread's stack has" if hung
                                                            else "the dying thread's stack has not")
        decided, destructor = own
        return True, "Ardour's own, none of our frames: %s runs in %s%s" % (
            "a thread" if hung else "the dying thread", decided,
            ", dies in %s" % destructor if destructor else "")


def ardours_own(stack):
    """(frame, destructor) when a stack (innermost first) runs in Ardour's export handler
    or session teardown: the innermost frame of those, and the innermost destructor inside
    it (None when the death is in none), or None."""
    for k, frame in enumerate(stack):
        if ARDOUR_EXPORT_HANDLER.search(frame.function) or ARDOUR_SESSION_TEARDOWN.search(frame.function):
            destructor = next((f for f in stack[:k] if re.search(r"::~\w+$", f.name())), None)
            return frame, destructor
    return None
