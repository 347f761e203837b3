#pragma once
// The surroundings of the controls that talk to their window and to stored settings
// (window drag frame, selectors, mouse-move notifier, spotlight, status line): a window
// object that records what reaches it ("test:recording-window"), a view that records the
// mouse events it hears ("test:mouse-log-view"), the selector's base ("test:selector"), and a fixture with a run loop for the
// event bridge, app-data stores in a temp folder, the selector's run-time templates and
// shared attributes.

#include "ControlsTestSupport.h"

#include "../../Core/MarkupTestSupport.h"
#include "Core/CSharedAttribute.h"
#include "UI/Controls/CSelector.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "support/CAppDataTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/ManualClockRunLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

// A window renderer that opens nothing (like the view tests' one) and logs "x=<x>" and
// "y=<y>" when their handlers run, "constrain-window" and "update-window-scale <mode>"
// (followed by what note gives, when set).
// failEvent makes the named event fail after logging.
class CRecordingWindow final : public CWindowRenderer
{
public:
    CErrorList* init() override { return CObject::init(); }
    CErrorList* initChilds() override { return CObject::initChilds(); }

    CErrorList* onCoordinate(const char* name)
    {
        log.push_back(std::string(name) + "=" + std::to_string(int(getAttrDouble(name))));
        return nullptr;
    }
    CErrorList* onX(CVariant&) { return onCoordinate("x"); }
    CErrorList* onY(CVariant&) { return onCoordinate("y"); }
    CErrorList* onConstrain() { return logged("constrain-window"); }
    CErrorList* onUpdateScale(CVariantMap& arguments)
    {
        return logged("update-window-scale " + std::to_string(arguments.getInt("mode")) + (note ? note() : ""));
    }
    CErrorList* logged(const std::string& line)
    {
        log.push_back(line);
        if (!failEvent.empty() && line.rfind(failEvent, 0) == 0)
            return ZEK_ERROR("Window event failed.");
        return nullptr;
    }

    static CObject* create() { return new CRecordingWindow(); }
    static void registerClass(CClassInfo* info)
    {
        CWindowRenderer::registerClass(info);
        info->setAttrHandler("x", &attrHandler<CRecordingWindow, &CRecordingWindow::onX>);
        info->setAttrHandler("y", &attrHandler<CRecordingWindow, &CRecordingWindow::onY>);
        info->setEventHandler("constrain-window", &eventHandler<CRecordingWindow, &CRecordingWindow::onConstrain>);
        info->setEventHandlerWithArgs("update-window-scale",
                                      &eventHandlerWithArgs<CRecordingWindow, &CRecordingWindow::onUpdateScale>);
    }

    std::vector<std::string> log;
    std::string failEvent;
    std::function<std::string()> note; // appended to "update-window-scale" lines
};

// A view that logs "<name> <event>" for the mouse events it hears, with " x=<x>" for
// events that carry an argument map; a line that begins with failOn fails.
class CMouseLogView : public CView
{
public:
    CErrorList* note(const char* event, CVariantMap* arguments = nullptr)
    {
        std::string line = utf8(getName()) + " " + event;
        if (arguments)
            line += " x=" + std::to_string(arguments->getInt("x"));
        log().push_back(line);
        if (!failOn().empty() && line.rfind(failOn(), 0) == 0)
            return ZEK_ERROR("Logged event failed.");
        return nullptr;
    }
    CErrorList* onMouseEnter() override { return note("mouse-enter"); }
    CErrorList* onMouseExit() override { return note("mouse-exit"); }
    CErrorList* onMouseCancel() override { return note("mouse-cancel"); }
    CErrorList* onMousePress(CVariantMap& arguments) override { return note("mouse-press", &arguments); }
    CErrorList* onMouseRelease(CVariantMap& arguments) override { return note("mouse-release", &arguments); }
    CErrorList* onMouseMove(CVariantMap& arguments) override { return note("mouse-move", &arguments); }
    CErrorList* onMouseWheel(CVariantMap& arguments) override { return note("mouse-wheel", &arguments); }

