#pragma once
// CAudioInterfaceBase ("audio:interface-base"): the audio-side end of the audio
// interface of one plug-in instance: a parameter interface base
// (Other/CParamInterfaceBase.h) that also tells the editor's clients about the running
// instance (channel counts, channel groups, sample rate), carries their visualisation
// traffic to the instance's visualisation collector, names the export slots, and turns
// the clients' edit gestures and channel-label imports into calls on the host wrapper
// (CAudioInterfaceDataProvider). The messages are Audio/CAudioInterfaceMessages.h.
//
// Commands added to those of the parameter interface (each reads its whole payload
// first; a payload cut short fails and changes nothing):
//   "listen-viz"        files a viz listener under the client's id (an id held already:
//                       nothing). Slot -1: the collector's listener record of the name,
//                       whose addition is queued for the audio thread; another slot: a
//                       listener of that export slot and name
//   "unlisten-viz"      undoes exactly what the listener's "listen-viz" did and forgets
//                       it; an id not held: nothing
//   "request-viz-data"  "viz-data" to the client: the collector's records; the request
//                       rate goes unchanged to the collector, which keeps it
//   "request-export-slot-names", "request-internal-channel-count",
//   "request-group-count", "request-io-channel-counts", "request-sample-rate"
//                       the matching notification to the client
//   "import-channel-labels"  the provider imports the host's channel labels
// Without a provider the answers are 1 internal channel, 1 group, 1 input, 1 output,
// 0 sidechain channels and 44100.0 Hz, and labels and edit hooks do nothing.
//
// Sample-rate messages carry a sequence number that rises by one per message (the first
// is 1), counted and queued under the message mutex, so a client sees them in order
// and drops one older than what it holds.
//
// Attributes: those of the parameter interface base, and "viz-collector" (required):
// the object path of the instance's CAudioVizCollector.
//
// Threads and locks: the commands run as the parameter interface's (the sending
// client's thread, under the base connector's mutex and the message mutex); "listen-viz"
// and "unlisten-viz" take the undo mutex (mutex()) around the viz listener table, and
// inside it only the collector's spin locks and slot mutexes. The senders may be called
// on any thread: sendIoChannelCounts on the host's audio thread (the provider's reads,
// the pool, the connector's queue lock), sendSampleRate on the host's main thread (it
// takes the message mutex). setDataProvider on the main thread before processing
// starts; the provider is read atomically.

#include "Audio/CAudioVizCollector.h"
#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CUpdateListener.h"
#include "Other/CParamInterfaceBase.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zek {

class CAudioParam;
class CClassInfo;
class CErrorList;
class CObject;

// What the audio interface base asks of the instance's host wrapper. Counts and the
// sample rate are the current ones; the gestures start and end the host's edit of the
// host parameter that exposes (param, group, element), when there is one.
class CAudioInterfaceDataProvider : public CCheckedObject
{
public:
    virtual ~CAudioInterfaceDataProvider() = default;

    // Any thread (the audio thread for the channel counts): the wrapper reads them under
    // its state lock.
    virtual int32_t getInternalChannelCount() = 0;
    virtual int32_t getGroupCount() = 0;
    virtual int32_t getInputChannelCount() = 0;
    virtual int32_t getOutputChannelCount() = 0;
    virtual int32_t getSidechainChannelCount() = 0;
    virtual double getSampleRate() = 0;
    // The command's thread (the host's main thread), with the base's undo mutex held
    // and, for begin, the parameter's lock.
    virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    // The command's thread: the host's channel names into the input channel names
    // parameter, as one undo step of this base's history.
    virtual void importChannelLabels() = 0;
};

class CAudioInterfaceBase : public CParamInterfaceBase
{
public:
    // Client id of a message for every client.
    static constexpr int32_t kEveryClient = -1;
    // The "listen-viz" slot index of the instance's own visualisation.
    static constexpr int32_t kOwnVisualisation = -1;
    // The answers without a data provider.
    static constexpr int32_t kFallbackInternalChannels = 1;
    static constexpr int32_t kFallbackGroups = 1;
    static constexpr int32_t kFallbackInputs = 1;
    static constexpr int32_t kFallbackOutputs = 1;
    static constexpr int32_t kFallbackSidechains = 0;
    static constexpr double kFallbackSampleRate = 44100.0;

