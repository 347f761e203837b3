// The editor view released by a host that never called removed(): its destructor takes
// the editor's tree away, and what throws there (here the uninit of an object of the
// tree) ends the teardown, not the host, with one line on standard error. What throws in
// removed() ends it the same way, and the tree it left is not the view's any more: the
// release destroys nothing a second time. In process, with the product's editor on the
// headless window system.

#include "Audio/VST/ThrowingEditorTestSupport.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class EditorTeardown : public ThrowingEditorTest
{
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
