// One frame of the product's main window in which every view repaints, in process: the
// editor ("UserInterface.xml") beside a real instance, on the headless window system with
// the run loop's manual clock (support/ProductEditorRig.h, as the main window's tests
// open it). Before each measured frame the root view and every view below it are
// invalidated, so every sector drops its cached picture and every view draws again; the
// frame is then one tick of the editor's timers and the system's display pass. Beside it,
// the same frame with nothing invalidated as the run's own reference. Wall time: the
// painting runs on the framework's render workers.
//
// Its own program (main below): it starts the framework as the module does, with the
// shared document under the name the start-up loads, which zek_bench's other benchmarks
// keep under another name on purpose.
#include "Audio/CAudioStaticInit.h"
#include "Core/CStaticInit.h"
#include "UI/CUIStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "UI/Views/CView.h"
#include "support/ProductEditorRig.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace zek;
using namespace zek::test;

// The editor open and settled at scale 1, made in main once the framework has started.
std::unique_ptr<CProductEditorRig> gEditor;

bool editorOpen(benchmark::State& state)
{
    if (!gEditor || !gEditor->mainWindow || !gEditor->mainWindow->rootView()) {
        state.SkipWithError("the editor did not open");
        return false;
    }
    return true;
}

// One tick of the timers, then what the system draws.
void frame(CProductEditorRig& editor)
{
    editor.loop.advance(kEditorTick);
    editor.loop.pumpUntilIdle();
    editor.windows.display();
}

void BM_MainWindowFullRepaintFrame(benchmark::State& state)
{
    if (!editorOpen(state))
        return;
    CProductEditorRig& editor = *gEditor;
    CView* rootView = editor.mainWindow->rootView();
    const uint32_t paintsBefore = editor.mainWindow->paintCount();
    for (auto _ : state) {
        rootView->invalidateArea();
        rootView->invalidateChilds();
        frame(editor);
    }
    if (static_cast<int64_t>(editor.mainWindow->paintCount() - paintsBefore) < state.iterations())
        state.SkipWithError("a frame painted nothing");
    // What the last frame drew: views drawn, counted once per sector they meet, and the
    // pixels of their clipped draw layers.
    const CSectorMap& map = *editor.mainWindow->sectorMap();
    state.counters["views"] = double(map.viewWork);
    state.counters["pixels"] = double(map.pixelWork - uint64_t(map.viewWork) * 400);
}
BENCHMARK(BM_MainWindowFullRepaintFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainWindowUnchangedFrame(benchmark::State& state)
{
    if (!editorOpen(state))
        return;
    CProductEditorRig& editor = *gEditor;
    for (auto _ : state)
        frame(editor);
}
BENCHMARK(BM_MainWindowUnchangedFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The main window at scale 1, settled; null when it does not open.
std::unique_ptr<CProductEditorRig> openEditor()
{
    auto editor = std::make_unique<CProductEditorRig>();
    if (!editor->startEffect()) {
        std::fprintf(stderr, "the instance did not initialise\n");
        return nullptr;
    }
    const std::string error = editor->loadEditor(1.0);
    if (!error.empty() || !editor->mainWindow) {
        std::fprintf(stderr, "the editor did not load: %s\n", error.c_str());
        return nullptr;
    }
    editor->settle();
    return editor;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    zek::CGraphicsStaticInit::install();
    zek::CUIStaticInit::install();
    zek::CAudioStaticInit::install();
    zek::staticInitialise();
    gEditor = openEditor();
    benchmark::RunSpecifiedBenchmarks();
    gEditor.reset();
    benchmark::Shutdown();
    zek::staticFinalise();
    return 0;
}
