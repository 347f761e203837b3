#include "Audio/CAudioVizData.h"

#include "support/SystemAllocations.h"

#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using zek::CAudioVizData;
using zek::CAudioVizDataInfo;
using zek::CAudioVizDataMeter;
using zek::CAudioVizDataPtr;
using zek::CAudioVizDataSpectrum;
using zek::CAudioVizDataVScope;
using zek::CErrorList;
using zek::CMemoryReader;
using zek::CWriteSeqBuffer;

namespace {

using Bytes = std::vector<uint8_t>;

// The stream form written out by hand, byte by byte, little-endian.
class CByteWriter
{
public:
    CByteWriter& u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            mBytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    CByteWriter& i32(int32_t value) { return u32(uint32_t(value)); }
    CByteWriter& f32(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return u32(bits);
    }
    CByteWriter& f64(double value)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i)
            mBytes.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    CByteWriter& text(const char* text)
    {
        u32(uint32_t(std::strlen(text)));
        mBytes.insert(mBytes.end(), text, text + std::strlen(text));
        return *this;
    }
    CByteWriter& fill(size_t count, uint8_t value)
    {
        mBytes.insert(mBytes.end(), count, value);
        return *this;
    }
    CByteWriter& bytes(const Bytes& more)
    {
        mBytes.insert(mBytes.end(), more.begin(), more.end());
        return *this;
    }
    // The fields every body starts with.
    CByteWriter& base(uint32_t element, uint32_t group, uint32_t spare, double time, int32_t slot)
    {
        return u32(element).u32(group).u32(spare).f64(time).i32(slot);
    }
    // A list item around a body.
    CByteWriter& item(uint32_t type, const Bytes& body)
    {
        return u32(type).u32(uint32_t(body.size())).bytes(body);
    }

    const Bytes& get() const { return mBytes; }
    operator const Bytes&() const { return mBytes; }

private:
    Bytes mBytes;
};

Bytes saved(const CAudioVizData& record)
{
    CWriteSeqBuffer buffer;
    CErrorList* error = record.save(buffer);
    EXPECT_EQ(error, nullptr) << CErrorList::takeText(error).c_str();
    Bytes bytes(buffer.getSize());
    buffer.copyTo(bytes.data());
    return bytes;
}

Bytes savedItem(const CAudioVizData& record)
{
    CWriteSeqBuffer out;
    CWriteSeqBuffer scratch;
    scratch.append("stale", 5);
    CErrorList* error = record.writeListItem(out, scratch);
    EXPECT_EQ(error, nullptr) << CErrorList::takeText(error).c_str();
    Bytes bytes(out.getSize());
    out.copyTo(bytes.data());
    return bytes;
}

std::string firstLine(const CErrorList* error)
{
    return error->line(0).c_str();
}

// A stream that cannot tell its size (as a host's or a socket's), over bytes; it notes
// the largest single read asked of it.
class CUnsizedReader final : public zek::CInputStream
{
public:
    explicit CUnsizedReader(const Bytes& bytes) : mBytes(bytes) {}

    using CInputStream::read;
    CErrorList* read(void* buffer, int32_t count) override
    {
        largestRead = std::max(largestRead, count);
        if (count < 0 || size_t(count) > mBytes.size() - mPosition)
            return ZEK_ERROR("@zekstr_CUnsizedReader_read_End End of test data.");
        if (count > 0)
            std::memcpy(buffer, mBytes.data() + mPosition, size_t(count));
        mPosition += size_t(count);
        return nullptr;
    }

    int32_t largestRead = 0;

private:
    const Bytes& mBytes;
    size_t mPosition = 0;
};

// Accepts a number of bytes, then fails every write.
class CFailingWriter final : public zek::COutputStream
{
public:
    explicit CFailingWriter(int32_t room) : mRoom(room) {}
    CErrorList* write(const void*, int32_t count) override
    {
        if (count > mRoom)
            return ZEK_ERROR("@zekstr_CFailingWriter_write_Full Test stream full.");
        mRoom -= count;
        return nullptr;
    }

private:
    int32_t mRoom;
};

// Records and their bodies as written by hand: what save must write and readList read.
struct Sample
{
    const char* name;
    uint32_t type;
    size_t bodySize;  // from the size formulas
    CAudioVizDataPtr (*make)();
    Bytes (*body)();
};

