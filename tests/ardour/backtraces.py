"""gdb's account of an Ardour that died or hung, judged for reopen_sessions.py.

Ardour 7.3 dies now and then of its own after an export, with no plug-in at all: while it
exports (its export handler frees the export's graph and file formats), as it saves the
session again after the export, or in its session teardown at close_session(), it frees
an object into a heap it has corrupted, in whichever function meets the damage first.
A death is taken as Ardour's own only when the dying thread runs in one of those places
(a frame of ARDOUR::ExportHandler, Session::save_state after an export, Session::destroy
or ~Session), none of our frames is on its stack, and no frame of Ardour's hosting of a
plug-in lies inside that place: Ardour's VST3 host (VST3PI and the rest of its
Steinberg:: classes), its plug-in classes (VST3Plugin, PluginInsert, PlugInsertBase, ...;
Processor and Automatable under those), a route's destructor and processing, the
session's processing (process_export, process_routes, connect_and_run). It also dies now
and then while it loads a session, in its own process graph (ARDOUR::GraphNode::trigger
on a graph thread): a death while loading is taken as Ardour's own, wherever it is,
when no thread has a frame of ours or of that hosting. Of the threads that did not die,
one waiting in the kernel (poll, a futex, a semaphore, a sleep: its innermost frame)
runs nothing of its stack at the death and is not looked at: our plug-in's notifier
thread waits so for the whole of Ardour's life, and Ardour's engine thread waits so in
its processing of the routes while the graph's threads run them. Any other thread with
a frame of ours or of the hosting refuses the death, wherever it is: it ran beside it.
A heap fault of ours shows with none of our frames, in Ardour's frees and allocations,
often on the path where Ardour releases or runs our plug-in: those frames keep it from
passing as Ardour's own. What they cannot tell apart, a fault of ours that surfaces in
Ardour's own places, comes in every Ardour that takes its path, while Ardour's own
deaths come at a few percent: reopen_sessions.py fails a run where many of the Ardours
that export die, whatever their frames.

gdb is asked for the process's mapped files ("info proc mappings"), its shared libraries
("info sharedlibrary") and every thread's stack ("thread apply all bt", on the core file
of a death or on a hung process); on a core file it names the dying thread ("[Current
thread is N ...]"). A frame is ours when its address lies in what the bundle's library
maps, or when gdb names its source file as one of ours (repository-relative: the build
maps the repository's folder away, so gdb prints "Sources/..."), never by the name of a
library gdb prints after "from". A frame at an address no file maps and of no known
function (code unloaded or corrupted) may be ours too, so it is taken as ours. gdb shows
the dying thread's innermost frame once more when it opens a core file, and gdb 13.1 may
print it there otherwise than in the stacks (a C++ function without its arguments'
types): frames are told apart by their address, where gdb prints one. When glibc
aborts on a damaged heap, its message is the string argument of its reporting frame
(malloc_printerr's, with glibc's debug information): glibc_message.
"""

import os
import re

# The places where Ardour dies of its own with no plug-in, after an export: its export
# handler (the export's graph and file formats, freed while it exports), its session
# teardown, and the session's save after an export.
ARDOUR_EXPORT_HANDLER = re.compile(r"^ARDOUR::ExportHandler::")
ARDOUR_SESSION_TEARDOWN = re.compile(r"^ARDOUR::Session::(?:destroy|~Session)$")
ARDOUR_SAVE = re.compile(r"^ARDOUR::Session::save_state$")

