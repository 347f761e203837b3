#pragma once
// Compiled markup for object tests: documents compiled from XML written in the test by
// the real markup compiler, or laid out byte by byte, offered to CObject::loadXMLData as
// embedded resources or as files.

#include "support/EmbeddedDocuments.h"
#include "support/TempFolder.h"
#include "tools/markupc/MarkupCompiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

using Bytes = std::vector<uint8_t>;

inline Bytes compileXml(const std::string& xml)
{
    markupc::MarkupCompileResult result = markupc::compileMarkup(xml);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.bytes;
}

// Little-endian writers for documents laid out by hand.
inline void putU8(Bytes& out, uint32_t v) { out.push_back(uint8_t(v)); }
inline void putU16(Bytes& out, uint32_t v)
{
    putU8(out, v);
    putU8(out, v >> 8);
}
inline void putU32(Bytes& out, uint32_t v)
{
    putU16(out, v);
    putU16(out, v >> 16);
}
// A string table: N, S, the offsets, the zero-terminated strings.
inline Bytes stringTable(const std::vector<std::string>& strings)
{
    Bytes text;
    std::vector<uint32_t> offsets;
    const uint32_t first = uint32_t(4 * strings.size());
    for (const std::string& s : strings) {
        offsets.push_back(first + uint32_t(text.size()));
        text.insert(text.end(), s.begin(), s.end());
        text.push_back(0);
    }
    Bytes out;
    putU32(out, uint32_t(strings.size()));
    putU32(out, first + uint32_t(text.size()));
    for (uint32_t offset : offsets)
        putU32(out, offset);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Documents embedded in the resource map (support/EmbeddedDocuments.h), and written as
// files.
class CTestDocuments : public CEmbeddedDocuments
{
public:
    // Writes the bytes to a file of the temp folder; returns its absolute path.
    std::string file(const std::string& name, const Bytes& bytes)
    {
        const std::string path = mTemp.file(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

private:
    CTempFolder mTemp;
};

} // namespace zek::test
