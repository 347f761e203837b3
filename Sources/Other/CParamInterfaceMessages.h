#pragma once
// The messages of the parameter interface: one struct per message, which fixes its
// name and the order of its fields in both directions. Senders call the struct's
// static write, which builds the whole message; receivers read the payload into the
// struct's fields from the end's message reader. Nothing else writes or reads these
// bytes by hand.
//
// A message is one flat block: the event name as a stream string, then the fields with
// no alignment, padding, length, version or checksum of its own. Field forms:
//   i32     4 bytes little-endian; also counts, kinds, flags (written 0 or 1, read as
//           true when not 0) and booleans
//   f64     8 bytes, an IEEE 754 double, little-endian
//   string  a stream string: u32 byte count, then that many UTF-8 bytes (readers refuse
//           counts above 61,440)
//   records a value-change block (CAudioParamStorage::saveValues), a parameter
//           information record (CAudioParamInfo::save), a preset (CAudioPreset::save)
//           or a bank (CAudioPresetBank::save), as their own classes write them
// Example: "unlisten-param" for listener 65,539 is 0E 00 00 00, the 14 bytes of the
// name, 03 00 01 00: 22 bytes.
//
// Ids made by a client: parameter listener, registry listener and undo ids are
// (client id << 16) + that client's running count of the kind + 1. The base sends each
// answer to the client in bits 16 to 31 of the id (clientOfId); -1 as destination is
// every client; undo id -1 is "no undo step".
//
// Writing: a field that fails to write (a text longer than a stream string may be, a
// record that cannot be saved) is printed to the console and left out; the rest is
// still written and the message goes out as far as it was built. Reading: each read
// stops at the first field that fails (a message cut short, a text too long) and
// returns the stream's error with a frame; the fields read before it keep their
// values, so handlers read every field before they change anything.
//
// Threads: none of this locks. Writing allocates from the pool allocator (a message
// beyond 1,024 bytes takes further blocks while it is built, one beyond 64 bytes a pool
// block for the flat result) and may be called on any thread, the audio thread
// included; a write error prints, which the audio thread's messages never meet (they
// carry numbers only).

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioPreset.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>

namespace zek {

class CAudioParamInfo;
class CDataBuffer;
class CErrorList;
class CInputStream;

// The client a reply for an id goes to: bits 16 to 31 of the id, shifted arithmetically.
constexpr int32_t clientOfId(int32_t id) noexcept
{
    return id >> 16;
}

// Builds one message: the name at construction, then the fields in order, then finish.
// Failed fields are printed and dropped (see the file comment).
class CParamMessageWriter
{
public:
    explicit CParamMessageWriter(const char* name);
    CParamMessageWriter(const CParamMessageWriter&) = delete;
    CParamMessageWriter& operator=(const CParamMessageWriter&) = delete;

    void put(int32_t value);
    void put(bool flag);
    void put(double value);
    void put(const CString& text);
    // The count, then the strings.
    void put(const CStringArray& texts);
    void put(const CAudioParamChange& change);
    void put(const CAudioParamInfo& info);
    void put(const CAudioPreset& preset);
    void put(const CAudioPresetBank& bank);

    // Moves the bytes into out (its old contents lost); the writer is empty afterwards.
    void finish(CDataBuffer& out);

private:
    CWriteSeqBuffer mBuffer;
};

// Field readers. A string list is cleared first; a count below 1 reads no string, and a
// list cut short keeps the strings read before the cut.
[[nodiscard]] CErrorList* readParamField(CInputStream& in, int32_t& value);
[[nodiscard]] CErrorList* readParamField(CInputStream& in, bool& flag);
[[nodiscard]] CErrorList* readParamField(CInputStream& in, double& value);
[[nodiscard]] CErrorList* readParamField(CInputStream& in, CString& text);
[[nodiscard]] CErrorList* readParamField(CInputStream& in, CStringArray& texts);
[[nodiscard]] CErrorList* readParamField(CInputStream& in, CAudioPreset& preset);
[[nodiscard]] CErrorList* readParamField(CInputStream& in, CAudioPresetBank& bank);

// A whole message of the given fields.
template <class... Fields>
void writeParamMessage(CDataBuffer& out, const char* name, const Fields&... fields)
{
    CParamMessageWriter writer(name);
    (writer.put(fields), ...);
    writer.finish(out);
}

// The fields in order; stops at the first that fails.
template <class... Fields>
[[nodiscard]] CErrorList* readParamFields(CInputStream& in, Fields&... fields)
{
    CErrorList* error = nullptr;
    (void)(((error = readParamField(in, fields)) == nullptr) && ...);
    return error;
}

// A value-change block into change (its values and items held by buffer, sender
// recorded as the change's originator).
[[nodiscard]] CErrorList* readParamChange(CInputStream& in, CAudioParamChangeBuffer& buffer,
                                          CAudioParamChange& change, void* sender);

// ---- commands, client to base ----------------------------------------------------------

struct CCreateUndoDataMessage
{
    static constexpr const char* kName = "create-undo-data";
    static void write(CDataBuffer& out, int32_t undoId, const CString& title, bool mergeable, int32_t mergeKey)
    {
        writeParamMessage(out, kName, undoId, title, mergeable, mergeKey);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, undoId, title, mergeable, mergeKey); }

