/*
 * Builds error lists and compares their lines, texts and printed output with what is expected. A
 * list grows through CErrorList::add: null starts a new one, and the returned pointer goes into
 * the next call. A non-empty message adds a message line and then a frame line with file and line
 * number, while an empty one on an existing list adds just the frame. A list ends with release or
 * with a call that takes it over, such as toText, takeText or printAndRelease, and must not be
 * used after that.
 */
#include "Core/CErrorList.h"

#include "support/RecordingConsole.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zek::CErrorList;
using zek::CString;
using zek::test::CRecordingConsole;
using zek::test::utf8;

namespace {

// As object name this leaves the " // name" part off the frame; as message on an existing list it
// leaves the message line out.
const CString& none() { return CString::emptyString(); }

// The lines of a list as UTF-8 texts.
std::vector<std::string> linesOf(const CErrorList* list)
{
    std::vector<std::string> lines;
    for (int i = 0; i < list->lineCount(); ++i)
        lines.emplace_back(list->line(i).toUTF8().c_str());
    return lines;
}

// A list with a message raised at CThread.cpp line 38 and passed on with a frame for an
// object at CObject.h line 222.
CErrorList* twoLevelList()
{
    // The result has three lines, the message and two frames, and belongs to the caller, who has
    // to release it.
    CErrorList* list = CErrorList::add(nullptr, "Sources/Core/CThread.cpp", 38, none(),
                                       "@zekstr_CThread_runThread_AlreadyRunning Thread is already running.");
    return CErrorList::add(list, "Sources/Core/CObject.h", 222, "ui.main-window.window-renderer", none());
}

} // namespace

TEST(ErrorList, FramesOfNestedLevels)
{
    CErrorList* list = twoLevelList();
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{
                                 "Thread is already running.",
                                 "Sources/Core/CThread.cpp( 38 )",
                                 "Sources/Core/CObject.h( 222 ) // ui.main-window.window-renderer",
                             }));

    // A third level; a further message on the same list starts a group behind the first.
    list = CErrorList::add(list, "Sources/UI/CView.cpp", 7, none(), none());
    // This call adds two lines where the one before added one, taking the list from four lines to
    // six.
    list = CErrorList::add(list, "a.cpp", 1, "x", "@zekstr_A_b_c Second failure");
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{
                                 "Thread is already running.",
                                 "Sources/Core/CThread.cpp( 38 )",
                                 "Sources/Core/CObject.h( 222 ) // ui.main-window.window-renderer",
                                 "Sources/UI/CView.cpp( 7 )",
                                 "Second failure",
                                 "a.cpp( 1 ) // x",
                             }));
    CErrorList::release(list);
}

TEST(ErrorList, EmptyMessageOnNullListGivesAnEmptyMessageLine)
{
    CErrorList* list = CErrorList::add(nullptr, "f.cpp", 0, none(), none());
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"", "f.cpp( 0 )"}));
    CErrorList::release(list);
}

