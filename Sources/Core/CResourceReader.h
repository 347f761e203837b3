#pragma once
// CResourceReader: opens a resource by name. A name in the resource map (Core/
// CResourceMap.h) is served from the embedded bytes, in place, through a
// CMemoryReaderStatic, so getStaticData hands out their address; any other name is taken
// as a file path (relative ones against the current folder) and read through a
// CFileReader. An embedded resource therefore always wins over a file of the same name.
//
// The stream operations forward to the inner stream opened last and pass its errors on
// with one more frame; they are used only after a successful open. The end of an
// embedded resource shows as the memory reader's premature-end messages.
// One thread at a time per reader; several readers may read one embedded resource.

#include "Core/CPosInputStream.h"
#include "Core/CZekMemAllocator.h"

namespace zek {

class CString;

class CResourceReader : public CZekMemAllocator, public CPosInputStream
{
public:
    // No inner stream until the first open.
    CResourceReader() noexcept = default;
    // Destroys the inner stream.
    ~CResourceReader() override;
    CResourceReader(const CResourceReader&) = delete;
    CResourceReader& operator=(const CResourceReader&) = delete;

    // Destroys the current inner stream, then opens the resource from position 0. A name
    // neither embedded nor an openable file fails with the file reader's "Unable to open
    // file '%1' for reading (error %2)." and a frame; the reader can be opened again.
    [[nodiscard]] CErrorList* open(const CString& name);

    const uint8_t* getStaticData() override;
    [[nodiscard]] CErrorList* skip(int32_t count) override;
    using CInputStream::read;
    [[nodiscard]] CErrorList* read(void* buffer, int32_t count) override;
    [[nodiscard]] CErrorList* read(void* buffer, uint32_t* count) override;
    [[nodiscard]] CErrorList* getPosition(uint64_t& position) override;
    [[nodiscard]] CErrorList* setPosition(uint64_t position) override;
    [[nodiscard]] CErrorList* getSize(uint64_t& size) override;

private:
    CPosInputStream* mInner = nullptr;
};

} // namespace zek