    int32_t undoId = 0;
    CString title;       // may be empty and be given at submission
    bool mergeable = false;
    int32_t mergeKey = -1;
};

struct CRemoveUndoDataMessage
{
    static constexpr const char* kName = "remove-undo-data";
    static void write(CDataBuffer& out, int32_t undoId) { writeParamMessage(out, kName, undoId); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, undoId); }

    int32_t undoId = 0;
};

struct CSubmitUndoDataMessage
{
    static constexpr const char* kName = "submit-undo-data";
    static void write(CDataBuffer& out, int32_t undoId, const CString& title)
    {
        writeParamMessage(out, kName, undoId, title);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, undoId, title); }

    int32_t undoId = 0;
    CString title;  // empty keeps the title given at creation
};

struct CRequestUndoHistoryMessage
{
    static constexpr const char* kName = "request-undo-history";
    static void write(CDataBuffer& out, int32_t clientId) { writeParamMessage(out, kName, clientId); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, clientId); }

    int32_t clientId = 0;  // the requester, where the answer goes
};

struct CSetUndoHistoryPosMessage
{
    static constexpr const char* kName = "set-undo-history-pos";
    static void write(CDataBuffer& out, int32_t position) { writeParamMessage(out, kName, position); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, position); }

    int32_t position = 0;  // 0 before the oldest step, n after step n
};

struct CListenParamMessage
{
    static constexpr const char* kName = "listen-param";
    static void write(CDataBuffer& out, const CString& paramName, int32_t listenerId)
    {
        writeParamMessage(out, kName, paramName, listenerId);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, paramName, listenerId); }

    CString paramName;  // full name as the parameter collector knows it
    int32_t listenerId = 0;
};

struct CUnlistenParamMessage
{
    static constexpr const char* kName = "unlisten-param";
    static void write(CDataBuffer& out, int32_t listenerId) { writeParamMessage(out, kName, listenerId); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId); }

    int32_t listenerId = 0;
};

struct CChangeParamMessage
{
    static constexpr const char* kName = "change-param";
    static void write(CDataBuffer& out, int32_t listenerId, int32_t undoId, const CAudioParamChange& change)
    {
        writeParamMessage(out, kName, listenerId, undoId, change);
    }
    // The change records sender as its originator; its values live in values.
    [[nodiscard]] CErrorList* read(CInputStream& in, void* sender)
    {
        if (CErrorList* error = readParamFields(in, listenerId, undoId))
            return error;
        return readParamChange(in, values, change, sender);
    }

    int32_t listenerId = 0;
    int32_t undoId = -1;
    CAudioParamChange change;
    CAudioParamChangeBuffer values;
};

struct CResetParamMessage
{
    static constexpr const char* kName = "reset-param";
    static void write(CDataBuffer& out, int32_t listenerId, int32_t group, int32_t element, int32_t undoId,
                      bool firstElement)
    {
        writeParamMessage(out, kName, listenerId, group, element, undoId, firstElement);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in)
    {
        return readParamFields(in, listenerId, group, element, undoId, firstElement);
    }

    int32_t listenerId = 0;
    int32_t group = 0;     // negative: every group
    int32_t element = 0;   // -1: every element of the group
    int32_t undoId = -1;
    bool firstElement = false;
};

