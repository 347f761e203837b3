/*
 * Collects name pairs from a definition's attributes and its content children into one owned list.
 * initChilds passes each content text to parseContent, which appends to the list that the
 * attribute pair may have started.
 */
#include "Audio/CAudioParamRemapDef.h"

#include "Core/CErrorList.h"
#include "Core/CStringArray.h"

namespace zek {

CObject* CAudioParamRemapDef::create()
{
    return new CAudioParamRemapDef();
}

CAudioParamRemapDef::~CAudioParamRemapDef()
{
    // The array holds plain pointers, so the pairs are deleted here, including those read before a
    // failed initChilds.
    for (int32_t i = mPairs.count() - 1; i >= 0; --i)
        delete mPairs[i];
}

CErrorList* CAudioParamRemapDef::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    const CString& orig = getAttrString("orig");
    const CString& replacement = getAttrString("new");
    // A pair with only one side given is passed over without an error of its own.
    if (!orig.isEmpty() && !replacement.isEmpty()) {
        Pair* pair = mPairs.add(new Pair);
        pair->orig = orig;
        pair->replacement = replacement;
    }
    for (int32_t i = 0; i < childCount(); ++i) {
        CObject* child = childAt(i);
        if (child->typeTag() != "content")
            continue;
        const CString text = child->getAttrString("value");
        if (text.isEmpty())
            continue;
        if (!parseContent(text))
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' defined.",
                                    text);
    }
    if (mPairs.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
    return nullptr;
}

bool CAudioParamRemapDef::parseContent(const CString& text)
{
    // With ";" present, blanks around "=" are harmless. Without it, "a = b" is cut at the blanks,
    // and its first part "a" yields one piece instead of two, so the text is rejected.
    const int32_t separator = text.find(";") >= 0 ? ';' : ' ';
    CStringArray parts;
    text.split(parts, separator, true, true);
    CStringArray pieces;
    for (int32_t i = 0; i < parts.count(); ++i) {
        parts[i].split(pieces, '=', true, true);
        if (pieces.count() != 2)
            return false;
        Pair* pair = mPairs.add(new Pair);
        pair->orig = pieces[0].trim();
        pair->replacement = pieces[1].trim();
    }
    return true;
}

} // namespace zek
