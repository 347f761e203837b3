#pragma once
// Test classes for events: a bridge handler whose bridge delivers through the run loop
// current when it is made ("test:bridge"), and a listener that records what its handlers
// receive ("test:listener"), with an optional action run inside its handler. A fixture
// builds a tree with a registry: root, "ui" (the bridge), a sender "src" beside it.

#include "ObjectTestSupport.h"

#include "Core/CObjectEventBridge.h"
#include "Core/CObjectListenerRegistry.h"
#include "Platform/RunLoop.h"
#include "support/ManualClockRunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

// Posts copies to a run loop; discarded posts and posts to a destroyed bridge are
// dropped when their task runs.
class CLoopTestBridge final : public CObjectEventBridge
{
public:
    struct State
    {
        std::atomic<CObjectEventBridgeHandler*> handler{nullptr};
        std::atomic<uint64_t> generation{0};
        platform::CRunLoop* loop = nullptr;
    };

    explicit CLoopTestBridge(CObjectEventBridgeHandler* handler) : mState(std::make_shared<State>())
    {
        mState->handler = handler;
        mState->loop = platform::CRunLoop::current();
    }
    ~CLoopTestBridge() override { mState->handler = nullptr; }

    CErrorList* postEvent(CVariantMap& arguments) override
    {
        auto copy = std::make_shared<CVariantMap>(arguments);
        const uint64_t generation = mState->generation.load();
        mState->loop->post([state = mState, copy, generation] {
            CObjectEventBridgeHandler* handler = state->handler.load();
            if (handler && state->generation.load() == generation)
                CErrorList::printAndRelease(handler->runBridgedEvent(*copy));
        });
        return nullptr;
    }

    void discard() { ++mState->generation; }

private:
    std::shared_ptr<State> mState;
};

class CTestBridgeHandler : public CObjectEventBridgeHandler
{
public:
    CTestBridgeHandler() : mBridge(new CLoopTestBridge(this))
    {
        setEventBridge(mBridge, platform::CThreadId::current());
    }
    ~CTestBridgeHandler() override { delete mBridge; }
    void uninit() override
    {
        mBridge->discard();
        CObjectEventBridgeHandler::uninit();
    }

    static CObject* create() { return new CTestBridgeHandler(); }

private:
    CLoopTestBridge* mBridge;
};

// "on-event" (with arguments) logs "<name> <event-name> value=<value>" and then runs the
// action, if any; "on-plain" (without) logs "<name> plain". "uninit <name>" on uninit.
class CEventListener : public CObject
{
public:
    using Action = std::function<CErrorList*(CEventListener& self, CVariantMap& arguments)>;

    CErrorList* onEvent(CVariantMap& arguments)
    {
        ++calls;
        thread = platform::CThreadId::current();
        objectLog().push_back(utf8(getName()) + " " + text(arguments, "event-name") + " value=" +
                              text(arguments, "value"));
        lastListenerArgument = text(arguments, "listener");
        lastSenderArgument = text(arguments, "sender");
        return action ? action(*this, arguments) : nullptr;
    }
    CErrorList* onPlain()
    {
        ++calls;
        objectLog().push_back(utf8(getName()) + " plain");
        return nullptr;
    }
    void uninit() override
    {
        objectLog().push_back("uninit " + utf8(getName()));
        CObject::uninit();
    }

    static std::string text(CVariantMap& arguments, const char* name)
    {
        CVariant* value = arguments.findValue(name);
        const CString* shown = nullptr;
        return value && value->readString(shown) ? utf8(*shown) : "";
    }

    static CObject* create() { return new CEventListener(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        info->setEventHandlerWithArgs("on-event", &eventHandlerWithArgs<CEventListener, &CEventListener::onEvent>);
        info->setEventHandler("on-plain", &eventHandler<CEventListener, &CEventListener::onPlain>);
    }

    Action action;
    int calls = 0;
    platform::CThreadId thread;
    std::string lastListenerArgument;
    std::string lastSenderArgument;
};

inline void registerEventTestClasses()
{
    registerTestClasses();
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    static const CClassTableEntry table[] = {
        {"test:bridge", CTestBridgeHandler::create, CObjectEventBridgeHandler::registerClass},
        {"test:listener", CEventListener::create, CEventListener::registerClass},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
}

// root (with a registry) -> "ui" (bridge on this thread's loop), "src" (the sender).
class EventTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        registerEventTestClasses();
        objectLog().clear();
        registry = new CObjectListenerRegistry();
        root = CObject::create();
        root->initAsRoot(registry);
        bridge = add(root, "ui", bridgeTag());
        sender = add(root, "src", "test:plain");
    }
    void TearDown() override { CObject::destroy(root); }

    virtual const char* bridgeTag() const { return "test:bridge"; }

    CObject* add(CObject* owner, const char* name, const char* tag)
    {
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(child, tag, name, false)), "") << name;
        return child;
    }
    CEventListener* listener(const char* name, CObject* owner = nullptr)
    {
        return static_cast<CEventListener*>(add(owner ? owner : bridge, name, "test:listener"));
    }
    // Listeners under the bridge named by names, returned in ascending address order.
    std::vector<CEventListener*> listenersByAddress(std::initializer_list<const char*> names)
    {
        std::vector<CEventListener*> made;
        for (const char* name : names)
            made.push_back(listener(name));
        std::sort(made.begin(), made.end(), std::less<CEventListener*>());
        return made;
    }
    CErrorList* raise(const char* event, const char* value, bool alwaysBridged = false)
    {
        CVariantMap arguments;
        arguments.get("value")->value.setFromCString(value);
        return sender->runEventBridged(event, arguments, alwaysBridged);
    }

    CManualClockRunLoop loop; // before the tree: the bridge records the current loop
    CObjectListenerRegistry* registry = nullptr;
    CObject* root = nullptr;
    CObject* bridge = nullptr;
    CObject* sender = nullptr;
};

} // namespace zek::test
