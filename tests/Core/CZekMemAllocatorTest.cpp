/*
 * Checks a pooled memory allocator through its public calls and through parts it exposes, such as
 * single size-class records, their free lists and their refill step. Tests of alloc, free and
 * realloc run on the shared class table, while refill tests build a private record with init, so
 * earlier use of the allocator cannot disturb their counts. Block contents are judged from the
 * bytes in front of the block and from patterns written into it. Hooks for chunks and large blocks
 * are global, so a test that installs one has to take it off again. The thread tests hand blocks
 * between threads and look for duplicates or overwritten contents, and sanitizer builds add checks
 * on poisoned memory.
 */
#include "Core/CZekMemAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifdef ZEK_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

using zek::CZekMemAllocator;
using CSizeClass = zek::CZekMemAllocator::CSizeClass;

namespace {

// The byte just before a block is its tag: the class index 0 to 254 for a pooled block, 255 for a
// large one.
uint8_t headerOf(const void* block)
{
    return static_cast<const uint8_t*>(block)[-1];
}

bool isAligned16(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

// The size recorded before a large block, read byte by byte as little-endian.
uint64_t recordedSize(const void* block)
{
    auto* b = static_cast<const uint8_t*>(block);
    uint64_t size = 0;
    // The size occupies block[-9] to block[-2], lowest byte first, so the loop starts at the top
    // byte. For 4081 (0x0FF1), block[-9] is 0xF1 and block[-8] is 0x0F. The field starts 9 bytes
    // before a 16-aligned block and is thus unaligned, which reading single bytes avoids.
    for (int i = 7; i >= 0; --i)
        size = (size << 8) | b[-9 + i];
    return size;
}

// Byte i holds seed + i * 7 modulo 256. As 7 is odd, the values repeat only after 256 bytes, so
// contents copied to a slightly wrong offset fail hasPattern.
void fillPattern(void* block, size_t n, uint8_t seed)
{
    auto* b = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 7);
}

bool hasPattern(const void* block, size_t n, uint8_t seed)
{
    auto* b = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != uint8_t(seed + i * 7))
            return false;
    return true;
}

// Records the chunk allocations of one size-class record.
struct CChunkLog
{
    // Static because the hook is a plain function without a context argument. Only one log can
    // therefore be in use at a time.
    static inline const CSizeClass* watched = nullptr;
    static inline std::vector<size_t> bytes;

    explicit CChunkLog(const CSizeClass& record)
    {
        // The record to watch and the empty list are in place before the hook goes in, so the
        // first reported chunk is already filtered correctly.
        watched = &record;
        bytes.clear();
        CZekMemAllocator::setChunkHook(&record_);
    }
    ~CChunkLog()
    {
        CZekMemAllocator::setChunkHook(nullptr);
        watched = nullptr;
    }
    static void record_(const CSizeClass& record, size_t n)
    {
        // Records are told apart by address, so chunks carved for the shared class table are not
        // counted.
        if (&record == watched)
            bytes.push_back(n);
    }
};

// Pops every block off a record's free list (their payload stays untouched).
std::vector<unsigned char*> drain(CSizeClass& record)
{
    // The result keeps list order, with the last pushed block first. The blocks are not put back,
    // so the record's list is empty afterwards.
    std::vector<unsigned char*> blocks;
    while (void* block = record.freeList.pop())
        blocks.push_back(static_cast<unsigned char*>(block));
    return blocks;
}

} // namespace

// ---- size classes and headers ----------------------------------------------------

