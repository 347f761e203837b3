// The window closer: direct and posted confirmations, the order of denials (a denial
// ends the cycle whatever came before it), a failing question, identifiers and lookups.

#include "WindowOpenCloseTestSupport.h"

using namespace zek;
using namespace zek::test;

namespace {

class WindowCloser : public WindowOpenCloseTest
{
protected:
    void SetUp() override
    {
        WindowOpenCloseTest::SetUp();
        owner = view(ui, "owner", {});
    }
    // Root views "a" and "b" answering as given; a queue asking them in that order.
    int32_t queueOf(const char* answerA, const char* answerB)
    {
        view(ui, "a", {{"answer", answerA}});
        view(ui, "b", {{"answer", answerB}});
        const int32_t id = closer->createQueue(owner->getFullName());
        closer->addWindow(id, CString("ui.a"));
        closer->addWindow(id, CString("ui.b"));
        return id;
    }
    std::string answer(const char* event, int32_t id, const char* window)
    {
        CVariantMap arguments;
        arguments.get("queue-id")->value.setInt(id);
        arguments.get("window")->value.setFromCString(window);
        return takeMessage(closer->runEvent(CString(event), arguments));
    }

    CView* owner = nullptr;
};

} // namespace

// Every view confirms within its question: the last confirmation closes, inside
// runQueue, which then stops because the queue is gone.
TEST_F(WindowCloser, DirectConfirmationsCloseWithinTheCycle)
{
    const int32_t id = queueOf("confirm", "confirm");
    EXPECT_EQ(takeMessage(closer->runQueue(id)), "");
    const std::vector<std::string> expected = {"a pre-close-window 1", "b pre-close-window 1",
                                               "owner perform-close-window"};
    EXPECT_EQ(windowEventLog(), expected);
    EXPECT_FALSE(closer->hasQueue(id));
}

// Answers posted through the bridge arrive after runQueue has asked everybody; the last
// one to arrive closes.
TEST_F(WindowCloser, PostedConfirmationsCloseWhenTheLastArrives)
{
    const int32_t id = queueOf("post-confirm", "post-confirm");
    EXPECT_EQ(takeMessage(closer->runQueue(id)), "");
    const std::vector<std::string> asked = {"a pre-close-window 1", "b pre-close-window 1"};
    EXPECT_EQ(windowEventLog(), asked);
    EXPECT_TRUE(closer->hasQueue(id));

    loop.pumpUntilIdle();
    std::vector<std::string> closed = asked;
    closed.push_back("owner perform-close-window");
    EXPECT_EQ(windowEventLog(), closed);
    EXPECT_FALSE(closer->hasQueue(id));
}

// A denial ends the cycle, whenever it comes and whatever the other window answered;
// nothing closes, and a confirmation arriving afterwards finds no queue.
TEST_F(WindowCloser, AnyDenialEndsTheCycle)
{
    struct Case
    {
        const char* name;
        const char* answerA;
        const char* answerB;
        std::vector<std::pair<const char*, const char*>> later; // event, window
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"first window denies at once", "deny", "confirm", {}, {"a pre-close-window 1"}},
        {"second denies after the first confirmed", "confirm", "deny", {},
         {"a pre-close-window 1", "b pre-close-window 1"}},
        {"posted denial", "post-confirm", "post-deny", {}, {"a pre-close-window 1", "b pre-close-window 1"}},
        {"second denies while the first is unanswered", "none", "none",
         {{"deny-close-window", "ui.b"}, {"confirm-close-window", "ui.a"}},
         {"a pre-close-window 1", "b pre-close-window 1"}},
        {"first denies after the second confirmed", "none", "confirm",
         {{"deny-close-window", "ui.a"}, {"confirm-close-window", "ui.a"}},
         {"a pre-close-window 1", "b pre-close-window 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const int32_t id = queueOf(c.answerA, c.answerB);
        EXPECT_EQ(takeMessage(closer->runQueue(id)), "");
        loop.pumpUntilIdle();
        for (const auto& [event, window] : c.later)
            EXPECT_EQ(answer(event, id, window), "");
        EXPECT_EQ(windowEventLog(), c.log);
        EXPECT_FALSE(closer->hasQueue(id));
        EXPECT_EQ(closer->queueCount(), 0);
    }
}

// A question that fails ends the cycle silently: the queue goes, nobody else is asked.
TEST_F(WindowCloser, AFailingQuestionEndsTheCycleSilently)
{
    const int32_t id = queueOf("fail", "confirm");
    EXPECT_EQ(takeMessage(closer->runQueue(id)), "");
    const std::vector<std::string> expected = {"a pre-close-window 1"};
    EXPECT_EQ(windowEventLog(), expected);
    EXPECT_FALSE(closer->hasQueue(id));
}

// Answers from windows not in the queue, or for unknown queues, change nothing; the
// readiness check still runs (an empty queue is ready at once).
TEST_F(WindowCloser, StrayAnswersChangeNothing)
{
    const int32_t id = queueOf("none", "none");
    EXPECT_EQ(takeMessage(closer->runQueue(id)), "");
    EXPECT_EQ(answer("deny-close-window", id, "ui.other"), "");
    EXPECT_EQ(answer("deny-close-window", id + 7, "ui.a"), "");
    EXPECT_EQ(answer("confirm-close-window", id, "ui.a"), "");
    EXPECT_TRUE(closer->hasQueue(id));
    EXPECT_EQ(answer("confirm-close-window", id, "ui.b"), "");
    EXPECT_FALSE(closer->hasQueue(id));
    EXPECT_EQ(windowEventLog().back(), "owner perform-close-window");
}

TEST_F(WindowCloser, IdentifiersCountUpAndAnEmptyQueueClosesAtOnce)
{
    EXPECT_EQ(closer->createQueue(CString("ui.owner")), 1);
    EXPECT_EQ(closer->createQueue(CString("ui.owner")), 2);
    EXPECT_EQ(takeMessage(closer->runQueue(2)), "");
    const std::vector<std::string> expected = {"owner perform-close-window"};
    EXPECT_EQ(windowEventLog(), expected);
    EXPECT_FALSE(closer->hasQueue(2));
    EXPECT_EQ(closer->createQueue(CString("ui.owner")), 3);
}

// A root view or owner that cannot be found is an error, and the queue stays.
TEST_F(WindowCloser, LookupFailuresAreReturnedAndTheQueueStays)
{
    int32_t id = closer->createQueue(owner->getFullName());
    closer->addWindow(id, CString("ui.gone"));
    EXPECT_EQ(takeMessage(closer->runQueue(id)), "Unable to find object 'ui.gone' ('ui.gone') at ui.window-shared-data.window-closer.");
    EXPECT_TRUE(closer->hasQueue(id));

    // Not a view.
    id = closer->createQueue(owner->getFullName());
    closer->addWindow(id, CString("ui.palette"));
    EXPECT_EQ(takeMessage(closer->runQueue(id)),
              "Incompatible type of object 'ui.palette' ('ui.palette') at ui.window-shared-data.window-closer.");
    EXPECT_TRUE(closer->hasQueue(id));

    id = closer->createQueue(CString("ui.nobody"));
    EXPECT_EQ(takeMessage(closer->runQueue(id)),
              "Unable to find object 'ui.nobody' ('ui.nobody') at ui.window-shared-data.window-closer.");
    EXPECT_TRUE(closer->hasQueue(id));
    EXPECT_TRUE(windowEventLog().empty());
}
