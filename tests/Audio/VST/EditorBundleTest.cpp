// The editor view through the built bundle and the fake host: createView by name, the
// answers of a detached view, attaching to a headless host view with the host's run loop,
// painting, removing and attaching again, a second attach, parents the plug-in cannot
// use, two instances with editors open, an instance released with its editor open, and
// the frame's run loop carrying what the host is told while the editor is open.

#include "Platform/HeadlessHostView.h"
#include "support/vst3/BundleFixture.h"
#include "support/vst3/PlugFrame.h"

#include <travesty/view.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {
namespace {

using ViewPtr = vst3host::CV3Ptr<v3_plugin_view>;
using ScalePtr = vst3host::CV3Ptr<v3_plugin_view_content_scale>;

constexpr const char* kHeadless = "ZekHeadlessParent";

// What a host has around one editor view: the frame with its run loop and the parent.
struct CEditorWindow
{
    ViewPtr view;
    vst3host::CHostRef<CFakePlugFrame> frame;
    ZekHeadlessParent parent{};

    v3_result attach(const char* type = kHeadless) { return attachTo(&parent, type); }
    v3_result attachTo(void* handle, const char* type) { return view->attached(view.get(), handle, type); }
    v3_result remove() { return view->removed(view.get()); }
    v3_view_rect size()
    {
        v3_view_rect rect{-1, -1, -1, -1};
        EXPECT_EQ(view->get_size(view.get(), &rect), V3_OK);
        return rect;
    }
    // The host's loop runs its timers a few times, then the view is shown.
    void pumpAndShow()
    {
        for (int i = 0; i < 3; ++i)
            frame->runTimers();
        ASSERT_NE(parent.display, nullptr);
        parent.display(&parent);
    }
    // Pixels of the parent's view whose alpha is not 255: not drawn by the editor (-1
    // without a surface).
    int64_t undrawnPixels() const
    {
        if (!parent.pixels)
            return -1;
        int64_t count = 0;
        for (int32_t y = 0; y < parent.pixelHeight; ++y)
            for (int32_t x = 0; x < parent.pixelWidth; ++x)
                count += parent.pixels[std::size_t(y) * std::size_t(parent.stride) + std::size_t(x) * 4 + 3] != 255;
        return count;
    }
    // The host lets go of the view: no frame any more, then its reference.
    void release()
    {
        if (view)
            view->set_frame(view.get(), nullptr);
        view.reset();
    }
};

class EditorBundle : public BundleTest
{
protected:
    ViewPtr createView(vst3host::CPluginInstance& effect, const char* name)
    {
        const vst3host::CV3Ptr<v3_edit_controller>& controller = effect.controller();
        return ViewPtr::adopt(controller->create_view(controller.get(), name));
    }
    // A view of the instance in a window whose frame offers the host's run loop (or not).
    CEditorWindow window(vst3host::CPluginInstance& effect, bool offerRunLoop = true)
    {
        CEditorWindow w;
        w.view = createView(effect, "editor");
        w.frame = host.make<CFakePlugFrame>(offerRunLoop);
        w.parent.structSize = sizeof(ZekHeadlessParent);
        w.parent.x = 100.0;
        w.parent.y = 80.0;
        w.parent.backingScale = 1.0;
        EXPECT_TRUE(w.view);
        if (w.view) {
            EXPECT_EQ(w.view->set_frame(w.view.get(), reinterpret_cast<v3_plugin_frame**>(w.frame->frame())), V3_OK);
        }
        return w;
    }
};

TEST_F(EditorBundle, GivesTheViewOnlyForTheNameEditor)
{
    ASSERT_TRUE(loadInstance());
    const char* refused[] = {nullptr, "", "Editor", "EDITOR", "editor ", "editor2", "edito", "view"};
    for (const char* name : refused) {
        SCOPED_TRACE(name ? name : "null");
        EXPECT_FALSE(createView(*instance, name));
    }
    ViewPtr view = createView(*instance, "editor");
    ASSERT_TRUE(view);
    // The wrapper's size: the main window's, the defaults of "main-window-size", at scale 1.
    v3_view_rect rect{-1, -1, -1, -1};
    EXPECT_EQ(view->get_size(view.get(), &rect), V3_OK);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 624);
    EXPECT_EQ(rect.bottom, 163);
}

