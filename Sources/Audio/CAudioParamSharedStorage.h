#pragma once
// CAudioParamSharedStorage ("audio:param-shared-storage"): declares that one parameter
// of a process keeps its values in an app-data item, so every instance reading the same
// item shares them. "param" names the parameter relative to the process (the process
// definition prefixes "." and, inside a group object, the group's name), "data-name"
// the item, "storage-type" the store: "local" (this product), "group" (the maker's
// product group) or "global" (every product of the maker), compared exactly. When the
// process is instantiated the collector adds the shared parameter
// (CAudioParamCollector::addSharedParam).
//
// Threads: built and initialised with the shared tree; read-only afterwards.

#include "Core/CObject.h"
#include "Core/CString.h"

namespace zek {

class CAppData;

class CAudioParamSharedStorage : public CObject
{
public:
    // The create function of "audio:param-shared-storage" (common register function).
    static CObject* create();
    CAudioParamSharedStorage() = default;
    ~CAudioParamSharedStorage() override = default;

    // Runs CObject::init, then checks in this order (the first failure ends it, with a
    // frame naming this object): "param" not empty ("Invalid parameter name
    // specified."), "data-name" not empty ("Invalid shared data name specified."),
    // "storage-type" one of the three ("Invalid storage type "%1" specified.").
    [[nodiscard]] CErrorList* init() override;

    const CString& paramName() const noexcept { return mParamName; }
    const CString& dataName() const noexcept { return mDataName; }
    // Null until init succeeded.
    CAppData* store() const noexcept { return mStore; }

private:
    CString mParamName;
    CString mDataName;
    CAppData* mStore = nullptr;
};

} // namespace zek
