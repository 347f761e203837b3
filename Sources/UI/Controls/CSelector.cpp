/*
 * Builds a row of buttons from a list of titles, or from a plain count, and keeps at most one of
 * them marked active. Each button gets command objects that turn its mouse events into events of
 * the selector, with the button's index as a parameter; a release ends in setActiveButton, which
 * moves the mark. The two derived selectors tie the choice to a shared setting: their "value"
 * attribute picks the button, and a user's click stores the matching text. A change of the title
 * list rebuilds the whole row, so the separator and the list must be in place before the first
 * build.
 */
#include "UI/Controls/CSelector.h"

#include "Core/CClassInfo.h"
#include "Core/CStringArray.h"

namespace zek {

namespace {

// The view commands under every button: the command's name, the button's event it
// listens to, the selector's event it runs.
struct CButtonCommand
{
    const char* name;
    const char* onEvent;
    const char* runEvent;
};

// There is no command for a left press, so a choice is made on release. The run events must match
// the names registered in CSelector::registerClass, and wireButton compares one of them by its
// text.
constexpr CButtonCommand kButtonCommands[] = {
    {"cmd-release", "mouse-release", "button-released"},
    {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
    {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
    {"cmd-release-r", "mouse-release-r", "button-released-r"},
    {"cmd-enter", "mouse-enter", "button-enter"},
    {"cmd-exit", "mouse-exit", "button-exit"},
    {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
};

// Relies on get handing back an entry for a name that the map does not hold yet.
void setText(CVariantMap& map, const char* name, const CString& text)
{
    map.get(name)->value.setFromString(text);
}

} // namespace

CSelector::~CSelector()
{
    mTitleList.release();
}

CErrorList* CSelector::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The steps depend on each other: rebuildButtons splits the titles with the separator and
    // reads the bound list, and setActiveButton can only mark buttons that already exist.
    mSeparator = getAttrString("separator-char");
    mTitleList.init(this, CString(), CString(), this, "button-title-list");
    mTitleList.listen(CValueList::kValuesChanged, "rebuild-buttons");
    if (CErrorList* error = rebuildButtons())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = setActiveButton(getAttrInt("active-button"), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// The key is what follows the last separator, or the whole title when there is no separator in it.
// With "|" as separator, "Low|Slow|1" has the key "1". restoreActiveButton compares keys, so a
// title may change its visible part and still count as the same choice.
CString CSelector::keyOf(const CString& realTitle) const
{
    if (mSeparator.isEmpty())
        return realTitle;
    const int32_t at = realTitle.findReverse(mSeparator);
    return at < 0 ? realTitle : realTitle.mid(at + mSeparator.length());
}

CErrorList* CSelector::rebuildButtons()
{
    // Taken from the old button before it is released, because restoreActiveButton needs it once
    // the new row stands. It stays empty on the first build, which makes that call do nothing.
    CString previousRealTitle;
    for (int32_t i = 0; i < mButtons.count(); ++i) {
        CObject* old = mButtons[i];
        if (i == mActiveButton)
            previousRealTitle = old->getAttrString("real-title");
        if (CErrorList* error = old->setAttrChecked(CString("is-hidden"), 1, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        old->releaseChildBridged();
    }
    // Positions in mButtons are the button indexes, so the released buttons must be gone before
    // new ones are added.
    mButtons.clear();

    int32_t count = getAttrInt("button-count");
    CStringArray titles;
    // A bound list decides the number of buttons even when it is empty. Without one,
    // "button-count" applies and the buttons are titled "?".
    if (CValueList* list = mTitleList.resolve()) {
        titles = list->fullValues();
        count = titles.count();
    }

    const CString buttonTag = getAttrString("button-tag");
    // Attributes shared by the whole row; each button below starts from its own copy. The inner
    // border, height and colour are passed on only when set, so that no empty text reaches the
    // button.
    CVariantMap fixed;
    if (!getAttrString("button-inner-border").isEmpty())
        setText(fixed, "inner-border", getAttrString("button-inner-border"));
    fixed.get("is-right-click-allowed")->value.setInt(getAttrBool("is-right-click-allowed") ? 1 : 0);
    setText(fixed, "placement", CString("left"));
    setText(fixed, "width", getAttrString("button-width"));
    if (!getAttrString("button-height").isEmpty())
        setText(fixed, "height", getAttrString("button-height"));
    if (!getAttrString("button-color").isEmpty())
        setText(fixed, "color", getAttrString("button-color"));

    for (int32_t i = 0; i < count; ++i) {
        CVariantMap attributes(fixed);
        // The mark stays at the old position for now; restoreActiveButton moves it if another
        // choice has taken that place.
        attributes.get("is-active")->value.setInt(i == mActiveButton ? 1 : 0);
        if (i < titles.count()) {
            const CString& title = titles[i];
            // Cuts at the same last separator as keyOf: "Low|Slow|1" shows "Low|Slow", while
            // "real-title" keeps the full text for later comparison.
            const int32_t at = mSeparator.isEmpty() ? -1 : title.findReverse(mSeparator);
            setText(attributes, "real-title", title);
            setText(attributes, "title", at < 0 ? title : title.mid(0, at));
        } else {
            setText(attributes, "real-title", CString("?"));
            setText(attributes, "title", CString("?"));
        }
        CObject* button = nullptr;
        if (CErrorList* error =
                createChild(button, buttonTag, CString("button") + CString::fromInt(i), true, &attributes, nullptr))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = wireButton(button, i))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        mButtons.add(button);
    }

    if (CErrorList* error = updateArea())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateActiveButton())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Must come after the new buttons are in mButtons, since it reads the real title at the active
    // position.
    if (CErrorList* error = restoreActiveButton(previousRealTitle))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Gives the button one parameter object holding its index, then the commands that all refer to it
// by full name, so it has to be created first. For the third button, a "mouse-release" runs
// "button-released" on this selector with index 2, which arrives in onButtonReleased.
CErrorList* CSelector::wireButton(CObject* button, int32_t index)
{
    CObject* params = nullptr;
    if (CErrorList* error = button->createChild(params, getAttrString("run-event-params-tag"),
                                                CString("run-event-params"), true, nullptr, nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CVariantMap paramAttributes;
    setText(paramAttributes, "attr", CString("index"));
    paramAttributes.get("value")->value.setInt(index);
    CObject* param = nullptr;
    if (CErrorList* error = params->createChild(param, getAttrString("param-data-tag"), CString("param"), true,
                                                &paramAttributes, nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    const CString commandTag = getAttrString("view-command-tag");
    for (const CButtonCommand& command : kButtonCommands) {
        CVariantMap attributes;
        setText(attributes, "on-event", CString(command.onEvent));
        setText(attributes, "run-event", CString(command.runEvent));
        setText(attributes, "run-event-target", getFullName());
        setText(attributes, "run-event-params", params->getFullName());
        // This event also needs to pass on a parameter of the mouse event itself, in addition to
        // the fixed index.
        if (CString(command.runEvent) == "button-xbutton")
            setText(attributes, "run-event-forward-params", CString("xbutton"));
        CObject* made = nullptr;
        if (CErrorList* error = button->createChild(made, commandTag, CString(command.name), true, &attributes, nullptr))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

CErrorList* CSelector::updateActiveButton()
{
    return setActiveButton(mActiveButton, false);
}

// Marks the button at index and clears the others. An index outside the row, such as 5 with three
// buttons, clears them all and leaves kNoButton. The base ignores whether the user acted; the
// derived classes use that to decide about storing.
CErrorList* CSelector::setActiveButton(int32_t index, bool)
{
    if (index == mActiveButton)
        return nullptr;
    // Set back first, so that mActiveButton only ever takes an index for which the loop finds a
    // button.
    mActiveButton = kNoButton;
    for (int32_t i = 0; i < mButtons.count(); ++i) {
        if (i == index)
            mActiveButton = i;
        if (CErrorList* error = mButtons[i]->setAttrChecked(CString("is-active"), i == index ? 1 : 0, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

// The base has no value to follow; the derived selectors turn theirs into an active button here.
CErrorList* CSelector::syncFromValue()
{
    return nullptr;
}

CErrorList* CSelector::initChildsWithSetting(CTarget<CSharedAttribute*>& setting)
{
    // Named with its class because the derived initChilds calls this method; a virtual call would
    // come back here without end. The buttons must exist before syncFromValue, which may search
    // their titles and overrides the choice made from "active-button".
    if (CErrorList* error = CSelector::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    setting.init(this, CString(), CString(), this, "shared-attribute");
    if (CErrorList* error = syncFromValue())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Stores text only when a user action really changed the selection. A click on the button already
// active, a change from an attribute and a null text all leave the setting alone. If the setting
// does not resolve, the selection still changes and no error is returned.
CErrorList* CSelector::setActiveButtonAndStore(int32_t index, bool isUserAction, CTarget<CSharedAttribute*>& setting,
                                               const CString* text)
{
    // Read before the call below, which overwrites mActiveButton.
    const int32_t previous = mActiveButton;
    if (CErrorList* error = CSelector::setActiveButton(index, isUserAction))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (mActiveButton == previous || !isUserAction || !text)
        return nullptr;
    if (CSharedAttribute* shared = setting.resolve())
        if (CErrorList* error = shared->storeValue(*text))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Keeps the selection if the button now at the active position has the same key, otherwise falls
// back to the first button; the key is not searched at other positions. With keys a, b, c and b
// active, a new row a, c has c at position 1, so a becomes active. An empty row ends with no
// button active.
CErrorList* CSelector::restoreActiveButton(const CString& previousRealTitle)
{
    if (mActiveButton < 0 || previousRealTitle.isEmpty())
        return nullptr;
    // A shorter row may have lost the active position: then the selection is gone too.
    if (mActiveButton < mButtons.count() &&
        keyOf(mButtons[mActiveButton]->getAttrString("real-title")) == keyOf(previousRealTitle))
        return nullptr;
    // Without this, setActiveButton(0) would return early when position 0 was already active. The
    // false keeps the fallback from being stored as a user's choice.
    mActiveButton = kNoChoiceYet;
    return setActiveButton(0, false);
}

// A change by attribute is not a user action, so the derived selectors do not write it to their
// setting.
CErrorList* CSelector::onActiveButton(CVariant&)
{
    return setActiveButton(getAttrInt("active-button"), false);
}

// This and the other handlers with empty bodies accept the events wired to each button without
// touching the selection.
CErrorList* CSelector::onButtonEnter(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonExit(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonCancelledR(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonPressedR(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonReleased(CVariantMap& arguments)
{
    // The index set by wireButton is read as text; text that gives no number becomes kNoButton.
    const CString index = arguments.getString("index");
    return setActiveButton(index.toInt(kNoButton), true);
}

CErrorList* CSelector::onButtonReleasedR(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonXButton(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onRebuildButtons()
{
    return rebuildButtons();
}

// "rebuild-buttons" is the event that initChilds asks the title list to run when its values
// change, so the two names must stay equal.
void CSelector::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setAttrHandler("active-button", &forwardAttr<&CSelector::onActiveButton>);
    info->setEventHandlerWithArgs("button-released", &forwardEventArgs<&CSelector::onButtonReleased>);
    info->setEventHandlerWithArgs("button-enter", &forwardEventArgs<&CSelector::onButtonEnter>);
    info->setEventHandlerWithArgs("button-exit", &forwardEventArgs<&CSelector::onButtonExit>);
    info->setEventHandlerWithArgs("button-cancelled-r", &forwardEventArgs<&CSelector::onButtonCancelledR>);
    info->setEventHandlerWithArgs("button-pressed-r", &forwardEventArgs<&CSelector::onButtonPressedR>);
    info->setEventHandlerWithArgs("button-released-r", &forwardEventArgs<&CSelector::onButtonReleasedR>);
    info->setEventHandlerWithArgs("button-xbutton", &forwardEventArgs<&CSelector::onButtonXButton>);
    info->setEventHandler("rebuild-buttons", &forwardEvent<&CSelector::onRebuildButtons>);
}

// ---- CSelectorFPS ------------------------------------------------------------------------

CSelectorFPS::~CSelectorFPS()
{
    mSharedAttribute.release();
}

CObject* CSelectorFPS::create()
{
    return new CSelectorFPS();
}

CErrorList* CSelectorFPS::initChilds()
{
    return initChildsWithSetting(mSharedAttribute);
}

// Finds the first button whose visible title, read as a number, equals the value: 60 picks the
// button titled "60". Without a match the selection is cleared. Setting "active-button" leads
// through onActiveButton, so following the value does not store it again.
CErrorList* CSelectorFPS::syncFromValue()
{
    const int32_t value = getAttrInt("value");
    int32_t match = kNoButton;
    for (int32_t i = 0; i < buttons().count(); ++i)
        if (buttons()[i]->getAttrString("title").toInt(0) == value) {
            match = i;
            break;
        }
    if (CErrorList* error = setAttrChecked(CString("active-button"), match, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CSelectorFPS::onValue(CVariant&)
{
    return syncFromValue();
}

// What gets stored is the visible title, not the index. An index outside the row passes null, so
// clearing the selection stores nothing.
CErrorList* CSelectorFPS::setActiveButton(int32_t index, bool isUserAction)
{
    const bool isButton = index >= 0 && index < buttons().count();
    const CString title = isButton ? buttons()[index]->getAttrString("title") : CString();
    return setActiveButtonAndStore(index, isUserAction, mSharedAttribute, isButton ? &title : nullptr);
}

void CSelectorFPS::registerClass(CClassInfo* info)
{
    CSelector::registerClass(info);
    info->setAttrHandler("value", &forwardAttr<&CSelectorFPS::onValue>);
}

// ---- CSelectorSharedAttr -------------------------------------------------------------------

CSelectorSharedAttr::~CSelectorSharedAttr()
{
    mSharedAttribute.release();
}

CObject* CSelectorSharedAttr::create()
{
    return new CSelectorSharedAttr();
}

CErrorList* CSelectorSharedAttr::init()
{
    if (CErrorList* error = CSelector::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Read before initChilds runs, because syncFromValue already subtracts it there.
    mValueIncrement = getAttrInt("value-incr");
    return nullptr;
}

CErrorList* CSelectorSharedAttr::initChilds()
{
    return initChildsWithSetting(mSharedAttribute);
}

// The value is the button index shifted by the increment, and setActiveButton adds it back. With
// an increment of 1, value 3 selects button 2, and a click on button 2 stores "3". A value that
// falls outside the row leaves no button active.
CErrorList* CSelectorSharedAttr::syncFromValue()
{
    if (CErrorList* error = setAttrChecked(CString("active-button"), getAttrInt("value") - mValueIncrement, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CSelectorSharedAttr::onValue(CVariant&)
{
    return syncFromValue();
}

CErrorList* CSelectorSharedAttr::setActiveButton(int32_t index, bool isUserAction)
{
    const CString stored = CString::fromInt(index + mValueIncrement);
    return setActiveButtonAndStore(index, isUserAction, mSharedAttribute, &stored);
}

void CSelectorSharedAttr::registerClass(CClassInfo* info)
{
    CSelector::registerClass(info);
    info->setAttrHandler("value", &forwardAttr<&CSelectorSharedAttr::onValue>);
}

} // namespace zek
