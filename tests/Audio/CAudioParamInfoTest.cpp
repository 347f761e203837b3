/*
 * Checks the record that describes an audio parameter: its stored form, the parsing of converter
 * names and value ranges, the lookup of switches, and clamping. The fixture fills one record and
 * spells out the bytes it must be saved as, and the same bytes feed the load tests, one of them
 * after a single changed letter. Parsing follows an order: the layout is set first, because it
 * fixes how many converters, minima and maxima are required. Errors come back as objects, which
 * takeMessage turns into text, "" for success.
 */
#include "Audio/CAudioParamInfo.h"

#include "AudioParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zek;
using namespace zek::test;

namespace {

class AudioParamInfo : public AudioSharedTreeTest
{
protected:
    // A float parameter of two components (linear 0 .. 10, round -3 .. 3) with states,
    // switches and defaults.
    void fill(CAudioParamInfo& info)
    {
        info.setStorageFlags(true, true, false);
        info.setNames("Drive", "plugin.drive", "plugin.registry");
        setUpInfo(info, CAudioParamLayout{2, kAudioParamDataFloat, true, false}, {"cvt.linear", "shared::cvt.round"},
                  {{0.0, 10.0}, {-3.0, 3.0}});
        info.stateNames().add("Soft");
        info.shortStateNames().add("Sft");
        info.switchValues().add(100.0);
        info.switchNames().add("Max");
        info.switchNames().add("Unused");
        // Parsed last, because it reads the layout set above. Blanks separate components, commas
        // elements and semicolons groups: the first group has the elements (1, 2) and (3, -1), the
        // second has (4, 0). A failed assertion here leaves only this helper, and the calling test
        // goes on.
        ASSERT_EQ(takeMessage(info.defaultValues().parseDefValues("1 2,3 -1;4 0", info)), "");
    }

    // The stored form of fill's record, spelt out field by field.
    static Bytes filledBytes()
    {
        // The first word is the version, followed by the three storage flags. Each list has its
        // count in front, and each component stores its converter name together with its own
        // limits. Near the end, 2 and 0 repeat the element size and data type, then come 2 groups:
        // 2 elements with 1, 2, 3, -1 and 1 element with 4, 0.
        return CBytes()
            .u32(1).u32(1).u32(1).u32(0)
            .str("Drive").str("plugin.drive").str("plugin.registry")
            .i32(2).i32(0).u32(1).u32(0)
            .str("cvt.linear").f64(0).f64(10).str("shared::cvt.round").f64(-3).f64(3)
            .i32(1).str("Soft").str("Sft")
            .i32(1).f64(100).str("Max")
            .i32(1).i32(2).i32(0).i32(2).i32(2).f64(1).f64(2).f64(3).f64(-1).i32(1).f64(4).f64(0)
            .bytes;
    }
};

} // namespace