TEST(PoolAllocator, SizeClassOfRequest)
{
    // Pooled requests round up to the next multiple of 16, with 0 treated like 1, and the header
    // is that multiple / 16 - 1: 17 becomes 32, header 1. The last class holds 255 * 16 = 4080
    // bytes, so 4081 is the first large size, and its capacity is exactly the request.
    struct Case { const char* name; size_t n; unsigned header; size_t capacity; };
    const Case cases[] = {
        {"0 bytes",    0,    0,   16},
        {"1 byte",     1,    0,   16},
        {"16 bytes",   16,   0,   16},
        {"17 bytes",   17,   1,   32},
        {"32 bytes",   32,   1,   32},
        {"33 bytes",   33,   2,   48},
        {"4079 bytes", 4079, 254, 4080},
        {"4080 bytes", 4080, 254, 4080},
        {"4081 bytes", 4081, 255, 4081},
        {"5000 bytes", 5000, 255, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* block = CZekMemAllocator::alloc(c.n);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(isAligned16(block));
        EXPECT_EQ(headerOf(block), c.header);
        if (c.header == 255) {
            EXPECT_EQ(recordedSize(block), c.n);
        }
        // The whole capacity is writable.
        std::memset(block, 0xA5, c.capacity);
        CZekMemAllocator::free(block);
    }
}

TEST(PoolAllocator, ClassTableAfterStartUp)
{
    // The stride is the capacity plus 16: class 13 has 14 * 16 = 224 bytes and stride 240.
    // maxBatch drops where the stride reaches 256, 512 and 1024, and the rows sit on both sides of
    // each step. The current batch is not compared, since it depends on how often earlier tests
    // refilled the class.
    struct Case { const char* name; unsigned index; uint64_t stride; uint64_t maxBatch; };
    const Case cases[] = {
        {"class 0 (16 bytes)",     0,   32,   512},
        {"class 13 (224 bytes)",   13,  240,  512},
        {"class 14 (240 bytes)",   14,  256,  256},
        {"class 29 (480 bytes)",   29,  496,  256},
        {"class 30 (496 bytes)",   30,  512,  64},
        {"class 61 (992 bytes)",   61,  1008, 64},
        {"class 62 (1008 bytes)",  62,  1024, 48},
        {"class 254 (4080 bytes)", 254, 4096, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSizeClass& record = CZekMemAllocator::sizeClass(c.index);
        EXPECT_EQ(record.index, c.index);
        EXPECT_EQ(record.stride, c.stride);
        EXPECT_EQ(record.maxBatch, c.maxBatch);
        EXPECT_EQ(record.capacity(), (c.index + 1) * 16u);
    }
}

TEST(PoolAllocator, InitRoundsSizes)
{
    // Unlike a request to alloc, a size given to init rounds down: 255 becomes 240, plus 16 gives
    // stride 256. The index is stored as passed and need not match the size.
    struct Case { const char* name; size_t size; uint64_t stride; };
    const Case cases[] = {
        {"0 counts as 16",       0,   32},
        {"16",                   16,  32},
        {"17 rounds down to 16", 17,  32},
        {"31 rounds down to 16", 31,  32},
        {"255 rounds to 240",    255, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSizeClass record;
        record.init(c.size, 7);
        EXPECT_EQ(record.stride, c.stride);
        EXPECT_EQ(record.batch, 4u);
        EXPECT_EQ(record.index, 7u);
    }
}

TEST(PoolAllocator, LargeBlockHeader)
{
    // The system allocation may start at any address; lay the block out at every
    // alignment of the start and find the start back from the block.
    const size_t n = 4081;
    std::vector<unsigned char> memory(n + 25 + 16);
    unsigned char* base = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15));
    for (size_t offset = 0; offset < 16; ++offset) {
        SCOPED_TRACE(offset);
        unsigned char* start = base + offset;
        auto* block = static_cast<unsigned char*>(CZekMemAllocator::placeLarge(start, n));
        EXPECT_TRUE(isAligned16(block));
        // Ten bytes are needed before the block: the tag, the 8-byte size and the fill count.
        // Exactly one 16-aligned address lies between start + 10 and start + 25. Offset 0 gives
        // 16, offset 6 gives 10 and offset 7 gives 25.
        size_t into = size_t(block - start);
        EXPECT_GE(into, 10u);
        EXPECT_LE(into, 25u);
        EXPECT_LE(block + n, start + n + 25);
        EXPECT_EQ(block[-1], 255);
        EXPECT_EQ(recordedSize(block), n);
        EXPECT_EQ(block[-10], into - 10);  // left from the 0..15 fill
        // The start can be found as block - 10 - fill. At offset 7 the block lies 25 bytes in and
        // the fill is 15, so 10 + 15 leads back to start.
        EXPECT_EQ(CZekMemAllocator::allocationStart(block), start);
    }
}

TEST(PoolAllocator, LargeBlocksFromTheSystem)
{
    // Sizes whose system allocations land at different alignments.
    for (size_t n : {4081u, 4095u, 4096u, 5000u, 65536u + 3u, 1u << 20}) {
        SCOPED_TRACE(n);
        void* block = CZekMemAllocator::alloc(n);
        EXPECT_TRUE(isAligned16(block));
        EXPECT_EQ(headerOf(block), 255);
        EXPECT_EQ(recordedSize(block), n);
        fillPattern(block, n, 3);
        EXPECT_TRUE(hasPattern(block, n, 3));
        CZekMemAllocator::free(block);
    }
}

// The large-block hook sees each large block once with its system allocation's size,
// and nothing of the pooled classes; removed, it sees nothing more.
TEST(PoolAllocator, LargeBlockHookSeesEachLargeAllocation)
{
    // Static so that the lambda below can use it without a capture; a capturing lambda would not
    // convert to a plain function pointer. It outlives the test body, hence the clear before use.
    static std::vector<std::pair<const void*, size_t>> seen;
    seen.clear();
    CZekMemAllocator::setLargeBlockHook([](const void* block, size_t bytes) { seen.emplace_back(block, bytes); });
    void* pooled = CZekMemAllocator::alloc(4080);
    void* large = CZekMemAllocator::alloc(5000);
    void* moved = CZekMemAllocator::realloc(pooled, 9000);
    // Removed before the ASSERT below, which returns from the test when it fails and would
    // otherwise leave the hook installed for later tests.
    CZekMemAllocator::setLargeBlockHook(nullptr);
    void* unseen = CZekMemAllocator::alloc(6000);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(static_cast<const void*>(large), size_t(5000 + 25)));
    EXPECT_EQ(seen[1], std::make_pair(static_cast<const void*>(moved), size_t(9000 + 25)));
    for (void* block : {large, moved, unseen})
        CZekMemAllocator::free(block);
}