TEST(ErrorList, MessageTemplates)
{
    struct Case { const char* name; const char* message; const char* a1; const char* a2; const char* expected; };
    // A leading @ drops everything up to and including the first blank; with no blank the text
    // stays whole. After that, %% gives one percent sign, %1 to %5 give the arguments, and a
    // percent followed by something else vanishes along with that character: "x%qy" becomes "xy"
    // and "a%6b%9c" becomes "abc". Inserted text is not scanned again, so a "%2" that came in as
    // an argument stays as it is.
    const Case cases[] = {
        {"identifier dropped",        "@zekstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", "/tmp/x", "", "Folder '/tmp/x' cannot be opened"},
        {"only the first blank",      "@zekstr_A_b_c two  blanks ",    "",    "",  "two  blanks "},
        {"blank right after @",       "@ text",                        "",    "",  "text"},
        {"@ without blank kept",      "@zekstr_CThread_run_NoText",    "",    "",  "@zekstr_CThread_run_NoText"},
        {"no identifier",             "Plain %1 text",                 "a",   "",  "Plain a text"},
        {"@ not first keeps all",     " @zekstr_A_b_c x",              "",    "",  " @zekstr_A_b_c x"},
        {"percent in identifier",     "@zekstr_%1 text %1",            "a",   "",  "text a"},
        {"two percent signs",         "@id 100%% done",                "",    "",  "100% done"},
        {"four percent signs",        "@id %%%%",                      "",    "",  "%%"},
        {"percent at the end",        "@id 50%",                       "",    "",  "50"},
        {"percent and zero",          "@id x%0y",                      "",    "",  "xy"},
        {"percent and letter",        "@id x%qy",                      "",    "",  "xy"},
        {"sixth argument",            "@id a%6b%9c",                   "",    "",  "abc"},
        {"repeated and swapped",      "@id %2/%1/%2",                  "p",   "q", "q/p/q"},
        {"empty argument",            "@id [%1]",                      "",    "",  "[]"},
        {"argument not re-expanded",  "@id %1",                        "%2",  "q", "%2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CErrorList* list = CErrorList::add(nullptr, "f.cpp", 1, none(), c.message, c.a1, c.a2);
        ASSERT_EQ(list->lineCount(), 2);
        EXPECT_EQ(utf8(list->line(0)), c.expected);
        CErrorList::release(list);
    }
}

TEST(ErrorList, FivePlaceholders)
{
    CErrorList* list = CErrorList::add(nullptr, "f.cpp", 1, none(), "@zekstr_A_b_c %5-%4-%3-%2-%1", "a", "b", "c", "d", "e");
    EXPECT_EQ(utf8(list->line(0)), "e-d-c-b-a");
    CErrorList::release(list);
}

TEST(FormatMessage, DigitsReachAsFarAsTheArguments)
{
    const CString args[9] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const CString* pointers[9];
    for (int i = 0; i < 9; ++i)
        pointers[i] = &args[i];
    struct Case { const char* name; int count; const char* expected; };
    // The count sets the limit: with 5, %1 and %5 are filled while %6 and %9 come out empty,
    // although the pointer array still has nine entries.
    const Case cases[] = {
        {"nine arguments", 9, "<1|5|6|9>"},
        {"five arguments", 5, "<1|5||>"},
        {"no arguments",   0, "<|||>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(zek::formatMessage("<%1|%5|%6|%9>", pointers, c.count)), c.expected);
    }
}

TEST(ErrorList, WideTextKeepsItsCharacters)
{
    // A character above 255 in the template or in an argument makes the line wide.
    const CString wideTemplate(L"@id Datei \u4e2d %1");
    // One character below 256 and one above it, so the text needs the wide form and still holds a
    // character that fits into a byte.
    const CString wideArgument(L"\u00e9\u4e2d");
    CErrorList* list = CErrorList::add(nullptr, "f.cpp", 3, none(), wideTemplate, "x");
    list = CErrorList::add(list, "g.cpp", 4, wideArgument, "@id Name %1", wideArgument);
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{
                                 "Datei \xe4\xb8\xad x",
                                 "f.cpp( 3 )",
                                 "Name \xc3\xa9\xe4\xb8\xad",
                                 "g.cpp( 4 ) // \xc3\xa9\xe4\xb8\xad",
                             }));
    // Wideness is decided line by line: the frame of the first level stays narrow between two wide
    // lines.
    EXPECT_TRUE(list->line(0).isWide());
    EXPECT_TRUE(list->line(2).isWide());
    EXPECT_FALSE(list->line(1).isWide());

    // Printing keeps the low byte of each wide character: U+4E2D prints as 0x2D.
    CRecordingConsole console;
    CErrorList::print(list);
    // The é comes out as the single byte E9 here, while linesOf above gave its UTF-8 form C3 A9,
    // so these console lines are not UTF-8.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                   "Datei - x",
                                   "f.cpp( 3 )",
                                   "Name \xe9-",
                                   "g.cpp( 4 ) // \xe9-",
                               }));
    CErrorList::release(list);
}

TEST(ErrorList, MacrosCaptureFileAndLine)
{
    const CString object("ui.main");
    // The macros record the line they are written on, so the line with the macro has to stay
    // directly below its variable, here and in the three pairs that follow. A comment or blank
    // line put between the two makes the expected number too small by one.
    const int raisedAt = __LINE__ + 1;
    CErrorList* list = ZEK_ERROR("@zekstr_A_b_c Value %1 of %2", "3", "4");
    const int passedAt = __LINE__ + 1;
    list = ZEK_PASS_ON(list);
    const int objectAt = __LINE__ + 1;
    list = ZEK_PASS_ON_OBJECT(list, object);
    const int raisedObjectAt = __LINE__ + 1;
    CErrorList* second = ZEK_ERROR_OBJECT(object, "@zekstr_A_b_c Plain");

    // The frames carry __FILE__ as the compiler was given it, so the expected text is built from
    // the same macro and not from a fixed path.
    const std::string file = __FILE__;
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{
                                 "Value 3 of 4",
                                 file + "( " + std::to_string(raisedAt) + " )",
                                 file + "( " + std::to_string(passedAt) + " )",
                                 file + "( " + std::to_string(objectAt) + " ) // ui.main",
                             }));
    EXPECT_EQ(linesOf(second), (std::vector<std::string>{
                                   "Plain",
                                   file + "( " + std::to_string(raisedObjectAt) + " ) // ui.main",
                               }));
    CErrorList::release(list);
    CErrorList::release(second);
}

