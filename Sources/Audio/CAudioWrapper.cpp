/*
 * Ties one plug-in instance to its host: init builds the object tree, reads the project's
 * attributes and instantiates a running graph plus spare copies, and finishInit then connects the
 * listeners and runs one start and stop before the instance counts as ready. Afterwards the host's
 * calls arrive as setters that write a parameter only when the value differs from the last one.
 * The active flag, sample rate and channel counts are shared under the audio environment's spin
 * lock. Until init succeeds, start, stop and setSampleRate return at once. Every init begins with
 * releaseInstance, so it can be repeated after a failure.
 */
#include "Audio/CAudioWrapper.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/Processes/CModLatencyUniformer.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CConsole.h"
#include "Core/CObject.h"
#include "Core/CSeedCounter.h"
#include "Core/CStaticInit.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/FaultLines.h"
#include "Core/Rounding.h"
#include "Core/StoredUIScale.h"
#include "Platform/Clock.h"
#include "Platform/FlushToZero.h"
#include "Platform/SpinLock.h"

#include <algorithm>
#include <cstdio>

namespace zek {

namespace {

// The settings items of the offline oversampling mode; their addresses are the keys
// the stores file their listeners under.
const CString kOversamplingLevelItem("oversampling-level");
const CString kForceAutoOversamplingItem("force-auto-oversampling");

// The highest rate of the latency tables in a definition tree; 0 when there is none.
int32_t highestLatencyTableRate(const CObject* definition)
{
    if (!definition)
        return 0;
    int32_t highest = 0;
    if (const auto* table = dynamic_cast<const CLatencyDef*>(definition)) {
        for (const CLatencyDef::Entry& entry : table->latencies())
            highest = std::max(highest, entry.sampleRate);
    }
    // The table may sit at any depth, so the search goes through all descendants and keeps the
    // maximum; a tree without a table stays at 0, which acceptsSampleRate reads as no limit.
    for (int i = 0; i < definition->childCount(); ++i)
        highest = std::max(highest, highestLatencyTableRate(definition->childAt(i)));
    return highest;
}

} // namespace

namespace {

// The routing records under "plugin.modMain.io-params.", in the order of
// CAudioWrapper::ERoutingRecord; mid-side pairs only with "use-mid-side", the sidechain
// pair only with "use-sidechain".
constexpr const char* kRoutingRecordNames[CAudioWrapper::kRoutingRecordCount] = {
    "io-params.in-channel-names", "io-params.group-names", "io-params.in-routing", "io-params.grouping",
    "io-params.out-routing",      "io-params.ms-pairs",    "io-params.sidechain",  "io-params.sidechain-mute",
};

// The host parameter map's key of an element of a group.
constexpr int32_t hostMapKey(int32_t group, int32_t element) noexcept
{
    // Element 2 of group 3 gives 515. Keys stay distinct as long as the group lies within 0 to
    // 255.
    return element * 256 + group;
}

} // namespace

// ---- listeners ------------------------------------------------------------------------------

void CAudioWrapper::CProgramChangeListener::update(const CUpdateRecord* record)
{
    // A program change the wrapper itself sent is dropped here, which keeps it from answering its
    // own update. A null record names no sender and is handled like a foreign one.
    CAudioWrapper* wrapper = owner();
    if (record && record->sender == static_cast<void*>(wrapper))
        return;
    if (wrapper->isReady())
        wrapper->onProgramChanged();
}

void CAudioWrapper::CWinSizeParamListener::update(const CUpdateRecord*)
{
    owner()->updateWindowSize();
}

// ---- construction and destruction -------------------------------------------------------

CAudioWrapper::CAudioWrapper()
{
    // Each instance's generator starts from its own state: the counter's next value,
    // then five steps whose output is dropped (four samples a step).
    mNoise.a = CSeedCounter::global().take();
    double discarded[20];
    fillDenormNoise(mNoise, discarded, 20);
    // A constructor has no error to return, so a failing hook is printed and released, and the
    // instance exists all the same.
    CErrorList::printAndRelease(initAudioWrapperHook());
}

CAudioWrapper::~CAudioWrapper()
{
    // Nothing may leave a destructor (the host would end): a step that throws is logged
    // and the next one runs.
    runLoggedStep("in the release of an instance, left unfinished", [this] { releaseInstance(); });
    uninitAudioWrapperHook();
    // Idle workers would otherwise outlive the last instance of a module being unloaded;
    // later work makes new ones.
    runLoggedStep("deleting the idle workers", [] { CWorkerThreadPool::deleteIdleList(); });
    // The processes were handed raw pointers to both objects through the contexts, so these go
    // after releaseInstance has deleted the graphs.
    mDCDAW.reset();
    mPools.reset();
}

void CAudioWrapper::releaseInstance()
{
    // A spare's slice begun in parts gives its buffers back to the pool first.
    mHandover.endSpareBlock();
    // Both flags fall first, so calls that test them do nothing while the objects are being taken
    // down.
    mConfigured = false;
    mReady = false;
    // The listeners are detached while their notifiers still exist: the registry and the parameter
    // collector belong to the tree destroyed below.
    mProgramChangeListener.setNotifier(nullptr);
    mLevelListener.setNotifier(nullptr);
    mForceListener.setNotifier(nullptr);
    mWinSizeListener.reset();
    // The sender first: its connection lives in the output process's port.
    for (COversamplingHandover::CGraph* graph : copies()) {
        // Main and output are tested separately because an instantiateGraph that failed halfway
        // leaves a copy with only one of them, or none.
        if (graph->main) {
            graph->main->resetLinks();
            delete graph->main;
        }
        if (graph->output) {
            graph->output->resetLinks();
            delete graph->output;
        }
        *graph = COversamplingHandover::CGraph{};
    }
    mHandover.attach(nullptr, nullptr, 0, nullptr);
    mWarmedInputs = -1;
    mWarmedOutputs = -1;
    // Its keys are parameter addresses, so it is emptied before the tree holding those parameters
    // goes.
    mHostParamMap.clear();
    // Destroying the root ends everything bindObjects and modMainParam found in it. The pointers
    // below owned nothing and are only set to null, which is what readUnderEnvLock and the setters
    // test for.
    CObject::destroy(mRoot);
    mRoot = nullptr;
    mProject = nullptr;
    mPlugin = nullptr;
    mHostParams = nullptr;
    mRegistry = nullptr;
    mEnv = nullptr;
    mInterfaceBase = nullptr;
    mParamCollector = nullptr;
    mVizCollector = nullptr;
    mCCTable = nullptr;
    mOversamplingModeParam = mOfflineParam = mLatencyChangeParam = mHostBpmParam = mHostRecParam = nullptr;
    mTrackNameParam = mBypassParam = mWindowSizeParam = nullptr;
    std::fill(std::begin(mRoutingParams), std::end(mRoutingParams), nullptr);
    // The context held copies of the same raw pointers, so it goes back to its empty state with
    // them.
    mContext = CAudioProcessContext{};
}

// ---- configuration ----------------------------------------------------------------------------

CErrorList* CAudioWrapper::init()
{
    const uint64_t start = platform::rawMonotonicNanoseconds();
    CApplication* application = CApplication::instance();
    if (!application)
        return ZEK_ERROR("@zekstr_CAudioWrapper_init_NoApp No application object created.");
    // A failed earlier attempt left its objects: they go before anything is built again.
    releaseInstance();
    if (CErrorList* error = application->initRootObject(mRoot, CString::emptyString()))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = configure())
        return ZEK_PASS_ON(error);
    // Set only after the whole of configure went through. After a failure the partly built objects
    // stay until the next init or the destructor releases them.
    mConfigured = true;

