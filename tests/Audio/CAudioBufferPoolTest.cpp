#include "Audio/CAudioBufferPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using zek::CAudioBufferPool;

TEST(AudioBufferPool, SizeClassesAndCapacities)
{
    struct Case { const char* name; size_t bytes; uint32_t sizeClass; uint32_t capacity; };
    const Case cases[] = {
        {"0 bytes counts as 1", 0,     0,   512},
        {"1 byte",              1,     0,   512},
        {"512 bytes",           512,   0,   512},
        {"513 bytes",           513,   1,   1024},
        {"65536 bytes",         65536, 127, 65536},
        {"65537 bytes, large",  65537, 128, 65537},
        {"262144 bytes, large", 262144, 128, 262144},
    };
    CAudioBufferPool pool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CAudioBufferPool::sizeClassOf(c.bytes), c.sizeClass);
        double* samples = pool.alloc(c.bytes);
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(samples) % 16, 0u);
        const CAudioBufferPool::CHeader& header = CAudioBufferPool::header(samples);
        EXPECT_EQ(header.pool, &pool);
        EXPECT_EQ(header.sizeClass, c.sizeClass);
        EXPECT_EQ(header.capacity, c.capacity);
        EXPECT_EQ(header.refCount, 1u);
        // The whole capacity is writable and leaves the header alone.
        std::memset(samples, 0x5A, header.capacity);
        EXPECT_EQ(header.capacity, c.capacity);
        CAudioBufferPool::release(samples);
    }
}

// A released buffer heads its class's list and is the next one handed out; a buffer held
// twice goes back only with its last reference.
TEST(AudioBufferPool, ReleaseRecyclesAfterTheLastReference)
{
    CAudioBufferPool pool;
    double* a = pool.alloc(800);
    double* b = pool.alloc(1000);
    CAudioBufferPool::addRef(a);
    CAudioBufferPool::release(a);
    EXPECT_EQ(CAudioBufferPool::header(a).refCount, 1u);
    EXPECT_EQ(pool.freeHead(1), nullptr);

    CAudioBufferPool::release(a);
    CAudioBufferPool::release(b);
    EXPECT_EQ(pool.freeHead(1), b);
    EXPECT_EQ(pool.alloc(1024), b);
    EXPECT_EQ(pool.alloc(513), a);
    EXPECT_EQ(CAudioBufferPool::header(a).refCount, 1u);
    EXPECT_EQ(pool.freeHead(1), nullptr);
    CAudioBufferPool::release(a);
    CAudioBufferPool::release(b);
}

// A large buffer is reused when large enough; one too small for a request stays free for
// a later one (the request gets a new buffer of exactly its size).
TEST(AudioBufferPool, LargeListKeepsABufferTooSmallForARequest)
{
    CAudioBufferPool pool;
    double* big = pool.alloc(200000);
    CAudioBufferPool::release(big);
    EXPECT_EQ(pool.alloc(100000), big);
    EXPECT_EQ(CAudioBufferPool::capacity(big), 200000u);
    CAudioBufferPool::release(big);

    double* bigger = pool.alloc(300000);
    EXPECT_EQ(CAudioBufferPool::capacity(bigger), 300000u);
    EXPECT_EQ(pool.freeHead(CAudioBufferPool::kLargeClass), big);
    EXPECT_EQ(pool.bufferCount(), 2u);
    CAudioBufferPool::release(bigger);
}

// Requests in another order than the one that filled the pool, for every list kind: with
// buffers of sizes 2 and 3 free (in units of a list's size; sizes 2 and 3 held at once
// once, which is all the pool was given), take 3, take 2, give 3 back, take 3. Each
// request finds the buffer that holds it, whichever came back first: nothing is made.
TEST(AudioBufferPool, AnyOrderOfRequestsIsServedFromWhatThePoolHolds)
{
    struct Case
    {
        const char* name;
        size_t unit;
    };
    const Case cases[] = {
        {"size lists", CAudioBufferPool::kClassBytes},
        {"large list", CAudioBufferPool::kMaxClassBytes},
    };
    for (const Case& c : cases) {
        for (bool threeFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (threeFirst ? ", 3 given back first" : ", 2 given back first"));
            CAudioBufferPool pool;
            double* two = pool.alloc(2 * c.unit);
            double* three = pool.alloc(3 * c.unit);
            CAudioBufferPool::release(threeFirst ? three : two);
            CAudioBufferPool::release(threeFirst ? two : three);
            ASSERT_EQ(pool.bufferCount(), 2u);

            double* takenThree = pool.alloc(3 * c.unit);
            double* takenTwo = pool.alloc(2 * c.unit);
            EXPECT_EQ(takenThree, three);
            EXPECT_EQ(takenTwo, two);
            CAudioBufferPool::release(takenThree);
            double* again = pool.alloc(3 * c.unit);
            EXPECT_EQ(again, three);
            EXPECT_EQ(pool.bufferCount(), 2u) << "a request was served by a new buffer";
            CAudioBufferPool::release(again);
            CAudioBufferPool::release(takenTwo);
        }
    }
}

// A request whose list is empty takes the smallest free buffer of a larger list (the
// large list last) instead of a new one, and that buffer goes back to its own list: a
// graph warmed with long slices runs shorter ones on the buffers it has.
TEST(AudioBufferPool, EmptyListTakesTheSmallestLargerFreeBuffer)
{
    CAudioBufferPool pool;
    double* small = pool.alloc(600);     // list 1
    double* middle = pool.alloc(4000);   // list 7
    double* large = pool.alloc(100000);  // list 128
    CAudioBufferPool::release(small);
    CAudioBufferPool::release(middle);
    CAudioBufferPool::release(large);
    ASSERT_EQ(pool.bufferCount(), 3u);

    // Each request keeps its buffer, so the next one finds fewer lists filled.
    double* a = pool.alloc(100);
    EXPECT_EQ(a, small) << "list 0 is empty: list 1's buffer";
    double* b = pool.alloc(1024);
    EXPECT_EQ(b, middle) << "list 1 is empty now: list 7's";
    double* c = pool.alloc(3000);
    EXPECT_EQ(c, large) << "only the large list's head is left";
    EXPECT_EQ(pool.bufferCount(), 3u) << "no buffer was made";
    EXPECT_EQ(CAudioBufferPool::header(a).sizeClass, 1u);
    EXPECT_EQ(CAudioBufferPool::header(c).sizeClass, CAudioBufferPool::kLargeClass);

    double* d = pool.alloc(100);
    EXPECT_EQ(pool.bufferCount(), 4u) << "every list empty: a new buffer of the request's class";
    EXPECT_EQ(CAudioBufferPool::header(d).sizeClass, 0u);

    for (double* samples : {a, b, c, d})
        CAudioBufferPool::release(samples);
    EXPECT_EQ(pool.freeHead(1), small);
    EXPECT_EQ(pool.freeHead(7), middle);
    EXPECT_EQ(pool.freeHead(CAudioBufferPool::kLargeClass), large);
    EXPECT_EQ(pool.freeHead(0), d);
    // A large request does not look below its own list.
    double* e = pool.alloc(70000);
    EXPECT_EQ(e, large);
    double* f = pool.alloc(70000);
    EXPECT_NE(f, middle);
    EXPECT_EQ(CAudioBufferPool::header(f).sizeClass, CAudioBufferPool::kLargeClass);
    CAudioBufferPool::release(e);
    CAudioBufferPool::release(f);
}
