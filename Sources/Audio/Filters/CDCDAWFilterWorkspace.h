#pragma once
// CDCDAWFilterWorkspace: the op sets of the IIR section kinds, kept in a DCDAW context
// under kKey. An IIR generator asks for the op set of its section kind by key; the first
// request inserts the entry it brings, later requests (by any generator sharing the
// context) get that same entry. The pointer a generator stores in its section points
// into the map node and stays valid while the context lives; entries never change and
// are never removed.
//
// Keys and the entries the generators create (DCDAWFilterKernels.h has the op records):
//    9  first-order low-pass          "DCDAW_fltlp1"        state 128 bytes
//   10  first-order high-pass         "DCDAW_flthp1"        state 128
//   16  first-order high-pass, gain   "DCDAW_flthp1g"       state 128
//   11  general biquad                "DCDAW_fltbiqcommon"  state 224
//   12  biquad low-pass numerator     "DCDAW_fltbiqlp"      state 224
//   13  biquad high-pass numerator    "DCDAW_fltbiqhp"      state 224
//   14  biquad band-pass numerator    "DCDAW_fltbiqbp"      state 224
//   15  biquad notch numerator        "DCDAW_fltbiqnotch"   state 224
// (init and update: "DCDAW_fltlphp1i"/"DCDAW_fltlphp1u" or "DCDAW_fltbiqi"/"DCDAW_fltbiqu").
//
// Threads: filled by CAudioFilterGen::generate without a lock: generators that share a
// context must not run at the same time (they all run on the instance's audio thread).
// Allocation: the workspace and one map node per new key, from the pool.

#include "Audio/Filters/CDCDAWContext.h"
#include "Core/CMap.h"

#include <cstdint>

namespace zek {

struct CDCDAWOp;

// The ops of one section kind, and the bytes of one section state they work on.
struct CDCDAWFilterOps
{
    const CDCDAWOp* init;
    const CDCDAWOp* update;
    const CDCDAWOp* process;
    uint32_t stateSize;
};

class CDCDAWFilterWorkspace : public CDCDAWContextWorkspace
{
public:
    // The context key of the filter workspace.
    static constexpr uint32_t kKey = 65535;

    // Op-set keys.
    enum : uint32_t
    {
        kLowPass1 = 9,
        kHighPass1 = 10,
        kBiquad = 11,
        kBiquadLowPass = 12,
        kBiquadHighPass = 13,
        kBiquadBandPass = 14,
        kBiquadNotch = 15,
        kHighPass1Gain = 16,
    };

    ~CDCDAWFilterWorkspace() override = default;

    // The context's filter workspace, created empty and stored under kKey on first use.
    static CDCDAWFilterWorkspace* get(CDCDAWContext* context);

    // The entry under key: the stored one, or a copy of entry inserted now.
    const CDCDAWFilterOps* findOrAddOps(uint32_t key, const CDCDAWFilterOps& entry);
    // The entry under key, or null.
    const CDCDAWFilterOps* findOps(uint32_t key) const noexcept;
    int opsCount() const noexcept { return mOps.count(); }
    CDCDAWContext* context() const noexcept { return mContext; }

private:
    explicit CDCDAWFilterWorkspace(CDCDAWContext* context) noexcept : mContext(context) {}

    CMap<uint32_t, CDCDAWFilterOps> mOps;
    CDCDAWContext* mContext;
};

} // namespace zek
