#pragma once
// The messages of the audio interface: what the editor's client and the instance's base
// exchange beyond the parameter interface (Other/CParamInterfaceMessages.h, whose framing,
// field forms, writer and readers they share). One struct per message fixes its name and
// the order of its fields in both directions.
//
// Commands, client to base:
//   "listen-viz"                       i32 slot index (-1: the instance's own
//                                      visualisation), string data name, i32 listener id
//   "unlisten-viz"                     i32 listener id
//   "request-viz-data"                 i32 client id, f64 the client's request rate
//   "request-export-slot-names"        i32 client id
//   "request-internal-channel-count"   i32 client id
//   "request-group-count"              i32 client id
//   "request-io-channel-counts"        i32 client id
//   "request-sample-rate"              i32 client id
//   "import-channel-labels"            nothing
// Notifications, base to client:
//   "clear-client", "start-viz", "stop-viz"     nothing
//   "update-internal-channel-count"             i32 count
//   "update-group-count"                        i32 count
//   "update-io-channel-counts"                  i32 inputs, i32 outputs, i32 sidechain
//   "update-sample-rate"                        i32 sequence number, f64 rate in Hz
//   "viz-data"                                  the visualisation collector's reply body
//   "export-slot-names"                         i32 slots in use, per slot i32 index and
//                                               string name (the collector writes it)
// Viz listener ids are made by the client like the parameter interface's ids: (client id
// << 16) + the client's running count of viz listeners + 1.
//
// Threads: as Other/CParamInterfaceMessages.h; nothing here locks.

#include "Core/CString.h"
#include "Other/CParamInterfaceMessages.h"

#include <cstdint>

namespace zek {

class CDataBuffer;
class CErrorList;
class CInputStream;

namespace audioMessageNames {
inline constexpr const char* kRequestExportSlotNames = "request-export-slot-names";
inline constexpr const char* kRequestInternalChannelCount = "request-internal-channel-count";
inline constexpr const char* kRequestGroupCount = "request-group-count";
inline constexpr const char* kRequestIoChannelCounts = "request-io-channel-counts";
inline constexpr const char* kRequestSampleRate = "request-sample-rate";
inline constexpr const char* kImportChannelLabels = "import-channel-labels";
inline constexpr const char* kClearClient = "clear-client";
inline constexpr const char* kStartViz = "start-viz";
inline constexpr const char* kStopViz = "stop-viz";
inline constexpr const char* kUpdateInternalChannelCount = "update-internal-channel-count";
inline constexpr const char* kUpdateGroupCount = "update-group-count";
inline constexpr const char* kVizData = "viz-data";
inline constexpr const char* kExportSlotNames = "export-slot-names";
} // namespace audioMessageNames

// ---- commands, client to base ------------------------------------------------------------

struct CListenVizMessage
{
    static constexpr const char* kName = "listen-viz";
    static void write(CDataBuffer& out, int32_t slotIndex, const CString& name, int32_t listenerId)
    {
        writeParamMessage(out, kName, slotIndex, name, listenerId);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, slotIndex, name, listenerId); }

    int32_t slotIndex = -1;  // -1: the instance's own visualisation, else an export slot
    CString name;            // the visualisation data name
    int32_t listenerId = 0;
};

struct CUnlistenVizMessage
{
    static constexpr const char* kName = "unlisten-viz";
    static void write(CDataBuffer& out, int32_t listenerId) { writeParamMessage(out, kName, listenerId); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, listenerId); }

    int32_t listenerId = 0;
};

struct CRequestVizDataMessage
{
    static constexpr const char* kName = "request-viz-data";
    static void write(CDataBuffer& out, int32_t clientId, double rate) { writeParamMessage(out, kName, clientId, rate); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, clientId, rate); }

    int32_t clientId = 0;
    double rate = 0.0;  // the client's requests per second, kept by the collector
};

// The requests that carry nothing but the requesting client's id.
template <const char* const& Name>
struct CClientRequestMessage
{
    static constexpr const char* kName = Name;
    static void write(CDataBuffer& out, int32_t clientId) { writeParamMessage(out, kName, clientId); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, clientId); }

    int32_t clientId = 0;
};

using CRequestExportSlotNamesMessage = CClientRequestMessage<audioMessageNames::kRequestExportSlotNames>;
using CRequestInternalChannelCountMessage = CClientRequestMessage<audioMessageNames::kRequestInternalChannelCount>;
using CRequestGroupCountMessage = CClientRequestMessage<audioMessageNames::kRequestGroupCount>;
using CRequestIoChannelCountsMessage = CClientRequestMessage<audioMessageNames::kRequestIoChannelCounts>;
using CRequestSampleRateMessage = CClientRequestMessage<audioMessageNames::kRequestSampleRate>;

// Messages without payload, in either direction.
template <const char* const& Name>
struct CBareMessage
{
    static constexpr const char* kName = Name;
    static void write(CDataBuffer& out) { writeParamMessage(out, kName); }
};

using CImportChannelLabelsMessage = CBareMessage<audioMessageNames::kImportChannelLabels>;

// ---- notifications, base to client ------------------------------------------------------------

using CClearClientMessage = CBareMessage<audioMessageNames::kClearClient>;
using CStartVizMessage = CBareMessage<audioMessageNames::kStartViz>;
using CStopVizMessage = CBareMessage<audioMessageNames::kStopViz>;

// A count the base reports.
template <const char* const& Name>
struct CCountMessage
{
    static constexpr const char* kName = Name;
    static void write(CDataBuffer& out, int32_t count) { writeParamMessage(out, kName, count); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, count); }

    int32_t count = 0;
};

using CUpdateInternalChannelCountMessage = CCountMessage<audioMessageNames::kUpdateInternalChannelCount>;
using CUpdateGroupCountMessage = CCountMessage<audioMessageNames::kUpdateGroupCount>;

struct CUpdateIoChannelCountsMessage
{
    static constexpr const char* kName = "update-io-channel-counts";
    static void write(CDataBuffer& out, int32_t inputs, int32_t outputs, int32_t sidechains)
    {
        writeParamMessage(out, kName, inputs, outputs, sidechains);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, inputs, outputs, sidechains); }

    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t sidechains = 0;
};

struct CUpdateSampleRateMessage
{
    static constexpr const char* kName = "update-sample-rate";
    static void write(CDataBuffer& out, int32_t sequence, double rate) { writeParamMessage(out, kName, sequence, rate); }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, sequence, rate); }

    int32_t sequence = 0;  // rises by one per message; a client drops a lower one
    double rate = 0.0;
};

// Bodies the visualisation collector writes and the editor's processor reads: only the
// names are fixed here.
struct CVizDataMessage
{
    static constexpr const char* kName = audioMessageNames::kVizData;
};

struct CExportSlotNamesMessage
{
    static constexpr const char* kName = audioMessageNames::kExportSlotNames;
};

} // namespace zek
