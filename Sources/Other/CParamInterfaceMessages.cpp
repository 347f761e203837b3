// The messages of the parameter interface: field writers and readers.

#include "Other/CParamInterfaceMessages.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/StreamFields.h"

namespace zek {

namespace {

// A field that could not be written is reported and left out; the message goes on.
void reportWriteError(CErrorList* error)
{
    if (!error)
        return;
    CErrorList::print(error);
    CErrorList::release(error);
}

} // namespace

// The name goes in first because the receiving end reads it before running the event. The explicit
// CString matters: a bare const char* would convert to bool in preference to CString and pick the
// flag overload.
CParamMessageWriter::CParamMessageWriter(const char* name)
{
    put(CString(name));
}

void CParamMessageWriter::put(int32_t value)
{
    reportWriteError(writeInt32(mBuffer, value));
}

// A flag travels as an integer, 1 or 0, and the matching reader takes it back as one.
void CParamMessageWriter::put(bool flag)
{
    put(int32_t(flag ? 1 : 0));
}

void CParamMessageWriter::put(double value)
{
    reportWriteError(writeDouble(mBuffer, value));
}

void CParamMessageWriter::put(const CString& text)
{
    reportWriteError(mBuffer.writeString(text));
}

// The count goes first, and a null entry is written as an empty string so that the count stays
// true: "a", null, "c" becomes 3, "a", "", "c".
void CParamMessageWriter::put(const CStringArray& texts)
{
    put(int32_t(texts.count()));
    for (int i = 0; i < texts.count(); ++i) {
        const CString* text = texts.at(i);
        put(text ? *text : CString::emptyString());
    }
}

void CParamMessageWriter::put(const CAudioParamChange& change)
{
    reportWriteError(CAudioParamStorage::saveValues(change, mBuffer));
}

void CParamMessageWriter::put(const CAudioParamInfo& info)
{
    reportWriteError(info.save(mBuffer));
}

void CParamMessageWriter::put(const CAudioPreset& preset)
{
    reportWriteError(preset.save(mBuffer));
}

void CParamMessageWriter::put(const CAudioPresetBank& bank)
{
    reportWriteError(bank.save(mBuffer));
}

void CParamMessageWriter::finish(CDataBuffer& out)
{
    mBuffer.getData(out);
}

[[nodiscard]] CErrorList* readParamField(CInputStream& in, int32_t& value)
{
    if (CErrorList* error = readInt32(in, value))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// Any value but 0 reads as true. On an error the flag keeps its old value, and the error goes back
// as it is since the integer reader has already added the frame.
[[nodiscard]] CErrorList* readParamField(CInputStream& in, bool& flag)
{
    int32_t value = 0;
    if (CErrorList* error = readParamField(in, value))
        return error;
    flag = value != 0;
    return nullptr;
}

[[nodiscard]] CErrorList* readParamField(CInputStream& in, double& value)
{
    if (CErrorList* error = readDouble(in, value))
        return ZEK_PASS_ON(error);
    return nullptr;
}

[[nodiscard]] CErrorList* readParamField(CInputStream& in, CString& text)
{
    if (CErrorList* error = in.readString(text))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// The array is cleared before the count is read, so a failure leaves only the strings read up to
// then. A count of 0 or less gives an empty array without an error.
[[nodiscard]] CErrorList* readParamField(CInputStream& in, CStringArray& texts)
{
    texts.clear();
    int32_t count = 0;
    if (CErrorList* error = readParamField(in, count))
        return error;
    // Each string is read as it comes: a forged count ends at the message's end, having
    // added no more strings than the bytes held.
    for (int32_t i = 0; i < count; ++i) {
        CString text;
        if (CErrorList* error = readParamField(in, text))
            return error;
        texts.add(text);
    }
    return nullptr;
}

namespace {

// Shared by the preset and bank readers; it works for a record type whose load takes the stream
// and returns an error or null.
template <class Record>
[[nodiscard]] CErrorList* loadRecord(CInputStream& in, Record& record)
{
    if (CErrorList* error = record.load(in))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace

[[nodiscard]] CErrorList* readParamField(CInputStream& in, CAudioPreset& preset)
{
    return loadRecord(in, preset);
}

[[nodiscard]] CErrorList* readParamField(CInputStream& in, CAudioPresetBank& bank)
{
    return loadRecord(in, bank);
}

[[nodiscard]] CErrorList* readParamChange(CInputStream& in, CAudioParamChangeBuffer& buffer, CAudioParamChange& change,
                            void* sender)
{
    if (CErrorList* error = CAudioParamStorage::loadValues(buffer, in, change, sender))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// Each optional part follows its own flag, so the two can be left out independently: with null
// info and values given, the fields are the id, 0, 1 and the values. readInfo and readValues
// depend on this order.
void CUpdateParamInfoMessage::write(CDataBuffer& out, int32_t listenerId, const CAudioParamInfo* info,
                                    const CAudioParamChange* values)
{
    CParamMessageWriter writer(kName);
    writer.put(listenerId);
    writer.put(info != nullptr);
    if (info)
        writer.put(*info);
    writer.put(values != nullptr);
    if (values)
        writer.put(*values);
    writer.finish(out);
}

// Starts at the information flag, so the listener id must have been read already. With a zero flag
// slot is left as it is; dropping a held description is up to the caller, who learns of it through
// hasInfo.
CErrorList* CUpdateParamInfoMessage::readInfo(CInputStream& in, bool& hasInfo, CAudioParamInfo*& slot)
{
    if (CErrorList* error = readParamField(in, hasInfo))
        return error;
    if (!hasInfo)
        return nullptr;
    if (CErrorList* error = CAudioParamInfo::createAndLoad(slot, in))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// Must follow readInfo on the same stream, since the values flag lies right behind the information
// part. When hasValues comes out false, values and change are not touched, so check it before
// using them.
CErrorList* CUpdateParamInfoMessage::readValues(CInputStream& in, void* sender)
{
    if (CErrorList* error = readParamField(in, hasValues))
        return error;
    if (!hasValues)
        return nullptr;
    return readParamChange(in, values, change, sender);
}

namespace {

// Writes the id, tag and kind even for a null record, and the message then ends after the kind.
// Unlike in the parameter information message, no flag tells whether a record follows.
template <class Record>
void writeRegistryData(CDataBuffer& out, int32_t listenerId, int32_t tag, int32_t kind, const Record* record)
{
    CParamMessageWriter writer(CRegistryDataMessage::kName);
    writer.put(listenerId);
    writer.put(tag);
    writer.put(kind);
    if (record)
        writer.put(*record);
    writer.finish(out);
}

} // namespace

// The kind written here is how the receiver knows which record type to load, so it has to match
// the type of the record passed along.
void CRegistryDataMessage::writePreset(CDataBuffer& out, int32_t listenerId, int32_t tag, const CAudioPreset* preset)
{
    writeRegistryData(out, listenerId, tag, kPresetKind, preset);
}

void CRegistryDataMessage::writeBank(CDataBuffer& out, int32_t listenerId, int32_t tag, const CAudioPresetBank* bank)
{
    writeRegistryData(out, listenerId, tag, kBankKind, bank);
}

} // namespace zek
