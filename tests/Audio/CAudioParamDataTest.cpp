/*
 * Exercises a set that keeps strings and raw byte buffers under integer ids drawn from a counter.
 * Items enter through the add and copy calls, are read back by id, and travel through a stored
 * form that the tests spell out as explicit byte sequences. The counter links the cases: removing
 * an item does not give its id back, loading moves the counter to the largest id read, and
 * clearing starts it over. Loading and saving report through a returned error, which takeMessage
 * turns into text, "" meaning success.
 */
#include "Audio/CAudioParamData.h"

#include "AudioParamTestSupport.h"

#include "Core/CStaticInit.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

TEST(AudioParamData, IdsOnlyGrow)
{
    CAudioParamData set;
    EXPECT_EQ(set.addString("a"), 1);
    EXPECT_EQ(set.addString("b"), 2);
    EXPECT_EQ(set.addString("c"), 3);
    set.removeItem(2);
    set.removeItem(2); // gone already: nothing happens
    // The next id comes from the counter, 3 + 1 = 4, and not from the freed id 2, so an old id
    // cannot come to name a different item after a removal.
    EXPECT_EQ(set.addString("d"), 4);
    EXPECT_EQ(set.itemCount(), 3);
    EXPECT_EQ(utf8(set.getString(2)), "");
    EXPECT_EQ(utf8(set.getString(4)), "d");

    set.clear();
    EXPECT_EQ(set.addEmptyRaw(), 1);
}

TEST(AudioParamData, LoadedIdsContinueAboveTheLargest)
{
    CAudioParamData set;
    set.addString("dropped by the load");
    // The ids are stored in falling order, 9 before 5, so a counter taken from the last entry
    // would end at 5 instead of the maximum. The string added before the load is replaced and does
    // not count among the two items.
    const Bytes stored = CBytes().i32(2).i32(9).i32(1).str("nine").i32(5).i32(2).data({7, 8}).bytes;
    ASSERT_EQ(takeMessage(loadFrom(set, stored)), "");
    EXPECT_EQ(set.idCounter(), 9u);
    EXPECT_EQ(set.itemCount(), 2);
    EXPECT_EQ(utf8(set.getString(9)), "nine");
    EXPECT_EQ(bytesOf(set.getRaw(5)), (Bytes{7, 8}));
    EXPECT_EQ(set.addString("next"), 10);
}

TEST(AudioParamData, TypesDoNotMix)
{
    CAudioParamData set;
    CDataBuffer bytes;
    bytes.assign("xy", 2);
    const int32_t raw = set.addRawCopy(bytes);
    const int32_t text = set.addString("text");
    EXPECT_EQ(utf8(set.getString(raw)), "");
    EXPECT_EQ(set.getRaw(text).size(), 0u);
    // The addresses are compared because a miss hands out a reference to one shared empty buffer,
    // for an id of the other type just as for an unknown one.
    EXPECT_EQ(&set.getRaw(text), &globalEmptyDataBuffer());
    EXPECT_EQ(&set.getRaw(99), &globalEmptyDataBuffer());
}

TEST(AudioParamData, AddRawTakesTheBytes)
{
    // A pool block is handed over, inline bytes are copied; either way the buffer is
    // left empty.
    struct Case { const char* name; uint32_t size; };
    // The sizes lie on either side of the inline limit: 64 bytes still fit into the buffer object
    // itself, 65 need a block.
    const Case cases[] = {
        {"inline", 64},
        {"pool block", 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataBuffer bytes;
        bytes.setSize(c.size);
        for (uint32_t i = 0; i < c.size; ++i)
            bytes.data()[i] = uint8_t(i);
        // The address has to be noted before the add, which empties the buffer. Finding it again
        // in the set proves that the block changed hands without a copy.
        const uint8_t* block = bytes.data();
        CAudioParamData set;
        const int32_t id = set.addRaw(bytes);
        EXPECT_EQ(bytes.size(), 0u);
        const CDataBuffer& stored = set.getRaw(id);
        ASSERT_EQ(stored.size(), c.size);
        EXPECT_EQ(stored.data()[c.size - 1], uint8_t(c.size - 1));
        EXPECT_EQ(stored.data() == block, c.size > CDataBuffer::kInlineBytes);
    }
}

TEST(AudioParamData, CopyItemClonesUnderANewId)
{
    CAudioParamData source;
    const int32_t id = source.addString("shared");
    CAudioParamData target;
    target.addString("first");
    // The item has id 1 in the source, but "first" already took 1 in the target, so the copy
    // becomes 2. Ids belong to one set, and the returned id is the one to use afterwards.
    const int32_t copied = target.copyItem(id, source);
    EXPECT_EQ(copied, 2);
    EXPECT_EQ(utf8(target.getString(copied)), "shared");
    source.removeItem(id);
    EXPECT_EQ(utf8(target.getString(copied)), "shared"); // its own copy

    // Within one set.
    const int32_t again = target.copyItem(copied, target);
    EXPECT_EQ(again, 3);
    EXPECT_EQ(utf8(target.getString(again)), "shared");

    // An id that names nothing adds nothing.
    EXPECT_EQ(target.copyItem(42, source), 0);
    // The failed copy returned 0 and used up no id either: the count stays at 3 and the next
    // string gets 4.
    EXPECT_EQ(target.itemCount(), 3);
    EXPECT_EQ(target.addString("x"), 4);
}

TEST(AudioParamData, AssignClonesUnderTheSameIds)
{
    CAudioParamData source;
    source.addString("a");
    source.addString("b");
    // The gap shows whether ids are kept: "b" must stay under 2 in the clone and not move down to
    // 1, where the target had "old".
    source.removeItem(1);
    CAudioParamData target;
    target.addString("old");
    target.assign(source);
    EXPECT_EQ(target.itemCount(), 1);
    EXPECT_EQ(utf8(target.getString(2)), "b");
    EXPECT_EQ(target.idCounter(), 2u);
    source.clear();
    EXPECT_EQ(utf8(target.getString(2)), "b");
}

TEST(AudioParamData, StoredForm)
{
    // Ascending ids, each with its type and contents; the counter is not stored.
    CAudioParamData set;
    set.addString("zz");
    CDataBuffer bytes;
    bytes.assign("\x01\x02", 2);
    set.addRaw(bytes);
    CString accented;
    accented.setFromUTF8("\xc3\xa9"); // one character, two UTF-8 bytes
    set.addString(accented);
    set.removeItem(1);
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(set.save(out)), "");
    // Count 2, then id 2 of type 2 (raw) with its bytes, then id 3 of type 1 (string) with its
    // text as UTF-8.
    const Bytes expected = CBytes().i32(2).i32(2).i32(2).data({1, 2}).i32(3).i32(1).str("\xc3\xa9").bytes;
    EXPECT_EQ(written(out), expected);

    CAudioParamData loaded;
    ASSERT_EQ(takeMessage(loadFrom(loaded, expected)), "");
    EXPECT_EQ(bytesOf(loaded.getRaw(2)), (Bytes{1, 2}));
    // The length counts characters, not stored bytes: the two UTF-8 bytes come back as the single
    // character 0xe9.
    EXPECT_EQ(loaded.getString(3).length(), 1);
    EXPECT_EQ(loaded.getString(3).charAt(0), 0xe9);
}

