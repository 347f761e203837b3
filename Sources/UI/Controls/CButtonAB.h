#pragma once
// CButtonAB ("ui:button-ab"): the button that swaps the plug-in's two complete states, A
// and B. Every left-button release that reaches it swaps: it writes the new state to its
// UI parameter ".ui-param-ab-state" (plain 0 for A, 1 for B; optional), runs "on-ab" on
// the plug-in control "ui.plugin-control" (which has the audio side exchange the states),
// then shows the state - all before CButton's own release handling runs the markup's
// commands. A value update of the UI parameter (a swap made elsewhere, a restored
// project) only shows the state: it sends neither a value nor "on-ab".
//
// Showing state B: the view state "b-state" on the button and on the copy button named by
// "copy-button-path" (an ordinary CButton, found again at each display; one created later
// gets the state when it raises "view-ready"); label ".labels.a" takes the colour
// "ButtonAB" and ".labels.b" "Selection" (state A the other way round). While the button
// is held both labels get the outer border "LT1 BR-1".
//
// Required around it: ".labels", ".labels.a", ".labels.b" (initChilds fails without) and
// "ui.plugin-control" (init fails without); any object with an "on-ab" event serves as
// the plug-in control (the editor's is a "ui:plugin-control").
//
// Errors come back framed with UI/Controls/CButtonAB and the button's full name.
// Threads: the UI thread.

#include "UI/Controls/CButton.h"

#include <cstdint>

namespace zek {

class CButtonAB : public CButton
{
public:
    CButtonAB();
    ~CButtonAB() override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // CButton::init, the UI parameter (required, absence allowed), the copy button, the
    // plug-in control.
    [[nodiscard]] CErrorList* init() override;
    // CButton's, the labels, the first display (state A).
    [[nodiscard]] CErrorList* initChilds() override;
    // Swaps (with notification), then CButton's release handling.
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onUIParamIdUpdate(const CUIParamUpdateRecord& record) override;
    // The labels' outer border follows the pushed look.
    [[nodiscard]] CErrorList* onPushedChanged(bool pushed) override;
    // "copy-button-ready": the display again.
    [[nodiscard]] virtual CErrorList* onCopyButtonReady();

    // The one place the state changes; notify writes the UI parameter and runs "on-ab".
    // The display is applied also when nothing changed.
    [[nodiscard]] CErrorList* setABState(bool stateA, bool notify);

    bool isStateA() const { return mIsStateA; }

private:
    [[nodiscard]] CErrorList* showState();

    CTarget<CButton*> mCopyButton;
    bool mIsStateA = true;
    CView* mLabels = nullptr;  // children, not owned
    CView* mLabelA = nullptr;
    CView* mLabelB = nullptr;
    CObject* mPluginControl = nullptr;  // not owned
    int32_t mAbStateParamId = -1;
};

} // namespace zek
