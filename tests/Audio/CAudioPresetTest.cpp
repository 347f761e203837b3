/*
 * Checks how presets (a name plus named byte entries) and banks (a name plus presets) are saved,
 * loaded, copied and sorted. Expected bytes are built by hand with storedPreset and compared with
 * what save writes, then fed to load, so the stored layout is pinned independently of the code
 * under test. Damaged input must give an exact message and leave the loaded object as it was. The
 * resource tests send the same layout through a compressed block, taken either from the embedded
 * table or from a file on disk, and they need the global resource map filled first.
 */
#include "Audio/CAudioPreset.h"

#include "AudioParamTestSupport.h"

#include "Core/CEmbeddedResources.h"
#include "Core/CResourceMap.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

using namespace zek;
using namespace zek::test;

namespace {

// A missing entry yields the single byte EE, so a comparison can tell it from an entry that exists
// but is empty. The lookup goes through findEntry because entry() would create the name it was
// asked for.
Bytes entryBytes(const CAudioPreset& preset, const char* name)
{
    const CDataBuffer* entry = preset.findEntry(name);
    return entry ? bytesOf(*entry) : Bytes{0xEE};
}

// The names of a bank's presets, joined by ",".
std::string presetNames(const CAudioPresetBank& bank)
{
    std::string names;
    for (int32_t i = 0; i < bank.presetCount(); ++i)
        names += (i ? "," : "") + utf8(bank.preset(i)->name());
    return names;
}

// Layout: length-prefixed name, entry count, then for each entry a length-prefixed key and
// length-prefixed bytes. storedPreset("a", {}) is 4 + 1 + 4 = 9 bytes. The result stays a CBytes
// so that a bank can append it.
CBytes storedPreset(const char* name, std::initializer_list<std::pair<const char*, Bytes>> entries)
{
    CBytes bytes;
    bytes.str(name).i32(int32_t(entries.size()));
    // Pairs are written in the order given, repeats included. A caller comparing with saved output
    // must therefore list them in name order, while a load test can pass a repeated key.
    for (const auto& [key, value] : entries)
        bytes.str(key).data(value);
    return bytes;
}

// One compressed block as a writer outside the framework makes it: id, raw size, the
// size's adler32, then zlib's own compress2 of the raw bytes.
Bytes compressedBlock(const char* id, const Bytes& raw)
{
    // compressBound is the worst case for this input. compress2 takes it as the room available and
    // overwrites it with the size really used, which the resize below then cuts to.
    uLongf packedSize = compressBound(uLong(raw.size()));
    Bytes packed(packedSize);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // void functions.
    EXPECT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 5), Z_OK);
    packed.resize(packedSize);
    // Takes exactly four characters without a terminator, so id must have at least four.
    Bytes block(id, id + 4);
    const Bytes size = CBytes().u32(uint32_t(raw.size())).bytes;
    block.insert(block.end(), size.begin(), size.end());
    // The checksum covers the four size bytes as stored, not the payload, and starts from 1,
    // adler32's usual initial value.
    const Bytes check = CBytes().u32(uint32_t(adler32(1, size.data(), 4))).bytes;
    block.insert(block.end(), check.begin(), check.end());
    block.insert(block.end(), packed.begin(), packed.end());
    return block;
}

} // namespace

TEST(AudioPreset, StoredForm)
{
    CAudioPreset preset;
    preset.setName("Test:Warm");
    // Added as "mix" then "drive", the reverse of the order expected in the output, so writing in
    // insertion order would fail.
    preset.entry("mix").assign("\x07", 1);
    preset.entry("drive").assign("\x01\x02", 2);
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(preset.save(out)), "");
    // Entries in name order.
    const Bytes expected = storedPreset("Test:Warm", {{"drive", {1, 2}}, {"mix", {7}}}).bytes;
    EXPECT_EQ(written(out), expected);

    CAudioPreset loaded;
    // An entry absent from the stored bytes; the count of 2 below shows that loading replaces the
    // old entries instead of merging into them.
    loaded.entry("stale").assign("x", 1);
    ASSERT_EQ(takeMessage(loadFrom(loaded, expected)), "");
    EXPECT_EQ(utf8(loaded.name()), "Test:Warm");
    EXPECT_EQ(loaded.entries().count(), 2);
    EXPECT_EQ(entryBytes(loaded, "drive"), (Bytes{1, 2}));
    EXPECT_EQ(entryBytes(loaded, "mix"), (Bytes{7}));
}

