#pragma once
// A tree for the window opener and closer: root (with a registry) -> "ui" (the event
// bridge on a manual-clock loop) holding the window shared data with its opener and
// closer, the palette, a detached window renderer "ui.window" and the root view "main".
// Views are "test:answering-view": views that log the window events they get (in one log
// shared by all of them) and answer "pre-close-window" as their "answer" attribute says.

#include "../../Core/EventTestSupport.h"
#include "../Views/ViewTestSupport.h"

#include "UI/Window/CWindowCloser.h"
#include "UI/Window/CWindowOpener.h"
#include "support/EmbeddedDocuments.h"
#include "tools/markupc/MarkupCompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {

// The events a test view logs: "<view name> <event>" plus, for "popup-created", its
// arguments "is-local-popup", "window" and "window-tag".
inline std::vector<std::string>& windowEventLog()
{
    static std::vector<std::string> log;
    return log;
}

// "answer": "confirm" or "deny" (at once, within the event), "post-confirm" or
// "post-deny" (posted through the closer's bridge), "fail" (the event fails), anything
// else: no answer (the test answers).
class CAnsweringView : public CView
{
public:
    static CObject* create() { return new CAnsweringView(); }
    static void registerClass(CClassInfo* info)
    {
        CView::registerClass(info);
        info->setEventHandlerWithArgs("pre-close-window", &onPreClose);
        info->setEventHandlerWithArgs("popup-created", &onPopupCreatedLogged);
        info->setEventHandlerWithArgs("popup-changed", &onPopupChangedLogged);
        info->setEventHandler("perform-close-window", &onPerformClose);
    }

private:
    static std::string nameOf(CObject* object) { return utf8(object->getName()); }

    static CErrorList* onPreClose(CObject* object, CVariantMap& arguments)
    {
        windowEventLog().push_back(nameOf(object) + " pre-close-window " +
                                   std::to_string(arguments.getInt("queue-id")));
        const std::string answer = utf8(object->getAttrString("answer"));
        if (answer == "fail")
            return ZEK_ERROR("refused");
        CObject* closer = object->findObject(arguments.getString("window-closer"));
        if (!closer)
            return nullptr;
        CVariantMap reply;
        reply.get("queue-id")->value.setInt(arguments.getInt("queue-id"));
        reply.get("window")->value.setFromString(object->getFullName());
        const bool confirm = answer == "confirm" || answer == "post-confirm";
        const char* event = confirm ? "confirm-close-window" : "deny-close-window";
        if (answer == "confirm" || answer == "deny")
            return closer->runEvent(CString(event), reply);
        if (answer == "post-confirm" || answer == "post-deny")
            closer->postBridgedEvent(object->getFullName(), CString(event), reply);
        return nullptr;
    }
    static CErrorList* onPopupCreatedLogged(CObject* object, CVariantMap& arguments)
    {
        windowEventLog().push_back(nameOf(object) + " popup-created " +
                                   std::to_string(arguments.getInt("is-local-popup")) + " " +
                                   utf8(arguments.getString("window")) + " " + utf8(arguments.getString("window-tag")));
        return nullptr;
    }
    static CErrorList* onPopupChangedLogged(CObject* object, CVariantMap& arguments)
    {
        windowEventLog().push_back(nameOf(object) + " popup-changed " + utf8(arguments.getString("opener")) + " " +
                                   utf8(arguments.getString("popup")));
        return nullptr;
    }
    static CErrorList* onPerformClose(CObject* object)
    {
        windowEventLog().push_back(nameOf(object) + " perform-close-window");
        return nullptr;
    }
};

class WindowOpenCloseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        registerEventTestClasses();
        registerViewTestClasses();
        registerWindowTestClasses();
        static const CClassTableEntry table[] = {
            {"test:answering-view", CAnsweringView::create, CAnsweringView::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        windowEventLog().clear();

        registry = new CObjectListenerRegistry();
        root = CObject::create();
        root->initAsRoot(registry);
        ui = add(root, "ui", "test:bridge");
        CObject* sharedData = add(ui, "window-shared-data", "ui:window-shared-data");
        shared = dynamic_cast<CWindowSharedData*>(sharedData);
        closer = dynamic_cast<CWindowCloser*>(add(sharedData, "window-closer", "ui:window-closer"));
        opener = dynamic_cast<CWindowOpener*>(add(sharedData, "window-opener", "ui:window-opener"));
        EXPECT_EQ(takeMessage(sharedData->init()), "");
        EXPECT_EQ(takeMessage(sharedData->initRuntime()), "");
        EXPECT_EQ(takeMessage(sharedData->initChilds()), "");
        add(ui, "palette", "test:palette");
        add(ui, "window", "test:window-renderer");
        main = view(ui, "main", {{"width", "200"}, {"height", "100"}});
    }
    void TearDown() override { CObject::destroy(root); }

    CObject* add(CObject* owner, const char* name, const char* tag)
    {
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(child, tag, name, false)), "") << name;
        return child;
    }
    // A root view as markup makes it: attributes queued, then the three passes.
    CView* view(CObject* owner, const char* name, ViewAttributes attributes)
    {
        CVariantMap early;
        early.get("is-root-view")->value.setFromCString("true");
        early.get("window")->value.setFromCString("ui.window");
        for (const auto& [key, value] : attributes)
            early.get(key)->value.setFromCString(value);
        CView* made = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(made, "test:answering-view", name, false, nullptr, &early)), "")
            << name;
        return made;
    }
    // Loads markup children (templates) into "ui"; the error text.
    std::string load(const std::string& children)
    {
        markupc::MarkupCompileResult result = markupc::compileMarkup("<ui>" + children + "</ui>");
        if (!result.ok())
            return "markup: " + result.error;
        const std::string name = "OpenClose" + std::to_string(documents.count()) + ".xml";
        documents.embed(name, result.bytes);
        return takeMessage(ui->loadXMLData(CString(name.c_str()), false));
    }

    CManualClockRunLoop loop; // before the tree: the bridge records the current loop
    CSharedObjectScope sharedScope;
    CEmbeddedDocuments documents;
    CObjectListenerRegistry* registry = nullptr;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CWindowSharedData* shared = nullptr;
    CWindowCloser* closer = nullptr;
    CWindowOpener* opener = nullptr;
    CView* main = nullptr;
};

} // namespace zek::test
