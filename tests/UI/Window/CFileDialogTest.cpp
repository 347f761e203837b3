// File dialogs: requests queued by run, the panel shown at the run loop's next turn
// (answered by a scripted provider), the result event raised for the requester through
// its tree's listener registry, the close one turn later, and the remembered folder in
// app-data stores rooted in a temporary folder.

#include "FileDialogTestSupport.h"

#include "../../Core/EventTestSupport.h"

#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CFileDialogManager.h"
#include "UI/Window/CFileDialog.h"
#include "UI/Window/CFileDialogCarrier.h"
#include "support/CAppDataTestSupport.h"
#include "support/EnvironmentScope.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zek::test {
namespace {

using ArgumentLines = std::vector<std::string>;

// Remembered folders are stored under this item type, so reading them back and planting a damaged
// one both have to use it.
const uint32_t kFolderItemType = CAppData::typeCode("adat");

// A requester "src" and a listener under the bridge that records the result event's
// arguments as "key=value" lines.
class FileDialogTest : public EventTreeTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides the sender and the tree that the
        // listener is added to.
        EventTreeTest::SetUp();
        catcher = listener("catcher");
        catcher->listenObject(sender->getFullName(), CString("on-file"), CString("on-event"));
        catcher->action = [this](CEventListener&, CVariantMap& arguments) {
            ArgumentLines got;
            // Keys are read in this fixed order, so the expected lines follow it whatever order
            // the event holds them in. A missing key gives no line, which tells an absent
            // "filename" from an empty one ("filename=").
            for (const char* key : {"filename", "path", "count", "0", "1", "2", "bank", "error"})
                if (arguments.findValue(key))
                    got.push_back(std::string(key) + "=" + CEventListener::text(arguments, key));
            events.push_back(got);
            return nullptr;
        };
    }

    // Modes used here are 0 for open, 1 for save and 2 for a folder; 3 is invalid.
    static CFileDialogParams params(int32_t mode, const char* fileName = "", bool multiple = false)
    {
        CFileDialogParams p;
        p.mode = mode;
        p.fileName = CString(fileName);
        p.multiple = multiple;
        // Inserted with "cpf" first on purpose: filters are kept in key order, so "cbf" is the
        // first filter and supplies the panel's title and the default type.
        p.filters.findOrInsert(CString("cpf"))->value = CString("Compressed preset files");
        p.filters.findOrInsert(CString("cbf"))->value = CString("Compressed bank files");
        p.eventName = CString("on-file");
        // The request's own argument, which has to come back in the result event beside the chosen
        // names.
        p.eventArguments.get("bank")->value.setInt(3);
        return p;
    }

    // Queues the request and lets the loop show it and close it.
    std::string request(const CFileDialogParams& p)
    {
        // The result is the error of run alone. What goes wrong while the panel is being shown, in
        // a later loop turn, doesn't come back this way; tests look for it in the console or in
        // the event.
        const std::string error = takeMessage(CFileDialog::run(manager, sender, p));
        loop.pump();
        loop.pump();
        return error;
    }

    static std::string storedFolder(CAppData& store, const char* item)
    {
        CDataBuffer data;
        store.readData(CString(item), data, kFolderItemType, true);
        // An item the store doesn't have leaves the buffer empty, and that is told apart from a
        // stored folder by "(none)".
        if (data.size() == 0)
            return "(none)";
        CMemoryReader reader(data.data(), int32_t(data.size()));
        CString folder;
        EXPECT_EQ(takeMessage(reader.readString(folder)), "");
        return utf8(folder);
    }

    CAppDataTestFolders folders;
    CScriptedFileDialogProvider panels;
    // Declared after the folders and the provider and so destroyed before them, as a manager
    // closes the panels it still shows when it goes.
    CFileDialogManager manager;
    CEventListener* catcher = nullptr;
    std::vector<ArgumentLines> events;
};

