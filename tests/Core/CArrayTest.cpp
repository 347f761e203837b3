/*
 * Checks CArray's capacities, its choice between inline slots and a pool block, and its contents.
 * The helper templates build elements of four sizes, and appendUntilPool fills one array from
 * empty until its slots leave the object, returning what it saw for InlineToPoolMovePerElementSize
 * to compare with a table. Storage is judged by address as well as by usesInlineStorage, so the
 * two answers check each other. The other tests work on arrays directly, with literal capacities
 * taken from the growth rule or with std::vector as the model for contents.
 */
#include "Core/CArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using zek::CArray;

namespace {

// A 16-byte element, of which four fit inline. The defaulted equality compares both members, so an
// element of which only one half was moved correctly does not match.
struct Pair16
{
    const void* pointer;
    uint64_t size;
    bool operator==(const Pair16& other) const = default;
};
static_assert(sizeof(Pair16) == 16);

// A distinct value per index for each element size.
template <class T>
T valueAt(int i);
// The cast wraps modulo 256, but 7 is odd, so 256 consecutive indices still give distinct values.
// The 1-byte run needs only 55.
template <>
uint8_t valueAt<uint8_t>(int i) { return uint8_t(i * 7 + 3); }
template <>
int32_t valueAt<int32_t>(int i) { return i * 1000 - 77; }
// These addresses are only compared, never dereferenced. Index 3 gives 0x1048, and no index used
// here gives null.
template <>
const void* valueAt<const void*>(int i) { return reinterpret_cast<const void*>(uintptr_t(0x1000 + i * 24)); }
// The shift binds tighter than the or: index 1 gives a size of 0x10000000005. The index shows in
// both members, the upper part of size included.
template <>
Pair16 valueAt<Pair16>(int i) { return {valueAt<const void*>(i), uint64_t(i) << 40 | 5}; }

// Whether the slots lie inside the array object itself, judged by address alone.
template <class T>
bool slotsInsideObject(const CArray<T>& array)
{
    // Compared as integers, because ordering pointers into unrelated objects has no specified
    // result. A null data() lies below the object and so counts as outside.
    const uintptr_t slots = reinterpret_cast<uintptr_t>(array.data());
    const uintptr_t object = reinterpret_cast<uintptr_t>(&array);
    return slots >= object && slots < object + sizeof(array);
}

struct GrowthObserved
{
    std::vector<int> inlineCapacities; // capacities seen while the slots were inline
    int moveAppend = 0;                // the append (1-based) that left the inline area
    int capacityAfterMove = 0;
    bool keptOnMove = false;           // earlier elements intact right after the move
};

// Appends until the array leaves its inline area.
template <class T>
GrowthObserved appendUntilPool()
{
    GrowthObserved seen;
    CArray<T> array;
    // The limit ends the loop if the array never leaves its inline area. moveAppend then stays 0,
    // which matches no row of the table.
    for (int i = 0; i < 1000 && seen.moveAppend == 0; ++i) {
        const int before = array.capacity();
        array.add(valueAt<T>(i));
        // Tested before the capacity change, so the first pool capacity goes to capacityAfterMove
        // and never into inlineCapacities.
        if (!slotsInsideObject(array)) {
            seen.moveAppend = i + 1;
            seen.capacityAfterMove = array.capacity();
            // Starts from the count, then every element and the array's own storage flag must
            // agree as well; one mismatch leaves the result false.
            seen.keptOnMove = array.count() == i + 1;
            for (int j = 0; j <= i; ++j)
                seen.keptOnMove = seen.keptOnMove && array[j] == valueAt<T>(j);
            seen.keptOnMove = seen.keptOnMove && !array.usesInlineStorage();
        } else if (array.capacity() != before) {
            seen.inlineCapacities.push_back(array.capacity());
        }
    }
    return seen;
}

} // namespace

TEST(Array, StartsEmptyAndUnsized)
{
    CArray<int32_t> array;
    EXPECT_EQ(array.capacity(), 0);
    EXPECT_EQ(array.count(), 0);
    EXPECT_EQ(array.data(), nullptr);
}

TEST(Array, GrowthRuleCapacities)
{
    // c -> c + c * 10 / 16 + 1 from empty.
    const std::vector<int> expected = {1, 2, 4, 7, 12, 20, 33, 54, 88, 144, 235, 382};
    CArray<int32_t> array;
    std::vector<int> seen;
    for (int i = 0; i < 300; ++i) {
        const int before = array.capacity();
        array.add(i);
        if (array.capacity() != before)
            seen.push_back(array.capacity());
    }
    EXPECT_EQ(seen, expected);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(array[i], i);
}

