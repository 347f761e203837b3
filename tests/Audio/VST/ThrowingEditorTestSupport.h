#pragma once
// ThrowingEditorTest: the product's editor beside a started instance in process
// (support/ProductEditorRig.h), with "test:throwing-teardown" registered, for tests of an
// editor view whose tree cannot be torn down: attachWithThrower gives a view attached to
// the headless window system whose tree holds an armed thrower. A test disarms it and
// destroys what the teardown left. One thread.

#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Core/CEmbeddedResources.h"
#include "Core/CResourceMap.h"
#include "Platform/HeadlessHostView.h"
#include "support/ClassTables.h"
#include "support/ProductEditorRig.h"
#include "support/ThrowingTeardown.h"

#include <gtest/gtest.h>

namespace zek::test {

class ThrowingEditorTest : public testing::Test, protected CProductEditorRig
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

    // An attached editor (given the frame first, when there is one) whose tree holds an
    // armed "test:throwing-teardown" (its uninit count from 0): the tree.
    CObject* attachWithThrower(Steinberg::IPtr<Steinberg::IPlugView>& plugView,
                               Steinberg::Vst::CAudioWrapperVST3Editor*& editor, Steinberg::IPlugFrame* frame = nullptr)
    {
        plugView = Steinberg::IPtr<Steinberg::IPlugView>::adopt(effect->createView("editor"));
        editor = dynamic_cast<Steinberg::Vst::CAudioWrapperVST3Editor*>(plugView.get());
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return nullptr;
        if (frame) {
            EXPECT_EQ(editor->setFrame(frame), Steinberg::kResultOk);
        }
        parent = ZekHeadlessParent{};
        parent.structSize = sizeof parent;
        EXPECT_EQ(editor->attached(&parent, platform::kHeadlessHostViewType), Steinberg::kResultOk);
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

} // namespace zek::test
