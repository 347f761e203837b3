// A host that leaves the module while it still holds an instance, as some hosts do:
//
//   zek_vst3_exit_host <module> static-release
//       makes an instance, keeps it in a static object whose destructor releases it (and
//       then calls ModuleExit), and exits the process with exit(0): the module's own
//       static destructors run before that release.
//   zek_vst3_exit_host <module> exit-first
//       makes an instance, calls ModuleExit, then releases the instance, unloads the
//       module and returns 0.
//   zek_vst3_exit_host <module> static-terminate
//       as static-release, but the instance is initialised, given a component handler
//       of the host's and a program through the program parameter (the plug-in has a
//       restart to tell), and the static's destructor terminates it before the release.
//
// Exits 0 when it got that far; 2 when the module or the instance could not be made.
// Under AddressSanitizer a use of freed memory ends it with the sanitizer's report.

#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetPluginFactoryFunction = v3_plugin_factory** (*)();

// The host's component handler: a static object that answers every call.
struct CHandlerTable
{
    v3_funknown unknown;
    v3_component_handler handler;
};
struct CHandler
{
    const CHandlerTable* table;
};
bool sameId(const v3_tuid a, const v3_tuid b)
{
    return std::memcmp(a, b, sizeof(v3_tuid)) == 0;
}
constexpr CHandlerTable kHandlerTable{
    {[](void* self, const v3_tuid iid, void** object) -> v3_result {
         const bool known = sameId(iid, v3_funknown_iid) || sameId(iid, v3_component_handler_iid);
         *object = known ? self : nullptr;
         return known ? V3_OK : V3_NO_INTERFACE;
     },
     [](void*) -> uint32_t { return 1; }, [](void*) -> uint32_t { return 1; }},
    {[](void*, v3_param_id) -> v3_result { return V3_OK; },
     [](void*, v3_param_id, double) -> v3_result { return V3_OK; },
     [](void*, v3_param_id) -> v3_result { return V3_OK; }, [](void*, int32_t) -> v3_result { return V3_OK; }},
};
CHandler gHandler{&kHandlerTable};

// Constructed before main, so destroyed after the module's static objects at exit.
struct CHeldInstance
{
    v3_funknown** instance = nullptr;
    bool terminate = false;
    ModuleExitFunction moduleExit = nullptr;

    ~CHeldInstance()
    {
        if (instance && terminate)
            v3_cpp_obj_terminate(instance);
        if (instance)
            v3_cpp_obj_unref(instance);
        if (moduleExit)
            moduleExit();
    }
};
CHeldInstance gHeld;

// Initialised, with the host's handler, and a program chosen as a host's preset box does.
bool setUpWithHandler(v3_funknown** instance)
{
    if (v3_cpp_obj_initialize(instance, nullptr) != V3_OK)
        return false;
    v3_edit_controller** controller = nullptr;
    if (v3_cpp_obj_query_interface(instance, v3_edit_controller_iid, &controller) != V3_OK || !controller)
        return false;
    auto** handler = reinterpret_cast<v3_component_handler**>(&gHandler);
    const bool ok = v3_cpp_obj(controller)->set_component_handler(controller, handler) == V3_OK &&
                    v3_cpp_obj(controller)->set_parameter_normalised(controller, 999, 0.5) == V3_OK;
    v3_cpp_obj_unref(controller);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const bool exitFirst = std::strcmp(argv[2], "exit-first") == 0;
    const bool withHandler = std::strcmp(argv[2], "static-terminate") == 0;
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
    if (withHandler && !setUpWithHandler(instance))
        return 2;
    gHeld.instance = instance;
    gHeld.terminate = withHandler;
    gHeld.moduleExit = exitModule;
    std::exit(0);
}
