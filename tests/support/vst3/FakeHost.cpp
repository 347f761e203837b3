#include "support/vst3/FakeHost.h"

#include <gtest/gtest.h>

namespace zek::test {

CFakeHost::CFakeHost() : mApplication(vst3host::makeHostObject<vst3host::CHostApplication>(mLedger, "zek fake host"))
{
}

CFakeHost::~CFakeHost() = default;

std::unique_ptr<vst3host::CVst3Module> CFakeHost::load(const std::string& path)
{
    std::string error;
    std::unique_ptr<vst3host::CVst3Module> module = vst3host::CVst3Module::load(path, mLedger, error);
    if (!module)
        ADD_FAILURE() << error;
    return module;
}

CInitializedInstance CFakeHost::createEffect(vst3host::CVst3Module& module)
{
    const int32_t index = module.findClass("Audio Module Class");
    v3_class_info_2 info{};
    if (index < 0 || !module.classInfo(index, info)) {
        ADD_FAILURE() << module.path() << ": no audio effect class";
        return {};
    }
    std::string error;
    std::unique_ptr<vst3host::CPluginInstance> instance = module.createInstance(info.class_id, error);
    if (!instance) {
        ADD_FAILURE() << error;
        return {};
    }
    const v3_result result = instance->initialize(context());
    if (result != V3_OK) {
        ADD_FAILURE() << module.path() << ": initialize gave " << result;
        instance->terminate();
        return {};
    }
    return CInitializedInstance(std::move(instance));
}

std::vector<std::string> CFakeHost::unload(std::unique_ptr<vst3host::CVst3Module>& module)
{
    std::vector<std::string> problems;
    if (module)
        problems = module->unload();
    module.reset();
    return problems;
}

} // namespace zek::test
