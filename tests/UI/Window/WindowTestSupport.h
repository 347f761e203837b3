#pragma once
// Stand-ins for the window layer's tests: a view ("test:view") whose every field the
// window layer reads is set by the test and whose cursor requests are logged, and a
// window renderer ("test:renderer") that records every event the window classes raise.

#include "../../Core/ObjectTestSupport.h"

#include "Core/CTimerQueued.h"
#include "Core/CObject.h"
#include "Core/CVariantMap.h"
#include "UI/CAppFocus.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowClassTable.h"
#include "UI/Window/CWindowLayerView.h"
#include "support/ClassTables.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zek::test {

class CTestView : public CObject, public CWindowLayerView
{
public:
    CObject* viewObject() override { return this; }
    int32_t zIndex() const override { return z; }
    bool isDynamic() const override { return dynamic; }
    bool isDecorative() const override { return decorative; }
    bool isClickThrough() const override { return clickThrough; }
    double effectiveOpacity() const override { return opacity; }
    bool hasParentView() const override { return parentView; }
    bool isAreaEffectivelyVisible() const override { return visible; }
    CRectD areaClipRect() const override { return clip; }
    CObject* getWindowRenderer() override { return renderer; }
    CHIDInfo* getHIDInfo() override { return hid; }
    CPointD getWindowPosition() override { return windowPosition; }
    double getSystemScale() override { return systemScale; }
    double getWindowPointerScale() override { return pointerScale; }
    void showCursor(bool show) override { cursorLog.push_back(show ? "show" : "hide"); }
    void moveMouseCursor(CPointD p) override
    {
        cursorLog.push_back("move " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
    void moveMouseCursorInView(CPointD p) override
    {
        cursorLog.push_back("move-in-view " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }

    int32_t z = 0;
    bool dynamic = false;
    bool decorative = false;
    bool clickThrough = false;
    double opacity = 1.0;
    bool parentView = true;
    bool visible = true;
    CRectD clip;
    CObject* renderer = nullptr;
    CHIDInfo* hid = nullptr;
    CPointD windowPosition;
    double systemScale = 1.0;
    double pointerScale = 1.0;
    std::vector<std::string> cursorLog;

    static CObject* create() { return new CTestView(); }
};

// One raised event: its name and a copy of its arguments.
struct CRaisedEvent
{
    std::string name;
    CVariantMap arguments;

    bool has(const char* key) { return arguments.findValue(key) != nullptr; }
    int32_t integer(const char* key) { return arguments.getInt(key, -999); }
    double number(const char* key) { return arguments.getDouble(key, -999.0); }
    std::string text(const char* key) { return utf8(arguments.getString(key)); }
};

inline constexpr const char* kRecordedEvents[] = {
    "paint",     "mouse-button", "mouse-move", "mouse-wheel", "mouse-xbutton", "mouse-exit", "key-press",
    "drop-files", "close-window", "update-pixel-size", "wrap-around-mouse-cursor", "render",
};

// It answers "route-key" (not recorded) as a renderer with a view that uses every key
// while it holds the focus (CAppFocus), unless usesKeys is false.
class CRecordingRenderer : public CObject
{
public:
    std::vector<CRaisedEvent> events;
    bool usesKeys = true;

    // Names of the events raised, in order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const CRaisedEvent& e : events)
            out.push_back(e.name);
        return out;
    }

    static CObject* create() { return new CRecordingRenderer(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        registerAll(info, std::make_index_sequence<std::size(kRecordedEvents)>());
        info->setEventHandlerWithArgs("route-key", &routeKey);
    }

private:
    static CErrorList* routeKey(CObject* object, CVariantMap& arguments)
    {
        CAppFocus& focus = CAppFocus::global();
        platform::CRecursiveMutexGuard lock(focus.mutex());
        const bool uses = static_cast<CRecordingRenderer*>(object)->usesKeys && focus.focusWindow() == object;
        arguments.get("key-user-window")->value.setFromString(uses ? object->getFullName() : CString());
        return nullptr;
    }
    template <size_t I>
    static CErrorList* record(CObject* object, CVariantMap& arguments)
    {
        static_cast<CRecordingRenderer*>(object)->events.push_back({kRecordedEvents[I], arguments});
        return nullptr;
    }
    template <size_t... I>
    static void registerAll(CClassInfo* info, std::index_sequence<I...>)
    {
        (info->setEventHandlerWithArgs(kRecordedEvents[I], &record<I>), ...);
    }
};

// A shared object for the scope's life: objects of a tree with one stay writable after
// their passes ran.
class CSharedObjectScope
{
public:
    CSharedObjectScope() : mShared(CObject::create())
    {
        mShared->initAsRoot(nullptr);
        CObject::setSharedObject(mShared);
    }
    ~CSharedObjectScope()
    {
        CObject::setSharedObject(nullptr);
        CObject::destroy(mShared);
    }
    CSharedObjectScope(const CSharedObjectScope&) = delete;
    CSharedObjectScope& operator=(const CSharedObjectScope&) = delete;

private:
    CObject* mShared;
};

// A root without listener registry, and below it "ui.global-settings" made from its tag.
inline CObject* makeRootWithSettings(CGlobalSettings*& settings)
{
    CObject* root = CObject::create();
    root->initAsRoot(nullptr);
    CObject* ui = nullptr;
    EXPECT_EQ(takeMessage(root->createChild(ui, "test:plain", "ui", false)), "");
    EXPECT_EQ(takeMessage(ui->createChild(settings, "ui:global-settings", "global-settings", false, nullptr, nullptr)),
              "");
    return root;
}

inline void registerWindowTestClasses()
{
    registerTestClasses();
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    static const CClassTableEntry table[] = {
        {"test:view", CTestView::create, CObject::registerClass},
        {"test:renderer", CRecordingRenderer::create, CRecordingRenderer::registerClass},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
    // Once per process, whoever asks first (the visualisation tests need it too). The
    // update-timer groups make their system timers from "core:timer".
    registerClassTableOnce(windowClassTable());
    registerClassTableOnce(CTimerQueued::classTable());
}

} // namespace zek::test
