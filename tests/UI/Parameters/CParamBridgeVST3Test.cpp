// End to end: the product's VST3 instance in process (its own shared document, started
// with the VST3 tests' application), an editor tree attached to it through the in-process
// transport, a bridge on a host-exposed parameter and one UI parameter. One gesture gives
// the host one beginEdit, the performEdits and one endEdit (the VST3 rule: performEdit only
// inside the gesture) and the audio side one undo step.
//
// Part of the VST3 tests' executable (it needs the wrapper and the started application).

#include "Other/CParamInterfaceTestSupport.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CStringArray.h"
#include "Other/CParamInterfaceBase.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "support/AudioWrapperVST3Instance.h"
#include "support/vst3/ComponentHandler.h"
#include "tools/vst3host/HostApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Host parameter 2 of the product: "Voltage".
constexpr int kVoltage = 2;

// An owner of UI parameters that only counts their updates.
class CCountingOwner : public CObject, public CUIParamUpdateHandler
{
public:
    static CObject* create() { return new CCountingOwner(); }
    int updates = 0;

protected:
    CErrorList* onUIParamUpdate(CUIParam*, int32_t, int32_t) override
    {
        ++updates;
        return nullptr;
    }
};

std::vector<std::string> historyOf(CParamInterfaceBase* base)
{
    CStringArray labels;
    int32_t position = 0;
    base->getHistory(labels, position);
    std::vector<std::string> out;
    for (int32_t i = 0; i < labels.count(); ++i)
        out.push_back(utf8(labels[i]));
    return out;
}

TEST(ParamBridgeVST3, OneGestureIsOneHostGestureAndOneUndoStep)
{
    // The application registered the audio and interface classes; the editor tree's
    // bridge and plain objects, and the UI parameters, join them.
    if (!CClassRegistry::find(CString("test:bridge")))
        registerEventTestClasses();
    registerClassTableOnce(uiParamClassTable());
    static const CClassTableEntry table[] = {
        {"test:counting-param-owner", CCountingOwner::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);

    CManualClockRunLoop loop;
    vst3host::CHostObjectLedger ledger;
    auto application = vst3host::makeHostObject<vst3host::CHostApplication>(ledger, "in-process host");
    {
        CEffect effect;
        ASSERT_EQ(effect->initialize(reinterpret_cast<FUnknown*>(application->context())), kResultOk);
        auto host = vst3host::makeHostObject<CRecordingComponentHandler>(ledger, false);
        effect->setComponentHandler(reinterpret_cast<IComponentHandler*>(host->handler()));
        auto* base = dynamic_cast<CParamInterfaceBase*>(effect->root()->findObject(CString("plugin.interface-base")));
        ASSERT_NE(base, nullptr);

        CEditorTree editors(effect->root());
        CEditorEnds<CAudioInterfaceClient> editor =
            editors.addEditor<CAudioInterfaceClient>("editor", "audio:interface-client");
        ASSERT_NE(editor.client, nullptr);
        setFps(editor.connector, "40");
        CParamBridge* bridge = addChild<CParamBridge>(
            editor.holder, "voltage", "ui:param-bridge",
            {{"interface-client", "^client"}, {"param", "plugin.modMain.modBrevantis.voltage"}});
        tickEditors(loop);
        ASSERT_TRUE(bridge->hasInfo());
        auto* holder = addChild<CCountingOwner>(editor.holder, "holder", "test:counting-param-owner", {});
        CUIParam* knob = addChild<CUIParam>(holder, "knob", "ui:ui-param",
                                            {{"bridge", "ui.editor.voltage"}, {"group-selector", "0"}});
        ASSERT_TRUE(knob->isActive());
        tickEditors(loop);
        host->clear();
        const std::vector<std::string> before = historyOf(base);

        knob->beginChange(false, -1, nullptr, false);
        for (double v : {0.25, 0.5, 0.75})
            knob->setNormValue(0, -1, CUIParamValue{{v}});
        knob->endChange(false);
        tickEditors(loop);

        const std::vector<std::string> calls = host->calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front(), "beginEdit(" + std::to_string(kVoltage) + ")");
        EXPECT_EQ(calls.back(), "endEdit(" + std::to_string(kVoltage) + ")");
        std::vector<std::string> edits(calls.begin() + 1, calls.end() - 1);
        ASSERT_EQ(edits.size(), 3u) << ::testing::PrintToString(calls);
        for (const std::string& edit : edits)
            EXPECT_EQ(edit.rfind("performEdit(" + std::to_string(kVoltage) + ", ", 0), 0u) << edit;
        EXPECT_EQ(edits.back(), "performEdit(" + std::to_string(kVoltage) + ", 0.75)");
        ASSERT_EQ(historyOf(base).size(), before.size() + 1);
        EXPECT_NE(historyOf(base).back().find(" change"), std::string::npos) << historyOf(base).back();
        EXPECT_NEAR(effect->getParamNormalized(kVoltage), 0.75, 1e-9);
        EXPECT_GT(holder->updates, 0);

        // A gesture that changes nothing tells the host nothing.
        host->clear();
        knob->beginChange(false, -1, nullptr, false);
        knob->endChange(false);
        EXPECT_EQ(host->calls(), std::vector<std::string>{});
        effect->setComponentHandler(nullptr);
    }
}

} // namespace
} // namespace zek::test
