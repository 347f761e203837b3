#pragma once
// Host-exposed parameters. A host sees a plug-in's parameters as a flat list of values
// from 0 to 1. CAudioExtParam ("audio:ext-param") exposes one element of one group of a
// parameter record as such a value: host values become changes of the parameter, and
// every other change of that element goes back to the host as a host update. All
// conversions use the first converter of the parameter's information record.
// CAudioExtParamList ("audio:ext-param-list") collects them in markup order; the host
// wrapper binds the list at "plugin.ext-param-list", numbers its entries 0, 1, 2 ... as
// host indices (setHostBridge) and routes host parameter i to entry i.
//
// Attributes of "audio:ext-param" (read in init):
//   "param-collector"  path of the instance's CAudioParamCollector (required)
//   "ext-name"         the host's title of the parameter, 1 to 7 characters
//   "element-index"    the element exposed (0 when absent)
//   "group"            the group exposed (0 when absent)
//   "param-name"       the parameter's full name (the record of the empty name when
//                      absent)
//
// Only parameters of one value per element can be exposed: a host value is one value.
// An exposed parameter whose elements hold more values is treated as one without
// information record (the getters give 0.5 and empty texts, setNormValue only stores the
// normalised value), and the first time that is found one console line says so. The
// check is made where the record is read: init runs before the definitions bind.
//
// Threads: setNormValue runs on the host's audio thread (events at slice boundaries) and
// on its main thread; the getters on the main thread. Each takes the parameter lock
// (Audio/CAudioParamLock.h: the collector's spin lock briefly, the filter mutex for a
// parameter a filter links, then the parameter's recursive mutex), and the listeners'
// notifier mutex is taken inside it. The audio thread uses trySetNormValue, which takes
// all of that without waiting or not at all, so automation never waits for a change the
// main thread is making. onParamUpdate runs inside the
// lock of the change that caused it; the host update it queues is delivered to the host
// bridge when the outermost lock is released, outside every lock, on the releasing
// thread. The normalised value, the host index and the bridge may be read from any
// thread.

#include "Audio/CAudioParamLock.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CUpdateListener.h"

#include <atomic>
#include <cstdint>

namespace zek {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamInfo;
struct CAudioParamUpdate;

// What the host wrapper implements to receive host updates: the normalised value of the
// host parameter hostIndex is now normValue. Called on the thread that releases the
// outermost parameter lock, outside every lock.
class CAudioExtParamHostBridge : public CAudioParamDeferredListener
{
public:
    ~CAudioExtParamHostBridge() override = default;
    virtual void onHostUpdate(uint32_t hostIndex, double normValue) = 0;

private:
    void onDeferredUpdate(uint32_t index, double value) final { onHostUpdate(index, value); }
};

class CAudioExtParam : public CObject, public CUpdateListener
{
public:
    // The longest external name.
    static constexpr int32_t kMaxExtNameLength = 7;

    // The create function of "audio:ext-param" (common register function).
    static CObject* create();
    // Detaches from the collector.
    ~CAudioExtParam() override;

    // Runs CObject::init, resolves the collector, reads the attributes, finds (or
    // creates) the parameter record, listens to its changes and computes the first
    // normalised value (nothing goes to the host: no bridge is set yet). Fails, with a
    // frame naming this object, with the collector attribute's errors or with
    // "Externalized parameter name '%1' is too long" for an external name that is empty
    // or longer than 7 characters.
    [[nodiscard]] CErrorList* init() override;
    // Stops the updates, then CObject::uninit.
    void uninit() override;