TEST(PoolAllocator, LastFreedComesBackFirst)
{
    // All four sizes are pooled, 4080 being the largest that is. Large blocks come from the
    // system, which promises no such order.
    for (size_t n : {0u, 48u, 1000u, 4080u}) {
        SCOPED_TRACE(n);
        void* a = CZekMemAllocator::alloc(n);
        void* b = CZekMemAllocator::alloc(n);
        CZekMemAllocator::free(a);
        CZekMemAllocator::free(b);
        EXPECT_EQ(CZekMemAllocator::alloc(n), b);
        EXPECT_EQ(CZekMemAllocator::alloc(n), a);
        CZekMemAllocator::free(a);
        CZekMemAllocator::free(b);
    }
}

// ---- realloc -----------------------------------------------------------------------

TEST(PoolAllocator, Realloc)
{
    // A block stays only when the new size equals its capacity, or its recorded size if large.
    // Shrinking within one class still moves: 20 bytes also belong to class 1, yet the 32-byte
    // block is replaced.
    struct Case { const char* name; size_t from; size_t to; bool stays; unsigned header; };
    const Case cases[] = {
        {"class 1 to 32 stays",           32,   32,   true,  1},
        {"class 1 to 20 moves",           32,   20,   false, 1},
        {"class 1 to 31 moves",           32,   31,   false, 1},
        {"class 1 to 100 grows",          32,   100,  false, 6},
        {"class 1 to 0 gives class 0",    32,   0,    false, 0},
        {"large 5000 to 5000 stays",      5000, 5000, true,  255},
        {"large 5000 to 4000 is class 249", 5000, 4000, false, 249},
        {"large 5000 to 6000 grows",      5000, 6000, false, 255},
        {"class 254 to 4081 goes large",  4080, 4081, false, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* block = CZekMemAllocator::alloc(c.from);
        // A request of 0 bytes still gets 16, so the fill stays within the block for any row.
        size_t oldCapacity = std::max<size_t>(c.from, 16);
        fillPattern(block, oldCapacity, 11);
        void* moved = CZekMemAllocator::realloc(block, c.to);
        EXPECT_EQ(moved == block, c.stays);
        EXPECT_TRUE(isAligned16(moved));
        EXPECT_EQ(headerOf(moved), c.header);
        // Only the part common to both sizes must survive: 4000 bytes for 5000 to 4000, and none
        // when the new size is 0.
        EXPECT_TRUE(hasPattern(moved, std::min(oldCapacity, c.to), 11));
        if (c.header == 255) {
            EXPECT_EQ(recordedSize(moved), c.to);
        }
        // Only the result is freed here; when the block moved, realloc has already given the old
        // one back.
        CZekMemAllocator::free(moved);
    }
}

TEST(PoolAllocator, ReallocFreesTheOldBlock)
{
    // The old pooled block goes back to its class: the next block of that class is it.
    void* block = CZekMemAllocator::alloc(32);
    // Both sizes are class 1, so this also fixes the order inside realloc: the new block is taken
    // before the old one is freed. The other way round, the old block would be handed straight out
    // again as the result.
    void* moved = CZekMemAllocator::realloc(block, 20);
    EXPECT_EQ(CZekMemAllocator::alloc(32), block);
    CZekMemAllocator::free(block);
    CZekMemAllocator::free(moved);
}

TEST(PoolAllocator, ReallocOfNullAllocates)
{
    void* block = CZekMemAllocator::realloc(nullptr, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(headerOf(block), 6);
    CZekMemAllocator::free(block);
    void* large = CZekMemAllocator::realloc(nullptr, 9000);
    EXPECT_EQ(headerOf(large), 255);
    EXPECT_EQ(recordedSize(large), 9000u);
    CZekMemAllocator::free(large);
}

// ---- refill ------------------------------------------------------------------------

TEST(PoolAllocator, FirstRefillCarvesFourBlocks)
{
    CSizeClass record;
    record.init(48, 2);
    CChunkLog log(record);

    auto* first = static_cast<unsigned char*>(CZekMemAllocator::refill(record));
    auto* chunk = static_cast<unsigned char*>(record.chunks);
    ASSERT_EQ(CChunkLog::bytes.size(), 1u);
    // Capacity 48 gives stride 64, so four blocks take 256 bytes, plus 24 for the chunk's own
    // start and alignment: 280.
    EXPECT_EQ(CChunkLog::bytes[0], 4u * 64 + 24);
    EXPECT_EQ(first, reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(chunk) + 25) & ~uintptr_t(15)));
    EXPECT_EQ(first[-1], 2);

    // Three blocks on the list, the highest address first.
    std::vector<unsigned char*> listed = drain(record);
    ASSERT_EQ(listed.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // The returned block is the lowest; the list gives first + 192, then + 128, then + 64.
        EXPECT_EQ(listed[i], first + (3 - i) * 64);
        EXPECT_EQ(listed[i][-1], 2);
    }
    // The last block needs only its 48 bytes, not a full stride. With a 16-aligned chunk, first is
    // chunk + 16 and the last block ends at chunk + 256, inside the 280.
    EXPECT_LE(listed[0] + 48, chunk + CChunkLog::bytes[0]);
    EXPECT_EQ(record.batch, 6u);
}

