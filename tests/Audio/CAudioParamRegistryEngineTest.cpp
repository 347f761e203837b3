// The registry's preset engine: the host's state round trip, parameters missing from a
// preset, persistent parameters, entries that fail to load, capturing one group,
// parameters created by a preset, and the enumerated selection by a selector's value.

#include "Audio/CAudioParamRegistry.h"

#include "AudioParamRegistryFixture.h"

#include "Audio/CAudioParamCollector.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

class AudioParamRegistryEngine : public AudioParamRegistryTest
{
protected:

    // The host's state: the current program written, then read back with persistent
    // parameters for all groups.
    Bytes saveState()
    {
        CWriteSeqBuffer state;
        EXPECT_EQ(takeMessage(master->acquirePreset(false, -1, -1, state)), "");
        return written(state);
    }
    Strings loadState(const Bytes& state) { return activate(master, state, true, -1); }

    // What the audio side holds after taking the collector's list.
    double processValue(const std::string& relative)
    {
        std::unique_ptr<CAudioParamChangeList> list(collector->takeAudioChanges());
        collector->applyAudioChanges(list.get());
        return param(relative)->processValues().value(0, 0);
    }
};

} // namespace

// The host's state: written, the storable and persistent values changed, read back:
// everything returns, as one undo step, and the program keeps its name.
TEST_F(AudioParamRegistryEngine, HostStateRoundTrip)
{
    buildProduct();
    set("gain", {61});
    set("io-params.width", {1, 2}, 1);
    const Bytes state = saveState();
    set("gain", {0});
    set("drive", {0});
    set("io-params.width", {9}, 1);
    set("bypass-enable", {0});
    setText("instance-name", "Changed");
    setText("preset-name", "Changed");
    EXPECT_EQ(currentName(), "222l:Changed");

    EXPECT_EQ(loadState(state), Strings{});
    EXPECT_EQ(value("gain"), 61.0);
    EXPECT_EQ(value("drive"), 21.0);
    EXPECT_EQ(param("io-params.width")->values().elementCount(1), 2);
    EXPECT_EQ(value("io-params.width", 1, 1), 2.0);
    EXPECT_EQ(value("bypass-enable"), 1.0);
    EXPECT_EQ(text("instance-name"), "Instance");
    EXPECT_EQ(text("preset-name"), "Warm");
    EXPECT_EQ(currentName(), "222l:Warm");
    EXPECT_EQ(master->getCurrentPresetIndex(), 0);
    EXPECT_EQ(undo->labels(), Strings{"Master preset activate"});
}

