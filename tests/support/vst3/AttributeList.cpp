/*
 * Serves an attribute list to a plug-in through a table of C functions. Each entry gets the
 * interface pointer, recovers the object with self and works on mValues, the same map that the
 * host-side setters fill. Setters replace whatever the name held, even a value of another kind;
 * getters go through find, which checks name and kind together.
 */
#include "support/vst3/AttributeList.h"

#include "tools/vst3host/HostText.h"

#include <algorithm>

namespace zek::test {

// The entries are matched to the interface's slots by position, so their order must stay that of
// v3_attribute_list: a setter and then its getter for integers, floats, strings and binary blocks.
const CAttributeList::Methods CAttributeList::kMethods = {
    kUnknownMethods,
    {&CAttributeList::setNumberEntry<int64_t>, &CAttributeList::getNumberEntry<int64_t>,
     &CAttributeList::setNumberEntry<double>, &CAttributeList::getNumberEntry<double>, &CAttributeList::setStringEntry, &CAttributeList::getStringEntry,
     &CAttributeList::setBinaryEntry, &CAttributeList::getBinaryEntry}};

CAttributeList::CAttributeList(vst3host::CHostObjectLedger& ledger) : CHostObject(ledger, "IAttributeList") {}

// getStringEntry takes the last stored unit for the terminator, so what is stored here has to end
// in a zero, as in setStringEntry.
void CAttributeList::setString(const std::string& id, const std::string& utf8)
{
    mValues[id] = vst3host::utf8ToUtf16(utf8);
}

vst3host::CHostInterface* CAttributeList::findInterface(const v3_tuid iid)
{
    return idIs(iid, v3_funknown_iid) || idIs(iid, v3_attribute_list_iid) ? &mList : nullptr;
}

// The kind must match exactly, without conversion: a name set as an integer gives null when asked
// for as a double. The null check comes first because the map lookup builds a std::string from id.
template <class T>
const T* CAttributeList::find(const char* id) const
{
    if (!id)
        return nullptr;
    auto found = mValues.find(id);
    return found != mValues.end() ? std::get_if<T>(&found->second) : nullptr;
}

template <class T>
v3_result V3_API CAttributeList::setNumberEntry(void* interface, const char* id, T value)
{
    if (!id)
        return V3_INVALID_ARG;
    self<CAttributeList>(interface).mValues[id] = value;
    return V3_OK;
}

template <class T>
v3_result V3_API CAttributeList::getNumberEntry(void* interface, const char* id, T* value)
{
    const T* found = self<CAttributeList>(interface).find<T>(id);
    if (!found || !value)
        return V3_FALSE;
    *value = *found;
    return V3_OK;
}

v3_result V3_API CAttributeList::setStringEntry(void* interface, const char* id, const int16_t* string)
{
    if (!id || !string)
        return V3_INVALID_ARG;
    String16 units;
    for (const int16_t* unit = string; *unit; ++unit)
        units.push_back(*unit);
    // The terminator is stored too, so even an empty string holds one unit and size() - 1 in
    // getStringEntry cannot wrap.
    units.push_back(0);
    self<CAttributeList>(interface).mValues[id] = std::move(units);
    return V3_OK;
}

v3_result V3_API CAttributeList::getStringEntry(void* interface, const char* id, int16_t* string,
                                                uint32_t sizeInBytes)
{
    const String16* found = self<CAttributeList>(interface).find<String16>(id);
    const size_t units = sizeInBytes / sizeof(int16_t);
    // A buffer of 0 or 1 byte has no room for a terminator, and units - 1 below would wrap.
    if (!found || !string || units == 0)
        return V3_FALSE;
    // A text of 4 units in a buffer of 6 bytes: 3 units fit, so 2 are copied and the third is the
    // zero. The shortened text still returns V3_OK.
    const size_t count = std::min(found->size() - 1, units - 1);
    std::copy(found->begin(), found->begin() + std::ptrdiff_t(count), string);
    string[count] = 0;
    return V3_OK;
}

v3_result V3_API CAttributeList::setBinaryEntry(void* interface, const char* id, const void* data, uint32_t size)
{
    // An empty block may come with a null pointer; it is stored as an empty vector.
    if (!id || (size > 0 && !data))
        return V3_INVALID_ARG;
    const auto* bytes = static_cast<const uint8_t*>(data);
    self<CAttributeList>(interface).mValues[id] = std::vector<uint8_t>(bytes, bytes + size);
    return V3_OK;
}

v3_result V3_API CAttributeList::getBinaryEntry(void* interface, const char* id, const void** data, uint32_t* size)
{
    // The caller gets a pointer into the stored vector, not a copy, so it holds only until the
    // name is set again or the list goes away.
    const std::vector<uint8_t>* found = self<CAttributeList>(interface).find<std::vector<uint8_t>>(id);
    if (!found || !data || !size)
        return V3_FALSE;
    *data = found->data();
    *size = uint32_t(found->size());
    return V3_OK;
}

} // namespace zek::test
