#pragma once
// The window renderer's input on the headless window system: a main window 300 x 200
// whose views ("test:input-view") log every input, hover and focus event they get, an
// optional popup window overlapping it, and helpers that raise mouse and key events on
// a renderer as its content view would.
//
// Main window (window pixels, scale 1):
//   main   0..300 x 0..200, the root view
//   bar    0..300 x 0..20
//   panel  20..290 x 50..185 (hint "Panel hint")
//   child  150..280 x 130..180, inside panel
// Popup (when opened): 100 x 60 points at screen (100, 100) with an inner border of 5,
// its view "item" filling the inside, opened by "ui.main.bar".

#include "RendererTestSupport.h"

#include "UI/CAppFocus.h"
#include "UI/Window/CWindowSharedData.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zek::test {

inline constexpr const char* kInputViewEvents[] = {
    "mouse-enter",   "mouse-exit",       "mouse-top-exit",     "mouse-exit-top",        "mouse-enter-top",
    "mouse-press",   "mouse-press-r",    "mouse-release",      "mouse-release-r",       "mouse-cancel",
    "mouse-cancel-r", "mouse-move",      "mouse-wheel",        "mouse-xbutton-press",   "mouse-xbutton-release",
    "key-press",     "key-release",      "focus",              "blur",                  "auto-click",
    "drop-files",    "close-window",     "take-screenshot",
};

// One event a view got: "view:event" (the view's name) and its arguments.
struct CViewEvent
{
    std::string what;
    CVariantMap arguments;
};

// "text-view" "yes": answers isTextView. "key-role" "list" or "text": the keys it uses
// (none by default). hook runs after an event is logged; its error is the handler's.
class CInputView : public CPaintView
{
public:
    CErrorList* init() override
    {
        if (CErrorList* error = CPaintView::init())
            return error;
        textView = getAttrString("text-view") == "yes";
        const CString& role = getAttrString("key-role");
        setKeyRole(role == "list"   ? keycode::CKeyRole::List
                   : role == "text" ? keycode::CKeyRole::TextEdit
                                    : keycode::CKeyRole::None);
        return nullptr;
    }
    bool isTextView() const override { return textView; }

    bool textView = false;
    std::function<CErrorList*(const std::string& event)> hook;

    static std::vector<CViewEvent>& log()
    {
        static std::vector<CViewEvent> events;
        return events;
    }
    static CObject* create() { return new CInputView(); }
    static void registerClass(CClassInfo* info)
    {
        CView::registerClass(info);
        registerAll(info, std::make_index_sequence<std::size(kInputViewEvents)>());
    }

private:
    template <size_t I>
    static CErrorList* record(CObject* object, CVariantMap& arguments)
    {
        auto* view = static_cast<CInputView*>(object);
        log().push_back({utf8(object->getName()) + ":" + kInputViewEvents[I], arguments});
        return view->hook ? view->hook(kInputViewEvents[I]) : nullptr;
    }
    template <size_t... I>
    static void registerAll(CClassInfo* info, std::index_sequence<I...>)
    {
        (info->setEventHandlerWithArgs(kInputViewEvents[I], &record<I>), ...);
    }
};

