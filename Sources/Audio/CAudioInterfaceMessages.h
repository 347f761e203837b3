#pragma once
// The messages of the audio interface, base to client, in the form of the parameter
// interface's messages (Other/CParamInterfaceMessages.h): the event name as a stream
// string, then the fields. So far the notices the host wrapper sends when processing
// starts and stops and when the sample rate changes:
//
//   "clear-client"        no payload            every client
//   "start-viz"           no payload            one client, or every client (-1)
//   "stop-viz"            no payload            one client, or every client (-1)
//   "update-sample-rate"  i32 sequence number,  one client, or every client (-1)
//                         f64 sample rate (Hz)
//   "update-io-channel-counts"  i32 input, i32 output, i32 sidechain channel counts;
//                         one client, or every client (-1)
//
// A client keeps the last sequence number it accepted and ignores a sample rate that
// arrives with a lower one.
//
// Threads: as the parameter interface's messages (writing allocates from the pool).

#include "Other/CParamInterfaceMessages.h"

#include <cstdint>

namespace zek {

namespace audioMessageNames {
inline constexpr const char* kClearClient = "clear-client";
inline constexpr const char* kStartViz = "start-viz";
inline constexpr const char* kStopViz = "stop-viz";
} // namespace audioMessageNames

// A notice without payload.
template <const char* const& Name>
struct CAudioNoticeMessage
{
    static constexpr const char* kName = Name;
    static void write(CDataBuffer& out) { writeParamMessage(out, kName); }
};

using CClearClientMessage = CAudioNoticeMessage<audioMessageNames::kClearClient>;
using CStartVizMessage = CAudioNoticeMessage<audioMessageNames::kStartViz>;
using CStopVizMessage = CAudioNoticeMessage<audioMessageNames::kStopViz>;

struct CUpdateSampleRateMessage
{
    static constexpr const char* kName = "update-sample-rate";
    static void write(CDataBuffer& out, int32_t sequence, double sampleRate)
    {
        writeParamMessage(out, kName, sequence, sampleRate);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, sequence, sampleRate); }

    int32_t sequence = 0;
    double sampleRate = 0.0;
};

struct CUpdateIoChannelCountsMessage
{
    static constexpr const char* kName = "update-io-channel-counts";
    static void write(CDataBuffer& out, int32_t inputs, int32_t outputs, int32_t sidechain)
    {
        writeParamMessage(out, kName, inputs, outputs, sidechain);
    }
    [[nodiscard]] CErrorList* read(CInputStream& in) { return readParamFields(in, inputs, outputs, sidechain); }

    int32_t inputs = 1;
    int32_t outputs = 1;
    int32_t sidechain = 0;
};

} // namespace zek
