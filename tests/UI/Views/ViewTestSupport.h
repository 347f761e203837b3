#pragma once
// A window for view tests: a tree with a listener registry beside a shared object, the
// objects a view finds at init ("ui.window-shared-data", "ui.palette", the renderer
// "ui.window") and a root view "main" of a given size. Views are made with createChild
// as markup makes them, attributes queued until init has made the area.

#include "../../Core/ObjectTestSupport.h"
#include "../Window/WindowTestSupport.h"
#include "Core/CObjectListenerRegistry.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "support/ClassTables.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>

namespace zek::test {

// The view tests' window renderer: named by the root view's "window" but not its child,
// so it skips the window's own passes (root view, sector map, timers) and opens nothing.
class CDetachedWindowRenderer final : public CWindowRenderer
{
public:
    CErrorList* init() override { return CObject::init(); }
    CErrorList* initChilds() override { return CObject::initChilds(); }
    static CObject* create() { return new CDetachedWindowRenderer(); }
};

inline void registerViewTestClasses()
{
    registerTestClasses();
    static const CClassTableEntry table[] = {
        {"test:window-shared-data", CWindowSharedData::create, CObject::registerClass},
        {"test:palette", CDynamicPalette::create, CObject::registerClass},
        {"test:window-renderer", CDetachedWindowRenderer::create, CWindowRenderer::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
    registerClassTableOnce(CView::classTable());
}

using ViewAttributes = std::initializer_list<std::pair<const char*, const char*>>;

class ViewWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        registerViewTestClasses();
        registry = new CObjectListenerRegistry();
        root = CObject::create();
        root->initAsRoot(registry);
        ui = add(root, "ui", "test:plain");
        add(ui, "window-shared-data", "test:window-shared-data");
        add(ui, "palette", "test:palette");
        renderer = static_cast<CWindowRenderer*>(add(ui, "window", "test:window-renderer"));
    }
    void TearDown() override
    {
        CObject::destroy(root);
    }

    CObject* add(CObject* owner, const char* name, const char* tag)
    {
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(child, tag, name, false)), "") << name;
        return child;
    }

    // A view made as markup makes it: the attributes queued, then the three passes.
    // The error text (empty on success) goes to error when given.
    CView* view(CObject* owner, const char* name, ViewAttributes attributes, std::string* error = nullptr)
    {
        CVariantMap early;
        for (const auto& [key, value] : attributes)
            early.get(key)->value.setFromCString(value);
        CView* made = nullptr;
        const std::string message = takeMessage(owner->createChild(made, "ui:view", name, false, nullptr, &early));
        if (error)
            *error = message;
        else
            EXPECT_EQ(message, "") << name;
        return made;
    }
    // The root view of the window, width x height design units.
    CView* rootView(const char* width = "624", const char* height = "163", ViewAttributes more = {})
    {
        CVariantMap early;
        early.get("is-root-view")->value.setFromCString("true");
        early.get("window")->value.setFromCString("ui.window");
        early.get("width")->value.setFromCString(width);
        early.get("height")->value.setFromCString(height);
        for (const auto& [key, value] : more)
            early.get(key)->value.setFromCString(value);
        CView* made = nullptr;
        EXPECT_EQ(takeMessage(ui->createChild(made, "ui:view", "main", false, nullptr, &early)), "");
        return made;
    }
    // Sets an attribute with its handler run at once; the error text.
    static std::string set(CObject* object, const char* name, const char* text)
    {
        return takeMessage(object->setAttribute(name, CString(text), true));
    }

    CSharedObjectScope sharedScope; // objects stay writable after their passes
    CObjectListenerRegistry* registry = nullptr;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CWindowRenderer* renderer = nullptr;
};

} // namespace zek::test
