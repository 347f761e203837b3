#pragma once
// The built bundle loaded with the tests' fake host and one instance initialised, its
// settings in a temp folder of the run's own; released and unloaded when it goes. For
// the benchmarks that drive the bundle as a host does (the including source defines
// BREVANTIS_MODULE_PATH). Main thread.

#include "support/TempFolder.h"
#include "support/vst3/FakeHost.h"

#include <cstdlib>
#include <memory>

namespace zek::bench {

struct CBundleBenchHost
{
    CBundleBenchHost()
    {
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        module = host.load(BREVANTIS_MODULE_PATH);
        if (module)
            instance = host.createEffect(*module);
    }
    ~CBundleBenchHost()
    {
        instance.reset();
        if (module)
            host.unload(module);
    }

    test::CTempFolder config;
    test::CFakeHost host;
    std::unique_ptr<vst3host::CVst3Module> module;
    test::CInitializedInstance instance;
};

} // namespace zek::bench
