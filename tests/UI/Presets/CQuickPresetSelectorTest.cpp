// The quick preset selector as the colour editor uses it: the colour-scheme registry of
// the real audio side, the scheme lists read from app data in a temporary folder, the
// title from the scheme-name parameter, and scheme files written and read in a
// temporary folder, taken apart with zlib.

#include "PresetsTestSupport.h"

#include "../Window/FileDialogTestSupport.h"
#include "../Window/UpdateTimerTestSupport.h"
#include "../Window/WindowTestSupport.h"

#include "UI/CFileDialogManager.h"
#include "UI/CValueListItems.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Controls/ControlsClassTable.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Presets/CQuickPresetSelector.h"
#include "UI/Views/CView.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowClassTable.h"
#include "support/CAppDataTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace zek::test {
namespace {

// A colour scheme of the colour-scheme registry.
Bytes scheme(const std::string& name, double hue)
{
    // Keeps what follows the first colon, so "ZKUS:Dark" gives the title "Dark". For a name
    // without a colon, find returns npos, npos + 1 wraps to 0 and the whole name becomes the
    // title.
    const std::string title = name.substr(name.find(':') + 1);
    return presetForm(name, {{"hue", floatForm(modMain("uicolor-params.hue"), {{hue}})},
                             {"mode-name", stringForm(modMain("uicolor-params.mode-name"), {{title}})}});
}

// Fixture that builds the UI objects a selector needs and drives it through events. Tests store
// the schemes first, then create the selector, then read back the messages sent to the audio side
// and the resulting "uicolor-params.hue". Each scheme in a test has its own hue, so the hue tells
// which one was applied even where names are equal.
class QuickPresetSelectorTest : public PresetsTest
{
protected:
    // The order matters: class tables are registered before objects of their classes are added,
    // and "color-list" exists before the palette that refers to it by path. A failed ASSERT here
    // returns from SetUp, and GoogleTest then skips the test body.
    void SetUp() override
    {
        PresetsTest::SetUp();
        registerWindowTestClasses();
        registerClassTableOnce(CView::classTable());
        registerClassTableOnce(controlsClassTable());
        // Static, so the rows outlive this call. The table is handed over without a length, which
        // is why it closes with an all-null row.
        static const CClassTableEntry table[] = {
            {"quickpreset-test:palette", CDynamicPalette::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        addChild<CObject>(ui, "color-list", "ui:value-list-manual", {});
        addChild<CObject>(ui, "palette", "quickpreset-test:palette", {{"color-list", "ui.color-list"}});
        addTimerSharedData(ui, timerDocuments);
        addChild<CGlobalSettings>(ui, "global-settings", "ui:global-settings", {});
        mainView = addChild<CView>(ui, "main", "ui:view", {{"is-root-view", "true"}, {"width", "200"}, {"height", "40"}});
        ASSERT_NE(mainView, nullptr);
        // The scheme name: a single-group text parameter of the fixture (the registry
        // fixture's own name parameter has no text converter).
        nameBridge = addChild<CParamBridge>(ui, "uicolor-modename-bridge", "ui:param-bridge",
                                            {{"interface-client", "ui.interface-client"},
                                             {"param", modMain("ui-test.in-names")}});
        tick();
        ASSERT_NE(nameBridge, nullptr);
    }

    // Writes the lists the selector reads, so it has to run before selector(). Without user
    // schemes the user list is not written at all, which gives a test the case of a missing list
    // rather than an empty one.
    void storeSchemes(const std::vector<Bytes>& schemes, const std::vector<Bytes>& userSchemes)
    {
        storeList("uicolor-presets", bankList({bankForm("Schemes", schemes)}));
        if (!userSchemes.empty())
            storeList("uicolor-presets-user", bankList({bankForm("User", userSchemes)}));
    }

    // The colour editor's selector, its title parameter bound to the scheme name.
    CQuickPresetSelector* selector(Attributes more = {}, bool withTitle = true)
    {
        Attributes attributes = {{"param-registry", "plugin.param-registry-uicolor"},
                                 {"store-name", "uicolor-presets"},
                                 {"store-name-user", "uicolor-presets-user"},
                                 {"forced-title-filter", "Off*"},
                                 {"interface-client", "ui.interface-client"}};
        // Merges the caller's attributes into the defaults: a name already present gets its value
        // replaced in place, a new one is appended. So {"param-registry", ""} overrides the
        // default registry, while {"forced-title", "Schemes"} is added at the end, and no default
        // name is passed twice.
        for (const auto& attribute : more) {
            auto same = std::find_if(attributes.begin(), attributes.end(),
                                     [&](const auto& given) { return given.first == attribute.first; });
            if (same != attributes.end())
                same->second = attribute.second;
            else
                attributes.push_back(attribute);
        }
        CQuickPresetSelector* made =
            addChild<CQuickPresetSelector>(mainView, "quick", "ui:quick-preset-selector", attributes);
        // The title parameter is a child of the selector, bound to the bridge from SetUp. Leaving
        // it out gives a selector that cannot tell which scheme is current.
        if (made && withTitle) {
            CUIParam* title = uiParam(made, "ui-param-title", {{"bridge", "ui.uicolor-modename-bridge"}, {"group-selector", "0"}});
            // EXPECT rather than ASSERT, because ASSERT needs a function returning void and this
            // one returns the selector.
            EXPECT_NE(title, nullptr);
        }
        tick();
        // Discards the messages sent during setup, so that a test's first sent() returns just what
        // the test itself caused. Later calls work the same way, since sent() empties the record
        // it returns.
        sent();
        return made;
    }

    // Sets the name the selector takes as current. This is a parameter of its own, separate from
    // the "mode-name" inside the schemes, so activating a scheme does not change it and a test has
    // to set it by hand.
    void setSchemeName(const char* name)
    {
        nameBridge->setValueText(0, 0, 0, CString(name));
        tick();
        sent();
    }

    // Asks for a save and returns the error text, empty on success. An empty result means the
    // request was accepted, not that the file exists: the file is written when the preset data
    // comes back, which takes a tick or a direct call to onPresetData. The path is passed with its
    // trailing slash.
    std::string saveTo(CQuickPresetSelector* quick, const std::string& path, const std::string& fileName)
    {
        CVariantMap arguments;
        arguments.get("path")->value.setFromString(CString(path.c_str()));
        arguments.get("filename")->value.setFromString(CString(fileName.c_str()));
        return takeMessage(quick->runEvent(CString("perform-save-preset"), arguments));
    }
    // Counterpart of saveTo, but the file is read and applied within the call, so callers check
    // the hue without a tick.
    std::string loadFrom(CQuickPresetSelector* quick, const std::string& path, const std::string& fileName)
    {
        CVariantMap arguments;
        arguments.get("path")->value.setFromString(CString(path.c_str()));
        arguments.get("filename")->value.setFromString(CString(fileName.c_str()));
        return takeMessage(quick->runEvent(CString("perform-load-preset"), arguments));
    }

    // Flattens the attributes of a row in column 0 to "key=value" strings in the map's own order,
    // so the expected lists have to follow that order. A row without attributes gives an empty
    // list and still no error.
    static Strings attributesOf(CQuickPresetSelector* quick, int32_t index)
    {
        CMap<CString, CString> attributes;
        EXPECT_EQ(takeMessage(quick->getItemAttributes(0, index, attributes)), "");
        Strings out;
        for (auto* node = attributes.first(); node; node = attributes.next(node))
            out.push_back(utf8(node->key) + "=" + utf8(node->value));
        return out;
    }

    static std::string separator() { return utf8(CValueListItems::separatorItem()); }

    CTestDocuments timerDocuments;
    CView* mainView = nullptr;
    CParamBridge* nameBridge = nullptr;
    CTempFolder files;
};

TEST_F(QuickPresetSelectorTest, ListsSchemesThenUserSchemesAfterASeparator)
{
    storeSchemes({scheme("ZKUS:Dark", 30), scheme("ZKUS:Light", 60), scheme("ZKUS:Ocean", 200)},
                 {scheme("ZKUS:Mine", 10), scheme("ZKUS:Yours", 20)});
    CQuickPresetSelector* quick = selector();
    ASSERT_NE(quick, nullptr);
    ASSERT_NE(quick->registryKey(), -1);
    // The separator takes up row 3, so the user schemes start at row 4.
    EXPECT_EQ(titles(quick, 0), (Strings{"Dark", "Light", "Ocean", separator(), "Mine", "Yours"}));
    EXPECT_EQ(titles(quick, 1), Strings{});

    struct Case
    {
        int32_t index;
        Strings attributes;
    };
    // Rows are translated to a list and an index within it. With three schemes and one separator,
    // row 4 becomes 4 - 3 - 1 = 0 in the user list and row 5 becomes 1. Row -1 stands for no row
    // and yields nothing.
    const Case cases[] = {
        {0, {"selected-index=0", "selected-list=preset-list"}},
        {2, {"selected-index=2", "selected-list=preset-list"}},
        {4, {"selected-index=0", "selected-list=preset-list-user"}},
        {5, {"selected-index=1", "selected-list=preset-list-user"}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(attributesOf(quick, c.index), c.attributes);
    }

    // The fifth item activates the first user scheme on the audio side.
    EXPECT_EQ(run(quick, "popup-result", {{"selected-index", 0}}), "");
    // The event named no list, so index 0 was looked up in the main schemes. With "selected-list"
    // set below, the same index 0 reaches "Mine" instead.
    EXPECT_EQ(sent(), (Strings{"activate-preset g-1 ZKUS:Dark"}));
    EXPECT_EQ(value("uicolor-params.hue"), 30);
    CVariantMap arguments;
    arguments.get("selected-list")->value.setFromString(CString("preset-list-user"));
    arguments.get("selected-index")->value.setInt(0);
    EXPECT_EQ(takeMessage(quick->runEvent(CString("popup-result"), arguments)), "");
    EXPECT_EQ(sent(), (Strings{"activate-preset g-1 ZKUS:Mine"}));
    EXPECT_EQ(value("uicolor-params.hue"), 10);
    // Out of range: nothing.
    arguments.get("selected-index")->value.setInt(2);
    // The user list holds two schemes, so 2 is the first index past its end. It is ignored without
    // an error.
    EXPECT_EQ(takeMessage(quick->runEvent(CString("popup-result"), arguments)), "");
    EXPECT_EQ(sent(), Strings{});
}

TEST_F(QuickPresetSelectorTest, NoSeparatorWithoutUserSchemes)
{
    storeSchemes({scheme("ZKUS:Dark", 30), scheme("ZKUS:Light", 60)}, {});
    CQuickPresetSelector* quick = selector();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(titles(quick, 0), (Strings{"Dark", "Light"}));
}

TEST_F(QuickPresetSelectorTest, StepsWrapBothWays)
{
    storeSchemes({scheme("ZKUS:Dark", 30), scheme("ZKUS:Light", 60), scheme("ZKUS:Ocean", 200)},
                 {scheme("ZKUS:Mine", 10), scheme("ZKUS:Yours", 20)});
    CQuickPresetSelector* quick = selector();
    ASSERT_NE(quick, nullptr);
    struct Case
    {
        const char* current;
        int32_t step;
        const char* activated;
    };
    // Both lists form one ring without the separator: Dark 0, Light 1, Ocean 2, Mine 3, Yours 4.
    // From Yours, 4 + 1 = 5 wraps to 0; from Dark, 0 - 1 wraps to 4; the unknown name starts at 0
    // and lands on 1, Light.
    const Case cases[] = {
        {"Yours", 1, "ZKUS:Dark"},   // last user scheme: wraps to the first scheme
        {"Dark", -1, "ZKUS:Yours"},  // first scheme: wraps to the last user scheme
        {"Ocean", 1, "ZKUS:Mine"},   // across the lists, no separator
        {"Unknown", 1, "ZKUS:Light"},  // a name in neither list counts as position 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        // Each case sets its own starting name, as the scheme activated by the case before does
        // not change the name parameter.
        setSchemeName(c.current);
        EXPECT_EQ(takeMessage(quick->stepSelectedItem(c.step, false)), "");
        EXPECT_EQ(sent(), (Strings{std::string("activate-preset g-1 ") + c.activated}));
    }
}

TEST_F(QuickPresetSelectorTest, SteppingPastTwoSchemesOfTheSameNameGoesOn)
{
    // Positions are First 0, Twin 1, Twin 2, Last 3. The twins differ in hue alone, 21 and 22.
    storeSchemes({scheme("ZKUS:First", 10), scheme("ZKUS:Twin", 21), scheme("ZKUS:Twin", 22), scheme("ZKUS:Last", 30)},
                 {});
    CQuickPresetSelector* quick = selector();
    ASSERT_NE(quick, nullptr);
    setSchemeName("Twin");
    // The first search finds the first twin; the remembered position then carries on past
    // the second rather than finding the first again.
    EXPECT_EQ(takeMessage(quick->stepSelectedItem(1, false)), "");
    // The message is the same for either twin, so the hue check that follows is what proves the
    // step went from position 1 to 2.
    EXPECT_EQ(sent(), (Strings{"activate-preset g-1 ZKUS:Twin"}));
    EXPECT_EQ(value("uicolor-params.hue"), 22);
    // The name parameter still reads "Twin" here. A fresh search would find position 1 and
    // activate the second twin again; going on from the remembered position 2 gives 3, "Last".
    EXPECT_EQ(takeMessage(quick->stepSelectedItem(1, false)), "");
    EXPECT_EQ(sent(), (Strings{"activate-preset g-1 ZKUS:Last"}));
}

TEST_F(QuickPresetSelectorTest, ForcedTitleAppliesOnlyWhenTheNameMatchesTheFilter)
{
    storeSchemes({scheme("ZKUS:Dark", 30)}, {});
    CQuickPresetSelector* quick = selector();
    ASSERT_NE(quick, nullptr);
    struct Case
    {
        const char* forced;
        const char* name;
        const char* title;
    };
    // The filter is the "Off*" that selector() sets, and it is matched against the parameter's
    // text, not the forced title. "Off white" matches and gives way to "Custom"; "Dark" does not
    // match and stays.
    const Case cases[] = {
        {"", "Off white", "Off white"},  // empty forced title: always the parameter's text
        {"", "Dark", "Dark"},
        {"Custom", "Off white", "Custom"},
        {"Custom", "Dark", "Dark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forced) + "/" + c.name);
        // Changes the forced title on the same living selector. The name set next differs from the
        // one of the case before, so the title is worked out again with the new value.
        EXPECT_EQ(takeMessage(quick->setAttribute(CString("forced-title"), CString(c.forced), true)), "");
        setSchemeName(c.name);
        EXPECT_EQ(utf8(quick->getAttrString("title")), c.title);
    }
}

TEST_F(QuickPresetSelectorTest, WithoutTitleParameterChoosingFails)
{
    storeSchemes({scheme("ZKUS:Dark", 30)}, {});
    CQuickPresetSelector* quick = selector({{"forced-title", "Schemes"}}, false);
    ASSERT_NE(quick, nullptr);
    // Stepping and choosing fail alike, with the same text and before anything is sent, although
    // the scheme list itself is filled.
    EXPECT_EQ(takeMessage(quick->stepSelectedItem(1, false)), "No 'title' parameter.");
    EXPECT_EQ(run(quick, "popup-result", {{"selected-index", 0}}), "No 'title' parameter.");
    EXPECT_EQ(sent(), Strings{});
    // Updating the title still succeeds. With no name to hold against the filter, the forced title
    // is shown as it is.
    EXPECT_EQ(takeMessage(quick->updateTitle()), "");
    EXPECT_EQ(utf8(quick->getAttrString("title")), "Schemes");
}

TEST_F(QuickPresetSelectorTest, SaveWritesTheCurrentSchemeAsAnAprsBlock)
{
    storeSchemes({scheme("ZKUS:Dark", 30), scheme("ZKUS:Ocean", 200)}, {});
    CQuickPresetSelector* quick = selector();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(run(quick, "popup-result", {{"selected-index", 1}}), "");
    sent();
    // Fatal on purpose: the file comparison below means nothing unless Ocean is the scheme in
    // force.
    ASSERT_EQ(value("uicolor-params.hue"), 200);

    // An empty file name asks nothing.
    EXPECT_EQ(saveTo(quick, files.path() + "/", ""), "");
    EXPECT_EQ(sent(), Strings{});

    EXPECT_EQ(saveTo(quick, files.path() + "/", "ocean.ccf"), "");
    // The save now waits for the audio side's answer under a tag. The tick delivers the answer,
    // which writes the file and removes the tag.
    EXPECT_EQ(quick->pendingSaveCount(), 1);
    tick();
    EXPECT_EQ(quick->pendingSaveCount(), 0);
    std::string type;
    std::string raw;
    ASSERT_TRUE(unpackBlock(readFileBytes(files.file("ocean.ccf")), type, raw));
    EXPECT_EQ(type, "aprs");
    // The unpacked content equals the stored scheme byte for byte, name included.
    EXPECT_EQ(raw, asString(scheme("ZKUS:Ocean", 200)));

    // An unknown tag, or one already answered, writes nothing.
    CAudioPreset other;
    // This preset has a different name, so a stray write would show up as changed content in
    // ocean.ccf. Tag 1 belonged to the save above and has been answered; 77 was not given out.
    other.setName(CString("ZKUS:Other"));
    EXPECT_EQ(takeMessage(quick->onPresetData(1, other)), "");
    EXPECT_EQ(takeMessage(quick->onPresetData(77, other)), "");
    EXPECT_EQ(raw, asString(scheme("ZKUS:Ocean", 200)));
    ASSERT_TRUE(unpackBlock(readFileBytes(files.file("ocean.ccf")), type, raw));
    EXPECT_EQ(raw, asString(scheme("ZKUS:Ocean", 200)));

    // The file loads back.
    EXPECT_EQ(run(quick, "popup-result", {{"selected-index", 0}}), "");
    // Moves the hue away from 200 first, so that finding 200 after the load can come from the file
    // alone.
    ASSERT_EQ(value("uicolor-params.hue"), 30);
    EXPECT_EQ(loadFrom(quick, files.path() + "/", "ocean.ccf"), "");
    EXPECT_EQ(value("uicolor-params.hue"), 200);
}

TEST_F(QuickPresetSelectorTest, AFailedSaveLeavesTheOldFileAndDropsItsTag)
{
    storeSchemes({scheme("ZKUS:Dark", 30)}, {});
    CQuickPresetSelector* quick = selector();
    ASSERT_NE(quick, nullptr);
    // The target is taken by a folder with a file in it: the rename fails.
    const std::string taken = files.file("taken.ccf");
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file. The entry matters because a rename could replace an empty folder in some cases, but
    // not one with content.
    std::ofstream(taken + "/keep") << "kept";
    // No tick follows, so the request stays open and the test can answer it itself. As the
    // selector's first save it carries tag 1, and calling onPresetData directly hands the write
    // error back to the test.
    EXPECT_EQ(saveTo(quick, files.path() + "/", "taken.ccf"), "");
    CAudioPreset preset;
    preset.setName(CString("ZKUS:Dark"));
    EXPECT_NE(takeMessage(quick->onPresetData(1, preset)), "");
    // The tag goes even though writing failed, so a second answer under it would find nothing to
    // write.
    EXPECT_EQ(quick->pendingSaveCount(), 0);
    EXPECT_EQ(readFileBytes(taken + "/keep"), "kept");
    // No temporary file is left beside it.
    int entries = 0;
    // The iterator does not descend, so "keep" is not counted and the one expected entry is the
    // folder "taken.ccf" itself.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(files.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(QuickPresetSelectorTest, ASchemeFileOfAnotherRegistryIsRefusedWithItsReason)
{
    storeSchemes({scheme("ZKUS:Dark", 30)}, {});
    CQuickPresetSelector* quick = selector();
    ASSERT_NE(quick, nullptr);
    // The block is well formed and has the right type, "aprs". What differs is the prefix of the
    // preset name, "ZKIO" instead of "ZKUS", so the refusal can rest on that alone.
    std::ofstream(files.file("routing.ccf"), std::ios::binary)
        << zlibBlock("aprs", asString(presetForm("ZKIO:Wide", {})));
    // Created before the load so that it catches the line printed during it. The refusal goes to
    // the console, not into the event's result, which stays empty.
    CRecordingConsole console;
    EXPECT_EQ(loadFrom(quick, files.path() + "/", "routing.ccf"), "");
    EXPECT_EQ(sent(), Strings{});
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"Error loading preset: the file belongs to 'ZKIO', not to 'ZKUS' // ui.main.quick"}));
    // A missing file is the reader's error.
    EXPECT_NE(loadFrom(quick, files.path() + "/", "missing.ccf"), "");
}

// The colour editor's file items: the open and save panels for ".ccf" files, their answers
// loading and writing a scheme, the folder remembered in the global store for the next.
TEST_F(QuickPresetSelectorTest, LoadAndSaveGoThroughTheFilePanels)
{
    storeSchemes({scheme("ZKUS:Dark", 30), scheme("ZKUS:Ocean", 200)}, {});
    CQuickPresetSelector* quick = selector({{"preset-file-ext", "ccf"},
                                            {"preset-file-descr", "Quenlar compressed color file"},
                                            {"preset-file-defpath", "/defpath-colors"}});
    ASSERT_NE(quick, nullptr);
    CScriptedFileDialogProvider panels;
    CFileDialogManager& manager = CFileDialogManager::global();
    EXPECT_EQ(run(quick, "popup-result", {{"selected-index", 1}}), "");
    sent();
    ASSERT_EQ(value("uicolor-params.hue"), 200);
    // Holds two characters that do not belong in a file name. The save panel is expected to
    // propose "Ocean Deep ": slash and question mark each become a space, and the trailing one is
    // kept.
    setSchemeName("Ocean/Deep?");

    struct Case
    {
        const char* event;
        platform::CFileDialogKind kind;
        const char* shownName;  // save proposes the current name, made a file name
        const char* title;      // from the file type's description
    };
    const Case cases[] = {
        {"save-preset", platform::CFileDialogKind::Save, "Ocean Deep ", "Save Quenlar compressed color file"},
        {"load-preset", platform::CFileDialogKind::Open, "", "Load Quenlar compressed color file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The answer is scripted before the event that opens the panel. The two ticks after the
        // event let the request, the panel and its answer run through before anything is checked.
        panels.cancel();
        EXPECT_EQ(run(quick, c.event), "");
        tick();
        tick();
        ASSERT_FALSE(panels.panels.empty());
        // Panels pile up over the cases, so the last one is the one this case opened.
        const platform::CFileDialogPanel& panel = panels.panels.back();
        EXPECT_EQ(panel.kind, c.kind);
        EXPECT_EQ(panel.title, c.title);
        EXPECT_EQ(panel.nameFieldValue, c.shownName);
        EXPECT_EQ(panel.allowedFileTypes,
                  (std::vector<platform::CFileDialogType>{{"ccf", "Quenlar compressed color file"}}));
        // A cancelled panel asks and writes nothing.
        EXPECT_EQ(sent(), Strings{});
        EXPECT_EQ(quick->pendingSaveCount(), 0);
    }

    // Save: the chosen name without extension gets ".ccf"; the answer writes the scheme.
    panels.choose({files.file("deep")});
    EXPECT_EQ(run(quick, "save-preset"), "");
    tick();
    tick();
    std::string type;
    std::string raw;
    ASSERT_TRUE(unpackBlock(readFileBytes(files.file("deep.ccf")), type, raw));
    EXPECT_EQ(type, "aprs");
    // The content is the scheme in force, still named "ZKUS:Ocean". Neither the edited name
    // parameter nor the chosen file name "deep" finds its way into it.
    EXPECT_EQ(raw, asString(scheme("ZKUS:Ocean", 200)));
    EXPECT_EQ(quick->pendingSaveCount(), 0);

    // Load: the next panel starts in the folder the save chose, and the file is applied.
    EXPECT_EQ(run(quick, "popup-result", {{"selected-index", 0}}), "");
    sent();
    ASSERT_EQ(value("uicolor-params.hue"), 30);
    panels.choose({files.file("deep.ccf")});
    // Read before the event, because the request made by the event takes this number. That lets
    // the test look at the request's folder before the ticks process it.
    const int32_t id = manager.nextRequestNumber();
    EXPECT_EQ(run(quick, "load-preset"), "");
    // The folder comes from the saved file's path, with its trailing slash, and takes the place of
    // the configured "/defpath-colors".
    EXPECT_EQ(utf8(manager.getRequest(id).params.folder), files.path() + "/");
    tick();
    tick();
    // The scheme is activated under the name stored in the file, not under the file's name.
    EXPECT_EQ(sent(), (Strings{"activate-preset g-1 ZKUS:Ocean"}));
    EXPECT_EQ(value("uicolor-params.hue"), 200);
    // No scripted answer is left over, so each one was used by a panel.
    EXPECT_EQ(panels.pendingAnswers(), 0u);
}

// A save while the selector follows no registry could never be answered: it keeps no tag
// and says so instead of staying silent.
TEST_F(QuickPresetSelectorTest, ASaveWithoutTheRegistryKeepsNoTag)
{
    storeSchemes({scheme("ZKUS:Dark", 30)}, {});
    CQuickPresetSelector* quick = selector({{"param-registry", ""}});
    ASSERT_NE(quick, nullptr);
    // The key -1 means that no registry is followed, which is the precondition for the refusal
    // below.
    ASSERT_EQ(quick->registryKey(), -1);
    // Unlike a normal save, this one fails within the call itself, and the message names the file
    // that will not be written.
    EXPECT_EQ(saveTo(quick, files.path() + "/", "dark.ccf"), "No preset registry to save 'dark.ccf' from.");
    EXPECT_EQ(quick->pendingSaveCount(), 0);
    EXPECT_EQ(sent(), Strings{});
    EXPECT_FALSE(std::filesystem::exists(files.file("dark.ccf")));
}

} // namespace
} // namespace zek::test
