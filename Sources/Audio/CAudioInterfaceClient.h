#pragma once
// CAudioInterfaceClient ("audio:interface-client"): the editor's end of the audio
// interface: a parameter interface client (Other/CParamInterfaceClient.h) that also knows
// the running instance's channel counts, channel groups and sample rate, names the
// channel groups, and carries the visualisation traffic between the instance's base
// (Audio/CAudioInterfaceBase.h) and the editor's visualisation exchange
// (CAudioInterfaceVizProcessor). The messages are Audio/CAudioInterfaceMessages.h.
//
// Notifications added to those of the parameter interface client:
//   "clear-client", "start-viz", "stop-viz"   the viz processor's call, when one is set
//   "viz-data", "export-slot-names"           the viz processor reads the payload, when
//                                             one is set (else it is left unread)
//   "update-internal-channel-count", "update-group-count", "update-io-channel-counts"
//                                             stored, then the event of the same name
//   "update-sample-rate"                      stored and the event raised unless its
//                                             sequence number is below the last one kept
// A message cut short stores nothing (the counts of "update-io-channel-counts" change
// together or not at all) and raises nothing. The events go without arguments through
// the tree's listener registry, to each listener on its own thread.
// "import-channel-labels" is an event an editor object raises on the client: it sends
// the command of that name, without payload, to the base.
//
// Until the base's answers arrive with a later tick the editor sees 2 internal
// channels, 2 groups, 2 inputs, 2 outputs, no sidechain and 44100.0 Hz.
//
// Group names. With the attribute "group-names-param" (a parameter's full name) the
// client mirrors that parameter through an embedded parameter listener; getGroupName
// gives element g of its group 0 as the parameter's converter writes it, read as the
// parameter's storage reads (the received element, else default element g, else default
// element 0), or the number g + 1 while the parameter has no description.
//
// Attributes: "client-connector" (required), "group-names-param".
//
// Threads: the UI thread for everything (the handlers run under the client connector's
// mutex and this end's message mutex); the counts, viz listeners and group names have no
// lock of their own.

#include "Audio/CAudioParamStorage.h"
#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Other/CParamInterfaceClient.h"

#include <cstdint>

namespace zek {

class CAudioParamInfo;
class CClassInfo;
class CErrorList;
class CInputStream;
class CObject;
struct CAudioParamChange;

// The editor's visualisation exchange as the client sees it. UI thread.
class CAudioInterfaceVizProcessor : public CCheckedObject
{
public:
    virtual ~CAudioInterfaceVizProcessor() = default;

    virtual void startViz() = 0;
    virtual void stopViz() = 0;
    virtual void clearClient() = 0;
    // The payload of "viz-data" / "export-slot-names", from the client's message reader
    // positioned after the name. An error comes back from the notification with a frame.
    [[nodiscard]] virtual CErrorList* processVizData(CInputStream& reader) = 0;
    [[nodiscard]] virtual CErrorList* processExportSlotNames(CInputStream& reader) = 0;
};

class CAudioInterfaceClient : public CParamInterfaceClient
{
public:
    // Values until the base's answers arrive.
    static constexpr int32_t kInitialChannels = 2;
    static constexpr int32_t kInitialGroups = 2;
    static constexpr int32_t kInitialSidechains = 0;
    static constexpr double kInitialSampleRate = 44100.0;
    // The "listen-viz" slot index of the instance's own visualisation.
    static constexpr int32_t kOwnVisualisation = -1;

    // Mirrors the group-names parameter into its owner's info and values.
    class CGroupNamesParamListener : public CParamInterfaceParamListener
    {
    public:
        explicit CGroupNamesParamListener(CAudioInterfaceClient* owner) noexcept : mOwner(owner) {}

        // A description replaces the held one (made when there is none); the flag 0
        // drops it and clears the values.
        [[nodiscard]] CErrorList* onUpdateParamInfo(CInputStream& stream) override;
        // Applied to the values when a description is held and the change has its layout.
        void onUpdateParam(const CAudioParamChange& change) override;

    private:
        CAudioInterfaceClient* mOwner;
    };

    // A viz listener as listenViz filed it.
    struct CVizListenerEntry
    {
        int32_t slotIndex = kOwnVisualisation;
        CString name;
    };
    using VizListenerMap = CMap<int32_t, CVizListenerEntry>;

    // The create and register functions of "audio:interface-client".
    static CObject* create();
    // The parameter interface client's events, then the ten above ("registry-data"
    // bound once more to the same handler).
    static void registerClass(CClassInfo* classInfo);

