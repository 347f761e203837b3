// The editor view released by a host that never called removed(): its destructor takes
// the editor's tree away, and what throws there (here the uninit of an object of the
// tree) ends the teardown, not the host, with one line on standard error. What throws in
// removed() ends it the same way, and the tree it left is not the view's any more: the
// release destroys nothing a second time. In process, with the product's editor on the
// headless window system.

#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Core/CEmbeddedResources.h"
#include "Core/CResourceMap.h"
#include "Platform/HeadlessHostView.h"
#include "support/ClassTables.h"
#include "support/ProductEditorRig.h"
#include "support/RecordingConsole.h"
#include "support/ThrowingTeardown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class EditorTeardown : public testing::Test, protected CProductEditorRig
{
protected:
    void SetUp() override
    {
        // Tests with documents of their own leave the resource map empty: the program's
        // table (the editor's document and its colour defaults) goes back in.
        if (!CResourceMap::global().find("UserInterface.xml"))
            CResourceMap::global().addTable(embeddedResourceTable());
        registerClassTableOnce(throwingTeardownClassTable());
        ASSERT_TRUE(startEffect());
    }

    // An attached editor whose tree holds an armed "test:throwing-teardown" (its uninit
    // count from 0): the tree.
    CObject* attachWithThrower(IPtr<IPlugView>& plugView, CAudioWrapperVST3Editor*& editor)
    {
        plugView = IPtr<IPlugView>::adopt(effect->createView("editor"));
        editor = dynamic_cast<CAudioWrapperVST3Editor*>(plugView.get());
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return nullptr;
        parent = ZekHeadlessParent{};
        parent.structSize = sizeof parent;
        EXPECT_EQ(editor->attached(&parent, platform::kHeadlessHostViewType), kResultOk);
        CObject* tree = editor->uiRoot();
        EXPECT_NE(tree, nullptr);
        if (!tree)
            return nullptr;
        CObject* thrower = nullptr;
        EXPECT_EQ(takeMessage(tree->createChild(thrower, CString("test:throwing-teardown"), CString("thrower"), false)),
                  "");
        CThrowingTeardown::armed = true;
        CThrowingTeardown::uninitCalls = 0;
        return thrower ? tree : nullptr;
    }

    // The host's view: the tree's window stays in it until the tree goes.
    ZekHeadlessParent parent{};
};

TEST_F(EditorTeardown, AnExceptionWhileTheViewTakesItsTreeAwayEndsTheTeardownNotTheHost)
{
    struct Case
    {
        const char* name;
        bool removedFirst;  // the host calls removed() before it lets go
        const char* line;
    };
    const Case cases[] = {
        {"released without removed()", false,
         "ERROR: exception destroying the editor's tree, left unfinished: the tree is stuck"},
        {"removed(), then released", true,
         "ERROR: exception escaping removed, answered as a failure: the tree is stuck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IPtr<IPlugView> plugView;
        CAudioWrapperVST3Editor* editor = nullptr;
        CObject* tree = attachWithThrower(plugView, editor);
        ASSERT_NE(tree, nullptr);

        CRecordingConsole console;
        testing::internal::CaptureStderr();
        if (c.removedFirst) {
            EXPECT_EQ(plugView->removed(), kInternalError);
            EXPECT_EQ(editor->uiRoot(), nullptr);
            EXPECT_EQ(editor->windowRenderer(), nullptr);
        }
        editor = nullptr;
        plugView.reset();
        // The tree was torn down once: the view's release does not do it again.
        EXPECT_EQ(CThrowingTeardown::uninitCalls, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.line) + "\n");
        EXPECT_EQ(console.lines(), std::vector<std::string>{c.line});
        // What the teardown left undone (the tree, here whole) goes now, for the tests after.
        CThrowingTeardown::armed = false;
        CObject::destroy(tree);
    }
}

} // namespace
} // namespace zek::test
