/*
 * Mirrors one named value of an application data store in an attribute of this object. init picks
 * the store, registers the listener and reads the first value. A later change in the store calls
 * the listener, which only posts an "update" event, and that event's handler reads the store again
 * and sets the attribute. storeValue goes the other way and writes to the store.
 */
#include "Core/CSharedAttribute.h"

#include "Core/CAppData.h"
#include "Core/CClassInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "Core/CVariantMap.h"

namespace zek {

// ---- listener ------------------------------------------------------------------------------

CSharedAttributeListener::~CSharedAttributeListener()
{
    // Detaches from the store, which could otherwise notify a destroyed listener.
    setNotifier(nullptr);
}

// Runs on the thread that wrote the store, so it does not touch the attribute itself; it posts an
// event and leaves the reading to CSharedAttribute::update.
void CSharedAttributeListener::update(const CUpdateRecord* /*record*/)
{
    CSharedAttribute* attribute = owner();
    CVariantMap arguments;
    attribute->postBridgedEvent(attribute->getFullName(), "update", arguments);
}

// ---- class -----------------------------------------------------------------------------------

CSharedAttribute::CSharedAttribute() noexcept : mListener(this) {}

CSharedAttribute::~CSharedAttribute() = default;

CObject* CSharedAttribute::create()
{
    return new CSharedAttribute();
}

void CSharedAttribute::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    // Links the event name the listener posts to the method that reads the store.
    classInfo->setEventHandler("update", &eventHandler<CSharedAttribute, &CSharedAttribute::update>);
}

const CClassTableEntry* coreSharedAttributeClassTable()
{
    static const CClassTableEntry table[] = {
        {"core:shared-attribute", CSharedAttribute::create, CSharedAttribute::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

// ---- passes --------------------------------------------------------------------------------

CErrorList* CSharedAttribute::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    const CString storageType = getAttrString("storage-type");
    if (storageType == "local")
        mStore = &CAppDataLocal::global();
    else if (storageType == "group")
        mStore = &CAppDataGroup::global();
    else if (storageType == "global")
        mStore = &CAppDataGlobal::global();
    else
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CSharedAttribute_init_InvalidStorageType Invalid storage type \"%1\" specified.",
                                storageType);

    mAttributeName = getAttrString("attribute");
    if (mAttributeName.isEmpty()) {
        // A null store marks the object as not initialised, which turns update and storeValue into
        // calls that do nothing and succeed.
        mStore = nullptr;
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CSharedAttribute_init_NoAttribute No attached attribute name specified.");
    }
    mDataName = getAttrString("data-name");
    // Without a "data-name" the object's own name serves as the key in the store.
    if (mDataName.isEmpty())
        mDataName = getName();
    mDefaultValue = getAttrString("def-value");

    // The listener reads this object's name from the writing thread; the attribute's
    // record is entered now, so that no later setting changes the attribute map's shape
    // while a notification may be reading it.
    findOrAddAttr(mAttributeName);
    // The key is made from the address of mDataName, so the name has to be final by now.
    // Registering before the first read also means that a write falling between the two still
    // posts an event and is not missed.
    mListener.setNotifier(mStore, CAppData::nameKey(&mDataName));

    if (CErrorList* error = update())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CSharedAttribute::uninit()
{
    // Comes before the base class takes the object down, because a notification uses the object's
    // name and its event posting.
    mListener.setNotifier(nullptr);
    CObject::uninit();
}

// ---- the item ----------------------------------------------------------------------------

CErrorList* CSharedAttribute::update()
{
    if (!mStore)
        return nullptr;  // not initialised: nothing to read
    // mDefaultValue is handed along for a name the store does not hold.
    const CString value = CAppData::readString(*mStore, mDataName, mDefaultValue);
    if (CErrorList* error = setAttribute(mAttributeName, value, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CSharedAttribute::storeValue(const CString& value)
{
    // Without a store the value is dropped and the call still succeeds.
    if (mStore)
        CAppData::writeString(*mStore, mDataName, value, this);
    return nullptr;
}

} // namespace zek
