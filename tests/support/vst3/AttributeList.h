#pragma once
// CAttributeList: an IAttributeList over a map of named values (integers, floats, UTF-16
// strings, binary blocks), for the channel context and messages. A getter answers
// kResultFalse for a missing name or a value of another kind; getString copies at most
// the buffer's size in bytes / 2 - 1 units and terminates them. Host side, one thread.

#include "tools/vst3host/HostObject.h"

#include <travesty/message.h>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace zek::test {

class CAttributeList : public vst3host::CHostObject
{
public:
    explicit CAttributeList(vst3host::CHostObjectLedger& ledger);

    v3_attribute_list** list() { return as<v3_attribute_list>(v3_attribute_list_iid); }

    // Host-side access; strings in UTF-8.
    void setInt(const std::string& id, int64_t value) { mValues[id] = value; }
    void setFloat(const std::string& id, double value) { mValues[id] = value; }
    void setString(const std::string& id, const std::string& utf8);
    void setBinary(const std::string& id, std::vector<uint8_t> bytes) { mValues[id] = std::move(bytes); }
    bool has(const std::string& id) const { return mValues.count(id) != 0; }

private:
    using String16 = std::vector<int16_t>; // zero-terminated
    using Value = std::variant<int64_t, double, String16, std::vector<uint8_t>>;
    struct Methods
    {
        v3_funknown unknown;
        v3_attribute_list list;
    };
    static const Methods kMethods;

    vst3host::CHostInterface* findInterface(const v3_tuid iid) override;
    template <class T>
    const T* find(const char* id) const;
    // The number entries (int64_t and double).
    template <class T>
    static v3_result V3_API setNumberEntry(void* self, const char* id, T value);
    template <class T>
    static v3_result V3_API getNumberEntry(void* self, const char* id, T* value);
    static v3_result V3_API setStringEntry(void* self, const char* id, const int16_t* string);
    static v3_result V3_API getStringEntry(void* self, const char* id, int16_t* string, uint32_t sizeInBytes);
    static v3_result V3_API setBinaryEntry(void* self, const char* id, const void* data, uint32_t size);
    static v3_result V3_API getBinaryEntry(void* self, const char* id, const void** data, uint32_t* size);

    std::map<std::string, Value> mValues;
    vst3host::CHostInterface mList = makeInterface(&kMethods);
};

} // namespace zek::test
