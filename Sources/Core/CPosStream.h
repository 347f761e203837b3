#pragma once
// CPosStream: a stream with a position, the part that positioned input and output
// streams share. Positions and sizes are unsigned 64-bit byte counts from the start.
//
// Errors follow the framework's rule: a fallible call returns a CErrorList pointer,
// null on success (Core/CErrorList.h). No stream locks anything; a stream object is used
// by one thread at a time.
//
// CPosInputStream and CPosOutputStream hold this class as a virtual base, so a class that
// reaches it through more than one path (the file streams, which also reach it through
// their file handle part) holds it once.

#include <cstdint>

namespace zek {

class CErrorList;

class CPosStream
{
public:
    virtual ~CPosStream() = default;

    // The current position in bytes from the start.
    [[nodiscard]] virtual CErrorList* getPosition(uint64_t& position) = 0;
    // Moves to an absolute position.
    [[nodiscard]] virtual CErrorList* setPosition(uint64_t position) = 0;
    // The total size in bytes.
    [[nodiscard]] virtual CErrorList* getSize(uint64_t& size) = 0;

    // getPosition and getSize narrowed to 32 bits. An error of the stream is passed on
    // with a frame; a value of 2^31 or more fails with "The size of the stream is above
    // allowed 2 GB." and leaves the out value untouched.
    [[nodiscard]] CErrorList* getPositionInt(uint32_t& position);
    [[nodiscard]] CErrorList* getSizeInt(uint32_t& size);
};

} // namespace zek