    // The host's value: stored clamped to [0, 1] as the normalised value and applied
    // through the first converter as one change of the element (sender this object, plain
    // context). When the group holds fewer elements, the change starts at the group's end
    // and fills the elements before the exposed one with their default values. The
    // change does not come back to the host.
    void setNormValue(double value);
    // setNormValue for a thread that must not wait (host automation on the audio
    // thread): only when every lock the change takes can be had at once
    // (CAudioParam::tryLockChange). False, with nothing changed, when another thread
    // holds one of them: the caller tries again later.
    bool trySetNormValue(double value);
    // The element's default value, normalised; 0.5 without information record.
    double getNormValue();
    // The first converter's label; empty without information record.
    CString getLabel();
    // The text of a normalised value (clamped to [0, 1]) in the converter's short mode;
    // empty without information record.
    CString normToText(double value);
    // normToText of the stored normalised value.
    CString getText();
    // The normalised value of a text, not clamped; the default value's when the converter
    // cannot read the text; 0.5 without information record. *understood (when given)
    // tells whether the converter read the text.
    double textToNorm(const CString& text, bool* understood = nullptr);

    // The host wrapper numbers the entry and receives its updates from then on. Until
    // then no host update is queued, though the normalised value follows every change.
    void setHostBridge(CAudioExtParamHostBridge* bridge, uint32_t hostIndex) noexcept;

    int32_t group() const noexcept { return mGroup; }
    int32_t elementIndex() const noexcept { return mElementIndex; }
    const CString& extName() const noexcept { return mExtName; }
    CAudioParamCollector* collector() const noexcept { return mCollector; }
    CAudioParam* param() const noexcept { return mParam; }
    uint32_t hostIndex() const noexcept { return mHostIndex.load(std::memory_order_acquire); }
    CAudioExtParamHostBridge* hostBridge() const noexcept { return mHostBridge.load(std::memory_order_acquire); }
    double normValue() const noexcept { return mNormValue.load(std::memory_order_acquire); }

    // The normalised value taken again from the element's value, under the parameter
    // lock, and queued for the host (when a bridge is set) even where it did not change:
    // after a restore the host reads what the instance plays, also where it had set a
    // value between two of a stepped parameter's choices that the restore left as it was.
    void refreshFromParam();

    // A change of the parameter, inside its lock. A layout record always refreshes the
    // normalised value (and tells the host); any other change only when another sender
    // made it in this group over a range that holds the exposed element.
    virtual void onParamUpdate(const CAudioParamUpdate& update);

private:
    void update(const CUpdateRecord* record) override;
    // The parameter's record when one value makes an element; null otherwise (the first
    // time for another element size, with a console line). Under the parameter lock.
    const CAudioParamInfo* exposedInfo();
    // The exposed element's value by the stores' reading rule; 0.0 without layout.
    double exposedValue() const noexcept;
    // Default element e's value (the first default beyond the defaults; 0.0 without).
    double defaultValue(int32_t element) const noexcept;
    // Recomputes the normalised value and queues it for the host when a bridge is set.
    void refresh();
    // read(info, first converter) under the parameter lock; fallback without record
    // (or converter).
    template <class Result, class Read>
    Result readConverted(Result fallback, Read read);

    int32_t mGroup = 0;
    int32_t mElementIndex = 0;
    CString mExtName;
    CAudioParamCollector* mCollector = nullptr;
    CAudioParam* mParam = nullptr;
    std::atomic<uint32_t> mHostIndex{0};
    std::atomic<CAudioExtParamHostBridge*> mHostBridge{nullptr};
    std::atomic<double> mNormValue{0.0};
    std::atomic<bool> mElementSizeReported{false};
};

class CAudioExtParamList : public CObject
{
public:
    // The create function of "audio:ext-param-list" (common register function).
    static CObject* create();

    // Appends a host-exposed child to the entries; succeeds.
    CErrorList* onChildAdded(CObject* child) override;
    // Removes the child from the entries (the later ones move down), then
    // CObject::removeChild.
    void removeChild(CObject* child) override;

    int32_t count() const noexcept { return mEntries.count(); }
    // The entry at an index below count.
    CAudioExtParam* entry(int32_t index) const noexcept { return mEntries[index]; }

private:
    CArray<CAudioExtParam*> mEntries;  // the children, not owned here
};

} // namespace zek
