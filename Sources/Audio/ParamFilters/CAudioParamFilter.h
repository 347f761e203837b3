#pragma once
// CAudioParamFilter: a rule that keeps destination parameters derived from source
// parameters. Whenever a source changes, the filter computes new values for its
// destinations and applies them as ordinary changes (CAudioParam::applyChange), inside
// the lock of the triggering change and with its context less the undo step: undo
// records only the source's change, and the destinations' changes travel to the audio
// side with it.
//
// Life: a definition (Audio/ParamFilters/CAudioParamFilterDef.h) creates the filter for
// one process of the graph; init binds it to the instance's parameter records by full
// name (the collector creates records that do not exist yet); attach hooks it into its
// sources' filter lists and brings the destinations up to date; the owner deletes it,
// which detaches it (its sources' other filters keep their order).
//
// A run (the change handler every source calls after a change):
//   1. each source, then each destination, is locked: the changed parameter by joining
//      the caller's lock, every other one by a lock of its own. A parameter whose values
//      have no layout yet, or more than one value per element, stops the run: it
//      releases what it took and changes nothing;
//   2. the rule (apply) runs on the parameters' records;
//   3. the locks are released, destinations from the last to the first, then sources.
// The base apply (used by the invert and multiply rules) evaluates compute element by
// element over the change's group (9999 read as group 0) and range, extended to the end
// of the longest source group when the change resizes, and applies one change per
// destination over that range: a destination for which compute gives no value at an
// element keeps its value there. Values are read by the stores' rule: the stored value,
// else default element e, else default element 0.
//
// Locking: the parameters a filter links are guarded by the collector's filter mutex in
// place of their own (Audio/CAudioParamLock.h), so changes of two sources on two threads
// run one after the other instead of each waiting for the other's source. attach and
// detach take the filter mutex first too. Filters that feed each other in a circle are cut after
// CAudioParam::kMaxFilterDepth nested runs (one console line).
//
// Threads: runs on whatever thread changes a source (main thread, editor commands, the
// audio thread's host automation), under the locks above. A run keeps its records and
// locks on the stack and allocates only the value table of the base apply (pool).

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamFilterDef;
class CAudioParamInfo;
class CAudioParamLock;
class CAudioParamStorage;
class CErrorList;
class CStringArray;
struct CAudioParamChange;
struct CAudioParamChangeContext;
struct CAudioParamLayout;

class CAudioParamFilter : public CZekMemAllocator
{
public:
    // The most sources, and the most destinations, a filter takes.
    static constexpr int32_t kMaxParams = 9;

    // One parameter as a rule sees it during a run.
    struct CParamRecord
    {
        CAudioParam* param = nullptr;
        const CAudioParamInfo* info = nullptr;   // may be null for a record with a layout but no definition
        const CAudioParamStorage* values = nullptr;  // its current values, with a layout
        CAudioParamLock* lock = nullptr;         // held (or joined) for it
    };
    struct CParamList
    {
        CParamRecord records[kMaxParams];
        int32_t count = 0;
    };

    CAudioParamFilter() noexcept = default;
    CAudioParamFilter(const CAudioParamFilter&) = delete;
    CAudioParamFilter& operator=(const CAudioParamFilter&) = delete;
    // Detaches when still attached (concrete filters detach in their own destructor,
    // while their rule is whole).
    virtual ~CAudioParamFilter();

    // Keeps the definition (its attributes stay readable) and the collector (not owned,
    // not null), checks the counts of names against the rule's needs and finds (or
    // creates) every named record, sources then destinations, in order. More names than
    // the rule needs are accepted and locked like the others; the rules read and write
    // only the first ones. Fails with
    //   "Not enough source parameters %1 defined in the param filter (required %2).",
    //   "Too many source parameters %1 defined in the param filter." (10 or more),
    // and the same two for destinations. Not on the audio thread.
    [[nodiscard]] virtual CErrorList* init(CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                           const CStringArray& sourceNames, const CStringArray& destinationNames);
    // The sources and destinations the rule needs.
    virtual int32_t getSrcCount() const = 0;
    virtual int32_t getDstCount() const = 0;

    // After a successful init: under the filter mutex, locks every source then every
    // destination (a parameter named twice twice), marks them linked (the filter mutex
    // guards them from then on), appends the filter
    // to each source (which runs it for its defaults and groups when bound) and releases
    // destinations, then sources, from the last to the first. A second call does nothing.
    void attach();
    // The change handler (see the file comment). lock is the caller's lock of the changed
    // parameter.
    void run(CAudioParamLock* lock, const CAudioParamChange& change, const CAudioParamChangeContext& context);

    bool isAttached() const noexcept { return mAttached; }
    CAudioParamFilterDef* definition() const noexcept { return mDefinition; }
    const CArray<CAudioParam*>& sources() const noexcept { return mSources; }
    const CArray<CAudioParam*>& destinations() const noexcept { return mDestinations; }

    // The value of group g, element e of a record, each element read as one value.
    static double valueOf(const CParamRecord& record, int32_t group, int32_t element) noexcept;
    // The layout a change of the record is made in: its definition's, else its values'.
    static const CAudioParamLayout& layoutOf(const CParamRecord& record) noexcept;

protected:
    // The rule. The base evaluates compute over the change's range (file comment).
    virtual void apply(const CParamList& sources, const CParamList& destinations, const CAudioParamChange& change,
                       const CAudioParamChangeContext& context);
    // Values for the destinations at (group, element), written to out (room for one per
    // destination); returns how many destinations, from the first, get one. Base: none.
    virtual int32_t compute(const CParamList& sources, int32_t group, int32_t element, double* out) const;

    // Applies {group, start 0, count 1, resize, the trigger's sender, the destination's
    // layout, value, no items} to a destination: the change of the switch rules.
    static void applySwitch(const CParamRecord& destination, int32_t group, double value,
                            const CAudioParamChange& trigger, const CAudioParamChangeContext& context);

    // Removes the filter from every source (under the filter mutex and the sources'
    // locks). Nothing when not attached.
    void detach();

private:
    // Locks and describes the parameters into list; false when one stops the run.
    static bool bindRecords(const CArray<CAudioParam*>& params, CParamList& list, CAudioParamLock* locks,
                            int32_t& held, CAudioParamLock* callerLock);

    bool mAttached = false;
    CAudioParamFilterDef* mDefinition = nullptr;
    CAudioParamCollector* mCollector = nullptr;
    CArray<CAudioParam*> mSources;
    CArray<CAudioParam*> mDestinations;
};

// The base of the element-wise rules that may divide instead (invert, multiply): the
// definition's "is-division" switches them.
class CAudioParamFilterDivisible : public CAudioParamFilter
{
public:
    // The base's init, then "is-division" of the definition (false when absent); the
    // base's error comes back with a frame.
    [[nodiscard]] CErrorList* init(CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                   const CStringArray& sourceNames, const CStringArray& destinationNames) override;

    bool isDivision() const noexcept { return mIsDivision; }

private:
    bool mIsDivision = false;
};

} // namespace zek