    const uint64_t now = platform::rawMonotonicNanoseconds();
    char line[96];
    // The first figure is how long this call took, the second the time since the process started.
    // The clock counts nanoseconds, so a difference of 1,500,000,000 prints as 1.5000.
    std::snprintf(line, sizeof line, "CAudioWrapper init time: %.4f s @ %.4f s", double(now - start) * 1e-9,
                  double(now - processStartTime()) * 1e-9);
    CConsole::printLine(line, true);
    return nullptr;
}

CErrorList* CAudioWrapper::configure()
{
    // The order of the steps matters: the project's attributes and bound objects feed the context,
    // the context feeds the graph, and the links, the latency limit and the handover need the
    // finished graph.
    CObject* audio = nullptr;
    if (CErrorList* error = mRoot->findObjectChecked(audio, CString("shared::audio")))
        return ZEK_PASS_ON(error);
    CObject* created = nullptr;
    // The child gets the name "plugin" whatever its tag is, and the paths in bindObjects start
    // from that name.
    if (CErrorList* error =
            mRoot->createChild(created, audio->getAttrString("plugin-tag"), CString("plugin"), true, nullptr, nullptr))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mRoot->findObjectChecked(mPlugin, CString("plugin")))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = readProject())
        return ZEK_PASS_ON(error);
    if (CErrorList* error = bindObjects())
        return ZEK_PASS_ON(error);

    mPools = std::make_unique<CAudioBufferPoolTable>();
    mPool = &mPools->pool(0);
    mDCDAW.reset(new CDCDAWContext());
    // The context must be complete before instantiateGraph, which copies it for each spare; a
    // member filled in later would reach the running copy's context alone.
    mContext.env = mEnv;
    mContext.pools = mPools.get();
    mContext.collector = mParamCollector;
    mContext.vizCollector = mVizCollector;
    mContext.dcdawContext = mDCDAW.get();

    // Comes before instantiateGraph because the oversampling mode parameter found here is passed
    // to the handover there.
    readHostInfoRecords();
    if (CErrorList* error = instantiateGraph())
        return ZEK_PASS_ON(error);
    readWindowSize();
    readRoutingRecords();
    mUseDenormNoise = mProject->getAttrBool("use-denorm");
    mRegistry->setRoutingInfoProvider(this);

    mHighestTableRate = highestLatencyTableRate(mGraph.main->definition());
    // Each copy gets its own entry link and its own connection from main to output. Main is the
    // sending side, which is why releaseInstance resets main's links before the output's.
    for (COversamplingHandover::CGraph* graph : copies()) {
        graph->input = graph->main->addPortLink(0, 0);
        graph->main->addInput(graph->output, 0, 0);
    }
    COversamplingHandover::CGraph* spares[COversamplingHandover::kSpares];
    for (int32_t i = 0; i < COversamplingHandover::kSpares; ++i)
        spares[i] = &mSpareGraphs[i];
    mHandover.attach(&mGraph, spares, COversamplingHandover::kSpares, mEnv);
    buildHostParamMap();
    {
        // A mono layout without sidechain stands until another is set; the dirty flag marks that
        // nothing has been prepared for it yet.
        platform::CSpinLockGuard guard(mEnv->lock);
        mInputChannels = 1;
        mOutputChannels = 1;
        mSidechainChannels = 0;
        mLayoutDirty = true;
    }
    // The listeners are attached before the settings are first read, so a change arriving in
    // between is still picked up.
    mLevelListener.setNotifier(&CAppDataGroup::global(), CAppData::nameKey(&kOversamplingLevelItem));
    mForceListener.setNotifier(&CAppDataLocal::global(), CAppData::nameKey(&kForceAutoOversamplingItem));
    readOversamplingSettings();
    applyOversamplingMode(false);
    return nullptr;
}