const Sample kSamples[] = {
    {"plain", CAudioVizData::kTypePlain, 24,
     [] {
         CAudioVizDataPtr r(new CAudioVizData());
         r->setElement(7);
         r->setGroup(3);
         r->setSpareWord(0xDEADBEEF);
         r->setTime(1.25);
         r->setExportSlot(47);
         return r;
     },
     [] { return Bytes(CByteWriter().base(7, 3, 0xDEADBEEF, 1.25, 47)); }},
    {"meter", CAudioVizData::kTypeMeter, 40,
     [] {
         auto* r = new CAudioVizDataMeter();
         r->setGroup(1);
         r->setTime(0.5);
         r->setValues(-0.75, 1e-300);
         return CAudioVizDataPtr(r);
     },
     [] { return Bytes(CByteWriter().base(0xFFFFFFFF, 1, 0, 0.5, -1).f64(-0.75).f64(1e-300)); }},
    {"information", CAudioVizData::kTypeInfo, 24 + 4 + 5 + 4,
     [] {
         auto* r = new CAudioVizDataInfo();
         r->setElement(2);
         r->setText("Drive");
         r->setNumber(0x01020304);
         return CAudioVizDataPtr(r);
     },
     [] { return Bytes(CByteWriter().base(2, 0, 0, 0.0, -1).text("Drive").u32(0x01020304)); }},
    {"spectrum, no values", CAudioVizData::kTypeSpectrum, 56,
     [] {
         auto* r = new CAudioVizDataSpectrum();
         r->setFirstScalar(44100.0);
         r->setFirstCount(1024);
         r->setSecondCount(2);
         r->setSecondScalar(-96.0);
         r->setThirdCount(0xFFFFFFFF);
         return CAudioVizDataPtr(r);
     },
     [] {
         return Bytes(CByteWriter().base(0xFFFFFFFF, 0, 0, 0.0, -1).u32(0).f64(44100.0).u32(1024).u32(2).f64(-96.0).u32(0xFFFFFFFF));
     }},
    {"spectrum, 3 values", CAudioVizData::kTypeSpectrum, 56 + 8 * 3,
     [] {
         auto* r = new CAudioVizDataSpectrum();
         r->setGroup(7);
         r->setValueCount(3);
         r->values()[0] = -1.5;
         r->values()[1] = 0.0;
         r->values()[2] = 3.0e10;
         r->setFirstScalar(0.125);
         r->setThirdCount(5);
         return CAudioVizDataPtr(r);
     },
     [] {
         return Bytes(CByteWriter().base(0xFFFFFFFF, 7, 0, 0.0, -1).u32(3).f64(-1.5).f64(0.0).f64(3.0e10)
                          .f64(0.125).u32(0).u32(0).f64(0.0).u32(5));
     }},
    {"V-scope, grids 2 and 3", CAudioVizData::kTypeVScope, 32 + 4 * 13 + 4 * 2,
     [] {
         auto* r = new CAudioVizDataVScope();
         r->setTime(2.0);
         r->gridSizes().add(2);
         r->gridSizes().add(3);
         r->setupGrids(true);
         for (int i = 0; i < 13; ++i)
             r->cells()[i] = float(i) * 0.5f;
         return CAudioVizDataPtr(r);
     },
     [] {
         CByteWriter w;
         w.base(0xFFFFFFFF, 0, 0, 2.0, -1).u32(13);
         for (int i = 0; i < 13; ++i)
             w.f32(float(i) * 0.5f);
         return Bytes(w.u32(2).u32(2).u32(3));
     }},
    {"V-scope, no grids", CAudioVizData::kTypeVScope, 32,
     [] { return CAudioVizDataPtr(new CAudioVizDataVScope()); },
     [] { return Bytes(CByteWriter().base(0xFFFFFFFF, 0, 0, 0.0, -1).u32(0).u32(0)); }},
};

// Reads the one item in bytes into a fresh slot; null on failure.
CAudioVizDataPtr readOne(const Bytes& bytes)
{
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    CAudioVizDataPtr slot;
    CErrorList* error = CAudioVizData::readList(reader, slot);
    EXPECT_EQ(error, nullptr) << CErrorList::takeText(error).c_str();
    uint64_t position = 0;
    CErrorList::release(reader.getPosition(position));
    EXPECT_EQ(position, bytes.size());
    return slot;
}

} // namespace

