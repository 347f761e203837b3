#include "Platform/Clipboard.h"

#include <pthread.h>
#include <string>

namespace zek::platform {

namespace {

pthread_mutex_t gClipboardMutex = PTHREAD_MUTEX_INITIALIZER;
std::string gClipboardText;

class CClipboardGuard
{
public:
    CClipboardGuard() noexcept { pthread_mutex_lock(&gClipboardMutex); }
    ~CClipboardGuard() { pthread_mutex_unlock(&gClipboardMutex); }
    CClipboardGuard(const CClipboardGuard&) = delete;
    CClipboardGuard& operator=(const CClipboardGuard&) = delete;
};

} // namespace

void setClipboardText(const char* utf8, size_t length) noexcept
{
    CClipboardGuard guard;
    if (length == 0)
        gClipboardText.clear();
    else
        gClipboardText.assign(utf8, length);
}

void getClipboardText(CClipboardReader reader, void* context) noexcept
{
    CClipboardGuard guard;
    reader(context, gClipboardText.data(), gClipboardText.size());
}

} // namespace zek::platform
