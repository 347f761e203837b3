#include "Core/CStaticInit.h"

namespace zek {

namespace {
constexpr int kMaxExitHandlers = 64;
void (*gExitHandlers[kMaxExitHandlers])() = {};
int gExitHandlerCount = 0;
bool gInitialised = false;
} // namespace

void registerExitHandler(void (*handler)())
{
    if (gExitHandlerCount < kMaxExitHandlers)
        gExitHandlers[gExitHandlerCount++] = handler;
}

void staticInitialise()
{
    if (gInitialised)
        return;
    gInitialised = true;
}

void staticFinalise()
{
    while (gExitHandlerCount > 0)
        gExitHandlers[--gExitHandlerCount]();
    gInitialised = false;
}

} // namespace zek