TEST_F(EditorBundle, ADetachedViewAnswersWithoutAWindow)
{
    ASSERT_TRUE(loadInstance());
    ViewPtr view = createView(*instance, "editor");
    ASSERT_TRUE(view);
    struct TypeCase
    {
        const char* type;
        v3_result expected;
    };
    // The headless window system puts views into its own host views; an X11 window gets
    // the X11 back-end (whether a display answers is attach's business).
    const TypeCase types[] = {
        {kHeadless,          V3_TRUE},
        {"X11EmbedWindowID", V3_TRUE},
        {"NSView",           V3_FALSE},
        {"HWND",             V3_FALSE},
        {"zekheadlessparent", V3_FALSE},
        {nullptr,            V3_FALSE},
    };
    for (const TypeCase& c : types) {
        SCOPED_TRACE(c.type ? c.type : "null");
        EXPECT_EQ(view->is_platform_type_supported(view.get(), c.type), c.expected);
    }
    EXPECT_EQ(view->on_wheel(view.get(), 0.0f), V3_OK);
    EXPECT_EQ(view->on_wheel(view.get(), -1.0f), V3_OK);
    EXPECT_EQ(view->on_key_down(view.get(), 'a', 0, 0), V3_FALSE);
    EXPECT_EQ(view->on_key_up(view.get(), 'a', 0, 0), V3_FALSE);
    EXPECT_EQ(view->on_focus(view.get(), 1), V3_FALSE);
    // The product keeps its size: no resizing, no minimum.
    EXPECT_EQ(view->can_resize(view.get()), V3_FALSE);
    v3_view_rect rect{10, 20, 30, 40};
    EXPECT_EQ(view->check_size_constraint(view.get(), &rect), V3_FALSE);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right, 30);
    EXPECT_EQ(rect.bottom, 40);
    EXPECT_EQ(view->check_size_constraint(view.get(), nullptr), V3_INVALID_ARG);
    EXPECT_EQ(view->on_size(view.get(), nullptr), V3_INVALID_ARG);

    ScalePtr scale = view.query<v3_plugin_view_content_scale>(v3_plugin_view_content_scale_iid);
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->set_content_scale_factor(scale.get(), 2.0f), V3_FALSE);
    EXPECT_EQ(view->get_size(view.get(), &rect), V3_OK);
    EXPECT_EQ(rect.right, 624);
    EXPECT_EQ(rect.bottom, 163);
}

TEST_F(EditorBundle, OpensTheMainWindowInTheHostsViewAndPaintsIt)
{
    ASSERT_TRUE(loadInstance());
    CEditorWindow w = window(*instance);
    ASSERT_EQ(w.attach(), V3_OK);
    ASSERT_NE(w.parent.view, nullptr);
    // The editor's timers and its posts run on the host's loop.
    EXPECT_GE(w.frame->timerCount(), 2u);
    ASSERT_NO_FATAL_FAILURE(w.pumpAndShow());
    // The main window fills the size the host was given.
    const v3_view_rect given = w.size();
    EXPECT_EQ(w.parent.pixelWidth, 624);
    EXPECT_EQ(w.parent.pixelHeight, 163);
    EXPECT_EQ(w.parent.pixelWidth, given.right - given.left);
    EXPECT_EQ(w.parent.pixelHeight, given.bottom - given.top);
    EXPECT_EQ(w.undrawnPixels(), 0);

    // A second attach is refused and keeps the first tree and its view.
    void* first = w.parent.view;
    ZekHeadlessParent other{};
    other.structSize = sizeof other;
    EXPECT_EQ(w.attachTo(&other, kHeadless), V3_FALSE);
    EXPECT_EQ(w.parent.view, first);
    EXPECT_EQ(other.view, nullptr);

    // Removed: the view leaves the host's view and every timer goes from the host's loop.
    EXPECT_EQ(w.remove(), V3_OK);
    EXPECT_EQ(w.parent.view, nullptr);
    EXPECT_EQ(w.parent.display, nullptr);
    EXPECT_EQ(w.frame->timerCount(), 0u);
    EXPECT_EQ(w.view->on_wheel(w.view.get(), 1.0f), V3_OK);

    // Attached again, a fresh tree paints again, at another place of the screen.
    w.parent.x = 0.0;
    w.parent.y = 0.0;
    ASSERT_EQ(w.attach(), V3_OK);
    ASSERT_NO_FATAL_FAILURE(w.pumpAndShow());
    EXPECT_EQ(w.undrawnPixels(), 0);
    EXPECT_EQ(w.view->on_wheel(w.view.get(), -2.5f), V3_OK);
    EXPECT_EQ(w.remove(), V3_OK);
    w.release();
}

TEST_F(EditorBundle, RefusesParentsItCannotUse)
{
    ASSERT_TRUE(loadInstance());
    CEditorWindow w = window(*instance);
    // An X11 window id naming no window (or with no display at all) and a frame that
    // refuses descriptors, a null parent, a record of another size.
    void* const windowId = reinterpret_cast<void*>(uintptr_t(0x3a00007));
    EXPECT_EQ(w.attachTo(windowId, "X11EmbedWindowID"), V3_FALSE);
    EXPECT_EQ(w.attachTo(nullptr, kHeadless), V3_FALSE);
    EXPECT_EQ(w.attachTo(&w.parent, nullptr), V3_FALSE);
    w.parent.structSize = sizeof(ZekHeadlessParent) - 8;
    EXPECT_EQ(w.attach(), V3_FALSE);
    EXPECT_EQ(w.parent.view, nullptr);
    EXPECT_EQ(w.frame->timerCount(), 0u);
    // Nothing stayed behind: a good parent works after them.
    w.parent.structSize = sizeof(ZekHeadlessParent);
    ASSERT_EQ(w.attach(), V3_OK);
    ASSERT_NO_FATAL_FAILURE(w.pumpAndShow());
    EXPECT_EQ(w.undrawnPixels(), 0);
    EXPECT_EQ(w.remove(), V3_OK);
    w.release();

    // A frame without the host's run loop leaves the editor nothing to run on.
    CEditorWindow loopless = window(*instance, false);
    EXPECT_EQ(loopless.attach(), V3_FALSE);
    EXPECT_EQ(loopless.parent.view, nullptr);
    loopless.release();
}