    static std::vector<std::string>& log()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Lines beginning with this text fail after they are logged.
    static std::string& failOn()
    {
        static std::string prefix;
        return prefix;
    }
    static CObject* create() { return new CMouseLogView(); }
};

// The selector's base on its own ("test:selector"): markup never makes one.
class CTestSelector final : public CSelector
{
public:
    static CObject* create() { return new CTestSelector(); }
};

inline void registerWindowControlTestClasses()
{
    registerControlTestClasses();
    registerEventTestClasses();
    registerClassTableOnce(coreSharedAttributeClassTable());
    registerClassTableOnce(uiParamClassTable());
    static const CClassTableEntry table[] = {
        {"test:selector", CTestSelector::create, CSelector::registerClass},
        {"test:recording-window", CRecordingWindow::create, CRecordingWindow::registerClass},
        {"test:mouse-log-view", CMouseLogView::create, CView::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// The selectors' run-time templates as the product's markup names them in a selector's
// attributes: a button (a plain view), the run-event parameters and their "param", and
// the view command.
inline const char* const kSelectorTemplatesXml =
    "<ui><template name='sel-button' class='ui:view'/>"
    "<template name='sel-params' class='test:plain'/>"
    "<template name='sel-param' class='test:plain'/>"
    "<template name='sel-command' class='ui:view-command'/></ui>";

// The controls' window with "ui.window" a recording window, stores in a temp folder and
// the selector templates loaded into "ui".
class WindowControlsTest : public ControlsWindowTest
{
protected:
    void SetUp() override
    {
        registerWindowControlTestClasses();
        CMouseLogView::log().clear();
        CMouseLogView::failOn().clear();
        registry = new CObjectListenerRegistry();
        root = CObject::create();
        root->initAsRoot(registry);
        ui = add(root, "ui", "test:bridge");
        add(ui, "window-shared-data", "test:window-shared-data");
        add(ui, "palette", "test:palette");
        window = static_cast<CRecordingWindow*>(add(ui, "window", "test:recording-window"));
        renderer = window;
        documents.embed("SelectorTemplates.xml", compileXml(kSelectorTemplatesXml));
        ASSERT_EQ(takeMessage(ui->loadXMLData("SelectorTemplates.xml", false)), "");
    }
    void TearDown() override
    {
        loop.pumpUntilIdle();
        CObject::destroy(root);
        root = nullptr;
    }

    // A child of class T made as markup makes it (attributes queued, the three passes).
    template <class T>
    T* make(CObject* owner, const char* tag, const char* name, ViewAttributes attributes, std::string* error = nullptr)
    {
        CVariantMap early;
        for (const auto& [key, value] : attributes)
            early.get(key)->value.setFromCString(value);
        T* made = nullptr;
        const std::string message = takeMessage(owner->createChild(made, tag, name, false, nullptr, &early));
        if (error)
            *error = message;
        else
            EXPECT_EQ(message, "") << name;
        return made;
    }
    // A shared attribute "ui.<name>" in the local store, its own attribute "value".
    CSharedAttribute* setting(const char* name, const char* defaultValue)
    {
        return make<CSharedAttribute>(ui, "core:shared-attribute", name,
                                      {{"storage-type", "local"}, {"attribute", "value"},
                                       {"data-name", name}, {"def-value", defaultValue}});
    }
    // Stores a text and lets the notification come back to the bound attributes.
    void store(CSharedAttribute* shared, const char* text)
    {
        ASSERT_EQ(takeMessage(shared->storeValue(CString(text))), "");
        loop.pumpUntilIdle();
    }

    CManualClockRunLoop loop; // before the tree: the bridge records the current loop
    CAppDataTestFolders folders;
    CTestDocuments documents;
    CRecordingWindow* window = nullptr;
};

} // namespace zek::test
