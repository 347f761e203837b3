#pragma once
// The parameter controls on the real audio side: the UI parameters' fixture
// (UI/Parameters/UIParamTestSupport.h) plus the window objects a view finds
// ("ui.window-shared-data", "ui.palette", "ui.global-settings"), a root view "ui.main"
// and a control view "ui.main.knob" that controllers are made under. The pointer is the
// window shared data's input record (window at 0,0, scale 1), so a drag position is the
// pointer's move in pixels. Extra parameters: "steps" (discrete, 0 .. 10, default 5).

#include "../Window/UpdateTimerTestSupport.h"
#include "../Parameters/UIParamTestSupport.h"
#include "../Window/WindowTestSupport.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Controls/ParamControlsClassTable.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowClassTable.h"
#include "UI/Window/CWindowSharedData.h"

#include <gtest/gtest.h>

#include <string>

namespace zek::test {

class ParamControlTest : public UIParamTest
{
protected:
    void SetUp() override
    {
        UIParamTest::SetUp();
        static const CClassTableEntry table[] = {
            {"paramctl-test:palette", CDynamicPalette::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        // The window tests register the window classes once, their own way.
        registerWindowTestClasses();
        registerClassTableOnce(CView::classTable());
        registerClassTableOnce(paramControlsClassTable());
        addConverter<CTestLinearConverter>("steps", "test:cvt-linear", {{"is-discrete", "true"}});
        CObject* folder = CObject::sharedObject()->findChild("audio")->findChild("modMain")->findChild("ui-test");
        ASSERT_NE(folder, nullptr);
        CAudioParamDef* def = nullptr;
        ASSERT_EQ(createWith(folder, def, "audio:param", "steps",
                             {{"element-size", "1"}, {"converter", "cvt.steps"}, {"is-storable", "true"},
                              {"visual-name", "Steps"}, {"min-values", "0"}, {"max-values", "10"},
                              {"def-values", "5"}}),
                  Strings{});
    }

    // The instance, the editor and the window objects; holder "ui.editor.holder".
    void buildWindow()
    {
        build();
        const CAudioParamDefPrefix remap{"plugin", "audio"};
        ASSERT_TRUE(param("ui-test.steps")->findDef(&remap, 1, nullptr, directContext()));
        CObject* ui = editors->ui;
        // The shared data with the update-timer group template ("update-fps" makes a timer).
        sharedData = addTimerSharedData(ui, timerDocuments);
        // The palette fills the colour picker's list, which it requires.
        addChild<CObject>(ui, "color-list", "ui:value-list-manual", {});
        addChild<CObject>(ui, "palette", "paramctl-test:palette", {{"color-list", "ui.color-list"}});
        settings = addChild<CGlobalSettings>(ui, "global-settings", "ui:global-settings", {});
        // One pixel of drag is 0.001 at sensitivity 1.
        settings->dragFactor = 0.001;
        settings->mouseWheelFactor = 0.1;
        settings->shiftKeyFactor = 0.5;
        mainView = addChild<CView>(ui, "main", "ui:view",
                                   {{"is-root-view", "true"}, {"width", "200"}, {"height", "100"}});
        knob = addChild<CView>(mainView, "knob", "ui:view", {});
        holder = owner("holder");
        tick();
        commands();
    }

    // A controller under the knob editing the UI parameter "ui.editor.holder.<uiParam>",
    // sensitivity 1 unless given (an absent attribute reads as 0, as without the class's
    // markup template).
    CUIParamController* controller(const char* name, const char* uiParam, Attributes more = {})
    {
        bool hasSensitivity = false;
        for (const auto& [key, value] : more)
            hasSensitivity = hasSensitivity || key == "sensitivity";
        if (!hasSensitivity)
            more.emplace_back("sensitivity", "1");
        more.emplace_back("ui-param", std::string("ui.editor.holder.") + uiParam);
        more.emplace_back("interface-client", "ui.editor.client");
        return addChild<CUIParamController>(knob, name, "ui:ui-param-controller", more);
    }

    // Puts the pointer at (x, y) window pixels.
    void pointAt(double x, double y)
    {
        sharedData->hidInfo.dragX = x;
        sharedData->hidInfo.dragY = y;
    }
    // Moves the pointer to (x, y) and takes one drag step.
    void dragTo(CUIParamController* control, double x, double y, bool invert = false, bool limitAtEnds = false)
    {
        pointAt(x, y);
        control->drag(false, invert, limitAtEnds);
    }

    // Plain values written to the element's of a UI parameter, outside any gesture.
    void setPlain(CUIParam* param, std::initializer_list<double> plain, int32_t group = -1)
    {
        int32_t e = 0;
        for (double v : plain) {
            CUIParamValue value;
            value[0] = v;
            param->setValue(e++, group, value);
        }
        tick();
        commands();
    }

    CTestDocuments timerDocuments; // before the tree that loads from it
    CWindowSharedData* sharedData = nullptr;
    CGlobalSettings* settings = nullptr;
    CView* mainView = nullptr;
    CView* knob = nullptr;
    CTestParamOwner* holder = nullptr;
};

} // namespace zek::test