TEST_F(AudioParamInfo, StoredFormRoundTrip)
{
    CAudioParamInfo info;
    fill(info);
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(info.save(out)), "");
    // Only as many switch names as switch values are written.
    EXPECT_EQ(written(out), filledBytes());

    CAudioParamInfo loaded;
    ASSERT_EQ(takeMessage(loadFrom(loaded, filledBytes())), "");
    EXPECT_TRUE(loaded.layout() == info.layout());
    EXPECT_TRUE(loaded.isGlobal());
    EXPECT_TRUE(loaded.isStorable());
    EXPECT_FALSE(loaded.isPersistent());
    EXPECT_EQ(utf8(loaded.visualName()), "Drive");
    EXPECT_EQ(utf8(loaded.name()), "plugin.drive");
    EXPECT_EQ(utf8(loaded.registryName()), "plugin.registry");
    // Stored are the converters' names, so loading has to find the objects again; these must be
    // the very same converters as before.
    EXPECT_EQ(loaded.converter(0), linear);
    EXPECT_EQ(loaded.converter(1), round);
    EXPECT_EQ(loaded.minValue(1), -3.0);
    EXPECT_EQ(loaded.maxValue(0), 10.0);
    EXPECT_EQ(utf8(loaded.stateNames()[0]), "Soft");
    EXPECT_EQ(utf8(loaded.shortStateNames()[0]), "Sft");
    ASSERT_EQ(loaded.switchNames().count(), 1);
    EXPECT_EQ(utf8(loaded.switchNames()[0]), "Max");
    // The default block is the first group again.
    EXPECT_EQ(loaded.defaultValues().groupCount(), 2);
    EXPECT_EQ(loaded.defaultValues().defaultElementCount(), 2);
    // Group 5 does not exist, so the default block answers: its element 1 is (3, -1), and
    // component 1 of that is -1.
    EXPECT_EQ(loaded.defaultValues().value(5, 1, 1), -1.0);

    // Saving what was loaded must give the same bytes, which also covers fields that have no check
    // of their own above.
    CWriteSeqBuffer again;
    ASSERT_EQ(takeMessage(loaded.save(again)), "");
    EXPECT_EQ(written(again), filledBytes());
}

