// Bank and preset files on the real audio side: a stand-in for the preset manager (its
// user banks, selections and commands) listens to the master registry "222l" through the
// fixture's interface client; files are written to and read from a temporary folder and
// taken apart with zlib itself, their contents compared with stored forms spelt out.

#include "PresetsTestSupport.h"

#include "../Window/FileDialogTestSupport.h"

#include "Audio/CAudioPreset.h"
#include "Core/CMemoryReader.h"
#include "UI/CFileDialogManager.h"
#include "UI/Presets/CPresetFiles.h"
#include "UI/Presets/CRegistryKey.h"
#include "support/CAppDataTestSupport.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace zek::test {
namespace {

// The preset manager as the files see it. Log lines: "command <event>", "save banks",
// "select bank <paragraph>", "select preset <paragraph>".
class CTestPresetFileHost final : public CPresetFileHost, public CParamInterfaceRegistryListener
{
public:
    // Listens at once with this object as the listener, so answers to the requests below arrive in
    // onBankData and onPresetData. The client is kept as a bare pointer and is used again in the
    // destructor, so it has to outlive the host.
    explicit CTestPresetFileHost(CAudioInterfaceClient* client) : mClient(client)
    {
        mKey.listen(client, CString("plugin.param-registry"), this);
    }
    ~CTestPresetFileHost() override { mKey.unlisten(mClient); }

    // ---- CPresetFileHost
    CString registryId() override { return id; }
    // Empty by default, which means no foreign id is accepted. Tests that set it let files made
    // under that other id load, their names rewritten to registryId.
    CString presetIdCompat() override { return compat; }
    // The paragraph is written even when false is returned. The result tells the caller whether
    // there is a bank list to select in at all, so the paragraph counts for nothing without it.
    bool selectedBankParagraph(int32_t& paragraph) override
    {
        paragraph = bankParagraph;
        return hasBankList;
    }
    int32_t selectedPresetParagraph() override { return presetParagraph; }
    int32_t presetEntryCount() override { return presetEntries; }
    // The order fixes the paragraph numbers used throughout: 0 is the session bank, 1 the factory
    // bank, and user bank n stands at n + 2. The 15 is the longest name shown whole, though the
    // names are handed out uncut here.
    void shownBankNames(CStringArray& names, int32_t& maxLength) override
    {
        names.clear();
        names.add(CString("Session Bank"));
        names.add(CString("Factory ROM"));
        for (const auto& bank : banks)
            names.add(bank->name());
        maxLength = 15;
    }
    int32_t userBankCount() override { return int32_t(banks.size()); }
    // An index outside the list gives null instead of reading past the vector. The host keeps
    // ownership, so the pointer holds only while the bank stays in the list.
    CAudioPresetBank* userBank(int32_t index) override
    {
        return index >= 0 && index < userBankCount() ? banks[size_t(index)].get() : nullptr;
    }
    // The host fills a bank of its own from the source, and the caller keeps the source. The index
    // may run from 0 to the bank count, the count itself appending; anything else would be an
    // invalid insert position.
    void insertUserBank(int32_t index, const CAudioPresetBank& source) override
    {
        auto bank = std::make_unique<CAudioPresetBank>();
        bank->assign(source);
        banks.insert(banks.begin() + index, std::move(bank));
    }
    // Nothing is stored; the log line shows that a save was asked for and where it came in the
    // order. Null stands for no error.
    CErrorList* saveUserBanks() override
    {
        log.push_back("save banks");
        return nullptr;
    }
    // Selecting is logged but leaves bankParagraph as it was, so a test that goes on working with
    // a newly loaded bank has to move the selection by hand.
    void selectBankParagraph(int32_t paragraph) override { log.push_back("select bank " + std::to_string(paragraph)); }
    void selectPresetParagraph(int32_t paragraph) override
    {
        log.push_back("select preset " + std::to_string(paragraph));
    }
    bool isListening() override { return mKey.isListening(); }
    // The path is noted under the tag before the request goes out, because the answer carries the
    // tag and not the path. Each request uses up a number, so several open requests keep their own
    // files.
    void requestBankFile(bool factory, const CString& fullName) override
    {
        mFiles[mNextTag] = fullName;
        mClient->requestBank(mKey.value(), mNextTag++, factory);
    }
    void requestPresetFile(bool factory, int32_t index, const CString& fullName) override
    {
        mFiles[mNextTag] = fullName;
        mClient->requestPreset(mKey.value(), mNextTag++, factory, index, -1);
    }
    bool activatePreset(const CAudioPreset& preset) override { return mClient->activatePreset(mKey.value(), preset, -1); }
    // The event is logged and not run. File failures reach the user as such commands, so the tests
    // look for them in the log and not in the handler's returned error.
    CErrorList* runCommand(const CString& eventName) override
    {
        log.push_back("command " + utf8(eventName));
        return nullptr;
    }