TEST_F(FileDialogTest, PanelsAreSetUpFromTheRequest)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        const char* fileName;
        bool multiple;
        platform::CFileDialogKind kind;
        const char* shownName;
        bool multipleShown;
        size_t types;
        const char* title;      // the request's; empty: none
        const char* shownTitle; // the panel's title bar
    };
    // A save replaces the eight listed characters by one blank each, while an open passes the name
    // through unchanged. Without a title of its own, the request gets one from its mode and the
    // first filter's text. A folder request drops the name, the types and the multiple flag.
    const Case cases[] = {
        {"save: | \\ / * \" > < ? become blanks, ':' stays", 1, "a|b\\c/d*e\"f>g<h?i:j", false,
         platform::CFileDialogKind::Save, "a b c d e f g h i:j", false, 2, "", "Save Compressed bank files"},
        {"open keeps the name as given", 0, "a?b", true, platform::CFileDialogKind::Open, "a?b", true, 2, "",
         "Load Compressed bank files"},
        {"folder: no types, no name", 2, "x", true, platform::CFileDialogKind::Folder, "", false, 0, "",
         "Choose a Folder"},
        {"the request's own title", 0, "", false, platform::CFileDialogKind::Open, "", false, 2, "Load Bank",
         "Load Bank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded panels are cleared because the checks below expect exactly one, at index 0.
        // The answer is set before the request, as the provider gives it when the panel is shown.
        panels.panels.clear();
        panels.cancel();
        CFileDialogParams p = params(c.mode, c.fileName, c.multiple);
        p.title = CString(c.title);
        EXPECT_EQ(request(p), "");
        ASSERT_EQ(panels.panels.size(), 1u);
        const platform::CFileDialogPanel& panel = panels.panels[0];
        EXPECT_EQ(panel.kind, c.kind);
        EXPECT_EQ(panel.title, c.shownTitle);
        EXPECT_EQ(panel.nameFieldValue, c.shownName);
        EXPECT_EQ(panel.allowsMultipleSelection, c.multipleShown);
        EXPECT_FALSE(panel.allowsOtherFileTypes);
        EXPECT_FALSE(panel.extensionHidden);
        ASSERT_EQ(panel.allowedFileTypes.size(), c.types);
        if (c.types == 2) {
            // The types in key order.
            EXPECT_EQ(panel.allowedFileTypes[0], (platform::CFileDialogType{"cbf", "Compressed bank files"}));
            EXPECT_EQ(panel.allowedFileTypes[1], (platform::CFileDialogType{"cpf", "Compressed preset files"}));
        }
    }
}

TEST_F(FileDialogTest, ResultEventsCarryNamesAndTheFolder)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        bool multiple;
        const char* defaultType;
        std::vector<std::string> chosen;
        ArgumentLines event;
    };
    // The path keeps its last slash, and a name without an extension gets the default type:
    // "/home/u/presets/preset" with "cpf" gives "preset.cpf" in "/home/u/presets/". The multiple
    // flag, not the number of files chosen, decides between "filename" and the "count" form with
    // numbered names. A chosen folder is passed whole as the path, with no slash added and an
    // empty name.
    const Case cases[] = {
        {"save appends the default type", 1, false, "cpf", {"/home/u/presets/preset"},
         {"filename=preset.cpf", "path=/home/u/presets/", "bank=3"}},
        {"a name with an extension stays", 1, false, "cpf", {"/home/u/preset.txt"},
         {"filename=preset.txt", "path=/home/u/", "bank=3"}},
        {"the first filter's type is the default", 1, false, "", {"/p/Warm"}, {"filename=Warm.cbf", "path=/p/", "bank=3"}},
        {"open one file", 0, false, "cbf", {"/p/a.cbf"}, {"filename=a.cbf", "path=/p/", "bank=3"}},
        {"open several files", 0, true, "cbf", {"/p/a.cbf", "/p/b"},
         {"path=/p/", "count=2", "0=a.cbf", "1=b.cbf", "bank=3"}},
        {"open one file with multiple set", 0, true, "cbf", {"/p/a.cbf"},
         {"path=/p/", "count=1", "0=a.cbf", "bank=3"}},
        {"a folder", 2, false, "cbf", {"/p/sub"}, {"filename=", "path=/p/sub", "bank=3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        panels.choose(c.chosen);
        CFileDialogParams p = params(c.mode, "preset", c.multiple);
        p.defaultType = CString(c.defaultType);
        EXPECT_EQ(request(p), "");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], c.event);
        EXPECT_EQ(manager.requestCount(), 0) << "closed a turn after the answer";
    }
}

TEST_F(FileDialogTest, CancelRaisesNothingAndForgetsTheRequest)
{
    // This only looks at the number the next request will get; it doesn't use it up, as the id + 1
    // at the end shows.
    const int32_t id = manager.nextRequestNumber();
    panels.cancel();
    EXPECT_EQ(takeMessage(CFileDialog::run(manager, sender, params(1, "x"))), "");
    EXPECT_EQ(manager.requestCount(), 1);
    EXPECT_TRUE(panels.panels.empty()) << "run returns before the panel";
    loop.pump();
    EXPECT_EQ(panels.panels.size(), 1u);
    loop.pump();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(manager.requestCount(), 0);
    // Asking for a forgotten id gives a request without a carrier rather than a failure.
    EXPECT_EQ(manager.getRequest(id).carrier, nullptr);
    EXPECT_EQ(manager.nextRequestNumber(), id + 1) << "ids are not reused";
}

TEST_F(FileDialogTest, UnknownModeIsAnErrorAndShowsNoPanel)
{
    CRecordingConsole console;
    // The mode is checked when the panel is due, not when the request is queued, so run reports
    // success and the error goes to the console.
    EXPECT_EQ(request(params(3)), "");
    EXPECT_TRUE(panels.panels.empty());
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0], "Invalid file dialog mode.");
    EXPECT_EQ(manager.requestCount(), 1) << "stays queued until the manager goes";
}

