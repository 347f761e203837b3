#pragma once
// BundleTest: the fixture of the tests that load the built bundle with the fake host.
// The module's settings stores point at a temp folder of the test's own while it runs;
// loadInstance loads the bundle and initialises an instance of its class, and TearDown
// releases both and checks that the module gave back every host reference at unload.
// With it, what those tests ask of an instance: its state bytes, every parameter's
// normalised value, and values compared after a round trip through the state; the
// files it reads and the project's attributes in the markup source.
//
// The including test source defines BREVANTIS_MODULE_PATH (the built Brevantis.so).
// Header only; host side, the main thread.

#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/vst3/FakeHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef BREVANTIS_MODULE_PATH
#error "the test source defines BREVANTIS_MODULE_PATH"
#endif

namespace zek::test {

// The attributes of the "project" object in the markup source's text.
inline std::map<std::string, std::string> projectAttributes(const std::string& source)
{
    std::map<std::string, std::string> attributes;
    const size_t start = source.find("<core:object name=\"project\"");
    if (start == std::string::npos)
        return attributes;
    const std::string element = source.substr(start, source.find("/>", start) - start);
    // Each name="value": the name runs back from "=" to the blank before it.
    for (size_t at = element.find("=\""); at != std::string::npos; at = element.find("=\"", at)) {
        const size_t nameStart = element.find_last_of(" \t\n", at) + 1;
        const size_t valueEnd = element.find('"', at + 2);
        attributes[element.substr(nameStart, at - nameStart)] = element.substr(at + 2, valueEnd - at - 2);
        at = valueEnd + 1;
    }
    return attributes;
}

class BundleTest : public testing::Test
{
protected:
    // The module's settings stores under a folder of the test's own.
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        mPreviousConfig = previous ? previous : "";
        mHadConfig = previous != nullptr;
        setenv("XDG_CONFIG_HOME", mConfig.path().c_str(), 1);
    }
    void TearDown() override
    {
        instance.reset();
        if (module) {
            EXPECT_EQ(host.unload(module), std::vector<std::string>{});
        }
        if (mHadConfig)
            setenv("XDG_CONFIG_HOME", mPreviousConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    // The bundle loaded; a test failure when it does not load.
    std::unique_ptr<vst3host::CVst3Module> load() { return host.load(BREVANTIS_MODULE_PATH); }
    // The bundle loaded as module and an instance of its class initialised; false (with
    // a test failure) when either fails. TearDown releases both and checks the unload.
    bool loadInstance()
    {
        module = load();
        if (module)
            instance = host.createEffect(*module);
        return bool(instance);
    }

    // The folder the module's settings stores live under while the test runs.
    const std::string& configFolder() const { return mConfig.path(); }

    CFakeHost host;  // before the module and the instance it serves
    std::unique_ptr<vst3host::CVst3Module> module;
    CInitializedInstance instance;

private:
    CTempFolder mConfig;
    std::string mPreviousConfig;
    bool mHadConfig = false;
};

// The instance's component state (a test failure when getState fails).
inline std::vector<uint8_t> stateOf(CFakeHost& host, vst3host::CPluginInstance& instance)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(instance.saveState(host.ledger(), bytes), V3_OK);
    return bytes;
}

// Every parameter's normalised value, by id.
inline std::map<uint32_t, double> valuesOf(vst3host::CPluginInstance& instance)
{
    std::map<uint32_t, double> values;
    const vst3host::CV3Ptr<v3_edit_controller>& controller = instance.controller();
    for (int32_t i = 0; i < instance.parameterCount(); ++i) {
        vst3host::CPluginInstance::ParameterText parameter;
        if (instance.parameter(i, parameter))
            values[parameter.id] = controller->get_parameter_normalised(controller.get(), parameter.id);
    }
    return values;
}

// The restored values are the stored plain values normalised again: equal to what the
// host set up to the last bits of the conversion.
inline void expectSameValues(const std::map<uint32_t, double>& actual, const std::map<uint32_t, double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [id, value] : expected) {
        SCOPED_TRACE(id);
        ASSERT_EQ(actual.count(id), 1u);
        EXPECT_NEAR(actual.at(id), value, 1e-12);
    }
}

} // namespace zek::test
