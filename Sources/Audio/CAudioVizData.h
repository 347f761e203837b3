#pragma once
// CAudioVizData and its subclasses: the visualisation records that travel from a
// visualisation source on the audio side to the editors that listen for them (meter
// values, information texts, spectra, V-scope grids). A record is created by its
// source, queued by the instance's visualisation collector, possibly shared with other
// instances through an export slot, written into a "viz-data" reply as one list item
// and created again from that item on the editor side (readList).
//
// Type codes and bodies (every number in the machine's byte order, little-endian here,
// no padding; strings are stream strings, Core/CInputStream.h):
//
//   all records   element u32, group u32, spare word u32, time f64, export slot i32
//                 (24 bytes)
//   0 meter       + first value f64, second value f64                     (40 bytes)
//   1 information + text string, number u32
//   2 plain       nothing more; only ever skipped by readList
//   3 spectrum    + count n u32, n values f64, first scalar f64, first count u32,
//                 second count u32, second scalar f64, third count u32   (56 + 8n)
//   4 V-scope     + cell count n u32, n cells f32, grid count m u32, m grid sizes u32
//                                                                   (32 + 4n + 4m)
//
// List item: type code u32, body length u32, then the body.
//
// Sharing: a record starts with reference count 1. addRef adds a holder; release drops
// one, deleting the record when it was the last (count 1 or less). The count is not
// atomic: holders that share a record between threads change its count under the lock
// that guards their sharing (a slot's data mutex). A holder may chain records through
// the chain link for a batch release; a record in no chain has a null link.
//
// Threads: a record belongs to one thread at a time (the one holding it, under the lock
// of the queue it sits in). Allocation: records and their arrays come from the framework's
// pool allocator (lock-free after warm-up, so sources create records on the audio
// thread); up to 8 spectrum values, 16 cells, 16 grid sizes and 8 grids need no storage
// beyond the record. save, load and readList are for the threads that write and read
// replies, not the audio thread.

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>
#include <memory>

namespace zek {

class CAudioVizData;
class CErrorList;
class CInputStream;
class COutputStream;
class CWriteSeqBuffer;

// Releases its record's reference instead of deleting it.
struct CAudioVizDataRelease
{
    void operator()(CAudioVizData* record) const noexcept;
};
// An owning pointer that holds one reference of a record.
using CAudioVizDataPtr = std::unique_ptr<CAudioVizData, CAudioVizDataRelease>;

class CAudioVizData : public CZekMemAllocator
{
public:
    static constexpr uint32_t kTypeMeter = 0;
    static constexpr uint32_t kTypeInfo = 1;
    static constexpr uint32_t kTypePlain = 2;
    static constexpr uint32_t kTypeSpectrum = 3;
    static constexpr uint32_t kTypeVScope = 4;

    static constexpr uint32_t kNoElement = 0xFFFFFFFFu;
    static constexpr int32_t kNoExportSlot = -1;
    // Bytes of the fields every body starts with.
    static constexpr uint32_t kBaseBodyBytes = 24;

    // A plain record (type 2): no element, group 0, time 0, export slot -1, count 1.
    CAudioVizData() noexcept : CAudioVizData(kTypePlain) {}
    virtual ~CAudioVizData() = default;
    CAudioVizData& operator=(const CAudioVizData&) = delete;

    uint32_t typeCode() const { return mTypeCode; }
    uint32_t element() const { return mElement; }
    void setElement(uint32_t element) { mElement = element; }
    // The channel group (0 to 7) whose listeners the record is for.
    uint32_t group() const { return mGroup; }
    void setGroup(uint32_t group) { mGroup = group; }
    // Carried and stored unchanged; nothing reads it.
    uint32_t spareWord() const { return mSpareWord; }
    void setSpareWord(uint32_t word) { mSpareWord = word; }
    // Stream time in seconds at which the record is to be shown; 0 means at once.
    double time() const { return mTime; }
    void setTime(double time) { mTime = time; }
    // The export slot the record travelled through, -1 for the instance's own.
    int32_t exportSlot() const { return mExportSlot; }
    void setExportSlot(int32_t slot) { mExportSlot = slot; }

