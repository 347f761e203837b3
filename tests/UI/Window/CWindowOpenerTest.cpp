// The window opener: windows opened at once, waits for an object to go, the wait
// timeout on the manual clock, replacement of a request, the retry timer, creation
// errors, and a failing pass that never opens a window twice.

#include "WindowOpenCloseTestSupport.h"

#include "support/RecordingConsole.h"

#include <algorithm>

using namespace zek;
using namespace zek::test;

namespace {

constexpr uint64_t kMillisecond = 1000000;

const char* const kTemplates =
    "<template name='test:popup' class='test:answering-view' is-root-view='true' is-popup-window='true' window='ui.window'/>"
    "<template name='test:local' class='test:answering-view' is-root-view='true' is-local-popup='true' window='ui.popup-window'/>"
    "<template name='test:window' class='test:answering-view' is-root-view='true' window='ui.other-window'/>"
    "<template name='test:retry' class='test:plain'/>";

class WindowOpener : public WindowOpenCloseTest
{
protected:
    void SetUp() override
    {
        WindowOpenCloseTest::SetUp();
        ASSERT_EQ(load(kTemplates), "");
        // The parent's window: a view that logs the "popup-changed" it gets.
        view(ui, "frame", {});
        EXPECT_EQ(takeMessage(main->setAttribute(CString("window"), CString("ui.frame"), true)), "");
        EXPECT_EQ(set("interval-timer-tag", "test:retry"), "");
        EXPECT_EQ(set("update-interval", "40"), "");
    }
    std::string set(const char* name, const char* text)
    {
        return takeMessage(opener->setAttribute(CString(name), CString(text), true));
    }
    std::string open(const char* tag, const char* child, const char* waitName = "", bool showErrors = false,
                     const char* parent = "ui.main")
    {
        CVariantMap arguments;
        arguments.get("label")->value.setFromCString(child);
        return takeMessage(opener->openWindow(CString(parent), CString(tag), CString(child), arguments,
                                              CString(waitName), showErrors));
    }
    // One tick of the retry timer (which must exist).
    std::string tick()
    {
        CObject* timer = opener->intervalTimer();
        EXPECT_NE(timer, nullptr);
        return timer ? takeMessage(timer->runEventBridged(CString("tick"), false)) : "no timer";
    }
    int created(const std::string& tag)
    {
        return int(std::count_if(windowEventLog().begin(), windowEventLog().end(), [&](const std::string& line) {
            return line.rfind("main popup-created", 0) == 0 && line.size() > tag.size() &&
                   line.compare(line.size() - tag.size(), tag.size(), tag) == 0;
        }));
    }
    CObject* waitObject() { return add(main, "old", "test:plain"); }
};

} // namespace

// Without a wait the window opens at once, as a child of the parent made from the
// template with the request's name and arguments, and nothing is left pending.
TEST_F(WindowOpener, OpensAtOnceAndTellsTheParent)
{
    struct Case
    {
        const char* name;
        const char* tag;
        const char* created;
    };
    const Case cases[] = {
        {"popup window: always local", "test:popup",
         "frame popup-changed ui.main ui.main.popup|main popup-created 1 ui.window test:popup"},
        {"its own is-local-popup", "test:local", "main popup-created 1 ui.popup-window test:local"},
        {"plain window", "test:window", "main popup-created 0 ui.other-window test:window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windowEventLog().clear();
        ASSERT_EQ(open(c.tag, c.tag + 5), "");
        CObject* made = main->findChild(CString(c.tag + 5));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(utf8(made->getAttrString("label")), c.tag + 5);
        std::string log;
        for (const std::string& line : windowEventLog())
            log += (log.empty() ? "" : "|") + line;
        EXPECT_EQ(log, c.created);
        EXPECT_EQ(opener->pendingCount(), 0);
        EXPECT_EQ(opener->intervalTimer(), nullptr);
    }
}

// A request waits while its object exists; the first tick after the object went opens
// the window, and the retry timer goes with the last request.
TEST_F(WindowOpener, WaitsForTheObjectToGo)
{
    EXPECT_EQ(set("wait-timeout", "1"), "");
    CObject* old = waitObject();
    ASSERT_EQ(open("test:popup", "popup", "ui.main.old"), "");
    EXPECT_EQ(opener->pendingCount(), 1);
    CObject* timer = opener->intervalTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getAttrInt("interval"), 40);
    EXPECT_EQ(created("test:popup"), 0);

    loop.advance(500 * kMillisecond);
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(created("test:popup"), 0);

    CObject::destroy(old);
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(created("test:popup"), 1);
    EXPECT_EQ(opener->pendingCount(), 0);
    EXPECT_EQ(opener->intervalTimer(), nullptr);
    // The timer itself goes once its tick is over.
    loop.pumpUntilIdle();
    EXPECT_EQ(opener->findChild(CString("update-timer")), nullptr);
}

