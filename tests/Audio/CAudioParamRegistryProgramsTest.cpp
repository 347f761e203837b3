// The master registry's programs: the factory and session banks, the stored default
// preset, switching and renaming programs, activating presets and banks from streams
// (and the host's state), writing them; preset names and the routing test.

#include "Audio/CAudioParamRegistry.h"

#include "AudioParamRegistryFixture.h"

#include "Audio/CAudioParamCollector.h"
#include "Core/StreamFields.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

class AudioParamRegistryPrograms : public AudioParamRegistryTest
{
protected:

    Strings presetNames(bool fromFactory, int32_t* current = nullptr)
    {
        CStringArray names;
        int32_t at = -2;
        master->getPresetNames(fromFactory, names, at);
        if (current)
            *current = at;
        Strings out;
        for (int32_t i = 0; i < names.count(); ++i)
            out.push_back(utf8(names[i]));
        return out;
    }

    static Strings activateBank(CAudioParamRegistry* registry, const Bytes& bank, bool persistent = false)
    {
        CMemoryReader reader(bank.data(), int32_t(bank.size()));
        return takeLines(registry->activateBank(reader, persistent));
    }
};

// The value of the only element of a float entry's first group, read from its bytes.
double entryValue(const Bytes& entry)
{
    CMemoryReader reader(entry.data(), int32_t(entry.size()));
    CString name;
    EXPECT_EQ(takeMessage(reader.readString(name)), "");
    int32_t head[5] = {};
    for (int32_t& field : head)
        EXPECT_EQ(takeMessage(readInt32(reader, field)), "");
    EXPECT_EQ(head[2], kAudioParamDataFloat);
    EXPECT_EQ(head[4], 1) << "one element";
    double value = 0;
    EXPECT_EQ(takeMessage(readDouble(reader, value)), "");
    return value;
}

} // namespace