TEST(Array, InlineToPoolMovePerElementSize)
{
    // One row per element size. The function pointer lets different instantiations of
    // appendUntilPool share one table.
    struct Case
    {
        const char* name;
        int inlineSlots;
        std::vector<int> inlineCapacities;
        int moveAppend;
        int capacityAfterMove;
        int poolBytes;
        size_t elementSize;
        GrowthObserved (*run)();
    };
    // The move comes when the next capacity by the growth rule exceeds the inline slots, not when
    // those slots are full. With 8-byte elements 7 grows to 12, more than 8, so the eighth append
    // already moves and the eighth inline slot is never used. With 4-byte elements 12 grows to 20,
    // more than 16, so append 13 moves to a block of 20 * 4 = 80 bytes.
    const Case cases[] = {
        {"1-byte",  64, {1, 2, 4, 7, 12, 20, 33, 54}, 55, 88,  88, 1,  &appendUntilPool<uint8_t>},
        {"4-byte",  16, {1, 2, 4, 7, 12},             13, 20,  80, 4,  &appendUntilPool<int32_t>},
        {"8-byte",   8, {1, 2, 4, 7},                  8, 12,  96, 8,  &appendUntilPool<const void*>},
        {"16-byte",  4, {1, 2, 4},                     5,  7, 112, 16, &appendUntilPool<Pair16>},
    };
    EXPECT_EQ(CArray<uint8_t>::kInlineSlots, 64);
    EXPECT_EQ(CArray<int32_t>::kInlineSlots, 16);
    EXPECT_EQ(CArray<const void*>::kInlineSlots, 8);
    EXPECT_EQ(CArray<Pair16>::kInlineSlots, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GrowthObserved seen = c.run();
        EXPECT_EQ(seen.inlineCapacities, c.inlineCapacities);
        EXPECT_LE(seen.inlineCapacities.back(), c.inlineSlots);
        EXPECT_EQ(seen.moveAppend, c.moveAppend);
        EXPECT_EQ(seen.capacityAfterMove, c.capacityAfterMove);
        EXPECT_EQ(size_t(seen.capacityAfterMove) * c.elementSize, size_t(c.poolBytes));
        EXPECT_TRUE(seen.keptOnMove);
    }
}

TEST(Array, SetCapacityChoosesStorage)
{
    // Never sized: inline when the request fits, else a pool block.
    CArray<const void*> fits;
    fits.setCapacity(8);
    EXPECT_TRUE(slotsInsideObject(fits));
    EXPECT_EQ(fits.capacity(), 8);
    CArray<const void*> tooBig;
    tooBig.setCapacity(9);
    EXPECT_FALSE(slotsInsideObject(tooBig));
    EXPECT_EQ(tooBig.capacity(), 9);

    // Inline: only the capacity changes while it fits.
    CArray<const void*> inlineArray;
    // Four appends leave a capacity of 4, so the request for 8 below is a real increase that still
    // fits inline.
    for (int i = 0; i < 4; ++i)
        inlineArray.add(valueAt<const void*>(i));
    const void* slots = inlineArray.data();
    inlineArray.setCapacity(8);
    EXPECT_EQ(inlineArray.data(), slots);
    EXPECT_EQ(inlineArray.capacity(), 8);
    EXPECT_EQ(inlineArray.count(), 4);

    // In a pool block: shrinking within the inline size keeps a pool block.
    CArray<const void*> pooled;
    // Ten elements exceed the 8 inline slots, so the array is in a pool block of capacity 12
    // before it shrinks.
    for (int i = 0; i < 10; ++i)
        pooled.add(valueAt<const void*>(i));
    // The count drops first, so that setCapacity(3) discards no elements and leaves the array
    // exactly full. The next add must then grow.
    pooled.setCount(3);
    pooled.setCapacity(3);
    EXPECT_EQ(pooled.capacity(), 3);
    EXPECT_FALSE(slotsInsideObject(pooled));
    EXPECT_FALSE(pooled.usesInlineStorage());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pooled[i], valueAt<const void*>(i));
    pooled.add(valueAt<const void*>(3)); // grows from 3 in the pool, never back inline
    EXPECT_EQ(pooled.capacity(), 5); // 3 + 3 * 10 / 16 + 1
    EXPECT_FALSE(slotsInsideObject(pooled));
}