    // ---- CParamInterfaceRegistryListener: the answers write the files.
    void onListenRegistry() override {}
    // The file is written here, when the data arrives, and not when the save was asked for. An
    // answer whose tag has no path noted is dropped without an error; otherwise the writer's own
    // result is passed on.
    CErrorList* onBankData(int32_t tag, const CAudioPresetBank& bank) override
    {
        const CString path = takeFile(tag);
        return path.isEmpty() ? nullptr : CPresetFiles::writeBankFile(*this, path, bank);
    }
    CErrorList* onPresetData(int32_t tag, const CAudioPreset& preset) override
    {
        const CString path = takeFile(tag);
        return path.isEmpty() ? nullptr : CPresetFiles::writePresetFile(*this, path, preset);
    }

    Strings bankNames() const
    {
        Strings out;
        for (const auto& bank : banks)
            out.push_back(utf8(bank->name()));
        return out;
    }
    static Strings presetNames(const CAudioPresetBank& bank)
    {
        Strings out;
        for (int32_t i = 0; i < bank.presetCount(); ++i)
            out.push_back(utf8(bank.preset(i)->name()));
        return out;
    }

    CString id{"222l"};
    CString compat;
    bool hasBankList = true;
    // The default, 2, is the first user bank, so tests that add one bank and leave this alone work
    // on banks[0].
    int32_t bankParagraph = 2;
    int32_t presetParagraph = -1;
    // Set by hand and independent of the presets a bank really holds, so tests can make the shown
    // list and the bank disagree: 0 entries over three presets, or 4 entries over three.
    int32_t presetEntries = 0;
    std::vector<std::unique_ptr<CAudioPresetBank>> banks;
    Strings log;

private:
    // Hands out a path once: the entry is erased, so a second answer with the same tag gets an
    // empty path and writes nothing. The path is taken into a local first because erasing ends the
    // life of the map's entry.
    CString takeFile(int32_t tag)
    {
        const auto found = mFiles.find(tag);
        if (found == mFiles.end())
            return CString();
        const CString path = found->second;
        mFiles.erase(found);
        return path;
    }

    CAudioInterfaceClient* mClient;
    CRegistryKey mKey;
    // Bank and preset requests draw from this one counter, since both keep their paths in the same
    // map and equal tags would overwrite each other.
    int32_t mNextTag = 1;
    std::map<int32_t, CString> mFiles;
};

// Runs the file handlers against the host above with a fresh temporary folder. Tests set the
// host's selection, call a handler through perform, then check the written file, the host's log,
// its banks and the commands sent to the audio side.
class PresetFilesTest : public PresetsTest
{
protected:
    // The base fixture comes first because the host needs its client. The tick and the sent() call
    // then clear away the listening command, so a test's first sent() shows just what the test
    // caused.
    void SetUp() override
    {
        PresetsTest::SetUp();
        host = std::make_unique<CTestPresetFileHost>(client);
        tick();
        sent();
    }
    // The host goes first: its destructor stops listening through the client, which belongs to the
    // base fixture's set-up and must still be usable then.
    void TearDown() override
    {
        host.reset();
        PresetsTest::TearDown();
    }

    // A user bank from its stored form.
    void addUserBank(const Bytes& form)
    {
        auto bank = std::make_unique<CAudioPresetBank>();
        CMemoryReader in(form.data(), int32_t(form.size()));
        // A failed assertion leaves this helper and not the calling test, so a form that cannot be
        // read adds no bank.
        ASSERT_EQ(takeMessage(bank->load(in)), "");
        host->banks.push_back(std::move(bank));
    }