// The requester hears of it too: its result event carries the message as "error" beside
// the request's own arguments, with no name and no path, so it can tell the user.
TEST_F(FileDialogTest, NoPanelAvailableIsReportedAndClosesTheRequest)
{
    CRecordingConsole console;
    // The provider's reason ends up after "No dialog available: " and is closed with a full stop,
    // in the event and on the console alike.
    panels.refuse("neither zenity nor kdialog was found");
    EXPECT_EQ(request(params(0)), "");
    EXPECT_EQ(events, (std::vector<ArgumentLines>{
                          {"bank=3", "error=No dialog available: neither zenity nor kdialog was found."}}));
    // Unlike a request with an unknown mode, this one is closed and doesn't stay queued.
    EXPECT_EQ(manager.requestCount(), 0);
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0], "No dialog available: neither zenity nor kdialog was found.");
}

// A request made where no run loop can carry it (a host that gave the editor none): no
// panel, nothing queued, nothing modal, and the requester hears at once why.
TEST_F(FileDialogTest, ARequestNoLoopTakesIsAnsweredAtOnce)
{
    CRecordingConsole console;
    // Starts with a text that run wouldn't return, so the empty string below shows that the call
    // was really made.
    std::string error = "not run";
    std::thread withoutLoop([&] { error = takeMessage(CFileDialog::run(manager, sender, params(1, "x"))); });
    // The other thread writes the error, so it must have ended before the text is read.
    withoutLoop.join();
    // Had anything been queued, this turn would show its panel.
    loop.pump();
    EXPECT_EQ(error, "");
    EXPECT_EQ(manager.requestCount(), 0);
    EXPECT_TRUE(panels.panels.empty());
    EXPECT_EQ(events, (std::vector<ArgumentLines>{
                          {"bank=3", "error=No dialog available: the host gave the editor no run loop to show it from."}}));
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0], "No dialog available: the host gave the editor no run loop to show it from.");
}