// A request whose object outlives the wait timeout is dropped unopened, at the first
// pass after the timeout (0 when the attribute is absent).
TEST_F(WindowOpener, DropsARequestWhoseObjectOutlivesTheTimeout)
{
    struct Case
    {
        const char* name;
        const char* timeout; // empty: attribute absent
        uint64_t wait;       // before the tick
        bool kept;
    };
    const Case cases[] = {
        {"absent: no time passed", "", 0, true},
        {"absent: 1 ms passed", "", 1 * kMillisecond, false},
        {"0.25 s: at the timeout", "0.25", 250 * kMillisecond, true},
        {"0.25 s: past it", "0.25", 251 * kMillisecond, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (*c.timeout) {
            EXPECT_EQ(set("wait-timeout", c.timeout), "");
        }
        waitObject();
        ASSERT_EQ(open("test:popup", "popup", "ui.main.old"), "");
        loop.advance(c.wait);
        EXPECT_EQ(tick(), "");
        EXPECT_EQ(opener->pendingCount(), c.kept ? 1 : 0);
        EXPECT_EQ(opener->intervalTimer() != nullptr, c.kept);
        EXPECT_EQ(created("test:popup"), 0);
    }
}

// A second request for the same template under the same parent replaces the first, with
// the second's data and a fresh wait.
TEST_F(WindowOpener, ASecondRequestReplacesTheFirst)
{
    EXPECT_EQ(set("wait-timeout", "1"), "");
    CObject* old = waitObject();
    ASSERT_EQ(open("test:popup", "first", "ui.main.old"), "");
    loop.advance(600 * kMillisecond);
    ASSERT_EQ(open("test:popup", "second", "ui.main.old"), "");
    ASSERT_EQ(opener->pendingCount(), 1);
    EXPECT_EQ(utf8(opener->pending(0).childName), "second");

    // 1.2 s after the first request, 0.6 s after the second: still waiting.
    loop.advance(600 * kMillisecond);
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(opener->pendingCount(), 1);

    CObject::destroy(old);
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(created("test:popup"), 1);
    EXPECT_EQ(main->findChild(CString("first")), nullptr);
    EXPECT_NE(main->findChild(CString("second")), nullptr);
}

// A pass that fails part-way drops the requests it carried out: the next pass opens
// none of them again, and the requests after the failure are still served.
TEST_F(WindowOpener, AFailedPassNeverOpensAWindowTwice)
{
    EXPECT_EQ(set("wait-timeout", "10"), "");
    CObject* old = waitObject();
    ASSERT_EQ(open("test:popup", "popup", "ui.main.old"), "");
    ASSERT_EQ(open("test:missing", "missing", "ui.main.old"), "");
    ASSERT_EQ(open("test:local", "local", "ui.main.old"), "");
    ASSERT_EQ(opener->pendingCount(), 3);

    CObject::destroy(old);
    EXPECT_EQ(tick(), "Run-time template 'test:missing' does not exist.");
    EXPECT_EQ(created("test:popup"), 1);
    EXPECT_EQ(created("test:local"), 0);
    ASSERT_EQ(opener->pendingCount(), 1);
    EXPECT_EQ(utf8(opener->pending(0).windowTag), "test:local");

    EXPECT_EQ(tick(), "");
    EXPECT_EQ(created("test:popup"), 1);
    EXPECT_EQ(created("test:local"), 1);
    EXPECT_EQ(opener->pendingCount(), 0);
}

// Creation errors are returned, or with showErrors handed to the parent's error popup
// (nothing returned, nothing printed; the popup itself: CViewPopupsTest); a parent that
// is gone drops the request without an error.
TEST_F(WindowOpener, CreationErrorsAreReturnedOrShown)
{
    EXPECT_EQ(open("test:missing", "missing"), "Run-time template 'test:missing' does not exist.");
    EXPECT_EQ(opener->pendingCount(), 0);

    CRecordingConsole console;
    EXPECT_EQ(open("test:missing", "missing", "", true), "");
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
    EXPECT_EQ(opener->pendingCount(), 0);

    EXPECT_EQ(open("test:popup", "popup", "", false, "ui.nowhere"), "");
    EXPECT_EQ(opener->pendingCount(), 0);
    EXPECT_TRUE(windowEventLog().empty());
}

// A retry timer that cannot be made leaves the request pending without one; the next
// request tries again.
TEST_F(WindowOpener, ARetryTimerThatCannotBeMadeIsTriedAgain)
{
    EXPECT_EQ(set("wait-timeout", "1"), "");
    EXPECT_EQ(set("interval-timer-tag", "test:none"), "");
    waitObject();
    EXPECT_EQ(open("test:popup", "popup", "ui.main.old"), "Run-time template 'test:none' does not exist.");
    EXPECT_EQ(opener->pendingCount(), 1);
    EXPECT_EQ(opener->intervalTimer(), nullptr);

    EXPECT_EQ(set("interval-timer-tag", "test:retry"), "");
    ASSERT_EQ(open("test:local", "local", "ui.main.old"), "");
    EXPECT_EQ(opener->pendingCount(), 2);
    EXPECT_NE(opener->intervalTimer(), nullptr);
}
