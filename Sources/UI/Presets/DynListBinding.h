#pragma once
// Binding a control to a dynamic list named by one of its attributes, where the markup
// may name a plain value list instead (UI/Parameters/CValueList.h): such a list is
// wrapped in a "dynlist-value-list" child of the control (UI/Presets/CDynListValueList.h),
// made from the template the control's "dynlist-value-list-tag" names, else from the
// class "ui:dynlist-value-list", with "value-list" the list's full name. The target
// follows the list's "dynamic-list-updated" with the control's handler changeEvent, and
// the binding runs changeEvent on the control once.
//
// Errors: required and nothing usable named: "Name attribute '%1' refers to invalid
// dynamic/value list '%2' (in '%3')."; the wrapper's creation errors.
//
// Threads: the UI thread.

#include "Core/CString.h"
#include "Core/CTarget.h"

namespace zek {

class CDynListObject;
class CErrorList;
class CObject;

[[nodiscard]] CErrorList* bindDynamicList(CObject* owner, CTarget<CDynListObject*>& target, const char* attrName,
                                          const char* changeEvent, bool required);

} // namespace zek
