// The editor view and the host notifications' use of its frame's run loop, in process
// with the product's editor on the headless window system: a removal whose teardown
// throws (here the uninit of an object of the tree) still takes the notifications off
// the frame's loop, and what the host's calls change afterwards reaches the host from
// the plug-in's own thread (the host's handler offers no loop).

#include "Audio/VST/ThrowingEditorTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/vst3/PlugFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class EditorNotificationThreads : public ThrowingEditorTest
{
};

TEST_F(EditorNotificationThreads, AThrowingTeardownLeavesNothingOnTheFramesLoop)
{
    // A frame whose loop refuses descriptors: the notifications keep a timer there while
    // they use it.
    auto frame = vst3host::makeHostObject<CFakePlugFrame>(ledger, true);
    IPtr<IPlugView> view;
    CAudioWrapperVST3Editor* editor = nullptr;
    CObject* tree = attachWithThrower(view, editor, reinterpret_cast<IPlugFrame*>(frame->frame()));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(frame->timerCount(), 1u) << "the notifications' timer; the editor runs on the thread's loop";

    CRecordingConsole console;
    testing::internal::CaptureStderr();
    EXPECT_EQ(view->removed(), kInternalError);
    const std::string line = "ERROR: exception escaping removed, answered as a failure: the tree is stuck";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
    EXPECT_EQ(console.lines(), std::vector<std::string>{line});
    EXPECT_EQ(frame->timerCount(), 0u);

    // The host chooses a program: told after its call, from the plug-in's own thread.
    host->clear();
    effect->setParamNormalized(CAudioWrapperVST3::kProgramParameterTag, 1.0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (host->calls().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(host->calls(), std::vector<std::string>{"restartComponent(4)"});

    view = nullptr;
    EXPECT_EQ(frame->timerCount(), 0u);
    // What the teardown left undone goes now, for the tests after.
    CThrowingTeardown::armed = false;
    CObject::destroy(tree);
}

} // namespace
} // namespace zek::test
