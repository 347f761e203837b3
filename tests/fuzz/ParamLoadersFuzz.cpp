// libFuzzer target: the loaders of the parameter model's stored forms on arbitrary
// bytes: data items, a store's data set, the change record, presets, banks and the
// parameter information record. Whatever the bytes, a load must succeed or fail with an
// error list, never read or write outside its buffers, and never allocate more than the
// bytes it was given justify. Two properties are checked:
//  - a failed load leaves its target exactly as it was (compared through the target's
//    own stored form, written before and after);
//  - what a successful load gives is written, read back and written again: the two
//    writings are equal.
// A change record that was read is also applied (twice) to a store when its group and
// values are of modest size.
//
// Input layout: byte 0 selects the loader (its value modulo 6) and, with bit 7, a stream
// that cannot tell its size (so counts are checked only for their sign and blocks grow as
// bytes arrive); byte 1 selects the store layout of loader 1 (element size 1 to 3, data
// type 0 to 2); the rest is the stream.
//
// Run (see CMakeLists.txt beside this file and scripts/test):
//   build/asan/tests/fuzz/param_loaders_fuzz -max_total_time=20 CORPUS_DIR tests/fuzz/corpus/param_loaders
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CStaticInit.h"
#include "Core/CWriteSeqBuffer.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Memory read through a stream that cannot tell its position or size.
class CUnsizedReader : public zek::CInputStream
{
public:
    CUnsizedReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    using zek::CInputStream::read;
    zek::CErrorList* read(void* buffer, int32_t count) override
    {
        if (count < 0 || size_t(count) > mSize - mPosition)
            return ZEK_ERROR("@zekstr_Fuzz_read_End Premature end.");
        if (count > 0)
            std::memcpy(buffer, mData + mPosition, size_t(count));
        mPosition += size_t(count);
        return nullptr;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
};

// Runs body with a stream over the bytes: a memory reader, or an unsized one.
template <class Body>
bool withStream(const Bytes& bytes, bool unsized, Body body)
{
    if (unsized) {
        CUnsizedReader reader(bytes.data(), bytes.size());
        return body(static_cast<zek::CInputStream&>(reader));
    }
    zek::CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    return body(static_cast<zek::CInputStream&>(reader));
}

template <class Save>
Bytes savedBy(Save save)
{
    zek::CWriteSeqBuffer out;
    check(succeeded(save(out)));
    Bytes bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

// ---- one loader each ----------------------------------------------------------------

// Loads target from the bytes with load(record, stream). A failure must leave the
// target's stored form (save(record, stream)) as it was; a success is written, read into
// fresh and written again, giving the same bytes.
template <class Record, class Save, class Load>
void checkLoader(Record& target, Record& fresh, const Bytes& bytes, bool unsized, Save save, Load load)
{
    auto saved = [&](const Record& record) {
        return savedBy([&](zek::COutputStream& out) { return save(record, out); });
    };
    const Bytes before = saved(target);
    if (!withStream(bytes, unsized, [&](zek::CInputStream& in) { return succeeded(load(target, in)); })) {
        check(saved(target) == before);
        return;
    }
    const Bytes first = saved(target);
    check(withStream(first, false, [&](zek::CInputStream& in) { return succeeded(load(fresh, in)); }));
    check(saved(fresh) == first);
}

template <class Record>
void checkPlainLoader(Record& target, Record& fresh, const Bytes& bytes, bool unsized)
{
    checkLoader(target, fresh, bytes, unsized,
                [](const Record& record, zek::COutputStream& out) { return record.save(out); },
                [](Record& record, zek::CInputStream& in) { return record.load(in); });
}

void fuzzData(const Bytes& bytes, bool unsized)
{
    zek::CAudioParamData set;
    set.addString("kept");
    zek::CAudioParamData fresh;
    checkPlainLoader(set, fresh, bytes, unsized);
}

void fuzzStorage(const Bytes& bytes, bool unsized, uint8_t layoutByte)
{
    const zek::CAudioParamLayout layout{1 + (layoutByte & 3) % 3, (layoutByte >> 2) % 3, false, false};
    zek::CAudioParamStorage store;
    store.clear(layout);
    zek::CAudioParamData items;
    const double values[] = {double(items.addString("a")), double(items.addString("b")), double(items.addString("c"))};
    zek::CAudioParamChange change;
    change.group = zek::CAudioParamChange::kLayoutGroup;
    change.elementCount = 1;
    change.resize = true;
    change.layout = layout;
    change.values = values;
    change.data = &items;
    store.applyChange(change);
    zek::CAudioParamStorage fresh;
    fresh.clear(layout);
    checkLoader(store, fresh, bytes, unsized,
                [](const zek::CAudioParamStorage& s, zek::COutputStream& out) { return s.save(out, -1); },
                [](zek::CAudioParamStorage& s, zek::CInputStream& in) { return s.load(in); });
}

void fuzzPreset(const Bytes& bytes, bool unsized)
{
    zek::CAudioPreset preset;
    preset.setName("kept");
    preset.entry("gain").assign("\x01", 1);
    zek::CAudioPreset fresh;
    checkPlainLoader(preset, fresh, bytes, unsized);
}

void fuzzBank(const Bytes& bytes, bool unsized)
{
    zek::CAudioPresetBank bank;
    bank.setName("kept");
    bank.addPreset()->setName("one");
    zek::CAudioPresetBank fresh;
    checkPlainLoader(bank, fresh, bytes, unsized);
}

void fuzzChangeRecord(const Bytes& bytes, bool unsized)
{
    zek::CAudioParamChangeBuffer buffer;
    buffer.data.addString("kept");
    const double kept = 4.0;
    buffer.values.assign(&kept, 1);
    zek::CAudioParamChange change;
    change.group = 7;
    if (!withStream(bytes, unsized,
                    [&](zek::CInputStream& in) { return succeeded(zek::CAudioParamStorage::loadValues(buffer, in, change, nullptr)); })) {
        check(change.group == 7 && change.values == nullptr && change.data == nullptr);
        check(buffer.values.count() == 1 && buffer.values.data()[0] == 4.0);
        check(buffer.data.itemCount() == 1 && buffer.data.getString(1) == "kept");
        return;
    }
    auto saved = [](const zek::CAudioParamChange& c) {
        return savedBy([&](zek::COutputStream& out) { return zek::CAudioParamStorage::saveValues(c, out); });
    };
    const Bytes first = saved(change);
    zek::CAudioParamChangeBuffer secondBuffer;
    zek::CAudioParamChange second;
    check(withStream(first, false, [&](zek::CInputStream& in) {
        return succeeded(zek::CAudioParamStorage::loadValues(secondBuffer, in, second, nullptr));
    }));
    check(saved(second) == first);

    // The stores accept up to 2^31 - 1 values in a group; the fuzzer stays far below.
    const bool modest = (change.group == zek::CAudioParamChange::kLayoutGroup || change.group < 64) &&
                        (int64_t(change.elementStart) + change.elementCount) * change.layout.elementSize < 65536;
    if (modest) {
        zek::CAudioParamStorage store;
        store.clear(change.layout);
        store.applyChange(change);
        store.applyChange(change);
        (void)savedBy([&](zek::COutputStream& out) { return store.save(out, -1); });
    }
}

void fuzzInfo(const Bytes& bytes, bool unsized)
{
    zek::CAudioParamInfo* slot = nullptr;
    if (!withStream(bytes, unsized, [&](zek::CInputStream& in) { return succeeded(zek::CAudioParamInfo::createAndLoad(slot, in)); })) {
        check(slot == nullptr);
        return;
    }
    check(slot != nullptr);
    const Bytes first = savedBy([&](zek::COutputStream& out) { return slot->save(out); });
    zek::CAudioParamInfo* again = nullptr;
    check(withStream(first, false, [&](zek::CInputStream& in) { return succeeded(zek::CAudioParamInfo::createAndLoad(again, in)); }));
    check(savedBy([&](zek::COutputStream& out) { return again->save(out); }) == first);
    delete again;
    delete slot;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zek::staticInitialiseWithoutApplication();
    static const zek::CClassTableEntry table[] = {
        {"fuzz:object", zek::CObject::create, zek::CObject::registerClass},
        {"fuzz:cvt", CFuzzNumberConverter::create, zek::CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    check(succeeded(zek::CClassRegistry::registerClassTable(table)));
    // The shared tree lives until the process ends.
    zek::CObject* shared = zek::CObject::create();
    shared->initAsRoot(nullptr);
    zek::CObject::setSharedObject(shared);
    zek::CObject* converter = nullptr;
    check(succeeded(shared->createChild(converter, "fuzz:cvt", "cvt", false)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    const uint8_t mode = data[0];
    const bool unsized = (mode & 0x80) != 0;
    const Bytes bytes(data + 2, data + size);
    switch ((mode & 0x7F) % 6) {
    case 0: fuzzData(bytes, unsized); break;
    case 1: fuzzStorage(bytes, unsized, data[1]); break;
    case 2: fuzzChangeRecord(bytes, unsized); break;
    case 3: fuzzPreset(bytes, unsized); break;
    case 4: fuzzBank(bytes, unsized); break;
    default: fuzzInfo(bytes, unsized); break;
    }
    return 0;
}