# Frames of Ardour's hosting of a plug-in: where it makes, runs, saves and releases one.
PLUGIN_HOSTING = [
    # its VST3 host: VST3PI, streams, attribute lists, connection proxies (the bundle's
    # own frames are Steinberg:: too, and ours by their address or source file)
    re.compile(r"^Steinberg::"),
    # its plug-in classes (Plugin, VST3Plugin, PluginInsert and its controls, their
    # descriptions) and the VST3 module it loads and unloads
    re.compile(r"^ARDOUR::(?:\w*Plugin\w*|PlugInsertBase)::"),
    re.compile(r"^(?:ARDOUR::)?VST3\w*Module::"),
    re.compile(r"::connect_and_run$"),
    # a route's destructor (its processors go there) and its processing
    re.compile(r"^ARDOUR::(?:Audio|Midi)?(?:Route|Track)::(?:~Route|process|run_route|process_output_buffers"
               r"|\w*roll\w*|\w*processor\w*)$"),
    # the session's processing, the export's among it, and the process graph's of routes
    re.compile(r"^ARDOUR::Session::(?:process(?:_\w+)?|\w*_roll|no_roll)$"),
    re.compile(r"^ARDOUR::Graph::(?:process_\w+|routes_no_roll|silence_routes)$"),
    re.compile(r"^ARDOUR::GraphNode::run$"),
]
# Frames of Ardour that every processor of a route has, a plug-in's among them: hosting
# when under a plug-in's frame of PLUGIN_HOSTING.
PROCESSOR = re.compile(r"^ARDOUR::(?:Processor|Automatable)::")
PLUGIN = re.compile(r"^(?:Steinberg::|ARDOUR::(?:\w*Plugin\w*|PlugInsertBase)::)")

# glibc's functions in which a thread waits in the kernel (their names with glibc's debug
# information or without: "__GI___poll" or "poll"; Ardour's semaphores wait in "syscall").
WAITING = re.compile(r"(?:^|_)(?:poll|ppoll|epoll_wait|select|pselect6?|nanosleep|clock_nanosleep|syscall|wait4"
                     r"|sigtimedwait|futex\w*wait\w*|lll_lock_wait\w*|pthread_cond_\w*wait|sem_\w*wait"
                     r"|do_futex_wait\w*)$")

# glibc's frames that report what it found before it aborts, and the argument that holds
# the message ("malloc(): unaligned tcache chunk detected").
GLIBC_REPORTS = re.compile(r"^(?:malloc_printerr|__libc_fatal|__fortify_fail|__assert_fail)$")
_MESSAGE = re.compile(r'\b(?:str|msg|message|assertion)=(?:\S+@entry=)?0x[0-9a-fA-F]+ "((?:[^"\\]|\\.)*)"')

# glibc's lines on stderr before it aborts, where gdb cannot show its reporting frame's
# argument (no debug information of glibc's): its heap checks' ("malloc(): unaligned
# tcache chunk detected", "double free or corruption (out)", "corrupted size vs.
# prev_size"), its fortified functions' and its assertions'.
GLIBC_LINE = re.compile(r"^(?:\w+\(\): .+|double free or corruption \(\S+\)|corrupted (?:size|double-linked list)\b.*"
                        r"|\*\*\* .+ \*\*\*: terminated|Fatal glibc error: .+|.+: Assertion `.+' failed\.)$")

# What gdb is asked for, of a core file and of a hung process alike; the stacks come last.
GDB_STACKS = ["-ex", "info proc mappings", "-ex", "info sharedlibrary", "-ex", "thread apply all bt"]

_FRAME = re.compile(r"^#(\d+)\s+(?:(0x[0-9a-fA-F]+) in )?(.*)$")
_MAPPING = re.compile(r"^\s*(0x[0-9a-fA-F]+)\s+(0x[0-9a-fA-F]+)\s+0x[0-9a-fA-F]+\s+0x[0-9a-fA-F]+"
                      r"(?:\s+[-rwxps]{4})?(?:\s+(\S.*?))?\s*$")
_LIBRARY = re.compile(r"^(0x[0-9a-fA-F]+)\s+(0x[0-9a-fA-F]+)\s+(?:Yes|No)(?: \(\*\))?\s+(\S.*?)\s*$")
_THREAD = re.compile(r"^Thread (\d+) \((.*)\):$")
_CURRENT = re.compile(r"^\[Current thread is (\d+) ")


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

    def same(self, other):
        """Whether two lines show the same frame: by their address where gdb printed one
        for each, however it printed the function; otherwise by function and file."""
        if self.address is not None or other.address is not None:
            return self.address == other.address
        return (self.name(), self.file, self.library) == (other.name(), other.file, other.library)

    def __str__(self):
        return "%s (#%d)" % (self.name(), self.number)


