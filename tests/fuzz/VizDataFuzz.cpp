// libFuzzer target: the visualisation list-item reader on arbitrary bytes, read as a
// "viz-data" reply's items are: one item after the other from a memory reader until the
// bytes end or an item is refused. Whatever the bytes, each read must end in success or
// an error list, never touch memory outside its buffers, loop or leak. A record read
// successfully must be consistent and survive the way back unchanged:
//  - a V-scope's grid views lie within its cells;
//  - written as a list item and read again it gives the same body, and so does its copy.
//
// Counts inside bodies are bounded by the bytes the reader holds, so no forged count
// reaches the allocator; inputs are capped at 64 KiB.
//
// Run (see CMakeLists.txt beside this file and scripts/test):
//   build/asan/tests/fuzz/viz_data_fuzz -max_total_time=20 CORPUS_DIR tests/fuzz/corpus/viz_data
#include "Audio/CAudioVizData.h"

#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CStaticInit.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxInput = 1u << 16;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::vector<uint8_t> bytesOf(const zek::CWriteSeqBuffer& buffer)
{
    std::vector<uint8_t> bytes(buffer.getSize());
    buffer.copyTo(bytes.data());
    return bytes;
}

std::vector<uint8_t> bodyOf(const zek::CAudioVizData& record)
{
    zek::CWriteSeqBuffer buffer;
    check(record.save(buffer) == nullptr);
    return bytesOf(buffer);
}

void checkGrids(const zek::CAudioVizData& record)
{
    if (record.typeCode() != zek::CAudioVizData::kTypeVScope)
        return;
    const auto& scope = static_cast<const zek::CAudioVizDataVScope&>(record);
    check(scope.gridCount() == scope.gridSizes().count());
    const float* begin = scope.cells().data();
    const float* end = begin + scope.cells().count();
    for (int i = 0; i < scope.gridCount(); ++i) {
        const uint64_t size = scope.gridSize(i);
        check(scope.grid(i) >= begin && uint64_t(end - scope.grid(i)) >= size * size);
    }
}

void checkWayBack(const zek::CAudioVizData& record)
{
    const std::vector<uint8_t> body = bodyOf(record);
    zek::CWriteSeqBuffer item;
    zek::CWriteSeqBuffer scratch;
    check(record.writeListItem(item, scratch) == nullptr);
    const std::vector<uint8_t> itemBytes = bytesOf(item);
    zek::CMemoryReader reader(itemBytes.data(), int32_t(itemBytes.size()));
    zek::CAudioVizDataPtr again;
    check(zek::CAudioVizData::readList(reader, again) == nullptr);
    check(again != nullptr && again->typeCode() == record.typeCode());
    check(bodyOf(*again) == body);
    checkGrids(*again);

    zek::CAudioVizDataPtr copy = zek::CAudioVizData::copy(record);
    check(copy->refCount() == 1 && copy->chainLink() == nullptr);
    check(bodyOf(*copy) == body);
    checkGrids(*copy);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zek::staticInitialiseWithoutApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    zek::CMemoryReader reader(data, int32_t(size));
    zek::CAudioVizDataPtr slot;
    uint64_t position = 0;
    while (position < size) {
        zek::CErrorList* error = zek::CAudioVizData::readList(reader, slot);
        if (error) {
            check(error->lineCount() >= 2);
            zek::CErrorList::release(error);
            break;
        }
        uint64_t next = 0;
        check(reader.getPosition(next) == nullptr);
        check(next >= position + 8);  // every item read moves on
        position = next;
        if (slot) {
            checkGrids(*slot);
            checkWayBack(*slot);
        }
    }
    return 0;
}
