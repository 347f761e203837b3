#pragma once
// CPacedEditor: paces an editing thread that loops for as long as the audio thread runs
// a fixed number of blocks (header only). The editor keeps racing the blocks but never
// gets more than a few rounds ahead of them: unpaced, an editor that outruns an audio
// thread short of CPU (two busy cores under a sanitizer) hands each block more changes
// than the one before, and the blocks slow down without bound.

#include <atomic>
#include <cstdint>
#include <thread>

namespace zek::test {

class CPacedEditor
{
public:
    explicit CPacedEditor(int64_t lead = 4) : mLead(lead) {}

    // The audio thread after each block, and once after its last one.
    void blockDone() { mBlocks.fetch_add(1, std::memory_order_release); }
    void finish() { mDone.store(true, std::memory_order_release); }

    // The editor's loop condition: false once the blocks are done; yields while the
    // editor is `lead` rounds ahead of them.
    bool nextRound()
    {
        while (!mDone.load(std::memory_order_acquire)) {
            if (mRounds < (mBlocks.load(std::memory_order_acquire) + 1) * mLead) {
                ++mRounds;
                return true;
            }
            std::this_thread::yield();
        }
        return false;
    }

private:
    const int64_t mLead;
    int64_t mRounds = 0;
    std::atomic<int64_t> mBlocks{0};
    std::atomic<bool> mDone{false};
};

} // namespace zek::test
