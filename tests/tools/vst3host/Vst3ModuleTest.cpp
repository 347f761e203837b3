// The module loader: the entry points it insists on, bundle folders, and the instances
// that keep a module loaded. Runs with the test effect module and one without entry
// points.

#include "support/TempFolder.h"
#include "support/vst3/FakeHost.h"
#include "support/vst3/effect/TestGainEffect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zek::test;
using namespace zek::vst3host;
namespace effect = zek::test::gaineffect;

TEST(ModuleLoader, RefusesModulesItCannotEnter)
{
    CFakeHost host;
    std::string error;
    EXPECT_EQ(CVst3Module::load(ZEK_TEST_NO_ENTRY_POINTS_PATH, host.ledger(), error), nullptr);
    EXPECT_EQ(error, std::string(ZEK_TEST_NO_ENTRY_POINTS_PATH) +
                         ": missing entry points GetPluginFactory, ModuleEntry, ModuleExit");

    CTempFolder folder;
    EXPECT_EQ(CVst3Module::load(folder.file("absent.so"), host.ledger(), error), nullptr);
    EXPECT_EQ(error.rfind(folder.file("absent.so") + ": cannot load (", 0), 0u) << error;
}

TEST(ModuleLoader, FindsTheSharedObjectInsideABundleFolder)
{
    CTempFolder folder;
    const std::filesystem::path binaries = std::filesystem::path(folder.path()) / "Gain.vst3/Contents/x86_64-linux";
    std::filesystem::create_directories(binaries);
    std::filesystem::create_symlink(ZEK_TEST_EFFECT_PATH, binaries / "Gain.so");
    CFakeHost host;
    auto module = host.load(folder.file("Gain.vst3"));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->path(), (binaries / "Gain.so").string());
    EXPECT_EQ(module->classCount(), 1);
    EXPECT_EQ(host.unload(module), std::vector<std::string>{});
}

TEST(ModuleLoader, KeepsAModuleLoadedWhileAnInstanceLives)
{
    CFakeHost host;
    auto module = host.load(ZEK_TEST_EFFECT_PATH);
    ASSERT_TRUE(module);
    std::string error;
    auto instance = module->createInstance(effect::kClassId, error);
    ASSERT_TRUE(instance) << error;
    EXPECT_EQ(host.unload(module),
              std::vector<std::string>{std::string(ZEK_TEST_EFFECT_PATH) +
                                       ": 1 plug-in instance still alive; the module stays loaded"});
    instance.reset(); // the module's code is still there to release it
}
