// A host that leaves the module while it still holds an instance, as some hosts do:
//
//   zek_vst3_exit_host <module> static-release
//       makes an instance, keeps it in a static object whose destructor releases it (and
//       then calls ModuleExit), and exits the process with exit(0): the module's own
//       static destructors run before that release.
//   zek_vst3_exit_host <module> exit-first
//       makes an instance, calls ModuleExit, then releases the instance, unloads the
//       module and returns 0.
//
// Exits 0 when it got that far; 2 when the module or the instance could not be made.
// Under AddressSanitizer a use of freed memory ends it with the sanitizer's report.

#include <travesty/component.h>
#include <travesty/factory.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetPluginFactoryFunction = v3_plugin_factory** (*)();

// Constructed before main, so destroyed after the module's static objects at exit.
struct CHeldInstance
{
    v3_funknown** instance = nullptr;
    ModuleExitFunction moduleExit = nullptr;

    ~CHeldInstance()
    {
        if (instance)
            v3_cpp_obj_unref(instance);
        if (moduleExit)
            moduleExit();
    }
};
CHeldInstance gHeld;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const bool exitFirst = std::strcmp(argv[2], "exit-first") == 0;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(module, "ModuleEntry"));
    auto exitModule = reinterpret_cast<ModuleExitFunction>(dlsym(module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetPluginFactoryFunction>(dlsym(module, "GetPluginFactory"));
    if (!entry || !exitModule || !getFactory || !entry(module))
        return 2;
    v3_plugin_factory** factory = getFactory();
    if (!factory)
        return 2;
    v3_class_info info{};
    if (v3_cpp_obj(factory)->get_class_info(factory, 0, &info) != V3_OK)
        return 2;
    void* made = nullptr;
    if (v3_cpp_obj(factory)->create_instance(factory, info.class_id, v3_component_iid, &made) != V3_OK || !made)
        return 2;
    v3_cpp_obj_unref(factory);
    auto** instance = static_cast<v3_funknown**>(made);

    if (exitFirst) {
        exitModule();
        v3_cpp_obj_unref(instance);
        dlclose(module);
        return 0;
    }
    gHeld.instance = instance;
    gHeld.moduleExit = exitModule;
    std::exit(0);
}
