// The preset manager on the real audio side, in process: its lists over the master
// registry's session and factory banks and the user banks in "shared-banks" (a temporary
// folder), the button states, the bank and preset operations with their requests, the
// default preset, the remembered selection, two windows on one store, and a damaged
// store that is never saved over.
//
// Each window is markup of the product's shape: the manager as the root view, a bank
// list and a preset list (text views over manual value lists) and the eleven buttons.
// The manager here is a test class that writes down the rename requests and scrolls the
// text view would carry out.

#include "PresetsTestSupport.h"

#include "../Window/FileDialogTestSupport.h"

#include "Core/CClassInfo.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextClassTable.h"
#include "UI/Views/CView.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Colors/CDynamicPalette.h"
#include "support/CAppDataTestSupport.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <functional>

namespace zek::test {
namespace {

// A window renderer that opens nothing.
class CPresetWindowRenderer final : public CWindowRenderer
{
public:
    CErrorList* init() override { return CObject::init(); }
    CErrorList* initChilds() override { return CObject::initChilds(); }
    static CObject* create() { return new CPresetWindowRenderer(); }
};

// Writes down "rename <list> <selected paragraph>" for every in-place editor it opens,
// and counts the "Changed meanwhile" messages (its markup routes "error-subject-changed"
// to "count-subject-changed").
class CTestPresetManager final : public CPresetManager
{
public:
    static CObject* create() { return new CTestPresetManager(); }
    static void registerClass(CClassInfo* info)
    {
        CPresetManager::registerClass(info);
        info->setEventHandler("count-subject-changed", [](CObject* self) -> CErrorList* {
            ++static_cast<CTestPresetManager*>(self)->subjectChangedMessages;
            return nullptr;
        });
    }
    using CPresetManager::selectedBankParagraph;

