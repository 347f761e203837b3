#pragma once
// CAudioProcessMB: a definition with "is-multiband" run once per frequency band. The
// band count parameter ("multiband-count-param") asks for a number of bands; the
// crossover parameter ("multiband-freq-param", one element per crossover) gives their
// edges, and a crossover at or above half the input rate, or below the one before it,
// ends the list there, so at least one band is active. Band k's process (name ".mod",
// element k) reads every input port p through a chain of split processes built from
// other definitions: the low-pass "multiband-lp" (".lp"), the optional high-pass
// "multiband-hp" (".hp") and the optional pre-process "multiband-pre" (".pre"), each
// with element k:
//   with a high-pass:    band 0 = LP0(x), band k = LPk(HP(k-1)(...HP0(x))), the last
//                        band = HP(n-2)(...HP0(x)); a pre-process follows each LP;
//   without one:         band k = LPk(x) (a single band: x itself);
//   "multiband-pt-ports" (comma-separated ids): those ports reach every band unsplit.
// The band processes are output children of the multiband process, so their outputs
// meet at its destinations, where the input combination adds them up.
//
// Threads: init where the graph is instantiated; update (which instantiates and
// destroys band and split processes), process and reset on the audio thread that runs
// the graph. No lock.
// Allocation: bands and their processes from the pool allocator when the layout or a
// bound parameter changes; steady blocks allocate nothing.

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAudioParamStorage;

class CAudioProcessMB : public CAudioProcessBase
{
public:
    struct CBand : CZekMemAllocator
    {
        // Destroys the band process, then the split processes, last port first.
        ~CBand();
        int32_t index = 0;
        CArray<uint8_t> portFlags;  // by port id: this band's chain for the port is built
        CArray<CAudioProcessBase*> pre;       // owned, by port id
        CArray<CAudioProcessBase*> lowPass;   // owned, by port id
        CArray<CAudioProcessBase*> highPass;  // owned, by port id
        CAudioProcessBase* process = nullptr;  // owned
    };

    CAudioProcessMB();
    // Destroys the bands, last first.
    ~CAudioProcessMB() override;

    // Reads the definition's attributes and binds the two parameters. Fails with "No
    // 'multiband-freq-param' attribute defined.", "No 'multiband-count-param' attribute
    // defined." or the error of finding "multiband-lp", each with a frame naming the
    // process.
    [[nodiscard]] CErrorList* init() override;
    // Base reset, then every sub-process in run order.
    void reset() override;
    void reserveCrossFadeModules() override;
    // After a layout change or a change of either parameter: the active bands, their
    // ports and chains follow; the run list is rebuilt.
    void update() override;
    void process() override;
    // Every sub-process's links in run order, then the multiband process's own.
    void resetLinks() override;

    const CArray<CBand*>& bands() const noexcept { return mBands; }
    // Null-terminated.
    CAudioProcessBase* const* runList() const noexcept { return mRunList.data(); }
    const CArray<int32_t>& passThroughPorts() const noexcept { return mPassThroughPorts; }
    // The bands that the parameters ask for at the present input rate.
    int32_t activeBands() const noexcept;

private:
    void syncBandPorts(CBand* band, bool last, const CArray<uint8_t>& table);
    void connectBandPort(CBand* band, uint32_t port, bool last);
    void disconnectBandPort(CBand* band, uint32_t port);
    // A split or band process of the definition (both skip flags set); an error is
    // printed and leaves the slot as instantiation left it.
    CAudioProcessBase* instantiateSub(CAudioProcessDefBase* definition, const CString& name, int32_t element);
    void addBand(bool last);
    void removeLastBand();
    void setBandCount(int32_t count);
    void rebuildRunList();
    bool isPassThrough(uint32_t port) const noexcept;
    // The process of band `index` - 1's high-pass for the port, or null.
    CAudioProcessBase* highPassBefore(const CBand* band, uint32_t port) const noexcept;

    CString mLowPassName;
    CString mHighPassName;
    CString mPreName;
    CString mBandName;
    const CAudioParamStorage* mFrequencies = nullptr;
    uint32_t mFrequencyMask = 0;
    const CAudioParamStorage* mBandCount = nullptr;
    uint32_t mBandCountMask = 0;
    CArray<CAudioProcessBase*> mRunList;  // null-terminated
    CArray<uint8_t> mPortTable;           // by port id: 1 where an input port has the id
    CArray<CBand*> mBands;                // owned, in band order
    // The band count the wiring was settled for by the last setBandCount: a band is wired
    // as the last one when its index is this count - 1, also while setBandCount removes it.
    int32_t mSettledBandCount = 0;
    CAudioProcessDefBase* mPreDef = nullptr;
    CAudioProcessDefBase* mLowPassDef = nullptr;
    CAudioProcessDefBase* mHighPassDef = nullptr;
    CArray<int32_t> mPassThroughPorts;
};

} // namespace zek
