// Data sets: a small kind of data set (a list of strings) saved to and loaded from files,
// buffers and embedded resources. The stored bytes are worked out by hand: the data set
// adds nothing to what its write produces.

#include "Core/CDataBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CResourceMap.h"
#include "Core/CString.h"

#include "CStreamTestHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using zek::CDataBuffer;
using zek::CDataSet;
using zek::CErrorList;
using zek::CInputStream;
using zek::COutputStream;
using zek::CResourceMap;
using zek::CResourceTableEntry;
using zek::CString;
using zek::test::takeMessage;

namespace {

using Bytes = std::vector<uint8_t>;

// A list of strings: u32 little-endian count, then each as a stream string. Its write
// can be told to fail after a number of strings.
class CStringListSet : public CDataSet
{
public:
    uint32_t getTypeId() const override { return 'l' << 24 | 'i' << 16 | 's' << 8 | 't'; }

    // Rebuilds items from the stream. The old items go first, so a set loaded twice holds the
    // second list alone. When a string fails to read, the strings before it stay in items.
    CErrorList* read(CInputStream& stream) override
    {
        // Counted before the first stream access, so a zero afterwards means that load gave up
        // without calling read.
        ++reads;
        items.clear();
        uint8_t countBytes[4];
        if (CErrorList* error = stream.read(countBytes, 4))
            return ZEK_PASS_ON(error);
        // Putting the number together byte by byte gives the same result on a host of either byte
        // order: 02 00 00 00 becomes 2. The casts keep a high top byte out of the sign bit of an
        // int.
        const uint32_t count = uint32_t(countBytes[0]) | uint32_t(countBytes[1]) << 8 |
                               uint32_t(countBytes[2]) << 16 | uint32_t(countBytes[3]) << 24;
        for (uint32_t i = 0; i < count; ++i) {
            CString item;
            if (CErrorList* error = stream.readString(item))
                return ZEK_PASS_ON(error);
            items.push_back(item.toUTF8().c_str());
        }
        return nullptr;
    }

    CErrorList* write(COutputStream& stream) override
    {
        const uint32_t count = uint32_t(items.size());
        const uint8_t countBytes[] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
        if (CErrorList* error = stream.write(countBytes, 4))
            return ZEK_PASS_ON(error);
        for (size_t i = 0; i < items.size(); ++i) {
            // Tested before the string goes out: with failAfter 1 the count (4 bytes) and "ab"
            // with its length (6 bytes) are already written when index 1 is refused.
            if (int(i) == failAfter)
                return ZEK_ERROR("@zekstr_Test_write_Failed Data set refused.");
            CString item;
            item.setFromUTF8(items[i].c_str());
            if (CErrorList* error = stream.writeString(item))
                return ZEK_PASS_ON(error);
        }
        return nullptr;
    }

