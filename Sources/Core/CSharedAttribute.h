#pragma once
// CSharedAttribute: the markup object "core:shared-attribute". It keeps one attribute of
// its own in step with a string item of an app-data store (Core/CAppData.h), so that a
// setting such as the interface scale outlives the host's run and is shared by every
// plug-in instance and editor of the process that uses the same store and item.
//
// Attributes, read once, in init:
//   "storage-type"  "local", "group" or "global" (exactly): the store
//   "attribute"     the name of the attribute the object sets on itself; required
//   "data-name"     the item's name; when empty, the object's own name
//   "def-value"     the text used while the store holds no such item
// Events: "update" (no arguments) reads the item again and sets the attribute;
// "release-child-bridged" as every class.
//
// Round trip: storeValue writes the item; the store tells the listener of every shared
// attribute of the process filed under that item (this one included) on the writing
// thread; each listener posts "update" to its owner through the owner's event bridge, so
// the attribute is set on the owner's bridge thread, handlers run at once and its
// subscribers told. A write that fails changes nothing (nobody is told).
//
// Threads: the object belongs to its tree's thread; init, update, storeValue and uninit
// run there. Only the listener's update runs on the writing thread, inside the store's
// notifier mutex (never the store's own mutex); it reads nothing but the owner's name
// and bridge. uninit detaches the listener, waiting for a notification in progress.

#include "Core/CAppDataListener.h"
#include "Core/CObject.h"

namespace zek {

struct CClassTableEntry;
class CAppData;
class CClassInfo;
class CErrorList;
class CSharedAttribute;

class CSharedAttributeListener : public CAppDataListener<CSharedAttribute>
{
public:
    using CAppDataListener<CSharedAttribute>::CAppDataListener;
    // Detaches before the owner's parts go.
    ~CSharedAttributeListener() override;

    // Posts "update" to the owner (the record is not examined). Writing thread.
    void update(const CUpdateRecord* record) override;
};

class CSharedAttribute : public CObject
{
public:
    CSharedAttribute() noexcept;
    ~CSharedAttribute() override;

    // The create and register functions of "core:shared-attribute": the register
    // function enters the base's events and "update".
    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // Runs the base init, chooses the store, reads the names, attaches the listener and
    // sets the attribute from the store or the default. Errors, each with a frame naming
    // the object: "Invalid storage type "<text>" specified.", "No attached attribute
    // name specified.", and those of the base init and of the first update.
    [[nodiscard]] CErrorList* init() override;
    // Detaches the listener, then the base uninit.
    void uninit() override;

    // The handler of "update": sets the attribute, handler at once, to the item's text
    // or the default. Nothing before init has chosen a store.
    [[nodiscard]] virtual CErrorList* update();
    // Writes value as the item, this object the sender. The attribute is not set here:
    // it follows through the notification. Reports nothing (always null).
    [[nodiscard]] CErrorList* storeValue(const CString& value);

    // What init chose; null and empty before.
    CAppData* store() const { return mStore; }
    const CString& attributeName() const { return mAttributeName; }
    const CString& dataName() const { return mDataName; }
    const CString& defaultValue() const { return mDefaultValue; }

private:
    CAppData* mStore = nullptr;
    CSharedAttributeListener mListener;
    CString mAttributeName;
    CString mDataName;
    CString mDefaultValue;
};

// The class table of the shared attributes ("core:shared-attribute"), ending with the
// null entry; the application's start-up registers it once.
const CClassTableEntry* coreSharedAttributeClassTable();

} // namespace zek