CErrorList* CAudioWrapper::readProject()
{
    if (CErrorList* error = mRoot->findObjectChecked(mProject, CString("shared::project")))
        return ZEK_PASS_ON(error);
    mProductName = mProject->getAttrString("app-name");
    mVendorName = mProject->getAttrString("app-vendor");
    if (mProductName.isEmpty())
        return ZEK_ERROR("@zekstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (mVendorName.isEmpty())
        return ZEK_ERROR("@zekstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");

    // The range check comes before anything is built from the count, so an attribute outside 1 to
    // kMaxInternalChannels ends init with an error.
    mInternalChannelCount = mProject->getAttrInt("plugin-intchannel-count");
    if (mInternalChannelCount < 1 || mInternalChannelCount > kMaxInternalChannels)
        return ZEK_ERROR("@zekstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' "
                         "attribute value.");
    mGroupCount = mProject->getAttrInt("plugin-group-count");
    if (mGroupCount < 1 || mGroupCount > kMaxGroups)
        return ZEK_ERROR("@zekstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute "
                         "value.");
    if (CErrorList* error = acquirePluginCode())
        return ZEK_PASS_ON(error);
    if (CErrorList* error = parseVersion())
        return ZEK_PASS_ON(error);

    const CString& tail = mProject->getAttrString("plugin-tail");
    // Three outcomes: an empty attribute means no tail and 0.0, a number such as "2.5" gives 2.5
    // seconds, and text that is not a number still means a tail, of kDefaultTailSeconds.
    mHasTail = !tail.isEmpty();
    mTail = 0.0;
    if (mHasTail) {
        bool ok = false;
        mTail = tail.toDouble(&ok);
        if (!ok)
            mTail = kDefaultTailSeconds;
    }
    return nullptr;
}

CErrorList* CAudioWrapper::acquirePluginCode()
{
    const CString& text = mProject->getAttrString("plugin-code");
    if (text.length() != 4)
        return ZEK_ERROR("@zekstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string "
                         "'%1'.",
                         text);
    // The first character ends up in the highest byte: "ABCD" becomes 0x41424344. The length test
    // above guarantees exactly four steps.
    uint32_t code = 0;
    for (int32_t i = 0; i < 4; ++i)
        code = (code << 8) + uint32_t(text.charAt(i));
    mPluginCode = code;
    return nullptr;
}

CErrorList* CAudioWrapper::parseVersion()
{
    const CString& text = mProject->getAttrString("app-version");
    CStringArray parts;
    text.split(parts, '.', false, true);
    bool valid = parts.count() == 2 || parts.count() == 3;
    for (int i = 0; i < 3; ++i) {
        int32_t value = 0;
        if (i < parts.count()) {
            bool ok = false;
            value = parts[i].toInt(-1, &ok);
            if (!ok || value < 0) {
                value = -1;
                valid = false;
            }
        }
        mVersion[i] = value;
    }
    if (!valid)
        return ZEK_ERROR("@zekstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version number in "
                         "string '%1'.",
                         text);
    return nullptr;
}

CErrorList* CAudioWrapper::bindObjects()
{
    // Each lookup fills a typed member and the first failure ends init, so the code after
    // configure uses these pointers without testing them.
    if (CErrorList* error = mRoot->findObjectChecked(mEnv, CString("plugin.audio-env")))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mRoot->findObjectChecked(mParamCollector, CString("plugin.param-collector")))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mRoot->findObjectChecked(mVizCollector, CString("plugin.viz-collector")))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mRoot->findObjectChecked(mInterfaceBase, CString("plugin.interface-base")))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mRoot->findObjectChecked(mHostParams, CString("plugin.ext-param-list")))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mRoot->findObjectChecked(mCCTable, CString("plugin.cctable")))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mRoot->findObjectChecked(mRegistry, CString("plugin.param-registry")))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CAudioParam* CAudioWrapper::modMainParam(const char* name)
{
    // Parameter names are qualified by the main process's instance name, so the same short name in
    // another process is a different parameter.
    return mParamCollector->getParam(mMainName + "." + name);
}

