// The editor view in process, on the tests' own shared trees: its size from the
// wrapper's window-size settings at several UI scales, the size constraint with and
// without a minimum, resizing through the host, and the interfaces it answers.

#include "Audio/CAudioParam.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Core/CAppData.h"
#include "support/AudioWrapperRig.h"
#include "support/AudioWrapperVST3Instance.h"
#include "tools/vst3host/HostApplication.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

std::string rectText(const ViewRect& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

class AudioWrapperVST3EditorTest : public AudioWrapperTreeTest
{
protected:
    void releaseInstance() override { effect.reset(); }
    void TearDown() override
    {
        AudioWrapperTreeTest::TearDown();
        EXPECT_EQ(ledger.checkReferences(), std::vector<std::string>{});
    }
    // The UI scale the stores hold.
    void setUIScale(const char* text) { CAppData::writeString(CAppDataLocal::global(), "ui-scale", text, nullptr); }
    // A new instance on the markup, initialised.
    void initialized(const CWrapperMarkup& markup)
    {
        load(markup);
        effect = std::make_unique<CEffect>();
        ASSERT_EQ((*effect)->initialize(reinterpret_cast<FUnknown*>(application->context())), kResultOk);
    }
    // The editor view of the instance (the creation's reference).
    IPtr<IPlugView> createEditor() { return IPtr<IPlugView>::adopt((*effect)->createView("editor")); }

    vst3host::CHostObjectLedger ledger;  // before the host objects and the instance
    vst3host::CHostRef<vst3host::CHostApplication> application =
        vst3host::makeHostObject<vst3host::CHostApplication>(ledger, "in-process host");
    std::unique_ptr<CEffect> effect;
};

TEST_F(AudioWrapperVST3EditorTest, TheSizeConstraintIsTheMinimumAtTheUIScale)
{
    struct Case
    {
        const char* name;
        const char* scale;
        const char* minWidth;
        const char* minHeight;
        ViewRect asked;
        tresult result;
        ViewRect given;
        ViewRect size; // getSize of the new view: the parameter (624, 163) scaled, at least the minimum
    };
    const Case cases[] = {
        // 333 x 1.5 = 499.5 and 101 x 1.5 = 151.5 round away from zero.
        {"scale 1: grows",         "1",   "500", "100", {10, 20, 110, 70},   kResultOk,    {10, 20, 510, 120},  {0, 0, 624, 163}},
        {"scale 1: large enough",  "1",   "500", "100", {0, 0, 800, 400},    kResultOk,    {0, 0, 800, 400},    {0, 0, 624, 163}},
        {"scale 2: grows",         "2",   "500", "100", {5, 5, 1005, 205},   kResultOk,    {5, 5, 1005, 205},   {0, 0, 1248, 326}},
        {"scale 2: both grow",     "2",   "500", "100", {5, 5, 6, 6},        kResultOk,    {5, 5, 1005, 205},   {0, 0, 1248, 326}},
        {"scale 1.5: halves",      "1.5", "333", "101", {0, 0, 10, 10},      kResultOk,    {0, 0, 500, 152},    {0, 0, 936, 245}},
        {"height 0: no minimum",   "2",   "600", "0",   {0, 0, 10, 10},      kResultFalse, {0, 0, 10, 10},      {0, 0, 1248, 326}},
        {"no minimum",             "1",   "",    "",    {3, 4, 5, 6},        kResultFalse, {3, 4, 5, 6},        {0, 0, 624, 163}},
        // A stored scale outside the range the product honours counts as 1.
        {"scale -5: scale 1",      "-5",  "500", "100", {0, 0, 10, 10},      kResultOk,    {0, 0, 500, 100},    {0, 0, 624, 163}},
        {"scale 1e300: scale 1",   "1e300", "",  "",    {3, 4, 5, 6},        kResultFalse, {3, 4, 5, 6},        {0, 0, 624, 163}},
        {"scale 100: scale 1",     "100", "",    "",    {3, 4, 5, 6},        kResultFalse, {3, 4, 5, 6},        {0, 0, 624, 163}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUIScale(c.scale);
        CWrapperMarkup markup;
        markup.projectChanges = {{"min-window-width", c.minWidth}, {"min-window-height", c.minHeight}};
        initialized(markup);
        IPtr<IPlugView> view = createEditor();
        ASSERT_TRUE(view);
        ViewRect size{-1, -1, -1, -1};
        EXPECT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(rectText(size), rectText(c.size));
        ViewRect rect = c.asked;
        EXPECT_EQ(view->checkSizeConstraint(&rect), c.result);
        EXPECT_EQ(rectText(rect), rectText(c.given));
        view.reset();
        effect.reset();
    }
}

TEST_F(AudioWrapperVST3EditorTest, AHostResizeReachesTheWindowSizeParameter)
{
    setUIScale("1.5");
    CWrapperMarkup markup;
    markup.windowSizeDefaults = "400,200";
    markup.projectChanges = {{"use-window-resizing", "true"}};
    initialized(markup);
    IPtr<IPlugView> view = createEditor();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->canResize(), kResultTrue);
    ViewRect rect{0, 0, 936, 245};
    EXPECT_EQ(view->onSize(&rect), kResultOk);
    CAudioParam* size = (*effect)->windowSizeParam();
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->values().value(0, 0), 624.0);
    EXPECT_EQ(size->values().value(0, 1), 163.0);
    ViewRect stored{};
    EXPECT_EQ(view->getSize(&stored), kResultOk);
    EXPECT_EQ(rectText(stored), "0 0 936 245");
    // A new view starts from the size the host gave.
    IPtr<IPlugView> second = createEditor();
    EXPECT_EQ(second->getSize(&stored), kResultOk);
    EXPECT_EQ(rectText(stored), "0 0 936 245");
}

TEST_F(AudioWrapperVST3EditorTest, AnswersItsInterfacesAndHoldsTheInstance)
{
    initialized(CWrapperMarkup{});
    IPtr<IPlugView> view = createEditor();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->canResize(), kResultFalse);
    IPtr<IPlugViewContentScaleSupport> scale = queryInterfacePtr<IPlugViewContentScaleSupport>(view.get());
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultFalse);
    IPtr<IPlugView> again = queryInterfacePtr<IPlugView>(scale.get());
    EXPECT_EQ(again.get(), view.get());
    EXPECT_FALSE(queryInterfacePtr<IEditController>(view.get()));
    // The view holds the instance: released by the host first, it goes with the view.
    auto* editor = static_cast<CAudioWrapperVST3Editor*>(view.get());
    EXPECT_EQ(editor->getController(), &**effect);
    const uint32 before = (*effect)->getRefCount();
    again.reset();
    scale.reset();
    EXPECT_EQ((*effect)->getRefCount(), before);
    view.reset();
    EXPECT_EQ((*effect)->getRefCount(), before - 1);
}

} // namespace
} // namespace zek::test
