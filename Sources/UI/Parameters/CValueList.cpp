/*
 * Builds a list of item texts and raises an event when the result differs from what is held. init
 * reads the settings, initChilds makes the first build once the children exist, and later the
 * handlers for the capacity and the update event come back to updateValues. That method collects
 * into a local list, with the virtual addValues supplying the class's own items, and replaces the
 * two member lists at the very end. The static helpers at the bottom work on single texts and hold
 * no state.
 */
#include "UI/Parameters/CValueList.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "UI/CValueListItems.h"
#include "UI/Parameters/FramedHandlers.h"

namespace zek {

namespace {

// A named array and not a literal, because it is passed as a template argument, which a string
// literal cannot be.
constexpr char kValueListSource[] = "UI/CValueList";

CErrorList* framedValueList(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kValueListSource>(error, object, line);
}

// Both arrays hold the same texts, index by index.
bool sameTexts(const CStringArray& a, const CStringArray& b)
{
    if (a.count() != b.count())
        return false;
    for (int32_t i = 0; i < a.count(); ++i) {
        if (CString::compare(a[i], b[i]) != 0)
            return false;
    }
    return true;
}

} // namespace

CValueList::CValueList() noexcept = default;

CValueList::~CValueList() = default;

CObject* CValueList::create()
{
    return new CValueList();
}

void CValueList::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("max-capacity",
                              &framedAttrHandler<CValueList, kValueListSource, &CValueList::attrMaxCapacity>);
    classInfo->setEventHandler(kUpdateValues,
                               &framedPlainEventHandler<CValueList, kValueListSource, &CValueList::onUpdateValues>);
}

CErrorList* CValueList::init()
{
    if (CErrorList* error = CObject::init())
        return framedValueList(error, this, __LINE__);
    mAddEmptyValue = getAttrBool("add-empty-value");
    mAddManualItems = getAttrBool("is-add-manual-items");
    mSeparator = getAttrString("separator-char");
    return nullptr;
}

CErrorList* CValueList::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return framedValueList(error, this, __LINE__);
    if (CErrorList* error = updateValues())
        return framedValueList(error, this, __LINE__);
    return framedValueList(runEventBridged(kValueListReady, false), this, __LINE__);
}

CErrorList* CValueList::attrMaxCapacity(CVariant& value)
{
    return storeAndRebuild(mMaxCapacity, value);
}

CErrorList* CValueList::storeAndRebuild(int32_t& field, CVariant& value)
{
    int32_t number = 0;
    // A value that is no integer counts as 0, which for the capacity means no limit.
    if (!value.readInt(number))
        number = 0;
    if (number == field)
        return nullptr;
    field = number;
    return updateValues();
}

CErrorList* CValueList::onUpdateValues()
{
    return updateValues();
}

CErrorList* CValueList::updateValues()
{
    // A build that starts another one while it collects (a UI parameter changing its
    // activity when read) leaves the storing to that newer build.
    const uint32_t build = ++mBuildCount;
    CStringArray built;
    if (mAddEmptyValue)
        built.add(kEmptyValue);
    if (mAddManualItems)
        collectContentText(this, built);
    mFixedCount = built.count();
    if (CErrorList* error = addValues(built))
        return framedValueList(error, this, __LINE__);
    if (build != mBuildCount)
        return nullptr;
    // The head items do not count against the capacity; a subclass may have emptied them.
    if (mMaxCapacity > 0 && int64_t(built.count()) > int64_t(mMaxCapacity) + mFixedCount)
        built.setCount(mMaxCapacity + mFixedCount);
    // Copied after the capacity cut and before the separator cut, so both lists get the same
    // count.
    CStringArray full(built);
    if (!mSeparator.isEmpty()) {
        for (int32_t i = 0; i < built.count(); ++i) {
            // With the separator "/", "A/B/C" is shown as "A/B"; a text that begins with its sole
            // separator is shown empty.
            const int32_t at = built[i].findReverse(mSeparator);
            if (at >= 0)
                built[i] = built[i].mid(0, at);
        }
    }
    // Both lists are compared, since "A/1" turning into "A/2" leaves the shown text "A" as it was.
    if (sameTexts(built, mValues) && sameTexts(full, mFullValues))
        return nullptr;
    mValues.assign(built);
    mFullValues.assign(full);
    return framedValueList(runEventBridged(kValuesChanged, false), this, __LINE__);
}

CErrorList* CValueList::setValues(const CStringArray& texts)
{
    mValues.assign(texts);
    mFullValues.assign(texts);
    return framedValueList(runEventBridged(kValuesChanged, false), this, __LINE__);
}

CErrorList* CValueList::addValues(CStringArray& list)
{
    collectContentText(this, list);
    return nullptr;
}

void CValueList::collectContentText(CObject* object, CStringArray& list)
{
    // Collects across neighbouring children: "A", a line break and "B" become the one item
    // "A[BR]B".
    CString item;
    for (int i = 0; i < object->childCount(); ++i) {
        CObject* child = object->childAt(i);
        const CString& tag = child->typeTag();
        if (tag == "content") {
            item.append(child->getAttrString("value"));
        } else if (tag == "ui:textview-br") {
            item.append(CString(kLineBreak));
        } else if (tag == "ui:textview-p") {
            item.append(child->getAttrString("content"));
            // Text collected before a paragraph joins the paragraph's item; an empty result adds
            // none.
            if (!item.isEmpty()) {
                list.add(item);
                item = CString();
            }
            // The nested call collects into an item of its own, so texts inside the paragraph
            // follow as separate items.
            collectContentText(child, list);
        }
    }
    // Adds the text left over when no paragraph closed it.
    if (!item.isEmpty())
        list.add(item);
}

// ---- item texts ---------------------------------------------------------------------------------

bool CValueList::isItemAvailable(const CString& text)
{
    if (CString::compare(text, CValueListItems::separatorItem()) == 0)
        return false;
    const CString& mark = CValueListItems::unavailablePrefix();
    return CString::compare(text.mid(0, mark.length()), mark) != 0;
}

void CValueList::setItemAvailable(CString& out, const CString& text, bool available)
{
    const CString& mark = CValueListItems::unavailablePrefix();
    if (!available && isItemAvailable(text)) {
        out = mark + text;
        return;
    }
    if (available && CString::compare(text.mid(0, mark.length()), mark) == 0) {
        out = text.mid(mark.length());
        return;
    }
    out = text;
}

} // namespace zek
