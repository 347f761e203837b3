/*
 * Keeps one text for the whole process and passes it to and from the system clipboard registered
 * for the calling thread. Setting stores the text first and then offers it; reading first lets
 * foreign text replace the stored one. One mutex guards both the text and the registrations, and
 * is released before a system clipboard is called.
 */
#include "Platform/Clipboard.h"

#include "Platform/Thread.h"

#include <algorithm>
#include <pthread.h>
#include <string>
#include <vector>

namespace zek::platform {

namespace {

pthread_mutex_t gClipboardMutex = PTHREAD_MUTEX_INITIALIZER;
std::string gClipboardText;

struct CSystemEntry
{
    CSystemClipboard* clipboard;
    CThreadId thread;
};
std::vector<CSystemEntry> gSystemClipboards; // guarded by gClipboardMutex

class CClipboardGuard
{
public:
    CClipboardGuard() noexcept { pthread_mutex_lock(&gClipboardMutex); }
    ~CClipboardGuard() { pthread_mutex_unlock(&gClipboardMutex); }
    CClipboardGuard(const CClipboardGuard&) = delete;
    CClipboardGuard& operator=(const CClipboardGuard&) = delete;
};

// The system clipboard serving the calling thread, or null.
CSystemClipboard* systemClipboardOfThisThread()
{
    const CThreadId self = CThreadId::current();
    CClipboardGuard guard;
    // Searched from the back, so with A and then B added on one thread B serves, and A again once
    // B is removed.
    for (auto at = gSystemClipboards.rbegin(); at != gSystemClipboards.rend(); ++at)
        if (at->thread == self)
            return at->clipboard;
    return nullptr;
}

} // namespace

CSystemClipboard::~CSystemClipboard() = default;

void addSystemClipboard(CSystemClipboard* clipboard)
{
    if (!clipboard)
        return;
    CClipboardGuard guard;
    gSystemClipboards.push_back({clipboard, CThreadId::current()});
}

void removeSystemClipboard(CSystemClipboard* clipboard)
{
    CClipboardGuard guard;
    // Drops every entry of this object, whichever thread added it.
    std::erase_if(gSystemClipboards, [clipboard](const CSystemEntry& e) { return e.clipboard == clipboard; });
}

void setClipboardText(const char* utf8, size_t length) noexcept
{
    std::string text;
    {
        CClipboardGuard guard;
        if (length == 0)
            gClipboardText.clear();
        else
            gClipboardText.assign(utf8, length);
        // Copied under the lock, since another thread may change gClipboardText while textSet
        // runs.
        text = gClipboardText;
    }
    if (CSystemClipboard* system = systemClipboardOfThisThread())
        system->textSet(text);
}

void getClipboardText(CClipboardReader reader, void* context) noexcept
{
    std::string foreign;
    if (CSystemClipboard* system = systemClipboardOfThisThread(); system && system->readForeignText(foreign)) {
        // This guard must end with the block: the mutex is not recursive, and the next guard locks
        // it again.
        CClipboardGuard guard;
        gClipboardText = std::move(foreign);
    }
    CClipboardGuard guard;
    reader(context, gClipboardText.data(), gClipboardText.size());
}

} // namespace zek::platform