TEST(ErrorList, PrintSendsEveryLineAndKeepsTheList)
{
    CRecordingConsole console;
    CErrorList* list = twoLevelList();
    list = CErrorList::add(list, "Sources/UI/CView.cpp", 7, none(), none());
    CErrorList::print(list);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                   "Thread is already running.",
                                   "Sources/Core/CThread.cpp( 38 )",
                                   "Sources/Core/CObject.h( 222 ) // ui.main-window.window-renderer",
                                   "Sources/UI/CView.cpp( 7 )",
                               }));
    // The list is still whole and can be printed again.
    EXPECT_EQ(list->lineCount(), 4);
    // Empties the record, so that the next check sees the output of the two null calls alone.
    console.forget();
    CErrorList::print(nullptr);
    CErrorList::printAndRelease(nullptr);
    EXPECT_TRUE(console.lines().empty());

    CErrorList::printAndRelease(list);
    EXPECT_EQ(console.lines().size(), 4u);
}

TEST(ErrorList, PrintCutsLongLines)
{
    // A line is printed up to 1023 characters: 1023 still fits, and of 1024 the last one is lost.
    struct Case { const char* name; int length; size_t printed; };
    const Case cases[] = {
        {"short",      1022, 1022},
        {"at the cut", 1023, 1023},
        {"one more",   1024, 1023},
        {"2000",       2000, 1023},
    };
    CRecordingConsole console;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text(size_t(c.length), 'x');
        // A different first character shows which end is cut: if the start were dropped, the
        // printed line would begin with x.
        text[0] = 'a';
        CErrorList* list = CErrorList::add(nullptr, "f.cpp", 1, none(), text.c_str());
        console.forget();
        CErrorList::printAndRelease(list);
        const std::vector<std::string> lines = console.lines();
        // The rest of a long message is dropped and not carried over to a further line, so there
        // are still two.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], text.substr(0, c.printed));
    }
}

TEST(ErrorList, ToTextAndToString)
{
    struct Case { const char* name; bool emptyMessage; bool all; const char* expected; };
    const Case cases[] = {
        {"all lines",              false, true,  "Thread is already running.\nSources/Core/CThread.cpp( 38 )\n"},
        {"first line only",        false, false, "Thread is already running.\n"},
        {"empty first line only",  true,  false, "\n"},
        {"empty first line, all",  true,  true,  "\nSources/Core/CThread.cpp( 38 )\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CErrorList* list = CErrorList::add(nullptr, "Sources/Core/CThread.cpp", 38, none(),
                                           c.emptyMessage ? "" : "@zekstr_CThread_runThread_AlreadyRunning Thread is already running.");
        // toString has to come before toText, which releases the list. It takes no switch and
        // gives all lines, so it is compared in those cases alone.
        if (c.all) {
            EXPECT_EQ(utf8(CErrorList::toString(list)), c.expected); // does not release
        }
        CString out("stale");
        EXPECT_TRUE(CErrorList::toText(list, out, c.all)); // releases
        EXPECT_EQ(utf8(out), c.expected);
    }

    CString out("stale");
    // The return value separates no list from a list with an empty message: null gives false and
    // an empty text, while the empty message above gave true and a lone newline.
    EXPECT_FALSE(CErrorList::toText(nullptr, out, true));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(CErrorList::toString(nullptr).isEmpty());
}

TEST(ErrorList, TakeTextReleasesTheList)
{
    EXPECT_EQ(utf8(CErrorList::takeText(twoLevelList())),
              "Thread is already running.\nSources/Core/CThread.cpp( 38 )\n"
              "Sources/Core/CObject.h( 222 ) // ui.main-window.window-renderer\n");
    EXPECT_TRUE(CErrorList::takeText(nullptr).isEmpty());
}

TEST(ErrorList, PrintToStdout)
{
    struct Case { const char* name; const char* message; const char* expected; };
    // The output opens with a newline and then has the lines of the list. When the first line is
    // empty nothing is printed, not even the frame.
    const Case cases[] = {
        {"message",            "@id Failed \xc3\xa9", "\nFailed \xc3\xa9\nf.cpp( 9 )\n"},
        {"empty first line",   "",                    ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString message;
        // Makes one character of the two bytes of é. The expected output has both bytes again, so
        // stdout gets UTF-8 where the console gets low bytes.
        message.setFromUTF8(c.message);
        CErrorList* list = CErrorList::add(nullptr, "f.cpp", 9, none(), message);
        testing::internal::CaptureStdout();
        CErrorList::printToStdoutAndRelease(list); // releases either way
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
    }
    testing::internal::CaptureStdout();
    CErrorList::printToStdoutAndRelease(nullptr);
    CErrorList::printToStdout(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
