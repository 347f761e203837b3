#pragma once
// CAudioParamDef ("audio:param"): the markup declaration of one audio parameter. Its init
// turns the attributes into the information record it holds (Audio/CAudioParamInfo.h);
// the parameter's name is the definition's full object name. Parameter records bind the
// record (CAudioParam::bindDef, findDef); process definitions find definitions among
// their children. After init a definition never changes.
//
// Attributes (all read once, in init; absent ones read as 0, false or empty):
//   "element-size"       values per element: 1 or more, and 1 unless the data is float
//   "data-type"          exactly "string" or "raw"; any other text is float
//   "is-single-group", "is-single-element"
//   "is-persistent", "is-storable", "is-global"
//                        persistent wins over storable; either makes the record global
//   "visual-name", "param-registry"
//   "converter", "converter2", "converter3" ...
//                        the converter of component 0, 1, 2 ... (one path per
//                        component; an absent one is the empty path, which fails)
//   "min-values", "max-values"
//                        one text per component, separated by blanks
//   "state-names"        see parseStateNames
//   "switch-values"      numbers separated by ","; one that is not a number drops them
//                        all; "switch-names" (texts separated by ",") names them and is
//                        padded with empty names to their count
//   "def-values"         the default-values text (Audio/CAudioParamStorage.h); it must
//                        give at least one group
//
// Threads: built on the loading thread of the shared tree; the record is then read
// without locks from any thread.

#include "Audio/CAudioParamInfo.h"
#include "Core/CObject.h"

namespace zek {

class CAudioParamDef : public CObject
{
public:
    // The create function of "audio:param" (common register function).
    static CObject* create();

    // Runs CObject::init, then builds the record step by step in the order of the
    // attribute list above. The first failure ends it and comes back with a frame naming
    // the definition; the steps before it keep what they set:
    //  - "Invalid element size %1 specified." (%1 the attribute's text, "" when absent);
    //  - "Invalid element size %1 for non-float data specified.";
    //  - the converter, range, state-name and default-value parsers' errors;
    //  - "No default values specified." when the defaults hold no group.
    [[nodiscard]] CErrorList* init() override;

    // The state-names step of init. Two forms:
    //  - markup: states separated by ";" (empty parts dropped), each a long name with an
    //    optional short one after "|": the long name is the first part trimmed, the short
    //    name the first 7 characters of the second part trimmed (of the long name without
    //    a second part). "Lo;Mid|Md;High" gives Lo, Mid, High and Lo, Md, High;
    //  - stored: "@item" names an "alst" item of the local app-data store, "@/item" one of
    //    the global store. The item is a 32-bit word, 0 for no states, else a preset bank
    //    (Audio/CAudioPreset.h) whose presets are the states: each preset's name after its
    //    first ":", read as one state of the markup form with ";" in place of "|".
    // Fails with "No state names data available in '%1'." (%1 the whole text) when the
    // item is absent or empty, or with the item's read error.
    [[nodiscard]] CErrorList* parseStateNames(const CString& text);

    const CAudioParamInfo& info() const noexcept { return mInfo; }

private:
    // Appends a state: a long name and its short name cut to kShortNameLength.
    void addState(const CString& name, const CString& shortName);
    // The switch values and names.
    void parseSwitches();

    CAudioParamInfo mInfo;
};

} // namespace zek
