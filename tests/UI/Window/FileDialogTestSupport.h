#pragma once
// File panels answered by the test: a provider installed while it lives that records how
// each panel was set up and gives the queued answers in order (chosen paths, a cancel,
// or no panel at all), each there at the panel's first poll. A held panel stays open
// until the test answers it (answerHeld), as a user who takes a while; the test sees
// whether it still shows, how often it was brought to the front and whether it was closed
// unanswered. A provider or panel can also fail by throwing (throwAtStart, throwAtPoll).
// A panel without a queued answer is a test failure and a cancel.

#include "Platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zek::test {

// A held panel, shared by the provider and the panel's session.
struct CHeldFileDialogPanel
{
    bool showing = false;          // started, and neither answered nor closed
    bool closedUnanswered = false; // its session went while it showed
    int polls = 0;
    int broughtToFront = 0;
    bool throwAtPoll = false;
    std::optional<platform::CFileDialogAnswer> answer; // given by the test
};

class CScriptedFileDialogProvider final : public platform::CFileDialogProvider
{
public:
    using Status = platform::CFileDialogAnswer::Status;

    CScriptedFileDialogProvider() : mScope(*this) {}

    void choose(std::vector<std::string> paths) { mAnswers.push_back({{Status::Chosen, std::move(paths), {}}, false}); }
    void cancel() { mAnswers.push_back({{Status::Cancelled, {}, {}}, false}); }
    void refuse(std::string reason) { mAnswers.push_back({{Status::Unavailable, {}, std::move(reason)}, false}); }
    // The next panel stays open until answerHeld.
    void hold() { mAnswers.push_back({{}, true}); }
    // The next start throws.
    void throwAtStart() { mAnswers.push_back({{}, false, true}); }
    // The held panel's next poll throws.
    void throwAtPoll()
    {
        ASSERT_TRUE(held) << "no panel was held";
        held->throwAtPoll = true;
    }
    // The held panel's user chooses the paths (none: cancels).
    void answerHeld(std::vector<std::string> paths)
    {
        ASSERT_TRUE(held) << "no panel was held";
        held->answer = platform::CFileDialogAnswer{paths.empty() ? Status::Cancelled : Status::Chosen,
                                                   std::move(paths), {}};
    }

    std::unique_ptr<platform::CFileDialogSession> start(const platform::CFileDialogPanel& panel) override
    {
        panels.push_back(panel);
        if (mAnswers.empty()) {
            ADD_FAILURE() << "a panel was shown without a queued answer";
            return std::make_unique<platform::CAnsweredFileDialogSession>(platform::CFileDialogAnswer{});
        }
        const Scripted next = mAnswers.front();
        mAnswers.pop_front();
        if (next.throws)
            throw std::runtime_error("the provider failed");
        if (!next.held)
            return std::make_unique<platform::CAnsweredFileDialogSession>(next.answer);
        held = std::make_shared<CHeldFileDialogPanel>();
        held->showing = true;
        return std::make_unique<CHeldSession>(held);
    }

    size_t pendingAnswers() const { return mAnswers.size(); }

    std::vector<platform::CFileDialogPanel> panels;
    std::shared_ptr<CHeldFileDialogPanel> held; // the panel held last

private:
    struct Scripted
    {
        platform::CFileDialogAnswer answer;
        bool held;
        bool throws = false;
    };

    class CHeldSession final : public platform::CFileDialogSession
    {
    public:
        explicit CHeldSession(std::shared_ptr<CHeldFileDialogPanel> panel) : mPanel(std::move(panel)) {}
        ~CHeldSession() override
        {
            if (mPanel->showing)
                mPanel->closedUnanswered = true;
            mPanel->showing = false;
        }
        void bringToFront() override { ++mPanel->broughtToFront; }
        bool poll(platform::CFileDialogAnswer& answer) override
        {
            ++mPanel->polls;
            if (mPanel->throwAtPoll)
                throw std::runtime_error("the panel failed");
            if (!mPanel->answer)
                return false;
            mPanel->showing = false;
            answer = *mPanel->answer;
            return true;
        }

    private:
        std::shared_ptr<CHeldFileDialogPanel> mPanel;
    };

    std::deque<Scripted> mAnswers;
    platform::CFileDialogProviderScope mScope;
};

} // namespace zek::test
