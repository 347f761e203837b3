// The resource table the build embeds into this test executable (tests/CMakeLists.txt):
// its entries against the files they came from, and the shared document as the build
// compiles it, loaded the way the application's start-up loads it.

#include "MarkupTestSupport.h"
#include "ObjectTestSupport.h"

#include "Core/CEmbeddedResources.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CResourceReader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

Bytes readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. A missing file is reported by its path and reads as empty.
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Unpacks an entry: four little-endian bytes of size, then that many bytes of data. A size of 0
// gives an empty result. The entry must not be the null one that ends the table.
Bytes entryBytes(const CResourceTableEntry& entry)
{
    const uint8_t* d = entry.data;
    const uint32_t n = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
    return Bytes(d + 4, d + 4 + n);
}

} // namespace

TEST(EmbeddedResources, TableHoldsTheFilesInOrder)
{
    struct Case { const char* name; const char* file; };
    const Case cases[] = {
        {"SharedData.xml",                            ZEK_TEST_SHARED_DATA_COMPILED},
        {"../../../Gfx/Test/all bytes \"quoted\"?.bin", ZEK_TEST_ALL_BYTES_FILE},
        {"Empty.bin",                                 ZEK_TEST_EMPTY_FILE},
    };
    const CResourceTableEntry* table = embeddedResourceTable();
    ASSERT_NE(table, nullptr);
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops the test at an early end of the table; entryBytes would otherwise read through a
        // null pointer.
        ASSERT_NE(table[i].data, nullptr);
        EXPECT_STREQ(table[i].name, c.name);
        const Bytes expected = readFile(c.file);
        EXPECT_EQ(entryBytes(table[i]), expected);
        ++i;
    }
    // After the loop i is 3, so the null pair must sit right behind the last expected entry, and a
    // fourth one would fail here.
    EXPECT_EQ(table[i].data, nullptr);
    EXPECT_EQ(table[i].name, nullptr);
}

namespace {

class SharedDocument : public ObjectTreeTest
{
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        // The names are looked up in this global map, so the table has to be in it before a test
        // opens SharedData.xml.
        CResourceMap::global().addTable(embeddedResourceTable());
    }
    void TearDown() override
    {
        // The base goes down while the table is still registered; the global map is then emptied
        // so that the next test starts without these entries.
        ObjectTreeTest::TearDown();
        CResourceMap::global().clear();
    }
};

} // namespace

TEST_F(SharedDocument, ProjectCarriesTheProductIdentity)
{
    // Read in place from the table, as at start-up.
    CResourceReader reader;
    EXPECT_EQ(takeMessage(reader.open("SharedData.xml")), "");
    // Comparing addresses and not contents shows that nothing was copied: the data must begin 4
    // bytes into the first entry, right behind its size field.
    EXPECT_EQ(reader.getStaticData(), embeddedResourceTable()[0].data + 4);

    EXPECT_EQ(takeMessage(shared->loadXMLData("SharedData.xml", true)), "");
    CObject* project = root->findObject("shared::project");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->initState(), CObject::kStateComplete);

    struct Case { const char* name; const char* text; };
    const Case texts[] = {
        {"app-vendor",           "Quenlar"},
        {"app-name",             "Brevantis"},
        {"app-version",          "1.0.0"},
        {"plugin-category-vst3", "Fx|Distortion"},
        {"plugin-tail",          "0.4"},
        {"window-width",         "624"},
        {"window-height",        "163"},
        {"default-fps",          "40"},
        {"plugin-intchannel-count", "8"},
        {"plugin-group-count",   "8"},
    };
    for (const Case& c : texts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(project->getAttrString(c.name)), c.text);
    }
    // The stored texts are read as numbers here: "0.4" as a double and "624" as an int.
    EXPECT_DOUBLE_EQ(project->getAttrDouble("plugin-tail"), 0.4);
    EXPECT_EQ(project->getAttrInt("window-width"), 624);

    // The class identifier parses as a UUID and the plug-in code has four characters.
    const std::string uuid = utf8(project->getAttrString("plugin-uuid"));
    ASSERT_EQ(uuid.size(), 36u);
    for (size_t i = 0; i < uuid.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 hex digits put the hyphens at 8, 13, 18 and 23. The cast to
        // unsigned char below is needed because isxdigit does not accept the negative values a
        // plain char can have.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(uuid[i], '-') << i;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(uuid[i]))) << i;
    }
    EXPECT_EQ(project->getAttrString("plugin-code").length(), 4);
    EXPECT_FALSE(utf8(project->getAttrString("app-vendor-url")).empty());
    EXPECT_FALSE(utf8(project->getAttrString("app-vendor-email")).empty());

    // Switches that are off are stored as off: they read false even where the reader's
    // default is true.
    EXPECT_TRUE(project->getAttrBool("use-routing"));
    EXPECT_TRUE(project->getAttrBool("uniform-latencies"));
    for (const char* off : {"use-sidechain", "use-host-bpm", "use-host-recording", "use-denorm", "use-window-resizing",
                            "use-mid-side", "is-symmetric-io", "is-viz-always-active"}) {
        SCOPED_TRACE(off);
        EXPECT_FALSE(project->getAttrBool(off, true));
    }
}