TEST_F(EditorBundle, TwoInstancesHaveTheirEditorsOpenAtOnce)
{
    ASSERT_TRUE(loadInstance());
    CInitializedInstance second = host.createEffect(*module);
    ASSERT_TRUE(second);
    CEditorWindow a = window(*instance);
    CEditorWindow b = window(*second);
    ASSERT_EQ(a.attach(), V3_OK);
    ASSERT_EQ(b.attach(), V3_OK);
    ASSERT_NO_FATAL_FAILURE(a.pumpAndShow());
    ASSERT_NO_FATAL_FAILURE(b.pumpAndShow());
    EXPECT_EQ(a.undrawnPixels(), 0);
    EXPECT_EQ(b.undrawnPixels(), 0);
    // Closing one leaves the other running.
    EXPECT_EQ(a.remove(), V3_OK);
    ASSERT_NO_FATAL_FAILURE(b.pumpAndShow());
    EXPECT_EQ(b.undrawnPixels(), 0);
    EXPECT_EQ(b.remove(), V3_OK);
    a.release();
    b.release();
    second.reset();
}

TEST_F(EditorBundle, AnInstanceReleasedWithItsEditorOpenGoesWithTheView)
{
    ASSERT_TRUE(loadInstance());
    CEditorWindow w = window(*instance);
    ASSERT_EQ(w.attach(), V3_OK);
    ASSERT_NO_FATAL_FAILURE(w.pumpAndShow());
    // The host lets go of the instance first: the view keeps it alive and still runs.
    instance.reset();
    ASSERT_NO_FATAL_FAILURE(w.pumpAndShow());
    EXPECT_EQ(w.undrawnPixels(), 0);
    // Then of the view without removing it: the view takes its tree, its timers and the
    // instance with it.
    w.view.reset();
    EXPECT_EQ(w.parent.view, nullptr);
    EXPECT_EQ(w.frame->timerCount(), 0u);
}

// A host whose handler offers no run loop: while the editor is open, what a host call
// changes is told from the loop of the editor's frame, after the call; once the editor
// has left, the host offers no loop at all and the plug-in's own thread tells it, after
// the call (never inside it); a handler that offers a loop late (as Ardour's does once
// an editor was made) is asked again and carries it.
TEST_F(EditorBundle, AnOpenEditorsFrameLoopCarriesWhatTheHostIsTold)
{
    ASSERT_TRUE(loadInstance());
    const vst3host::CV3Ptr<v3_edit_controller>& controller = instance->controller();
    auto handler = host.make<CRecordingComponentHandler>(true);
    handler->hostCall([&] { controller->set_component_handler(controller.get(), handler->handler()); });
    auto chooseProgram = [&](double value) {
        handler->hostCall([&] { EXPECT_EQ(controller->set_parameter_normalised(controller.get(), 999, value), V3_OK); });
    };
    CEditorWindow w = window(*instance);
    handler->hostCall([&] { ASSERT_EQ(w.attach(), V3_OK); });
    const size_t editorTimers = w.frame->timerCount();
    ASSERT_NO_FATAL_FAILURE(w.pumpAndShow());
    handler->clear();

    chooseProgram(1.0);
    EXPECT_EQ(handler->calls(), std::vector<std::string>{});
    w.frame->runTimers();
    EXPECT_EQ(handler->calls(), std::vector<std::string>{"restartComponent(4)"});

    handler->hostCall([&] { EXPECT_EQ(w.remove(), V3_OK); });
    EXPECT_EQ(w.frame->timerCount(), 0u) << editorTimers << " timers before, the notifications' among them";
    handler->clear();
    chooseProgram(0.0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (handler->calls().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(handler->calls(), std::vector<std::string>{"restartComponent(4)"});

    auto late = host.make<vst3host::CHostRunLoop>();
    handler->offerRunLoop(late.get());
    handler->clear();
    chooseProgram(1.0);
    late->fireTimers();
    EXPECT_EQ(handler->calls(), std::vector<std::string>{"restartComponent(4)"});
    w.release();
    controller->set_component_handler(controller.get(), nullptr);
    EXPECT_EQ(late->timerCount(), 0u);
}


} // namespace
} // namespace zek::test