// Bytes and sizes of every kind of body, and the list item around it.
TEST(AudioVizData, SaveWritesTheStreamForm)
{
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.name);
        CAudioVizDataPtr record = s.make();
        EXPECT_EQ(record->typeCode(), s.type);
        const Bytes body = saved(*record);
        EXPECT_EQ(body.size(), s.bodySize);
        EXPECT_EQ(body, s.body());
        EXPECT_EQ(savedItem(*record), CByteWriter().item(s.type, s.body()).get());
    }
}

// An item read back gives the record its source wrote: same class, same fields.
TEST(AudioVizData, ReadListCreatesTheRecordOfTheItem)
{
    for (const Sample& s : kSamples) {
        if (s.type == CAudioVizData::kTypePlain)
            continue;  // skipped by readList, below
        SCOPED_TRACE(s.name);
        CAudioVizDataPtr record = readOne(CByteWriter().item(s.type, s.body()));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->typeCode(), s.type);
        EXPECT_EQ(record->refCount(), 1);
        EXPECT_EQ(record->chainLink(), nullptr);
        EXPECT_EQ(saved(*record), s.body());
    }

    // Field by field, against the hand-written bytes.
    CAudioVizDataPtr meter = readOne(CByteWriter().item(0, CByteWriter().base(9, 4, 0x55AA, 3.5, 12).f64(0.25).f64(-2.0)));
    ASSERT_NE(meter, nullptr);
    const auto& m = static_cast<const CAudioVizDataMeter&>(*meter);
    EXPECT_EQ(m.element(), 9u);
    EXPECT_EQ(m.group(), 4u);
    EXPECT_EQ(m.spareWord(), 0x55AAu);
    EXPECT_EQ(m.time(), 3.5);
    EXPECT_EQ(m.exportSlot(), 12);
    EXPECT_EQ(m.firstValue(), 0.25);
    EXPECT_EQ(m.secondValue(), -2.0);

    CAudioVizDataPtr info = readOne(CByteWriter().item(1, CByteWriter().base(0, 0, 0, 0.0, -1).text("Tube 12AX7").u32(42)));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(static_cast<const CAudioVizDataInfo&>(*info).text().equals("Tube 12AX7"));
    EXPECT_EQ(static_cast<const CAudioVizDataInfo&>(*info).number(), 42u);

    CAudioVizDataPtr spectrum = readOne(CByteWriter().item(3, CByteWriter().base(0, 0, 0, 0.0, -1).u32(2).f64(1.0).f64(-1.0)
                                                                   .f64(48000.0).u32(11).u32(22).f64(-3.0).u32(33)));
    ASSERT_NE(spectrum, nullptr);
    const auto& sp = static_cast<const CAudioVizDataSpectrum&>(*spectrum);
    ASSERT_EQ(sp.values().count(), 2);
    EXPECT_EQ(sp.values()[0], 1.0);
    EXPECT_EQ(sp.values()[1], -1.0);
    EXPECT_EQ(sp.firstScalar(), 48000.0);
    EXPECT_EQ(sp.firstCount(), 11u);
    EXPECT_EQ(sp.secondCount(), 22u);
    EXPECT_EQ(sp.secondScalar(), -3.0);
    EXPECT_EQ(sp.thirdCount(), 33u);
}

// Plain records and unknown types are stepped over: the slot is emptied (its record
// released) and the next item reads.
TEST(AudioVizData, ReadListSkipsOtherTypes)
{
    const Bytes stream = CByteWriter()
                             .item(2, CByteWriter().base(1, 2, 3, 4.0, 5))
                             .item(7, CByteWriter().fill(100, 0xAB))
                             .item(0, CByteWriter().base(0, 0, 0, 0.0, -1).f64(1.0).f64(2.0));
    CMemoryReader reader(stream.data(), int32_t(stream.size()));
    CAudioVizDataPtr slot(new CAudioVizDataMeter());
    CAudioVizData* old = slot.get();
    old->addRef();
    uint64_t position = 0;

    ASSERT_EQ(CAudioVizData::readList(reader, slot), nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(old->refCount(), 1);
    CErrorList::release(reader.getPosition(position));
    EXPECT_EQ(position, 8u + 24u);

    ASSERT_EQ(CAudioVizData::readList(reader, slot), nullptr);
    EXPECT_EQ(slot, nullptr);
    CErrorList::release(reader.getPosition(position));
    EXPECT_EQ(position, 8u + 24u + 8u + 100u);

    ASSERT_EQ(CAudioVizData::readList(reader, slot), nullptr);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->typeCode(), CAudioVizData::kTypeMeter);
    EXPECT_EQ(static_cast<const CAudioVizDataMeter&>(*slot).secondValue(), 2.0);

    // At the end: an error, and the slot keeps its record.
    CAudioVizData* last = slot.get();
    CErrorList* error = CAudioVizData::readList(reader, slot);
    EXPECT_NE(error, nullptr);
    CErrorList::release(error);
    EXPECT_EQ(slot.get(), last);
    old->release();
}

