#include "Core/CConsole.h"

#include "Core/CStaticInit.h"
#include "Core/FaultLines.h"
#include "Platform/CaughtException.h"
#include "Platform/SpinLock.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#ifndef ZEK_LOG_PATH
#define ZEK_LOG_PATH ""
#endif

namespace zek {

namespace {

std::atomic<CConsole*> gInstalledConsole{nullptr};

// Path, flag and first-write state of the log file; the file's own state is guarded by
// the log mutex, the flags are atomics so the quiet path takes no lock.
constinit char gLogPath[CConsole::kMaxLogPath] = ZEK_LOG_PATH;
std::atomic<bool> gHasLogPath{sizeof(ZEK_LOG_PATH) > 1};
bool gFirstWrite = true;

// Whether the thread defers its lines. In the initial-exec model: the loader then keeps
// the thread-local storage of the whole module (this flag and every other thread_local
// of the bundle) beside each thread's own, made with the thread; in the default model a
// loaded module's storage is made by the system allocator on a thread's first use, and a
// host's audio thread may be new at any block.
[[gnu::tls_model("initial-exec")]] thread_local bool tDeferring = false;

// Lines of deferring threads, in order, under the spin lock.
struct DeferredLines
{
    platform::CSpinLock lock;
    char lines[CConsole::kDeferredLines][CConsole::kDeferredLineBytes] = {};
    bool faults[CConsole::kDeferredLines] = {};  // the line goes to standard error too
    int first = 0;
    int count = 0;
    int dropped = 0;
};
constinit DeferredLines gDeferred;

void deferLine(const char* text, bool fault = false)
{
    platform::CSpinLockGuard guard(gDeferred.lock);
    if (gDeferred.count == CConsole::kDeferredLines) {
        ++gDeferred.dropped;
        return;
    }
    const int slot = (gDeferred.first + gDeferred.count) % CConsole::kDeferredLines;
    gDeferred.faults[slot] = fault;
    char* line = gDeferred.lines[slot];
    std::strncpy(line, text, CConsole::kDeferredLineBytes - 1);
    line[CConsole::kDeferredLineBytes - 1] = '\0';
    ++gDeferred.count;
}

// One line with its newline in a single write, so that lines of several threads do not
// mix. Standard error is unbuffered: nothing is allocated.
void writeStandardErrorLine(const char* text) noexcept
{
    char line[kFaultLineBytes + 1];
    const size_t length = strnlen(text, kFaultLineBytes - 1);
    std::memcpy(line, text, length);
    line[length] = '\n';
    std::fwrite(line, 1, length + 1, stderr);
}

static_assert(sizeof(ZEK_LOG_PATH) <= CConsole::kMaxLogPath, "the log path is too long");

} // namespace

CConsole::~CConsole() = default;

void CConsole::printLine(const char* text, bool newline)
{
    if (!text)
        text = "";
    if (tDeferring) {
        deferLine(text);
        return;
    }
    if (CConsole* console = gInstalledConsole.load(std::memory_order_acquire))
        console->onPrint(text);
    if (!gHasLogPath.load(std::memory_order_acquire))
        return;

    platform::CRecursiveMutexGuard guard(logMutex());
    FILE* file = std::fopen(gLogPath, gFirstWrite ? "wb" : "ab");
    gFirstWrite = false;
    if (!file)
        return;
    std::fwrite(text, 1, std::strlen(text), file);
    if (newline)
        std::fputc('\n', file);
    std::fclose(file);
}

void printFaultLine(const char* text) noexcept
{
    if (!text)
        text = "";
    if (tDeferring) {
        deferLine(text, true);
        return;
    }
    writeStandardErrorLine(text);
    try {
        CConsole::printLine(text, true);
    } catch (...) {
        // The console lost the line; standard error has it.
    }
}

void printCaughtException(const char* context) noexcept
{
    char line[kFaultLineBytes];
    std::snprintf(line, sizeof line, "ERROR: exception %s: %s", context ? context : "",
                  platform::caughtExceptionText());
    printFaultLine(line);
}

CConsole::CDeferLines::CDeferLines() noexcept : mOuter(!tDeferring)
{
    tDeferring = true;
}

CConsole::CDeferLines::~CDeferLines()
{
    if (mOuter)
        tDeferring = false;
}

void CConsole::printDeferredLines()
{
    for (;;) {
        char line[kDeferredLineBytes];
        bool taken = false;
        bool fault = false;
        int dropped = 0;
        {
            platform::CSpinLockGuard guard(gDeferred.lock);
            if (gDeferred.count > 0) {
                std::memcpy(line, gDeferred.lines[gDeferred.first], sizeof line);
                fault = gDeferred.faults[gDeferred.first];
                gDeferred.first = (gDeferred.first + 1) % kDeferredLines;
                --gDeferred.count;
                taken = true;
            } else {
                dropped = gDeferred.dropped;
                gDeferred.dropped = 0;
            }
        }
        if (taken) {
            if (fault)
                printFaultLine(line);
            else
                printLine(line, true);
            continue;
        }
        if (dropped > 0) {
            std::snprintf(line, sizeof line, "(%d console lines dropped)", dropped);
            printLine(line, true);
        }
        return;
    }
}

int CConsole::deferredLineCount()
{
    platform::CSpinLockGuard guard(gDeferred.lock);
    return gDeferred.count;
}

void CConsole::clear()
{
    if (CConsole* console = gInstalledConsole.load(std::memory_order_acquire))
        console->onClear();
    platform::CRecursiveMutexGuard guard(logMutex());
    gFirstWrite = true;
}

CConsole* CConsole::install(CConsole* console)
{
    return gInstalledConsole.exchange(console, std::memory_order_acq_rel);
}

CConsole* CConsole::installed()
{
    return gInstalledConsole.load(std::memory_order_acquire);
}

bool CConsole::setLogPath(const char* path)
{
    if (!path)
        path = "";
    const size_t length = std::strlen(path);
    if (length >= size_t(kMaxLogPath))
        return false;
    platform::CRecursiveMutexGuard guard(logMutex());
    std::memcpy(gLogPath, path, length + 1);
    gFirstWrite = true;
    gHasLogPath.store(length > 0, std::memory_order_release);
    return true;
}

const char* CConsole::logPath()
{
    return gLogPath;
}

bool CConsole::hasLogPath()
{
    return gHasLogPath.load(std::memory_order_acquire);
}

} // namespace zek
