#pragma once
// CProductEditorRig: the product's editor ("UserInterface.xml", as the build compiles it)
// loaded into an editor root beside a real instance of the plug-in in process, as the
// editor view loads it, with its main window open on the headless window system; the run
// loop's manual clock drives the timers and the settings live in a temp folder. Shared by
// the main window's tests (UI/Window/EditorWindowsTestSupport.h) and the main window's
// benchmark (bench/editor).
//
// Needs a program started as the module starts it (the shared tree with the embedded
// image sets and fonts) whose resource table holds "UserInterface.xml" and its colour
// defaults.

#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Core/CAppData.h"
#include "Core/CObject.h"
#include "Core/CObjectListenerRegistry.h"
#include "Core/CVariant.h"
#include "Platform/HeadlessWindowSystem.h"
#include "Platform/Preferences.h"
#include "UI/Window/CNativeWindow.h"
#include "UI/Window/CWindowContentView.h"
#include "UI/Window/CWindowRenderer.h"
#include "support/AudioWrapperVST3Instance.h"
#include "support/CAppDataTestSupport.h"
#include "support/ManualClockRunLoop.h"
#include "support/TempFolder.h"
#include "support/TestText.h"
#include "support/vst3/ComponentHandler.h"
#include "tools/vst3host/HostApplication.h"

#include <set>
#include <string>

namespace zek::test {

// 40 ticks a second, in nanoseconds.
inline constexpr uint64_t kEditorTick = 25'000'000;

// The settings in a temp folder while the object lives (the stores made fresh).
class CEditorTempSettings
{
public:
    CEditorTempSettings()
    {
        platform::setUserPreferencesRootOverride(mTemp.file("prefs/").c_str());
        CAppDataTestFolders::resetGlobalStores();
    }
    ~CEditorTempSettings()
    {
        CAppDataTestFolders::resetGlobalStores();
        platform::setUserPreferencesRootOverride(nullptr);
    }
    CEditorTempSettings(const CEditorTempSettings&) = delete;
    CEditorTempSettings& operator=(const CEditorTempSettings&) = delete;

private:
    CTempFolder mTemp;
};

class CProductEditorRig
{
public:
    CProductEditorRig() = default;
    ~CProductEditorRig()
    {
        closeEditor();
        effect->setComponentHandler(nullptr);
    }
    CProductEditorRig(const CProductEditorRig&) = delete;
    CProductEditorRig& operator=(const CProductEditorRig&) = delete;

    // The instance initialised by the host with the recording handler; false on failure.
    bool startEffect()
    {
        if (effect->initialize(reinterpret_cast<Steinberg::FUnknown*>(application->context())) !=
            Steinberg::kResultOk)
            return false;
        effect->setComponentHandler(reinterpret_cast<Steinberg::Vst::IComponentHandler*>(host->handler()));
        return true;
    }

    void closeEditor()
    {
        if (root)
            CObject::destroy(root);
        root = nullptr;
        mainWindow = nullptr;
    }

    // A fresh editor root at the scale with "UserInterface.xml" loaded, mainWindow its
    // main window's renderer (null when the markup has none); the load's errors as text.
    // With a host view (a ZekHeadlessParent, Platform/HeadlessHostView.h) the main window
    // opens inside it, as a host embeds the editor.
    std::string loadEditor(double scale, void* hostView = nullptr)
    {
        closeEditor();
        root = CObject::create();
        root->initAsRoot(new CObjectListenerRegistry());
        root->attributes().get("BaseConnectorRootPtr")->value.setPointer(effect->root());
        root->attributes().get("VisualScale")->value.setDouble(scale);
        if (hostView)
            root->attributes().get("ParentWindow")->value.setPointer(hostView);
        std::string error = takeMessage(root->loadXMLData(CString("UserInterface.xml"), true));
        mainWindow = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
        return error;
    }

    // Timers for a while, each tick followed by what the system draws: a window shown
    // since the last tick is drawn whole first, as a window system shows a new window
    // (the headless one leaves that to its caller).
    void settle(int ticks = 8)
    {
        for (int i = 0; i < ticks; ++i) {
            loop.advance(kEditorTick);
            loop.pumpUntilIdle();
            exposeNewWindows();
            windows.display();
        }
    }
    void exposeNewWindows()
    {
        std::set<platform::CPlatformWindow*> shown;
        for (platform::CPlatformWindow* w : windows.windows()) {
            if (!w->isVisible() || !w->contentView())
                continue;
            shown.insert(w);
            if (exposed.count(w))
                continue;
            platform::CHeadlessView& v = platform::CHeadlessWindowSystem::headless(*w->contentView());
            v.setNeedsDisplayInRect(v.bounds());
        }
        exposed = shown; // an address a closed window leaves may come back
    }

    static platform::CPlatformWindow& window(CWindowRenderer& renderer) { return renderer.nativeWindow()->window(); }

    CManualClockRunLoop loop; // before the trees: bridges record the current loop
    CEditorTempSettings settings;
    platform::CHeadlessWindowSystem windows;
    platform::CWindowSystemScope windowScope{windows};
    vst3host::CHostObjectLedger ledger;
    vst3host::CHostRef<vst3host::CHostApplication> application =
        vst3host::makeHostObject<vst3host::CHostApplication>(ledger, "in-process host");
    CEffect effect;
    vst3host::CHostRef<CRecordingComponentHandler> host =
        vst3host::makeHostObject<CRecordingComponentHandler>(ledger, false);
    CObject* root = nullptr;
    CWindowRenderer* mainWindow = nullptr;
    std::set<platform::CPlatformWindow*> exposed; // windows drawn whole once
};

} // namespace zek::test
