/*
 * Tests the store behind audio parameter values: a block of default elements plus groups of
 * elements, where string and raw elements hold the ids of items in a data set owned by the store.
 * Helpers turn short texts into change records, apply them, and turn the resulting store back into
 * one text, so most tests compare whole states. A store needs a layout record before it accepts
 * other changes, which is why build() sends one first. Later tests cover the saved data set, the
 * change record, parsing of default texts, clamping and resetting. Failed loads must leave their
 * targets as they were, while failed parses keep what was read so far.
 */
#include "Audio/CAudioParamStorage.h"

#include "AudioParamTestSupport.h"

#include "Core/CStaticInit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

using namespace zek;
using namespace zek::test;

namespace {

// Stores are described and shown in the default-values syntax: elements separated by
// ",", the values of an element by " " (for string data the texts of their items).
std::vector<std::string> tokensOf(const std::string& elements)
{
    std::vector<std::string> tokens;
    std::string token;
    // The added "," flushes the last token.
    for (char c : elements + ",") {
        if (c == ',' || c == ' ') {
            // Empty tokens are dropped, so an empty text gives none. Element borders are lost as
            // well: "1 2,3 4" gives four tokens, and callers divide by the element size.
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    return tokens;
}

// Values (and, for string data, items in data) for the tokens.
std::vector<double> valuesOf(const std::string& elements, int32_t dataType, CAudioParamData& data)
{
    std::vector<double> values;
    for (const std::string& token : tokensOf(elements))
        values.push_back(dataType == kAudioParamDataString ? double(data.addString(token.c_str())) : std::stod(token));
    return values;
}

// Applies one change described as text. The record points into the local vector and data set,
// which die on return, so the store has to copy both values and items during applyChange().
void apply(CAudioParamStorage& store, int32_t group, int32_t start, int32_t count, bool resize,
           CAudioParamLayout layout, const std::string& elements)
{
    CAudioParamData data;
    const std::vector<double> values = valuesOf(elements, layout.dataType, data);
    CAudioParamChange change;
    change.group = group;
    change.elementStart = start;
    change.elementCount = count;
    change.resize = resize;
    change.layout = layout;
    change.values = values.data();
    change.data = &data;
    store.applyChange(change);
}

// For item layouts the value is an id and the item's text is shown. Otherwise %g prints whole
// numbers without decimals, so 9.0 reads "9".
std::string valueText(const CAudioParamStorage& store, double value)
{
    if (store.layout().holdsItems())
        return utf8(store.data().getString(int32_t(value)));
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The count is in values, not elements. With size 2 the values 1 2 3 4 become "1 2,3 4": a comma
// before each multiple of the size, a blank elsewhere.
std::string elementsText(const CAudioParamStorage& store, const double* values, int64_t count)
{
    std::string text;
    const int32_t size = store.layout().elementSize;
    for (int64_t i = 0; i < count; ++i) {
        if (i > 0)
            text += i % size == 0 ? "," : " ";
        text += valueText(store, values[i]);
    }
    return text;
}

// "def <defaults>; <group 0>; <group 1> ...", and " (items n)" for string data.
std::string shown(const CAudioParamStorage& store)
{
    std::string text = "def " + elementsText(store, store.defaultValues().data(), store.defaultValues().count());
    // An empty group still adds "; ", so empty groups can be counted in the text. The element
    // count is widened before the multiplication to keep the product from overflowing.
    for (int32_t g = 0; g < store.groupCount(); ++g)
        text += "; " + elementsText(store, store.groupValues(g), int64_t(store.elementCount(g)) * store.layout().elementSize);
    // The item count reveals leftover items that no element names any more, which the texts alone
    // would hide.
    if (store.layout().holdsItems())
        text += " (items " + std::to_string(store.data().itemCount()) + ")";
    return text;
}

// A store with the layout: the defaults as layout record, then each group written
// whole.
void build(CAudioParamStorage& store, CAudioParamLayout layout, const std::string& defaults,
           const std::vector<std::string>& groups)
{
    // Four tokens at size 2 make two elements. The size must not be zero here.
    const int32_t defaultElements = int32_t(tokensOf(defaults).size()) / layout.elementSize;
    // The layout record has to come first, since a store without a valid layout ignores other
    // changes. It also copies the defaults into group 0, so a build without groups still has that
    // one.
    apply(store, CAudioParamChange::kLayoutGroup, 0, defaultElements, true, layout, defaults);
    for (size_t g = 0; g < groups.size(); ++g)
        apply(store, int32_t(g), 0, int32_t(tokensOf(groups[g]).size()) / layout.elementSize, true, layout, groups[g]);
}

CAudioParamLayout floats(int32_t size = 1)
{
    return CAudioParamLayout{size, kAudioParamDataFloat, false, false};
}

CAudioParamLayout strings()
{
    return CAudioParamLayout{1, kAudioParamDataString, false, false};
}

} // namespace

// Each case builds a store, applies one change and compares the complete state, defaults included.
// A refused change must therefore leave no trace at all, neither a new group nor a resized one.
TEST(AudioParamStorage, ApplyChange)
{
    // A change in short form: target group, first element, element count, whether the group ends
    // after the written elements, the layout it claims, and its values as text.
    struct Change { int32_t group, start, count; bool resize; CAudioParamLayout layout; const char* values; };
    struct Case {
        const char* name;
        CAudioParamLayout layout;
        const char* defaults;
        std::vector<std::string> groups;
        Change change;
        const char* expected;
    };
    // Starting at the highest 32-bit index, one element would end past the range, so the change
    // has to be refused and not wrap around.
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    // Group 9999 marks a layout record, which replaces the defaults and leaves a single group.
    // Gaps are filled from the defaults: writing element 5 of a group with two elements and three
    // defaults fills element 2 with default 2, "30 31", and elements 3 and 4, which have no
    // default of their own, with default 0, "10 11". Skipped groups stay empty. Item counts
    // include the defaults: "d,e" plus "a,e,d,x" makes 6.
    const Case cases[] = {
        {"layout record of 3 on 5 groups", floats(), "1", {"1", "2", "3", "4", "5"},
         {9999, 0, 3, false, floats(), "7,8,9"},
         "def 7,8,9; 7,8,9"},
        {"another element size",           floats(), "1", {"1", "2", "3"},
         {2, 0, 1, false, floats(2), "8 9"},
         "def 1; 1; 2; 3"},
        {"another data type",              floats(), "1", {"1"},
         {0, 0, 1, false, CAudioParamLayout{1, kAudioParamDataRaw, false, false}, "8"},
         "def 1; 1"},
        {"another single-group flag",      floats(), "1", {"1"},
         {0, 0, 1, false, CAudioParamLayout{1, kAudioParamDataFloat, true, false}, "8"},
         "def 1; 1"},
        {"group 4 on 1 group",             floats(), "1,2", {"1,2"},
         {4, 0, 1, false, floats(), "9"},
         "def 1,2; 1,2; ; ; ; 9"},
        {"start 5 on 2 elements",          floats(2), "10 11,20 21,30 31", {"1 2,3 4"},
         {0, 5, 1, false, floats(2), "9 9"},
         "def 10 11,20 21,30 31; 1 2,3 4,30 31,10 11,10 11,9 9"},
        {"overwrite without resize",       floats(), "0", {"1,2,3,4"},
         {0, 1, 1, false, floats(), "9"},
         "def 0; 1,9,3,4"},
        {"resize shrinks",                 floats(), "0", {"1,2,3,4"},
         {0, 1, 1, true, floats(), "9"},
         "def 0; 1,9"},
        {"resize grows",                   floats(), "0", {"1"},
         {0, 1, 2, true, floats(), "8,9"},
         "def 0; 1,8,9"},
        {"resize to 1 of a string group",  strings(), "d", {"a,b,c,e"},
         {0, 0, 1, true, strings(), "x"},
         "def d; x (items 2)"},
        {"string gap from defaults",       strings(), "d,e", {"a"},
         {0, 3, 1, false, strings(), "x"},
         "def d,e; a,e,d,x (items 6)"},
        {"empty layout record",            floats(), "1", {"1", "2"},
         {9999, 0, 0, true, floats(), ""},
         "def ; "},
        {"negative group",                 floats(), "1", {"1"},
         {-1, 0, 1, false, floats(), "9"},
         "def 1; 1"},
        {"negative start",                 floats(), "1", {"1"},
         {0, -1, 1, false, floats(), "9"},
         "def 1; 1"},
        {"negative count",                 floats(), "1", {"1"},
         {0, 0, -1, true, floats(), ""},
         "def 1; 1"},
        {"layout record of element size 0", floats(), "1", {"1"},
         {9999, 0, 0, true, floats(0), ""},
         "def 1; 1"},
        {"end beyond 32 bits",             floats(), "1", {"1"},
         {0, kMax, 1, false, floats(), "9"},
         "def 1; 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamStorage store;
        build(store, c.layout, c.defaults, c.groups);
        const Change& ch = c.change;
        apply(store, ch.group, ch.start, ch.count, ch.resize, ch.layout, ch.values);
        EXPECT_EQ(shown(store), c.expected);
    }
}

TEST(AudioParamStorage, IgnoresChangesWithoutLayoutOrValues)
{
    CAudioParamStorage store;
    // A new store has no valid layout, so this change is dropped even though it brings a layout of
    // its own, and no group is created.
    apply(store, 0, 0, 1, true, floats(), "5");
    EXPECT_FALSE(store.isLayoutValid());
    EXPECT_EQ(store.groupCount(), 0);

    build(store, floats(), "1", {"1"});
    CAudioParamChange change;
    // The values pointer is left null. The change must be dropped before the group is resized, so
    // the single element 1 stays.
    change.elementCount = 2;
    change.layout = floats();
    store.applyChange(change); // two elements but no values
    EXPECT_EQ(shown(store), "def 1; 1");
}

TEST(AudioParamStorage, ChangeNamingItsOwnItems)
{
    // A change may take its items from the store it is applied to: they are copied
    // before the elements that own them are replaced.
    CAudioParamStorage store;
    build(store, strings(), "d", {"a,b"});
    // The ids in swapped order, b before a, so that copying in place would overwrite one of them.
    double ids[] = {store.groupValues(0)[1], store.groupValues(0)[0]};
    CAudioParamChange change;
    change.elementCount = 2;
    change.layout = strings();
    change.values = ids;
    // Points at the store's own items, the case under test.
    change.data = &store.data();
    store.applyChange(change);
    // Three items: the default d and the new copies of b and a. The two old ones are gone.
    EXPECT_EQ(shown(store), "def d; b,a (items 3)");

    // A layout record clears the whole set before it copies.
    ids[0] = store.groupValues(0)[0];
    ids[1] = store.groupValues(0)[1];
    // Group 0 now reads b,a, and its ids are taken in that order as the new defaults.
    change.group = CAudioParamChange::kLayoutGroup;
    change.resize = true;
    store.applyChange(change);
    // Four items: two for the default block and two separate copies for group 0. The old default d
    // is gone.
    EXPECT_EQ(shown(store), "def b,a; b,a (items 4)");
}

TEST(AudioParamStorage, MissingItemsBecomeEmptyItems)
{
    // An id that names no item of the change's set, and a default block without
    // elements, give new empty items: every element names an item it owns.
    CAudioParamStorage store;
    build(store, strings(), "", {});
    // No item has the id 42, and the change is given no data set either.
    const double ids[] = {42.0};
    CAudioParamChange change;
    // Starting at 2 in an empty group opens a gap of elements 0 and 1, with no default to fill
    // them.
    change.elementStart = 2;
    change.elementCount = 1;
    change.layout = strings();
    change.values = ids;
    store.applyChange(change);
    EXPECT_EQ(store.elementCount(0), 3);
    EXPECT_EQ(store.data().itemCount(), 3);
    for (int32_t e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        // The text check alone would not do, as an element without an item could also read as
        // empty. The item itself has to exist.
        EXPECT_NE(store.data().findItem(store.itemId(0, e)), nullptr);
        EXPECT_EQ(utf8(store.stringValue(0, e)), "");
    }
}

TEST(AudioParamStorage, ReadsBySparseRule)
{
    CAudioParamStorage store;
    // Two default elements, one element in group 0 and three in group 1.
    build(store, floats(2), "10 11,20 21", {"1 2", "3 4,5 6,7 8"});
    struct Case { const char* name; int32_t group, element, component; double expected; };
    // A missing element falls back to the default of the same index, and without one to default 0.
    // Element 5 has no default, so component 1 gives 11. Group 7 does not exist, so element 1
    // reads 21 from default 1. A negative element reads default 0, and a component outside the
    // size reads 0.
    const Case cases[] = {
        {"stored",                      1, 2, 1,  8},
        {"missing element, default e",  0, 1, 0, 20},
        {"beyond defaults, default 0",  0, 5, 1, 11},
        {"missing group",               7, 1, 1, 21},
        {"negative element",            1, -1, 0, 10},
        {"component beyond size",       1, 0, 2,  0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.value(c.group, c.element, c.component), c.expected);
    }

    // No default element: nothing to read.
    CAudioParamStorage bare;
    build(bare, floats(2), "", {});
    // Without defaults there is no fallback block, so the pointer is null. Callers of
    // elementValues() have to expect that, while value() turns it into 0.
    EXPECT_EQ(bare.elementValues(0, 0), nullptr);
    EXPECT_EQ(bare.value(0, 0, 0), 0.0);
    EXPECT_EQ(bare.value(3, 9, 1), 0.0);

    // String data: the item of the element, or of its default.
    CAudioParamStorage text;
    build(text, strings(), "d,e", {"a"});
    EXPECT_EQ(utf8(text.stringValue(0, 0)), "a");
    // Group 4 does not exist, so the text comes from default element 1.
    EXPECT_EQ(utf8(text.stringValue(4, 1)), "e");
    // Reading with the wrong type gives an empty result: text from a float store here, raw bytes
    // from a string store below.
    EXPECT_EQ(utf8(store.stringValue(0, 0)), "");
    EXPECT_EQ(text.rawValue(0, 0).size(), 0u);
}

TEST(AudioParamStorage, SharedEmptyView)
{
    // Built by start-up item 31 from the slot the audio library filled (a store that
    // was never built would not point into itself).
    const CAudioParamStorage& empty = CAudioParamStorage::sharedEmpty();
    EXPECT_TRUE(empty.defaultValues().isInline());
    // With an invalid layout and no groups, reads still work and give null or 0.
    EXPECT_FALSE(empty.isLayoutValid());
    EXPECT_EQ(empty.groupCount(), 0);
    EXPECT_EQ(empty.elementValues(0, 0), nullptr);
    EXPECT_EQ(empty.value(0, 0), 0.0);
}

TEST(AudioParamStorage, SetGroupCount)
{
    CAudioParamStorage store;
    build(store, strings(), "d", {"a,b", "c"});
    // Returns the count now in force. Growing adds empty groups, which are not filled with
    // defaults.
    EXPECT_EQ(store.setGroupCount(3), 3);
    EXPECT_EQ(store.elementCount(2), 0);
    EXPECT_EQ(store.setGroupCount(1), 1);
    // Dropping group 1 also drops its item c: four items become three.
    EXPECT_EQ(shown(store), "def d; a,b (items 3)");
    // A negative count is taken as 0. The defaults stay, with their one item.
    EXPECT_EQ(store.setGroupCount(-4), 0);
    EXPECT_EQ(shown(store), "def d (items 1)");
}

// ---- the data set ------------------------------------------------------------------

TEST(AudioParamStorage, FloatDataSet)
{
    CAudioParamStorage store;
    build(store, floats(2), "0 0", {"1 2,3 4", "5 6"});
    // Version 1, element size 2, data type 0. The group count follows for each data set.
    const CBytes head = CBytes().i32(1).i32(2).i32(0);

    CWriteSeqBuffer all;
    // Group -1 means all groups.
    ASSERT_EQ(takeMessage(store.save(all, -1)), "");
    // Each group is written as its element count, not its value count, then the values: 2 stands
    // before four numbers. The defaults are not part of the data set. The head is copied because
    // the appended parts extend the copy.
    EXPECT_EQ(written(all), CBytes(head).i32(2).i32(2).f64(1).f64(2).f64(3).f64(4).i32(1).f64(5).f64(6).bytes);

    // One group alone is a data set of one group, and loads as one.
    CWriteSeqBuffer one;
    ASSERT_EQ(takeMessage(store.save(one, 1)), "");
    const Bytes oneGroup = CBytes(head).i32(1).i32(1).f64(5).f64(6).bytes;
    EXPECT_EQ(written(one), oneGroup);
    CAudioParamStorage loaded;
    // Loading demands a matching layout, so the empty store gets one first, here without defaults.
    loaded.clear(floats(2));
    ASSERT_EQ(takeMessage(loadFrom(loaded, oneGroup)), "");
    EXPECT_EQ(shown(loaded), "def ; 5 6");

    // The defaults stay; the groups are replaced.
    ASSERT_EQ(takeMessage(loadFrom(store, oneGroup)), "");
    EXPECT_EQ(shown(store), "def 0 0; 5 6");
}

TEST(AudioParamStorage, StringDataSetRenumbersItems)
{
    // Elements naming items 7, 3 and 9 go out as 1, 2, 3, the items before the ids.
    CAudioParamStorage store;
    build(store, strings(), "", {});
    apply(store, 0, 0, 2, false, strings(), "a,b");     // ids 1, 2
    apply(store, 0, 1, 1, false, strings(), "b");       // 3
    for (const char* text : {"p", "q", "r", "x"})      // 4 .. 7
        apply(store, 0, 0, 1, false, strings(), text);
    apply(store, 0, 2, 1, false, strings(), "y");       // 8
    apply(store, 0, 2, 1, false, strings(), "z");       // 9
    ASSERT_EQ(store.elementCount(0), 3);
    // Overwriting an element gives it a new id and does not reuse the old number, so earlier
    // writes leave gaps: x has 7, the second b has 3 and z has 9.
    EXPECT_EQ((std::vector<double>(store.groupValues(0), store.groupValues(0) + 3)), (std::vector<double>{7, 3, 9}));

    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(store.save(out, -1)), "");
    // After version, element size, data type and group count come three items, each as id, type
    // and text. The group follows with its element count and the new ids. Items without an
    // element, such as p or y, are not written.
    const Bytes expected = CBytes().i32(1).i32(1).i32(1).i32(1)
                               .i32(3).i32(1).i32(1).str("x").i32(2).i32(1).str("b").i32(3).i32(1).str("z")
                               .i32(3).i32(1).i32(2).i32(3)
                               .bytes;
    EXPECT_EQ(written(out), expected);

    // Loaded back, each element gets its own copy under the store's next ids.
    CAudioParamStorage loaded;
    build(loaded, strings(), "d", {"e"});
    ASSERT_EQ(takeMessage(loadFrom(loaded, expected)), "");
    // Four items: the kept default d and copies of x, b and z. The item of the replaced e is gone.
    EXPECT_EQ(shown(loaded), "def d; x,b,z (items 4)");
}

// Each case feeds a damaged data set to a filled store, expects one exact error, and compares the
// state before and after.
TEST(AudioParamStorage, LoadFailuresLeaveTheStore)
{
    struct Case { const char* name; CAudioParamLayout layout; Bytes bytes; const char* error; };
    // Counts are checked against the bytes left before anything is read: 3 groups need at least 4
    // bytes each, 12 in total, but 8 remain. The cut case passes that check and fails later: four
    // head numbers, one count and one value end at byte 28, where the next group's count should
    // start.
    const Case cases[] = {
        {"version 2",        floats(),  CBytes().i32(2).i32(1).i32(0).i32(0).bytes,
         "Unsupported data set version 2."},
        {"element size",     floats(),  CBytes().i32(1).i32(2).i32(0).i32(0).bytes,
         "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
        {"data type",        floats(),  CBytes().i32(1).i32(1).i32(1).i32(0).bytes,
         "Unsupported storage format (esize=1, dtype=1; should be: esize=1, dtype=0)."},
        {"negative groups",  floats(),  CBytes().i32(1).i32(1).i32(0).i32(-1).bytes,
         "Negative count -1 in stored data."},
        {"groups beyond end", floats(), CBytes().i32(1).i32(1).i32(0).i32(3).i32(0).i32(0).bytes,
         "Count 3 of entries of at least 4 bytes each exceeds the 8 bytes left."},
        {"negative elements", floats(), CBytes().i32(1).i32(1).i32(0).i32(1).i32(-2).bytes,
         "Negative count -2 in stored data."},
        {"elements beyond end", floats(), CBytes().i32(1).i32(1).i32(0).i32(1).i32(2).f64(1).bytes,
         "Count 2 of entries of at least 8 bytes each exceeds the 8 bytes left."},
        {"cut after a group", floats(), CBytes().i32(1).i32(1).i32(0).i32(2).i32(1).f64(1).bytes,
         "Premature end of memory resource while reading (pos 28, count 4, size 28)."},
        {"item not stored",  strings(), CBytes().i32(1).i32(1).i32(1).i32(1).i32(1).i32(4).i32(1).str("a").i32(1).i32(5).bytes,
         "Data item 5 not found in the data set."},
        {"bad item type",    strings(), CBytes().i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).i32(7).i32(0).bytes,
         "Unknown data type 7 encountered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamStorage store;
        // The empty last group is there so that losing it would show in the text as well.
        build(store, c.layout, c.layout.holdsItems() ? "d" : "0", {c.layout.holdsItems() ? "a,b" : "1,2", ""});
        const std::string before = shown(store);
        EXPECT_EQ(takeMessage(loadFrom(store, c.bytes)), c.error);
        EXPECT_EQ(shown(store), before);
    }
}

TEST(AudioParamStorage, LoadFromAStreamWithoutSize)
{
    // Counts are only checked for their sign; a forged element count costs no more
    // memory than the values delivered before the stream ends.
    CScriptedInput input(CBytes().i32(1).i32(1).i32(0).i32(1).i32(100000000).f64(1).f64(2).bytes);
    CAudioParamStorage store;
    build(store, floats(), "0", {"1"});
    // The announced 100000000 elements would take 800 MB, but two values arrive before the input
    // refuses. The store then still holds its old group.
    EXPECT_EQ(takeMessage(store.load(input)), "Read refused.");
    EXPECT_EQ(shown(store), "def 0; 1");

    // The counterpart with a count that is honoured: 5000 elements from an input that does not
    // tell its size.
    CScriptedInput whole(CBytes().i32(1).i32(1).i32(0).i32(1).i32(5000).bytes);
    for (int i = 0; i < 5000; ++i) {
        const Bytes value = CBytes().f64(i).bytes;
        whole.data.insert(whole.data.end(), value.begin(), value.end());
    }
    ASSERT_EQ(takeMessage(store.load(whole)), "");
    ASSERT_EQ(store.elementCount(0), 5000);
    // The last value equals its own index, so no element was lost or shifted on the way.
    EXPECT_EQ(store.value(0, 4999), 4999.0);
}

// ---- the change record ---------------------------------------------------------------

TEST(AudioParamStorage, FloatChangeRecord)
{
    CAudioParamChange change;
    change.group = 3;
    change.elementStart = 1;
    change.elementCount = 2;
    change.resize = true;
    change.layout = CAudioParamLayout{2, kAudioParamDataFloat, true, false};
    const double values[] = {1.5, -2, 0.25, 8};
    change.values = values;
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(CAudioParamStorage::saveValues(change, out)), "");
    // Eight numbers come first: group, start, element count, resize, then the layout as element
    // size, data type and two flags. The values follow without a count of their own, as the header
    // gives it: 2 elements of size 2 make 4.
    const Bytes expected =
        CBytes().i32(3).i32(1).i32(2).i32(1).i32(2).i32(0).i32(1).i32(0).f64(1.5).f64(-2).f64(0.25).f64(8).bytes;
    EXPECT_EQ(written(out), expected);

    CAudioParamChangeBuffer buffer;
    CAudioParamChange read;
    // The sender is not part of the record. The caller hands it to loadValues(), which puts it
    // into the change.
    int sender = 0;
    CMemoryReader reader(expected.data(), int32_t(expected.size()));
    ASSERT_EQ(takeMessage(CAudioParamStorage::loadValues(buffer, reader, read, &sender)), "");
    EXPECT_EQ(read.group, 3);
    EXPECT_EQ(read.elementStart, 1);
    EXPECT_EQ(read.elementCount, 2);
    EXPECT_TRUE(read.resize);
    EXPECT_TRUE(read.layout == change.layout);
    EXPECT_EQ(read.sender, &sender);
    // The loaded change points into the buffer and owns nothing, so the buffer has to outlive it.
    EXPECT_EQ(read.values, buffer.values.data());
    EXPECT_EQ(read.data, &buffer.data);
    EXPECT_EQ((std::vector<double>(read.values, read.values + 4)), (std::vector<double>{1.5, -2, 0.25, 8}));
}

TEST(AudioParamStorage, StringChangeRecordIdsBeforeItems)
{
    CAudioParamData data;
    // Takes id 1 in the source set. No value names it, so it must not appear in the record.
    data.addString("unused");
    // Braced initialisers are evaluated from left to right, so b gets id 2 and a gets id 3.
    const double values[] = {double(data.addString("b")), double(data.addString("a"))};
    CAudioParamChange change;
    change.group = CAudioParamChange::kLayoutGroup;
    change.elementCount = 2;
    change.layout = strings();
    change.values = values;
    change.data = &data;
    CWriteSeqBuffer out;
    ASSERT_EQ(takeMessage(CAudioParamStorage::saveValues(change, out)), "");
    // The ids 2 and 3 go out renumbered as 1 and 2, followed by the item count and the items. In
    // the data set the items come before the ids, so the two formats need separate readers.
    const Bytes expected = CBytes().i32(9999).i32(0).i32(2).i32(0).i32(1).i32(1).i32(0).i32(0)
                               .i32(1).i32(2)
                               .i32(2).i32(1).i32(1).str("b").i32(2).i32(1).str("a")
                               .bytes;
    EXPECT_EQ(written(out), expected);

    CAudioParamChangeBuffer buffer;
    CAudioParamChange read;
    CMemoryReader reader(expected.data(), int32_t(expected.size()));
    ASSERT_EQ(takeMessage(CAudioParamStorage::loadValues(buffer, reader, read, nullptr)), "");
    CAudioParamStorage store;
    // The store is new, and a layout record is what it accepts in that state. Defaults and group 0
    // each get their own copies, which makes four items.
    store.applyChange(read);
    EXPECT_EQ(shown(store), "def b,a; b,a (items 4)");
}

TEST(AudioParamStorage, ChangeRecordFailuresLeaveTheTargets)
{
    // A valid header for 2 float elements of size 1, lacking its values.
    const CBytes floatHead = CBytes().i32(0).i32(0).i32(2).i32(0).i32(1).i32(0).i32(0).i32(0);
    struct Case { const char* name; Bytes bytes; const char* error; };
    // In the second to last case, two numbers end at byte 8 and the third cannot be read. In the
    // last one, the element names id 2 while the record holds just item 1.
    const Case cases[] = {
        {"negative count",   CBytes().i32(0).i32(0).i32(-1).i32(0).i32(1).i32(0).i32(0).i32(0).bytes,
         "Negative count -1 in stored data."},
        {"negative size",    CBytes().i32(0).i32(0).i32(1).i32(0).i32(-1).i32(0).i32(0).i32(0).bytes,
         "Negative count -1 in stored data."},
        {"values beyond end", CBytes(floatHead).f64(1).bytes,
         "Count 2 of entries of at least 8 bytes each exceeds the 8 bytes left."},
        {"cut header",       CBytes().i32(0).i32(0).bytes,
         "Premature end of memory resource while reading (pos 8, count 4, size 8)."},
        {"item not stored",  CBytes().i32(0).i32(0).i32(1).i32(0).i32(1).i32(1).i32(0).i32(0).i32(2)
                                 .i32(1).i32(1).i32(1).str("a").bytes,
         "Data item 2 not found in the change record."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamChangeBuffer buffer;
        // The buffer and the change hold recognisable contents beforehand, so a load that fails
        // half-way and has already overwritten something is caught.
        buffer.data.addString("kept");
        const double kept[] = {4.0};
        buffer.values.assign(kept, 1);
        CAudioParamChange change;
        change.group = 7;
        CMemoryReader reader(c.bytes.data(), int32_t(c.bytes.size()));
        EXPECT_EQ(takeMessage(CAudioParamStorage::loadValues(buffer, reader, change, nullptr)), c.error);
        EXPECT_EQ(change.group, 7);
        EXPECT_EQ(change.values, nullptr);
        // Item 1 is the one added above, the first id of a fresh set.
        EXPECT_EQ(utf8(buffer.data.getString(1)), "kept");
        ASSERT_EQ(buffer.values.count(), 1u);
        EXPECT_EQ(buffer.values.data()[0], 4.0);
    }
}

// ---- default-values text, clamping, resetting ------------------------------------------

class AudioParamStorageDefinition : public AudioSharedTreeTest
{
protected:
    // An information record of the element size and data type, each component read by
    // the linear test converter over 0 .. 100.
    void makeInfo(CAudioParamInfo& info, int32_t size, int32_t dataType)
    {
        // Each component needs one converter name, one lower and one upper limit, so the three
        // lists grow together.
        info.setLayout(CAudioParamLayout{size, dataType, false, false});
        for (int32_t k = 0; k < size; ++k) {
            info.converterNames().add("cvt.linear");
            info.minValues().add(0.0);
            info.maxValues().add(100.0);
        }
        // Resolves the names, so it has to follow the loop. A failed ASSERT leaves just this
        // helper, not the test that called it.
        ASSERT_EQ(takeMessage(info.parseConverterNames()), "");
    }
};

TEST_F(AudioParamStorageDefinition, ParseDefValues)
{
    struct Case { const char* name; int32_t size; int32_t dataType; const char* text; const char* error; const char* expected; };
    // Groups are separated by ";", and the first one also becomes the default block. On an error
    // the part already read stays in group 0 and the defaults stay empty: "0 1,2" stops at its
    // end, position 5, with the open element filled up to "2 0". A string set counts 3 items for
    // the five texts shown, so the default block names the same items as group 0.
    const Case cases[] = {
        {"pairs in two groups",     2, kAudioParamDataFloat,  "0 1,2 3;4 5", "",  "def 0 1,2 3; 0 1,2 3; 4 5"},
        {"element cut at the end",  2, kAudioParamDataFloat,  "0 1,2",       "Not enough default elements at pos 5.", "def ; 0 1,2 0"},
        {"element cut at a comma",  2, kAudioParamDataFloat,  "0,2 3",       "Not enough default elements at pos 1.", "def ; 0 0"},
        {"third value of a pair",   2, kAudioParamDataFloat,  "0 1 2",       "Default values parsing error.", "def ; 0 1"},
        {"singles in two groups",   1, kAudioParamDataFloat,  "1,2;3",       "",  "def 1,2; 1,2; 3"},
        {"rejected token",          1, kAudioParamDataFloat,  "1,x",         "Default values parsing error.", "def ; 1"},
        {"blank in a single",       1, kAudioParamDataFloat,  "1 ,2",        "Default values parsing error.", "def "},
        {"clamped by the converter", 1, kAudioParamDataFloat, "250",         "",  "def 100; 100"},
        {"empty text",              1, kAudioParamDataFloat,  "",            "",  "def "},
        {"strings keep blanks",     1, kAudioParamDataString, "a b,c;d",     "",  "def a b,c; a b,c; d (items 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamInfo info;
        makeInfo(info, c.size, c.dataType);
        CAudioParamStorage store;
        EXPECT_EQ(takeMessage(store.parseDefValues(c.text, info)), c.error);
        EXPECT_EQ(shown(store), c.expected);
        // The layout comes from the information record and is in place even after a parsing error.
        EXPECT_TRUE(store.layout() == info.layout());
    }
}

TEST_F(AudioParamStorageDefinition, ParseRawDefValuesMakesEmptyItems)
{
    CAudioParamInfo info;
    makeInfo(info, 1, kAudioParamDataRaw);
    CAudioParamStorage store;
    // For raw data the text sets just the shape: two elements, then one. Its words are ignored.
    ASSERT_EQ(takeMessage(store.parseDefValues("anything,else;x", info)), "");
    EXPECT_EQ(store.groupCount(), 2);
    EXPECT_EQ(store.elementCount(0), 2);
    EXPECT_EQ(store.data().itemCount(), 3);
    EXPECT_NE(store.data().findItem(store.itemId(1, 0)), nullptr);
    EXPECT_EQ(store.rawValue(1, 0).size(), 0u);
}

TEST_F(AudioParamStorageDefinition, ClampValues)
{
    CAudioParamInfo info;
    makeInfo(info, 2, kAudioParamDataFloat);
    // Limits may be given in reverse; clamping then uses the smaller of the two as the lower one.
    info.minValues()[1] = 5.0; // component 1 inverted: 5 .. -5
    info.maxValues()[1] = -5.0;
    CAudioParamStorage store;
    // Component 0 is limited to 0 .. 100, so -1 becomes 0 and 120 becomes 100. Component 1 turns 7
    // into 5, and -9 and NaN into -5. std::stod reads "nan" as a NaN.
    build(store, floats(2), "0 0", {"-1 7,120 -9,50 nan"});
    store.clampValues(info);
    // A stored NaN becomes the lower limit: loaded state holds numbers only.
    EXPECT_EQ(shown(store), "def 0 0; 0 5,100 -5,50 -5");
}

TEST_F(AudioParamStorageDefinition, ResetToDefaults)
{
    CAudioParamInfo info;
    makeInfo(info, 1, kAudioParamDataString);
    // The information record keeps its defaults in a store of its own, with a,b in group 0 and
    // c,d,e in group 1.
    ASSERT_EQ(takeMessage(info.defaultValues().parseDefValues("a,b;c,d,e", info)), "");

    CAudioParamStorage store;
    build(store, strings(), "z", {"y", "x", "w"});
    store.resetToDefaults(info, -1, -1);
    // With -1 for both arguments the three old groups give way to the two defined ones. Seven
    // items: two for the default block, two and three for the groups.
    EXPECT_EQ(shown(store), "def a,b; a,b; c,d,e (items 7)");
    store.resetToDefaults(info, 1, 1);
    // With 1 and 1, group 0 comes out empty and group 1 holds c,d without e. The four items are
    // those two and the two of the default block.
    EXPECT_EQ(shown(store), "def a,b; ; c,d (items 4)");
}
