// The plug-in control: the A/B, copy and reset commands on the real master registry,
// the user's default preset read from the local store (in a temporary folder) and sent
// when the registry is listened to and on every store of the item, a damaged item
// keeping the default preset loaded before.

#include "PresetsTestSupport.h"

#include "UI/Presets/CPluginControl.h"

namespace zek::test {
namespace {

class PluginControlTest : public PresetsTest
{
protected:
    CPluginControl* control(const char* registry = "plugin.param-registry", const char* name = "plugin-control")
    {
        CPluginControl* made = addChild<CPluginControl>(
            ui, name, "ui:plugin-control", {{"interface-client", "ui.interface-client"}, {"param-registry", registry}});
        tick();
        return made;
    }
    static void storeDefault(const Bytes& preset) { storeLocalItem("default-preset", CAudioPreset::kBlockId, preset); }
};

TEST_F(PluginControlTest, CommandsReachTheRegistry)
{
    CPluginControl* plugin = control();
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(plugin->registryKey(), -1);
    // No default preset stored: listening sends none.
    EXPECT_FALSE(plugin->hasDefaultPreset());
    EXPECT_EQ(sent(), Strings{"listen-registry"});

    struct Case
    {
        const char* event;
        const char* command;
    };
    const Case cases[] = {
        {"on-ab", "exchange-shadow-preset"},
        {"on-copy", "update-shadow-preset"},
        {"on-reset", "activate-default-preset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(run(plugin, c.event), "");
        EXPECT_EQ(sent(), Strings{c.command});
    }

    // A/B: two swaps return to the settings held before; copy then swap changes nothing.
    set("gain", {15});
    EXPECT_EQ(run(plugin, "on-copy"), "");
    set("gain", {60});
    EXPECT_EQ(run(plugin, "on-ab"), "");
    EXPECT_EQ(value("gain"), 15);
    EXPECT_EQ(run(plugin, "on-ab"), "");
    EXPECT_EQ(value("gain"), 60);
    EXPECT_EQ(run(plugin, "on-copy"), "");
    EXPECT_EQ(run(plugin, "on-ab"), "");
    EXPECT_EQ(value("gain"), 60);
    sent();

    CObject::destroy(plugin);
    EXPECT_EQ(sent(), Strings{"unlisten-registry"});
}

TEST_F(PluginControlTest, WithoutARegistryEveryEventDoesNothing)
{
    storeDefault(masterPreset("222l:Mine", 33, 44));
    CPluginControl* plugin = control("");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->registryKey(), -1);
    EXPECT_TRUE(plugin->hasDefaultPreset());
    for (const char* event : {"on-ab", "on-copy", "on-reset", "default-preset-update"}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(run(plugin, event), "");
    }
    EXPECT_EQ(sent(), Strings{});
    CObject::destroy(plugin);
    EXPECT_EQ(sent(), Strings{});
}

TEST_F(PluginControlTest, TheLocalDefaultPresetFollowsTheStore)
{
    storeDefault(masterPreset("222l:Mine", 33, 44));
    CPluginControl* plugin = control();
    ASSERT_NE(plugin, nullptr);
    // Sent right after listening, during init.
    EXPECT_EQ(sent(), (Strings{"listen-registry", "set-default-preset 222l:Mine"}));
    EXPECT_EQ(utf8(plugin->defaultPreset().name()), "222l:Mine");

    // A writer stores a new one: the listener posts the update, which sends it.
    storeDefault(masterPreset("222l:Newer", 35, 45));
    EXPECT_EQ(sent(), Strings{});
    tick();
    EXPECT_EQ(sent(), Strings{"set-default-preset 222l:Newer"});
    // Reset then applies it on the audio side.
    EXPECT_EQ(run(plugin, "on-reset"), "");
    EXPECT_EQ(value("gain"), 35);
    EXPECT_EQ(value("drive"), 45);
    sent();

    // A damaged item keeps the one loaded before, which is sent again.
    Bytes damaged = masterPreset("222l:Broken", 1, 2);
    damaged.resize(damaged.size() - 5);
    storeDefault(damaged);
    tick();
    EXPECT_EQ(sent(), Strings{"set-default-preset 222l:Newer"});
    EXPECT_EQ(utf8(plugin->defaultPreset().name()), "222l:Newer");
}

} // namespace
} // namespace zek::test
