/*
 * Splits a message into lines and hands each one to a single process-wide printer callback. One
 * recursive mutex covers both the installing of a printer and the whole printing of a message, so
 * the two never overlap between threads.
 */
#include "Platform/Alert.h"

#include <cstring>
#include <pthread.h>
#include <string>

namespace zek::platform {

namespace {

// Usable from the first static constructor on, never destroyed.
pthread_mutex_t gPrinterMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
CLinePrinter gPrinter = nullptr;
void* gPrinterContext = nullptr;

class CPrinterGuard
{
public:
    CPrinterGuard() noexcept { pthread_mutex_lock(&gPrinterMutex); }
    ~CPrinterGuard() { pthread_mutex_unlock(&gPrinterMutex); }
    CPrinterGuard(const CPrinterGuard&) = delete;
    CPrinterGuard& operator=(const CPrinterGuard&) = delete;
};

} // namespace

void setAlertPrinter(CLinePrinter printer, void* context) noexcept
{
    CPrinterGuard guard;
    gPrinter = printer;
    gPrinterContext = printer ? context : nullptr;
}

void showAlert(const char* title, const char* message) noexcept
{
    CPrinterGuard guard;
    // Read once: a printer that installs another one finishes this message itself.
    CLinePrinter printer = gPrinter;
    void* context = gPrinterContext;
    if (!printer)
        return;
    if (title && title[0] != 0)
        printer(context, title);
    std::string line;
    // For "a\n\nb" this prints "a", an empty line and "b"; for "a\n" it prints "a" and stops, as
    // rest then stands at the final 0.
    for (const char* rest = message ? message : ""; *rest != 0;) {
        const char* end = strchr(rest, '\n');
        size_t length = end ? size_t(end - rest) : strlen(rest);
        // Copied because the printer takes a 0-terminated string, while the line may end at a
        // newline inside the message.
        line.assign(rest, length);
        printer(context, line.c_str());
        rest += length + (end ? 1 : 0);
    }
}

} // namespace zek::platform