    // Sends the export slot names to every client when the collector says they changed.
    // Detaches itself when destroyed.
    class CExportSlotNameListener : public COwnedUpdateListener<CAudioInterfaceBase>
    {
    public:
        explicit CExportSlotNameListener(CAudioInterfaceBase* owner) noexcept : COwnedUpdateListener(owner) {}
        ~CExportSlotNameListener() override { setNotifier(nullptr); }
        void update(const CUpdateRecord* record) override;
    };

    // One client's viz listener as "listen-viz" filed it.
    struct CVizListener
    {
        CAudioInterfaceBase* owner = nullptr;
        int32_t slotIndex = kOwnVisualisation;
        CString name;  // export-slot listeners only
        CAudioVizCollector::CListener* localListener = nullptr;  // the collector's record, slot -1 only
        int32_t listenerId = 0;
    };
    using VizListenerMap = CMap<int32_t, CVizListener>;

    // The create and register functions of "audio:interface-base".
    static CObject* create();
    // The parameter interface base's events, then the nine commands above.
    static void registerClass(CClassInfo* classInfo);

    CAudioInterfaceBase();
    // Destroys the export slot name listener and the viz listener table; the collector
    // is not told (uninit did).
    ~CAudioInterfaceBase() override;

    // CParamInterfaceBase::init, then "viz-collector", then a new export slot name
    // listener on the collector's notifier. On an error (with the object model's
    // messages and a frame) the base is detached from its connector again, so that no
    // command runs on a half-made end.
    [[nodiscard]] CErrorList* init() override;
    // Detaches the export slot name listener, withdraws every viz listener from the
    // collector as "unlisten-viz" would (the records stay; once only), then
    // CParamInterfaceBase::uninit.
    void uninit() override;

    // Main thread, once the wrapper is initialised (null removes it).
    void setDataProvider(CAudioInterfaceDataProvider* provider) noexcept;
    CAudioInterfaceDataProvider* dataProvider() const noexcept { return mProvider.load(std::memory_order_acquire); }
    CAudioVizCollector* vizCollector() const noexcept { return mVizCollector; }

    // ---- senders: to one client, or to every client with kEveryClient ------------------------
    // Each builds its message (the pool), prints and drops a write error, and queues it.

    void sendClearClient();
    void sendStartViz(int32_t clientId);
    void sendStopViz(int32_t clientId);
    // The values asked from the provider at the time of sending.
    void sendInternalChannelCount(int32_t clientId);
    void sendGroupCount(int32_t clientId);
    // Any thread, the audio thread included.
    void sendIoChannelCounts(int32_t clientId);
    // Under the message mutex: the next sequence number and the provider's rate.
    void sendSampleRate(int32_t clientId);
    // The collector's export slot names (count 0 without export slots).
    void sendExportSlotNames(int32_t clientId);

    // The number of sample-rate messages sent so far (the last sequence number).
    int32_t sampleRateSequence();
    // Under the undo mutex: the viz listener of an id, copied; false when none.
    bool findVizListener(int32_t listenerId, CVizListener& out);

    // ---- edit hooks: the provider's gestures -------------------------------------------------

    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;

    // ---- command handlers (the message reader holds the command) -----------------------------

    [[nodiscard]] virtual CErrorList* onListenViz();
    [[nodiscard]] virtual CErrorList* onUnlistenViz();
    [[nodiscard]] virtual CErrorList* onRequestVizData();
    [[nodiscard]] virtual CErrorList* onRequestExportSlotNames();
    [[nodiscard]] virtual CErrorList* onRequestInternalChannelCount();
    [[nodiscard]] virtual CErrorList* onRequestGroupCount();
    [[nodiscard]] virtual CErrorList* onRequestIoChannelCounts();
    [[nodiscard]] virtual CErrorList* onRequestSampleRate();
    [[nodiscard]] virtual CErrorList* onImportChannelLabels();

private:
    // Under the undo mutex: withdraws a listener's registration from the collector.
    void withdrawVizListener(const CVizListener& listener);
    // Reads a request's client id and runs send with it.
    [[nodiscard]] CErrorList* answerRequest(void (CAudioInterfaceBase::*send)(int32_t));

    std::atomic<CAudioInterfaceDataProvider*> mProvider{nullptr};  // not owned
    CAudioVizCollector* mVizCollector = nullptr;                     // not owned
    VizListenerMap mVizListeners;                                    // under the undo mutex
    std::unique_ptr<CExportSlotNameListener> mExportSlotNameListener;
    int32_t mSampleRateSequence = 0;  // under the message mutex
    bool mVizWithdrawn = false;       // by uninit: a second uninit withdraws nothing again
};

} // namespace zek
