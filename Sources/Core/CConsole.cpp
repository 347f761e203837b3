#include "Core/CConsole.h"

#include "Core/CStaticInit.h"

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

static_assert(sizeof(ZEK_LOG_PATH) <= CConsole::kMaxLogPath, "the log path is too long");

} // namespace

CConsole::~CConsole() = default;

void CConsole::printLine(const char* text, bool newline)
{
    if (!text)
        text = "";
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
