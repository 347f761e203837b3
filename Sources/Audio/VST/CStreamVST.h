#pragma once
// The host's IBStream as a framework stream, for the component state (getState and
// setState of CAudioWrapperVST3). The adapters hold the host's stream without a
// reference: it lives for the host call that made the adapter, and the adapter does
// nothing to it when destroyed.
//
// The input adapter is positioned through the host's tell and seek, so a block's raw
// size is checked against the bytes the host holds before anything is allocated for it
// (Core/CInputStream.h); a host stream that cannot seek is read without that bound.
//
// Every host call is checked: a result other than kResultOk, or a byte count other than
// the one asked for (the write), fails the call with an error naming the host's result
// and the counts, so a failed host stream is reported as such rather than as a damaged
// block or a cut state. The exact read asks again for what a host delivered short of
// the count, until all is in, the host fails or its stream ends (0 bytes). The counted
// read returns what the host delivered; 0 bytes is the end of the stream.
//
// Threads: the host's main thread, as the state calls. Nothing allocates but the error
// lists.

#include "Core/CPosInputStream.h"
#include "Core/COutputStream.h"
#include "SDK/FUnknown.h"

#include <cstdint>

namespace zek {

class CInputStreamVST : public CPosInputStream
{
public:
    explicit CInputStreamVST(Steinberg::IBStream* stream) noexcept : mStream(stream) {}
    ~CInputStreamVST() override = default;

    using CInputStream::read;
    // Exactly count bytes, in as many host reads as it takes. Fails with "Host stream
    // read failed (result %1, %2 of %3 bytes)." when a host read fails, delivers nothing
    // (the end) or more than asked; a
    // negative count fails with "Negative byte count %1 while reading the host stream.".
    [[nodiscard]] CErrorList* read(void* buffer, int32_t count) override;
    // At most *count bytes; *count becomes what the host delivered. Fails as above when
    // the host's result is not kResultOk or its count lies outside 0 to *count.
    [[nodiscard]] CErrorList* read(void* buffer, uint32_t* count) override;

    // The host's tell, seek to a position from the start, and its size (seek to the end,
    // then back). A host answer other than kResultOk, or a negative position, fails with
    // "Host stream positioning failed (result %1).".
    [[nodiscard]] CErrorList* getPosition(uint64_t& position) override;
    [[nodiscard]] CErrorList* setPosition(uint64_t position) override;
    [[nodiscard]] CErrorList* getSize(uint64_t& size) override;

private:
    Steinberg::IBStream* mStream;
};

class COutputStreamVST : public COutputStream
{
public:
    explicit COutputStreamVST(Steinberg::IBStream* stream) noexcept : mStream(stream) {}
    ~COutputStreamVST() override = default;

    // All count bytes. Fails with "Host stream write failed (result %1, %2 of %3
    // bytes)." when the host answers otherwise or takes fewer bytes; a negative count
    // fails with "Negative byte count %1 while writing the host stream.".
    [[nodiscard]] CErrorList* write(const void* bytes, int32_t count) override;

private:
    Steinberg::IBStream* mStream;
};

} // namespace zek
