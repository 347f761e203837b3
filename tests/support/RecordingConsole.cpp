#include "support/RecordingConsole.h"

namespace zek::test {

CRecordingConsole::CRecordingConsole()
{
    mPrevious = CConsole::install(this);
}

CRecordingConsole::~CRecordingConsole()
{
    CConsole::install(mPrevious);
}

void CRecordingConsole::onClear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mClears;
}

void CRecordingConsole::onPrint(const char* text)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.emplace_back(text);
}

std::vector<std::string> CRecordingConsole::lines() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

int CRecordingConsole::clearCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mClears;
}

void CRecordingConsole::forget()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.clear();
    mClears = 0;
}

} // namespace zek::test