TEST_F(FileDialogTest, RememberedFolderGoesToTheStoreItsNameSelects)
{
    struct Case
    {
        const char* name;
        const char* item;
        const char* globalFolder;
        const char* localFolder;
    };
    const Case cases[] = {
        {"a leading '/' selects the global store", "/defpath-colors", "/g/", "(none)"},
        {"otherwise the local store", "defpath-bank", "(none)", "/l/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileDialogParams p = params(1, "x");
        p.folderItem = CString(c.item);
        // The case's folder that isn't "(none)" is the one starting with '/', so this chooses
        // "/g/x.cbf" or "/l/x.cbf" and the folder to remember is "/g/" or "/l/".
        panels.choose({std::string(c.globalFolder[0] == '/' ? c.globalFolder : c.localFolder) + "x.cbf"});
        EXPECT_EQ(request(p), "");
        // The leading '/' only selects the store and isn't part of the item's name there:
        // "/defpath-colors" is kept as "defpath-colors". Both stores are then read, so a folder
        // written to the wrong one would show.
        const char* bare = c.item[0] == '/' ? c.item + 1 : c.item;
        EXPECT_EQ(storedFolder(CAppDataGlobal::global(), bare), c.globalFolder);
        EXPECT_EQ(storedFolder(CAppDataLocal::global(), bare), c.localFolder);

        // The next request starts there, and so does its panel.
        const int32_t id = manager.nextRequestNumber();
        // The remembered folder is read by run itself, so the queued request has it before the
        // loop turns.
        EXPECT_EQ(takeMessage(CFileDialog::run(manager, sender, p)), "");
        const std::string remembered = c.globalFolder[0] == '/' ? c.globalFolder : c.localFolder;
        EXPECT_EQ(utf8(manager.getRequest(id).params.folder), remembered);
        panels.panels.clear();
        panels.cancel();
        loop.pump();
        loop.pump();
        ASSERT_EQ(panels.panels.size(), 1u);
        EXPECT_EQ(panels.panels[0].folder, remembered);
    }
    // Without an item the folder stays ".", and the panel starts in the user's home, not
    // in the host's working folder.
    CEnvironmentScope home("HOME", "/home/panel-user");
    const int32_t id = manager.nextRequestNumber();
    EXPECT_EQ(takeMessage(CFileDialog::run(manager, sender, params(0))), "");
    // The request keeps the "." and the home folder is put in only for the panel, with a slash
    // added at its end.
    EXPECT_EQ(utf8(manager.getRequest(id).params.folder), ".");
    panels.panels.clear();
    panels.cancel();
    loop.pump();
    loop.pump();
    ASSERT_EQ(panels.panels.size(), 1u);
    EXPECT_EQ(panels.panels[0].folder, "/home/panel-user/");
    EXPECT_EQ(panels.panels[0].parentWindow, 0u) << "a requester in no window";
}

TEST_F(FileDialogTest, UnreadableRememberedFolderQueuesNothing)
{
    // A stream string claiming more bytes than the item holds.
    CDataBuffer data;
    // The length in front says 40, but three bytes follow it.
    setBytes(data, le32(40) + "abc");
    CAppDataLocal::global().writeData(CString("defpath-bank"), data, nullptr, kFolderItemType);
    CFileDialogParams p = params(0);
    p.folderItem = CString("defpath-bank");
    // The text has to name the place the error passed through as well as the reader's complaint.
    // Since the folder is read before queuing, a failure there leaves no request behind.
    const std::string error = utf8(CErrorList::takeText(CFileDialog::run(manager, sender, p)));
    EXPECT_NE(error.find("String length 40 exceeds"), std::string::npos) << error;
    EXPECT_NE(error.find("UI/CFileDialog"), std::string::npos) << error;
    EXPECT_EQ(manager.requestCount(), 0);
    loop.pump();
    EXPECT_TRUE(panels.panels.empty());
}

TEST_F(FileDialogTest, RequesterWhoseTreeIsGoneGetsNoEventButTheRequestCloses)
{
    // A file is chosen rather than the panel cancelled, because a cancel raises no event even with
    // the requester still there.
    panels.choose({"/p/a.cbf"});
    EXPECT_EQ(takeMessage(CFileDialog::run(manager, sender, params(0))), "");
    CObject::destroy(root);
    // Cleared so that nothing later in the fixture uses the destroyed tree.
    root = nullptr;
    loop.pump();
    loop.pump();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(manager.requestCount(), 0);
}

// A user who takes a while: the panel is polled from the loop's timer, which meanwhile
// runs everything else; the answer arrives at the poll after it was given.
TEST_F(FileDialogTest, APanelThatTakesAWhileIsWatchedFromTheLoop)
{
    constexpr uint64_t kPoll = CFileDialogCarrier::kPanelPollIntervalNanoseconds;
    panels.hold();
    EXPECT_EQ(takeMessage(CFileDialog::run(manager, sender, params(1, "x"))), "");
    loop.pump();
    ASSERT_TRUE(panels.held && panels.held->showing);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(loop.advance(kPoll).timers, 1u);
    // One poll from the turn that showed the panel and 50 from the timer.
    EXPECT_EQ(panels.held->polls, 51);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(manager.requestCount(), 1);

    panels.answerHeld({"/p/x"});
    EXPECT_TRUE(events.empty()) << "not before the next poll";
    loop.advance(kPoll);
    EXPECT_EQ(events, (std::vector<ArgumentLines>{{"filename=x.cbf", "path=/p/", "bank=3"}}));
    EXPECT_EQ(loop.loop().timerCount(), 0u) << "the watch ended";
    // The event came with the poll, but the request is closed a turn later, as with an immediate
    // answer.
    loop.pump();
    EXPECT_EQ(manager.requestCount(), 0);
}

// The manager goes with a panel still showing (the plug-in unloaded): the panel closes.
TEST_F(FileDialogTest, AManagerThatGoesClosesItsPanels)
{
    panels.hold();
    {
        // A manager of its own in an inner scope, so that it goes while the provider is still
        // there to tell what became of the panel.
        CFileDialogManager mine;
        EXPECT_EQ(takeMessage(CFileDialog::run(mine, sender, params(0))), "");
        loop.pump();
        ASSERT_TRUE(panels.held && panels.held->showing);
    }
    EXPECT_TRUE(panels.held->closedUnanswered);
    EXPECT_EQ(loop.loop().timerCount(), 0u);
    // One more interval passes to show that no leftover poll raises an event after the manager has
    // gone.
    loop.advance(CFileDialogCarrier::kPanelPollIntervalNanoseconds);
    EXPECT_TRUE(events.empty());
}

TEST(FileDialogPaths, SplitAtTheLastSlash)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
    };
    // The slash itself goes to neither part, so "/c.cbf" gives an empty folder. A path without a
    // slash leaves both parts empty; the text isn't taken as a name.
    const Case cases[] = {
        {"/a/b/c.cbf", "/a/b", "c.cbf"},
        {"/c.cbf", "", "c.cbf"},
        {"/a/", "/a", ""},
        {"c.cbf", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Filled beforehand so that an output left untouched would fail the check where an empty
        // string is expected.
        CString folder("x");
        CString name("y");
        CFileDialog::splitPath(CString(c.path), folder, name);
        EXPECT_EQ(utf8(folder), c.folder);
        EXPECT_EQ(utf8(name), c.name);
    }
}

} // namespace
} // namespace zek::test
