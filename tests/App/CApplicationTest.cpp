#include "AppTestSupport.h"

#include "Core/CApplication.h"
#include "Core/CClassInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CStaticInit.h"
#include "UI/CFileDialogManager.h"
#include "UI/CValueListItems.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "Other/CImageSet.h"
#include "fft/Cpu.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>

using namespace zek;
using namespace zek::test;

// ---- after start-up -----------------------------------------------------------------

TEST(ApplicationStartUp, RegistersEveryClassTable)
{
    EXPECT_NE(CApplication::instance(), nullptr);
    // The core's tables, the graphics library's, the user interface's and one handed in
    // by this program.
    for (const char* tag : {"core:attr-doubler", "core:timer", "core:shared-attribute", "imageset", "font",
                            "ui:ui-event-bridge", "test:release-probe"}) {
        SCOPED_TRACE(tag);
        const CClassRegistry::Entry* entry = CClassRegistry::find(tag);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->create, nullptr);
        EXPECT_NE(entry->classInfo, nullptr);
    }
    // The plain CObject's class information holds its event, taking arguments.
    const CClassInfo::EventMap::Node* event =
        CClassInfo::objectClassInfo().eventHandlers().find(CString("release-child-bridged"));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->value.takesArguments, 1);
    EXPECT_EQ(event->value.handlerWithArgs, &CObject::onReleaseChildBridgedEvent);
}

TEST(ApplicationStartUp, FillsTheResourceMap)
{
    const CResource* shared = CResourceMap::global().find("SharedData.xml");
    ASSERT_NE(shared, nullptr);
    EXPECT_GT(shared->size, 0u);
}

TEST(ApplicationStartUp, SharedTreeHoldsTheProjectIdentity)
{
    CObject* shared = CObject::sharedObject();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->root(), shared);
    EXPECT_EQ(shared->listenerRegistry(), nullptr);
    EXPECT_EQ(shared->listenerId(), -1);

    CObject* project = shared->findObject("shared::project");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->initState(), CObject::kStateComplete);
    struct Case { const char* name; const char* value; };
    const Case identity[] = {
        {"app-vendor", "Quenlar"},
        {"app-name", "Brevantis"},
        {"app-version", "1.0.0"},
        {"plugin-uuid", "A59E6C98-2838-4D05-AB50-26A814E625CB"},
        {"plugin-code", "Qbrv"},
    };
    for (const Case& c : identity) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(project->getAttrString(c.name)), c.value);
    }
    EXPECT_TRUE(project->getAttrBool("uniform-latencies"));
    EXPECT_FALSE(project->getAttrBool("use-sidechain"));
}

// Every element of the signal chain's tree names a registered class (an unknown tag
// would be made a plain object and silently do nothing) and is complete.
TEST(ApplicationStartUp, SharedTreeHoldsTheSignalChain)
{
    CObject* audio = CObject::sharedObject()->findObject("shared::audio");
    ASSERT_NE(audio, nullptr);
    int objects = 0;
    auto visit = [&](auto& self, CObject* object) -> void {
        ++objects;
        const std::string tag = utf8(object->typeTag());
        SCOPED_TRACE(utf8(object->getFullName()) + " <" + tag + ">");
        EXPECT_EQ(object->initState(), CObject::kStateComplete);
        if (tag != "core:object" && tag != "content") {
            EXPECT_NE(CClassRegistry::find(object->typeTag()), nullptr);
        }
        for (int i = 0; i < object->childCount(); ++i)
            self(self, object->childAt(i));
    };
    visit(visit, audio);
    EXPECT_GT(objects, 100);
    for (const char* path : {"shared::audio.modMain", "shared::audio.modOutput", "shared::audio.modUpsamplerInterpolator",
                             "shared::audio.modDownsamplerDecimator", "shared::audio.modUpsamplerFilterSteep",
                             "shared::audio.modDownsamplerFilterSteep", "shared::audio.modResamplerFilterSoft",
                             "shared::audio.modMain.modBrevantis.modKoren"}) {
        SCOPED_TRACE(path);
        EXPECT_NE(audio->findObject(path), nullptr);
    }
}

// The embedded image sets and fonts load at start-up into the shared tree, where views
// and text find them by path: each set holds images, each font its regular style (and
// "base" its bold one), read from the bundle's resources, not from files.
TEST(ApplicationStartUp, SharedTreeHoldsTheImageSetsAndFonts)
{
    CObject* shared = CObject::sharedObject();
    const char* const sets[] = {"button", "buttonab", "checkbox", "colorpicker", "csurface", "editbox",
                                "framedecor", "framex1", "framex2", "groupcaption", "knob4", "knoblabels",
                                "popup", "popup2", "scroller", "shadow", "shadowhard", "shadowknob",
                                "statusbar", "texture", "quenlar"};
    for (const char* name : sets) {
        SCOPED_TRACE(name);
        auto* set = dynamic_cast<CImageSetObject*>(shared->findObject(CString("shared::is.") + name));
        ASSERT_NE(set, nullptr);
        ASSERT_NE(set->imageSet(), nullptr);
        EXPECT_GT(set->imageSet()->imageCount(), 0);
    }
    struct Case { const char* name; bool bold; };
    const Case fonts[] = {{"base", true}, {"compact", false}, {"compact-small", false}, {"micro", false},
                          {"micro-sm2", false}, {"small", false}, {"title", false}};
    for (const Case& c : fonts) {
        SCOPED_TRACE(c.name);
        auto* font = dynamic_cast<CFontObject*>(shared->findObject(CString("shared::font.") + c.name));
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->font(CFontObject::kStyleRegular), nullptr);
        EXPECT_EQ(font->font(CFontObject::kStyleBold) != nullptr, c.bold);
    }
    EXPECT_NE(CImageSetObject::findImage(CString("shared::is.knob4"), CString("KnobPointer"), false), nullptr);
}

