// The plug-in factory made from "project": texts cut to their fields, a class id that
// does not parse, and first calls racing on several threads.

#include "Audio/VST/CAudioWrapperVST3Factory.h"
#include "support/AudioWrapperRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST(AudioWrapperVST3Factory, AClassIdThatDoesNotParseMakesNoFactory)
{
    struct Case
    {
        const char* name;
        const char* uuid;
    };
    // The first id is one digit short in its last group. The second has the full 36 characters, so
    // only its final G can make it fail.
    const Case cases[] = {
        {"35 characters",       "A59E6C98-2838-4D05-AB50-26A814E625C"},
        {"a non-hex digit",     "A59E6C98-2838-4D05-AB50-26A814E625CG"},
        {"absent",              ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWrapperMarkup faulty;
        faulty.projectChanges = {{"plugin-uuid", c.uuid}};
        CWrapperSharedTree tree(faulty.xml());
        // The tree itself must load, so that a null factory can only come from the id.
        ASSERT_EQ(tree.error(), "");
        CAudioWrapperVST3Factory provider;
        EXPECT_EQ(provider.getFactory(), nullptr);
        EXPECT_EQ(gPluginFactory, nullptr);
        // A later call tries again, and a sound id makes the factory.
        CWrapperSharedTree sound(CWrapperMarkup{}.xml());
        // The same provider is asked again, so a failed attempt must leave nothing behind in it
        // that blocks the next.
        IPluginFactory* factory = provider.getFactory();
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->countClasses(), 1);
        // The count reaches 0 because this was the only reference, and the global pointer is
        // cleared with it, so the next case starts without a factory.
        EXPECT_EQ(factory->release(), 0u);
        EXPECT_EQ(gPluginFactory, nullptr);
    }
}

TEST(AudioWrapperVST3Factory, TextsAreCutToTheirFields)
{
    // The prefix is 24 characters, and 24 + 276 = 300.
    const std::string url = "https://www.quenlar.com/" + std::string(276, 'x');  // 300 characters
    CWrapperMarkup markup;
    markup.projectChanges = {{"app-vendor-url", url},
                             {"app-vendor", std::string(70, 'v')},
                             {"app-name", "Br\xC3\xA9vantis \xE2\x84\xA2"}};  // é fits 8 bits, ™ does not
    CWrapperSharedTree tree(markup.xml());
    ASSERT_EQ(tree.error(), "");
    CAudioWrapperVST3Factory provider;
    IPluginFactory* factory = provider.getFactory();
    ASSERT_NE(factory, nullptr);
    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    // The last place of each field is kept for the terminator: 255 of 256 characters here, 63 of
    // 64 for the vendor.
    EXPECT_EQ(std::string(info.url), url.substr(0, 255));
    EXPECT_EQ(std::string(info.vendor), std::string(63, 'v'));
    EXPECT_EQ(std::string(info.email), "support@quenlar.com");
    EXPECT_EQ(info.flags, 16);
    // The two UTF-8 bytes of é become the single byte E9, and the three of ™ become one question
    // mark.
    EXPECT_EQ(std::string(provider.classInfo().name), "Br\xE9vantis ?");
    EXPECT_EQ(factory->release(), 0u);
}

TEST(AudioWrapperVST3FactoryThreads, RacingFirstCallsGetOneFactory)
{
    // The product's shared tree, as the application built it.
    CAudioWrapperVST3Factory provider;
    constexpr int kThreads = 8;
    // Sized before the threads start, so each writes its own slot without a lock and nothing
    // reallocates.
    std::vector<IPluginFactory*> factories(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&factories, &provider, i] { factories[size_t(i)] = provider.getFactory(); });
    for (std::thread& thread : threads)
        thread.join();
    // Eight null pointers would also compare equal, so this check has to come first.
    ASSERT_NE(factories[0], nullptr);
    for (IPluginFactory* factory : factories)
        EXPECT_EQ(factory, factories[0]);
    EXPECT_EQ(factories[0]->countClasses(), 1);
    // Each call to getFactory added a reference, so eight releases count down from 7 to 0.
    for (int i = kThreads; i > 0; --i)
        EXPECT_EQ(factories[0]->release(), uint32(i - 1));
    EXPECT_EQ(gPluginFactory, nullptr);
}

} // namespace
} // namespace zek::test
