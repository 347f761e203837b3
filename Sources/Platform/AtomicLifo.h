#pragma once
// Lock-free last-in-first-out list of memory blocks, linked through each block's first
// 8 bytes. Stands in for the platform's atomic queue head: the head is a pointer and a
// generation word exchanged together in one 16-byte compare-and-swap, so a block taken
// and put back between a reader's look and its exchange is detected (no ABA).
//
// Any thread may push and pop. A block on the list must stay readable until the list
// itself dies (a popping thread may read the link of a block another thread just took).

#include <cstdint>

namespace zek::platform {

class CAtomicLifo
{
public:
    CAtomicLifo() noexcept = default;
    CAtomicLifo(const CAtomicLifo&) = delete;
    CAtomicLifo& operator=(const CAtomicLifo&) = delete;

    void push(void* block) noexcept
    {
        Head seen = load();
        for (;;) {
            __atomic_store_n(static_cast<void**>(block), seen.top, __ATOMIC_RELAXED);
            Head next{block, seen.generation + 1};
            if (exchange(seen, next))
                return;
        }
    }

    // The most recently pushed block, or null when the list is empty.
    void* pop() noexcept
    {
        Head seen = load();
        for (;;) {
            if (seen.top == nullptr)
                return nullptr;
            // The block may be taken by another thread meanwhile; then the exchange fails.
            Head next{__atomic_load_n(static_cast<void**>(seen.top), __ATOMIC_RELAXED), seen.generation + 1};
            if (exchange(seen, next))
                return seen.top;
        }
    }

    bool isEmpty() const noexcept { return __atomic_load_n(&mHead.top, __ATOMIC_ACQUIRE) == nullptr; }

    // Forgets every block without touching them (their memory is released elsewhere).
    void clear() noexcept
    {
        mHead.top = nullptr;
        mHead.generation = 0;
    }

private:
    struct alignas(16) Head
    {
        void* top = nullptr;
        uint64_t generation = 0;
    };

    // A torn read is harmless: the exchange that follows compares all 16 bytes.
    Head load() const noexcept
    {
        Head head;
        head.generation = __atomic_load_n(&mHead.generation, __ATOMIC_ACQUIRE);
        head.top = __atomic_load_n(&mHead.top, __ATOMIC_ACQUIRE);
        return head;
    }

    // Replaces the head by next when it still equals seen; otherwise seen gets the head.
    bool exchange(Head& seen, const Head& next) noexcept
    {
        using Word = unsigned __int128;
        Word expected = toWord(seen);
        Word previous = __sync_val_compare_and_swap(reinterpret_cast<Word*>(&mHead), expected, toWord(next));
        if (previous == expected)
            return true;
        seen = fromWord(previous);
        return false;
    }

    static unsigned __int128 toWord(const Head& head) noexcept
    {
        return (unsigned __int128)(uintptr_t)head.top | ((unsigned __int128)head.generation << 64);
    }
    static Head fromWord(unsigned __int128 word) noexcept
    {
        return Head{reinterpret_cast<void*>((uintptr_t)(uint64_t)word), uint64_t(word >> 64)};
    }

    Head mHead;
};

} // namespace zek::platform
