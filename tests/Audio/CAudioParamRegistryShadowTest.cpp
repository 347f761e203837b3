// The default preset (the reset values a whole-plug-in reset returns to) and the shadow
// preset of the A/B comparison, with their undo steps and histories.

#include "Audio/CAudioParamRegistry.h"

#include "AudioParamRegistryFixture.h"

#include "Audio/CAudioParamCollector.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

class AudioParamRegistryShadow : public AudioParamRegistryTest
{
protected:

    void setDefault(const Bytes& preset)
    {
        CMemoryReader reader(preset.data(), int32_t(preset.size()));
        master->setDefaultPreset(reader);
    }

    // The shadow's entries as their stored bytes.
    static std::map<std::string, Bytes> shadowEntries(CAudioParamRegistry* registry)
    {
        std::map<std::string, Bytes> out;
        const CAudioPreset* shadow = registry->shadowPreset();
        if (!shadow)
            return out;
        for (const auto* node = shadow->entries().first(); node; node = shadow->entries().next(node))
            out[utf8(node->key)] = bytesOf(node->value);
        return out;
    }
};

} // namespace

// An exchange without an update first fills the shadow with the current state, so the
// values stay and the shadow equals them.
TEST_F(AudioParamRegistryShadow, ExchangeWithoutUpdate)
{
    buildProduct();
    set("gain", {70});
    master->exchangeShadowPreset();
    EXPECT_EQ(value("gain"), 70.0);
    EXPECT_EQ(currentName(), "222l:Warm");
    EXPECT_EQ(shadowEntries(master), acquire(master, false, -1, -1).entries);
    EXPECT_EQ(utf8(master->shadowPreset()->name()), "222l:Warm");
}

// Update, edit, exchange: the value from before the edit returns with its history;
// exchange again: the edited value and its history come back.
TEST_F(AudioParamRegistryShadow, UpdateEditExchangeTwice)
{
    buildProduct();
    edit("drive", 30, "Before");
    master->updateShadowPreset();
    edit("gain", 70);
    setText("preset-name", "Edited");
    ASSERT_EQ(undo->labels(), (Strings{"Before", "Edit"}));

    const int hooks = undo->historyChanges.load();
    master->exchangeShadowPreset();
    EXPECT_EQ(value("gain"), 11.0);
    EXPECT_EQ(value("drive"), 30.0);
    EXPECT_EQ(text("preset-name"), "Warm");
    EXPECT_EQ(currentName(), "222l:Warm");
    EXPECT_EQ(undo->labels(), Strings{"Before"});
    EXPECT_EQ(undo->historyChanges.load(), hooks + 1);

    master->exchangeShadowPreset();
    EXPECT_EQ(value("gain"), 70.0);
    EXPECT_EQ(currentName(), "222l:Edited");
    EXPECT_EQ(undo->labels(), (Strings{"Before", "Edit"}));
    // The history that came back still undoes.
    int32_t position = 0;
    undo->labels(&position);
    undo->setHistoryPos(position - 1, true);
    EXPECT_EQ(value("gain"), 11.0);
}

// The shadow of a registry that does not store global parameters holds a persistent
// parameter but an exchange does not apply it; one that stores them applies its global
// parameters.
TEST_F(AudioParamRegistryShadow, PersistentParametersStayAcrossExchanges)
{
    buildProduct();
    master->updateShadowPreset();
    EXPECT_EQ(shadowEntries(master).count("bypass-enable"), 1u);
    set("bypass-enable", {0});
    master->exchangeShadowPreset();
    EXPECT_EQ(value("bypass-enable"), 0.0);

    uicolor->updateShadowPreset();
    set("uicolor-params.hue", {40});
    uicolor->exchangeShadowPreset();
    EXPECT_EQ(value("uicolor-params.hue"), 30.0);
    uicolor->exchangeShadowPreset();
    EXPECT_EQ(value("uicolor-params.hue"), 40.0);
}

// "set-default-preset" loads a preset into the reset values only; "activate-default-
// preset" returns every storable parameter to them in one step "Master reset", which
// undoes. A storable parameter the default preset lacks returns to its former reset
// value (here the first program's); persistent and merely global ones stay.
TEST_F(AudioParamRegistryShadow, MasterReset)
{
    buildProduct();
    CChangeRecorder gain(collector, param("gain"));
    setDefault(presetForm("222l:D", {{"drive", floatForm(modMain("drive"), {{61}})},
                                     {"gain", floatForm(modMain("gain"), {{60}})},
                                     {"bypass-enable", floatForm(modMain("bypass-enable"), {{0}})}}));
    EXPECT_TRUE(gain.changes().empty()) << "only the reset values change";
    EXPECT_EQ(value("gain"), 11.0);
    EXPECT_EQ(resetValue("gain"), 60.0);

    set("gain", {70});
    set("io-params.ms-pairs", {1});
    set("uicolor-params.hue", {45});
    setText("preset-name", "Edited");
    set("bypass-enable", {1});
    undo->historyChanges.store(0);
    master->activateDefaultPreset();
    EXPECT_EQ(value("gain"), 60.0);
    EXPECT_EQ(value("drive"), 61.0);
    EXPECT_EQ(value("io-params.ms-pairs"), 0.0);
    EXPECT_EQ(text("preset-name"), "Warm") << "its former reset value";
    EXPECT_EQ(value("bypass-enable"), 1.0) << "persistent";
    EXPECT_EQ(value("uicolor-params.hue"), 45.0) << "global only";
    EXPECT_EQ(undo->labels(), Strings{"Master reset"});
    EXPECT_EQ(undo->historyChanges.load(), 1);

    undo->setHistoryPos(0, true);
    EXPECT_EQ(value("gain"), 70.0);
    EXPECT_EQ(value("io-params.ms-pairs"), 1.0);
    EXPECT_EQ(text("preset-name"), "Edited");
}

// An unreadable default preset is ignored.
TEST_F(AudioParamRegistryShadow, UnreadableDefaultPresetIsIgnored)
{
    buildProduct();
    setDefault(CBytes().str("222l:Cut").i32(3).bytes);
    EXPECT_EQ(resetValue("gain"), 11.0);
}

// Parameters bound since the map was last walked are reset too.
TEST_F(AudioParamRegistryShadow, MasterResetReachesNewBindings)
{
    buildProduct();
    const CAudioParamDefPrefix remap{"plugin", "audio"};
    CAudioParam* spare = param("spare");
    ASSERT_TRUE(spare->findDef(&remap, 1, nullptr, directContext()));
    set("spare", {3});
    master->activateDefaultPreset();
    EXPECT_EQ(value("spare"), 7.0);
}