TEST(Array, OperationsMatchVector)
{
    // A fixed seed gives the same sequence on each run, so a reported step number can be
    // reproduced.
    std::mt19937 random(1604);
    CArray<int32_t> array;
    std::vector<int32_t> reference;
    for (int step = 0; step < 4000; ++step) {
        // Out of 100: 35 appends, 25 inserts, 25 removals, 12 searches, 2 count changes and 1
        // clear. Additions outweigh removals, so the array grows between clears.
        const int op = int(random() % 100);
        // Only 50 different values, so duplicates are common and find has to return the first
        // match, as std::find does.
        const int32_t value = int32_t(random() % 50);
        const int size = int(reference.size());
        if (op < 35) {
            array.add(value);
            reference.push_back(value);
        } else if (op < 60) {
            // An index equal to size is allowed and inserts at the end.
            const int index = int(random() % (size + 1));
            array.insertAt(index, value);
            reference.insert(reference.begin() + index, value);
        } else if (op < 85) {
            // Skipping the empty case also avoids a remainder by zero.
            if (size > 0) {
                const int index = int(random() % size);
                array.removeAt(index);
                reference.erase(reference.begin() + index);
            }
        } else if (op < 97) {
            const auto at = std::find(reference.begin(), reference.end(), value);
            const int expected = at == reference.end() ? -1 : int(at - reference.begin());
            ASSERT_EQ(array.find(value), expected) << "step " << step;
        } else if (op < 99) {
            // Ranges from 0 to size + 19, so the count may shrink or grow. The model fills new
            // elements with 0, so setCount must do the same, even in slots that held old values.
            const int n = int(random() % (size + 20));
            array.setCount(n);
            reference.resize(size_t(n), 0);
        } else {
            array.clear();
            reference.clear();
        }
        // Checked after every step, and fatal, so the test stops at the first difference. The
        // four-iterator std::equal compares lengths too.
        ASSERT_EQ(array.count(), int(reference.size())) << "step " << step;
        ASSERT_LE(array.count(), array.capacity()) << "step " << step;
        ASSERT_TRUE(std::equal(array.begin(), array.end(), reference.begin(), reference.end()))
            << "step " << step;
    }
}

TEST(Array, AddAndInsertOwnElementWhileGrowing)
{
    // The array is full, so storing its own element moves the slots first.
    CArray<const void*> array;
    for (int i = 0; i < 12; ++i)
        array.add(valueAt<const void*>(i));
    // Guards the setup: with 12 of 12 slots used, the next add has to grow. If the growth rule
    // changes, this stops the test instead of letting it pass without a move.
    ASSERT_EQ(array.capacity(), 12);
    array.add(array[3]);
    EXPECT_EQ(array[12], valueAt<const void*>(3));

    // Fills the array again, so that the insert below must both grow and shift its own source
    // element.
    while (array.count() < array.capacity())
        array.add(nullptr);
    // The source moves from index 5 to 6, so the same value must appear at both 0 and 6.
    array.insertAt(0, array[5]);
    EXPECT_EQ(array[0], valueAt<const void*>(5));
    EXPECT_EQ(array[6], valueAt<const void*>(5));
}

TEST(Array, CopyAndAssign)
{
    struct Case
    {
        const char* name;
        int count;
        int copyCapacity;
        bool copyInline;
    };
    // A copy is sized by the source's count, not its capacity. A source of 8 elements has grown to
    // 12 slots in a pool block, yet its copy has 8 and is inline. The copy of an empty array is
    // expected to point at its inline area with capacity 0, unlike a new array, whose data() is
    // null.
    const Case cases[] = {
        {"empty",          0, 0, true},
        {"fits inline",    8, 8, true},
        {"beyond inline",  9, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<const void*> source;
        for (int i = 0; i < c.count; ++i)
            source.add(valueAt<const void*>(i));
        CArray<const void*> copy(source);
        EXPECT_EQ(copy.capacity(), c.copyCapacity);
        EXPECT_EQ(copy.count(), c.count);
        EXPECT_EQ(slotsInsideObject(copy), c.copyInline);
        EXPECT_EQ(copy.usesInlineStorage(), c.copyInline);
        EXPECT_TRUE(std::equal(copy.begin(), copy.end(), source.begin(), source.end()));
        if (c.count > 0) {
            // Writing through the copy must not show in the source, which proves that they share
            // no slots.
            copy[0] = nullptr;
            EXPECT_EQ(source[0], valueAt<const void*>(0));
        }
    }

    // Assignment grows by the growth rule, keeps larger storage, and survives itself.
    CArray<int32_t> small;
    small.add(1);
    CArray<int32_t> large;
    for (int i = 0; i < 30; ++i)
        large.add(i);
    CArray<int32_t> target;
    target = large;
    // Assigning 30 elements to an empty array ends at 33, a step of the growth rule, where copy
    // construction would take exactly 30.
    EXPECT_EQ(target.capacity(), 33);
    EXPECT_TRUE(std::equal(target.begin(), target.end(), large.begin(), large.end()));
    target = small;
    EXPECT_EQ(target.capacity(), 33);
    ASSERT_EQ(target.count(), 1);
    EXPECT_EQ(target[0], 1);
    // The reference makes the next line a self-assignment, which must keep the element rather than
    // clear it before reading.
    CArray<int32_t>& alias = target;
    target = alias;
    ASSERT_EQ(target.count(), 1);
    EXPECT_EQ(target[0], 1);
}