    int32_t refCount() const { return mRefCount; }
    void addRef() noexcept { ++mRefCount; }
    // Drops one reference: a count of 2 or more is decremented, otherwise the record is
    // deleted. Never allocates.
    void release() noexcept;

    CAudioVizData* chainLink() const { return mChainLink; }
    void setChainLink(CAudioVizData* next) { mChainLink = next; }

    // Writes the body. The first failed write ends it; the stream's error comes back with
    // a frame added at each level.
    [[nodiscard]] virtual CErrorList* save(COutputStream& stream) const;
    // Reads the body. A failed read ends it with the stream's error (a frame added at
    // each level), leaving the fields read so far in place. Counts are refused before
    // anything is allocated when their items would not fit in the bytes the stream has
    // left (when it can tell), or need 2 GiB or more.
    [[nodiscard]] virtual CErrorList* load(CInputStream& stream);

    // Writes the record as one list item: its body is produced in scratch (cleared
    // first), then the type code, the body length and the body go to the stream.
    [[nodiscard]] CErrorList* writeListItem(COutputStream& stream, CWriteSeqBuffer& scratch) const;

    // Reads one list item. A meter, information, spectrum or V-scope item becomes a new
    // record that replaces the one in the slot (releasing it), once its body loaded;
    // reads beyond the body and counts that do not fit in it are refused. On any error
    // the slot is left as it was. Any other type code (2 included) is no error: its body
    // is skipped (through the stream's skip, in steps below 2 GiB, so nothing of the
    // body's size is allocated) and the slot is emptied. The body length is not compared
    // with what a load consumed.
    [[nodiscard]] static CErrorList* readList(CInputStream& stream, CAudioVizDataPtr& slot);

    // A new record with the type code, fields and payload of the source, count 1 and no
    // chain link. A V-scope copy gets its own grid views over its own cells.
    static CAudioVizDataPtr copy(const CAudioVizData& source);

protected:
    explicit CAudioVizData(uint32_t typeCode) noexcept;
    // Copies the type code, the stored fields and nothing of the sharing state.
    CAudioVizData(const CAudioVizData& source) noexcept;

private:
    uint32_t mTypeCode;
    uint32_t mElement = kNoElement;
    uint32_t mGroup = 0;
    uint32_t mSpareWord = 0;
    double mTime = 0.0;
    int32_t mExportSlot = kNoExportSlot;
    int32_t mRefCount = 1;
    CAudioVizData* mChainLink = nullptr;
};

class CAudioVizDataMeter final : public CAudioVizData
{
public:
    static constexpr uint32_t kBodyBytes = 40;

    CAudioVizDataMeter() noexcept : CAudioVizData(kTypeMeter) {}

    double firstValue() const { return mFirstValue; }
    double secondValue() const { return mSecondValue; }
    void setValues(double first, double second)
    {
        mFirstValue = first;
        mSecondValue = second;
    }

    [[nodiscard]] CErrorList* save(COutputStream& stream) const override;
    [[nodiscard]] CErrorList* load(CInputStream& stream) override;

private:
    friend class CAudioVizData;
    CAudioVizDataMeter(const CAudioVizDataMeter&) noexcept = default;

    double mFirstValue = 0.0;
    double mSecondValue = 0.0;
};

class CAudioVizDataInfo final : public CAudioVizData
{
public:
    CAudioVizDataInfo() noexcept : CAudioVizData(kTypeInfo) {}

    const CString& text() const { return mText; }
    void setText(const CString& text) { mText = text; }
    uint32_t number() const { return mNumber; }
    void setNumber(uint32_t number) { mNumber = number; }

    [[nodiscard]] CErrorList* save(COutputStream& stream) const override;
    [[nodiscard]] CErrorList* load(CInputStream& stream) override;

private:
    friend class CAudioVizData;
    CAudioVizDataInfo(const CAudioVizDataInfo&) = default;