struct CListenRegistryMessage
{
    static constexpr const char* kName = "listen-registry";
    static void write(CDataBuffer& out, const CString& registryName, int32_t listenerId)
    {
        writeParamMessage(out, kName, registryName, listenerId);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, registryName, listenerId); }

    CString registryName;  // full dotted name of the registry object
    int32_t listenerId = 0;
};

struct CUnlistenRegistryMessage
{
    static constexpr const char* kName = "unlisten-registry";
    static void write(CDataBuffer& out, int32_t listenerId) { writeParamMessage(out, kName, listenerId); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId); }

    int32_t listenerId = 0;
};

struct CSetCurrentProgramMessage
{
    static constexpr const char* kName = "set-current-program";
    static void write(CDataBuffer& out, int32_t listenerId, int32_t index)
    {
        writeParamMessage(out, kName, listenerId, index);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId, index); }

    int32_t listenerId = 0;
    int32_t index = 0;  // in the session bank
};

struct CRenamePresetMessage
{
    static constexpr const char* kName = "rename-preset";
    static void write(CDataBuffer& out, int32_t listenerId, int32_t index, const CString& name)
    {
        writeParamMessage(out, kName, listenerId, index, name);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId, index, name); }

    int32_t listenerId = 0;
    int32_t index = 0;
    CString name;
};

struct CActivateFactoryPresetMessage
{
    static constexpr const char* kName = "activate-factory-preset";
    static void write(CDataBuffer& out, int32_t listenerId, int32_t index)
    {
        writeParamMessage(out, kName, listenerId, index);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId, index); }

    int32_t listenerId = 0;
    int32_t index = 0;  // in the factory bank
};

struct CActivatePresetMessage
{
    static constexpr const char* kName = "activate-preset";
    static void write(CDataBuffer& out, int32_t listenerId, int32_t group, const CAudioPreset& preset)
    {
        writeParamMessage(out, kName, listenerId, group, preset);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId, group, preset); }

    int32_t listenerId = 0;
    int32_t group = -1;  // -1: every group
    CAudioPreset preset;
};

struct CRequestPresetMessage
{
    static constexpr const char* kName = "request-preset";
    static void write(CDataBuffer& out, int32_t listenerId, int32_t tag, bool factory, int32_t index,
                      int32_t group)
    {
        writeParamMessage(out, kName, listenerId, tag, factory, index, group);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in)
    {
        return readParamFields(in, listenerId, tag, factory, index, group);
    }

    int32_t listenerId = 0;
    int32_t tag = 0;       // echoed in the "registry-data" reply
    bool factory = false;  // from the factory bank, else the session bank
    int32_t index = -1;    // -1: the current preset
    int32_t group = -1;
};

struct CRequestBankMessage
{
    static constexpr const char* kName = "request-bank";
    static void write(CDataBuffer& out, int32_t listenerId, int32_t tag, bool factory)
    {
        writeParamMessage(out, kName, listenerId, tag, factory);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId, tag, factory); }

    int32_t listenerId = 0;
    int32_t tag = 0;
    bool factory = false;
};

struct CSetDefaultPresetMessage
{
    static constexpr const char* kName = "set-default-preset";
    static void write(CDataBuffer& out, int32_t listenerId, const CAudioPreset& preset)
    {
        writeParamMessage(out, kName, listenerId, preset);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId, preset); }

    int32_t listenerId = 0;
    CAudioPreset preset;
};

// The three preset commands that carry nothing but the registry listener id.
template <const char* const& Name>
struct CRegistryCommandMessage
{
    static constexpr const char* kName = Name;
    static void write(CDataBuffer& out, int32_t listenerId) { writeParamMessage(out, kName, listenerId); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId); }

    int32_t listenerId = 0;
};

namespace paramMessageNames {
inline constexpr const char* kActivateDefaultPreset = "activate-default-preset";
inline constexpr const char* kExchangeShadowPreset = "exchange-shadow-preset";
inline constexpr const char* kUpdateShadowPreset = "update-shadow-preset";
} // namespace paramMessageNames

using CActivateDefaultPresetMessage = CRegistryCommandMessage<paramMessageNames::kActivateDefaultPreset>;
using CExchangeShadowPresetMessage = CRegistryCommandMessage<paramMessageNames::kExchangeShadowPreset>;
using CUpdateShadowPresetMessage = CRegistryCommandMessage<paramMessageNames::kUpdateShadowPreset>;