// Parameters a preset lacks return to their definition's defaults when the preset is
// applied; persistent ones only when persistent parameters are asked for; parameters
// that are neither storable nor persistent are never touched.
TEST_F(AudioParamRegistryEngine, MissingParametersReturnToDefaults)
{
    struct Case
    {
        const char* name;
        bool persistent;
        double bypass;
        const char* instanceName;
    };
    const Case cases[] = {
        {"host state", true, 0, "Instance"},
        {"editor preset", false, 1, "Renamed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildProduct();
        set("drive", {70});
        set("meter", {9});
        set("io-params.ms-pairs", {1});
        setText("instance-name", "Renamed");
        EXPECT_EQ(activate(master, presetForm("222l:Sparse", {{"gain", floatForm(modMain("gain"), {{44}})}}), c.persistent),
                  Strings{});
        EXPECT_EQ(value("gain"), 44.0);
        EXPECT_EQ(value("drive"), 20.0);
        EXPECT_EQ(value("io-params.ms-pairs"), 0.0);
        EXPECT_EQ(value("modBrevantis.koren-model"), 0.0);
        EXPECT_EQ(value("modBrevantis.koren-params.mu"), 100.0) << "model 0 selected by the reset";
        EXPECT_EQ(value("meter"), 9.0);
        EXPECT_EQ(value("bypass-enable"), c.bypass);
        EXPECT_EQ(text("instance-name"), c.instanceName);
        EXPECT_EQ(text("preset-name"), "Sparse");
        startOver();
    }
}

// A preset without any entries returns every bound parameter that takes part to its
// definition's defaults.
TEST_F(AudioParamRegistryEngine, EmptyPresetResets)
{
    buildProduct();
    EXPECT_EQ(activate(master, presetForm("222l:Nothing", {})), Strings{});
    EXPECT_EQ(value("gain"), 10.0);
    EXPECT_EQ(value("drive"), 20.0);
    EXPECT_EQ(value("modBrevantis.koren-model"), 0.0);
    EXPECT_EQ(currentName(), "222l:Nothing");
    EXPECT_EQ(value("bypass-enable"), 1.0) << "persistent";
}

// Program switches, factory presets and editor presets leave persistent parameters
// alone; a bank written from the session carries their present values in every program.
TEST_F(AudioParamRegistryEngine, PersistentParameters)
{
    buildProduct();
    set("bypass-enable", {0});
    setText("instance-name", "Mine");
    master->setCurrentPreset(2, nullptr);
    master->activateFactoryPreset(1);
    EXPECT_EQ(activate(master, program("Editor", 1, 2, 0)), Strings{});
    EXPECT_EQ(value("bypass-enable"), 0.0);
    EXPECT_EQ(text("instance-name"), "Mine");

    CWriteSeqBuffer bank;
    ASSERT_EQ(takeMessage(master->acquireBank(false, bank)), "");
    CAudioPresetBank saved;
    ASSERT_EQ(takeMessage(loadFrom(saved, written(bank))), "");
    ASSERT_EQ(saved.presetCount(), 3);
    const Bytes bypass = floatForm(modMain("bypass-enable"), {{0}});
    const Bytes instanceName = stringForm(modMain("instance-name"), {{"Mine"}});
    for (int32_t i = 0; i < saved.presetCount(); ++i) {
        SCOPED_TRACE(i);
        const CAudioPreset& preset = *saved.preset(i);
        ASSERT_NE(preset.findEntry("bypass-enable"), nullptr);
        EXPECT_EQ(bytesOf(*preset.findEntry("bypass-enable")), bypass);
        ASSERT_NE(preset.findEntry("instance-name"), nullptr);
        EXPECT_EQ(bytesOf(*preset.findEntry("instance-name")), instanceName);
    }
    EXPECT_EQ(utf8(saved.preset(2)->name()), "222l:Editor");
    EXPECT_EQ(bytesOf(*saved.preset(0)->findEntry("gain")), floatForm(modMain("gain"), {{11}}));
}

// A preset whose middle entry is damaged: the entry is skipped, the entries around it
// and the resets of the missing parameters are applied and reach the audio side, the
// program takes the preset's name, the step is recorded, and the error is printed while
// the load succeeds.
TEST_F(AudioParamRegistryEngine, DamagedEntryIsSkipped)
{
    buildProduct();
    set("gain", {66});
    set("modBrevantis.koren-model", {2});
    processValue("gain");  // the audio side up to date
    Bytes damaged = floatForm(modMain("gain"), {{1}});
    damaged.resize(damaged.size() - 3);
    const Bytes preset = presetForm("222l:Broken", {{"drive", floatForm(modMain("drive"), {{40}})},
                                                    {"gain", damaged},
                                                    {"preset-name", stringForm(modMain("preset-name"), {{"Broken"}})}});
    CRecordingConsole console;
    EXPECT_EQ(loadState(preset), Strings{});
    const Strings lines = console.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Count 1 of entries of at least 8 bytes each exceeds the 5 bytes left.");
    EXPECT_TRUE(frameNames(lines.back(), "Sources/Audio/CAudioParamRegistryEngine.cpp", "plugin.param-registry"))
        << lines.back();
    EXPECT_EQ(value("drive"), 40.0);
    EXPECT_EQ(value("gain"), 66.0) << "the damaged entry changes nothing";
    EXPECT_EQ(text("preset-name"), "Broken");
    EXPECT_EQ(value("modBrevantis.koren-model"), 0.0) << "missing: reset";
    EXPECT_EQ(value("modBrevantis.koren-params.mu"), 100.0);
    EXPECT_EQ(value("bypass-enable"), 0.0) << "missing persistent: reset";
    EXPECT_EQ(currentName(), "222l:Broken");
    EXPECT_EQ(undo->labels(), Strings{"Master preset activate"});
    EXPECT_EQ(processValue("drive"), 40.0);
    EXPECT_EQ(param("modBrevantis.koren-model")->processValues().value(0, 0), 0.0);
    undo->setHistoryPos(0, true);
    EXPECT_EQ(value("drive"), 21.0);
    EXPECT_EQ(value("modBrevantis.koren-model"), 2.0);
}

// An entry naming a parameter no one has created yet creates it through the collector,
// binds its definition and applies the entry.
TEST_F(AudioParamRegistryEngine, EntryCreatesItsParameter)
{
    buildProduct();
    const int32_t records = collector->recordCount();
    EXPECT_EQ(activate(master, presetForm("222l:Spare", {{"spare", floatForm(modMain("spare"), {{8}})}})), Strings{});
    EXPECT_EQ(collector->recordCount(), records + 1);
    EXPECT_EQ(master->findBoundParam("spare"), param("spare"));
    EXPECT_NE(param("spare")->info(), nullptr);
    EXPECT_EQ(value("spare"), 8.0);
}

// Capturing one group leaves out parameters without an element in it and writes that
// group alone; all groups write every group.
TEST_F(AudioParamRegistryEngine, CapturingOneGroup)
{
    buildProduct();
    set("io-params.width", {33}, 2);
    const CAcquired group2 = acquire(io, false, -1, 2);
    EXPECT_EQ(group2.name, "ZKIO:");
    ASSERT_EQ(group2.entries.size(), 1u);
    EXPECT_EQ(group2.entries.begin()->first, "width");
    EXPECT_EQ(group2.entries.begin()->second, floatForm(modMain("io-params.width"), {{33}}));
    const CAcquired all = acquire(io, false, -1, -1);
    EXPECT_EQ(all.entries.size(), 4u);
    // The first program lacks the routing: activation left the definition's group 0 and
    // emptied the others.
    EXPECT_EQ(all.entries.at("width"), floatForm(modMain("io-params.width"), {{50}, {}, {33}, {}}));
    const CAcquired colours = acquire(uicolor, false, -1, 0);
    EXPECT_EQ(colours.name, "ZKUS:Dark") << "named after the preset-name parameter";
}

// A selector value picks the enumerated preset rounded half away from zero; a value
// outside the bank returns the registry's parameters to their defaults.
TEST_F(AudioParamRegistryEngine, SelectorPicksAPreset)
{
    buildProduct();
    struct Case
    {
        const char* name;
        double selector;
        double mu;
        const char* modeName;
    };
    const Case cases[] = {
        {"first", 0, 100, "Model 0"},          {"a half rounds up", 2.5, 103, "Model 3"},
        {"below a half", 1.49, 101, "Model 1"}, {"minus a half gives -1", -0.5, 90, "Custom"},
        {"the bank size", 4, 90, "Custom"},     {"back inside", 2, 102, "Model 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("modBrevantis.koren-model", {c.selector});
        EXPECT_EQ(value("modBrevantis.koren-params.mu"), c.mu);
        EXPECT_EQ(text("modBrevantis.koren-params.mode-name"), c.modeName);
    }
    // The selection is not recorded in the selector's step; undoing selects again.
    edit("modBrevantis.koren-model", 3);
    EXPECT_EQ(value("modBrevantis.koren-params.mu"), 103.0);
    undo->setHistoryPos(0, true);
    EXPECT_EQ(value("modBrevantis.koren-params.mu"), 102.0);
}

// A state whose selector has fewer groups than the current one: the selector's removed
// groups are not selections, so the tube constants of those groups keep their models'
// values; the kept group selects as loaded.
TEST_F(AudioParamRegistryEngine, LoadingFewerSelectorGroupsKeepsTheOthersConstants)
{
    buildProduct();
    for (int32_t group = 0; group < 3; ++group)
        set("modBrevantis.koren-model", {double(group + 1)}, group);
    ASSERT_EQ(value("modBrevantis.koren-params.mu", 2), 103.0);
    EXPECT_EQ(loadState(presetForm("222l:One", {{"modBrevantis.koren-model", floatForm(modMain("modBrevantis.koren-model"), {{0}})}})),
              Strings{});
    EXPECT_EQ(param("modBrevantis.koren-model")->values().groupCount(), 1);
    const CAudioParamStorage& mu = param("modBrevantis.koren-params.mu")->values();
    ASSERT_EQ(mu.groupCount(), 3);
    const double expected[] = {100, 102, 103};
    for (int32_t g = 0; g < 3; ++g)
        EXPECT_EQ(mu.value(g, 0), expected[g]) << "group " << g;
    EXPECT_EQ(text("modBrevantis.koren-params.mode-name", 1), "Model 2");
}

// An element-enumerated registry applies a preset per element: values for elements 2
// and 3 apply two presets, to those elements.
TEST_F(AudioParamRegistryEngine, ElementEnumeratedSelection)
{
    embedFactoryBank(factoryBank());
    storeKorenList(korenModels(4));
    CRegistrySetup setup;
    setup.changes["param-registry-koren"] = {{"is-element-enum", "true"}};
    ASSERT_EQ(build(setup), Strings{});
    set("modBrevantis.koren-model", {0, 0, 0, 0});
    CTestChange change(0, 2, {1, 2});
    param("modBrevantis.koren-model")->applyChange(change.change, nullptr, CAudioParamChangeContext());
    const CAudioParamStorage& mu = param("modBrevantis.koren-params.mu")->values();
    ASSERT_EQ(mu.elementCount(0), 4);
    const double expected[] = {100, 100, 101, 102};
    for (int32_t e = 0; e < 4; ++e)
        EXPECT_EQ(mu.value(0, e), expected[e]) << "element " << e;
    EXPECT_EQ(text("modBrevantis.koren-params.mode-name", 0, 3), "Model 2");
    // Emptying the selector's group returns the parameters of the group to the defaults.
    set("modBrevantis.koren-model", {});
    EXPECT_EQ(mu.elementCount(0), 1);
    EXPECT_EQ(mu.value(0, 0), 90.0);
}

// An enumerated list item that begins with 0 holds no bank: the selector selects nothing.
TEST_F(AudioParamRegistryEngine, ListWithoutBankSelectsNothing)
{
    embedFactoryBank(factoryBank());
    storeKorenList(korenModels(4), 0);
    ASSERT_EQ(build(), Strings{});
    EXPECT_EQ(koren->enumeratedBank(), nullptr);
    set("modBrevantis.koren-model", {2});
    EXPECT_EQ(value("modBrevantis.koren-params.mu"), 90.0);
}
