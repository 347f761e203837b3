#pragma once
// Documents entered into the process-wide resource map (header only; needs zek_core):
// each in a block of exactly its size (so that the sanitizer sees any read past its
// end), found by CResourceReader under its name. The map is cleared when this dies:
// destroy the objects built from the documents first, their template bodies may point
// into the blocks.

#include "Core/CResourceMap.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

class CEmbeddedDocuments
{
public:
    CEmbeddedDocuments() = default;
    CEmbeddedDocuments(const CEmbeddedDocuments&) = delete;
    CEmbeddedDocuments& operator=(const CEmbeddedDocuments&) = delete;
    ~CEmbeddedDocuments() { CResourceMap::global().clear(); }

    // Embeds the bytes under name; returns the address of the document's first byte.
    const uint8_t* embed(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const size_t n = bytes.size();
        std::unique_ptr<uint8_t[]> block(new uint8_t[n + 4]);
        const uint8_t count[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        std::memcpy(block.get(), count, 4);
        if (n)
            std::memcpy(block.get() + 4, bytes.data(), n);
        const CResourceTableEntry table[2] = {{block.get(), name.c_str()}, {nullptr, nullptr}};
        CResourceMap::global().addTable(table);
        mBlocks.push_back(std::move(block));
        return mBlocks.back().get() + 4;
    }
    // How many documents were embedded.
    size_t count() const { return mBlocks.size(); }

private:
    std::vector<std::unique_ptr<uint8_t[]>> mBlocks;
};

} // namespace zek::test