    CAudioInterfaceClient();
    // Frees the group names and the viz listener table; sends nothing.
    ~CAudioInterfaceClient() override;

    // CParamInterfaceClient::init; the initial values; "request-internal-channel-count",
    // "request-group-count", "request-io-channel-counts", "request-sample-rate"; then,
    // with "group-names-param", the group names listener on that parameter.
    [[nodiscard]] CErrorList* init() override;
    // "unlisten-viz" for every viz listener in ascending id order (the entries stay),
    // then CParamInterfaceClient::uninit.
    void uninit() override;

    // ---- the visualisation exchange ----------------------------------------------------------

    // Set by the exchange after its init, cleared (null) in its uninit. Not owned.
    void setVizProcessor(CAudioInterfaceVizProcessor* processor) { mVizProcessor = processor; }
    CAudioInterfaceVizProcessor* vizProcessor() const { return mVizProcessor; }
    // A new viz listener id ((client id << 16) + count + 1; 0 when none can be made, as for
    // the parameter interface's ids), the entry filed, then "listen-viz".
    int32_t listenViz(int32_t slotIndex, const CString& name);
    // For an id held: "unlisten-viz", then the entry goes. Other ids: nothing.
    void unlistenViz(int32_t id);
    const VizListenerMap& vizListeners() const { return mVizListeners; }
    // "request-viz-data" with this client's id and the exchange's request rate.
    void requestVizData(double rate);
    void requestExportSlotNames();

    // ---- what the editor reads -------------------------------------------------------------

    // The display name of channel group g (from 0).
    CString getGroupName(int32_t group) const;
    int32_t internalChannelCount() const { return mInternalChannelCount; }
    int32_t groupCount() const { return mGroupCount; }
    int32_t inputChannelCount() const { return mInputChannelCount; }
    int32_t outputChannelCount() const { return mOutputChannelCount; }
    int32_t sidechainChannelCount() const { return mSidechainChannelCount; }
    double sampleRate() const { return mSampleRate; }
    // The sequence number of the last sample-rate update taken (0 before the first).
    int32_t lastSampleRateSequence() const { return mLastSampleRateSequence; }
    // The group-names parameter's description (null without one) and values.
    const CAudioParamInfo* groupNamesInfo() const { return mGroupNamesInfo; }
    const CAudioParamStorage& groupNamesValues() const { return mGroupNamesValues; }

    // ---- the requests init sends, with this client's id ----------------------------------------

    void requestInternalChannelCount();
    void requestGroupCount();
    void requestIoChannelCounts();
    void requestSampleRate();

    // ---- notification handlers (the message reader holds the notification) -----------------

    [[nodiscard]] virtual CErrorList* onClearClient();
    [[nodiscard]] virtual CErrorList* onStartViz();
    [[nodiscard]] virtual CErrorList* onStopViz();
    [[nodiscard]] virtual CErrorList* onUpdateInternalChannelCount();
    [[nodiscard]] virtual CErrorList* onUpdateGroupCount();
    [[nodiscard]] virtual CErrorList* onUpdateIoChannelCounts();
    [[nodiscard]] virtual CErrorList* onUpdateSampleRate();
    [[nodiscard]] virtual CErrorList* onVizData();
    [[nodiscard]] virtual CErrorList* onExportSlotNames();
    // The editor's command.
    [[nodiscard]] virtual CErrorList* onImportChannelLabels();

protected:
    uint32_t mVizListenerCount = 0;

private:
    // Raises an event of this client without arguments; its error with a frame.
    [[nodiscard]] CErrorList* raise(const char* eventName);
    // A count notification (Message): read into field, then its event raised.
    template <class Message>
    [[nodiscard]] CErrorList* takeCount(int32_t& field);

    VizListenerMap mVizListeners;
    CAudioInterfaceVizProcessor* mVizProcessor = nullptr;  // not owned
    int32_t mInternalChannelCount = kInitialChannels;
    int32_t mGroupCount = kInitialGroups;
    int32_t mInputChannelCount = kInitialChannels;
    int32_t mOutputChannelCount = kInitialChannels;
    int32_t mSidechainChannelCount = kInitialSidechains;
    double mSampleRate = kInitialSampleRate;
    CAudioParamInfo* mGroupNamesInfo = nullptr;  // owned
    CAudioParamStorage mGroupNamesValues;
    CGroupNamesParamListener mGroupNamesListener;
};

} // namespace zek
