#pragma once
// Filter generators: markup objects that turn a few named design values ("freq",
// "gain", "bw", "length", ...) and a sample rate into filter sections. Filter modules own
// no filter knowledge: they fill a CAudioFilterGenParams with their current values, pick
// a generator (normally from a CAudioFilterGenArray), call generate on it and build their
// processing from the sections it appends to their CAudioFilterDesign.
//
// A section is either
// - an FIR kernel: ops null, a empty, b the 2M + 1 taps (centre tap at index M); or
// - an IIR section: b0, b1 (, b2) in b and a1 (, a2) in a, all divided by a0, with ops
//   naming the DCDAW op set that runs it (CDCDAWFilterWorkspace.h) when the caller
//   passed a context, null otherwise.
//
// This file: the records, the generator base, the base of the generators with a "type"
// and the bypass generator ("audio:fltgen-bypass", appends nothing). The serial and array generators are in
// CAudioFilterSerialGen.h and CAudioFilterGenArray.h, the designing ones in their own
// files; AudioFilterClassTable.h registers them all.
//
// Threads: a generator is read-only after initialisation (generate changes nothing in
// it), so any number of modules may call it at once, each with its own design and
// values, provided calls passing the same DCDAW context do not overlap (its filter
// workspace is filled without a lock). Modules call it on the audio thread.
// Allocation: generate takes pool blocks for the sections it appends (and for the op-set
// entry a new key needs); never the system allocator, never a lock beyond the pool's.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CDCDAWContext;
struct CDCDAWFilterOps;

// The design values a module hands a generator, read only.
struct CAudioFilterGenParams
{
    // Value name -> index into values.
    using NameMap = CMap<CString, int32_t>;

    const NameMap* names = nullptr;
    int32_t valueCount = 0;
    const double* values = nullptr;
    // Point lists of the FIR module's point parameters, passed through; none of the
    // generators here reads them.
    const double* points = nullptr;

    // True, with the value, when the name is in names and its index lies in
    // 0 .. valueCount - 1; false (value untouched) otherwise. Does not allocate.
    bool find(const char* name, double& value) const noexcept;
};

// One designed section. Allocated by the generator that appends it (zero-filled pool
// block), owned by the design's owner from then on.
class CAudioFilterSection
{
public:
    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    CAudioFilterSection() noexcept = default;
    CAudioFilterSection(const CAudioFilterSection&) = delete;
    CAudioFilterSection& operator=(const CAudioFilterSection&) = delete;

    // An entry of the context's filter workspace, or null.
    const CDCDAWFilterOps* ops = nullptr;
    // Numerator coefficients over a0, or the FIR taps.
    CArray<double> b;
    // Denominator coefficients a1 (, a2) over a0; empty for FIR kernels.
    CArray<double> a;
    // For the owning module (a copy of the coefficients in a pooled buffer and its
    // count); generators leave them null and 0, and the module releases the buffer
    // before the section is destroyed.
    double* moduleCoefficients = nullptr;
    int32_t moduleCoefficientCount = 0;
};

// The sections a module's generators append, and the delay they add.
class CAudioFilterDesign
{
public:
    CAudioFilterDesign() noexcept = default;
    CAudioFilterDesign(const CAudioFilterDesign&) = delete;
    CAudioFilterDesign& operator=(const CAudioFilterDesign&) = delete;
    ~CAudioFilterDesign() { clear(); }

    // Appends a new empty section and returns it.
    CAudioFilterSection* appendSection();
    // Destroys every section; latency 0.
    void clear() noexcept;

    // Samples of delay the appended sections add (FIR generators add their half length).
    int32_t latency = 0;
    // Owned, in the order appended.
    CArray<CAudioFilterSection*> sections;
};

class CAudioFilterGen : public CObject
{
public:
    CAudioFilterGen() noexcept = default;
    ~CAudioFilterGen() override = default;

    // Appends zero or more sections to design.sections and may add to design.latency;
    // never touches sections already there. A generator reads its design values in a
    // fixed order and appends nothing as soon as one does not exist; a frequency above
    // half the rate (IIR generators), a kernel longer than kMaxFIRHalfLength allows (FIR
    // generators), or a design whose coefficients would not be finite, appends nothing
    // either. context may be null (IIR sections then get no ops; FIR generators never
    // use it).
    virtual void generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext* context,
                          double sampleRate) const noexcept = 0;

    // The longest FIR kernel a generator designs: half length 2^15 (65537 taps), over
    // three times the product's longest one (the quadrature filter at 384 kHz, half
    // length 9604). Lengths and frequencies far outside the product's ranges would
    // otherwise have the audio thread allocate millions of taps.
    static constexpr int32_t kMaxFIRHalfLength = 32768;

protected:
    // True for a number above 0 that is finite: the lengths and frequencies an FIR
    // design can be sized from.
    static bool isPositiveFinite(double value) noexcept;

    // floor(halfLengthReal) when that lies in 0 .. kMaxFIRHalfLength, else -1 (NaN too).
    static int32_t firHalfLength(double halfLengthReal) noexcept;

    // Appends an FIR kernel of 2 halfLength + 1 zero taps (halfLength 0 to
    // kMaxFIRHalfLength), adds halfLength to the design's latency and returns the taps,
    // centre tap at index halfLength, for the caller to fill.
    static double* appendFIRKernel(CAudioFilterDesign& design, int32_t halfLength) noexcept;

    // Appends an IIR section b / a0, a / a0 (numerator count 2 or 3, denominator 1 or
    // 2), its ops the context's entry under key (inserted from entry when missing), or
    // none without a context. Appends nothing when a divided coefficient is not finite.
    static void appendIIRSection(CAudioFilterDesign& design, CDCDAWContext* context, const double* b, int bCount,
                                 const double* a, int aCount, double a0, uint32_t key,
                                 const CDCDAWFilterOps& entry) noexcept;
};

// The base of the generators with a "type" attribute: its init reads it and fails for
// a type outside 0 .. typeCount - 1 (a negative one too) with the class's message,
// which quotes the attribute's text; the type in use stays 0 then.
class CAudioFilterTypedGen : public CAudioFilterGen
{
public:
    // Runs the base init, then reads "type" (absent: 0).
    [[nodiscard]] CErrorList* init() override;

    int32_t type() const { return mType; }

protected:
    CAudioFilterTypedGen(int32_t typeCount, const char* invalidTypeMessage) noexcept
        : mTypeCount(typeCount), mInvalidTypeMessage(invalidTypeMessage)
    {
    }

private:
    int32_t mTypeCount;
    const char* mInvalidTypeMessage;
    int32_t mType = 0;
};

// "audio:fltgen-bypass": designs nothing, so a module that picks it passes its input on.
class CAudioFilterBypassGen : public CAudioFilterGen
{
public:
    static CObject* create();

    void generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext* context,
                  double sampleRate) const noexcept override;
};

} // namespace zek