// After activation program 0 is current and applied (persistent parameters included),
// its values are the reset values (persistent ones excepted), and the instance name
// returns to its reset value.
TEST_F(AudioParamRegistryPrograms, FirstProgramAtActivation)
{
    buildProduct();
    EXPECT_EQ(master->getPresetCount(), 3);
    int32_t current = -2;
    EXPECT_EQ(presetNames(false, &current), (Strings{"222l:Warm", "222l:Bright", "222l:Dark"}));
    EXPECT_EQ(current, 0);
    EXPECT_EQ(presetNames(true, &current), (Strings{"222l:Warm", "222l:Bright", "222l:Dark"}));
    EXPECT_EQ(current, -1);
    struct Case
    {
        const char* name;
        const char* parameter;
        double value;
        double reset;
    };
    const Case cases[] = {
        {"storable", "gain", 11, 11},
        {"storable", "drive", 21, 21},
        {"persistent", "bypass-enable", 1, 0},
        {"Koren selector", "modBrevantis.koren-model", 1, 1},
        {"chosen by the Koren model", "modBrevantis.koren-params.mu", 101, 90},
        {"missing from the program", "io-params.ms-pairs", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(value(c.parameter), c.value);
        EXPECT_EQ(resetValue(c.parameter), c.reset);
    }
    EXPECT_EQ(text("preset-name"), "Warm");
    EXPECT_EQ(text("modBrevantis.koren-params.mode-name"), "Model 1");
    EXPECT_EQ(text("instance-name"), "Instance") << "the program's instance name is not kept";
    EXPECT_EQ(undo->labels(), Strings{});
}

// Without a factory bank the session holds one empty program, and the parameters keep
// their definitions' defaults. Activation returns the preset-name parameter to its
// default too, and the program takes the name it shows.
TEST_F(AudioParamRegistryPrograms, EmptyFactoryBankGivesOneProgram)
{
    CRegistrySetup setup;
    setup.activate = false;
    ASSERT_EQ(build(setup), Strings{});
    EXPECT_EQ(master->getPresetCount(), 1);
    EXPECT_EQ(presetNames(false), Strings{"222l:Default"});
    EXPECT_EQ(presetNames(true), Strings{});
    collector->activate();
    EXPECT_EQ(value("gain"), 10.0);
    EXPECT_EQ(presetNames(false), Strings{"222l:Init"});
    EXPECT_FALSE(master->isDefaultPresetLoaded());
}

// A stored "default-preset" replaces the first program's name and entries only; with it
// the instance name of the preset stays. The preset is the program under its own name,
// also when it was captured while another program's name was shown (its preset-name entry
// holds that one): in the program list, the preset-name parameter and its reset value.
TEST_F(AudioParamRegistryPrograms, StoredDefaultPresetIsTheFirstProgram)
{
    embedFactoryBank(factoryBank());
    for (const char* capturedUnder : {"Mine", "Bright"}) {
        SCOPED_TRACE(capturedUnder);
        destroyInstance();
        storeLocalItem("default-preset", CAppData::typeCode("aprs"),
                       presetForm("222l:Mine",
                                  {{"gain", floatForm(modMain("gain"), {{55}})},
                                   {"instance-name", stringForm(modMain("instance-name"), {{"Stored"}})},
                                   {"preset-name", stringForm(modMain("preset-name"), {{capturedUnder}})}}));
        ASSERT_EQ(build(), Strings{});
        EXPECT_TRUE(master->isDefaultPresetLoaded());
        EXPECT_EQ(presetNames(false), (Strings{"222l:Mine", "222l:Bright", "222l:Dark"}));
        EXPECT_EQ(text("preset-name"), "Mine");
        EXPECT_EQ(value("gain"), 55.0);
        EXPECT_EQ(value("drive"), 20.0) << "missing from the stored preset";
        EXPECT_EQ(text("instance-name"), "Stored");
        set("gain", {70});
        master->setCurrentPreset(1, nullptr);
        EXPECT_EQ(value("gain"), 12.0);
        master->setCurrentPreset(0, nullptr);
        EXPECT_EQ(text("preset-name"), "Mine") << "the program switched back to";
    }
}

// Switching to the current program, to -1 or to the program count does nothing: no
// capture, no history move, no notification.
TEST_F(AudioParamRegistryPrograms, SwitchingNowhereDoesNothing)
{
    buildProduct();
    const int32_t cases[] = {0, -1, 3};
    CRegistryWatcher watcher(master);
    const int historyChanges = undo->historyChanges.load();
    for (int32_t index : cases) {
        SCOPED_TRACE(index);
        set("gain", {70});
        master->setCurrentPreset(index, nullptr);
        EXPECT_EQ(master->getCurrentPresetIndex(), 0);
        EXPECT_EQ(value("gain"), 70.0);
    }
    EXPECT_TRUE(watcher.senders.empty());
    EXPECT_EQ(undo->historyChanges.load(), historyChanges);
}

// Edit program 0, switch to 1 and back: each program shows its own values, name and
// undo history; the persistent bypass stays as the user left it.
TEST_F(AudioParamRegistryPrograms, SwitchingKeepsValuesAndHistories)
{
    buildProduct();
    CRegistryWatcher watcher(master);
    edit("gain", 70);
    set("bypass-enable", {0});
    ASSERT_EQ(undo->labels(), Strings{"Edit"});

    const int hooks = undo->historyChanges.load();
    master->setCurrentPreset(1, &watcher);
    EXPECT_EQ(undo->historyChanges.load(), hooks + 1);
    EXPECT_EQ(master->getCurrentPresetIndex(), 1);
    EXPECT_EQ(value("gain"), 12.0);
    EXPECT_EQ(value("modBrevantis.koren-params.mu"), 102.0);
    EXPECT_EQ(text("preset-name"), "Bright");
    EXPECT_EQ(currentName(), "222l:Bright");
    EXPECT_EQ(undo->labels(), Strings{});
    EXPECT_EQ(value("bypass-enable"), 0.0) << "persistent";
    ASSERT_FALSE(watcher.senders.empty());
    EXPECT_EQ(watcher.senders.front(), &watcher);

    edit("drive", 40, "Drive");
    master->setCurrentPreset(0, nullptr);
    EXPECT_EQ(value("gain"), 70.0);
    EXPECT_EQ(value("drive"), 21.0);
    EXPECT_EQ(currentName(), "222l:Warm");
    EXPECT_EQ(undo->labels(), Strings{"Edit"});
    master->setCurrentPreset(1, nullptr);
    EXPECT_EQ(value("drive"), 40.0);
    EXPECT_EQ(undo->labels(), Strings{"Drive"});
}

// Renaming the current program names it, shows the name and makes one undo step;
// renaming another names only that one; an index outside changes nothing.
TEST_F(AudioParamRegistryPrograms, Renaming)
{
    buildProduct();
    master->renamePreset(0, "Mine", nullptr);
    EXPECT_EQ(currentName(), "222l:Mine");
    EXPECT_EQ(text("preset-name"), "Mine");
    EXPECT_EQ(undo->labels(), Strings{"Program name change"});
    master->renamePreset(2, "Other", nullptr);
    master->renamePreset(3, "Outside", nullptr);
    EXPECT_EQ(presetNames(false), (Strings{"222l:Mine", "222l:Bright", "222l:Other"}));
    EXPECT_EQ(undo->labels(), Strings{"Program name change"});
    undo->setHistoryPos(0, true);
    EXPECT_EQ(text("preset-name"), "Warm");
    EXPECT_EQ(currentName(), "222l:Warm") << "the name follows its parameter";
}

// A factory preset becomes the current program's values and name in one undo step; the
// factory bank stays.
TEST_F(AudioParamRegistryPrograms, FactoryPresetActivation)
{
    buildProduct();
    master->activateFactoryPreset(2);
    master->activateFactoryPreset(3);
    EXPECT_EQ(value("gain"), 13.0);
    EXPECT_EQ(currentName(), "222l:Dark");
    EXPECT_EQ(presetNames(false), (Strings{"222l:Dark", "222l:Bright", "222l:Dark"}));
    EXPECT_EQ(presetNames(true), (Strings{"222l:Warm", "222l:Bright", "222l:Dark"}));
    EXPECT_EQ(undo->labels(), Strings{"ROM preset activate"});
    undo->setHistoryPos(0, true);
    EXPECT_EQ(value("gain"), 11.0);
}

// The undo label of a preset activation: the preset naming, " activate", and for one
// group the group's name (or its number without a group-names parameter).
TEST_F(AudioParamRegistryPrograms, ActivationLabels)
{
    struct Case
    {
        const char* name;
        bool groupNames;
        int32_t group;
        const char* label;
        std::vector<double> width;  // groups 0 to 3 afterwards
    };
    const Case cases[] = {
        {"all groups", true, -1, "Routing preset activate", {10, 50, 50, 50}},
        {"named group", true, 2, "Routing preset activate (Aux)", {50, 50, 10, 50}},
        {"numbered group", false, 2, "Routing preset activate (3)", {50, 50, 10, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistrySetup setup;
        if (!c.groupNames)
            setup.changes["param-registry-io"] = {{"group-names-param", ""}};
        ASSERT_EQ(build(setup), Strings{});
        EXPECT_EQ(activate(io, presetForm("ZKIO:Narrow", {{"width", floatForm(modMain("io-params.width"), {{10}})}}),
                           false, c.group),
                  Strings{});
        EXPECT_EQ(undo->labels(), Strings{c.label});
        for (int32_t g = 0; g < 4; ++g)
            EXPECT_EQ(value("io-params.width", g), c.width[size_t(g)]) << "group " << g;
        startOver();
    }
}

// A preset or bank of another registry changes nothing; a name without ":" fits only a
// registry without id.
TEST_F(AudioParamRegistryPrograms, IncompatiblePresetsAndBanks)
{
    buildProduct();
    set("gain", {70});
    EXPECT_EQ(activate(master, presetForm("ZKIO:Narrow", {{"gain", floatForm(modMain("gain"), {{1}})}}))[0],
              "Incompatible preset.");
    EXPECT_EQ(activateBank(master, bankForm("B", {program("A", 1, 1, 0), presetForm("Other:B", {})}))[0],
              "Incompatible bank.");
    EXPECT_EQ(value("gain"), 70.0);
    EXPECT_EQ(presetNames(false), (Strings{"222l:Warm", "222l:Bright", "222l:Dark"}));
    EXPECT_EQ(undo->labels(), Strings{});

    CAudioParamRegistry* noId = nullptr;
    ASSERT_EQ(addRegistry(noId, "no-id", {}), Strings{});
    struct Case
    {
        const char* name;
        CAudioParamRegistry* registry;
        const char* presetName;
        bool compatible;
    };
    const Case cases[] = {
        {"own id", master, "222l:Warm", true},   {"no colon", master, "Warm", false},
        {"no colon, no id", noId, "Warm", true}, {"empty part, no id", noId, ":Warm", true},
        {"shorter id", master, "222:Warm", false}, {"longer id", master, "222lx:Warm", false},
        {"other id, no id", noId, "222l:Warm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioPreset preset;
        preset.setName(c.presetName);
        EXPECT_EQ(c.registry->isPresetCompatible(preset), c.compatible);
    }
}

// The host's state restore applies the preset with the persistent parameters and names
// the program after it, as no undo step: the current program's history is emptied (its
// clients told, and told nothing when it was empty already), the other programs' stay.
// Another registry's preset fails and changes neither the values nor the history.
TEST_F(AudioParamRegistryPrograms, TheHostsStateStartsTheUndoHistory)
{
    buildProduct();
    const auto restore = [&](const Bytes& preset) {
        CMemoryReader reader(preset.data(), int32_t(preset.size()));
        return takeLines(master->restoreHostState(reader));
    };
    edit("gain", 70);
    master->setCurrentPreset(1, nullptr);
    edit("drive", 40, "Drive");
    set("bypass-enable", {0});

    EXPECT_EQ(restore(presetForm("ZKIO:Narrow", {{"gain", floatForm(modMain("gain"), {{1}})}}))[0],
              "Incompatible preset.");
    EXPECT_EQ(value("drive"), 40.0);
    EXPECT_EQ(undo->labels(), Strings{"Drive"});

    const Bytes saved = presetForm("222l:Saved", {{"gain", floatForm(modMain("gain"), {{33}})},
                                                  {"bypass-enable", floatForm(modMain("bypass-enable"), {{1}})}});
    int hooks = undo->historyChanges.load();
    EXPECT_EQ(restore(saved), Strings{});
    EXPECT_EQ(value("gain"), 33.0);
    EXPECT_EQ(value("bypass-enable"), 1.0) << "persistent";
    EXPECT_EQ(currentName(), "222l:Saved");
    int32_t position = -1;
    EXPECT_EQ(undo->labels(&position), Strings{});
    EXPECT_EQ(position, 0);
    EXPECT_EQ(undo->historyChanges.load(), hooks + 1);

    hooks = undo->historyChanges.load();
    EXPECT_EQ(restore(saved), Strings{});
    EXPECT_EQ(undo->historyChanges.load(), hooks) << "an empty history: nothing to tell";

    master->setCurrentPreset(0, nullptr);
    EXPECT_EQ(undo->labels(), Strings{"Edit"}) << "program 0 keeps its history";
}

// Writing presets: the current program with the values of this moment, a factory
// preset exactly as the bank holds it, and indexes outside the banks.
TEST_F(AudioParamRegistryPrograms, AcquiringPresets)
{
    buildProduct();
    set("gain", {70});
    const CAcquired current = acquire(master, false, -1, -1);
    EXPECT_EQ(current.name, "222l:Warm");
    ASSERT_EQ(current.entries.count("gain"), 1u);
    EXPECT_EQ(entryValue(current.entries.at("gain")), 70.0);

    CWriteSeqBuffer factory;
    ASSERT_EQ(takeMessage(master->acquirePreset(true, 1, -1, factory)), "");
    EXPECT_EQ(written(factory), program("Bright", 12, 22, 2));

    struct Case
    {
        const char* name;
        bool fromFactory;
        int32_t index;
        const char* error;
    };
    const Case cases[] = {
        {"session, the count", false, 3, "Invalid preset index 3 specified."},
        {"session, below -1", false, -2, "Invalid preset index -2 specified."},
        {"factory, current", true, -1, "Invalid preset index -1 specified."},
        {"factory, the count", true, 3, "Invalid preset index 3 specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAcquired out = acquire(master, c.fromFactory, c.index, -1);
        ASSERT_FALSE(out.errors.empty());
        EXPECT_EQ(out.errors[0], c.error);
        EXPECT_TRUE(frameNames(out.errors[1], "Sources/Audio/CAudioParamRegistryPrograms.cpp", "plugin.param-registry"));
    }
    CWriteSeqBuffer bank;
    const Strings lines = takeLines(io->acquireBank(false, bank));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Acquiring bank in a non-master registry is an error.");
}

// A bank of 3 loaded into a session of 5: programs 0 to 2 take its names and entries,
// 3 and 4 stay. With current program 4 the values stay and only the listeners hear of
// it; with current program 1 the history is emptied and the new program 1 applied.
TEST_F(AudioParamRegistryPrograms, BankIntoTheSession)
{
    struct Case
    {
        const char* name;
        int32_t current;
        double gain;  // afterwards
        Strings labels;
    };
    const Case cases[] = {
        {"current program kept", 4, 70, {"Edit"}},
        {"current program replaced", 1, 32, {}},
    };
    const Bytes bank = bankForm("Loaded", {program("A", 31, 41, 0), program("B", 32, 42, 0), program("C", 33, 43, 0)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildProduct(5);
        master->setCurrentPreset(c.current, nullptr);
        edit("gain", 70);
        CRegistryWatcher watcher(master);
        const int hooks = undo->historyChanges.load();
        EXPECT_EQ(activateBank(master, bank), Strings{});
        EXPECT_EQ(presetNames(false), (Strings{"222l:A", "222l:B", "222l:C", "222l:P3", "222l:P4"}));
        EXPECT_EQ(value("gain"), c.gain);
        EXPECT_EQ(undo->labels(), c.labels);
        EXPECT_EQ(undo->historyChanges.load(), hooks + (c.labels.empty() ? 1 : 0));
        EXPECT_FALSE(watcher.senders.empty());
        startOver();
    }
}

TEST(AudioPresetName, SplitAtTheFirstColon)
{
    struct Case
    {
        const char* name;
        const char* full;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"registry and name", "222l:Warm", "222l", "Warm"},
        {"colon in the name", "ZKUS:a:b", "ZKUS", "a:b"},
        {"no colon", "Warm", "", "Warm"},
        {"leading colon", ":Warm", "", "Warm"},
        {"trailing colon", "ZKIO:", "ZKIO", ""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString first = "x";
        CString second = "y";
        splitNameAtColon(c.full, first, second);
        EXPECT_EQ(utf8(first), c.first);
        EXPECT_EQ(utf8(second), c.second);
    }
}

// Whether a routing preset fits the channel set-up, from its "ms-pairs", "sidechain" and
// "sidechain-mute" entries.
TEST(AudioPresetRouting, MatchesIoParams)
{
    auto floats = [](const char* key, std::vector<double> values) {
        return CEntry{key, floatForm(std::string("plugin.modMain.io-params.") + key, {values})};
    };
    struct Case
    {
        const char* name;
        std::vector<CEntry> entries;
        bool results[4];  // (M/S, sidechain) allowed: (no, no), (no, yes), (yes, no), (yes, yes)
    };
    const Case cases[] = {
        {"identity routing", {floats("ms-pairs", {0, 0}), floats("sidechain", {0, 1, 2, 3})}, {true, true, true, true}},
        {"nothing set", {}, {true, true, true, true}},
        {"swapped sidechain", {floats("sidechain", {1, 0})}, {false, true, false, true}},
        {"rounded identity", {floats("sidechain", {0.4, 1.49})}, {true, true, true, true}},
        {"M/S pair", {floats("ms-pairs", {0, 1})}, {false, false, true, true}},
        {"M/S below a half", {floats("ms-pairs", {0.49})}, {true, true, true, true}},
        {"muted sidechain", {floats("sidechain-mute", {0, 1})}, {false, true, false, true}},
        {"mute off, swapped", {floats("sidechain-mute", {0}), floats("sidechain", {1, 0})}, {false, true, false, true}},
        {"M/S and muted", {floats("ms-pairs", {1}), floats("sidechain-mute", {1})}, {false, false, false, true}},
        {"unreadable M/S", {CEntry{"ms-pairs", {1, 2, 3}}}, {true, true, true, true}},
        {"empty group", {CEntry{"ms-pairs", CBytes().str("n").i32(1).i32(1).i32(0).i32(1).i32(0).bytes}},
         {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioPreset preset;
        ASSERT_EQ(takeMessage(loadFrom(preset, presetForm("ZKIO:x", c.entries))), "");
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(CAudioPreset::matchesIoParams(preset.entries(), k >= 2, k % 2 == 1), c.results[k]) << "case " << k;
    }
}
