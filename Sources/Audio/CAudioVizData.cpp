/*
 * Turns visualisation records into byte streams and back, and copies and releases them. Saving
 * goes through writeListItem, which lets the virtual save fill a scratch buffer and then sends
 * type code, length and body. Loading goes through readList, which creates a record from the type
 * code and lets its virtual load read through a reader bounded to the item's body. Subclass saves
 * and loads run the base part first, and each pair must keep the same field order, as the stream
 * carries no field tags. The V-scope's grid pointers are never stored but rebuilt by setupGrids
 * from the cells and grid sizes.
 */
#include "Audio/CAudioVizData.h"

#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CPosInputStream.h"
#include "Core/CWriteSeqBuffer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

namespace zek {

// The helpers below copy raw memory without swapping bytes, so the layout on the stream is
// whatever the machine uses.
static_assert(std::endian::native == std::endian::little,
              "records are stored in the machine's byte order, which readers expect little-endian");

namespace {

// The most cells a V-scope holds: their bytes stay below 2 GiB, as every single read does.
constexpr uint64_t kMaxCells = INT32_MAX / sizeof(float);

CString unsignedText(uint64_t value) { return CString::fromInt64(int64_t(value)); }

// Fixed fields as the stream lays them out: one after the other, no padding, machine
// byte order. Written and read in one piece.
template <size_t N>
struct CFields
{
    uint8_t bytes[N];
    // Cursor shared by put and take: the offset of the next field. Neither checks it against N, so
    // the widths of the chained fields must add up to at most N.
    size_t at = 0;

