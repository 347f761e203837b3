#pragma once
// CParamInterfaceEnd: what each end of the parameter interface (the base on the audio
// side, a client on the UI side) lends to the connectors that carry its messages: the
// message reader its handlers read their payload from, and the message mutex held
// while messages run on it. A connector runs a message on an end in one way for both
// directions: it takes the end's message mutex, points the reader at the bytes, reads
// the event name and runs that event on the end's object; the handler, reached through
// the object's class event table, reads its fields from the same reader.
//
// Threads: runMessage on any thread with the message mutex held; the reader is used
// only under that mutex. The mutex is recursive: a client handler may send a command
// that runs on a base end while the client end's mutex is held, and an end that
// receives a message from a handler running on itself takes it again.

#include "Core/CClassInfo.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Platform/RecursiveMutex.h"

#include <cstddef>
#include <cstdint>

namespace zek {

class CErrorList;

// A memory reader that can be pointed at another block, as the message reader of an end
// is for every message it runs. Valid while the block it points at is.
class CParamMessageReader : public CMemoryReader
{
public:
    // Reads nothing until pointed at a block.
    CParamMessageReader() noexcept : CMemoryReader(nullptr, 0) {}

    // Reads size bytes from data, from position.
    void point(const uint8_t* data, int32_t size, int32_t position) noexcept
    {
        mData = data;
        mSize = size;
        mPosition = position;
    }
};

// A message an end runs: its name and the class handler bound to it (eventHandler of one
// virtual operation, which frames a returned error with the object's name).
struct CEndEvent
{
    const char* name;
    CEventProc handler;
};

template <class End, CErrorList* (End::*Handler)()>
constexpr CEventProc endHandler = &eventHandler<End, Handler>;

// Enters an end class's messages into its class event table (class registration, loading
// thread).
template <size_t Count>
void registerEndEvents(CClassInfo* classInfo, const CEndEvent (&events)[Count])
{
    for (const CEndEvent& event : events)
        classInfo->setEventHandler(event.name, event.handler);
}

class CParamInterfaceEnd
{
public:
    // The end of object (the object that embeds this part).
    explicit CParamInterfaceEnd(CObject& object) noexcept : mObject(object) {}
    CParamInterfaceEnd(const CParamInterfaceEnd&) = delete;
    CParamInterfaceEnd& operator=(const CParamInterfaceEnd&) = delete;

    CParamMessageReader& messageReader() { return mReader; }
    platform::CRecursiveMutex& messageMutex() { return mMutex; }

    // With the message mutex held by the caller: points the reader at the message,
    // reads the event name and runs the event on the object, without argument map.
    // Errors, each with a frame naming the object: the name cannot be read (a message
    // shorter than its name, a name too long), the object's class knows no such event
    // ("Unknown event '%1'."), or the handler's own error. The reader is left pointing
    // at the message, behind what the handler read.
    [[nodiscard]] CErrorList* runMessage(const uint8_t* data, uint32_t size);

private:
    CObject& mObject;
    CParamMessageReader mReader;
    platform::CRecursiveMutex mMutex;
};

} // namespace zek
