/*
 * Collects the colour texts of the swatch's marked children into a map by index, which colorAt
 * then searches.
 */
#include "UI/Colors/CColorSwatch.h"

#include "Core/CErrorList.h"

namespace zek {

CObject* CColorSwatch::create()
{
    return new CColorSwatch();
}

CErrorList* CColorSwatch::initChilds()
{
    // The base pass comes first; when it fails, no entry is added to the map.
    if (CErrorList* error = CObject::initChilds())
        return CErrorList::add(error, CString("UI/CColorSwatch"), __LINE__, getFullName(), CString::emptyString());
    for (int i = 0; i < childCount(); ++i) {
        CObject* child = childAt(i);
        if (child->getAttrBool("is-color"))
            mColorByIndex.findOrInsert(child->getAttrInt("index"))->value = child->getAttrString("color");
    }
    return nullptr;
}

const CString& CColorSwatch::colorAt(int32_t index) const
{
    // find adds no node, so asking for an unknown index leaves the map unchanged.
    const CMap<int32_t, CString>::Node* node = mColorByIndex.find(index);
    return node ? node->value : CString::emptyString();
}

} // namespace zek
