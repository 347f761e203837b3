#include "Core/CStringArray.h"
#include "Core/CZekMemAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zek::CString;
using zek::CStringArray;
using zek::CZekMemAllocator;

namespace {

// Texts of the strings, "<null>" for a null slot.
std::vector<std::string> textsOf(const CStringArray& array)
{
    std::vector<std::string> texts;
    for (int i = 0; i < array.count(); ++i)
        texts.push_back(array.at(i) ? array.at(i)->c_str() : "<null>");
    return texts;
}

// Long enough to live in a pool block of their own, of a larger size class than the
// string objects, so destruction frees two blocks of different classes.
const char* const kLong[] = {
    "string number zero, long enough for a character block of its own",
    "string number one, long enough for a character block of its own",
    "string number two, long enough for a character block of its own",
    "string number three, long enough for a character block of its own",
    "string number four, long enough for a character block of its own",
};

CStringArray fiveLongStrings()
{
    CStringArray array;
    for (const char* text : kLong)
        array.add(text);
    return array;
}

} // namespace

TEST(StringArray, AddCopiesTheText)
{
    CStringArray array;
    CString source("first");
    CString* first = array.add(source);
    CString* second = array.add("second");
    CString* third = array.addNew();
    source.assign("changed");

    EXPECT_EQ(textsOf(array), (std::vector<std::string>{"first", "second", ""}));
    EXPECT_EQ(first, array.at(0));
    EXPECT_EQ(second, array.at(1));
    EXPECT_EQ(third, array.at(2));
    EXPECT_NE(first, &source);

    // A string of the array added to it again is copied, not shared.
    CString* again = array.add(*first);
    EXPECT_NE(again, first);
    EXPECT_TRUE(*again == "first");
}

TEST(StringArray, GrowsByTheGrowthRuleAndKeepsStringsWhenSlotsMove)
{
    CStringArray array;
    std::vector<int> capacities;
    std::vector<const CString*> strings;
    int leftInlineAt = 0;
    for (int i = 0; i < 13; ++i) {
        strings.push_back(array.add(CString::fromInt(i)));
        if (capacities.empty() || capacities.back() != array.capacity())
            capacities.push_back(array.capacity());
        if (leftInlineAt == 0 && !array.usesInlineStorage())
            leftInlineAt = i + 1;
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 7, 12, 20}));
    // The eighth string needs capacity 12, which no longer fits the 8 inline slots.
    EXPECT_EQ(leftInlineAt, 8);
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(array.at(i), strings[size_t(i)]);
        EXPECT_EQ(array[i].toInt(), i);
    }
}

TEST(StringArray, DestroysFromTheLastString)
{
    // The pool hands the block freed last out first, so the order of the next two
    // allocations of a string's size shows the order in which the strings went.
    struct Case { const char* name; int newCount; int firstBack; int secondBack; };
    const Case cases[] = {
        {"setCount 5 to 2", 2, 2, 3}, // indexes 4, 3 and 2 go, 2 last
        {"clear",           0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringArray array = fiveLongStrings();
        std::vector<void*> objects;
        for (int i = 0; i < array.count(); ++i)
            objects.push_back(array.at(i));
        if (c.newCount == 0)
            array.clear();
        else
            array.setCount(c.newCount);
        EXPECT_EQ(array.count(), c.newCount);
        EXPECT_EQ(array.capacity(), 7); // storage kept

        void* a = CZekMemAllocator::alloc(sizeof(CString));
        void* b = CZekMemAllocator::alloc(sizeof(CString));
        EXPECT_EQ(a, objects[size_t(c.firstBack)]);
        EXPECT_EQ(b, objects[size_t(c.secondBack)]);
        CZekMemAllocator::free(a);
        CZekMemAllocator::free(b);
        EXPECT_EQ(textsOf(array), std::vector<std::string>(kLong, kLong + c.newCount));
    }
}

TEST(StringArray, SetCountGrowsWithEmptyStrings)
{
    CStringArray array;
    array.add("a");
    array.add("b");
    array.setCount(5);
    EXPECT_EQ(textsOf(array), (std::vector<std::string>{"a", "b", "", "", ""}));
    EXPECT_EQ(array.capacity(), 7); // 2 -> 4 -> 7
    array.setCount(5);
    EXPECT_EQ(array.count(), 5);

    CStringArray fresh;
    fresh.setCount(10);
    EXPECT_EQ(fresh.count(), 10);
    EXPECT_EQ(fresh.capacity(), 12);
    for (int i = 0; i < fresh.count(); ++i)
        EXPECT_TRUE(fresh[i].isEmpty());
}

TEST(StringArray, RemoveAtMovesLaterStringsDown)
{
    struct Case { const char* name; int index; std::vector<std::string> left; };
    const Case cases[] = {
        {"first",  0, {"one", "two"}},
        {"middle", 1, {"zero", "two"}},
        {"last",   2, {"zero", "one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringArray array;
        const CString* kept[3] = {array.add("zero"), array.add("one"), array.add("two")};
        array.removeAt(c.index);
        EXPECT_EQ(textsOf(array), c.left);
        // The remaining strings are the same objects, not copies.
        int k = 0;
        for (int i = 0; i < 3; ++i) {
            if (i == c.index)
                continue;
            EXPECT_EQ(array.at(k), kept[i]);
            ++k;
        }
    }
}

TEST(StringArray, CopyTakesExactlyTheCount)
{
    struct Case { const char* name; int count; bool inlineSlots; };
    const Case cases[] = {
        {"empty",      0,  true},
        {"three",      3,  true},
        {"eight",      8,  true},
        {"nine",       9,  false},
        {"thirteen",   13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringArray source;
        for (int i = 0; i < c.count; ++i)
            source.add(CString::fromInt(i * 11));
        const CStringArray copy(source);
        EXPECT_EQ(copy.count(), c.count);
        EXPECT_EQ(copy.capacity(), c.count);
        EXPECT_EQ(copy.usesInlineStorage(), c.inlineSlots);
        EXPECT_EQ(textsOf(copy), textsOf(source));
        for (int i = 0; i < c.count; ++i)
            EXPECT_NE(copy.at(i), source.at(i));
    }
}

TEST(StringArray, AssignReplacesTheStrings)
{
    CStringArray target = fiveLongStrings();
    CStringArray source;
    source.add("x");
    source.add("y");
    target.assign(source);
    EXPECT_EQ(textsOf(target), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(target.capacity(), 7); // already holds two
    EXPECT_NE(target.at(0), source.at(0));

    // Growing to hold the other's count follows the growth rule: 0 -> ... -> 12.
    CStringArray big;
    for (int i = 0; i < 10; ++i)
        big.add(kLong[i % 5]);
    CStringArray empty;
    empty = big;
    EXPECT_EQ(empty.capacity(), 12);
    EXPECT_EQ(textsOf(empty), textsOf(big));

    // Assigning an array to itself keeps its strings.
    CStringArray& alias = big;
    big = alias;
    EXPECT_EQ(big.count(), 10);
    EXPECT_TRUE(big[9] == kLong[4]);
}
