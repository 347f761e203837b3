#pragma once
// The text of the exception a catch handler is handling, for the one line that reports
// it: its what() for a std::exception, else "an exception of unknown type". Only from
// inside a catch handler (elsewhere there is nothing to rethrow and the process ends).
// Allocates nothing, throws nothing. Any thread.

#include <exception>

namespace zek::platform {

inline const char* caughtExceptionText() noexcept
{
    try {
        throw;
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

} // namespace zek::platform
