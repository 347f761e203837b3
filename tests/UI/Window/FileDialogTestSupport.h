#pragma once
// File panels answered by the test: a provider installed while it lives that records how
// each panel was set up and gives the queued answers in order (chosen paths, a cancel,
// or no panel at all). A panel without a queued answer is a test failure and a cancel.

#include "Platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace zek::test {

class CScriptedFileDialogProvider final : public platform::CFileDialogProvider
{
public:
    using Status = platform::CFileDialogAnswer::Status;

    CScriptedFileDialogProvider() : mScope(*this) {}

    void choose(std::vector<std::string> paths) { mAnswers.push_back({Status::Chosen, std::move(paths), {}}); }
    void cancel() { mAnswers.push_back({Status::Cancelled, {}, {}}); }
    void refuse(std::string reason) { mAnswers.push_back({Status::Unavailable, {}, std::move(reason)}); }

    platform::CFileDialogAnswer runModal(const platform::CFileDialogPanel& panel) override
    {
        panels.push_back(panel);
        if (mAnswers.empty()) {
            ADD_FAILURE() << "a panel was shown without a queued answer";
            return {};
        }
        platform::CFileDialogAnswer answer = mAnswers.front();
        mAnswers.pop_front();
        return answer;
    }

    size_t pendingAnswers() const { return mAnswers.size(); }

    std::vector<platform::CFileDialogPanel> panels;

private:
    std::deque<platform::CFileDialogAnswer> mAnswers;
    platform::CFileDialogProviderScope mScope;
};

} // namespace zek::test