    // The width written is that of the argument's type, so changing a member's type changes the
    // stream layout.
    template <class T>
    CFields& put(T value)
    {
        // Copying bytes rather than casting a pointer allows fields at unaligned offsets: the time
        // f64 of the base fields starts at byte 12, after three u32.
        std::memcpy(bytes + at, &value, sizeof value);
        at += sizeof value;
        return *this;
    }
    template <class T>
    CFields& take(T& value)
    {
        std::memcpy(&value, bytes + at, sizeof value);
        at += sizeof value;
        return *this;
    }
};

template <size_t N>
[[nodiscard]] CErrorList* writeFields(COutputStream& stream, const CFields<N>& fields)
{
    return stream.write(fields.bytes, int32_t(N));
}

template <size_t N>
[[nodiscard]] CErrorList* readFields(CInputStream& stream, CFields<N>& fields)
{
    // Rewinds the cursor so that the take calls after the read start at the first field.
    fields.at = 0;
    return stream.read(fields.bytes, int32_t(N));
}

// count elements, all 0, in storage of exactly count slots unless the array already has
// room (inline storage is kept for counts that fit it).
template <class T>
void setCountExact(CArray<T>& array, int count)
{
    // Emptied first, so no old value carries over into the new elements.
    array.clear();
    if (array.capacity() < count)
        array.setCapacity(count);
    array.setCount(count);
}

// A counted array: u32 count, then the elements.
template <class T>
[[nodiscard]] CErrorList* writeArray(COutputStream& stream, const CArray<T>& array)
{
    CFields<4> count;
    count.put(uint32_t(array.count()));
    if (CErrorList* error = writeFields(stream, count))
        return ZEK_PASS_ON(error);
    // An empty array is just its 4 count bytes; readArray likewise stops after a count of 0.
    if (array.isEmpty())
        return nullptr;
    if (CErrorList* error = stream.write(array.data(), int32_t(size_t(array.count()) * sizeof(T))))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// Reads a counted array. The count is checked before the array is sized: its elements'
// bytes stay below 2 GiB and within what the stream has left, when it can tell.
template <class T>
[[nodiscard]] CErrorList* readArray(CInputStream& stream, CArray<T>& array)
{
    CFields<4> fields;
    if (CErrorList* error = readFields(stream, fields))
        return ZEK_PASS_ON(error);
    uint32_t count = 0;
    fields.take(count);
    // Multiplied in 64 bits: 536870913 items of 8 bytes are 4294967304 bytes, which would wrap to
    // 8 in 32 bits and pass the checks below.
    const uint64_t bytes = uint64_t(count) * sizeof(T);
    // For f64 items the largest count accepted is 268435455 (2147483640 bytes); one more gives
    // 2147483648 and is refused. This also keeps the casts of count to int and of bytes to int32_t
    // below in range.
    if (bytes > uint64_t(INT32_MAX))
        return ZEK_ERROR("@zekstr_CAudioVizData_load_CountTooLarge Count %1 of %2-byte items too large.",
                         unsignedText(count), CString::fromInt(int32_t(sizeof(T))));
    uint64_t left = 0;
    // When the stream cannot tell what is left, this check is passed over and a count that is too
    // large shows up as a failed read, after the array has been sized.
    if (stream.bytesLeft(left) && bytes > left)
        return ZEK_ERROR("@zekstr_CAudioVizData_load_CountBeyondEnd Count %1 of %2-byte items exceeds the %3 bytes left.",
                         unsignedText(count), CString::fromInt(int32_t(sizeof(T))), unsignedText(left));
    // The old contents are gone from here on, even if the read below fails.
    setCountExact(array, int(count));
    if (count == 0)
        return nullptr;
    if (CErrorList* error = stream.read(array.data(), int32_t(bytes)))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// The body of one list item as a stream of its own: reads and skips stop at the body's
// end, and its size tells the records' count checks how much of the body is left (less
// when the stream under it holds less than the body length claims).
class CItemBodyReader final : public CPosInputStream
{
public:
    CItemBodyReader(CInputStream& stream, uint32_t bodyBytes) : mStream(stream), mBodyBytes(bodyBytes), mSize(bodyBytes)
    {
        uint64_t left = 0;
        // Two limits result. With a claimed body of 1000 bytes and 300 left in the stream, mSize
        // becomes 300, so getSize reports what can really be read, while checkRoom still measures
        // against the claimed 1000.
        if (stream.bytesLeft(left))
            mSize = std::min(mSize, left);
    }

    using CInputStream::read;
    [[nodiscard]] CErrorList* read(void* buffer, int32_t count) override
    {
        if (CErrorList* error = checkRoom(count))
            return error;
        if (CErrorList* error = mStream.read(buffer, count))
            return ZEK_PASS_ON(error);
        // Advanced only after the stream under it delivered, so a failed read or skip does not
        // count as consumed.
        mConsumed += uint64_t(count);
        return nullptr;
    }
    [[nodiscard]] CErrorList* skip(int32_t count) override
    {
        if (CErrorList* error = checkRoom(count))
            return error;
        if (CErrorList* error = mStream.skip(count))
            return ZEK_PASS_ON(error);
        mConsumed += uint64_t(count);
        return nullptr;
    }

    [[nodiscard]] CErrorList* getPosition(uint64_t& position) override
    {
        // Counted from the start of the body, not of the stream under it, to match what getSize
        // reports.
        position = mConsumed;
        return nullptr;
    }
    [[nodiscard]] CErrorList* getSize(uint64_t& size) override
    {
        size = mSize;
        return nullptr;
    }
    [[nodiscard]] CErrorList* setPosition(uint64_t) override
    {
        // Refused because mConsumed must stay in step with the stream under it, which this class
        // only moves forward.
        return ZEK_ERROR("@zekstr_CAudioVizData_readList_NoPositioning An item body is read from its start to its end.");
    }

private:
    [[nodiscard]] CErrorList* checkRoom(int32_t count) const
    {
        // Must come before the cast to uint64_t below, which would turn -1 into a huge count.
        if (count < 0)
            return ZEK_ERROR("@zekstr_CAudioVizData_readList_NegativeCount Negative byte count %1 in an item body.",
                             CString::fromInt(count));
        // mConsumed never exceeds mBodyBytes, because each advance passed this check, so the
        // subtraction cannot wrap. With a 40-byte body and 24 consumed, a read of 20 is refused as
        // 24 + 20 - 40 = 4 bytes past the end.
        if (uint64_t(count) > mBodyBytes - mConsumed)
            return ZEK_ERROR("@zekstr_CAudioVizData_readList_BeyondBody Record reads %1 bytes past the end of its %2-byte item body.",
                             unsignedText(mConsumed + uint64_t(count) - mBodyBytes), unsignedText(mBodyBytes));
        return nullptr;
    }

    // Not owned; the stream must outlive this reader.
    CInputStream& mStream;
    uint64_t mBodyBytes;
    uint64_t mSize;
    uint64_t mConsumed = 0;
};

// An empty record of a type that list items carry, or null for any other type code.
CAudioVizDataPtr createForItem(uint32_t typeCode)
{
    switch (typeCode) {
    case CAudioVizData::kTypeMeter:
        return CAudioVizDataPtr(new CAudioVizDataMeter());
    case CAudioVizData::kTypeInfo:
        return CAudioVizDataPtr(new CAudioVizDataInfo());
    case CAudioVizData::kTypeSpectrum:
        return CAudioVizDataPtr(new CAudioVizDataSpectrum());
    case CAudioVizData::kTypeVScope:
        return CAudioVizDataPtr(new CAudioVizDataVScope());
    // The plain type ends up here too, so readList skips it like an unknown code.
    default:
        return nullptr;
    }
}

} // namespace

// ---- CAudioVizData ------------------------------------------------------------------

CAudioVizData::CAudioVizData(uint32_t typeCode) noexcept : mTypeCode(typeCode) {}

// The reference count and chain link are left to their initialisers, 1 and null: a copy of a
// record with three holders starts with one holder and in no chain.
CAudioVizData::CAudioVizData(const CAudioVizData& source) noexcept
    : mTypeCode(source.mTypeCode),
      mElement(source.mElement),
      mGroup(source.mGroup),
      mSpareWord(source.mSpareWord),
      mTime(source.mTime),
      mExportSlot(source.mExportSlot)
{
}

void CAudioVizData::release() noexcept
{
    if (mRefCount >= 2) {
        --mRefCount;
        return;
    }
    // The virtual destructor frees the subclass's payload as well. The chain link is not followed,
    // so whoever releases a chain must read the link before releasing the record.
    delete this;
}

CErrorList* CAudioVizData::save(COutputStream& stream) const
{
    CFields<kBaseBodyBytes> fields;
    // 4 + 4 + 4 + 8 + 4 bytes make up kBaseBodyBytes. The type code is not among them; it travels
    // in the list item's header.
    fields.put(mElement).put(mGroup).put(mSpareWord).put(mTime).put(mExportSlot);
    if (CErrorList* error = writeFields(stream, fields))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioVizData::load(CInputStream& stream)
{
    CFields<kBaseBodyBytes> fields;
    if (CErrorList* error = readFields(stream, fields))
        return ZEK_PASS_ON(error);
    // Taken only once all 24 bytes have arrived, so a failed read changes none of these fields.
    fields.take(mElement).take(mGroup).take(mSpareWord).take(mTime).take(mExportSlot);
    return nullptr;
}

CErrorList* CAudioVizData::writeListItem(COutputStream& stream, CWriteSeqBuffer& scratch) const
{
    // The length goes out ahead of the body but is known only once the body is written, hence the
    // detour through scratch. A save that fails here leaves the stream untouched.
    scratch.clear();
    if (CErrorList* error = save(scratch))
        return ZEK_PASS_ON(error);
    CFields<8> header;
    // A meter item is type 0, length 40 and then 40 body bytes, 48 in all.
    header.put(mTypeCode).put(scratch.getSize());
    if (CErrorList* error = writeFields(stream, header))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = scratch.writeTo(stream))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioVizData::readList(CInputStream& stream, CAudioVizDataPtr& slot)
{
    CFields<8> header;
    if (CErrorList* error = readFields(stream, header))
        return ZEK_PASS_ON(error);
    uint32_t typeCode = 0;
    uint32_t bodyBytes = 0;
    header.take(typeCode).take(bodyBytes);

    CAudioVizDataPtr record = createForItem(typeCode);
    if (!record) {
        // The stream's skip reads what it must in chunks of bounded size.
        while (bodyBytes > 0) {
            // skip takes an int32_t, but the length is a full u32: a body of 3000000000 bytes is
            // skipped as 2147483647 and then 852516353.
            const uint32_t step = std::min(bodyBytes, uint32_t(INT32_MAX));
            if (CErrorList* error = stream.skip(int32_t(step)))
                return ZEK_PASS_ON(error);
            bodyBytes -= step;
        }
        slot.reset();
        return nullptr;
    }

    CItemBodyReader body(stream, bodyBytes);
    // On failure the half-loaded record is released as the pointer leaves scope, and the slot has
    // not been touched yet.
    if (CErrorList* error = record->load(body))
        return ZEK_PASS_ON(error);
    // The move releases one reference of the record previously in the slot, so other holders of
    // that record keep it.
    slot = std::move(record);
    return nullptr;
}

CAudioVizDataPtr CAudioVizData::copy(const CAudioVizData& source)
{
    // The type code names the class: each class sets its own, and only the plain record
    // is open to further subclasses, which copy as plain records.
    switch (source.mTypeCode) {
    case kTypeMeter:
        return CAudioVizDataPtr(new CAudioVizDataMeter(static_cast<const CAudioVizDataMeter&>(source)));
    case kTypeInfo:
        return CAudioVizDataPtr(new CAudioVizDataInfo(static_cast<const CAudioVizDataInfo&>(source)));
    case kTypeSpectrum:
        return CAudioVizDataPtr(new CAudioVizDataSpectrum(static_cast<const CAudioVizDataSpectrum&>(source)));
    case kTypeVScope:
        return CAudioVizDataPtr(new CAudioVizDataVScope(static_cast<const CAudioVizDataVScope&>(source)));
    default: {
        CAudioVizDataPtr plain(new CAudioVizData(source));
        // The copy is a base object whatever the source's class was. Leaving a foreign type code
        // in it would misstate its class to later callers that go by the code.
        plain->mTypeCode = kTypePlain;
        return plain;
    }
    }
}

// ---- CAudioVizDataMeter -------------------------------------------------------------

CErrorList* CAudioVizDataMeter::save(COutputStream& stream) const
{
    // The base's 24 bytes come first, then the two f64 values, giving the 40 bytes of kBodyBytes.
    if (CErrorList* error = CAudioVizData::save(stream))
        return ZEK_PASS_ON(error);
    CFields<16> fields;
    fields.put(mFirstValue).put(mSecondValue);
    if (CErrorList* error = writeFields(stream, fields))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioVizDataMeter::load(CInputStream& stream)
{
    if (CErrorList* error = CAudioVizData::load(stream))
        return ZEK_PASS_ON(error);
    CFields<16> fields;
    if (CErrorList* error = readFields(stream, fields))
        return ZEK_PASS_ON(error);
    fields.take(mFirstValue).take(mSecondValue);
    return nullptr;
}

// ---- CAudioVizDataInfo --------------------------------------------------------------

CErrorList* CAudioVizDataInfo::save(COutputStream& stream) const
{
    if (CErrorList* error = CAudioVizData::save(stream))
        return ZEK_PASS_ON(error);
    // The text has no fixed length, so it goes through the stream's own string format and splits
    // the fixed fields into two writes.
    if (CErrorList* error = stream.writeString(mText))
        return ZEK_PASS_ON(error);
    CFields<4> fields;
    fields.put(mNumber);
    if (CErrorList* error = writeFields(stream, fields))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioVizDataInfo::load(CInputStream& stream)
{
    if (CErrorList* error = CAudioVizData::load(stream))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = stream.readString(mText))
        return ZEK_PASS_ON(error);
    CFields<4> fields;
    if (CErrorList* error = readFields(stream, fields))
        return ZEK_PASS_ON(error);
    fields.take(mNumber);
    return nullptr;
}

// ---- CAudioVizDataSpectrum ----------------------------------------------------------

void CAudioVizDataSpectrum::setValueCount(int count)
{
    setCountExact(mValues, count);
}

CErrorList* CAudioVizDataSpectrum::save(COutputStream& stream) const
{
    if (CErrorList* error = CAudioVizData::save(stream))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = writeArray(stream, mValues))
        return ZEK_PASS_ON(error);
    CFields<28> fields;
    // These 28 bytes, the base's 24 and the 4-byte value count make up kFixedBodyBytes, 56; a
    // record with 3 values is 56 + 24 = 80 bytes long.
    fields.put(mFirstScalar).put(mFirstCount).put(mSecondCount).put(mSecondScalar).put(mThirdCount);
    if (CErrorList* error = writeFields(stream, fields))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioVizDataSpectrum::load(CInputStream& stream)
{
    if (CErrorList* error = CAudioVizData::load(stream))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = readArray(stream, mValues))
        return ZEK_PASS_ON(error);
    CFields<28> fields;
    if (CErrorList* error = readFields(stream, fields))
        return ZEK_PASS_ON(error);
    fields.take(mFirstScalar).take(mFirstCount).take(mSecondCount).take(mSecondScalar).take(mThirdCount);
    return nullptr;
}

// ---- CAudioVizDataVScope ------------------------------------------------------------

CAudioVizDataVScope::CAudioVizDataVScope(const CAudioVizDataVScope& source) noexcept
    : CAudioVizData(source), mCells(source.mCells), mGridSizes(source.mGridSizes)
{
    // The source's views are deliberately not copied, as they point into the source's cells. If
    // the source's cells do not match its grid sizes, the copy keeps both arrays but has no grid
    // views.
    setupGrids(false);
}

void CAudioVizDataVScope::clearGrids()
{
    // Views and size copy are emptied together, because callers use gridCount to index both.
    mGridViews.clear();
    mGridSizeCopy.clear();
}

bool CAudioVizDataVScope::setupGrids(bool resetCells)
{
    uint64_t total = 0;
    for (uint32_t size : mGridSizes) {
        total += uint64_t(size) * size;
        // Checked after every grid, not once at the end, so the sum cannot wrap: at most 2^29 - 1
        // cells are carried over, and adding the largest u32 squared still stays below 2^64.
        if (total > kMaxCells) {
            clearGrids();
            return false;
        }
    }
    // The cells' storage must be settled before the views are built, since resizing may move it.
    // With no grids the total is 0, so an empty record succeeds with no views.
    if (resetCells) {
        setCountExact(mCells, int(total));
    } else if (uint64_t(mCells.count()) != total) {
        clearGrids();
        return false;
    }

    const int count = mGridSizes.count();
    setCountExact(mGridSizeCopy, count);
    setCountExact(mGridViews, count);
    uint64_t offset = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t size = mGridSizes[i];
        mGridSizeCopy[i] = size;
        // Sizes 2 and 3 need 4 + 9 = 13 cells: grid 0 starts at cell 0 and grid 1 at cell 4. A
        // grid of size 0 takes no cells, so its view equals the next grid's start.
        mGridViews[i] = mCells.data() + offset;
        offset += uint64_t(size) * size;
    }
    return true;
}

CErrorList* CAudioVizDataVScope::save(COutputStream& stream) const
{
    if (CErrorList* error = CAudioVizData::save(stream))
        return ZEK_PASS_ON(error);
    // Only cells and grid sizes are stored. Grids of 2 and 3 give 32 fixed bytes, 52 of cells and
    // 8 of sizes, 92 in all.
    if (CErrorList* error = writeArray(stream, mCells))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = writeArray(stream, mGridSizes))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioVizDataVScope::load(CInputStream& stream)
{
    // The cells are about to be replaced: no grid view may keep pointing into the old
    // ones, whatever happens below.
    clearGrids();
    if (CErrorList* error = CAudioVizData::load(stream))
        return ZEK_PASS_ON(error);
    // The cells precede the grid sizes in the stream, so whether the two agree can be checked only
    // after both are read.
    if (CErrorList* error = readArray(stream, mCells))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = readArray(stream, mGridSizes))
        return ZEK_PASS_ON(error);
    // The cells read stay as they are; a record whose cells do not fill its grids exactly
    // would let a grid view reach beyond them.
    if (!setupGrids(false))
        return ZEK_ERROR("@zekstr_CAudioVizDataVScope_load_CellCountMismatch %1 cells do not fill the %2 grids exactly.",
                         CString::fromInt(mCells.count()), CString::fromInt(mGridSizes.count()));
    return nullptr;
}

} // namespace zek