void CAudioWrapper::readHostInfoRecords()
{
    // The lookups are done once; setters such as setOffline and setHostRecording test the pointer
    // before they write.
    mOversamplingModeParam = modMainParam("host-oversampling-mode");
    mOfflineParam = modMainParam("host-offline");
    mLatencyChangeParam = modMainParam("host-latency-change");
    mTrackNameParam = modMainParam("host-track-name");
    mBypassParam = modMainParam("bypass-enable");

    mRealtimeOversamplingMode = mProject->getAttrInt("auto-oversampling-rtmode");
    mVizAlwaysActive = mProject->getAttrBool("is-viz-always-active");
    mSymmetricIO = mProject->getAttrBool("is-symmetric-io");
    mUseHostTempo = mProject->getAttrBool("use-host-bpm");
    if (mUseHostTempo) {
        // No real tempo equals -1, so the first one the host gives always counts as a change.
        mLastHostTempo = -1.0;
        mHostBpmParam = modMainParam("host-bpm");
    }
    mUseHostRecording = mProject->getAttrBool("use-host-recording");
    if (mUseHostRecording) {
        mLastRecording = false;
        mHostRecParam = modMainParam("host-rec");
    }
}

CErrorList* CAudioWrapper::instantiateGraph()
{
    CAudioProcessDefBase* mainDef = nullptr;
    if (CErrorList* error = mRoot->findObjectChecked(mainDef, CString("shared::audio.modMain")))
        return ZEK_PASS_ON(error);
    CAudioProcessDefBase* outputDef = nullptr;
    if (CErrorList* error = mRoot->findObjectChecked(outputDef, CString("shared::audio.modOutput")))
        return ZEK_PASS_ON(error);
    // The copies under the same names, so bound to the same parameters, except the mode's
    // (COversamplingHandover); the spares bind to what the first made.
    mHandover.addModeParams(modMainParam("oversampling"), mOversamplingModeParam, modMainParam("oversampling-bypass"));
    // Override set 0 belongs to the running copy, sets 1 and up to the spares. It is assigned
    // before the copying below, and each spare then replaces it with its own.
    mContext.overrides = &mHandover.overrides(0);
    for (int32_t i = 0; i < COversamplingHandover::kSpares; ++i) {
        mSpareContexts[i] = mContext;
        mSpareContexts[i].overrides = &mHandover.overrides(i + 1);
        mSpareContexts[i].sharesParams = true;
        mSpareGraphs[i].overrides = mSpareContexts[i].overrides;
    }
    mGraph.overrides = mContext.overrides;
    for (COversamplingHandover::CGraph* graph : copies()) {
        // The spare's position in mSpareGraphs picks its context: the second spare is at distance
        // 1 and uses mSpareContexts[1].
        CAudioProcessContext* context = graph == &mGraph ? &mContext : &mSpareContexts[graph - mSpareGraphs];
        if (CErrorList* error =
                CAudioProcessDefBase::instantiate(mainDef, graph->main, mMainName, context, 0, 0, mPool, false, false))
            return ZEK_PASS_ON(error);
        if (CErrorList* error = CAudioProcessDefBase::instantiate(outputDef, graph->output, mOutputName, context, 0,
                                                                  0, mPool, false, false))
            return ZEK_PASS_ON(error);
        // The same object under its concrete type, not a second one: releaseInstance deletes it
        // through output.
        graph->terminal = dynamic_cast<CModOutput*>(graph->output);
        if (!graph->terminal)
            return ZEK_ERROR("@zekstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                             "'shared::audio.modOutput' is not of required 'CModOutput' type.");
    }
    return nullptr;
}

void CAudioWrapper::readWindowSize()
{
    mWindowSizeParam = modMainParam("main-window-size");
    mMinWindowWidth = mProject->getAttrInt("min-window-width");
    mMinWindowHeight = mProject->getAttrInt("min-window-height");
    // The size is computed even for a plug-in that cannot be resized, since updateWindowSize
    // returns early in that case and would leave it unset.
    computeWindowSize();
    mUseWindowResizing = mProject->getAttrBool("use-window-resizing");
    if (mUseWindowResizing) {
        updateWindowSize();
        mWinSizeListener.reset(new CWinSizeParamListener(this));
        // The listener is filed under the parameter's address, so it hears of changes to the
        // window size parameter and not to others of the collector.
        mWinSizeListener->setNotifier(mParamCollector, int64_t(reinterpret_cast<intptr_t>(mWindowSizeParam)));
    }
}

void CAudioWrapper::readRoutingRecords()
{
    mUseSidechain = mProject->getAttrBool("use-sidechain");
    if (mUseSidechain) {
        mRoutingParams[kRoutingSidechain] = modMainParam(kRoutingRecordNames[kRoutingSidechain]);
        mRoutingParams[kRoutingSidechainMute] = modMainParam(kRoutingRecordNames[kRoutingSidechainMute]);
    }
    mUseRouting = mProject->getAttrBool("use-routing");
    // Mid-side depends on routing: a project that sets only "use-mid-side" gets neither.
    mUseMidSide = mUseRouting && mProject->getAttrBool("use-mid-side");
    if (mUseRouting) {
        // The loop counts through the enumerators, so those from kRoutingChannelNames to
        // kRoutingOutput must stay consecutive and match kRoutingRecordNames. Records that are not
        // used keep the null set by releaseInstance.
        for (int i = kRoutingChannelNames; i <= kRoutingOutput; ++i)
            mRoutingParams[i] = modMainParam(kRoutingRecordNames[i]);
        if (mUseMidSide)
            mRoutingParams[kRoutingMidSidePairs] = modMainParam(kRoutingRecordNames[kRoutingMidSidePairs]);
    }
}

void CAudioWrapper::buildHostParamMap()
{
    for (int32_t i = 0; i < mHostParams->count(); ++i) {
        CAudioExtParam* entry = mHostParams->entry(i);
        // The bridge gets its index even for an entry without a parameter; such an entry just
        // cannot be found from the parameter side. If two entries share parameter, group and
        // element, the later index replaces the earlier one.
        entry->setHostBridge(this, uint32_t(i));
        if (CAudioParam* param = entry->param())
            mHostParamMap.findOrInsert(param)->value.findOrInsert(hostMapKey(entry->group(), entry->elementIndex()))
                ->value = i;
    }
}

int32_t CAudioWrapper::findHostIndex(CAudioParam* param, int32_t group, int32_t element) const
{
    const auto* entries = mHostParamMap.find(param);
    // A parameter the host does not know and an element of a known one that is not listed both
    // give -1, which the edit calls take as nothing to report.
    if (!entries)
        return -1;
    const auto* index = entries->value.find(hostMapKey(group, element));
    return index ? index->value : -1;
}

void CAudioWrapper::finishInit()
{
    mInterfaceBase->setDataProvider(this);
    mProgramChangeListener.setNotifier(mRegistry, 0);
    mParamCollector->activate();
    // One full cycle runs before mReady is set, so program changes, edits and window resizes that
    // it causes are not passed on to the host. It ends with the environment inactive.
    start();
    stop();
    mReady = true;
}

// ---- data provider ------------------------------------------------------------------------

template <class T>
T CAudioWrapper::readUnderEnvLock(const T& field, T withoutEnv)
{
    // Before init, and after releaseInstance, there is no environment and so no lock to take. The
    // field comes in by reference, so it is read inside the guard and not at the call.
    if (!mEnv)
        return withoutEnv;
    platform::CSpinLockGuard guard(mEnv->lock);
    return field;
}

int32_t CAudioWrapper::getInputChannelCount()
{
    return readUnderEnvLock(mInputChannels, 0);
}

int32_t CAudioWrapper::getOutputChannelCount()
{
    return readUnderEnvLock(mOutputChannels, 0);
}

int32_t CAudioWrapper::getSidechainChannelCount()
{
    return readUnderEnvLock(mSidechainChannels, 0);
}

double CAudioWrapper::getSampleRate()
{
    // mEnv is tested here as well because the argument already refers to a member of it.
    return mEnv ? readUnderEnvLock(mEnv->sampleRate, 0.0) : CAudioEnv::kDefaultSampleRate;
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    beginHostEdit(param, group, element);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    endHostEdit(param, group, element);
}

void CAudioWrapper::beginHostEdit(CAudioParam* param, int32_t group, int32_t element)
{
    const int32_t hostIndex = findHostIndex(param, group, element);
    if (hostIndex >= 0 && mReady)
        beginEdit(hostIndex);
}

void CAudioWrapper::endHostEdit(CAudioParam* param, int32_t group, int32_t element)
{
    const int32_t hostIndex = findHostIndex(param, group, element);
    if (hostIndex >= 0 && mReady)
        endEdit(hostIndex);
}

void CAudioWrapper::beginEdit(int32_t)
{
}

void CAudioWrapper::endEdit(int32_t)
{
}

double CAudioWrapper::reportParamChange(int32_t, double normValue)
{
    return normValue;
}

void CAudioWrapper::onHostUpdate(uint32_t hostIndex, double normValue)
{
    if (hostIndex == kAnnouncementIndex) {
        // Cleared before announcing, so a change that arrives during announceChanges queues
        // another round and is not lost.
        mAnnouncementQueued.store(false, std::memory_order_release);
        announceChanges();
        return;
    }
    reportParamChange(int32_t(hostIndex), normValue);
}

void CAudioWrapper::queueAnnouncement()
{
    // The exchange lets only the first call through until onHostUpdate clears the flag, so several
    // changes in a row share one queued announcement. Without a collector the flag is left alone.
    if (!mParamCollector || mAnnouncementQueued.exchange(true, std::memory_order_acq_rel))
        return;
    mParamCollector->queueUpdate(this, kAnnouncementIndex, 0.0);
}

void CAudioWrapper::announceChanges()
{
}

void CAudioWrapper::onProgramChanged()
{
}

// ---- start and stop -------------------------------------------------------------------------

bool CAudioWrapper::isActive()
{
    return mEnv && readUnderEnvLock(mEnv->active, uint8_t(0)) != 0;
}

void CAudioWrapper::start()
{
    CConsole::printDeferredLines();
    if (!mConfigured)
        return;
    platform::CFlushToZeroGuard denormals;
    {
        // Test and set happen under one guard, so of two start calls only the first goes on to
        // send messages and prime; the second returns.
        platform::CSpinLockGuard guard(mEnv->lock);
        if (mEnv->active)
            return;
        mEnv->active = 1;
    }
    mInterfaceBase->sendStartViz(-1);
    // The client is cleared at start for an ordinary plug-in. One whose visualisation is always
    // active is cleared in stop instead.
    if (!mVizAlwaysActive)
        mInterfaceBase->sendClearClient();
    prime();
    // Set after prime with release order, so a thread that loads the flag with acquire order also
    // sees what prime wrote.
    mSignalStartPending.store(true, std::memory_order_release);
}

void CAudioWrapper::stop()
{
    CConsole::printDeferredLines();
    if (!mConfigured)
        return;
    platform::CFlushToZeroGuard denormals;
    {
        platform::CSpinLockGuard guard(mEnv->lock);
        if (!mEnv->active)
            return;
        mEnv->active = 0;
    }
    // A start signal nobody has taken yet is withdrawn, so it does not survive into the stopped
    // state.
    mSignalStartPending.store(false, std::memory_order_release);
    prime();
    // Spares are reset along with the running copy, so a later handover does not bring back signal
    // from before the stop.
    for (COversamplingHandover::CGraph* graph : copies()) {
        graph->main->reset();
        graph->output->reset();
    }
    if (!mVizAlwaysActive)
        mInterfaceBase->sendStopViz(-1);
    mVizCollector->reset();
    if (mVizAlwaysActive)
        mInterfaceBase->sendClearClient();
}

// ---- host information -------------------------------------------------------------------------

void CAudioWrapper::setSampleRate(double rate)
{
    if (!mConfigured)
        return;
    {
        platform::CSpinLockGuard guard(mEnv->lock);
        // The comparison is exact and leaves the layout alone for a repeated rate. A new rate and
        // the dirty flag are written under the same guard, so nobody sees one without the other.
        if (rate == mEnv->sampleRate)
            return;
        mEnv->sampleRate = rate;
        mLayoutDirty = true;
    }
    mInterfaceBase->sendSampleRate(-1);
}

bool CAudioWrapper::acceptsSampleRate(double rate) const noexcept
{
    // With a highest table rate of 96000, a host rate of 96000.4 rounds to 96000 and is accepted,
    // while 192000 is refused.
    return mHighestTableRate == 0 || roundToInt32(rate) <= mHighestTableRate;
}

void CAudioWrapper::setOffline(bool offline)
{
    // Read before the early return, so the stored settings are refreshed even when the offline
    // state stays the same.
    readOversamplingSettings();
    if (offline == mOffline.load(std::memory_order_acquire))
        return;
    mOffline.store(offline, std::memory_order_release);
    if (mOfflineParam)
        mOfflineParam->setValue(0, this, nullptr, offline ? 1.0 : 0.0);
    applyOversamplingMode(offline);
}

void CAudioWrapper::setOfflineForBlock(bool offline)
{
    if (offline == mOffline.load(std::memory_order_acquire))
        return;
    // Both parameters must be lockable at once without waiting. If either is busy, the call
    // returns with mOffline unchanged, so the next call sees the difference again and retries. The
    // settings are not read here; the last loaded ones apply.
    CAudioParamTryLocks locks(mParamCollector);
    if ((mOfflineParam && !mOfflineParam->tryLockChange(locks)) ||
        (mOversamplingModeParam && !mOversamplingModeParam->tryLockChange(locks)))
        return;
    mOffline.store(offline, std::memory_order_release);
    if (mOfflineParam)
        mOfflineParam->setValue(0, this, nullptr, offline ? 1.0 : 0.0);
    applyOversamplingMode(offline);
    locks.release();
}

void CAudioWrapper::readOversamplingSettings()
{
    bool ok = false;
    const int32_t level = CAppData::readString(CAppDataGroup::global(), kOversamplingLevelItem, CString("1")).toInt(1, &ok);
    // Text that is not a number counts as level 1. Both results go into atomics, so
    // applyOversamplingMode can use them without touching the stores.
    mOversamplingLevelSetting.store(ok ? level : 1, std::memory_order_release);
    mForceAutoOversampling.store(
        CAppData::readString(CAppDataLocal::global(), kForceAutoOversamplingItem, CString("0")).toBool(false),
        std::memory_order_release);
}

void CAudioWrapper::COversamplingSettingListener::update(const CUpdateRecord*)
{
    // Only the remembered settings change here; the mode parameter follows the next time
    // applyOversamplingMode runs.
    owner()->readOversamplingSettings();
}

void CAudioWrapper::applyOversamplingMode(bool offline)
{
    // In real time the project's attribute decides, moved down by one: an attribute of 1 gives
    // mode 0, and 0 gives -1.
    int32_t mode = mRealtimeOversamplingMode - 1;
    if (offline) {
        static constexpr int32_t kMaxLevel = 3;
        static constexpr double kRaiseBelowRate = 72000.0;
        static constexpr double kLowerFromRate = 144000.0;
        int32_t level = mOversamplingLevelSetting.load(std::memory_order_acquire);
        const double rate = getSampleRate();
        // The level counts relative to the host rate. Level 1 becomes 2 at 48000, stays 1 at 96000
        // and becomes 0 at 192000; level 3 at 44100 would be 4 and is clamped to 3.
        if (rate < kRaiseBelowRate)
            ++level;
        else if (rate >= kLowerFromRate)
            --level;
        level = std::clamp(level, 0, kMaxLevel);
        const bool forced = mForceAutoOversampling.load(std::memory_order_acquire);
        // The sign carries the forced setting: level 2 is sent as -2 when forced and as 2
        // otherwise, while level 0 looks the same in both cases.
        mode = forced ? -level : level;
    }
    if (mode == mOversamplingModeSent)
        return;
    mOversamplingModeSent = mode;
    if (mOversamplingModeParam)
        mOversamplingModeParam->setValue(0, this, nullptr, double(mode));
}

void CAudioWrapper::setHostTempo(double tempo)
{
    if (!mUseHostTempo || tempo == mLastHostTempo)
        return;
    mLastHostTempo = tempo;
    if (mHostBpmParam)
        mHostBpmParam->setValue(0, this, nullptr, tempo);
}

void CAudioWrapper::setHostRecording(bool recording)
{
    if (!mUseHostRecording || recording == mLastRecording)
        return;
    mLastRecording = recording;
    if (mHostRecParam)
        mHostRecParam->setValue(0, this, nullptr, recording ? 1.0 : 0.0);
}

void CAudioWrapper::onLatencyChanged()
{
    // Clearing the reported flag arms acknowledgeLatency again. The pending flag is set before the
    // attempt, so a write that finds the parameter busy is still owed afterwards.
    mLatencyReported.store(false);
    mLatencyChangePending = true;
    writePendingLatencyChange();
}

void CAudioWrapper::writePendingLatencyChange()
{
    if (!mLatencyChangePending)
        return;
    if (mLatencyChangeParam) {
        CAudioParamTryLocks locks(mParamCollector);
        // A busy parameter leaves mLatencyChangePending set, and a later call tries again instead
        // of waiting here.
        if (!mLatencyChangeParam->tryLockChange(locks))
            return;
        mLatencyChangeParam->setValue(0, this, nullptr, 1.0);
    }
    mLatencyChangePending = false;
}

void CAudioWrapper::acknowledgeLatency()
{
    CConsole::printDeferredLines();
    // The exchange makes only the first acknowledgement after a change write the parameter back to
    // 0; repeated ones return.
    if (mLatencyReported.exchange(true))
        return;
    if (mLatencyChangeParam)
        mLatencyChangeParam->setValue(0, this, nullptr, 0.0);
}

void CAudioWrapper::setHostTrackName(const CString& name)
{
    if (!mTrackNameParam)
        return;
    // Held over the check, the comparison and the write, so the name cannot change in between;
    // setStringValue is given the lock already held. An equal name causes no write and so no
    // update to listeners.
    CAudioParamLock lock(mTrackNameParam, nullptr);
    const CAudioParamStorage& values = mTrackNameParam->values();
    if (!values.isLayoutValid() || values.layout().dataType != kAudioParamDataString)
        return;
    if (values.stringValue(0, 0) != name)
        mTrackNameParam->setStringValue(0, 0, name, this, &lock, CAudioParamChangeContext{});
}

// ---- window size ------------------------------------------------------------------------------

bool CAudioWrapper::hasWindowSizeValues() const
{
    if (!mWindowSizeParam || !mWindowSizeParam->info())
        return false;
    // The layout is checked before its values are read, because scaledWindowSize and setWindowSize
    // treat group 0 as two single floats, width then height.
    const CAudioParamStorage& values = mWindowSizeParam->values();
    return values.isLayoutValid() && values.layout().dataType == kAudioParamDataFloat &&
           values.layout().elementSize == 1;
}

void CAudioWrapper::scaledWindowSize(double scale, int32_t& width, int32_t& height)
{
    if (hasWindowSizeValues()) {
        const CAudioParamStorage& values = mWindowSizeParam->values();
        // The parameter holds the unscaled size: 800 by 600 at scale 1.5 gives 1200 by 900.
        width = roundToInt32(values.value(0, 0) * scale);
        height = roundToInt32(values.value(0, 1) * scale);
    } else {
        width = kDefaultWindowWidth;
        height = kDefaultWindowHeight;
    }
    // The minimum counts only when both sides are at least 1, and it is scaled too: a minimum
    // width of 1000 at 1.5 lifts 1200 to 1500.
    if (mMinWindowWidth >= 1 && mMinWindowHeight >= 1) {
        width = std::max(width, roundToInt32(mMinWindowWidth * scale));
        height = std::max(height, roundToInt32(mMinWindowHeight * scale));
    }
}

void CAudioWrapper::computeWindowSize()
{
    // The scale is kept, and updateWindowSize, getMinWindowSize and setWindowSize work with this
    // same value, so sizes convert alike in both directions.
    mUIScale = getStoredUIScale(CAppDataLocal::global());
    CAudioParamLock lock(mWindowSizeParam, nullptr);
    scaledWindowSize(mUIScale, mWindowWidth, mWindowHeight);
}

bool CAudioWrapper::updateWindowSize()
{
    if (!mUseWindowResizing)
        return false;
    CAudioParamLock lock(mWindowSizeParam, nullptr);
    if (!hasWindowSizeValues())
        return false;
    int32_t width = 0;
    int32_t height = 0;
    scaledWindowSize(mUIScale, width, height);
    if (width == mWindowWidth && height == mWindowHeight)
        return true;
    // Stored before the host is asked, so an update that arrives during the request finds the size
    // equal and returns without asking again.
    mWindowWidth = width;
    mWindowHeight = height;
    return mReady ? requestWindowResize(width, height) : true;
}

bool CAudioWrapper::getMinWindowSize(int32_t& width, int32_t& height)
{
    if (mMinWindowWidth < 1 || mMinWindowHeight < 1)
        return false;
    width = roundToInt32(mMinWindowWidth * mUIScale);
    height = roundToInt32(mMinWindowHeight * mUIScale);
    return true;
}

void CAudioWrapper::setWindowSize(int32_t width, int32_t height)
{
    if (!mUseWindowResizing)
        return;
    CAudioParamLock lock(mWindowSizeParam, nullptr);
    if (!hasWindowSizeValues())
        return;
    // The inverse of scaledWindowSize: 1200 at scale 1.5 is stored as 800, and 1000 as 667 after
    // rounding.
    const double values[2] = {roundHalfAway(width / mUIScale), roundHalfAway(height / mUIScale)};
    CAudioParamChange change;
    change.group = 0;
    change.elementStart = 0;
    // Width and height go in a single change under one lock. The change only points to the local
    // array, which has to live until applyChange returns.
    change.elementCount = 2;
    change.sender = this;
    change.layout = mWindowSizeParam->values().layout();
    change.values = values;
    mWindowSizeParam->applyChange(change, &lock, CAudioParamChangeContext{});
}

bool CAudioWrapper::requestWindowResize(int32_t, int32_t)
{
    // No resize takes place here, and updateWindowSize passes this false on to its caller.
    return false;
}

} // namespace zek
