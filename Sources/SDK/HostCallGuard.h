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
// method answers the given value (nothing for a method without a result). A method the
// host calls on its audio thread (process) ends in ZEK_AUDIO_CALL_CATCH instead: its line
// is handed to the log as one from the audio thread, which keeps it for later rather than
// writing it there.
//
// The line is made in a fixed buffer: logging allocates nothing and throws nothing (what
// the log function throws is dropped).
//
// Threads: any; the log function must be callable from the thread that failed.

namespace Steinberg {

// The thread a host call came on: the audio thread must not wait on output.
enum class EHostCallThread : unsigned char { other, audio };

// Where the lines go: standard error until the plug-in gives its own log.
using HostCallLogFunction = void (*)(const char* line, EHostCallThread thread);
void setHostCallLog(HostCallLogFunction log) noexcept;

// From inside a catch handler: logs the exception in flight as escaping from method.
void logEscapedException(const char* method, EHostCallThread thread = EHostCallThread::other) noexcept;

} // namespace Steinberg

#define ZEK_HOST_CALL_CATCH(...)                                                                 \
    catch (...)                                                                                   \
    {                                                                                             \
        ::Steinberg::logEscapedException(__func__);                                               \
        return __VA_ARGS__;                                                                       \
    }

#define ZEK_AUDIO_CALL_CATCH(...)                                                                \
    catch (...)                                                                                   \
    {                                                                                             \
        ::Steinberg::logEscapedException(__func__, ::Steinberg::EHostCallThread::audio);          \
        return __VA_ARGS__;                                                                       \
    }
