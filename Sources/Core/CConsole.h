#pragma once
// CConsole: the framework's line output. Diagnostic lines of every subsystem go through
// CConsole::printLine, which hands each line to the installed console object, if any,
// and appends it to the log file, if a log path is set.
//
// The log path is a build setting (the ZEK_LOG_PATH definition, empty by default); in
// the product it is empty and no console is installed, so printLine writes nothing.
// With a path, the first line after start (or after clear or setLogPath) truncates the
// file and every later line is appended. The file is opened for each line and closed
// again; it is the framework's own file, the process's standard streams are never
// touched.
//
// Threads: printLine and clear may be called from any thread. The log mutex (item 3 of
// the start-up order, zek::logMutex) serialises the file and its first-write flag; the
// installed console is called outside that mutex, so a console guards itself.
// printLine blocks on the log mutex and on file output when a log path is set; it
// allocates nothing of its own. Not for the audio thread. With a log path set, lines
// are written only between start-up and unload (the log mutex exists only then).

namespace zek {

class CConsole
{
public:
    CConsole() = default;
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;
    virtual ~CConsole();

    // Forget everything shown.
    virtual void onClear() = 0;
    // Take one printed text (8-bit, zero-terminated, without the newline that
    // printLine was asked for). Called on the printing thread, outside the log mutex.
    virtual void onPrint(const char* text) = 0;

    // Prints one line: to the installed console, then (with a log path) to the log
    // file, followed by "\n" when newline is set. A null text prints as empty. A line
    // the file cannot take is lost without a report.
    static void printLine(const char* text, bool newline);
    // Clears the installed console and makes the next log line truncate the file.
    static void clear();

    // Installs a console for the whole process (null: none) and returns the one
    // installed before. The caller keeps ownership and uninstalls it before it dies.
    static CConsole* install(CConsole* console);
    static CConsole* installed();

    // The log path: empty when no log file is written. Set it only while no other
    // thread prints (start-up, tests); setting it makes the next line truncate the
    // file. A path of kMaxLogPath bytes or more is refused (false, nothing changes).
    static constexpr int kMaxLogPath = 4096;
    static bool setLogPath(const char* path);

    // Lines of a thread that must not print (the audio thread: no file, no lock, no
    // console call). While a CDeferLines lives on a thread, printLine there keeps the
    // line in a fixed queue instead (kDeferredLines lines of up to kDeferredLineBytes - 1
    // bytes, the rest cut; lines beyond the queue are counted and dropped), allocating
    // nothing and taking only the queue's spin lock. printDeferredLines prints them in
    // order, then one line "(%d console lines dropped)" when some were, on the calling
    // thread (the main thread's operations of the host wrapper call it). A thread's first
    // CDeferLines asks the system for nothing either, also on a thread the process has
    // never seen (a host's new audio thread).
    static constexpr int kDeferredLines = 32;
    static constexpr int kDeferredLineBytes = 256;
    class CDeferLines
    {
    public:
        CDeferLines() noexcept;
        ~CDeferLines();
        CDeferLines(const CDeferLines&) = delete;
        CDeferLines& operator=(const CDeferLines&) = delete;

    private:
        bool mOuter;
    };
    static void printDeferredLines();
    // Lines waiting to be printed.
    static int deferredLineCount();
    // The path as built or last set ("" when none). Read it while no thread sets it.
    static const char* logPath();
    static bool hasLogPath();
};

} // namespace zek
