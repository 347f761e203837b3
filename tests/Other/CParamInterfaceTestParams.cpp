// The parameter side of the parameter-interface tests (Other/CParamInterfaceTestParams.h).

#include "CParamInterfaceTestParams.h"

#include "Audio/AudioParamCollectorFixture.h"

namespace zek::test {

// Has to run before addTestConverters, which creates its two children by tags that are registered
// here.
void registerParamInterfaceAudioClasses()
{
    registerParamClasses();
    registerTestConverters();
}

void addTestConverters(CObject* sharedRoot)
{
    CObject* folder = nullptr;
    // The folder comes first because the converter is made as its child, which gives the path
    // "cvt.linear" that makeParamInfo writes into its records.
    EXPECT_EQ(takeMessage(sharedRoot->createChild(folder, "test:object", "cvt", false, nullptr, nullptr)), "");
    CObject* converter = nullptr;
    EXPECT_EQ(takeMessage(folder->createChild(converter, "test:cvt-linear", "linear", false, nullptr, nullptr)), "");
}

std::unique_ptr<CAudioParamInfo> makeParamInfo(const char* name, CAudioParamLayout layout, const char* defaults,
                                               bool storable)
{
    auto info = std::make_unique<CAudioParamInfo>();
    info->setNames(name, name, "");
    info->setLayout(layout);
    info->setStorageFlags(storable, storable, false);
    // Each component of an element gets its own entry in the three lists, so an elementSize of 2
    // gives two "cvt.linear" names, each with the range 0 to 100.
    for (int32_t k = 0; k < layout.elementSize; ++k) {
        info->converterNames().add("cvt.linear");
        info->minValues().add(0.0);
        info->maxValues().add(100.0);
    }
    EXPECT_EQ(takeMessage(info->parseConverterNames()), "");
    // The defaults are parsed against the record itself, so its layout, converter names and ranges
    // are filled in before this call.
    EXPECT_EQ(takeMessage(info->defaultValues().parseDefValues(defaults, *info)), "");
    return info;
}

std::string shownValues(const CAudioParamStorage& store)
{
    return shown(store);
}

} // namespace zek::test
