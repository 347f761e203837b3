// The audio tests run on the core test main, which runs the framework's start-up but
// knows no library above the core. The audio library fills its start-up slots here,
// before main runs the initialiser, as the plug-in module does before its own.

#include "Audio/CAudioStaticInit.h"

namespace {

const bool gAudioInstalled = (zek::CAudioStaticInit::install(), true);

} // namespace