class Backtrace:
    """gdb's output parsed: mappings and libraries as (first address, end, path), the
    stacks, each a list of frames, innermost first, each stack's thread ("Thread 18
    \"host notifier\"", None where gdb printed no thread before it), and the dying
    thread's stack (that of gdb's current thread of a core file, or the first)."""

    def __init__(self, output):
        self.mappings, self.libraries, self.stacks, self.threads = [], [], [], []
        stack, thread, current, numbers = None, None, None, []
        for line in output.splitlines():
            if _FRAME.match(line):
                frame = Frame(line)
                if frame.number == 0 or stack is None:
                    stack = []
                    self.stacks.append(stack)
                    self.threads.append(thread)
                    numbers.append(thread and thread[0])
                stack.append(frame)
                continue
            m = _THREAD.match(line)
            if m:
                stack = None
                name = re.search(r' "([^"]*)"$', m.group(2))
                thread = (m.group(1), "Thread %s%s" % (m.group(1), ' "%s"' % name.group(1) if name else ""))
                continue
            m = _CURRENT.match(line)
            if m:
                current = m.group(1)
                continue
            m = _MAPPING.match(line)
            if m:
                self.mappings.append((int(m.group(1), 16), int(m.group(2), 16), m.group(3)))
                continue
            m = _LIBRARY.match(line)
            if m:
                # the range of the library's code (.text), "To" just past its end
                self.libraries.append((int(m.group(1), 16), int(m.group(2), 16), m.group(3)))
        # gdb shows the dying thread's innermost frame once when it opens a core file
        # ("Program terminated with signal ..."), before the stacks asked for, maybe with
        # a C++ function without its arguments' types ("f ()", in "bt" "f(int) ()")
        kept = [k for k, s in enumerate(self.stacks)
                if not (len(s) == 1 and any(later[0].same(s[0]) for later in self.stacks[k + 1:]))]
        self.stacks = [self.stacks[k] for k in kept]
        self.threads = [self.threads[k] and self.threads[k][1] for k in kept]
        numbers = [numbers[k] for k in kept]
        self.dying = next((s for s, n in zip(self.stacks, numbers) if current is not None and n == current),
                          self.stacks[0] if self.stacks else None)

    def others(self):
        """(thread, stack) of each thread but the dying one."""
        return [(t, s) for t, s in zip(self.threads, self.stacks) if s is not self.dying]


def waiting(stack):
    """Whether a thread waits in the kernel: one of glibc's waits among its innermost
    frames of glibc's (without glibc's debug information gdb names a wait's innermost
    function "??", its caller "pthread_cond_wait")."""
    for frame in stack or []:
        if not glibc_frame(frame):
            return False
        if WAITING.search(frame.name()):
            return True
    return False


def glibc_frame(frame):
    """Whether a frame is the C library's (glibc's sources are named "./..." or "../...")."""
    return bool((frame.file and frame.file.startswith(("./", "../")))
                or os.path.basename(frame.library or "").startswith("libc.so"))


