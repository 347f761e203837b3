// CAudioFilterGenArray: generators by index.

#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Core/CErrorList.h"

namespace zek {

// Builds an indexed table of generators from child markup objects and answers lookups in it. Each
// item resolves its generator and slot number in its own init; the array enters its item children
// in initChilds, after the base pass, and getGen reads through the slot to that item's generator.
CObject* CAudioFilterGenArrayItem::create()
{
    return new CAudioFilterGenArrayItem();
}

CErrorList* CAudioFilterGenArrayItem::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (!dynamic_cast<CAudioFilterGenArray*>(owner()))
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class parent expected.");
    if (CErrorList* error = findObjectByAttr(mGen, "fltgen", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mIndex = getAttrInt("index");
    return nullptr;
}

CObject* CAudioFilterGenArray::create()
{
    return new CAudioFilterGenArray();
}

CErrorList* CAudioFilterGenArray::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    for (int i = 0; i < childCount(); ++i) {
        auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(childAt(i));
        if (!item || item->index() < 0)
            continue;
        // The table only grows, so slots already filled survive: an item with index 5 entering an
        // empty table makes six slots, 0 to 4 empty.
        if (mItems.count() <= item->index())
            mItems.setCount(item->index() + 1);
        mItems[item->index()] = item;
    }
    return nullptr;
}

CAudioFilterGen* CAudioFilterGenArray::getGen(int32_t index) const noexcept
{
    if (index < 0 || index >= mItems.count() || !mItems[index])
        return nullptr;
    return mItems[index]->gen();
}

} // namespace zek
