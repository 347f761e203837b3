// Resource look-up: a table built here stands for the one the build embeds; files of
// the same names lie in a temp folder. Names are absolute paths so that nothing depends
// on the current folder.

#include "Core/CResourceMap.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"

#include "CStreamTestHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using zek::CErrorList;
using zek::CResource;
using zek::CResourceMap;
using zek::CResourceReader;
using zek::CResourceTableEntry;
using zek::CString;
using zek::test::takeMessage;

namespace {

// Resource data: u32 little-endian count, then the bytes.
const uint8_t kDocument[] = {5, 0, 0, 0, 'e', 'm', 'b', 'e', 'd'};
const uint8_t kEmpty[] = {0, 0, 0, 0};
const uint8_t kFirstDuplicate[] = {1, 0, 0, 0, 'A'};
const uint8_t kSecondDuplicate[] = {2, 0, 0, 0, 'B', 'C'};
// A count above 255 shows the byte order: 0x0102 = 258 bytes.
uint8_t gLarge[4 + 258] = {0x02, 0x01, 0, 0};

class Resources : public testing::Test
{
protected:
    void SetUp() override
    {
        document = temp.file("SharedData.xml");
        std::ofstream(document, std::ios::binary) << "from the file";
        std::ofstream(temp.file("shareddata.xml"), std::ios::binary) << "lower-case file";
        table[0] = {kDocument, document.c_str()};
        table[1] = {kEmpty, "Empty"};
        table[2] = {kFirstDuplicate, "Twice"};
        table[3] = {kSecondDuplicate, "Twice"};
        table[4] = {gLarge, "Large"};
        table[5] = {nullptr, nullptr};
        CResourceMap::global().addTable(table);
    }
    void TearDown() override { CResourceMap::global().clear(); }

    std::string readAll(CResourceReader& reader)
    {
        uint64_t size = 0;
        EXPECT_EQ(reader.getSize(size), nullptr);
        std::string bytes(size, '\0');
        EXPECT_EQ(reader.read(bytes.data(), int32_t(size)), nullptr);
        return bytes;
    }

    zek::test::CTempFolder temp;
    std::string document;
    CResourceTableEntry table[6];
};

} // namespace

TEST_F(Resources, MapEntries)
{
    CResourceMap& map = CResourceMap::global();
    EXPECT_EQ(map.count(), 4);
    struct Case { const char* name; const char* key; const uint8_t* data; uint32_t size; };
    const Case cases[] = {
        {"empty resource",       "Empty", kEmpty + 4,           0},
        {"later entry replaces", "Twice", kSecondDuplicate + 4, 2},
        {"little-endian count",  "Large", gLarge + 4,           258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CResource* resource = map.find(c.key);
        ASSERT_NE(resource, nullptr);
        EXPECT_EQ(resource->data, c.data);  // points into the table, nothing copied
        EXPECT_EQ(resource->size, c.size);
    }
    EXPECT_EQ(map.find("twice"), nullptr);
    EXPECT_EQ(map.find("Twice "), nullptr);
}

TEST_F(Resources, EmbeddedBeatsAFileOfTheSameName)
{
    CResourceReader reader;
    ASSERT_EQ(reader.open(document.c_str()), nullptr);
    EXPECT_EQ(reader.getStaticData(), kDocument + 4);  // read in place
    EXPECT_EQ(readAll(reader), "embed");
    EXPECT_EQ(reader.getStaticData(), nullptr);  // at the end
}

TEST_F(Resources, NamesAreCaseSensitive)
{
    // The lower-case name is not the embedded one: the file of that name is read.
    CResourceReader reader;
    ASSERT_EQ(reader.open(temp.file("shareddata.xml").c_str()), nullptr);
    EXPECT_EQ(reader.getStaticData(), nullptr);
    EXPECT_EQ(readAll(reader), "lower-case file");
}

TEST_F(Resources, MissingResource)
{
    CResourceReader reader;
    const std::string name = temp.file("AppDataLocal_no-such-item");
    CErrorList* error = reader.open(name.c_str());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line(0), CString(("Unable to open file '" + name + "' for reading (error 2).").c_str()));
    EXPECT_EQ(error->lineCount(), 3);  // the file reader's frame, then the resource reader's
    CErrorList::release(error);

    // The same reader opens an embedded resource afterwards.
    ASSERT_EQ(reader.open(document.c_str()), nullptr);
    EXPECT_EQ(readAll(reader), "embed");
}

TEST_F(Resources, StreamOperationsOnAnEmbeddedResource)
{
    CResourceReader reader;
    ASSERT_EQ(reader.open("Large"), nullptr);
    uint64_t size = 0;
    ASSERT_EQ(reader.getSize(size), nullptr);
    EXPECT_EQ(size, 258u);  // without the count's 4 bytes
    ASSERT_EQ(reader.skip(250), nullptr);
    ASSERT_EQ(reader.setPosition(256), nullptr);
    uint8_t buffer[8];
    CErrorList* error = reader.read(buffer, 3);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line(0), "Premature end of memory resource while reading (pos 256, count 3, size 258).");
    EXPECT_EQ(error->lineCount(), 3);  // one more frame from the resource reader
    CErrorList::release(error);
    uint32_t count = 8;
    ASSERT_EQ(reader.read(buffer, &count), nullptr);
    EXPECT_EQ(count, 2u);
    uint64_t position = 0;
    ASSERT_EQ(reader.getPosition(position), nullptr);
    EXPECT_EQ(position, 258u);

    // A resource of 0 bytes opens and ends at once.
    ASSERT_EQ(reader.open("Empty"), nullptr);
    EXPECT_EQ(reader.getStaticData(), nullptr);
    EXPECT_EQ(takeMessage(reader.read(buffer, 1)),
              "Premature end of memory resource while reading (pos 0, count 1, size 0).");
}

TEST(ResourceMap, EmptyAfterStartUp)
{
    // The start-up order builds the map empty; the application fills it later.
    EXPECT_EQ(CResourceMap::global().count(), 0);
    CResourceMap local;
    const CResourceTableEntry onlyEnd[] = {{nullptr, nullptr}};
    local.addTable(onlyEnd);
    EXPECT_EQ(local.count(), 0);
}