inline void registerInputTestClasses()
{
    registerRendererTestClasses();
    static const CClassTableEntry table[] = {
        {"test:input-view", CInputView::create, CInputView::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

inline constexpr const char* kInputRoot = "width=\"300\" height=\"200\"";
// Attributes of each view are inserted at its "%name%" mark by openScene.
inline constexpr const char* kInputViews =
    "<test:input-view name=\"bar\" placement=\"top\" width=\"100%\" height=\"20\" %bar%/>"
    "<test:input-view name=\"panel\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l20 t30 r10 b15\" hint=\"Panel hint\" %panel%>"
    "<test:input-view name=\"child\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l130 t80 r10 b5\" %child%/>"
    "</test:input-view>";

class InputWindowTest : public RendererWindowTest
{
protected:
    void SetUp() override
    {
        registerInputTestClasses();
        RendererWindowTest::SetUp();
        CAppFocus::global().set(nullptr);
        CInputView::log().clear();
    }
    void TearDown() override
    {
        CAppFocus::global().set(nullptr);
        CInputView::log().clear();
        RendererWindowTest::TearDown();
    }

    // Opens the main window; extra attributes per view ("main", "bar", "panel", "child")
    // and children of the renderer.
    void openScene(const std::map<std::string, std::string>& attributes = {}, const std::string& rendererChildren = "")
    {
        std::string views = kInputViews;
        for (const char* name : {"bar", "panel", "child"}) {
            const std::string mark = std::string("%") + name + "%";
            const auto found = attributes.find(name);
            views.replace(views.find(mark), mark.size(), found == attributes.end() ? "" : found->second);
        }
        const auto rootExtra = attributes.find("main");
        const std::string rootAttributes =
            std::string(kInputRoot) + " " + (rootExtra == attributes.end() ? "" : rootExtra->second);
        ASSERT_EQ(open(rootAttributes, views, rendererChildren, "test:input-view"), "");
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->isWindowOpen);
        shared = renderer->sharedData();
        ASSERT_NE(shared, nullptr);
        // The main window opens centred on the screen; the cases place the popup and the
        // pointer in screen points next to a main window at the screen's top left.
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("x"), 0.0, true)), "");
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("y"), 25.0, true)), "");
        origin = renderer->getActualPos();
        // What the views raised while they were made is not input.
        CInputView::log().clear();
    }

    // The popup window over the main window; extra attributes of its root view and item.
    void openPopup(const std::string& rootAttributes = "", const std::string& itemAttributes = "")
    {
        ASSERT_EQ(load("<template name=\"test:position-timer\" class=\"test:plain\"/>"
                       "<test:input-view name=\"popup\" is-root-view=\"true\" is-popup-window=\"true\" "
                       "opener=\"ui.main.bar\" window-alignment=\"bottom\" window-x=\"100\" window-y=\"100\" "
                       "width=\"100\" height=\"60\" inner-border=\"l5 t5 r5 b5\" " +
                       rootAttributes +
                       "><ui:window-renderer name=\"window-renderer\" timer-tag=\"test:position-timer\">"
                       "<ui:update-timer name=\"render-timer\"/>"
                       "<ui:interval-timer name=\"update-actual-pos-timer\" interval=\"1\"/>"
                       "<ui:update-timer name=\"deactivate-timer\"/>"
                       "</ui:window-renderer>"
                       "<test:input-view name=\"item\" placement=\"full\" width=\"100%\" height=\"100%\" " +
                       itemAttributes + "/></test:input-view>"),
                  "");
        popup = dynamic_cast<CWindowRenderer*>(ui->findObject(CString("ui.popup.window-renderer")));
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(shared->getPopupWindow(), popup);
    }

    CInputView* view(const char* path) { return dynamic_cast<CInputView*>(ui->findObject(CString(path))); }

    // The pointer at a point of the main window (window pixels = points here).
    void pointAt(double x, double y)
    {
        shared->hidInfo.pointerX = origin.x + x;
        shared->hidInfo.pointerY = origin.y + y;
    }
    // The pointer at a screen point.
    void pointAtScreen(double x, double y)
    {
        shared->hidInfo.pointerX = x;
        shared->hidInfo.pointerY = y;
    }
    // The name of a view, "" for none.
    static std::string nameOf(CObject* view) { return view ? utf8(view->getName()) : ""; }

    // Mouse event arguments at a point of the main window.
    CVariantMap mouseAt(double x, double y)
    {
        CVariantMap arguments;
        arguments.get("x")->value.setDouble(origin.x + x);
        arguments.get("y")->value.setDouble(origin.y + y);
        return arguments;
    }
    static CVariantMap& with(CVariantMap& arguments, const char* name, int32_t value)
    {
        arguments.get(name)->value.setInt(value);
        return arguments;
    }
    // "mouse-button" on a renderer (the main one by default); the error text.
    std::string button(double x, double y, int32_t code, bool down, CWindowRenderer* to = nullptr,
                       std::initializer_list<std::pair<const char*, int32_t>> extra = {})
    {
        CVariantMap arguments = mouseAt(x, y);
        with(arguments, "button", code);
        with(arguments, "is-button-down", down ? 1 : 0);
        for (const auto& [name, value] : extra)
            with(arguments, name, value);
        return takeMessage((to ? to : renderer)->runEvent(CString("mouse-button"), arguments));
    }
    std::string press(double x, double y, int32_t code = 76) { return button(x, y, code, true); }
    std::string release(double x, double y, int32_t code = 76) { return button(x, y, code, false); }
    std::string move(double x, double y, int32_t delta = 0)
    {
        CVariantMap arguments = mouseAt(x, y);
        if (delta != 0)
            with(arguments, "delta", delta);
        return takeMessage(renderer->runEvent(CString(delta != 0 ? "mouse-wheel" : "mouse-move"), arguments));
    }

    // The events logged since the last call, as "view:event" (only those whose event is
    // in the filter when one is given).
    std::vector<std::string> takeEvents(std::initializer_list<const char*> filter = {})
    {
        std::vector<std::string> out;
        for (const CViewEvent& e : CInputView::log()) {
            bool keep = filter.size() == 0;
            for (const char* f : filter)
                keep = keep || e.what.substr(e.what.find(':') + 1) == f;
            if (keep)
                out.push_back(e.what);
        }
        CInputView::log().clear();
        return out;
    }
    // The last logged event of that "view:event", or null.
    CViewEvent* lastEvent(const std::string& what)
    {
        std::vector<CViewEvent>& log = CInputView::log();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->what == what)
                return &*it;
        return nullptr;
    }

    // An integer argument of the last such event; -1000 without the event, -999 without
    // the argument.
    int32_t lastEventInt(const std::string& what, const char* name)
    {
        CViewEvent* event = lastEvent(what);
        return event ? event->arguments.getInt(name, -999) : -1000;
    }
    double lastEventDouble(const std::string& what, const char* name)
    {
        CViewEvent* event = lastEvent(what);
        return event ? event->arguments.getDouble(name, -999.0) : -1000.0;
    }

    CWindowSharedData* shared = nullptr;
    CWindowRenderer* popup = nullptr;
    CPointD origin;
};

} // namespace zek::test
