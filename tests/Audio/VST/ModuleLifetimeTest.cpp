// The module's start and stop against its instances, as a host drives them that leaves
// the module holding an instance (ModuleExit first) and then releases it on another
// thread while its main thread enters the module again and makes a new instance (a
// rescan, a project reload). Through the built bundle, loaded with dlopen; also under
// ThreadSanitizer, which would report the framework released under the new instance.

#include "support/TempFolder.h"
#include "tools/vst3host/ProcessDataBuilder.h"

#include <gtest/gtest.h>

#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/factory.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include <dlfcn.h>

namespace zek::test {
namespace {

// The main thread enters again after round x kEntryDelayStep: from at once to well
// after the release has ended, so that the entry meets the release at every stage.
#if defined(ZEK_SANITIZE_THREAD)
constexpr int kRounds = 4;
constexpr auto kEntryDelayStep = std::chrono::microseconds(4000);
#else
constexpr int kRounds = 12;
constexpr auto kEntryDelayStep = std::chrono::microseconds(400);
#endif

struct CModule
{
    void* handle = nullptr;
    bool (*entry)(void*) = nullptr;
    bool (*exit)() = nullptr;
    v3_plugin_factory** (*getFactory)() = nullptr;
};

// A new instance of the factory's one class, initialised without a host context: its
// component (one reference), or null.
v3_component** makeInstance(CModule& module)
{
    v3_plugin_factory** factory = module.getFactory();
    if (!factory)
        return nullptr;
    v3_class_info info{};
    void* made = nullptr;
    if (v3_cpp_obj(factory)->get_class_info(factory, 0, &info) != V3_OK ||
        v3_cpp_obj(factory)->create_instance(factory, info.class_id, v3_component_iid, &made) != V3_OK)
        made = nullptr;
    v3_cpp_obj_unref(factory);
    auto** component = static_cast<v3_component**>(made);
    if (component && v3_cpp_obj_initialize(component, nullptr) != V3_OK) {
        v3_cpp_obj_unref(component);
        return nullptr;
    }
    return component;
}

// The instance works: it processes a few blocks of a sine and the last one is heard.
bool processes(v3_component** component)
{
    v3_audio_processor** processor = nullptr;
    if (v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor) != V3_OK || !processor)
        return false;
    constexpr int32_t kBlock = 256;
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, kBlock, 48000.0};
    bool ok = v3_cpp_obj(processor)->setup_processing(processor, &setup) == V3_OK &&
              v3_cpp_obj(component)->set_active(component, true) == V3_OK &&
              v3_cpp_obj(processor)->set_processing(processor, true) == V3_OK;
    vst3host::CProcessDataBuilder block(V3_SAMPLE_32, kBlock);
    block.addInput(2);
    block.addOutput(2);
    double energy = 0.0;
    for (int b = 0; ok && b < 16; ++b) {
        for (int c = 0; c < 2; ++c) {
            float* in = block.channel32(V3_INPUT, 0, c);
            for (int32_t i = 0; i < kBlock; ++i)
                in[i] = float(0.5 * std::sin(0.05 * double(b * kBlock + i)));
        }
        ok = v3_cpp_obj(processor)->process(processor, &block.data(kBlock)) == V3_OK;
        energy = 0.0;
        for (int c = 0; c < 2; ++c) {
            const float* out = block.channel32(V3_OUTPUT, 0, c);
            for (int32_t i = 0; i < kBlock; ++i)
                energy += double(out[i]) * double(out[i]);
        }
    }
    ok = ok && std::isfinite(energy) && energy > 0.0;
    v3_cpp_obj(processor)->set_processing(processor, false);
    v3_cpp_obj(component)->set_active(component, false);
    v3_cpp_obj_unref(processor);
    return ok;
}

// The module's settings stores under a folder of the test's own.
class ModuleLifetimeThreads : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        mHadConfig = previous != nullptr;
        mPreviousConfig = previous ? previous : "";
        setenv("XDG_CONFIG_HOME", mConfig.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (mHadConfig)
            setenv("XDG_CONFIG_HOME", mPreviousConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    CTempFolder mConfig;
    std::string mPreviousConfig;
    bool mHadConfig = false;
};

// Round after round: ModuleExit while an instance lives, then its last release on another
// thread against ModuleEntry, GetPluginFactory and a new instance on this one. The new
// instance works every time, and the module ends cleanly.
TEST_F(ModuleLifetimeThreads, TheLastReleaseOnAnotherThreadRacesANewEntry)
{
    CModule module;
    module.handle = dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module.handle, nullptr) << dlerror();
    module.entry = reinterpret_cast<bool (*)(void*)>(dlsym(module.handle, "ModuleEntry"));
    module.exit = reinterpret_cast<bool (*)()>(dlsym(module.handle, "ModuleExit"));
    module.getFactory = reinterpret_cast<v3_plugin_factory** (*)()>(dlsym(module.handle, "GetPluginFactory"));
    ASSERT_TRUE(module.entry && module.exit && module.getFactory);

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(module.entry(module.handle));
        v3_component** held = makeInstance(module);
        ASSERT_NE(held, nullptr);
        v3_cpp_obj_terminate(held);
        // The host leaves the module holding the instance: the release waits for it.
        ASSERT_TRUE(module.exit());

        std::atomic<bool> go{false};
        std::thread releaser([&] {
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            v3_cpp_obj_unref(held);
        });
        go.store(true, std::memory_order_release);
        const auto enterAt = std::chrono::steady_clock::now() + round * kEntryDelayStep;
        while (std::chrono::steady_clock::now() < enterAt)
            std::this_thread::yield();
        const bool entered = module.entry(module.handle);
        v3_component** fresh = makeInstance(module);
        const bool works = fresh && processes(fresh);
        if (fresh) {
            v3_cpp_obj_terminate(fresh);
            v3_cpp_obj_unref(fresh);
        }
        releaser.join();
        EXPECT_TRUE(entered);
        ASSERT_TRUE(works);
        EXPECT_TRUE(module.exit());
    }
    // The last instance released on another thread after the last exit leaves the
    // release pending; an exit beyond the entries finishes it on this thread, and the
    // unload finds nothing more to do.
    ASSERT_TRUE(module.entry(module.handle));
    v3_component** last = makeInstance(module);
    ASSERT_NE(last, nullptr);
    v3_cpp_obj_terminate(last);
    EXPECT_TRUE(module.exit());
    std::thread([last] { v3_cpp_obj_unref(last); }).join();
    EXPECT_TRUE(module.exit());
    EXPECT_EQ(dlclose(module.handle), 0);
}

} // namespace
} // namespace zek::test
