#pragma once
// Waiting in a test for what another thread or process does, with a deadline generous
// enough for the sanitizer builds: the wait ends as soon as the condition holds, so the
// deadline costs nothing when all is well.

#include <chrono>
#include <thread>

namespace zek::test {

// True once the condition holds; false after 20 s.
template <class Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace zek::test