def glibc_message(stack):
    """glibc's message on a stack that aborts in its report of what it found (a damaged
    heap), or None: the string argument of its reporting frame, as gdb prints it with
    glibc's debug information."""
    for frame in stack or []:
        if GLIBC_REPORTS.search(frame.name()):
            m = _MESSAGE.search(frame.function)
            if m:
                return m.group(1)
    return None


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

    def death(self, output, hung=False, exported=False, loading=False):
        """(tolerated, what): whether an Ardour's death (or hang) is taken as Ardour's own,
        and what shows it or why not. output is gdb's, or None (then nothing shows it);
        exported, whether the Ardour had written its export; loading, whether it died
        before the session was loaded. Of a death, the dying thread's stack and those of
        the other threads that were not waiting in the kernel are looked at; of a hang,
        every thread's."""
        trace = Backtrace(output or "")
        if not trace.stacks:
            return False, "gdb showed no stack"
        if hung:
            looked = [("a thread's stack", stack) for stack in trace.stacks]
        else:
            looked = [("the dying thread's stack", trace.dying)] + [
                ("the stack of another thread (%s), not waiting in the kernel" % (thread or "unnumbered"), stack)
                for thread, stack in trace.others() if not waiting(stack)]
        for where, stack in looked:
            ours = self.our_frames(trace, [stack])
            if ours:
                frame, why = ours[0]
                return False, "a frame of ours on %s: %s (%s)%s" % (
                    where, frame.line[:200], why, "" if len(ours) == 1 else ", and %d more" % (len(ours) - 1))
        for where, stack in looked:
            hosting = hosting_frame(stack, exported)
            if hosting:
                frame, why = hosting
                return False, "a frame of Ardour's hosting of a plug-in on %s: %s (#%d)%s" % (
                    where, frame.name()[:200], frame.number, why)
        if loading and not hung:
            parked = [stack for _, stack in trace.others() if waiting(stack)]
            holding = sum(1 for stack in parked if self.our_frames(trace, [stack]) or hosting_frame(stack, exported))
            dies = next((frame for frame in trace.dying if not system_frame(frame)), trace.dying[0])
            return True, ("taken as Ardour's own while loading: no frame of ours or of Ardour's hosting of a plug-in"
                          " on the dying thread or on the other threads that ran (%d); of the threads waiting in the"
                          " kernel (%d), %d in frames of ours or of the hosting; the dying thread dies in %s"
                          % (len(looked) - 1, len(parked), holding, frame_name(dies)))
        stacks = [stack for _, stack in looked]
        own = next(filter(None, (ardours_own(stack, exported) for stack in stacks if hung or stack is trace.dying)),
                   None)
        if not own:
            return False, "%s a frame of Ardour's export handler, its save after an export or its session" \
                          " teardown (ARDOUR::ExportHandler::, Session::save_state, Session::destroy, ~Session)" % (
                              "no thread's stack has" if hung else "the dying thread's stack has not")
        decided, destructor = own
        return True, "no frame of ours; taken as Ardour's own: %s runs in %s%s" % (
            "a thread" if hung else "the dying thread", decided,
            ", dies in %s" % destructor if destructor else "")


def system_frame(frame):
    """Whether a frame is the C or C++ runtime's, not the program's."""
    return glibc_frame(frame) or os.path.basename(frame.library or "").startswith("libstdc++.so")


def frame_name(frame):
    return str(frame) if frame.known() else "%s (#%d)" % (frame.function.split(" ")[0], frame.number)


def known_place(frame, exported):
    """Whether a frame is one of the places where Ardour dies of its own (its save only
    after an export)."""
    name = frame.name()
    return bool(ARDOUR_EXPORT_HANDLER.search(name) or ARDOUR_SESSION_TEARDOWN.search(name)
                or (exported and ARDOUR_SAVE.search(name)))


def hosting_frame(stack, exported):
    """(frame, why) of the innermost frame of Ardour's hosting of a plug-in inside the
    outermost of Ardour's places of its own deaths on a stack (innermost first), or
    anywhere on a stack that runs in none of them; None when there is no such frame. The
    session's export runs around its export handler: that frame, outside the handler,
    hosts nothing of the death's."""
    places = [k for k, frame in enumerate(stack) if known_place(frame, exported)]
    inside = stack[:places[-1]] if places else stack
    for k, frame in enumerate(inside):
        name = frame.name()
        if any(pattern.search(name) for pattern in PLUGIN_HOSTING):
            return frame, ""
        if PROCESSOR.search(name):
            plugin = next((f for f in stack[k + 1:] if PLUGIN.search(f.name())), None)
            if plugin:
                return frame, ", under %s" % plugin
    return None


def ardours_own(stack, exported=False):
    """(frame, destructor) when a stack (innermost first) runs in one of Ardour's places of
    its own deaths: the innermost frame of those, and the innermost destructor inside it
    (None when the death is in none), or None."""
    for k, frame in enumerate(stack):
        if known_place(frame, exported):
            destructor = next((f for f in stack[:k] if re.search(r"::~\w+$", f.name())), None)
            return frame, destructor
    return None
