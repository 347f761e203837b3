#pragma once
// CSelector: a row of push buttons built at run time, one per title, at most one of them
// active (drawn selected); releasing the mouse on a button makes it the active one. Not
// created from markup itself: the base of "ui:selector-fps" (CSelectorFPS) and
// "ui:selector-shared-attr" (CSelectorSharedAttr), which tie the active button to a
// stored setting (CSharedAttribute) through their attribute "value".
//
// The buttons. The titles are the item texts of the value list named by
// "button-title-list" (the row is rebuilt whenever the list raises "values-changed"),
// else "button-count" buttons titled "?". A title is "shown title", "separator-char",
// "key": the button shows the part before the last separator and keeps the whole text
// as "real-title"; after a rebuild the selection stays only when the active position
// still has the same key, else the first button becomes active. Each button is the
// child "button<i>" made from the template "button-tag" with the selector's
// "button-inner-border", "button-width", "button-height", "button-color" and
// "is-right-click-allowed", placement "left". Under it the rebuild makes
// "run-event-params" ("run-event-params-tag") holding "param" ("param-data-tag") with
// "attr" "index" and "value" the button's index, and seven view commands
// ("view-command-tag") that run the selector's events "button-released",
// "button-cancelled-r", "button-pressed-r", "button-released-r", "button-enter",
// "button-exit" and "button-xbutton" with that index when the button hears
// "mouse-release", "mouse-cancel-r", "mouse-press-r", "mouse-release-r", "mouse-enter",
// "mouse-exit" and "mouse-xbutton-release". Replaced buttons are hidden at once and
// destroyed later through the owner's event bridge.
//
// Markup: the attribute "active-button" (the index to activate; -1 none; absent: the
// first) and the events above plus "rebuild-buttons". Only "button-released" changes
// the selection; the other button events are hooks for subclasses.
//
// Threads: the UI thread.

#include "Core/CArray.h"
#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

class CSelector : public CView
{
public:
    // The active index after construction and while a rebuild resets the selection, so
    // that any real index differs from it; -1 means no button active.
    static constexpr int32_t kNoChoiceYet = -2;
    static constexpr int32_t kNoButton = -1;

    ~CSelector() override;

    // CView::initChilds, the separator, the title list (rebuilding on its changes), the
    // first rebuild, then "active-button" (absent: 0).
    [[nodiscard]] CErrorList* initChilds() override;

    // ---- own slots --------------------------------------------------------------------
    // setActiveButton with the current index, not as a user action (after a rebuild).
    [[nodiscard]] virtual CErrorList* updateActiveButton();
    // Makes the button of that index the active one and every other inactive ("is-active"
    // 1 or 0); an index outside the buttons leaves none active. Nothing when the index is
    // already the active one. Subclasses store their value on a user action.
    [[nodiscard]] virtual CErrorList* setActiveButton(int32_t index, bool isUserAction);
    // "active-button" changed: setActiveButton with it, not as a user action.
    [[nodiscard]] virtual CErrorList* onActiveButton(CVariant& value);
    [[nodiscard]] virtual CErrorList* onButtonEnter(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonExit(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonCancelledR(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonPressedR(CVariantMap& arguments);
    // "button-released": setActiveButton with "index" (-1 when it is no integer) as a
    // user action.
    [[nodiscard]] virtual CErrorList* onButtonReleased(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonReleasedR(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onButtonXButton(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onRebuildButtons();
    // After a rebuild: keeps the selection when the active button's key equals the key of
    // the real title active before; else the first button becomes active.
    [[nodiscard]] virtual CErrorList* restoreActiveButton(const CString& previousRealTitle);

    // Hides and releases the buttons, then builds the row anew (see the file comment).
    // A failure ends the rebuild; the buttons made up to then stay.
    [[nodiscard]] CErrorList* rebuildButtons();

    int32_t activeButton() const { return mActiveButton; }
    const CArray<CObject*>& buttons() const { return mButtons; }

    static void registerClass(CClassInfo* classInfo);

protected:
    CSelector() = default;

    // The selection from "value", for the selectors that store the choice; nothing here.
    [[nodiscard]] virtual CErrorList* syncFromValue();
    // Their child pass: CSelector's, the setting bound to "shared-attribute", then
    // syncFromValue.
    [[nodiscard]] CErrorList* initChildsWithSetting(CTarget<CSharedAttribute*>& setting);
    // For the selectors that store the choice: CSelector::setActiveButton, then, when a
    // user action changed the active index and the setting resolves, text (null: none)
    // is stored in the setting.
    [[nodiscard]] CErrorList* setActiveButtonAndStore(int32_t index, bool isUserAction,
                                                      CTarget<CSharedAttribute*>& setting, const CString* text);

    ZEK_VIEW_TABLE_FORWARDERS(CSelector)

private:
    // The part of a title after the last separator (the whole title without one).
    CString keyOf(const CString& realTitle) const;
    // The run-event parameters and the seven view commands under a new button.
    [[nodiscard]] CErrorList* wireButton(CObject* button, int32_t index);

    int32_t mActiveButton = kNoChoiceYet;
    CArray<CObject*> mButtons; // children, indexed by position; not owned here
    CTarget<CValueList*> mTitleList; // "button-title-list"
    CString mSeparator;              // "separator-char"
};

// "ui:selector-fps": buttons titled with frame rates; a click stores the clicked title
// in the setting named by "shared-attribute", and "value" (bound to the setting)
// activates the first button whose title equals it as an integer (none when no title
// does).
class CSelectorFPS : public CSelector
{
public:
    ~CSelectorFPS() override;

    // CSelector's child pass, the setting, then the selection from "value".
    [[nodiscard]] CErrorList* initChilds() override;
    // CSelector's activation; a user's change stores the button's "title".
    [[nodiscard]] CErrorList* setActiveButton(int32_t index, bool isUserAction) override;
    // "value" changed: syncFromValue.
    [[nodiscard]] virtual CErrorList* onValue(CVariant& value);

    // Writes the index of the button whose title matches "value" (or -1) to
    // "active-button", handler at once.
    [[nodiscard]] CErrorList* syncFromValue() override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CSelectorFPS)

private:
    CTarget<CSharedAttribute*> mSharedAttribute; // "shared-attribute"; optional
};

// "ui:selector-shared-attr": the active button's index plus "value-incr" is stored as an
// integer setting ("shared-attribute"); "value" minus the increment activates a button
// (none when outside the row). No range check, no wrap-around.
class CSelectorSharedAttr : public CSelector
{
public:
    ~CSelectorSharedAttr() override;

    // CView::init, then "value-incr" (0 when absent).
    [[nodiscard]] CErrorList* init() override;
    // CSelector's child pass, the setting, then the selection from "value".
    [[nodiscard]] CErrorList* initChilds() override;
    // CSelector's activation; a user's change stores index + increment as decimal text.
    [[nodiscard]] CErrorList* setActiveButton(int32_t index, bool isUserAction) override;
    // "value" changed: "active-button" := "value" - increment.
    [[nodiscard]] virtual CErrorList* onValue(CVariant& value);

    int32_t valueIncrement() const { return mValueIncrement; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CSelectorSharedAttr)

    // "active-button" := "value" - increment, handler at once.
    [[nodiscard]] CErrorList* syncFromValue() override;

private:
    CTarget<CSharedAttribute*> mSharedAttribute; // "shared-attribute"
    int32_t mValueIncrement = 0;                 // "value-incr"
};

} // namespace zek