    Strings renames;
    int subjectChangedMessages = 0;

protected:
    CErrorList* openRenameEditor(CTextView& list) override
    {
        renames.push_back("rename " + utf8(list.owner()->owner()->getName()) + " " +
                          std::to_string(list.wrapper()->selectedParagraph()));
        return CPresetManager::openRenameEditor(list);
    }
};

void registerPresetManagerTestClasses()
{
    static const CClassTableEntry table[] = {
        {"test:pm-window-shared-data", CWindowSharedData::create, CObject::registerClass},
        {"test:pm-palette", CDynamicPalette::create, CObject::registerClass},
        {"test:pm-window", CPresetWindowRenderer::create, CWindowRenderer::registerClass},
        {"test:preset-manager", CTestPresetManager::create, CTestPresetManager::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
    registerClassTableOnce(CView::classTable());
    registerClassTableOnce(textClassTable());
}

// A window's markup: the manager "ui.<name>" in the window "ui.<name>-window".
std::string windowXml(const std::string& name, const std::string& more)
{
    const std::string self = "ui." + name;
    const auto list = [&](const char* which, const char* canRename) {
        return std::string("<ui:view name='") + which + "'><ui:view name='frame'><ui:textview name='list'" +
               " text-source='" + self + "." + which + "-items' is-paragraph-selectable='true'" +
               " no-items-title='&lt;no items&gt;' editbox-can-rename-event='" + canRename + "'" +
               " editbox-can-rename-target='" + self + "'/></ui:view><ui:view name='buttons'>";
    };
    return "<ui><test:pm-window name='" + name + "-window'/>" + "<test:preset-manager name='" + name +
           "' is-root-view='true' window='ui." + name + "-window' width='400' height='300'" +
           " interface-client='ui.interface-client' defbankname='Bank' defpresetname='Preset'" +
           " bank-list-path='c.banks.frame.list' preset-list-path='c.presets.frame.list'" +
           " bank-buttons-path='c.banks.buttons' preset-buttons-path='c.presets.buttons' " + more + ">" +
           "<ui:value-list-manual name='banks-items'/><ui:value-list-manual name='presets-items'/>" +
           "<ui:view-command name='told' on-event='error-subject-changed' run-event='count-subject-changed'" +
           " run-event-target='" + self + "'/>" +
           "<ui:view name='c'>" + list("banks", "bank-can-rename") +
           "<ui:view name='add'/><ui:view name='delete'/><ui:view name='load'/><ui:view name='save'/>" +
           "</ui:view></ui:view>" + list("presets", "preset-can-rename") +
           "<ui:view name='add'/><ui:view name='delete'/><ui:view name='replace'/><ui:view name='load'/>" +
           "<ui:view name='save'/><ui:view name='activate'/><ui:view name='set-default'/>" +
           "</ui:view></ui:view></ui:view></test:preset-manager></ui>";
}

constexpr char kProduct[] = "param-registry='plugin.param-registry' store-name='shared-banks'";

class PresetManagerTest : public PresetsTest
{
protected:
    void SetUp() override
    {
        PresetsTest::SetUp();
        registerPresetManagerTestClasses();
        CObject* made = nullptr;
        ASSERT_EQ(takeMessage(ui->createChild(made, CString("test:pm-window-shared-data"),
                                              CString("window-shared-data"), false)),
                  "");
        ASSERT_EQ(takeMessage(ui->createChild(made, CString("test:pm-palette"), CString("palette"), false)), "");
    }

    // Opens a window; the manager after the registry's first answers.
    CTestPresetManager* open(const std::string& name, const std::string& more = kProduct)
    {
        EXPECT_EQ(load(windowXml(name, more)), "");
        tick();
        sent();  // "listen-registry"
        auto* manager = dynamic_cast<CTestPresetManager*>(ui->findChild(CString(name.c_str())));
        EXPECT_NE(manager, nullptr);
        return manager;
    }
    void close(CTestPresetManager* manager)
    {
        CObject* window = ui->findChild(manager->getName() + "-window");
        CObject::destroy(manager);
        CObject::destroy(window);
        sent();
    }

    static Strings items(CTextView* list)
    {
        CValueList* values = dynamic_cast<CValueList*>(list->findObject(list->getAttrString("text-source")));
        return values ? texts(values->values()) : Strings{"?"};
    }
    static Strings banks(CTestPresetManager* manager) { return items(manager->bankList()); }
    // The rows the list shows.
    static Strings rows(CTextView* list)
    {
        list->wrapper()->updateLayout();
        Strings out;
        for (int32_t i = 0; i < list->wrapper()->paragraphCount(); ++i)
            out.push_back(utf8(list->wrapper()->paragraph(i).displayText));
        return out;
    }
    static Strings presets(CTestPresetManager* manager) { return items(manager->presetList()); }
    static int32_t selected(CTextView* list) { return list->wrapper()->selectedParagraph(); }

    // The user's choice of a paragraph, as the list reports it.
    static void choose(CTextView* list, int32_t paragraph)
    {
        list->wrapper()->selectParagraph(paragraph);
        EXPECT_EQ(takeMessage(list->runEventBridged(CString("selected-paragraph-changed"), false)), "");
    }
    // The user's rename of a paragraph: chosen, its rename box asked for as a click on the
    // chosen paragraph asks for it (the list asks the manager), then the text typed into it.
    static void edit(CTextView* list, int32_t paragraph, const char* text)
    {
        choose(list, paragraph);
        openRenameBox(list);
        commitRenameBox(list, paragraph, text);
    }
    static void openRenameBox(CTextView* list) { EXPECT_EQ(takeMessage(list->canRename(-1, true)), ""); }
    // What the rename box opened on that paragraph reports when Return is pressed in it.
    static void commitRenameBox(CTextView* list, int32_t paragraph, const char* text)
    {
        CVariantMap typed;
        typed.get("text")->value.setFromString(CString(text));
        typed.get("paragraph-index")->value.setInt(paragraph);
        EXPECT_EQ(takeMessage(list->runEvent(CString("editbox-text-changed"), typed)), "");
    }
    static std::string runWith(CObject* object, const char* event, bool insert)
    {
        CVariantMap arguments;
        arguments.get("is-insert")->value.setInt(insert ? 1 : 0);
        return takeMessage(object->runEvent(CString(event), arguments));
    }

    static std::string localFile(const char* name)
    {
        return utf8(CAppDataLocal::global().primaryPath()) + name;
    }
    // The raw bytes of a stored item, unpacked with zlib itself ("" when absent).
    static std::string storedRaw(const char* name, const char* type = "alst")
    {
        const std::string file = localFile(name);
        if (!std::filesystem::exists(file))
            return "";
        std::string foundType;
        std::string raw;
        EXPECT_TRUE(unpackBlock(readBytes(file), foundType, raw)) << name;
        EXPECT_EQ(foundType, type);
        return raw;
    }
    static Strings describe(const CPresetBankList& list) { return describeBanks(list); }
    static Strings storedBanks() { return storedUserBanks(); }
    static Strings userBanks(CTestPresetManager* manager) { return describe(manager->userBanks()); }
};

TEST_F(PresetManagerTest, FreshStoreShowsTwoBanksAndWritesNothing)
{
    CTestPresetManager* manager = open("pm");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(banks(manager), (Strings{"Session Bank", "Factory ROM"}));
    EXPECT_EQ(selected(manager->bankList()), 0);
    EXPECT_EQ(presets(manager), (Strings{"Warm", "Bright", "Dark"}));
    // The arrow marks the current program in the session bank, and only there.
    EXPECT_EQ(manager->presetList()->wrapper()->activeParagraph(), 0);
    choose(manager->bankList(), 1);
    EXPECT_EQ(presets(manager), (Strings{"Warm", "Bright", "Dark"}));
    EXPECT_EQ(manager->presetList()->wrapper()->activeParagraph(), -1);
    EXPECT_EQ(manager->userBanks().count(), 0);
    EXPECT_FALSE(std::filesystem::exists(localFile("shared-banks")));
    EXPECT_EQ(sent(), Strings{});
}

TEST_F(PresetManagerTest, WithoutARegistryOnlyUserBanksShowAndNothingIsSent)
{
    const Bytes wide = presetForm("ZKIO:Wide", {{"ms-pairs", floatForm(modMain("io-params.ms-pairs"), {{1}})}});
    const Bytes narrow = presetForm("ZKIO:Narrow", {{"ms-pairs", floatForm(modMain("io-params.ms-pairs"), {{0}})}});
    storeList("shared-banks", bankList({bankForm("R", {narrow, wide})}));
    CTestPresetManager* manager = open("pm", "store-name='shared-banks' is-check-routing-compatibility='true'");
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->isListening());
    EXPECT_EQ(presets(manager), Strings{});
    for (const char* event : {"preset-activate", "preset-replace", "preset-set-default"})
        EXPECT_EQ(takeMessage(manager->runEvent(CString(event))), "") << event;
    EXPECT_EQ(sent(), Strings{});
    // A preset whose routing does not fit is listed unavailable.
    choose(manager->bankList(), 2);
    EXPECT_EQ(presets(manager), (Strings{"Narrow", "[N/A](n/a) Wide"}));
    EXPECT_TRUE(manager->presetList()->wrapper()->paragraph(1).disabled);
    EXPECT_FALSE(manager->presetList()->wrapper()->paragraph(0).disabled);
    EXPECT_EQ(runWith(manager, "preset-add", false), "");
    EXPECT_EQ(sent(), Strings{});
    EXPECT_EQ(manager->pendingRequests().count(), 0);
}

TEST_F(PresetManagerTest, WithoutAPresetListInitFails)
{
    const std::string xml = "<ui><test:pm-window name='w'/><test:preset-manager name='bad' is-root-view='true'"
                            " window='ui.w' interface-client='ui.interface-client' preset-list-path='none'/></ui>";
    EXPECT_NE(load(xml).find("No preset list view found."), std::string::npos);
}

TEST_F(PresetManagerTest, AddedBankIsSelectedOpenForRenamingStoredAndSeenByASecondWindow)
{
    CTestPresetManager* first = open("pm");
    CTestPresetManager* second = open("pm2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    EXPECT_EQ(runWith(first, "bank-add", false), "");
    // Selected at once; the lists follow the store's notification.
    EXPECT_EQ(selected(first->bankList()), 2);
    tick();
    EXPECT_EQ(banks(first), (Strings{"Session Bank", "Factory ROM", "Bank"}));
    EXPECT_EQ(selected(first->bankList()), 2);
    EXPECT_EQ(first->renames, Strings{"rename banks 2"});
    EXPECT_EQ(banks(second), (Strings{"Session Bank", "Factory ROM", "Bank"}));
    EXPECT_EQ(second->renames, Strings{});
    // The stored item as an independent encoding of one empty bank named "Bank".
    EXPECT_EQ(storedRaw("shared-banks"), asString(bankList({bankForm("Bank", {})})));

    // Typing a name and confirming renames it in both windows.
    edit(first->bankList(), 2, "Mine");
    tick();
    EXPECT_EQ(banks(second), (Strings{"Session Bank", "Factory ROM", "Mine"}));
    EXPECT_EQ(storedBanks(), Strings{"Mine:"});

    // The session and factory banks keep their names.
    for (int32_t bank : {0, 1}) {
        SCOPED_TRACE(bank);
        first->renames.clear();
        choose(first->bankList(), bank);
        EXPECT_EQ(takeMessage(first->runEvent(CString("bank-can-rename"))), "");
        EXPECT_EQ(first->renames, Strings{});
    }
}

TEST_F(PresetManagerTest, AddedBankOpensTheListsEditBoxAndItsTextRenamesTheBank)
{
    CTestPresetManager* manager = open("pm");
    ASSERT_NE(manager, nullptr);
    CTextView* list = manager->bankList();
    EXPECT_EQ(runWith(manager, "bank-add", false), "");
    tick();
    EXPECT_EQ(banks(manager), (Strings{"Session Bank", "Factory ROM", "Bank"}));
    // The list's own edit box is open on the new bank.
    EXPECT_NE(utf8(list->editBoxName()), "");
    EXPECT_EQ(list->editedParagraph(), 2);
    EXPECT_EQ(list->wrapper()->selectedParagraph(), 2);

    commitRenameBox(list, 2, "Mine");
    tick();
    EXPECT_EQ(banks(manager), (Strings{"Session Bank", "Factory ROM", "Mine"}));
    EXPECT_EQ(storedBanks(), Strings{"Mine:"});
}

TEST_F(PresetManagerTest, RightClickInsertsBeforeTheSelectedUserBank)
{
    storeList("shared-banks", bankList({bankForm("U0", {}), bankForm("U1", {})}));
    struct Case
    {
        const char* name;
        int32_t selectedBank;
        bool insert;
        Strings stored;
        int32_t newSelection;
    };
    const Case cases[] = {
        {"insert with the session bank", 0, true, {"Bank:", "U0:", "U1:"}, 2},
        {"insert with user bank 1 (paragraph 3)", 3, true, {"U0:", "Bank:", "U1:"}, 3},
        {"insert with user bank 0", 2, true, {"Bank:", "U0:", "U1:"}, 2},
        {"append", 2, false, {"U0:", "U1:", "Bank:"}, 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeList("shared-banks", bankList({bankForm("U0", {}), bankForm("U1", {})}));
        tick();
        CTestPresetManager* manager = open("pm" + std::to_string(n++));
        ASSERT_NE(manager, nullptr);
        choose(manager->bankList(), c.selectedBank);
        EXPECT_EQ(runWith(manager, "bank-add", c.insert), "");
        tick();
        EXPECT_EQ(storedBanks(), c.stored);
        EXPECT_EQ(selected(manager->bankList()), c.newSelection);
        EXPECT_EQ(manager->renames, Strings{"rename banks " + std::to_string(c.newSelection)});
        close(manager);
    }
}

TEST_F(PresetManagerTest, ButtonStatesFollowBankSelectionAndArrow)
{
    storeList("shared-banks", bankList({bankForm("Two", {masterPreset("222l:A"), masterPreset("222l:B")}),
                                        bankForm("One", {masterPreset("222l:A")}), bankForm("Empty", {})}));
    CTestPresetManager* manager = open("pm");
    ASSERT_NE(manager, nullptr);
    // Disabled flags in the order: bank add, delete, load, save; preset add, delete,
    // replace, load, save, activate, set-default; then the sort button's hidden flag.
    const char* const buttons[] = {"banks.buttons.add",      "banks.buttons.delete",   "banks.buttons.load",
                                   "banks.buttons.save",     "presets.buttons.add",    "presets.buttons.delete",
                                   "presets.buttons.replace", "presets.buttons.load",  "presets.buttons.save",
                                   "presets.buttons.activate", "presets.buttons.set-default"};
    struct Case
    {
        const char* name;
        int32_t bank;
        int32_t preset;
        const char* states;  // one digit per button, then the sort button's hidden flag
    };
    // The load rule: disabled = ((F or not E) and not U) or (B = 0 and arrow != selection).
    const Case cases[] = {
        {"session, the current program selected", 0, 0, "0100" "1110000" "1"},
        {"session, another program selected", 0, 2, "0100" "1111000" "1"},
        {"factory", 1, 1, "0100" "1111000" "1"},
        {"user bank of two", 2, 1, "0000" "0000000" "0"},
        {"user bank of one", 3, 0, "0000" "0000000" "1"},
        {"empty user bank", 4, -1, "0000" "0110111" "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(manager->bankList(), c.bank);
        if (c.preset >= 0)
            choose(manager->presetList(), c.preset);
        std::string states;
        for (const char* path : buttons) {
            auto* button = dynamic_cast<CView*>(manager->findObject(CString(".c.") + path));
            ASSERT_NE(button, nullptr) << path;
            states += button->isDisabled() ? '1' : '0';
        }
        states += std::to_string(manager->getAttrInt(CPresetManager::kSortButtonHidden));
        EXPECT_EQ(states, c.states);
    }
}

TEST_F(PresetManagerTest, AddAndUpdateCaptureTheCurrentProgram)
{
    storeList("shared-banks", bankList({bankForm("Mine", {masterPreset("ZKUS:First", 1, 2)})}));
    CTestPresetManager* manager = open("pm");
    ASSERT_NE(manager, nullptr);
    choose(manager->bankList(), 2);
    set("gain", {55});

    // Add: named after the current program ("Warm"), at the end, selected, open for renaming.
    EXPECT_EQ(runWith(manager, "preset-add", false), "");
    EXPECT_EQ(sent(), Strings{"request-preset"});
    ASSERT_EQ(manager->pendingRequests().count(), 1);
    tick();
    EXPECT_EQ(manager->pendingRequests().count(), 0);
    EXPECT_EQ(userBanks(manager), Strings{"Mine: ZKUS:First 222l:Warm"});
    EXPECT_EQ(selected(manager->presetList()), 1);
    EXPECT_EQ(manager->renames, Strings{"rename presets 1"});
    const CAudioPreset& captured = *manager->userBanks().bank(0)->preset(1);
    ASSERT_NE(captured.findEntry(CString("gain")), nullptr);
    EXPECT_EQ(byteString(*captured.findEntry(CString("gain"))), asString(floatForm(modMain("gain"), {{55}})));

    // Insert before the selected preset; a program without a name gives "Preset".
    client->renamePreset(manager->registryKey(), 0, CString(""));
    tick();
    sent();
    choose(manager->presetList(), 0);
    EXPECT_EQ(runWith(manager, "preset-add", true), "");
    EXPECT_EQ(sent(), Strings{"request-preset"});
    tick();
    EXPECT_EQ(userBanks(manager), Strings{"Mine: 222l:Preset ZKUS:First 222l:Warm"});
    EXPECT_EQ(selected(manager->presetList()), 0);

    // Update keeps the name (and its id) and replaces the values. The selection moves
    // before the answer arrives: the preset chosen when asked is the one updated.
    set("gain", {77});
    manager->renames.clear();
    choose(manager->presetList(), 1);
    EXPECT_EQ(takeMessage(manager->runEvent(CString("preset-replace"))), "");
    EXPECT_EQ(sent(), Strings{"request-preset"});
    choose(manager->presetList(), 2);
    tick();
    EXPECT_EQ(userBanks(manager), Strings{"Mine: 222l:Preset 222l:First 222l:Warm"});
    const CAudioPresetBank& bank = *manager->userBanks().bank(0);
    EXPECT_EQ(byteString(*bank.preset(1)->findEntry(CString("gain"))), asString(floatForm(modMain("gain"), {{77}})));
    EXPECT_EQ(byteString(*bank.preset(2)->findEntry(CString("gain"))), asString(floatForm(modMain("gain"), {{55}})));
    EXPECT_EQ(selected(manager->presetList()), 1);
    EXPECT_EQ(manager->renames, Strings{});

    // Nothing is captured into the session or factory bank.
    for (int32_t b : {0, 1}) {
        choose(manager->bankList(), b);
        EXPECT_EQ(runWith(manager, "preset-add", false), "");
        EXPECT_EQ(takeMessage(manager->runEvent(CString("preset-replace"))), "");
        EXPECT_EQ(sent(), Strings{});
    }
}

// A new bank, a captured preset and a bank loaded from a file each get a name the list
// tells apart: the name itself while it is free, else the lowest free " 2", " 3" ...
// (the preset's id prefix stays as stored names have it).
TEST_F(PresetManagerTest, NewEntriesGetNamesTheListTellsApart)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> banks;
        const char* event;
        Strings stored;
    };
    const Case cases[] = {
        {"the first new bank", {}, "bank-add", {"Bank:"}},
        {"a second new bank", {bankForm("Bank", {})}, "bank-add", {"Bank:", "Bank 2:"}},
        {"the lowest free number", {bankForm("Bank", {}), bankForm("Bank 3", {})}, "bank-add",
         {"Bank:", "Bank 3:", "Bank 2:"}},
        {"a first capture", {bankForm("Mine", {})}, "preset-add", {"Mine: 222l:Warm"}},
        {"a capture of a name the bank has", {bankForm("Mine", {masterPreset("222l:Warm")})}, "preset-add",
         {"Mine: 222l:Warm 222l:Warm 2"}},
        {"a name with another id counts by its title", {bankForm("Mine", {masterPreset("ZKUS:Warm")})}, "preset-add",
         {"Mine: ZKUS:Warm 222l:Warm 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeList("shared-banks", bankList(c.banks));
        CTestPresetManager* manager = open("pm");
        ASSERT_NE(manager, nullptr);
        choose(manager->bankList(), 2);
        set("gain", {55});
        EXPECT_EQ(runWith(manager, c.event, false), "");
        tick();
        EXPECT_EQ(storedBanks(), c.stored);
        close(manager);
    }
}

// A bank loaded from a file whose name a bank here has already is told apart the same way.
TEST_F(PresetManagerTest, ABankLoadedTwiceGetsANumberedName)
{
    const std::vector<Bytes> presetForms = {masterPreset("222l:A")};
    CTempFolder files;
    const std::string file = files.file("bank.cbf");
    writeBytes(file, zlibBlock("abnk", asString(bankForm("Bank", presetForms))));
    storeList("shared-banks", bankList({bankForm("Bank", {})}));
    CTestPresetManager* manager = open("pm");
    ASSERT_NE(manager, nullptr);
    CScriptedFileDialogProvider panels;
    choose(manager->bankList(), 2);
    for (int i = 0; i < 2; ++i) {
        panels.choose({file});
        EXPECT_EQ(takeMessage(manager->runEvent(CString("bank-load"))), "");
        tick();
    }
    EXPECT_EQ(storedBanks(), (Strings{"Bank:", "Bank 2: 222l:A", "Bank 3: 222l:A"}));
}

TEST_F(PresetManagerTest, SortRenameAndDelete)
{
    struct SortCase
    {
        const char* name;
        std::vector<const char*> names;
        Strings sorted;
    };
    const SortCase sorts[] = {
        {"case ignored, equal names keep their order", {"222l:beta", "222l:alpha", "222l:ALPHA"},
         {"alpha", "ALPHA", "beta"}},
        {"the other order of the equal names", {"222l:ALPHA", "222l:Beta", "222l:alpha"}, {"ALPHA", "alpha", "Beta"}},
        {"b follows both a names", {"222l:b", "222l:A", "222l:a"}, {"A", "a", "b"}},
    };
    int n = 0;
    for (const SortCase& c : sorts) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> presetForms;
        for (const char* name : c.names)
            presetForms.push_back(masterPreset(name));
        storeList("shared-banks", bankList({bankForm("S", presetForms)}));
        tick();
        CTestPresetManager* manager = open("sort" + std::to_string(n++));
        ASSERT_NE(manager, nullptr);
        choose(manager->bankList(), 2);
        EXPECT_EQ(takeMessage(manager->runEvent(CString("bank-sort"))), "");
        tick();
        EXPECT_EQ(presets(manager), c.sorted);
        close(manager);
    }

    storeList("shared-banks", bankList({bankForm("R", {masterPreset("ZKIO:Old"), masterPreset("Plain")})}));
    tick();
    CTestPresetManager* manager = open("rename");
    ASSERT_NE(manager, nullptr);
    // A user preset keeps its id part.
    choose(manager->bankList(), 2);
    edit(manager->presetList(), 0, "New");
    tick();
    EXPECT_EQ(storedBanks(), Strings{"R: ZKIO:New Plain"});
    // A session preset is renamed by the audio side.
    choose(manager->bankList(), 0);
    edit(manager->presetList(), 1, "Shiny");
    EXPECT_EQ(sent(), Strings{"rename-preset"});
    tick();
    EXPECT_EQ(presets(manager), (Strings{"Warm", "Shiny", "Dark"}));
    // Factory presets keep their names: no editor, no command.
    manager->renames.clear();
    choose(manager->bankList(), 1);
    EXPECT_EQ(takeMessage(manager->runEvent(CString("preset-can-rename"))), "");
    EXPECT_EQ(manager->renames, Strings{});
    edit(manager->presetList(), 0, "Nope");
    EXPECT_EQ(sent(), Strings{});

    // Deleting the last presets leaves the no-items title and hides the sort button.
    choose(manager->bankList(), 2);
    EXPECT_EQ(manager->getAttrInt(CPresetManager::kSortButtonHidden), 0);
    for (int i = 0; i < 2; ++i) {
        choose(manager->presetList(), 0);
        EXPECT_EQ(takeMessage(manager->runEvent(CString("preset-delete"))), "");
        tick();
    }
    EXPECT_EQ(storedBanks(), Strings{"R:"});
    EXPECT_TRUE(manager->presetList()->hasNoItems());
    EXPECT_EQ(manager->getAttrInt(CPresetManager::kSortButtonHidden), 1);
    // And the bank goes.
    EXPECT_EQ(takeMessage(manager->runEvent(CString("bank-delete"))), "");
    tick();
    EXPECT_EQ(banks(manager), (Strings{"Session Bank", "Factory ROM"}));
}

// A confirmation takes its subject when it opens ("confirm-subject"); the event it runs
// later acts on that bank and preset, found again by what the lists show, whatever moved
// meanwhile (the selection, or rows another window wrote), and on nothing when it is gone.
TEST_F(PresetManagerTest, AConfirmedEventActsOnTheBankAndPresetItAskedAbout)
{
    const auto userBank = [](const char* name, std::vector<const char*> presetNames) {
        std::vector<Bytes> forms;
        for (const char* preset : presetNames)
            forms.push_back(masterPreset(preset));
        return bankForm(name, forms);
    };
    struct Case
    {
        const char* name;
        const char* event;
        int32_t askedBank;
        int32_t askedPreset;
        // What happens before the user confirms: a selection of the user's (-1: none) and
        // banks another window stores (empty: none).
        int32_t chosenBank;
        int32_t chosenPreset;
        std::vector<Bytes> storedMeanwhile;
        Strings storedAfter;
    };
    const std::vector<Bytes> start = {userBank("R", {"222l:A", "222l:B", "222l:C"}), userBank("S", {"222l:D"})};
    const Case cases[] = {
        {"the selection moved to another preset", "preset-delete", 2, 0, 2, 2, {},
         {"R: 222l:B 222l:C", "S: 222l:D"}},
        {"the selection moved to another bank", "preset-delete", 2, 1, 3, 0, {},
         {"R: 222l:A 222l:C", "S: 222l:D"}},
        {"another window inserted a preset before it", "preset-delete", 2, 0, -1, -1,
         {userBank("R", {"222l:N", "222l:A", "222l:B", "222l:C"}), userBank("S", {"222l:D"})},
         {"R: 222l:N 222l:B 222l:C", "S: 222l:D"}},
        {"another window deleted it: nothing happens", "preset-delete", 2, 0, -1, -1,
         {userBank("R", {"222l:B", "222l:C"}), userBank("S", {"222l:D"})}, {"R: 222l:B 222l:C", "S: 222l:D"}},
        {"a bank asked about while another is selected", "bank-delete", 3, 0, 2, 0, {}, {"R: 222l:A 222l:B 222l:C"}},
        {"a bank another window renamed: nothing happens", "bank-delete", 3, 0, -1, -1,
         {userBank("R", {"222l:A", "222l:B", "222l:C"}), userBank("T", {"222l:D"})},
         {"R: 222l:A 222l:B 222l:C", "T: 222l:D"}},
        {"a bank sorted after the selection moved", "bank-sort", 3, 0, 2, 0,
         {userBank("R", {"222l:C", "222l:B"}), userBank("S", {"222l:F", "222l:E"})},
         {"R: 222l:C 222l:B", "S: 222l:E 222l:F"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeList("shared-banks", bankList(start));
        tick();
        CTestPresetManager* manager = open("confirm" + std::to_string(n++));
        ASSERT_NE(manager, nullptr);
        choose(manager->bankList(), c.askedBank);
        choose(manager->presetList(), c.askedPreset);
        CVariantMap subject;
        ASSERT_EQ(takeMessage(manager->runEvent(CString("confirm-subject"), subject)), "");
        if (c.chosenBank >= 0) {
            choose(manager->bankList(), c.chosenBank);
            choose(manager->presetList(), c.chosenPreset);
        }
        if (!c.storedMeanwhile.empty()) {
            storeList("shared-banks", bankList(c.storedMeanwhile));
            tick();
        }
        CVariantMap arguments = subject;
        EXPECT_EQ(takeMessage(manager->runEvent(CString(c.event), arguments)), "");
        tick();
        EXPECT_EQ(storedBanks(), c.storedAfter);
        close(manager);
    }
}

// Two windows on one store, as two instances sharing the user banks: while one asks to
// confirm, the other changes the banks. The selection of the one that asks follows the
// preset (or bank) it was on, and what it confirms acts on that preset as it was asked
// about, wherever it stands now and whatever names repeat around it, or on nothing. An
// update's capture lands in the preset asked about also when the banks change before
// the audio side answers, and nowhere when that preset was renamed or updated meanwhile.
TEST_F(PresetManagerTest, TwoWindowsOnOneStoreActOnThePresetItselfNotItsRowOrName)
{
    constexpr int kCaptured = 11; // the gain of the current program, "Warm"
    const auto preset = [](const char* name, int gain) { return masterPreset(std::string("222l:") + name, gain, 1); };
    // "<name>/<gain>", the gain read against independent encodings of the values used.
    const auto label = [](const CAudioPreset& preset) {
        std::string name = utf8(preset.name());
        name = name.substr(name.find(':') + 1);
        const CDataBuffer* gain = preset.findEntry(CString("gain"));
        for (int g = 1; gain && g <= kCaptured; ++g)
            if (byteString(*gain) == asString(floatForm(modMain("gain"), {{double(g)}})))
                return name + "/" + std::to_string(g);
        return name + "/?";
    };
    const auto stored = [&] {
        CPresetBankList list;
        bool found = false;
        EXPECT_EQ(takeMessage(list.load(CAppDataLocal::global(), CString("shared-banks"), true, found)), "");
        Strings out;
        for (int32_t k = 0; k < list.count(); ++k) {
            std::string line = utf8(list.bank(k)->name()) + ":";
            for (int32_t i = 0; i < list.bank(k)->presetCount(); ++i)
                line += " " + label(*list.bank(k)->preset(i));
            out.push_back(line);
        }
        return out;
    };
    const auto storedDefault = [&] {
        const std::string raw = storedRaw("default-preset", "aprs");
        if (raw.empty())
            return std::string("none");
        CMemoryReader reader(reinterpret_cast<const uint8_t*>(raw.data()), int32_t(raw.size()));
        CAudioPreset defaultPreset;
        EXPECT_EQ(takeMessage(defaultPreset.load(reader)), "");
        return label(defaultPreset);
    };

    using Change = std::function<void(CTestPresetManager*)>;
    const auto at = [&](int32_t bank, int32_t row) {
        return [=](CTestPresetManager* other) {
            choose(other->bankList(), bank);
            if (row >= 0)
                choose(other->presetList(), row);
        };
    };
    const auto insertTop = [&](CTestPresetManager* other) {
        at(2, 0)(other);
        EXPECT_EQ(runWith(other, "preset-add", true), "");
        tick();
    };
    const auto appendToSpare = [&](CTestPresetManager* other) {
        at(3, 0)(other);
        EXPECT_EQ(runWith(other, "preset-add", false), "");
        tick();
    };
    const auto remove = [&](int32_t row) {
        return [=](CTestPresetManager* other) {
            at(2, row)(other);
            EXPECT_EQ(takeMessage(other->runEvent(CString("preset-delete"))), "");
        };
    };
    const auto rename = [&](int32_t row, const char* text) {
        return [=](CTestPresetManager* other) {
            at(2, row)(other);
            edit(other->presetList(), row, text);
        };
    };
    // An update to the sound with that gain, asked for now and answered at the next tick.
    const auto update = [&](int32_t row, int gain) {
        return [=, this](CTestPresetManager* other) {
            at(2, row)(other);
            set("gain", {double(gain)});
            EXPECT_EQ(takeMessage(other->runEvent(CString("preset-replace"))), "");
            set("gain", {double(kCaptured)});
        };
    };
    const Change sort = [&](CTestPresetManager* other) {
        at(2, -1)(other);
        EXPECT_EQ(takeMessage(other->runEvent(CString("bank-sort"))), "");
    };
    const Change bankBeforeMine = [&](CTestPresetManager* other) {
        at(2, -1)(other);
        EXPECT_EQ(runWith(other, "bank-add", true), "");
    };

    // When the other window's change lands.
    enum class When
    {
        beforeTheEvent,      // while the confirmation waits; the asking window is told of it
        whileCapturing,      // after the event asked for its capture, before the answer
        capturedJustBefore,  // a capture of the other window's own, asked for just before
                             // the event's and so answered first
    };
    struct Case
    {
        const char* name;
        const char* event;
        int32_t askedBank;   // the preset asked about is row 2 of "Mine" (bank 2): Same/3
        Change change;       // by the other window
        int32_t bankAfter;   // the asking window's selection once it was told (beforeTheEvent)
        int32_t presetAfter;
        bool told;           // "Changed meanwhile" shown by the asking window
        Strings storedAfter;
        std::string defaultAfter = "none";
        When when = When::beforeTheEvent;
    };
    const Case cases[] = {
        {"an insert before it", "preset-delete", 2, insertTop, 2, 3, false,
         {"Mine: Warm/11 Same/1 Other/2 Same/4", "Spare: X/5"}},
        {"an insert before it", "preset-replace", 2, insertTop, 2, 3, false,
         {"Mine: Warm/11 Same/1 Other/2 Same/11 Same/4", "Spare: X/5"}},
        {"a sort", "preset-set-default", 2, sort, 2, 2, false,
         {"Mine: Other/2 Same/1 Same/3 Same/4", "Spare: X/5"}, "Same/3"},
        {"a delete before it", "preset-replace", 2, remove(0), 2, 1, false,
         {"Mine: Other/2 Same/11 Same/4", "Spare: X/5"}},
        {"a delete before it while capturing", "preset-replace", 2, remove(0), 2, 1, false,
         {"Mine: Other/2 Same/11 Same/4", "Spare: X/5"}, "none", When::whileCapturing},
        {"it was deleted: nothing happens", "preset-delete", 2, remove(2), 2, -1, true,
         {"Mine: Same/1 Other/2 Same/4", "Spare: X/5"}},
        {"it was deleted while capturing: written nowhere", "preset-replace", 2, remove(2), 2, -1, true,
         {"Mine: Same/1 Other/2 Same/4", "Spare: X/5"}, "none", When::whileCapturing},
        {"it was renamed: nothing happens", "preset-delete", 2, rename(2, "Renamed"), 2, 2, true,
         {"Mine: Same/1 Other/2 Renamed/3 Same/4", "Spare: X/5"}},
        {"it was renamed while capturing: written nowhere", "preset-replace", 2, rename(2, "Renamed"), 2, 2, true,
         {"Mine: Same/1 Other/2 Renamed/3 Same/4", "Spare: X/5"}, "none", When::whileCapturing},
        {"it was updated: nothing happens", "preset-set-default", 2, update(2, kCaptured), 2, 2, true,
         {"Mine: Same/1 Other/2 Same/11 Same/4", "Spare: X/5"}},
        {"it was updated while capturing: written nowhere", "preset-replace", 2, update(2, 7), 2, 2, true,
         {"Mine: Same/1 Other/2 Same/7 Same/4", "Spare: X/5"}, "none", When::capturedJustBefore},
        {"another took its name", "preset-delete", 2, rename(1, "Same"), 2, 2, false,
         {"Mine: Same/1 Same/2 Same/4", "Spare: X/5"}},
        {"a bank changed: nothing happens", "bank-delete", 3, appendToSpare, 3, 0, true,
         {"Mine: Same/1 Other/2 Same/3 Same/4", "Spare: X/5 Warm/11"}},
        {"a bank inserted before it", "bank-delete", 3, bankBeforeMine, 4, 0, false,
         {"Bank:", "Mine: Same/1 Other/2 Same/3 Same/4"}},
        {"a bank sorted after an insert", "bank-sort", 2, insertTop, 2, 3, false,
         {"Mine: Other/2 Same/1 Same/3 Same/4 Warm/11", "Spare: X/5"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + ": " + c.name);
        std::filesystem::remove(localFile("default-preset"));
        storeList("shared-banks", bankList({bankForm("Mine", {preset("Same", 1), preset("Other", 2),
                                                              preset("Same", 3), preset("Same", 4)}),
                                             bankForm("Spare", {preset("X", 5)})}));
        tick();
        CTestPresetManager* asking = open("asking" + std::to_string(n));
        CTestPresetManager* other = open("other" + std::to_string(n++));
        ASSERT_NE(asking, nullptr);
        ASSERT_NE(other, nullptr);
        choose(asking->bankList(), c.askedBank);
        choose(asking->presetList(), c.askedBank == 2 ? 2 : 0);
        CVariantMap subject;
        ASSERT_EQ(takeMessage(asking->runEvent(CString("confirm-subject"), subject)), "");
        if (c.when == When::beforeTheEvent) {
            c.change(other);
            tick();
            EXPECT_EQ(selected(asking->bankList()), c.bankAfter) << "the bank selection follows";
            EXPECT_EQ(selected(asking->presetList()), c.presetAfter) << "the preset selection follows";
        } else if (c.when == When::capturedJustBefore) {
            c.change(other);
        }
        CVariantMap arguments = subject;
        EXPECT_EQ(takeMessage(asking->runEvent(CString(c.event), arguments)), "");
        if (c.when == When::whileCapturing)
            c.change(other);
        tick();
        tick();
        EXPECT_EQ(stored(), c.storedAfter);
        EXPECT_EQ(storedDefault(), c.defaultAfter);
        EXPECT_EQ(asking->subjectChangedMessages, c.told ? 1 : 0);
        EXPECT_EQ(other->subjectChangedMessages, 0);
        close(asking);
        close(other);
        sent();
    }
}

// A name box renames the preset or bank it was opened on. While it is open another window
// saves and the lists are rebuilt under it; the commit (reported for the row the box was
// opened on) renames that preset or bank wherever it stands now, or nothing when it is gone.
TEST_F(PresetManagerTest, ANameBoxRenamesWhatItWasOpenedOnAcrossARebuiltList)
{
    using Change = std::function<void(CTestPresetManager*)>;
    // The other window's event (an insert where it has one) on its bank and preset (-1: none).
    const auto runAt = [](int32_t bank, int32_t row) {
        return [=](CTestPresetManager* other, const char* event) {
            choose(other->bankList(), bank);
            if (row >= 0)
                choose(other->presetList(), row);
            EXPECT_EQ(runWith(other, event, true), "");
        };
    };
    const Change insertFirstPreset = [&](CTestPresetManager* other) { runAt(2, 0)(other, "preset-add"); };
    const Change deleteB = [&](CTestPresetManager* other) { runAt(2, 1)(other, "preset-delete"); };
    const Change insertFirstBank = [&](CTestPresetManager* other) { runAt(2, -1)(other, "bank-add"); };
    const Change deleteMine = [&](CTestPresetManager* other) { runAt(2, -1)(other, "bank-delete"); };
    struct Case
    {
        const char* name;
        bool bankList;  // the box is on the bank list, else on "Mine"'s presets
        int32_t row;    // the row it was opened on: a bank's paragraph or a preset of "Mine"
        Change change;  // by the other window while the box is open
        Strings storedAfter;
        Strings shownAfter;  // the rows of the list the box was on
    };
    const Case cases[] = {
        {"a preset inserted before it", false, 1, insertFirstPreset,
         {"Mine: 222l:Warm 222l:A 222l:Typed 222l:C", "Spare: 222l:X"}, {"Warm", "A", "Typed", "C"}},
        {"it was deleted: nothing renamed", false, 1, deleteB, {"Mine: 222l:A 222l:C", "Spare: 222l:X"}, {"A", "C"}},
        {"a bank inserted before it", true, 3, insertFirstBank,
         {"Bank:", "Mine: 222l:A 222l:B 222l:C", "Typed: 222l:X"},
         {"Session Bank", "Factory ROM", "Bank", "Mine", "Typed"}},
        {"the bank was deleted: nothing renamed", true, 2, deleteMine, {"Spare: 222l:X"},
         {"Session Bank", "Factory ROM", "Spare"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeList("shared-banks", bankList({bankForm("Mine", {masterPreset("222l:A"), masterPreset("222l:B"),
                                                              masterPreset("222l:C")}),
                                             bankForm("Spare", {masterPreset("222l:X")})}));
        tick();
        CTestPresetManager* renaming = open("renaming" + std::to_string(n));
        CTestPresetManager* other = open("other" + std::to_string(n++));
        ASSERT_NE(renaming, nullptr);
        ASSERT_NE(other, nullptr);
        CTextView* list = c.bankList ? renaming->bankList() : renaming->presetList();
        choose(renaming->bankList(), c.bankList ? c.row : 2);
        if (!c.bankList)
            choose(list, c.row);
        openRenameBox(list);
        ASSERT_NE(utf8(list->editBoxName()), "") << "the box is open";
        c.change(other);
        tick();
        commitRenameBox(list, c.row, "Typed");
        tick();
        EXPECT_EQ(storedBanks(), c.storedAfter);
        EXPECT_EQ(rows(list), c.shownAfter);
        close(renaming);
        close(other);
        sent();
    }
}

TEST_F(PresetManagerTest, SetAsDefaultWritesUserPresetsAndAsksForOthers)
{
    storeList("shared-banks", bankList({bankForm("Mine", {masterPreset("222l:Mine", 31, 41)})}));
    CTestPresetManager* manager = open("pm");
    ASSERT_NE(manager, nullptr);
    struct Case
    {
        const char* name;
        int32_t bank;
        int32_t preset;
        Strings commands;
        std::string defaultName;
    };
    const Case cases[] = {
        {"a user preset is written directly", 2, 0, {}, "222l:Mine"},
        {"a factory preset is asked for", 1, 1, {"request-preset"}, "222l:Bright"},
        {"a session preset is asked for", 0, 2, {"request-preset"}, "222l:Dark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(manager->bankList(), c.bank);
        choose(manager->presetList(), c.preset);
        EXPECT_EQ(takeMessage(manager->runEvent(CString("preset-set-default"))), "");
        EXPECT_EQ(sent(), c.commands);
        tick();
        const std::string raw = storedRaw("default-preset", "aprs");
        CMemoryReader reader(reinterpret_cast<const uint8_t*>(raw.data()), int32_t(raw.size()));
        CAudioPreset stored;
        EXPECT_EQ(takeMessage(stored.load(reader)), "");
        EXPECT_EQ(utf8(stored.name()), c.defaultName);
    }
}

TEST_F(PresetManagerTest, SelectionIsRememberedAndRestored)
{
    CTestPresetManager* manager = open("pm");
    ASSERT_NE(manager, nullptr);
    choose(manager->bankList(), 1);
    choose(manager->presetList(), 2);
    close(manager);
    EXPECT_EQ(CAppData::readString(CAppDataLocal::global(), CString(CPresetManager::kSelectionItem), CString()),
              CString("1 2"));

    struct Case
    {
        const char* stored;
        int32_t bank;
        int32_t preset;
    };
    const Case cases[] = {
        {"1 2", 1, 2},
        {"0 1", 0, 1},
        {"x 1", 0, 1},      // no number counts as 0
        {"9 0", 0, 0},      // past the banks: unchanged
        {"1", 0, 0},        // one number
        {"1 2 3", 0, 0},    // three numbers
        {"1 -1", 0, 0},     // no preset
        {"1 7", 1, 0},      // past the presets: the bank only
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CAppData::writeString(CAppDataLocal::global(), CString(CPresetManager::kSelectionItem), CString(c.stored),
                              nullptr);
        CTestPresetManager* reopened = open("re" + std::to_string(n++));
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(selected(reopened->bankList()), c.bank);
        EXPECT_EQ(selected(reopened->presetList()), c.preset);
        CObject::destroy(reopened);
        sent();
    }
}

TEST_F(PresetManagerTest, UserPresetRestoresEveryParameterOfTheProgram)
{
    storeList("shared-banks", bankList({bankForm("Mine", {})}));
    CTestPresetManager* manager = open("pm");
    ASSERT_NE(manager, nullptr);
    set("gain", {57});
    set("drive", {68});
    AudioParamRegistryTest::setText("preset-name", "Edited");
    const CAcquired before = acquire(master, false, -1, -1);
    ASSERT_EQ(before.errors, Strings{});
    ASSERT_GE(before.entries.size(), 3u);

    choose(manager->bankList(), 2);
    EXPECT_EQ(runWith(manager, "preset-add", false), "");
    tick();
    ASSERT_EQ(manager->userBanks().bank(0)->presetCount(), 1);

    // Another program: the values change.
    choose(manager->bankList(), 0);
    choose(manager->presetList(), 2);
    EXPECT_EQ(takeMessage(manager->runEvent(CString("preset-activate"))), "");
    tick();
    EXPECT_EQ(value("gain"), 13);
    EXPECT_EQ(value("drive"), 23);

    // The user preset back: every stored parameter as it was.
    choose(manager->bankList(), 2);
    choose(manager->presetList(), 0);
    EXPECT_EQ(takeMessage(manager->runEvent(CString("preset-activate"))), "");
    tick();
    EXPECT_EQ(value("gain"), 57);
    EXPECT_EQ(value("drive"), 68);
    EXPECT_EQ(text("preset-name"), "Edited");
    const CAcquired after = acquire(master, false, -1, -1);
    EXPECT_EQ(after.entries, before.entries);
}

TEST_F(PresetManagerTest, DamagedStoreIsKeptAsideBeforeItIsSavedOver)
{
    const std::string full = asString(bankList({bankForm("A", {masterPreset("222l:One")}), bankForm("B", {})}));
    struct Case
    {
        const char* name;
        std::string file;  // the item file as found
        Strings shown;     // user banks on show
        Strings saved;     // the item after one added bank
    };
    const Case cases[] = {
        // Three banks announced, two stored: the two are shown, the file is not saved over.
        {"banks cut short", zlibBlock("alst", le32(3) + full.substr(4)), {"A: 222l:One", "B:"},
         {"A: 222l:One", "B:", "Bank:"}},
        {"a block that is no block", "not a compressed block at all", {}, {"Bank:"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeList("shared-banks", bankList({}));  // makes the folder
        const std::string file = localFile("shared-banks");
        writeBytes(file, c.file);
        std::filesystem::remove(file + ".damaged");
        CAppDataTestFolders::resetGlobalStores();
        CTestPresetManager* manager = open("dm" + std::to_string(n++));
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(userBanks(manager), c.shown);
        EXPECT_TRUE(manager->isStoreDamaged());
        EXPECT_EQ(readBytes(file), c.file);

        choose(manager->bankList(), 0);
        EXPECT_EQ(runWith(manager, "bank-add", false), "");
        tick();
        EXPECT_EQ(readBytes(file + ".damaged"), c.file);
        EXPECT_EQ(storedBanks(), c.saved);
        EXPECT_FALSE(manager->isStoreDamaged());
        close(manager);
    }

    // An older copy stays: the next one is numbered.
    writeBytes(localFile("shared-banks"), "damaged again");
    CAppDataTestFolders::resetGlobalStores();
    CTestPresetManager* manager = open("again");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(runWith(manager, "bank-add", false), "");
    tick();
    EXPECT_EQ(readBytes(localFile("shared-banks.damaged")), "not a compressed block at all");
    EXPECT_EQ(readBytes(localFile("shared-banks.damaged-2")), "damaged again");
    EXPECT_EQ(storedBanks(), Strings{"Bank:"});
}

TEST_F(PresetManagerTest, UserBankSavedToAFileComesBackAfterItWasDeleted)
{
    const std::vector<Bytes> presetForms = {masterPreset("222l:A", 0.25, 0.5), masterPreset("222l:B")};
    storeList("shared-banks", bankList({bankForm("Keep", {}), bankForm("Mine/1?", presetForms)}));
    CTestPresetManager* manager = open("pm", std::string(kProduct) + " filename-prefix='Brevantis_'");
    ASSERT_NE(manager, nullptr);
    CTempFolder files;
    const std::string file = files.file("mine.cbf");
    CScriptedFileDialogProvider panels;

    choose(manager->bankList(), 3);
    panels.choose({file});
    EXPECT_EQ(takeMessage(manager->runEvent(CString("bank-save"))), "");
    tick();
    ASSERT_EQ(panels.panels.size(), 1u);
    EXPECT_EQ(panels.panels[0].kind, platform::CFileDialogKind::Save);
    // The proposed name: the prefix and the bank's name with what a file name cannot hold blanked.
    EXPECT_EQ(panels.panels[0].nameFieldValue, "Brevantis_Mine 1 ");
    // One "abnk" block around the bank as stored.
    std::string type;
    std::string raw;
    ASSERT_TRUE(unpackBlock(readBytes(file), type, raw));
    EXPECT_EQ(type, "abnk");
    EXPECT_EQ(raw, asString(bankForm("Mine/1?", presetForms)));

    EXPECT_EQ(takeMessage(manager->runEvent(CString("bank-delete"))), "");
    tick();
    EXPECT_EQ(storedBanks(), Strings{"Keep:"});

    // Loaded below the selected bank "Keep", selected, stored and listed.
    choose(manager->bankList(), 2);
    panels.choose({file});
    EXPECT_EQ(takeMessage(manager->runEvent(CString("bank-load"))), "");
    tick();
    ASSERT_EQ(panels.panels.size(), 2u);
    EXPECT_EQ(panels.panels[1].kind, platform::CFileDialogKind::Open);
    EXPECT_EQ(storedBanks(), (Strings{"Keep:", "Mine/1?: 222l:A 222l:B"}));
    EXPECT_EQ(banks(manager), (Strings{"Session Bank", "Factory ROM", "Keep", "Mine/1?"}));
    EXPECT_EQ(selected(manager->bankList()), 3);
    EXPECT_EQ(presets(manager), (Strings{"A", "B"}));
    EXPECT_EQ(storedRaw("shared-banks"), asString(bankList({bankForm("Keep", {}), bankForm("Mine/1?", presetForms)})));
}

TEST_F(PresetManagerTest, FactoryBankAndSessionPresetAreWrittenWhenTheAudioSideAnswers)
{
    CTestPresetManager* manager = open("pm");
    ASSERT_NE(manager, nullptr);
    CTempFolder files;
    CScriptedFileDialogProvider panels;
    struct Case
    {
        const char* name;
        int32_t bank;
        int32_t preset;
        const char* event;
        const char* blockType;
        const char* firstName;  // the first preset's name in the file, or the preset's
    };
    const Case cases[] = {
        {"factory bank", 1, -1, "bank-save", "abnk", "222l:"},
        {"session preset 1", 0, 1, "preset-save", "aprs", "222l:Bright"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = files.file(std::string(c.name) + ".file");
        choose(manager->bankList(), c.bank);
        if (c.preset >= 0)
            choose(manager->presetList(), c.preset);
        panels.choose({file});
        EXPECT_EQ(takeMessage(manager->runEvent(CString(c.event))), "");
        tick();
        EXPECT_EQ(manager->pendingRequests().count(), 0) << "answered";
        std::string type;
        std::string raw;
        ASSERT_TRUE(unpackBlock(readBytes(file), type, raw));
        EXPECT_EQ(type, c.blockType);
        EXPECT_NE(raw.find(c.firstName), std::string::npos);
    }
}

} // namespace
} // namespace zek::test
