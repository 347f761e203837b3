#pragma once
// CSelector: the base of the selectors that show one button per value; not created from
// markup itself. Its subclasses "ui:selector-fps" (CSelectorFPS) and
// "ui:selector-shared-attr" (CSelectorSharedAttr) add the attribute "value". This file
// holds the classes' markup binding and constructed state; their behaviour comes with
// the selectors themselves, so every handler here accepts its name and does nothing yet.
//
// Threads: the UI thread.

#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

class CSelector : public CView
{
public:
    // No button chosen yet; -1 means no button active.
    static constexpr int32_t kNoChoiceYet = -2;

    // ---- own slots --------------------------------------------------------------------
    // The button choice, and the view of a button index (null without one).
    virtual int32_t activeButtonIndex() const { return mActiveButton; }
    virtual CView* buttonView(int32_t index);
    [[nodiscard]] virtual CErrorList* attrActiveButton(CVariant& value);
    [[nodiscard]] virtual CErrorList* onButtonEnter(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonExit(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonCancelledR(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonPressedR(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonReleased(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonReleasedR(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonXButton(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onRebuildButtons();
    // Builds the buttons from the title list.
    [[nodiscard]] virtual CErrorList* rebuildButtons();

    static void registerClass(CClassInfo* classInfo);

protected:
    CSelector() = default;

    ZEK_VIEW_TABLE_FORWARDERS(CSelector)

    int32_t mActiveButton = kNoChoiceYet;
    CTarget<CValueList*> mButtonTitleList; // "button-title-list"
    CString mText;
};

// "ui:selector-fps": a selector over the frame-rate setting.
class CSelectorFPS : public CSelector
{
public:
    [[nodiscard]] virtual CErrorList* attrValue(CVariant& value);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CSelectorFPS)

    CTarget<CSharedAttribute*> mSharedAttribute; // "shared-attribute"
};

// "ui:selector-shared-attr": a selector over a shared attribute, stepped by "value-incr".
class CSelectorSharedAttr : public CSelector
{
public:
    [[nodiscard]] virtual CErrorList* attrValue(CVariant& value);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CSelectorSharedAttr)

    CTarget<CSharedAttribute*> mSharedAttribute; // "shared-attribute"
    double mValueIncr = 0.0;
};

} // namespace zek