// A body that claims almost 4 GiB on a stream that cannot tell its size is read in
// bounded steps until the data ends; nothing of the claimed size is asked for.
TEST(AudioVizData, SkippedBodyReadInBoundedSteps)
{
    const Bytes stream = CByteWriter().u32(7).u32(0xFFFFFFF0).fill(100000, 0x11);
    CUnsizedReader reader(stream);
    CAudioVizDataPtr slot(new CAudioVizDataMeter());
    CAudioVizData* old = slot.get();

    CErrorList* error = CAudioVizData::readList(reader, slot);
    EXPECT_NE(error, nullptr);
    CErrorList::release(error);
    EXPECT_EQ(slot.get(), old);
    EXPECT_GT(reader.largestRead, 0);
    EXPECT_LE(reader.largestRead, zek::CInputStream::kChunkBytes);
}

// Up to 8 values stay inside the record, 9 take a pool block; both come back exactly.
TEST(AudioVizDataSpectrum, EightValuesInlineNinePooled)
{
    struct Case { const char* name; int count; bool inlineStorage; };
    const Case cases[] = {
        {"8 values", 8, true},
        {"9 values", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteWriter body;
        body.base(0, 0, 0, 0.0, -1).u32(uint32_t(c.count));
        for (int i = 0; i < c.count; ++i)
            body.f64(double(i) * 0.1 - 0.3);
        body.f64(0.0).u32(0).u32(0).f64(0.0).u32(0);
        CAudioVizDataPtr record = readOne(CByteWriter().item(3, body));
        ASSERT_NE(record, nullptr);
        const auto& spectrum = static_cast<const CAudioVizDataSpectrum&>(*record);
        ASSERT_EQ(spectrum.values().count(), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(spectrum.values()[i], double(i) * 0.1 - 0.3);
        EXPECT_EQ(spectrum.values().usesInlineStorage(), c.inlineStorage);
        EXPECT_EQ(saved(spectrum), body.get());
    }
}

// Grids of 2 and 3 hold 4 + 9 cells, the second starting at cell 4: set up empty by a
// source, and read from a stream with the cells kept as they were sent.
TEST(AudioVizDataVScope, GridsLieOneAfterAnother)
{
    CAudioVizDataVScope made;
    made.gridSizes().add(2);
    made.gridSizes().add(3);
    made.cells().add(9.0f);
    ASSERT_TRUE(made.setupGrids(true));
    ASSERT_EQ(made.cells().count(), 13);
    EXPECT_TRUE(std::all_of(made.cells().begin(), made.cells().end(), [](float v) { return v == 0.0f; }));
    ASSERT_EQ(made.gridCount(), 2);
    EXPECT_EQ(made.grid(0), made.cells().data());
    EXPECT_EQ(made.grid(1), made.cells().data() + 4);
    EXPECT_EQ(made.gridSize(0), 2u);
    EXPECT_EQ(made.gridSize(1), 3u);

    CByteWriter body;
    body.base(0, 0, 0, 0.0, -1).u32(13);
    for (int i = 0; i < 13; ++i)
        body.f32(float(i + 1));
    body.u32(2).u32(2).u32(3);
    CAudioVizDataPtr record = readOne(CByteWriter().item(4, body));
    ASSERT_NE(record, nullptr);
    const auto& read = static_cast<const CAudioVizDataVScope&>(*record);
    ASSERT_EQ(read.gridCount(), 2);
    EXPECT_EQ(read.grid(0)[0], 1.0f);
    EXPECT_EQ(read.grid(1)[0], 5.0f);
    EXPECT_EQ(read.grid(1)[8], 13.0f);
    EXPECT_EQ(read.gridSize(1), 3u);

    // Without reset the cells must fill the grids exactly, or no grid is shown at all.
    made.cells().add(1.0f);
    EXPECT_FALSE(made.setupGrids(false));
    EXPECT_EQ(made.gridCount(), 0);
    made.gridSizes().add(65536);  // 2^32 cells: beyond any record
    EXPECT_FALSE(made.setupGrids(true));
    EXPECT_EQ(made.gridCount(), 0);
}

// An item whose body does not load leaves the slot's record in place, held as before;
// counts that do not fit in the body are refused whatever the stream holds after it.
TEST(AudioVizData, FailingLoadKeepsTheOldRecord)
{
    const Bytes base = CByteWriter().base(0, 0, 0, 0.0, -1);
    const Bytes spectrumTail = CByteWriter().f64(0.0).u32(0).u32(0).f64(0.0).u32(0);
    struct Case { const char* name; Bytes stream; const char* message; };
    const Case cases[] = {
        {"meter body cut short by the stream",
         CByteWriter().u32(0).u32(40).bytes(base).fill(6, 0), "Premature end"},
        {"meter longer than its item body",
         CByteWriter().u32(0).u32(30).bytes(base).fill(16, 0), "past the end of its 30-byte item body"},
        {"information text beyond the body",
         CByteWriter().u32(1).u32(40).bytes(base).u32(50).fill(60, 'x'), "exceeds the 12 bytes left"},
        {"spectrum count beyond the body, stream long enough",
         CByteWriter().u32(3).u32(64).bytes(base).u32(1000).fill(8000, 0).bytes(spectrumTail),
         "Count 1000 of 8-byte items exceeds the 36 bytes left"},
        {"spectrum count beyond the stream, body long enough",
         CByteWriter().u32(3).u32(56 + 8000).bytes(base).u32(1000).fill(64, 0),
         "Count 1000 of 8-byte items exceeds the 64 bytes left"},
        {"spectrum body shorter than its trailer",
         CByteWriter().u32(3).u32(56 - 4).bytes(base).u32(0).bytes(spectrumTail), "past the end"},
        {"V-scope cells beyond the body",
         CByteWriter().u32(4).u32(32 + 12).bytes(base).u32(5).fill(20, 0).u32(0), "Count 5 of 4-byte items exceeds the 16 bytes left"},
        {"V-scope grid count beyond the body",
         CByteWriter().u32(4).u32(32 + 16).bytes(base).u32(4).fill(16, 0).u32(1).u32(2), "Count 1 of 4-byte items exceeds the 0 bytes left"},
        {"V-scope with 13 cells for grids 2 and 2",
         CByteWriter().u32(4).u32(32 + 52 + 8).bytes(base).u32(13).fill(52, 0).u32(2).u32(2).u32(2),
         "13 cells do not fill the 2 grids"},
        {"V-scope with 8 cells for grids 2 and 3",
         CByteWriter().u32(4).u32(32 + 32 + 8).bytes(base).u32(8).fill(32, 0).u32(2).u32(2).u32(3),
         "8 cells do not fill the 2 grids"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioVizDataPtr slot(new CAudioVizDataMeter());
        CAudioVizData* old = slot.get();
        old->addRef();
        CMemoryReader reader(c.stream.data(), int32_t(c.stream.size()));
        CErrorList* error = CAudioVizData::readList(reader, slot);
        ASSERT_NE(error, nullptr);
        EXPECT_NE(firstLine(error).find(c.message), std::string::npos) << firstLine(error);
        CErrorList::release(error);
        EXPECT_EQ(slot.get(), old);
        EXPECT_EQ(old->refCount(), 2);
        old->release();
    }

    // A successful read over a held record releases it once.
    CAudioVizDataPtr slot(new CAudioVizDataMeter());
    CAudioVizData* old = slot.get();
    old->addRef();
    const Bytes item = CByteWriter().item(0, kSamples[1].body());
    CMemoryReader good(item.data(), int32_t(item.size()));
    ASSERT_EQ(CAudioVizData::readList(good, slot), nullptr);
    EXPECT_NE(slot.get(), old);
    EXPECT_EQ(old->refCount(), 1);
    old->release();
}

// A count of nearly 2 GiB of items in a small body, from a stream that cannot tell its
// size, is refused without a system allocation.
TEST(AudioVizData, OversizedCountRefusedBeforeAllocating)
{
    const Bytes base = CByteWriter().base(0, 0, 0, 0.0, -1);
    struct Case { const char* name; Bytes stream; };
    const Case cases[] = {
        {"spectrum of 2^28 - 1 values", CByteWriter().u32(3).u32(64).bytes(base).u32(0x0FFFFFFF).fill(36, 0)},
        {"V-scope of 2^29 - 1 cells",   CByteWriter().u32(4).u32(64).bytes(base).u32(0x1FFFFFFF).fill(36, 0)},
        {"spectrum of 2^28 values, too large for any body",
         CByteWriter().u32(3).u32(0xFFFFFFFF).bytes(base).u32(0x10000000).fill(36, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t allocations = 0;
        for (int pass = 0; pass < 2; ++pass) {  // the first warms the pool up
            CUnsizedReader reader(c.stream);
            CAudioVizDataPtr slot;
            zek::test::CSystemAllocationCount count;
            CErrorList* error = CAudioVizData::readList(reader, slot);
            allocations = count.count();
            EXPECT_NE(error, nullptr);
            CErrorList::release(error);
        }
        EXPECT_EQ(allocations, 0u);
    }
}

// A copy is a new record held once and chained nowhere, with the source's fields and
// payload; the source keeps its references.
TEST(AudioVizData, CopyStartsWithOneReferenceAndNoLink)
{
    CAudioVizData other;
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.name);
        CAudioVizDataPtr source = s.make();
        source->addRef();
        source->addRef();
        source->setChainLink(&other);
        CAudioVizDataPtr copy = CAudioVizData::copy(*source);
        ASSERT_NE(copy.get(), source.get());
        EXPECT_EQ(copy->typeCode(), s.type);
        EXPECT_EQ(copy->refCount(), 1);
        EXPECT_EQ(copy->chainLink(), nullptr);
        EXPECT_EQ(source->refCount(), 3);
        EXPECT_EQ(saved(*copy), s.body());
        source->release();
        source->release();
    }

    // The copy's grids lie over its own cells.
    CAudioVizDataPtr scope = kSamples[5].make();
    CAudioVizDataPtr copy = CAudioVizData::copy(*scope);
    const auto& copied = static_cast<const CAudioVizDataVScope&>(*copy);
    ASSERT_EQ(copied.gridCount(), 2);
    EXPECT_EQ(copied.grid(1), copied.cells().data() + 4);
    EXPECT_EQ(copied.grid(1)[0], 2.0f);
    EXPECT_EQ(copied.gridSize(1), 3u);
}

namespace {

int gDeletedRecords = 0;

class CCountedRecord final : public CAudioVizData
{
public:
    ~CCountedRecord() override { ++gDeletedRecords; }
};

} // namespace

// The last release deletes; earlier ones only count down. A record of a class outside
// the family copies as a plain record.
TEST(AudioVizData, ReleaseDeletesAtTheLastReference)
{
    gDeletedRecords = 0;
    auto* record = new CCountedRecord();
    record->addRef();
    record->addRef();
    record->release();
    record->release();
    EXPECT_EQ(gDeletedRecords, 0);
    EXPECT_EQ(record->refCount(), 1);

    CAudioVizDataPtr copy = CAudioVizData::copy(*record);
    EXPECT_EQ(copy->typeCode(), CAudioVizData::kTypePlain);
    copy.reset();
    EXPECT_EQ(gDeletedRecords, 0);

    CAudioVizDataPtr held(record);
    held.reset();
    EXPECT_EQ(gDeletedRecords, 1);
}

// Errors come back with a frame of each level they pass.
TEST(AudioVizData, ErrorsCarryAFrameAtEachLevel)
{
    auto frames = [](CErrorList* error) {
        int count = 0;
        for (int i = 0; i < error->lineCount(); ++i)
            count += error->line(i).find("Sources/Audio/CAudioVizData.cpp") >= 0 ? 1 : 0;
        CErrorList::release(error);
        return count;
    };

    // Spectrum values cut short: the array read, the spectrum's load, the item reader.
    const Bytes item = CByteWriter().u32(3).u32(56 + 16).bytes(CByteWriter().base(0, 0, 0, 0.0, -1)).u32(2).f64(1.0);
    CMemoryReader reader(item.data(), int32_t(item.size()));
    CAudioVizDataPtr slot;
    CErrorList* error = CAudioVizData::readList(reader, slot);
    ASSERT_NE(error, nullptr);
    EXPECT_GE(frames(error), 3);

    // A meter's save failing in its base part and in its values; a list item whose body
    // does not fit.
    struct Case { const char* name; int32_t room; bool asItem; int frameCount; };
    const Case cases[] = {
        {"base part",  10, false, 2},
        {"values",     30, false, 1},
        {"item body",  30, true,  1},
    };
    CAudioVizDataMeter meter;
    CWriteSeqBuffer scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFailingWriter stream(c.room);
        error = c.asItem ? meter.writeListItem(stream, scratch) : meter.save(stream);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(frames(error), c.frameCount);
    }
}
