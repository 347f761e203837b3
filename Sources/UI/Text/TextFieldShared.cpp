// Tab groups and on-screen keyboard keys of text fields (see TextFieldShared.h).

#include "UI/Text/TextFieldShared.h"

#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/CVariantMap.h"
#include "UI/KeyCodes.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

namespace zek::textfield {

// Both characters map to the same "--", so the groups "mix.1" and "mix#1" both give "mix--1" and
// share one list.
CString tabGroupName(const CString& group)
{
    CString name = group;
    name.replaceAll(".", "--");
    name.replaceAll("#", "--");
    return name;
}

CString tabGroupListName(const CString& group)
{
    return group.isEmpty() ? CString() : CString(".tab-group-value-list-") + tabGroupName(group);
}

CValueList* findTabGroupList(CView* root, const CString& listName)
{
    if (listName.isEmpty() || !root)
        return nullptr;
    // An object of another class under this name counts as no list, just like a missing one.
    return dynamic_cast<CValueList*>(root->findObject(listName));
}

CErrorList* joinTabGroup(CView* root, const CString& listName, const CString& listTag, const CString& member)
{
    CValueList* list = findTabGroupList(root, listName);
    if (!list) {
        if (!root)
            return ZEK_ERROR("@zekstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
        CObject* made = nullptr;
        // The leading "." belongs to the look-up form of the name only, so mid(1) drops it when
        // the child is named: ".tab-group-value-list-a" is created as "tab-group-value-list-a".
        if (CErrorList* error = root->createChild(made, listTag, listName.mid(1), false))
            return ZEK_PASS_ON(error);
        list = dynamic_cast<CValueList*>(made);
        if (!list)
            return ZEK_ERROR("@zekstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    }
    // The list is changed by copying its values, editing the copy and setting it back whole.
    // Duplicates are not filtered, so a member that joins twice is listed twice.
    CStringArray names;
    names.assign(list->values());
    names.add(member);
    if (CErrorList* error = list->setValues(names))
        return ZEK_PASS_ON(error);
    return nullptr;
}

void leaveTabGroup(CView* root, const CString& listName, const CString& member)
{
    CValueList* list = findTabGroupList(root, listName);
    if (!list)
        return;
    CStringArray names;
    names.assign(list->values());
    for (int32_t i = 0; i < names.count(); ++i) {
        // Stopping at the first match removes one entry per call, which pairs one leave with one
        // join and keeps the order of the other names.
        if (names[i] == member) {
            names.removeAt(i);
            break;
        }
    }
    // There is no error to return from here, so a failure of the list is printed and released
    // instead of passed on.
    CErrorList::printAndRelease(list->setValues(names));
}

CView* nextInTabGroup(CObject& finder, const CValueList& list, const CString& member, bool backward,
                      const std::function<bool(CView*)>& accepts)
{
    CStringArray names;
    names.assign(list.values());
    const int32_t count = names.count();
    if (count < 2)
        return nullptr;
    // The search stops at the member's first entry, so a name listed twice is stepped from its
    // first place.
    int32_t index = -1;
    for (int32_t i = 0; i < count && index < 0; ++i)
        if (names[i] == member)
            index = i;
    if (index < 0)
        return nullptr;
    const int32_t step = backward ? -1 : 1;
    for (int32_t tries = 0; tries < 2 * count; ++tries) {
        // Adding count before the modulo keeps the index from going negative: with three names,
        // stepping backward from 0 gives (0 - 1 + 3) % 3 = 2. After count steps the walk is back
        // at the member itself, so the callback must refuse it if it is not a valid answer.
        index = (index + step + count) % count;
        auto* view = dynamic_cast<CView*>(finder.findObject(names[index]));
        // Names that no longer lead to a view are passed over, so a stale entry does not stop the
        // walk.
        if (view && accepts(view))
            return view;
    }
    return nullptr;
}

CObject* findWindowObject(CView& field)
{
    CView* root = field.rootView();
    const CString window = root ? root->getAttrString("window") : CString();
    return window.isEmpty() ? nullptr : field.findObject(window);
}

CErrorList* openVirtualKeyboard(CView& field, CObject& window)
{
    CVariantMap arguments;
    arguments.get("popup-tag")->value.setFromString(field.getAttrString("virtual-keyboard-tag"));
    arguments.get("is-popup-toggle-always-create")->value.setInt(1);
    // Below the field's window, else above or beside it, clear of the editor's other
    // windows (and of the host's window around the main window): never over a row,
    // button or control that the user may be about to click.
    arguments.get("window-alignment")->value.setFromString(CString("bottom-window-center"));
    // The event has to run before the popup's name is read below, because that name is what the
    // window is then told.
    if (CErrorList* error = field.runEvent(CString("popup-toggle"), arguments))
        return ZEK_PASS_ON_OBJECT(error, field.getFullName());
    // The keyboard is the field's own popup; the window's popup may be another view's,
    // and a keyboard that is a helper window is never the window's popup.
    const CString* keyboard = field.localPopupWindow();
    // The attribute is written on each successful toggle, also with an empty name, so that the
    // window does not keep the name of an earlier keyboard.
    if (CErrorList* error = window.setAttribute(CString("last-virtual-keyboard"),
                                                keyboard ? *keyboard : CString(), true))
        return ZEK_PASS_ON_OBJECT(error, field.getFullName());
    return nullptr;
}

CErrorList* pressVirtualKeyboardKey(CObject& field, CVariantMap& arguments)
{
    const CString key = arguments.getString("key");
    if (key.isEmpty())
        return nullptr;
    const CString& capsPath = arguments.getString("caps-button");
    CObject* caps = capsPath.isEmpty() ? nullptr : field.findObject(capsPath);
    // Without a caps button, or when its path finds nothing, caps counts as off and letters are
    // typed in lower case.
    const bool capsOn = caps && caps->getAttrBool("is-active");
    int32_t code = 0;
    if (key == "OK") {
        code = int32_t(keycode::kEnter);
    } else if (key == "Cancel") {
        code = int32_t(keycode::kEscape);
    } else if (key == "Bkspace") {
        code = int32_t(keycode::kBackspace);
    } else if (key == "Tab") {
        code = int32_t(keycode::kTab);
    } else if (key == "CAPS") {
        // With a caps button the press ends here: its state is flipped and no key press reaches
        // the field.
        if (caps) {
            if (CErrorList* error = caps->setAttrChecked(CString("is-active"), int32_t(capsOn ? 0 : 1), true))
                return ZEK_PASS_ON_OBJECT(error, field.getFullName());
            return nullptr;
        }
        code = -1; // a key press fields ignore
    } else {
        // The keys are labelled in upper case and type lower case unless caps is on.
        code = key.charAt(0);
        if (!capsOn && code >= 'A' && code <= 'Z')
            code += 'a' - 'A';
    }
    // Shift is sent as 0 even for capitals, because the letter's case is already in the key code.
    CVariantMap press;
    press.get("is-ctrl")->value.setInt(0);
    press.get("is-shift")->value.setInt(0);
    press.get("keycode")->value.setInt(code);
    if (CErrorList* error = field.runEvent(CString("key-press"), press))
        return ZEK_PASS_ON_OBJECT(error, field.getFullName());
    return nullptr;
}

} // namespace zek::textfield