TEST(PoolAllocator, RefillBatchesGrowToTheirCap)
{
    // Each growth step equals the batch times 13/8, rounded down: 4 gives 6, 56 gives 91. maxBatch
    // is the point where growth stops, not a ceiling on the batch: with 512, 386 is still below
    // and grows to 627, which then stays. With 48, 35 grows to 56 and stays.
    struct Case { const char* name; size_t size; std::vector<uint64_t> batches; };
    const Case cases[] = {
        {"stride below 256",  16,   {4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386, 627, 627, 627}},
        {"stride 256 to 511", 240,  {4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386, 386, 386}},
        {"stride 512 to 1023", 496, {4, 6, 9, 14, 22, 35, 56, 91, 91, 91}},
        {"stride 1024 up",    4080, {4, 6, 9, 14, 22, 35, 56, 56, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSizeClass record;
        record.init(c.size, 9);
        CChunkLog log(record);
        const uint64_t stride = c.size + 16;
        for (size_t i = 0; i < c.batches.size(); ++i) {
            SCOPED_TRACE(i);
            auto* first = static_cast<unsigned char*>(CZekMemAllocator::refill(record));
            // Emptying the list after each refill means the next count covers one batch only. The
            // refill's returned block is not on the list, hence the + 1 below.
            std::vector<unsigned char*> listed = drain(record);
            EXPECT_EQ(listed.size() + 1, c.batches[i]);
            ASSERT_EQ(CChunkLog::bytes.size(), i + 1);
            EXPECT_EQ(CChunkLog::bytes[i], c.batches[i] * stride + 24);
            if (!listed.empty()) {
                EXPECT_EQ(listed.front(), first + (c.batches[i] - 1) * stride);
            }
        }
        // The chunk list holds every chunk, newest first.
        size_t chunks = 0;
        // A chunk's first bytes hold the pointer to the next chunk, null at the end. The source
        // address is passed before memcpy overwrites the variable, so the walk can reuse it.
        for (void* chunk = record.chunks; chunk; std::memcpy(&chunk, chunk, sizeof chunk))
            ++chunks;
        EXPECT_EQ(chunks, c.batches.size());
    }
}

TEST(PoolAllocator, CappedChunkOfClassZero)
{
    CSizeClass record;
    record.init(16, 0);
    CChunkLog log(record);
    // The list is not drained here, yet 13 chunks are expected: with the lock free, refill carves
    // a new chunk even if blocks are still listed.
    for (int i = 0; i < 13; ++i)
        CZekMemAllocator::refill(record);
    // From the twelfth refill on: 627 blocks of stride 32.
    ASSERT_EQ(CChunkLog::bytes.size(), 13u);
    // 627 * 32 + 24 = 20088.
    EXPECT_EQ(CChunkLog::bytes[11], 20088u);
    EXPECT_EQ(CChunkLog::bytes[12], 20088u);
}

TEST(PoolAllocator, WaitingRefillTakesAPushedBlock)
{
    // While one thread holds the class's lock (it is refilling), another that found the
    // list empty takes the first block that appears instead of carving a chunk.
    CSizeClass record;
    record.init(32, 1);
    CChunkLog log(record);
    // spare + 16 is 16-aligned, has room for a tag byte before it and 48 bytes after it, enough
    // for the class's 32.
    alignas(16) static unsigned char spare[64];

    // Taken before the waiter starts, so that thread cannot get the lock and carve a chunk. The
    // push needs no lock and may come before or after the waiter first looks at the list.
    ASSERT_TRUE(record.lock.tryLock());
    std::atomic<void*> got{nullptr};
    std::thread waiter([&] { got = CZekMemAllocator::refill(record); });
    record.freeList.push(spare + 16);
    // The join must come before the unlock. With the lock released first, the waiter could acquire
    // it and carve.
    waiter.join();
    record.lock.unlock();

    EXPECT_EQ(got.load(), spare + 16);
    EXPECT_TRUE(CChunkLog::bytes.empty());
    EXPECT_EQ(record.chunks, nullptr);
    EXPECT_EQ(record.batch, 4u);
}

// ---- threads -----------------------------------------------------------------------

// Threads allocate blocks of several classes (and large ones), stamp every byte with
// their owner and a serial number, and hand part of them to the next thread, which
// checks the stamp before freeing. A block handed out twice, or a free list that lost
// or duplicated a block, shows up as a broken stamp (and as a report under the sanitizer).
TEST(PoolAllocator, ThreadsShareBlocks)
{
    constexpr int kThreads = 4;
#ifdef ZEK_SANITIZE
    constexpr int kRounds = 20000;
#else
    constexpr int kRounds = 150000;
#endif
    // Every size is a multiple of the 8-byte stamp; any other size would leave a tail that is
    // neither stamped nor checked. 8 and 16 share class 0, and 6000 goes to the system.
    const size_t sizes[] = {8, 16, 24, 48, 128, 496, 1024, 4080, 6000};

    struct Stamp
    {
        uint32_t owner;
        uint32_t serial;
    };
    struct Held
    {
        unsigned char* block;
        size_t n;
        // The expected stamp travels outside the block, so check can compare it with whatever the
        // block now holds.
        Stamp stamp;
    };
    struct Mailbox
    {
        std::mutex mutex;
        std::vector<Held> blocks;
    };
    Mailbox mailboxes[kThreads];
    std::atomic<int> broken{0};
    // Starts at the full count instead of being raised by each worker. Otherwise a worker that
    // finished early could see zero before the others had started.
    std::atomic<int> running{kThreads};

    auto stamp = [](unsigned char* block, size_t n, Stamp s) {
        for (size_t i = 0; i + sizeof s <= n; i += sizeof s)
            std::memcpy(block + i, &s, sizeof s);
    };
    auto check = [&](const Held& h) {
        for (size_t i = 0; i + sizeof h.stamp <= h.n; i += sizeof h.stamp) {
            Stamp s;
            std::memcpy(&s, h.block + i, sizeof s);
            if (s.owner != h.stamp.owner || s.serial != h.stamp.serial) {
                // The return after this counts a damaged block once, however many of its stamps
                // are wrong.
                ++broken;
                return;
            }
        }
    };
    auto drainMailbox = [&](Mailbox& box) {
        std::vector<Held> received;
        {
            std::lock_guard<std::mutex> guard(box.mutex);
            // Swapping under the lock moves ownership of the blocks to this thread, so checking
            // and freeing run without holding up the sender.
            received.swap(box.blocks);
        }
        for (const Held& h : received) {
            check(h);
            CZekMemAllocator::free(h.block);
        }
    };

    auto worker = [&](int self) {
        std::vector<Held> held;
        uint32_t serial = 0;
        // self + 1 keeps thread 0 from starting at zero and gives each thread its own sequence,
        // the same in every run.
        uint32_t random = 0x9e3779b9u * uint32_t(self + 1);
        for (int round = 0; round < kRounds; ++round) {
            random = random * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so the choice uses
            // higher ones.
            size_t n = sizes[(random >> 8) % std::size(sizes)];
            // The serial rises with each allocation, so owner and serial together name one
            // allocation in the whole test.
            Held h{static_cast<unsigned char*>(CZekMemAllocator::alloc(n)), n, {uint32_t(self), ++serial}};
            stamp(h.block, n, h.stamp);
            held.push_back(h);
            if (held.size() >= 32) {
                // Check all; free half here, send the other half to the next thread.
                std::vector<Held> outgoing;
                for (size_t i = 0; i < held.size(); ++i) {
                    check(held[i]);
                    if (i % 2)
                        outgoing.push_back(held[i]);
                    else
                        CZekMemAllocator::free(held[i].block);
                }
                held.clear();
                Mailbox& next = mailboxes[(self + 1) % kThreads];
                // Held only to the end of this if block. The thread's own mailbox is locked after
                // that, so no worker holds two mailbox mutexes at once and the ring of threads
                // cannot deadlock.
                std::lock_guard<std::mutex> guard(next.mutex);
                next.blocks.insert(next.blocks.end(), outgoing.begin(), outgoing.end());
            }
            if (round % 16 == 0)
                drainMailbox(mailboxes[self]);
        }
        for (const Held& h : held) {
            check(h);
            CZekMemAllocator::free(h.block);
        }
        // Comes after the worker's last send, so once the count reaches zero no more blocks can
        // arrive.
        --running;
        // Keep receiving until every sender has finished.
        while (running.load() > 0)
            drainMailbox(mailboxes[self]);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& t : threads)
        t.join();
    // A sender may deliver and then lower the count between a receiver's last drain and its last
    // look at running. Those blocks are still in the mailbox and are checked here.
    for (Mailbox& box : mailboxes)
        drainMailbox(box);

    EXPECT_EQ(broken.load(), 0);
}

TEST(PoolAllocator, ConcurrentFirstUseOfAClass)
{
    // Threads that empty one class together all get distinct blocks.
    CSizeClass record;
    record.init(64, 3);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    // Each thread appends to its own vector, so no lock is needed until the joins.
    std::vector<void*> got[kThreads];
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                ;
            for (int i = 0; i < kPerThread; ++i) {
                // Nothing is given back during the run, so any address that turns up twice among
                // the 800 was handed out twice.
                void* block = record.freeList.pop();
                got[t].push_back(block ? block : CZekMemAllocator::refill(record));
            }
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    std::vector<void*> all;
    for (auto& v : got)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    // Sorting brings equal addresses together, so one pass over neighbours finds any duplicate.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (void* block : all)
        EXPECT_EQ(headerOf(block), 3);
}

#ifdef ZEK_SANITIZE
// A freed pool block is unreadable past its link until it is handed out again.
TEST(PoolAllocator, FreedBlockIsPoisoned)
{
    auto* block = static_cast<unsigned char*>(CZekMemAllocator::alloc(64));
    CZekMemAllocator::free(block);
    // The first 8 bytes stay readable because the free list keeps its link there; the tag before
    // the block stays readable too.
    EXPECT_FALSE(__asan_address_is_poisoned(block));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 8));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 63));
    EXPECT_FALSE(__asan_address_is_poisoned(block - 1));
    void* again = CZekMemAllocator::alloc(64);
    ASSERT_EQ(again, block);
    // Returns null when no byte of the range is poisoned, so the whole 64-byte capacity must be
    // usable again.
    EXPECT_EQ(__asan_region_is_poisoned(block, 64), nullptr);
    CZekMemAllocator::free(again);
}

TEST(PoolAllocatorDeathTest, UseAfterFreeIsReported)
{
    // The statement runs in a child process, which the report ends. Byte 20 lies past the 8-byte
    // link and inside the 32-byte block, and volatile keeps the compiler from dropping the write.
    // The expected text is the one the sanitizer uses for memory poisoned by hand, since the chunk
    // itself was not freed.
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile unsigned char*>(CZekMemAllocator::alloc(32));
            CZekMemAllocator::free(const_cast<unsigned char*>(block));
            block[20] = 1;
        },
        "use-after-poison");
}
#endif
