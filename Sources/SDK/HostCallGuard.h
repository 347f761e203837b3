#pragma once
// No C++ exception crosses into the host: a host calls through the C ABI and cannot catch
// one, so an exception leaving a method it called would end its process. Every method a
// host calls (the interfaces of SDK/FUnknown.h, SDK/VstInterfaces.h and SDK/PlugView.h as
// the plug-in implements them, and the module's entry points) is written as a function
// try block ending in ZEK_HOST_CALL_CATCH with the answer for a failure:
//
//     tresult Thing::setState(IBStream* state)
//     try {
//         ...
//     }
//     ZEK_HOST_CALL_CATCH(kInternalError)
//
// What escapes is logged as one line naming the method and the exception's text, and the
// method answers the given value (nothing for a method without a result).
//
// Threads: any; the log function must be callable from the thread that failed.

namespace Steinberg {

// Where the lines go: standard error until the plug-in gives its own log.
using HostCallLogFunction = void (*)(const char* line);
void setHostCallLog(HostCallLogFunction log) noexcept;

// From inside a catch handler: logs the exception in flight as escaping from method.
void logEscapedException(const char* method) noexcept;

} // namespace Steinberg

#define ZEK_HOST_CALL_CATCH(...)                                                                 \
    catch (...)                                                                                   \
    {                                                                                             \
        ::Steinberg::logEscapedException(__func__);                                               \
        return __VA_ARGS__;                                                                       \
    }