TEST_F(AudioParamInfo, LoadFailures)
{
    // The offset skips 16 bytes of version and flags, the three names with their lengths (9 + 16 +
    // 19), 16 bytes of layout and the length of the converter name. That makes 80, and 9 more lead
    // to the last letter, at byte 89.
    Bytes unknownConverter = filledBytes();
    // "cvt.linear" becomes "cvt.lineaR".
    unknownConverter[4 * 4 + 4 + 5 + 4 + 12 + 4 + 15 + 16 + 4 + 9] = 'R';
    struct Case { const char* name; Bytes bytes; const char* error; };
    // Each record is valid up to the field that fails. A switch takes at least 12 bytes, 8 for the
    // value and 4 for the name's length, and 13 bytes follow the count of 100. In the last case
    // the default block claims element size 2 inside a record whose layout says 1.
    const Case cases[] = {
        {"version 2",            CBytes().u32(2).bytes, "Unsupported data set version 2."},
        {"negative element size", CBytes().u32(1).u32(0).u32(0).u32(0).str("").str("").str("").i32(-1).bytes,
         "Negative count -1 in stored data."},
        {"unknown converter",    unknownConverter, "Audio parameter converter 'cvt.lineaR' not found."},
        {"negative state count", CBytes().u32(1).u32(0).u32(0).u32(0).str("").str("").str("").i32(1).i32(0).u32(0).u32(0)
                                     .str("cvt.linear").f64(0).f64(1).i32(-4).bytes,
         "Negative count -4 in stored data."},
        {"switches beyond end",  CBytes().u32(1).u32(0).u32(0).u32(0).str("").str("").str("").i32(1).i32(0).u32(0).u32(0)
                                     .str("cvt.linear").f64(0).f64(1).i32(0).i32(100).f64(1).str("x").bytes,
         "Count 100 of entries of at least 12 bytes each exceeds the 13 bytes left."},
        {"defaults of another size", CBytes().u32(1).u32(0).u32(0).u32(0).str("").str("").str("").i32(1).i32(0).u32(0).u32(0)
                                     .str("cvt.linear").f64(0).f64(1).i32(0).i32(0).i32(1).i32(2).i32(0).i32(0).bytes,
         "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamInfo info;
        EXPECT_EQ(takeMessage(loadFrom(info, c.bytes)), c.error);

        // The client's form: the record made for the slot is gone again.
        CAudioParamInfo* slot = nullptr;
        // A second reader over the same bytes, so that this load starts at the beginning again.
        CMemoryReader reader(c.bytes.data(), int32_t(c.bytes.size()));
        EXPECT_EQ(takeMessage(CAudioParamInfo::createAndLoad(slot, reader)), c.error);
        EXPECT_EQ(slot, nullptr);
    }
}

TEST_F(AudioParamInfo, CreateAndLoadFillsTheSlot)
{
    CAudioParamInfo* slot = nullptr;
    const Bytes bytes = filledBytes();
    CMemoryReader first(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(takeMessage(CAudioParamInfo::createAndLoad(slot, first)), "");
    ASSERT_NE(slot, nullptr);
    // Kept to see that the second load reuses the record: with a filled slot no new one is made,
    // and pointers to it stay good.
    CAudioParamInfo* record = slot;
    // Loaded again over the same record.
    CMemoryReader second(bytes.data(), int32_t(bytes.size()));
    ASSERT_EQ(takeMessage(CAudioParamInfo::createAndLoad(slot, second)), "");
    EXPECT_EQ(slot, record);
    EXPECT_EQ(utf8(slot->name()), "plugin.drive");
    // The record made for an empty slot belongs to the caller.
    delete slot;
}

TEST_F(AudioParamInfo, ParseConverterNames)
{
    struct Case { const char* name; int32_t size; std::vector<const char*> paths; const char* error; int converters; };
    // Names are resolved in order, and the converters found before a failure stay: "empty name"
    // stops with one. The count is compared with the element size only after all names were
    // resolved, so "fewer than the size" fails with two.
    const Case cases[] = {
        {"all found",          2, {"cvt.log", "cvt.round"},  "", 2},
        {"empty name",         2, {"cvt.log", ""},           "Audio parameter converter '' not found.", 1},
        {"no such object",     1, {"cvt.none"},              "Audio parameter converter 'cvt.none' not found.", 0},
        {"not a converter",    1, {"cvt.plain"},             "Audio parameter converter 'cvt.plain' not found.", 0},
        {"fewer than the size", 3, {"cvt.log", "cvt.log"},   "Not enough converters defined 2 (should be 3).", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamInfo info;
        info.setLayout(CAudioParamLayout{c.size, kAudioParamDataFloat, false, false});
        for (const char* path : c.paths)
            info.converterNames().add(path);
        EXPECT_EQ(takeMessage(info.parseConverterNames()), c.error);
        EXPECT_EQ(info.converterCount(), c.converters);
    }
}

TEST_F(AudioParamInfo, ParseMinMaxValues)
{
    struct Case {
        const char* name;
        int32_t dataType;
        const char* min;
        const char* max;
        const char* error;
        std::vector<double> mins, maxs;
    };
    // Repeated blanks count as one separator and surplus numbers are ignored. A number is stored
    // before its range is checked, so "zero range of 0" leaves one maximum and "zero range of 1"
    // two. "unreadable is neutral" ends with 1 to 0 in element 1: an inverted range is allowed,
    // only an empty one is refused. String data needs no text and gets a fixed range.
    const Case cases[] = {
        {"three minima for two",  kAudioParamDataFloat,  "1  2 3", "5 6",  "", {1, 2}, {5, 6}},
        {"too few minima",        kAudioParamDataFloat,  "1",      "5 6",  "Not enough minimum values defined 1 (should be 2).", {}, {}},
        {"too few maxima",        kAudioParamDataFloat,  "1 2",    "5",    "Not enough maximum values defined 1 (should be 2).", {1, 2}, {}},
        {"zero range of 1",       kAudioParamDataFloat,  "1 2",    "5 2",  "Zero default min-max values difference detected in element 1.", {1, 2}, {5, 2}},
        {"zero range of 0",       kAudioParamDataFloat,  "4 2",    "4 2",  "Zero default min-max values difference detected in element 0.", {4, 2}, {4}},
        {"unreadable is neutral", kAudioParamDataFloat,  "x 1",    "9 y",  "", {0, 1}, {9, 0}},
        {"string data",           kAudioParamDataString, "",       "",     "", {0, 0}, {8388608, 8388608}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamInfo info;
        info.setLayout(CAudioParamLayout{2, c.dataType, false, false});
        info.converterNames().add("cvt.linear");
        info.converterNames().add("cvt.linear");
        ASSERT_EQ(takeMessage(info.parseConverterNames()), "");
        EXPECT_EQ(takeMessage(info.parseMinMaxValues(c.min, c.max)), c.error);
        EXPECT_EQ(std::vector<double>(info.minValues().begin(), info.minValues().end()), c.mins);
        EXPECT_EQ(std::vector<double>(info.maxValues().begin(), info.maxValues().end()), c.maxs);
    }
}

TEST_F(AudioParamInfo, SwitchLookUps)
{
    CAudioParamInfo info;
    CString unnamed;
    // Without switches both lookups must report a miss rather than read a first entry that is not
    // there.
    EXPECT_FALSE(info.findSwitchName(0.0, unnamed));
    double value = -1;
    EXPECT_FALSE(info.findSwitchValue("Off", value));

    info.switchValues().add(100.0);
    info.switchValues().add(0.0);
    info.switchNames().add("Max");
    info.switchNames().add("Off");
    struct Case { const char* name; double value; bool found; };
    // The tolerance is relative to the switch value: 0.5 percent of 100 is 0.5, so 100.4 still
    // matches and 100.6 does not.
    const Case names[] = {
        {"the value",               100.0,   true},
        {"within 0.5 percent",      100.4,   true},
        {"beyond 0.5 percent",      100.6,   false},
        {"the second value",        0.0,     false},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        // Starts with a known text to show that a miss leaves the caller's string untouched.
        CString name("none");
        EXPECT_EQ(info.findSwitchName(c.value, name), c.found);
        EXPECT_EQ(utf8(name), c.found ? "Max" : "none");
    }
    EXPECT_TRUE(info.findSwitchValue("Max", value));
    EXPECT_EQ(value, 100.0);
    // Names are compared by exact case.
    EXPECT_FALSE(info.findSwitchValue("max", value));
    EXPECT_FALSE(info.findSwitchValue("Off", value)); // only the first switch counts

    // Around a switch value of 0 the absolute 0.005 applies.
    CAudioParamInfo zero;
    // Half a percent of 0 is 0, so a relative tolerance alone would match only the exact value.
    // With the absolute one, 0.004 is found and 0.006 is not.
    zero.switchValues().add(0.0);
    zero.switchNames().add("Off");
    CString name;
    EXPECT_TRUE(zero.findSwitchName(0.004, name));
    EXPECT_EQ(utf8(name), "Off");
    EXPECT_FALSE(zero.findSwitchName(0.006, name));
}

TEST_F(AudioParamInfo, ClampToRange)
{
    CAudioParamInfo info;
    // Component 1 has its limits the wrong way round, 10 as minimum and 0 as maximum. Clamping has
    // to order them first, so 12 gives 10 and -2 gives 0.
    setUpInfo(info, CAudioParamLayout{2, kAudioParamDataFloat, false, false}, {"cvt.linear", "cvt.linear"},
              {{0.0, 10.0}, {10.0, 0.0}});
    struct Case { const char* name; int32_t component; double value; double expected; };
    const Case cases[] = {
        {"inside",            0,  4.0,  4.0},
        {"below",             0, -1.0,  0.0},
        {"above, inverted",   1, 12.0, 10.0},
        {"below, inverted",   1, -2.0,  0.0},
        {"no such component", 2, 99.0, 99.0},
        // NaN lies in no range: a stored or sent value must be a number.
        {"NaN: the lower limit", 0, std::nan(""), 0.0},
        {"NaN, inverted: the lower limit", 1, std::nan(""), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(info.clampToRange(c.component, c.value), c.expected);
    }
    // Kept out of the table because NaN does not equal itself, so EXPECT_EQ could not confirm it.
    EXPECT_TRUE(std::isnan(info.clampToRange(2, std::nan("")))) << "no range: as it is";
}
