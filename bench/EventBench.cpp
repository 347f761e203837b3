// Raising events through a tree's listener registry beside calling the same handlers by
// name on the same objects, in the same run: a burst of raises of one sender whose
// listeners all live on the raising thread, so every raise queues and drains direct
// calls. "vsRunEvent" is the registry's cost per raise over the plain calls; a listener
// whose handler raises on a second sender measures the nested shape too.
#include "BenchSupport.h"

#include "Core/CClassInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CObjectListenerRegistry.h"
#include "Core/CVariantMap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using zek::bench::timeLoop;

constexpr int kListeners = 4;
constexpr int kBurst = 64;

// Direct calls never reach the bridge; a post would be dropped.
class CNoPostBridge final : public zek::CObjectEventBridge
{
public:
    zek::CErrorList* postEvent(zek::CVariantMap&) override { return nullptr; }
};

class CBenchBridgeHandler : public zek::CObjectEventBridgeHandler
{
public:
    CBenchBridgeHandler() : mBridge(new CNoPostBridge()) { setEventBridge(mBridge, zek::platform::CThreadId::current()); }
    ~CBenchBridgeHandler() override { delete mBridge; }
    static zek::CObject* create() { return new CBenchBridgeHandler(); }

private:
    CNoPostBridge* mBridge;
};

// Counts its calls; "on-event" may raise "moved" on a second sender.
class CBenchListener : public zek::CObject
{
public:
    zek::CErrorList* onEvent(zek::CVariantMap& arguments)
    {
        ++calls;
        if (!nestedSender)
            return nullptr;
        return nestedSender->runEventBridged("moved", arguments, false);
    }
    static zek::CObject* create() { return new CBenchListener(); }
    static void registerClass(zek::CClassInfo* info)
    {
        zek::CObject::registerClass(info);
        info->setEventHandlerWithArgs("on-event",
                                      &zek::eventHandlerWithArgs<CBenchListener, &CBenchListener::onEvent>);
    }

    int64_t calls = 0;
    zek::CObject* nestedSender = nullptr;
};

bool registerClasses()
{
    static const bool registered = [] {
        static const zek::CClassTableEntry table[] = {
            {"bench:bridge", CBenchBridgeHandler::create, zek::CObjectEventBridgeHandler::registerClass},
            {"bench:listener", CBenchListener::create, CBenchListener::registerClass},
            {nullptr, nullptr, nullptr},
        };
        zek::CErrorList* error = zek::CClassRegistry::registerClassTable(table);
        const bool ok = !error;
        zek::CErrorList::printAndRelease(error);
        return ok;
    }();
    return registered;
}

// root (registry) -> "ui" (bridge) -> listeners; "src" and "bar" senders beside it.
struct CEventTree
{
    CEventTree(bool nested)
    {
        root = zek::CObject::create();
        root->initAsRoot(new zek::CObjectListenerRegistry());
        zek::CObject* ui = add(root, "ui", "bench:bridge");
        sender = add(root, "src", "bench:listener");
        zek::CObject* bar = add(root, "bar", "bench:listener");
        for (int i = 0; i < kListeners; ++i) {
            auto* listener = static_cast<CBenchListener*>(add(ui, ("l" + std::to_string(i)).c_str(), "bench:listener"));
            listener->listenObject("src", "changed", "on-event");
            listeners.push_back(listener);
        }
        if (nested) {
            auto* onBar = static_cast<CBenchListener*>(add(ui, "on-bar", "bench:listener"));
            onBar->listenObject("bar", "moved", "on-event");
            listeners[0]->nestedSender = bar;
        }
    }
    ~CEventTree() { zek::CObject::destroy(root); }

    static zek::CObject* add(zek::CObject* owner, const char* name, const char* tag)
    {
        zek::CObject* child = nullptr;
        zek::CErrorList::printAndRelease(owner->createChild(child, tag, name, false));
        return child;
    }

    zek::CObject* root = nullptr;
    zek::CObject* sender = nullptr;
    std::vector<CBenchListener*> listeners;
};

double gRunEventSeconds = 0.0;

void runEventBurst(benchmark::State& state)
{
    if (!registerClasses()) {
        state.SkipWithError("classes not registered");
        return;
    }
    CEventTree tree(false);
    zek::CVariantMap arguments;
    const double seconds = timeLoop(state, [&] {
        for (int b = 0; b < kBurst; ++b)
            for (CBenchListener* listener : tree.listeners)
                zek::CErrorList::printAndRelease(listener->runEvent("on-event", arguments));
    });
    gRunEventSeconds = seconds;
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void raiseBurst(benchmark::State& state)
{
    if (!registerClasses()) {
        state.SkipWithError("classes not registered");
        return;
    }
    CEventTree tree(state.range(0) != 0);
    zek::CVariantMap arguments;
    const double seconds = timeLoop(state, [&] {
        for (int b = 0; b < kBurst; ++b)
            zek::CErrorList::printAndRelease(tree.sender->runEventBridged("changed", arguments, false));
    });
    state.SetItemsProcessed(state.iterations() * kBurst);
    if (gRunEventSeconds > 0.0)
        state.counters["vsRunEvent"] = seconds / gRunEventSeconds;
}

} // namespace

// The reference first: the ratio of the raises is taken against it.
BENCHMARK(runEventBurst);
// 0: the four listeners only; 1: the first also raises on a second sender.
BENCHMARK(raiseBurst)->Arg(0)->Arg(1);
