/*
 * Collects written bytes in a chain of blocks, the first inside the object and later ones from the
 * pool, and hands them on in order. append and encode write at mWrite in the last block; when it
 * lacks room, startBlock records its used size and opens another. mBlockSize and mRoom describe
 * the last block alone, so sizes are read through blockUsed. clear and getData free the blocks and
 * then reset; writeTo, copyTo and writeToStdout leave the content in place.
 */
#include "Core/CWriteSeqBuffer.h"

#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/UTF8.h"
#include "Platform/FileHandle.h"

#include <algorithm>
#include <cstring>

namespace zek {

CWriteSeqBuffer::CWriteSeqBuffer() noexcept
    : mBlockSize(kFirstBlockBytes), mRoom(kFirstBlockBytes), mWrite(mFirst)
{
    mBlocks.add(CBlock{mFirst, 0, kFirstBlockBytes});
}

CWriteSeqBuffer::~CWriteSeqBuffer()
{
    freeBlocks(false, nullptr);
}

uint32_t CWriteSeqBuffer::stepSize() const
{
    return mBlocks.count() < kSmallStepBlocks ? kSmallStepBytes : kLargeStepBytes;
}

void CWriteSeqBuffer::startBlock(uint32_t used, uint32_t size)
{
    // The closing block's fill must be stored before the add, while it is still the last entry;
    // afterwards mRoom no longer describes it.
    mBlocks[mBlocks.count() - 1].used = used;
    uint8_t* data = static_cast<uint8_t*>(CZekMemAllocator::alloc(size));
    mBlocks.add(CBlock{data, 0, size});
    mBlockSize = size;
    mRoom = size;
    mWrite = data;
}

void CWriteSeqBuffer::append(const void* bytes, int32_t count)
{
    if (count < 1)
        return;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    const uint32_t n = uint32_t(count);
    if (mRoom >= n) {
        std::memcpy(mWrite, source, n);
        mWrite += n;
        mRoom -= n;
        return;
    }
    // Fill the current block, then put the rest into one new block.
    const uint32_t head = mRoom;
    std::memcpy(mWrite, source, head);
    const uint32_t rest = n - head;
    // The old block is now full, so its whole size counts as used. With 10 bytes of room and 25 to
    // write, 10 go there and 15 into a new block of at least 15 bytes.
    startBlock(mBlockSize, std::max(rest, stepSize()));
    std::memcpy(mWrite, source + head, rest);
    mWrite += rest;
    mRoom -= rest;
}

CErrorList* CWriteSeqBuffer::write(const void* bytes, int32_t count)
{
    append(bytes, count);
    return nullptr;
}

template <class Char>
void CWriteSeqBuffer::encode(const Char* text, bool terminate, uint32_t widest)
{
    auto makeRoom = [&] {
        // Room is tested against the widest character, not the actual one, so no character is
        // split between blocks. A block may therefore close with a few bytes unused, which is why
        // its used size is passed on.
        if (mRoom < widest)
            startBlock(mBlockSize - mRoom, stepSize());
    };
    for (const Char* p = text; *p; ++p) {
        uint8_t bytes[kUTF8MaxBytes];
        const int n = encodeUTF8(uint32_t(*p), bytes);
        // A code that encodes to no bytes is skipped and the text continues.
        if (n == 0)
            continue;
        makeRoom();
        std::memcpy(mWrite, bytes, size_t(n));
        mWrite += n;
        mRoom -= uint32_t(n);
    }
    if (terminate) {
        makeRoom();
        *mWrite++ = 0;
        --mRoom;
    }
}

CErrorList* CWriteSeqBuffer::writeUTF8(const uint8_t* text, bool terminate)
{
    // 8-bit codes go up to 255, which UTF-8 encodes in at most two bytes.
    encode(text, terminate, 2);
    return nullptr;
}

CErrorList* CWriteSeqBuffer::writeUTF8(const int32_t* text, bool terminate)
{
    encode(text, terminate, 4);
    return nullptr;
}

uint32_t CWriteSeqBuffer::blockSize(int index) const
{
    return mBlocks[index].size;
}

uint32_t CWriteSeqBuffer::blockUsed(int index) const
{
    // The last block's used field is not kept current while writing, so its fill is derived from
    // the remaining room.
    return index == mBlocks.count() - 1 ? mBlockSize - mRoom : mBlocks[index].used;
}

uint32_t CWriteSeqBuffer::getSize() const
{
    uint32_t total = 0;
    for (int i = 0; i < mBlocks.count(); ++i)
        total += blockUsed(i);
    return total;
}

// Leaves mBlocks listing freed memory, so a caller that keeps the object must call reset next.
// With copy set, target must hold getSize() bytes.
void CWriteSeqBuffer::freeBlocks(bool copy, uint8_t* target)
{
    for (int i = 0; i < mBlocks.count(); ++i) {
        const uint32_t used = blockUsed(i);
        if (copy && used > 0) {
            std::memcpy(target, mBlocks[i].data, used);
            target += used;
        }
        if (mBlocks[i].data != mFirst)
            CZekMemAllocator::free(mBlocks[i].data);
    }
}

void CWriteSeqBuffer::reset()
{
    mBlocks.clear();
    mBlocks.add(CBlock{mFirst, 0, kFirstBlockBytes});
    mBlockSize = kFirstBlockBytes;
    mRoom = kFirstBlockBytes;
    mWrite = mFirst;
}

void CWriteSeqBuffer::clear()
{
    freeBlocks(false, nullptr);
    reset();
}

void CWriteSeqBuffer::getData(CDataBuffer& target)
{
    // The size must be taken before freeBlocks, which copies and frees each block in one pass.
    target.setSize(getSize());
    freeBlocks(true, target.data());
    reset();
}

CErrorList* CWriteSeqBuffer::writeTo(COutputStream& stream) const
{
    for (int i = 0; i < mBlocks.count(); ++i) {
        if (CErrorList* error = stream.write(mBlocks[i].data, int32_t(blockUsed(i))))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

void CWriteSeqBuffer::copyTo(void* target) const
{
    uint8_t* out = static_cast<uint8_t*>(target);
    for (int i = 0; i < mBlocks.count(); ++i) {
        const uint32_t used = blockUsed(i);
        if (used > 0)
            std::memcpy(out, mBlocks[i].data, used);
        out += used;
    }
}

void CWriteSeqBuffer::writeToStdout() const
{
    const int descriptor = platform::standardDescriptor(platform::CStandardStream::output);
    for (int i = 0; i < mBlocks.count(); ++i) {
        const uint8_t* bytes = mBlocks[i].data;
        size_t left = blockUsed(i);
        while (left > 0) {
            size_t done = 0;
            // A write may take only part of the bytes, hence the loop; an error or zero progress
            // ends the output silently, which also prevents endless retries.
            if (platform::writeFile(descriptor, bytes, left, &done) != 0 || done == 0)
                return;
            bytes += done;
            left -= done;
        }
    }
}

} // namespace zek
