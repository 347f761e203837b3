#pragma once
// A console that records every printed line, installed for the process while it lives.
// Construct it in a test to see what CConsole::printLine (and everything printing
// through it) put out; the console installed before is put back when it dies.
// Lines may arrive from any thread.

#include "Core/CConsole.h"

#include <mutex>
#include <string>
#include <vector>

namespace zek::test {

class CRecordingConsole : public CConsole
{
public:
    CRecordingConsole();
    ~CRecordingConsole() override;

    void onClear() override;
    void onPrint(const char* text) override;

    // The texts printed since construction or the last forget, in order (onClear does
    // not forget them: clears are counted instead).
    std::vector<std::string> lines() const;
    int clearCount() const;
    void forget();

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
    int mClears = 0;
    CConsole* mPrevious = nullptr;
};

} // namespace zek::test