    // Calls a handler with the two arguments it reads, folder and file name. The folder needs its
    // closing slash, which is added here just for the default one. The result is the returned
    // error's text, empty for none; a file that fails to load or save still gives an empty text
    // and a logged command.
    std::string perform(CErrorList* (*handler)(CPresetFileHost&, CVariantMap&), const std::string& fileName,
                        const std::string& folder = "")
    {
        CVariantMap arguments;
        arguments.get("path")->value.setFromString(CString((folder.empty() ? files.path() + "/" : folder).c_str()));
        arguments.get("filename")->value.setFromString(CString(fileName.c_str()));
        return takeMessage(handler(*host, arguments));
    }

    // The file's block id and raw contents, taken apart with zlib.
    std::pair<std::string, std::string> block(const std::string& fileName)
    {
        std::string type;
        std::string raw;
        // An expectation and not an assertion, since gtest's fatal assertions cannot be used in a
        // function that returns a value. The caller's comparison goes on with whatever was
        // unpacked.
        EXPECT_TRUE(unpackBlock(readFileBytes(files.file(fileName)), type, raw)) << fileName;
        return {type, raw};
    }

    void writeFile(const std::string& fileName, const char* id, const Bytes& form)
    {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and a handler can read it on the next line.
        std::ofstream(files.file(fileName), std::ios::binary) << zlibBlock(id, asString(form));
    }

    static Bytes mine() { return bankForm("Mine", {masterPreset("222l:Edge", 30, 40), masterPreset("222l:Soft", 31, 41)}); }

