// The editor as a host sees it, through the built bundle and the fake host: opening the
// editor view in a headless host view up to its first painted frame (attach, the host's
// timers, one expose), and one frame of the open main window with nothing moving (the
// host's timers and an expose). Wall time: the painting runs on the bundle's render
// workers. Settings go to a temp folder of the run's own.
#include "BundleBenchHost.h"
#include "Platform/HeadlessHostView.h"
#include "support/vst3/PlugFrame.h"

#include <travesty/view.h>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

using namespace zek;
using namespace zek::test;
using ViewPtr = vst3host::CV3Ptr<v3_plugin_view>;

// The bundle loaded once with one instance.
using CEditorHost = zek::bench::CBundleBenchHost;

CEditorHost& editorHost()
{
    static CEditorHost host;
    return host;
}

// One editor view in a host window: its frame with the host's run loop and the parent.
struct CEditorWindow
{
    explicit CEditorWindow(CEditorHost& h) : frame(h.host.make<CFakePlugFrame>(true))
    {
        const vst3host::CV3Ptr<v3_edit_controller>& controller = h.instance->controller();
        view = ViewPtr::adopt(controller->create_view(controller.get(), "editor"));
        parent.structSize = sizeof parent;
        parent.backingScale = 1.0;
        if (view)
            view->set_frame(view.get(), reinterpret_cast<v3_plugin_frame**>(frame->frame()));
    }
    ~CEditorWindow()
    {
        if (view) {
            if (parent.view)
                view->removed(view.get());
            view->set_frame(view.get(), nullptr);
        }
    }
    bool open() { return view && view->attached(view.get(), &parent, zek::platform::kHeadlessHostViewType) == V3_OK; }
    // The host's loop runs its timers, then the window is exposed.
    bool frameShown()
    {
        frame->runTimers();
        if (!parent.display)
            return false;
        parent.display(&parent);
        return parent.pixels != nullptr;
    }

    vst3host::CHostRef<CFakePlugFrame> frame;
    ViewPtr view;
    ZekHeadlessParent parent{};
};

void BM_EditorOpenToFirstFrame(benchmark::State& state)
{
    CEditorHost& h = editorHost();
    if (!h.instance) {
        state.SkipWithError("the bundle did not load");
        return;
    }
    std::optional<CEditorWindow> window;
    for (auto _ : state) {
        window.emplace(h);
        if (!window->open() || !window->frameShown()) {
            state.SkipWithError("the editor did not open");
            return;
        }
        benchmark::DoNotOptimize(window->parent.pixels);
        // Closing is not part of opening.
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditorOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EditorIdleFrame(benchmark::State& state)
{
    CEditorHost& h = editorHost();
    if (!h.instance) {
        state.SkipWithError("the bundle did not load");
        return;
    }
    CEditorWindow window(h);
    // Settled: the first frames paint everything, later ones only what changed.
    if (!window.open() || !window.frameShown() || !window.frameShown() || !window.frameShown()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) {
        window.frameShown();
        benchmark::DoNotOptimize(window.parent.pixels);
    }
}
BENCHMARK(BM_EditorIdleFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