TEST(ApplicationStartUp, FixesTheProcessorLevel)
{
    // The audio library hands the FFT engine's set-up to the start-up; the level is the
    // one the level rule gives for this processor.
    uint64_t features = 0;
    ASSERT_EQ(cpuDetectFeatures(&features), 1);
    EXPECT_EQ(cpuLevel, cpuLevelRule(features, cpuIsPreferredVendor() != 0).level);
    EXPECT_GT(cpuLevel, 0);
}

TEST(ApplicationStartUp, BuildsTheUserInterfaceObjects)
{
    EXPECT_EQ(utf8(CValueListItems::unavailablePrefix()), "[N/A]");
    EXPECT_EQ(utf8(CValueListItems::separatorItem()), "[IMG=is.button#HR:Action]");
    CFileDialogManager& dialogs = CFileDialogManager::global();
    EXPECT_EQ(utf8(dialogs.blankState().params.folder), ".");
    EXPECT_EQ(dialogs.blankState().params.mode, 0);
    EXPECT_EQ(dialogs.blankState().carrier, nullptr);
    EXPECT_EQ(dialogs.nextRequestNumber(), 1);
    EXPECT_EQ(dialogs.requestCount(), 0);
}

// ---- the shared object and root objects -------------------------------------------------

TEST(Application, SecondSharedObjectIsRefused)
{
    CObject* shared = CObject::sharedObject();
    for (const char* name : {"SharedData.xml", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(takeMessage(CApplication::instance()->initSharedObject(name)), "Shared object already exists.");
        EXPECT_EQ(CObject::sharedObject(), shared);
    }
    EXPECT_NE(shared->findObject("shared::project"), nullptr);
}

TEST(Application, RootObjects)
{
    // An empty name runs the passes only; a name loads the document into the root (the
    // shared document's ten release notes, "project", the image sets "is", the fonts
    // "font", "plugin-instance" and "audio").
    struct Case { const char* name; int children; int state; };
    const Case cases[] = {
        {"", 0, CObject::kStateInitChilds},
        {"SharedData.xml", 15, CObject::kStateComplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* root = nullptr;
        ASSERT_EQ(takeMessage(CApplication::instance()->initRootObject(root, c.name)), "");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->root(), root);
        EXPECT_NE(root->listenerRegistry(), nullptr);
        // The first id of its new registry.
        EXPECT_EQ(root->listenerId(), 0);
        EXPECT_EQ(root->initState(), c.state);
        EXPECT_EQ(root->childCount(), c.children);
        CObject::destroy(root);
    }
}

TEST(Application, RootObjectErrors)
{
    CObject* untouched = reinterpret_cast<CObject*>(0x10);
    CObject* out = untouched;
    // A document that cannot be read: the partial root is destroyed (the leak check
    // sees it), out stays as it was.
    CErrorList* error = CApplication::instance()->initRootObject(out, "Missing.xml");
    ASSERT_NE(error, nullptr);
    EXPECT_GE(error->lineCount(), 2);
    CErrorList::release(error);
    EXPECT_EQ(out, untouched);

    // Before the shared object exists.
    CObject* shared = CObject::sharedObject();
    CObject::setSharedObject(nullptr);
    EXPECT_EQ(takeMessage(CApplication::instance()->initRootObject(out, "")), "No shared object created.");
    CObject::setSharedObject(shared);
    EXPECT_EQ(out, untouched);
}

// ---- unload ----------------------------------------------------------------------------

namespace {

// Unloads the framework with a probe in the shared tree and exits with 0 when the
// application was finalised once, first of all, the shared tree went right after, and
// the record the probe handed to the resampling list was released with the list.
[[noreturn]] void unloadAndCheck()
{
    CObject* probe = nullptr;
    CErrorList* error = CObject::sharedObject()->createChild(probe, "test:release-probe", "probe", false);
    if (error || !probe)
        std::_Exit(2);
    std::vector<std::string> lines;
    {
        CRecordingConsole console;
        staticFinalise();
        lines = console.lines();
    }
    for (const std::string& line : lines)
        std::fprintf(stderr, "unload: %s\n", line.c_str());
    const bool ok = lines.size() >= 3 && lines[0] == "Finalizing application..." &&
                    lines[1] == kReleaseProbeLine && lines[2] == kProbeRecordLine &&
                    std::count(lines.begin(), lines.end(), "Finalizing application...") == 1 &&
                    CApplication::instance() == nullptr;
    std::_Exit(ok ? 0 : 1);
}

} // namespace

TEST(ApplicationUnloadDeathTest, FinalizesFirstThenReleasesTheSharedTree)
{
    EXPECT_EXIT(unloadAndCheck(), testing::ExitedWithCode(0), "");
}

// ---- the plug-in module --------------------------------------------------------------------

TEST(Module, LoadsAndUnloadsCleanly)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        void* module = dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        EXPECT_EQ(dlclose(module), 0);
        // Really gone: its exit handlers have run and a further load starts afresh.
        EXPECT_EQ(dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
}