    CTempFolder files;
    std::unique_ptr<CTestPresetFileHost> host;
};

TEST_F(PresetFilesTest, UserBankAndPresetRoundTripThroughFiles)
{
    addUserBank(mine());
    host->bankParagraph = 2;
    EXPECT_EQ(perform(CPresetFiles::performBankSave, "mine.cbf"), "");
    // Compared with the stored form byte for byte, so a change in the block id or in the layout of
    // the contents fails here even if the loader would still accept it.
    EXPECT_EQ(block("mine.cbf"), std::make_pair(std::string("abnk"), asString(mine())));

    host->presetParagraph = 1;
    host->presetEntries = 2;
    EXPECT_EQ(perform(CPresetFiles::performPresetSave, "soft.cpf"), "");
    EXPECT_EQ(block("soft.cpf"), std::make_pair(std::string("aprs"), asString(masterPreset("222l:Soft", 31, 41))));
    EXPECT_EQ(sent(), Strings{}) << "user banks are written without the audio side";

    // Loaded back: the bank below the selected one, the preset below the selected preset.
    EXPECT_EQ(perform(CPresetFiles::performBankLoad, "mine.cbf"), "");
    EXPECT_EQ(host->bankNames(), (Strings{"Mine", "Mine 2"})) << "a name of its own";
    EXPECT_EQ(CTestPresetFileHost::presetNames(*host->banks[1]), (Strings{"222l:Edge", "222l:Soft"}));
    // Paragraph 3 is banks[1], the copy just loaded. With preset 0 selected the new preset goes in
    // at 1, between Edge and the Soft already there.
    host->bankParagraph = 3;
    host->presetParagraph = 0;
    EXPECT_EQ(perform(CPresetFiles::performPresetLoad, "soft.cpf"), "");
    EXPECT_EQ(CTestPresetFileHost::presetNames(*host->banks[1]), (Strings{"222l:Edge", "222l:Soft", "222l:Soft"}));
    // Both loads in one log. The bank went in at index 1, so paragraph 1 + 2 = 3 is selected; the
    // preset went in at 0 + 1 = 1. Each load saves before it selects.
    EXPECT_EQ(host->log, (Strings{"save banks", "select bank 3", "save banks", "select preset 1"}));
    // What was loaded writes the same bytes again.
    host->presetParagraph = 1;
    // Preset 1 is now the one that came from the file, so this save proves that loading and
    // writing lose nothing.
    EXPECT_EQ(perform(CPresetFiles::performPresetSave, "again.cpf"), "");
    EXPECT_EQ(block("again.cpf"), block("soft.cpf"));
}

// A loaded bank keeps its name unless a bank the list shows reads the same (as the list
// shows names, cut to its longest whole name); then it takes the first free number after
// a blank, its name cut so that the whole shows.
TEST(PresetFileNames, ALoadedBankTakesANameNoShownBankHas)
{
    struct Case
    {
        const char* name;
        const char* loaded;
        Strings shown;
        int32_t maxLength;
        const char* expected;
    };
    const Strings builtIn{"Session Bank", "Factory ROM"};
    // Worked lengths for the limit of 15: "Fifteen chars!!" is full, so " 2" leaves room for 13
    // characters, "Fifteen chars", and the whole is 15 again. "My Favourite Ba" cut to 13 ends in
    // a blank, which is dropped before " 2" is added, giving 14. A limit of 0 means no cutting.
    const Case cases[] = {
        {"a name of its own stays", "Mine", builtIn, 15, "Mine"},
        {"the session bank's", "Session Bank", builtIn, 15, "Session Bank 2"},
        {"the factory bank's", "Factory ROM", builtIn, 15, "Factory ROM 2"},
        {"the next free number", "Session Bank", {"Session Bank", "Factory ROM", "Session Bank 2"}, 15,
         "Session Bank 3"},
        {"a free number below a taken one", "Bank", {"Bank", "Bank 3"}, 15, "Bank 2"},
        {"cut to show whole", "Fifteen chars!!", {"Fifteen chars!!"}, 15, "Fifteen chars 2"},
        {"cut, the blank before the number kept single", "My Favourite Ba", {"My Favourite Ba"}, 15,
         "My Favourite 2"},
        {"a longer name reads as the list shows it", "My Favourite Bank", {"My Favourite Ba"}, 15, "My Favourite 2"},
        {"no length limit", "Session Bank", builtIn, 0, "Session Bank 2"},
        {"another letter case is another name", "session bank", builtIn, 15, "session bank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringArray shown;
        for (const std::string& name : c.shown)
            shown.add(CString(name.c_str()));
        EXPECT_EQ(utf8(CPresetFiles::distinctBankName(CString(c.loaded), shown, c.maxLength)), c.expected);
    }
}

TEST_F(PresetFilesTest, LoadedBanksGoBelowTheSelectedBank)
{
    struct Case
    {
        const char* name;
        bool hasBankList;
        int32_t paragraph;
        int32_t userBanks;
        Strings banks;
        Strings log;
    };
    // A user bank at paragraph p has index p - 2, so the new one goes in at p - 1, held between 0
    // and the bank count: 9 gives 8, held to 2, and index 2 is selected as paragraph 4. Without a
    // bank list the paragraph 0 is ignored; the bank goes second and no selection follows.
    const Case cases[] = {
        {"session bank selected: first", true, 0, 2, {"New", "U0", "U1"}, {"save banks", "select bank 2"}},
        {"factory bank selected: first", true, 1, 2, {"New", "U0", "U1"}, {"save banks", "select bank 2"}},
        {"first user bank: second", true, 2, 2, {"U0", "New", "U1"}, {"save banks", "select bank 3"}},
        {"last user bank: new last", true, 3, 2, {"U0", "U1", "New"}, {"save banks", "select bank 4"}},
        {"beyond the list: last", true, 9, 2, {"U0", "U1", "New"}, {"save banks", "select bank 4"}},
        {"no user bank", true, 2, 0, {"New"}, {"save banks", "select bank 2"}},
        {"no bank list: second, nothing selected", false, 0, 2, {"U0", "New", "U1"}, {"save banks"}},
    };
    writeFile("new.cbf", "abnk", bankForm("New", {masterPreset("222l:A", 1, 2)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->banks.clear();
        host->log.clear();
        for (int32_t i = 0; i < c.userBanks; ++i)
            addUserBank(bankForm("U" + std::to_string(i), {}));
        host->hasBankList = c.hasBankList;
        host->bankParagraph = c.paragraph;
        EXPECT_EQ(perform(CPresetFiles::performBankLoad, "new.cbf"), "");
        EXPECT_EQ(host->bankNames(), c.banks);
        EXPECT_EQ(host->log, c.log);
    }
}

TEST_F(PresetFilesTest, LoadedPresetsGoBelowTheSelectedPreset)
{
    struct Case
    {
        const char* name;
        int32_t paragraph;
        int32_t entries;
        Strings presets;
        Strings log;
    };
    // The new preset goes in at the selected paragraph plus one, so -1 gives 0, and -4 is treated
    // as -1. With 0 entries the paragraph is not used at all. Paragraph 3 would give 4 in a bank
    // of three presets, past its end, so nothing is inserted, saved or selected.
    const Case cases[] = {
        {"second selected: third", 1, 3, {"222l:P0", "222l:P1", "222l:New", "222l:P2"}, {"save banks", "select preset 2"}},
        {"last selected: last", 2, 3, {"222l:P0", "222l:P1", "222l:P2", "222l:New"}, {"save banks", "select preset 3"}},
        {"none selected: first", -1, 3, {"222l:New", "222l:P0", "222l:P1", "222l:P2"}, {"save banks", "select preset 0"}},
        {"below -1 counts as none", -4, 3, {"222l:New", "222l:P0", "222l:P1", "222l:P2"}, {"save banks", "select preset 0"}},
        {"an empty list counts as none", 1, 0, {"222l:New", "222l:P0", "222l:P1", "222l:P2"}, {"save banks", "select preset 0"}},
        {"a selection past the bank: nothing", 3, 4, {"222l:P0", "222l:P1", "222l:P2"}, {}},
    };
    writeFile("new.cpf", "aprs", masterPreset("222l:New", 5, 6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->banks.clear();
        host->log.clear();
        addUserBank(bankForm("U", {masterPreset("222l:P0", 1, 1), masterPreset("222l:P1", 2, 2), masterPreset("222l:P2", 3, 3)}));
        host->presetParagraph = c.paragraph;
        host->presetEntries = c.entries;
        EXPECT_EQ(perform(CPresetFiles::performPresetLoad, "new.cpf"), "");
        EXPECT_EQ(CTestPresetFileHost::presetNames(*host->banks[0]), c.presets);
        EXPECT_EQ(host->log, c.log);
    }
    // Into the factory bank nothing is loaded.
    host->log.clear();
    // Paragraph 1 is read-only for loading: no bank is changed, no error command is run and the
    // audio side is not asked.
    host->bankParagraph = 1;
    EXPECT_EQ(perform(CPresetFiles::performPresetLoad, "new.cpf"), "");
    EXPECT_EQ(host->log, Strings{});
    EXPECT_EQ(sent(), Strings{});
}

TEST_F(PresetFilesTest, ForeignIdsRejectTheWholeFileUnlessCompatible)
{
    struct Case
    {
        const char* name;
        std::vector<Bytes> presets;
        const char* compat;
        Strings loaded; // empty: refused
    };
    // The id is the part of a preset's name before the first colon, and the rest is kept as it is:
    // "ZZZZ:A" becomes "222l:A", while "222l:B:C" stays whole. A file may mix own and compatible
    // ids, but a single other id refuses all of it.
    const Case cases[] = {
        {"this registry's ids", {masterPreset("222l:A"), masterPreset("222l:B")}, "", {"222l:A", "222l:B"}},
        {"another plug-in's ids", {masterPreset("ZZZZ:A"), masterPreset("ZZZZ:B")}, "", {}},
        {"one foreign preset among valid ones", {masterPreset("222l:A"), masterPreset("ZZZZ:B")}, "", {}},
        {"the compatible id is rewritten", {masterPreset("ZZZZ:A"), masterPreset("222l:B:C")}, "ZZZZ",
         {"222l:A", "222l:B:C"}},
        {"a compatible file with one foreign preset", {masterPreset("ZZZZ:A"), masterPreset("YYYY:B")}, "ZZZZ", {}},
        {"a name without id", {masterPreset("Plain")}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->banks.clear();
        host->log.clear();
        host->compat = CString(c.compat);
        writeFile("b.cbf", "abnk", bankForm("B", c.presets));
        EXPECT_EQ(perform(CPresetFiles::performBankLoad, "b.cbf"), "");
        if (c.loaded.empty()) {
            // The error command is the log's sole line, so the ids are judged before any bank is
            // inserted or saved.
            EXPECT_EQ(host->log, Strings{"command error-bank-load"});
            EXPECT_TRUE(host->banks.empty());
            continue;
        }
        ASSERT_EQ(host->banks.size(), 1u);
        EXPECT_EQ(CTestPresetFileHost::presetNames(*host->banks[0]), c.loaded);
    }

    // Presets follow the same rule.
    addUserBank(bankForm("U", {}));
    // The last case above was refused and left no bank, so "U" is banks[0] and paragraph 2 still
    // points to it. The preset's id is rewritten on loading just as in a bank.
    host->compat = CString("ZZZZ");
    writeFile("p.cpf", "aprs", masterPreset("ZZZZ:Wide"));
    host->log.clear();
    EXPECT_EQ(perform(CPresetFiles::performPresetLoad, "p.cpf"), "");
    EXPECT_EQ(CTestPresetFileHost::presetNames(*host->banks[0]), Strings{"222l:Wide"});
    writeFile("p.cpf", "aprs", masterPreset("YYYY:Wide"));
    host->log.clear();
    EXPECT_EQ(perform(CPresetFiles::performPresetLoad, "p.cpf"), "");
    EXPECT_EQ(host->log, Strings{"command error-preset-load"});
}

TEST_F(PresetFilesTest, UnreadableFilesRunTheLoadErrors)
{
    addUserBank(bankForm("U", {}));
    // Both files are well formed and carry the other kind's block id, so it is the id that has to
    // stop them.
    writeFile("preset-as-bank.cbf", "aprs", masterPreset("222l:A"));
    writeFile("bank-as-preset.cpf", "abnk", bankForm("B", {}));
    // The block itself unpacks and has the right id, but its contents end too early for a bank, so
    // this one fails while the bank is being read.
    std::ofstream(files.file("short.cbf"), std::ios::binary) << zlibBlock("abnk", "\x05\x00");
    struct Case
    {
        const char* name;
        CErrorList* (*handler)(CPresetFileHost&, CVariantMap&);
        const char* file;
        const char* command;
    };
    const Case cases[] = {
        {"missing bank", CPresetFiles::performBankLoad, "missing.cbf", "command error-bank-load"},
        {"preset block as bank", CPresetFiles::performBankLoad, "preset-as-bank.cbf", "command error-bank-load"},
        {"damaged bank", CPresetFiles::performBankLoad, "short.cbf", "command error-bank-load"},
        {"bank block as preset", CPresetFiles::performPresetLoad, "bank-as-preset.cpf", "command error-preset-load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->log.clear();
        EXPECT_EQ(perform(c.handler, c.file), "");
        EXPECT_EQ(host->log, Strings{c.command});
        // A refused file leaves the banks as they were: no half-loaded bank is added, and no
        // preset lands in "U".
        EXPECT_EQ(host->bankNames(), Strings{"U"});
        EXPECT_EQ(host->banks[0]->presetCount(), 0);
    }
}

TEST_F(PresetFilesTest, EmptyFileNameDoesNothing)
{
    addUserBank(mine());
    host->presetParagraph = 0;
    host->presetEntries = 2;
    // An empty name ends all four handlers before any work: no error command for the loads and no
    // file for the saves, although a bank and a preset are selected.
    for (auto handler : {CPresetFiles::performBankLoad, CPresetFiles::performBankSave, CPresetFiles::performPresetLoad,
                         CPresetFiles::performPresetSave}) {
        EXPECT_EQ(perform(handler, ""), "");
    }
    EXPECT_EQ(host->log, Strings{});
    EXPECT_EQ(host->bankNames(), Strings{"Mine"});
    EXPECT_TRUE(std::filesystem::is_empty(files.path()));
    // The same holds for the session bank, whose save would otherwise send a request.
    host->bankParagraph = 0;
    EXPECT_EQ(perform(CPresetFiles::performBankSave, ""), "");
    EXPECT_EQ(sent(), Strings{});
}

TEST_F(PresetFilesTest, SessionAndFactorySavesAskTheAudioSide)
{
    struct Case
    {
        const char* name;
        CErrorList* (*handler)(CPresetFileHost&, CVariantMap&);
        int32_t bankParagraph;
        int32_t presetParagraph;
        const char* file;
        const char* request;
        const char* id;
        Strings names;
    };
    // Paragraphs 0 and 1 are the banks whose contents the audio side holds. No user bank exists
    // here, so the names read back can come from nowhere but its answers.
    const Case cases[] = {
        {"session bank", CPresetFiles::performBankSave, 0, 0, "session.cbf", "request-bank", "abnk",
         {"222l:Warm", "222l:Bright", "222l:Dark"}},
        {"factory bank", CPresetFiles::performBankSave, 1, 0, "factory.cbf", "request-bank", "abnk",
         {"222l:Warm", "222l:Bright", "222l:Dark"}},
        {"factory preset", CPresetFiles::performPresetSave, 1, 2, "dark.cpf", "request-preset", "aprs", {"222l:Dark"}},
        {"session preset", CPresetFiles::performPresetSave, 0, 1, "bright.cpf", "request-preset", "aprs",
         {"222l:Bright"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->bankParagraph = c.bankParagraph;
        host->presetParagraph = c.presetParagraph;
        EXPECT_EQ(perform(c.handler, c.file), "");
        EXPECT_EQ(sent(), Strings{c.request});
        EXPECT_FALSE(std::filesystem::exists(files.file(c.file))) << "written when the answer comes";
        // The answer is delivered in this tick, and the host's listener methods write the file, so
        // reading it any earlier would find nothing.
        tick();
        const auto [id, raw] = block(c.file);
        EXPECT_EQ(id, c.id);
        Strings names;
        CMemoryReader in(raw.data(), int32_t(raw.size()));
        if (id == "abnk") {
            CAudioPresetBank bank;
            ASSERT_EQ(takeMessage(bank.load(in)), "");
            names = CTestPresetFileHost::presetNames(bank);
        } else {
            CAudioPreset preset;
            ASSERT_EQ(takeMessage(preset.load(in)), "");
            names = {utf8(preset.name())};
        }
        EXPECT_EQ(names, c.names);
    }
    // These saves change no user bank, so there is nothing to store or select, and no error was
    // reported.
    EXPECT_TRUE(host->log.empty());
    // No preset selected: no request.
    host->presetParagraph = -1;
    EXPECT_EQ(perform(CPresetFiles::performPresetSave, "none.cpf"), "");
    EXPECT_EQ(sent(), Strings{});
}

TEST_F(PresetFilesTest, SessionLoadGoesToTheCurrentProgramOrReportsItsRefusal)
{
    host->bankParagraph = 0;
    host->presetParagraph = 0;
    host->presetEntries = 3;
    writeFile("warm.cpf", "aprs", masterPreset("222l:Loud", 70, 80));
    EXPECT_EQ(perform(CPresetFiles::performPresetLoad, "warm.cpf"), "");
    // A preset loaded with the session bank selected is not inserted in any list; it is handed to
    // the audio side to take effect there.
    EXPECT_EQ(sent(), Strings{"activate-preset g-1 222l:Loud"});
    EXPECT_EQ(host->log, Strings{});

    // The audio side refuses a preset its registry does not take.
    host->id = CString("ZKIO");
    writeFile("wide.cpf", "aprs", masterPreset("ZKIO:Wide", 1, 2));
    EXPECT_EQ(perform(CPresetFiles::performPresetLoad, "wide.cpf"), "");
    EXPECT_EQ(host->log, Strings{"command error-preset-type"});
}

TEST_F(PresetFilesTest, FailedWritesRunTheSaveErrorsAndKeepTheOldFile)
{
    addUserBank(mine());
    host->presetParagraph = 0;
    host->presetEntries = 2;
    // A folder without write permission (root ignores permissions: a missing folder then).
    const std::string locked = files.file("locked/");
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    // access() succeeds for root even on a folder of mode 0555, and a write there would succeed
    // too. The missing folder makes the writes fail for every user.
    const bool permissionsHold = access(locked.c_str(), W_OK) != 0;
    const std::string target = permissionsHold ? locked : files.file("missing/");
    EXPECT_EQ(perform(CPresetFiles::performBankSave, "b.cbf", target), "");
    EXPECT_EQ(perform(CPresetFiles::performPresetSave, "p.cpf", target), "");
    EXPECT_EQ(host->log, (Strings{"command error-bank-save", "command error-preset-save"}));

    // A target that cannot be replaced (a folder holding a file) stays as it was, and no
    // temporary file is left beside it.
    host->log.clear();
    // A file cannot be renamed over a folder, so the save fails at its last step, after the
    // contents could be written. The file kept inside shows that the folder was not cleared to
    // make room.
    ASSERT_EQ(mkdir(files.file("taken.cbf").c_str(), 0755), 0);
    std::ofstream(files.file("taken.cbf/keep")) << "kept";
    EXPECT_EQ(perform(CPresetFiles::performBankSave, "taken.cbf"), "");
    EXPECT_EQ(host->log, Strings{"command error-bank-save"});
    EXPECT_EQ(readFileBytes(files.file("taken.cbf/keep")), "kept");

    // An existing file is replaced whole.
    writeFile("old.cbf", "abnk", bankForm("Old", {}));
    host->log.clear();
    EXPECT_EQ(perform(CPresetFiles::performBankSave, "old.cbf"), "");
    EXPECT_EQ(block("old.cbf").second, asString(mine()));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(files.path()))
        ++entries;
    // The iterator does not enter subfolders, so the "keep" file is not counted. A temporary file
    // left by either of the last two saves would raise the number above 3.
    EXPECT_EQ(entries, 3) << "locked/, taken.cbf/ and old.cbf";
    chmod(locked.c_str(), 0755);
}

// The dialog events' requests: open or save, the title, the filter, the proposed name
// with the characters a file name cannot hold blanked, the result event and the folder
// key.
TEST_F(PresetFilesTest, DialogRequestsNameTheirFilesAndFolders)
{
    struct Case
    {
        CPresetFiles::Dialog dialog;
        platform::CFileDialogKind kind;
        const char* type;
        const char* shownName;
        const char* event;
        const char* folderItem;
        const char* title;
    };
    // The slash and the question mark each become one blank, so the proposed name ends in a blank.
    // The open dialogs get the same name passed in but show an empty field.
    const Case cases[] = {
        {CPresetFiles::Dialog::BankLoad, platform::CFileDialogKind::Open, "cbf", "", "on-bank-load", "defpath-bank",
         "Load Bank"},
        {CPresetFiles::Dialog::BankSave, platform::CFileDialogKind::Save, "cbf", "Brevantis_My bank v2 ", "on-bank-save",
         "defpath-bank", "Save Bank"},
        {CPresetFiles::Dialog::PresetLoad, platform::CFileDialogKind::Open, "cpf", "", "on-preset-load", "defpath-preset",
         "Load Preset"},
        {CPresetFiles::Dialog::PresetSave, platform::CFileDialogKind::Save, "cpf", "Brevantis_My bank v2 ",
         "on-preset-save", "defpath-preset", "Save Preset"},
    };
    CScriptedFileDialogProvider panels;
    CFileDialogManager& manager = CFileDialogManager::global();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The number has to be read before runDialog, which uses it up for its request; afterwards
        // it would name the following one and getRequest would look up the wrong entry.
        const int32_t id = manager.nextRequestNumber();
        EXPECT_EQ(takeMessage(CPresetFiles::runDialog(client, c.dialog, CString("Brevantis_My/bank v2?"))), "");
        const CFileDialogState request = manager.getRequest(id);
        EXPECT_EQ(utf8(request.params.eventName), c.event);
        EXPECT_EQ(utf8(request.params.folderItem), c.folderItem);
        EXPECT_EQ(utf8(request.params.defaultType), c.type);
        // The cancel is set up before the tick in which the panel is shown, so the dialog finds
        // its answer waiting.
        panels.cancel();
        tick();
        // Must stop the test here, since back() on an empty list is undefined. The list is not
        // cleared between cases, so the last panel is the one this case opened.
        ASSERT_FALSE(panels.panels.empty());
        const platform::CFileDialogPanel& panel = panels.panels.back();
        EXPECT_EQ(panel.kind, c.kind);
        EXPECT_EQ(panel.title, c.title);
        EXPECT_EQ(panel.nameFieldValue, c.shownName);
        ASSERT_EQ(panel.allowedFileTypes.size(), 1u);
        EXPECT_EQ(panel.allowedFileTypes[0].extension, c.type);
        EXPECT_EQ(panel.allowedFileTypes[0].description,
                  std::string(c.type) == "cbf" ? "Compressed bank files" : "Compressed preset files");
        // One more tick lets the cancelled request finish. A null carrier under its number then
        // shows that the manager no longer holds it.
        tick();
        EXPECT_EQ(manager.getRequest(id).carrier, nullptr);
    }
}

} // namespace
} // namespace zek::test
