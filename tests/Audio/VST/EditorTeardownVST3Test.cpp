// The editor view released by a host that never called removed(): its destructor takes
// the editor's tree away, and what throws there (here the uninit of an object of the
// tree) ends the teardown, not the host, with one line on standard error. In process,
// with the product's editor on the headless window system.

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
};

TEST_F(EditorTeardown, AnExceptionWhileTheViewTakesItsTreeAwayEndsTheTeardownNotTheHost)
{
    IPtr<IPlugView> plugView = IPtr<IPlugView>::adopt(effect->createView("editor"));
    auto* editor = dynamic_cast<CAudioWrapperVST3Editor*>(plugView.get());
    ASSERT_NE(editor, nullptr);
    ZekHeadlessParent parent{};
    parent.structSize = sizeof parent;
    ASSERT_EQ(editor->attached(&parent, platform::kHeadlessHostViewType), kResultOk);
    CObject* tree = editor->uiRoot();
    ASSERT_NE(tree, nullptr);
    CObject* thrower = nullptr;
    ASSERT_EQ(takeMessage(tree->createChild(thrower, CString("test:throwing-teardown"), CString("thrower"), false)), "");

    CRecordingConsole console;
    testing::internal::CaptureStderr();
    CThrowingTeardown::armed = true;
    editor = nullptr;
    plugView.reset(); // the host lets go without removed()
    const std::string line = "ERROR: exception destroying the editor's tree, left unfinished: the tree is stuck";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
    EXPECT_EQ(console.lines(), std::vector<std::string>{line});
    // What the teardown left undone (the tree, here whole) goes now, for the tests after.
    CThrowingTeardown::armed = false;
    CObject::destroy(tree);
}

} // namespace
} // namespace zek::test