TEST(AudioParamData, LoadCases)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;      // "" for success
        int items;              // after a successful load
        const char* text;       // the text of item 1, for successful loads
    };
    // An entry takes at least 12 bytes: id, type and a length. In "count beyond end" 13 bytes
    // follow the count, 4 + 4 + 4 + 1, so 1000 entries are refused before one is read. "cut before
    // a type" passes that check with 28 bytes for two entries and fails later, at position 4 + 8 +
    // 16 + 4 = 32.
    const Case cases[] = {
        {"count 0",           CBytes().i32(0).bytes,                                  "", 0, ""},
        {"count -3",          CBytes().i32(-3).bytes,                                 "", 0, ""},
        {"one blank",         CBytes().i32(1).i32(1).i32(1).str(" ").bytes,           "", 1, ""},
        {"two blanks",        CBytes().i32(1).i32(1).i32(1).str("  ").bytes,          "", 1, "  "},
        {"repeated id",       CBytes().i32(2).i32(1).i32(1).str("a").i32(1).i32(1).str("b").bytes, "", 1, "b"},
        {"type 3",            CBytes().i32(1).i32(1).i32(3).i32(0).bytes,                    "Unknown data type 3 encountered", 0, ""},
        {"type 0",            CBytes().i32(1).i32(1).i32(0).i32(0).bytes,                    "Unknown data type 0 encountered", 0, ""},
        {"count beyond end",  CBytes().i32(1000).i32(1).i32(1).str("a").bytes,
         "Count 1000 of entries of at least 12 bytes each exceeds the 13 bytes left.", 0, ""},
        {"cut in an item",    CBytes().i32(1).i32(1).i32(1).u32(5).bytes,
         "String length 5 exceeds the 0 bytes left in readString().", 0, ""},
        {"cut before a type", CBytes().i32(2).i32(1).i32(1).str("abcdefghijkl").i32(2).bytes,
         "Premature end of memory resource while reading (pos 32, count 4, size 32).", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamData set;
        // Gives each load something to replace or to keep. A failing load may already have read a
        // whole item, as in "cut before a type", and still must not touch this one.
        set.addString("before");
        const std::string error = takeMessage(loadFrom(set, c.bytes));
        EXPECT_EQ(error, c.error);
        if (error.empty()) {
            EXPECT_EQ(set.itemCount(), c.items);
            EXPECT_EQ(utf8(set.getString(1)), c.text);
        } else {
            // A failed load leaves the set as it was.
            EXPECT_EQ(set.itemCount(), 1);
            EXPECT_EQ(utf8(set.getString(1)), "before");
            EXPECT_EQ(set.idCounter(), 1u);
        }
    }
}

TEST(AudioParamData, LoadFromAStreamWithoutSize)
{
    // A stream that cannot tell its size: the count is only checked for its sign, and
    // the premature end is the stream's own error.
    CScriptedInput input(CBytes().i32(5).i32(1).i32(1).str("a").bytes);
    CAudioParamData set;
    // Five entries would need 60 bytes where 13 follow, which a stream of known size refuses up
    // front. Here the first item is read before the stream gives out, and it is not kept.
    EXPECT_EQ(takeMessage(set.load(input)), "Read refused.");
    EXPECT_EQ(set.itemCount(), 0);
}