    std::vector<std::string> items;
    int reads = 0;
    // No index equals -1, so the default refuses nothing.
    int failAfter = -1;
};

// {"ab", "é"}: count 2, then "ab" (2 bytes) and "é" (2 bytes of UTF-8).
const Bytes kSmallBytes = {
    0x02, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 'a', 'b',
    0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9,
};

Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the caller opens it again. Opening it this way also empties an existing file first.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes bufferBytes(const CDataBuffer& buffer)
{
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

void fill(CDataBuffer& buffer, const Bytes& bytes)
{
    buffer.setSize(uint32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.data());
}

class DataSet : public testing::Test
{
protected:
    void SetUp() override { small.items = {"ab", "\xC3\xA9"}; }

    zek::test::CTempFolder temp;
    CStringListSet small;
};

} // namespace

TEST_F(DataSet, SaveWritesExactlyTheDataSetsBytes)
{
    const std::string path = temp.file("small.lst");
    writeFile(path, Bytes(100, 0xEE));  // a longer old file is cut
    ASSERT_EQ(small.save(CString(path.c_str())), nullptr);
    EXPECT_EQ(fileBytes(path), kSmallBytes);

    CDataBuffer buffer;
    ASSERT_EQ(small.saveToData(buffer), nullptr);
    EXPECT_EQ(bufferBytes(buffer), kSmallBytes);
}

TEST_F(DataSet, SaveThenLoadGivesTheSameItems)
{
    CStringListSet large;  // well past the 32 KiB buffer
    // An item takes 4 length bytes, 9 bytes of fixed text and its digits. The digits add up to
    // 8,890, so with the count the list stores as 41,394 bytes, more than one buffer of 32,768
    // holds.
    for (int i = 0; i < 2500; ++i)
        large.items.push_back("item " + std::to_string(i) + " \xE2\x82\xAC");
    struct Case { const char* name; CStringListSet* set; };
    const Case cases[] = {
        {"small", &small},
        {"large", &large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp.file(std::string(c.name) + ".lst");
        ASSERT_EQ(c.set->save(CString(path.c_str())), nullptr);
        CStringListSet fromFile;
        ASSERT_EQ(fromFile.load(CString(path.c_str())), nullptr);
        EXPECT_EQ(fromFile.items, c.set->items);

        CDataBuffer buffer;
        ASSERT_EQ(c.set->saveToData(buffer), nullptr);
        EXPECT_EQ(bufferBytes(buffer), fileBytes(path));
        CStringListSet fromData;
        ASSERT_EQ(fromData.loadFromData(buffer), nullptr);
        EXPECT_EQ(fromData.items, c.set->items);
    }
}

TEST_F(DataSet, LoadOfTruncatedBytesFails)
{
    struct Case { const char* name; size_t keep; const char* message; };
    // The 16 bytes are the count at 0, the first length at 4, "ab" at 8, the second length at 10
    // and "é" at 14. Keeping 9 leaves a length of 2 with one byte to go, which the string check
    // reports; keeping 6 cuts the length field itself, so the plain 4-byte read at 4 reports it.
    const Case cases[] = {
        {"nothing",             0,  "Premature end of memory resource while reading (pos 0, count 4, size 0)."},
        {"part of the count",   3,  "Premature end of memory resource while reading (pos 0, count 4, size 3)."},
        {"part of a length",    6,  "Premature end of memory resource while reading (pos 4, count 4, size 6)."},
        {"part of the text",    9,  "String length 2 exceeds the 1 bytes left in readString()."},
        {"second item missing", 10, "Premature end of memory resource while reading (pos 10, count 4, size 10)."},
        {"last byte missing",   15, "String length 2 exceeds the 1 bytes left in readString()."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataBuffer buffer;
        fill(buffer, Bytes(kSmallBytes.begin(), kSmallBytes.begin() + std::ptrdiff_t(c.keep)));
        CStringListSet set;
        CErrorList* error = set.loadFromData(buffer);
        ASSERT_NE(error, nullptr);
        // The data set's own frame comes last.
        EXPECT_NE(error->line(error->lineCount() - 1).find(CString("CDataSet.cpp")), -1);
        EXPECT_EQ(takeMessage(error), c.message);

        const std::string path = temp.file("cut.lst");
        writeFile(path, Bytes(kSmallBytes.begin(), kSmallBytes.begin() + std::ptrdiff_t(c.keep)));
        EXPECT_NE(set.load(CString(path.c_str())), nullptr) << "file";
    }
    // The uncut bytes load, which ties the failures above to the cut and not to the bytes
    // themselves.
    CDataBuffer whole;
    fill(whole, kSmallBytes);
    CStringListSet set;
    EXPECT_EQ(set.loadFromData(whole), nullptr);
}

TEST_F(DataSet, LoadOfAMissingNameDoesNotRead)
{
    const std::string path = temp.file("missing.lst");
    CStringListSet set;
    EXPECT_EQ(takeMessage(set.load(CString(path.c_str()))), "Unable to open file '" + path + "' for reading (error 2).");
    EXPECT_EQ(set.reads, 0);
}

TEST_F(DataSet, LoadPrefersTheEmbeddedResource)
{
    // The resource holds {"ab", "é"}; the file of the same name holds {}.
    static Bytes resource;
    // A resource starts with its size as four little-endian bytes. The 16 data bytes fit into the
    // lowest one, so the other three are zero.
    resource = {uint8_t(kSmallBytes.size()), 0, 0, 0};
    resource.insert(resource.end(), kSmallBytes.begin(), kSmallBytes.end());
    const std::string path = temp.file("Fonts.fnt");
    writeFile(path, Bytes{0, 0, 0, 0});
    // The entry is named by the full path, the same text that load is given below, and a pair of
    // nulls ends the table.
    const CResourceTableEntry table[] = {{resource.data(), path.c_str()}, {nullptr, nullptr}};
    CResourceMap::global().addTable(table);
    CStringListSet set;
    CErrorList* error = set.load(CString(path.c_str()));
    // Cleared before the assertion, since a failing ASSERT leaves the test at once and the global
    // map would keep pointers to this function's table and path.
    CResourceMap::global().clear();
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(set.items, small.items);

    // With the map empty the same name leads to the file, whose count of 0 makes read clear the
    // items of the first load.
    ASSERT_EQ(set.load(CString(path.c_str())), nullptr);
    EXPECT_TRUE(set.items.empty());
}

TEST_F(DataSet, SaveFailures)
{
    // A folder that does not exist: nothing is written.
    const std::string nowhere = temp.file("no/such/folder.lst");
    EXPECT_EQ(takeMessage(small.save(CString(nowhere.c_str()))), "Unable to open file '" + nowhere + "' for rewriting (error 2).");

    // A failing write leaves what was written before it.
    const std::string path = temp.file("partial.lst");
    // Stays set for the saveToData check further down as well.
    small.failAfter = 1;
    CErrorList* error = small.save(CString(path.c_str()));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(takeMessage(error), "Data set refused.");
    // The ten bytes are the full count of 2 and the first string; the file is neither removed nor
    // put back.
    EXPECT_EQ(fileBytes(path), Bytes(kSmallBytes.begin(), kSmallBytes.begin() + 10));

    // saveToData leaves the buffer alone.
    CDataBuffer buffer;
    // Known old contents make a change visible: the write gets through ten bytes before it is
    // refused, yet none of them may reach the buffer.
    fill(buffer, Bytes{1, 2, 3});
    EXPECT_EQ(takeMessage(small.saveToData(buffer)), "Data set refused.");
    EXPECT_EQ(bufferBytes(buffer), (Bytes{1, 2, 3}));
}