// ---- notifications, base to client ----------------------------------------------------

struct CUpdateUndoHistoryMessage
{
    static constexpr const char* kName = "update-undo-history";
    // labels: "Undo history start", then each step's title, oldest first.
    static void write(CDataBuffer& out, int32_t position, const CStringArray& labels)
    {
        writeParamMessage(out, kName, position, labels);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, position, labels); }

    int32_t position = 0;
    CStringArray labels;
};

// The listener id, then the information part (has-info, the record when set), then the
// values part (has-values, the value-change block when set). A client reads them in
// three steps: it looks the listener up between the first and the second.
struct CUpdateParamInfoMessage
{
    static constexpr const char* kName = "update-param-info";
    // A null info or values writes 0 for has-info or has-values and leaves the record out.
    static void write(CDataBuffer& out, int32_t listenerId, const CAudioParamInfo* info,
                      const CAudioParamChange* values);
    [[nodiscard]] CErrorList* readListenerId(CInputStream& in) { return readParamFields(in, listenerId); }
    // Reads has-info and, when it is set, the record with CAudioParamInfo::createAndLoad
    // into slot (a new record when the slot is empty; on a failed load the slot is
    // emptied). With has-info 0 the slot is left alone.
    [[nodiscard]] static CErrorList* readInfo(CInputStream& in, bool& hasInfo, CAudioParamInfo*& slot);
    // Reads has-values and, when it is set, the value-change block.
    [[nodiscard]] CErrorList* readValues(CInputStream& in, void* sender);

    int32_t listenerId = 0;
    bool hasValues = false;
    CAudioParamChange change;
    CAudioParamChangeBuffer values;
};

struct CUpdateParamMessage
{
    static constexpr const char* kName = "update-param";
    static void write(CDataBuffer& out, int32_t listenerId, const CAudioParamChange& change)
    {
        writeParamMessage(out, kName, listenerId, change);
    }
    [[nodiscard]] CErrorList* readListenerId(CInputStream& in) { return readParamFields(in, listenerId); }
    [[nodiscard]] CErrorList* readValues(CInputStream& in, void* sender)
    {
        return readParamChange(in, values, change, sender);
    }

    int32_t listenerId = 0;
    CAudioParamChange change;
    CAudioParamChangeBuffer values;
};

struct CUpdateRegistryMessage
{
    static constexpr const char* kName = "update-registry";
    static constexpr int32_t kSessionKind = 0;  // session bank names, current preset index
    static constexpr int32_t kFactoryKind = 1;  // factory bank names, current index -1
    static void write(CDataBuffer& out, int32_t listenerId, int32_t kind, const CString& registryId,
                      int32_t currentIndex, const CStringArray& names)
    {
        writeParamMessage(out, kName, listenerId, kind, registryId, currentIndex, names);
    }
    [[nodiscard]] CErrorList* readListenerId(CInputStream& in) { return readParamFields(in, listenerId); }
    [[nodiscard]] CErrorList* readBody(CInputStream& in)
    {
        return readParamFields(in, kind, registryId, currentIndex, names);
    }

    int32_t listenerId = 0;
    int32_t kind = kSessionKind;
    CString registryId;  // the registry's "id" attribute
    int32_t currentIndex = -1;
    CStringArray names;
};

// The listener id, the request tag and the kind, then a preset (kind 1) or a bank
// (kind 0) that the client reads with CAudioPreset::load or CAudioPresetBank::load.
struct CRegistryDataMessage
{
    static constexpr const char* kName = "registry-data";
    static constexpr int32_t kBankKind = 0;
    static constexpr int32_t kPresetKind = 1;
    // A null record ends the message after its kind (the registry could not make it).
    static void writePreset(CDataBuffer& out, int32_t listenerId, int32_t tag, const CAudioPreset* preset);
    static void writeBank(CDataBuffer& out, int32_t listenerId, int32_t tag, const CAudioPresetBank* bank);
    [[nodiscard]] CErrorList* readHead(CInputStream& in) { return readParamFields(in, listenerId, tag, kind); }

    int32_t listenerId = 0;
    int32_t tag = 0;
    int32_t kind = kBankKind;  // any kind but 0 reads as a preset
};

} // namespace zek