TEST(AudioPreset, EmptyPresetIsNameAndZero)
{
    CAudioPreset preset;
    preset.setName("Empty");
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(preset.save(out)), "");
    EXPECT_EQ(written(out), CBytes().str("Empty").i32(0).bytes);
    CAudioPreset loaded;
    ASSERT_EQ(takeMessage(loadFrom(loaded, written(out))), "");
    EXPECT_TRUE(loaded.entries().isEmpty());
}

TEST(AudioPreset, RepeatedNameKeepsTheLastBytes)
{
    CAudioPreset preset;
    // Three stored entries become two: the second "gain" replaces {1} with {3, 4} instead of
    // appending to it.
    ASSERT_EQ(takeMessage(loadFrom(preset, storedPreset("P", {{"gain", {1}}, {"mix", {2}}, {"gain", {3, 4}}}).bytes)), "");
    EXPECT_EQ(preset.entries().count(), 2);
    EXPECT_EQ(entryBytes(preset, "gain"), (Bytes{3, 4}));
}

TEST(AudioPreset, CopiesAreDeep)
{
    CAudioPreset source;
    source.setName("S");
    source.entry("a").assign("abc", 3);
    CAudioPresetBank bank;
    CAudioPreset* copy = bank.addPresetCopy(source);
    // Changing the source after the copy would show through if the two shared a buffer or a name.
    source.entry("a").assign("z", 1);
    source.setName("T");
    EXPECT_EQ(utf8(copy->name()), "S");
    EXPECT_EQ(entryBytes(*copy, "a"), (Bytes{'a', 'b', 'c'}));

    // Copying onto itself must keep the entries; clearing the destination before reading the
    // source would lose them.
    copy->copyEntries(*copy);
    EXPECT_EQ(entryBytes(*copy, "a"), (Bytes{'a', 'b', 'c'}));
    copy->clearEntries();
    EXPECT_TRUE(copy->entries().isEmpty());
    EXPECT_EQ(utf8(copy->name()), "S");
}

TEST(AudioPreset, LoadFailuresLeaveThePreset)
{
    struct Case { const char* name; Bytes bytes; const char* error; };
    // The count is checked against the bytes left before any entry is read. An entry needs at
    // least two 4-byte lengths, so 2 entries need 16 bytes, but "a" with no data gives 5 + 4 = 9.
    // The third case passes that check with 9 bytes for 1 entry and fails later, on the data size.
    const Case cases[] = {
        {"negative entry count", CBytes().str("X").i32(-1).bytes,             "Negative count -1 in stored data."},
        {"entries beyond end",   CBytes().str("X").i32(2).str("a").data({}).bytes,
         "Count 2 of entries of at least 8 bytes each exceeds the 9 bytes left."},
        {"bytes beyond end",     CBytes().str("X").i32(1).str("a").u32(50).bytes,
         "Data size 50 exceeds the 0 bytes left in readData()."},
        {"cut name",             CBytes().u32(4).bytes,
         "String length 4 exceeds the 0 bytes left in readString()."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioPreset preset;
        preset.setName("Kept");
        preset.entry("gain").assign("\x05", 1);
        EXPECT_EQ(takeMessage(loadFrom(preset, c.bytes)), c.error);
        EXPECT_EQ(utf8(preset.name()), "Kept");
        EXPECT_EQ(preset.entries().count(), 1);
        EXPECT_EQ(entryBytes(preset, "gain"), (Bytes{5}));
    }
}

TEST(AudioPresetBank, StoredForm)
{
    CAudioPresetBank bank;
    bank.setName("Session Bank");
    bank.addPreset()->setName("A");
    CAudioPreset* second = bank.addPreset();
    second->setName("B");
    second->entry("gain").assign("\x09", 1);
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(bank.save(out)), "");
    // Presets follow the count back to back in bank order, each in the same form as a preset saved
    // alone.
    const Bytes expected =
        CBytes().str("Session Bank").i32(2).append(storedPreset("A", {})).append(storedPreset("B", {{"gain", {9}}})).bytes;
    EXPECT_EQ(written(out), expected);
}

