// The last-check-date link: the date text from an injected time text, the template, the
// date kept in a temporary local store, and the check without a URL opener.

#include "ConsoleLines.h"
#include "ControlsTestSupport.h"

#include "Core/CAppData.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Window/CURLOpener.h"
#include "UI/Window/CWindowClassTable.h"
#include "support/CAppDataTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/RecordingProcessRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The link with the current time replaced by a fixed time text.
class CFixedTimeLastCheckDate : public CLastCheckDate
{
public:
    // Static because create() takes no arguments: a test sets the time here, and links that are
    // already built see the change too. The day is padded to two columns and the text ends in a
    // newline, so parsing has to cope with both.
    static inline std::string timeText = "Thu Dec  3 10:11:12 2026\n";
    static CObject* create() { return new CFixedTimeLastCheckDate(); }

protected:
    // Reads the static at each call, so a test may build a link first and change the time before
    // it runs "check".
    CString currentTimeText() override { return CString(timeText.c_str()); }
};

TEST(LastCheckDateText, FromTimeText)
{
    struct Case
    {
        const char* timeText;
        const char* date;
    };
    // The parts are weekday, month, day, clock time and year; the result joins the second, third
    // and fifth. "Thu Dec  3 10:11:12 2026" gives "Dec 3, 2026", so the double space must not
    // count as an empty part, and "09" must come out as "9".
    const Case cases[] = {
        {"Thu Dec  3 10:11:12 2026\n", "Dec 3, 2026"},
        {"Sun Jan 17 00:00:00 2027\n", "Jan 17, 2027"},
        {"Fri Oct 09 23:59:59 2026", "Oct 9, 2026"},
        // Not five parts: no date.
        {"Thu Dec  3 10:11:12\n", ""},
        {"Thu Dec  3 10:11:12 2026 extra\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeText);
        EXPECT_EQ(utf8(CLastCheckDate::dateFromTimeText(CString(c.timeText))), c.date);
    }
}

// Builds links under a root view, with the local store in test folders and a runner that records
// the commands to be run. Nothing is handed to the links directly: they reach the store through
// CAppDataLocal::global().
class LastCheckDate : public ControlsWindowTest
{
protected:
    void SetUp() override
    {
        ControlsWindowTest::SetUp();
        static const CClassTableEntry table[] = {
            {"test:last-check-date", CFixedTimeLastCheckDate::create, CLastCheckDate::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        registerClassTableOnce(windowClassTable());
        // The static outlives a test, and one test leaves "garbled" in it, so it is set back
        // before each test.
        CFixedTimeLastCheckDate::timeText = "Thu Dec  3 10:11:12 2026\n";
        main = rootView();
    }

    // Call this before link(): a link takes the stored date into its title while it is being
    // built.
    static void store(const char* date)
    {
        CAppData::writeString(CAppDataLocal::global(), CString("last-check-date"), CString(date), nullptr);
    }
    // The fallback "(none)" tells a missing item apart from one stored as empty text.
    static std::string stored()
    {
        return utf8(CAppData::readString(CAppDataLocal::global(), CString("last-check-date"), CString("(none)")));
    }
    // Returns null when creation fails, since ASSERT macros cannot be used in a function that
    // returns a value; callers check the result.
    CLastCheckDate* link(const char* name, const char* title, bool withOpener = true)
    {
        // The template goes in with the early attributes, because the tests expect the finished
        // title as soon as the link exists. From then on "title" holds the shown text and
        // titleTemplate() the text with the tag.
        CVariantMap early;
        early.get("title")->value.setFromCString(title);
        CLastCheckDate* made = nullptr;
        EXPECT_EQ(takeMessage(main->createChild(made, "test:last-check-date", name, false, nullptr, &early)), "");
        if (made && withOpener) {
            CObject* opener = nullptr;
            // The child's name matters: the link looks for its opener at ".url-opener".
            EXPECT_EQ(takeMessage(made->createChild(opener, "ui:url-opener", "url-opener", false)), "");
            EXPECT_EQ(set(opener, "url", "https://example.com/check?v=1.0&os=linux"), "");
        }
        return made;
    }
    static std::string title(CLastCheckDate* link) { return utf8(link->getAttrString("title")); }

    CManualClockRunLoop loop;  // before the tree: the bridge records the current loop
    CAppDataTestFolders folders;
    CRecordingProcessRunner runner;
    CView* main = nullptr;
};

TEST_F(LastCheckDate, TemplateWithStoredDate)
{
    struct Case
    {
        const char* stored;  // null: no item
        const char* title;
        const char* shown;
    };
    // The row without an item has to stay first: the store lasts for the whole test, so a date
    // written by one row is still there for the next.
    const Case cases[] = {
        {nullptr, "(last checked on %date%)", ""},
        {"Dec 3, 2026", "(last checked on %date%)", "(last checked on Dec 3, 2026)"},
        {"Dec 3, 2026", "%date% / %date%", "Dec 3, 2026 / Dec 3, 2026"},
        {"Dec 3, 2026", "(checked)", "(checked)"},
        // A date that holds the tag is not expanded again.
        {"%date%!", "[%date%]", "[%date%!]"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.stored)
            store(c.stored);
        // Earlier links stay in the tree, so each row gets its own name, "link0" to "link4".
        CLastCheckDate* made = link(("link" + std::to_string(index++)).c_str(), c.title);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(utf8(made->titleTemplate()), c.title);
        EXPECT_EQ(title(made), c.shown);
    }
}

TEST_F(LastCheckDate, CheckStoresTodayAndOpensThePage)
{
    CLastCheckDate* made = link("link", "(last checked on %date%)");
    ASSERT_NE(made, nullptr);
    // With no date stored the title is empty, not the template with a gap in it.
    EXPECT_EQ(title(made), "");
    EXPECT_EQ(takeMessage(made->runEvent("check")), "");
    EXPECT_EQ(utf8(made->lastCheckDate()), "Dec 3, 2026");
    EXPECT_EQ(title(made), "(last checked on Dec 3, 2026)");
    EXPECT_EQ(stored(), "Dec 3, 2026");
    // One run with the whole address as a single argument, so its "?" and "&" arrive unchanged.
    const std::vector<std::vector<std::string>> opened = {{"xdg-open", "https://example.com/check?v=1.0&os=linux"}};
    EXPECT_EQ(runner.runs, opened);

    // A link built later (another editor) reads the new date.
    CLastCheckDate* later = link("later", "on %date%");
    EXPECT_EQ(title(later), "on Dec 3, 2026");
}

TEST_F(LastCheckDate, TimeTextNotInFivePartsKeepsTheDate)
{
    store("Jan 17, 2027");
    CLastCheckDate* made = link("link", "%date%");
    // One part instead of five gives an empty date, which must not overwrite the stored one even
    // though the fixture's opener works.
    CFixedTimeLastCheckDate::timeText = "garbled\n";
    EXPECT_EQ(takeMessage(made->runEvent("check")), "");
    EXPECT_EQ(title(made), "Jan 17, 2027");
    EXPECT_EQ(stored(), "Jan 17, 2027");
}

// A check counts only when the page was handed on: with the opener failing, or without
// an opener, the last date stays, and the reason goes to the console.
TEST_F(LastCheckDate, APageNotOpenedRecordsNoCheck)
{
    store("Jan 17, 2027");
    CLastCheckDate* made = link("link", "(last checked on %date%)");
    ASSERT_NE(made, nullptr);
    // Takes over from the fixture's runner, so the run is recorded here and reported as failed.
    CRecordingProcessRunner failing(127);
    CRecordingConsole console;
    EXPECT_EQ(takeMessage(made->runEvent("check")), "");
    // Shows that opening was tried, so the date stayed because of the failure and not because the
    // check did nothing.
    EXPECT_EQ(failing.runs.size(), 1u);
    EXPECT_EQ(stored(), "Jan 17, 2027");
    EXPECT_EQ(title(made), "(last checked on Jan 17, 2027)");
    EXPECT_EQ(linesStartingWith(console, "The page https://example.com/check").size(), 1u)
        << ::testing::PrintToString(console.lines());
}

TEST_F(LastCheckDate, MissingOpenerRecordsNoCheck)
{
    CLastCheckDate* made = link("link", "(last checked on %date%)", false);
    ASSERT_NE(made, nullptr);
    CRecordingConsole console;
    EXPECT_EQ(takeMessage(made->runEvent("check")), "");
    // Lets queued work run first, so that the checks below for no run and no date also cover
    // anything deferred.
    loop.pumpUntilIdle();
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_EQ(stored(), "(none)");
    EXPECT_EQ(title(made), "");
    // The missing opener shows up as two console lines, while runEvent itself returned no error.
    EXPECT_EQ(linesStartingWith(console, "Target object not found: .url-opener").size(), 1u);
    EXPECT_EQ(linesStartingWith(console, "NULL pointer usage detected!").size(), 1u);
}

} // namespace
