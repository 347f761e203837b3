#pragma once
// What the text view and the editable read-out share as text fields: the tab group's
// value list under the window's root view, and the keys of the on-screen keyboard.
//
// Tab groups: fields with the same "tab-group" share the value list named
// ".tab-group-value-list-<group>" ("." and "#" in the group each replaced by "--")
// under the root view; it holds their full names in the order they joined.
//
// Threads: the UI thread.

#include "Core/CString.h"

#include <functional>

namespace zek {

class CErrorList;
class CObject;
class CValueList;
class CVariantMap;
class CView;

namespace textfield {

// The group's name with "." and "#" each replaced by "--".
CString tabGroupName(const CString& group);
// The list's name for a group (with its leading "."), empty for an empty group.
CString tabGroupListName(const CString& group);
// The list under the root view, or null.
CValueList* findTabGroupList(CView* root, const CString& listName);
// Appends the member's name to the list, made from the class tag first when missing.
// Errors: no root view, or what was made is no value list ("@zekstr_CTextView_init_
// FailTabGroupValueList Unable to create tab group value list"); the list's own.
[[nodiscard]] CErrorList* joinTabGroup(CView* root, const CString& listName, const CString& listTag,
                                       const CString& member);
// Takes the member's first entry out of the list (nothing without the list); an error
// is printed.
void leaveTabGroup(CView* root, const CString& listName, const CString& member);

// The view after (backward: before) the member in the tab group's list, going round the
// list, that `accepts` takes; names are looked up from `finder`. Null when the list has
// fewer than two names, the member is not in it, or no view is taken in two rounds.
CView* nextInTabGroup(CObject& finder, const CValueList& list, const CString& member, bool backward,
                      const std::function<bool(CView*)>& accepts);

// The window object named by the field's root view's "window", or null.
CObject* findWindowObject(CView& field);
// Opens the field's on-screen keyboard ("popup-toggle" with its "virtual-keyboard-tag",
// always created, "bottom-window-center": below the field's window, centred on it, else
// above or beside it, clear of every window of the editor wherever the screen has room,
// CWindowRenderer::placeClearOfEditor) and names it in the window's
// "last-virtual-keyboard" (empty when nothing opened).
[[nodiscard]] CErrorList* openVirtualKeyboard(CView& field, CObject& window);

// "virtual-keyboard-press" {"key", "caps-button"} on a field: "OK", "Cancel", "Bkspace"
// and "Tab" become Return, Escape, Backspace and Tab; "CAPS" toggles the caps button's
// "is-active" (without a caps button the key code -1, which fields ignore); any other
// label types its first character, "A" to "Z" in lower case unless caps is active. The
// key goes to the field as "key-press" {"is-ctrl" 0, "is-shift" 0, "keycode"}. An
// empty label does nothing.
[[nodiscard]] CErrorList* pressVirtualKeyboardKey(CObject& field, CVariantMap& arguments);

} // namespace textfield
} // namespace zek