TEST(AudioPresetBank, LoadResizesTheBank)
{
    // Three stored presets into banks of 5 and of 1: 3 presets either way; the presets
    // kept are the same objects with the stored contents.
    const Bytes stored = CBytes()
                             .str("Three")
                             .i32(3)
                             .append(storedPreset("a", {{"x", {1}}}))
                             .append(storedPreset("b", {}))
                             .append(storedPreset("c", {{"y", {2}}}))
                             .bytes;
    struct Case { const char* name; int32_t before; };
    const Case cases[] = {
        {"bank of 5", 5},
        {"bank of 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioPresetBank bank;
        bank.setPresetCount(c.before);
        bank.preset(0)->entry("old").assign("o", 1);
        // Kept to show that loading reuses the object at this index, so a pointer to a preset that
        // survives the resize stays valid.
        CAudioPreset* first = bank.preset(0);
        ASSERT_EQ(takeMessage(loadFrom(bank, stored)), "");
        EXPECT_EQ(utf8(bank.name()), "Three");
        EXPECT_EQ(presetNames(bank), "a,b,c");
        EXPECT_EQ(bank.preset(0), first);
        // Only "x" remains; the reused preset has lost "old".
        EXPECT_EQ(bank.preset(0)->entries().count(), 1);
        EXPECT_EQ(entryBytes(*bank.preset(2), "y"), (Bytes{2}));
    }
}

TEST(AudioPresetBank, LoadFailuresLeaveTheBank)
{
    struct Case { const char* name; Bytes bytes; const char* error; };
    // Nine presets would need 72 bytes, and 9 are left. In the last case 18 bytes satisfy the
    // check for 2 presets (16), the first preset reads correctly and the second fails on its own
    // entry count, so the bank must still be unchanged after a partly successful read.
    const Case cases[] = {
        {"negative preset count", CBytes().str("B").i32(-2).bytes,  "Negative count -2 in stored data."},
        {"presets beyond end",    CBytes().str("B").i32(9).append(storedPreset("a", {})).bytes,
         "Count 9 of entries of at least 8 bytes each exceeds the 9 bytes left."},
        {"second preset damaged", CBytes().str("B").i32(2).append(storedPreset("a", {})).str("b").i32(-1).bytes,
         "Negative count -1 in stored data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioPresetBank bank;
        bank.setName("Kept");
        bank.addPreset()->setName("one");
        bank.addPreset()->setName("two");
        EXPECT_EQ(takeMessage(loadFrom(bank, c.bytes)), c.error);
        EXPECT_EQ(utf8(bank.name()), "Kept");
        EXPECT_EQ(presetNames(bank), "one,two");
    }
}

TEST(AudioPresetBank, AssignSortedIgnoresCase)
{
    CAudioPresetBank source;
    source.setName("User");
    for (const char* name : {"b", "A", "a2"})
        source.addPreset()->setName(name);
    // Index 1 is "A", which sorts to index 0 in the target; the checks below follow its entry
    // there and confirm it is a separate object.
    source.preset(1)->entry("gain").assign("\x01", 1);
    CAudioPresetBank target;
    target.addPreset()->setName("former");
    CAudioPresetBank::assignSorted(source, target);
    EXPECT_EQ(utf8(target.name()), "User");
    EXPECT_EQ(presetNames(target), "A,a2,b");
    EXPECT_EQ(presetNames(source), "b,A,a2");
    EXPECT_NE(target.preset(0), source.preset(1));
    EXPECT_EQ(entryBytes(*target.preset(0), "gain"), (Bytes{1}));
}

TEST(AudioPresetBank, AssignCopiesNameAndPresets)
{
    CAudioPresetBank factory;
    factory.setName("Factory ROM");
    factory.addPreset()->setName("F1");
    CAudioPresetBank session;
    session.setName("Session Bank");
    session.addPreset()->setName("S1");
    session.addPreset()->setName("S2");
    // copyPresets replaces the presets, here shrinking the bank from two to one, and leaves the
    // name; assign replaces the name as well.
    session.copyPresets(factory);
    EXPECT_EQ(utf8(session.name()), "Session Bank");
    EXPECT_EQ(presetNames(session), "F1");
    session.assign(factory);
    EXPECT_EQ(utf8(session.name()), "Factory ROM");
    EXPECT_NE(session.preset(0), factory.preset(0));
}

// ---- resources ----------------------------------------------------------------------

class AudioPresetResources : public testing::Test
{
protected:
    // The map is global to the process, so the table is added before each test and cleared
    // afterwards to keep it from reaching other tests.
    void SetUp() override { CResourceMap::global().addTable(embeddedResourceTable()); }
    void TearDown() override { CResourceMap::global().clear(); }

    CTempFolder temp;
};

TEST_F(AudioPresetResources, EmbeddedPresetAndBank)
{
    // The blocks were written by tests/Audio/data/make_blocks.py.
    CAudioPreset preset;
    ASSERT_EQ(takeMessage(preset.loadResource("Preset.aprs")), "");
    EXPECT_EQ(utf8(preset.name()), "Test:Warm");
    EXPECT_EQ(preset.entries().count(), 2);
    EXPECT_EQ(entryBytes(preset, "drive"), (Bytes{1, 2, 3}));
    // Parentheses matter: this is 70 bytes of A5, whereas braces would make the two bytes 70 and
    // A5.
    EXPECT_EQ(entryBytes(preset, "mix"), Bytes(70, 0xA5));

    CAudioPresetBank bank;
    ASSERT_EQ(takeMessage(bank.loadResource("Bank.abnk")), "");
    EXPECT_EQ(utf8(bank.name()), "Factory ROM");
    EXPECT_EQ(presetNames(bank), "Test:A,Test:B");
    EXPECT_TRUE(bank.preset(0)->entries().isEmpty());
    EXPECT_EQ(entryBytes(*bank.preset(1), "gain"), (Bytes{9}));
}

TEST_F(AudioPresetResources, Files)
{
    const std::string presetPath = temp.file("Warm.cpf");
    const std::string bankPath = temp.file("Mine.cbf");
    const Bytes presetBlock = compressedBlock("aprs", storedPreset("Mine:Warm", {{"gain", {4, 2}}}).bytes);
    const Bytes bankBlock =
        compressedBlock("abnk", CBytes().str("Mine").i32(1).append(storedPreset("Mine:One", {})).bytes);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded. Binary mode prevents newline translation of the compressed bytes.
    std::ofstream(presetPath, std::ios::binary).write(reinterpret_cast<const char*>(presetBlock.data()), std::streamsize(presetBlock.size()));
    std::ofstream(bankPath, std::ios::binary).write(reinterpret_cast<const char*>(bankBlock.data()), std::streamsize(bankBlock.size()));

    CAudioPreset preset;
    ASSERT_EQ(takeMessage(preset.loadResource(presetPath.c_str())), "");
    EXPECT_EQ(utf8(preset.name()), "Mine:Warm");
    EXPECT_EQ(entryBytes(preset, "gain"), (Bytes{4, 2}));
    CAudioPresetBank bank;
    ASSERT_EQ(takeMessage(bank.loadResource(bankPath.c_str())), "");
    EXPECT_EQ(presetNames(bank), "Mine:One");
}

TEST_F(AudioPresetResources, Errors)
{
    // Ids in messages are the four characters read as a signed little-endian number:
    // "aprs" 1936879713, "abnk" 1802396257.
    CAudioPreset preset;
    preset.setName("Kept");
    // The resource exists and is a bank block, so only the id is wrong. "aprs" is the bytes 61 70
    // 72 73, read as 0x73727061 = 1936879713.
    EXPECT_EQ(takeMessage(preset.loadResource("Bank.abnk")),
              "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
    EXPECT_EQ(utf8(preset.name()), "Kept");

    CAudioPresetBank bank;
    EXPECT_EQ(takeMessage(bank.loadResource("Preset.aprs")),
              "Invalid ID encountered when reading compressed data (expected 1802396257, read 1936879713).");

    // A path inside the fresh temporary folder that no test step creates; the message must repeat
    // it in full.
    const std::string missing = temp.file("missing.cpf");
    EXPECT_EQ(takeMessage(preset.loadResource(missing.c_str())),
              "Unable to open file '" + missing + "' for reading (error 2).");
}
