// The MIDI controller table filled from the local store's "ccmap" item at
// initialisation: missing and cut items, paths that name no parameter record, and
// controller numbers the table has no entry for.

#include "Audio/CAudioCCTable.h"

#include "AudioParamCollectorFixture.h"

#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "support/CAppDataTestSupport.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

// A table followed in memory by a guard of known pointers: entries written past the
// table's 128 land in the guard (the entries are the table's last field).
class CGuardedCCTable : public CAudioCCTable
{
public:
    static constexpr int kGuardSlots = 256;
    static CObject* create() { return new CGuardedCCTable(); }
    CGuardedCCTable()
    {
        for (void*& slot : guard)
            slot = this;
    }
    bool guardIntact() const
    {
        for (void* slot : guard)
            if (slot != this)
                return false;
        return true;
    }

    void* guard[kGuardSlots];
};

class AudioCCTable : public AudioParamCollectorTest
{
protected:
    void SetUp() override
    {
        folders = std::make_unique<CAppDataTestFolders>();
        AudioParamCollectorTest::SetUp();
        static const CClassTableEntry table[] = {
            {"test:guarded-cctable", CGuardedCCTable::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
    }
    void TearDown() override
    {
        AudioParamCollectorTest::TearDown();
        folders.reset();
    }

    static void storeMap(const Bytes& body)
    {
        CDataBuffer data;
        data.assign(body.data(), uint32_t(body.size()));
        CAppDataLocal::global().writeData(CString("ccmap"), data, nullptr, CAppData::typeCode("adat"));
    }

    std::unique_ptr<CAppDataTestFolders> folders;
};

} // namespace

TEST_F(AudioCCTable, LoadsTheStoredMap)
{
    struct Case
    {
        const char* name;
        bool stored;
        CBytes body;
        const char* printed;  // the first line printed, "" for none
    };
    const Case cases[] = {
        {"no item", false, CBytes(), ""},
        {"count 0", true, CBytes().i32(0), ""},
        {"negative count", true, CBytes().i32(-3), ""},
        {"count 2 cut after one", true, CBytes().i32(2).u32(7).str("param-collector"),
         "Premature end of memory resource while reading (pos 27, count 4, size 27)."},
        {"a path to nothing and one to no parameter record", true,
         CBytes().i32(3).u32(1).str("nothing.here").u32(2).str("param-collector").u32(3).str("env"), ""},
        {"controllers the table has no entry for", true,
         CBytes().i32(4).u32(128).str("env").u32(200).str("env").u32(383).str("env").u32(0xFFFFFFFFu).str("env"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            storeMap(c.body.bytes);
        CRecordingConsole console;
        CGuardedCCTable* table = nullptr;
        const std::string name = "cctable" + std::to_string(&c - cases);
        EXPECT_EQ(takeMessage(instance->root()->createChild(table, "test:guarded-cctable", name.c_str(), false, nullptr,
                                                            nullptr)),
                  "");
        ASSERT_NE(table, nullptr);
        const Strings lines = console.lines();
        if (*c.printed) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], c.printed);
            EXPECT_TRUE(frameNames(lines.back(), "Sources/Audio/CAudioCCTable.cpp", name)) << lines.back();
        } else {
            EXPECT_TRUE(lines.empty()) << lines[0];
        }
        for (int32_t controller = 0; controller < CAudioCCTable::kControllerCount; ++controller)
            EXPECT_EQ(table->entry(controller), nullptr) << controller;
        EXPECT_TRUE(table->guardIntact());
        CObject::destroy(table);
    }
}

// The table loads again on request; what the store holds then is what it reads.
TEST_F(AudioCCTable, LoadAgain)
{
    CAudioCCTable* table = nullptr;
    ASSERT_EQ(takeMessage(instance->root()->createChild(table, "audio:cctable", "cctable", false, nullptr, nullptr)), "");
    storeMap(CBytes().i32(1).u32(5).bytes);
    const Strings lines = takeLines(table->load());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Premature end of memory resource while reading (pos 8, count 4, size 8).");
    storeMap(CBytes().i32(1).u32(5).str("env").bytes);
    EXPECT_EQ(takeMessage(table->load()), "");
    EXPECT_EQ(table->entry(5), nullptr);
}