    CString mText;
    uint32_t mNumber = 0;
};

// The meaning of the scalars and counts belongs to the source and the display that use
// the record; only their order and widths are fixed here.
class CAudioVizDataSpectrum final : public CAudioVizData
{
public:
    // Body bytes without the values.
    static constexpr uint32_t kFixedBodyBytes = 56;

    CAudioVizDataSpectrum() noexcept : CAudioVizData(kTypeSpectrum) {}

    // Up to 8 values stay inside the record.
    CArray<double>& values() { return mValues; }
    const CArray<double>& values() const { return mValues; }
    // n values, all 0, in storage of exactly n (inside the record for 8 or fewer when
    // the values never left it).
    void setValueCount(int count);

    double firstScalar() const { return mFirstScalar; }
    void setFirstScalar(double value) { mFirstScalar = value; }
    uint32_t firstCount() const { return mFirstCount; }
    void setFirstCount(uint32_t value) { mFirstCount = value; }
    uint32_t secondCount() const { return mSecondCount; }
    void setSecondCount(uint32_t value) { mSecondCount = value; }
    double secondScalar() const { return mSecondScalar; }
    void setSecondScalar(double value) { mSecondScalar = value; }
    uint32_t thirdCount() const { return mThirdCount; }
    void setThirdCount(uint32_t value) { mThirdCount = value; }

    [[nodiscard]] CErrorList* save(COutputStream& stream) const override;
    [[nodiscard]] CErrorList* load(CInputStream& stream) override;

private:
    friend class CAudioVizData;
    // CArray's copy takes storage of exactly the source's count.
    CAudioVizDataSpectrum(const CAudioVizDataSpectrum&) = default;

    CArray<double> mValues;
    double mFirstScalar = 0.0;
    uint32_t mFirstCount = 0;
    uint32_t mSecondCount = 0;
    double mSecondScalar = 0.0;
    uint32_t mThirdCount = 0;
};

// Square grids of cells: grid i is size_i x size_i cells, row after row, and the grids
// lie one after the other in the cells, grid i starting at the sum of size_j x size_j
// over j < i. A consistent record has exactly that many cells in all; a record read from
// a stream always is, and a grid view never reaches beyond the cells.
class CAudioVizDataVScope final : public CAudioVizData
{
public:
    // Body bytes without the cells and the grid sizes.
    static constexpr uint32_t kFixedBodyBytes = 32;

    CAudioVizDataVScope() noexcept : CAudioVizData(kTypeVScope) {}

    // Up to 16 cells and 16 grid sizes stay inside the record. After changing the
    // cells' count or the grid sizes, run setupGrids: the grid views point into the
    // cells' storage as it was then.
    CArray<float>& cells() { return mCells; }
    const CArray<float>& cells() const { return mCells; }
    CArray<uint32_t>& gridSizes() { return mGridSizes; }
    const CArray<uint32_t>& gridSizes() const { return mGridSizes; }

    // Rebuilds the grid views and the copy of the sizes from the grid sizes. With
    // resetCells the cells become exactly the grids' total, all 0; without it the cells
    // are kept and must number exactly that total. False, with no grid view at all, when
    // they do not or when the total is beyond 2^29 - 1 cells.
    bool setupGrids(bool resetCells);

    // The grids as the last setupGrids laid them out.
    int gridCount() const { return mGridViews.count(); }
    float* grid(int index) { return mGridViews[index]; }
    const float* grid(int index) const { return mGridViews[index]; }
    uint32_t gridSize(int index) const { return mGridSizeCopy[index]; }

    [[nodiscard]] CErrorList* save(COutputStream& stream) const override;
    // Also refuses a record whose cell count differs from its grids' total.
    [[nodiscard]] CErrorList* load(CInputStream& stream) override;

private:
    friend class CAudioVizData;
    CAudioVizDataVScope(const CAudioVizDataVScope& source) noexcept;

    void clearGrids();

    CArray<float> mCells;
    CArray<uint32_t> mGridSizes;
    CArray<float*> mGridViews;
    CArray<uint32_t> mGridSizeCopy;
};

inline void CAudioVizDataRelease::operator()(CAudioVizData* record) const noexcept
{
    record->release();
}

} // namespace zek
