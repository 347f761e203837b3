#pragma once
// CProductChainRig: one plug-in instance's signal chain as the product defines it, run
// as the host wrapper runs it, for the chain's tests and its benchmark (header only;
// needs zek_audio; no test framework).
//
// The product's shared document (the compiled "SharedData.xml" that the program embeds
// in its own resource table, or the bytes the caller passes) is loaded into a shared
// tree of the rig's own, which stands as the shared object while the rig lives (the one
// before it comes back afterwards); the app-data defaults the tree reads (the program's
// embedded tube-model list) are entered beside it. The instance has an audio environment at the rig's
// sample rate, a parameter collector, buffer pools and a DCDAW context; from
// "shared::audio.modMain" and "shared::audio.modOutput" it instantiates
// "plugin.modMain", fed by the host's link (one channel per host channel, each in the
// parameter group given for it), and "plugin.modOutput" after it.
//
// process runs a host block on the wrapper's own block loop (Audio/CAudioBlockLoop.h:
// flush-to-zero, slices of at most 512 samples, the processing time advanced, no host
// events here); before the first slice the parameter changes queued since the last
// block reach the audio side; each slice copies the host input into pooled buffers on
// the link, runs the main process, and the output process writes the host output as it
// writes the host's (CModOutput::writeHostOutputs: a channel nothing reaches is zero).
//
// The graph reads its oversampling parameters through a hand-over's overrides, as the
// host wrapper's does; useOversamplingHandover adds the spare copy, so that a change is
// handed over as the host wrapper hands it over (Audio/COversamplingHandover.h);
// without it the chain changes in place.
//
// Parameters are named below "plugin.modMain." ("oversampling",
// "modBrevantis.em-gain"); setting one is a change made on the host's main thread
// (here: the caller's), which the next block applies.
//
// Threads: one thread for everything (it stands for both the main and the audio
// thread). Allocation: construction and parameter changes allocate; after warm-up a
// block allocates nothing of its own.

#include "Audio/AudioParamClassTable.h"
#include "Audio/CAudioBlockLoop.h"
#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/COversamplingHandover.h"
#include "Audio/Converters/AudioConverterClassTable.h"
#include "Audio/Filters/AudioFilterClassTable.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/ParamFilters/AudioParamFilterClassTable.h"
#include "Audio/Processes/AudioModuleClassTable.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CClassRegistry.h"
#include "Core/CEmbeddedResources.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CVariantMap.h"
#include "Other/CParamInterfaceClassTable.h"
#include "support/AudioGraphRig.h"
#include "support/EmbeddedDocuments.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

// The bytes of this program's embedded resource of that name, or nothing.
inline std::vector<uint8_t> programResource(const char* name)
{
    for (const CResourceTableEntry* entry = embeddedResourceTable(); entry && entry->data; ++entry) {
        if (std::strcmp(entry->name, name) != 0)
            continue;
        const uint8_t* d = entry->data;
        const uint32_t n = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
        return std::vector<uint8_t>(d + 4, d + 4 + n);
    }
    return {};
}

// The compiled shared document of this program's resource table under that name, or
// nothing. (A program whose start-up must not load the product's tree, a benchmark say,
// embeds it under another name.)
inline std::vector<uint8_t> productSharedDocument(const char* name = "SharedData.xml")
{
    return programResource(name);
}

// The resources the product's objects read besides the document, as this program embeds
// them: the tube-model list (the states of "koren-model" and the Koren registry's
// choices) and the factory bank (the master registry's programs).
inline const char* const kProductResources[] = {"AppDataLocal_koren-presets", "FactoryROM.cbf"};

// What the rig's instance holds besides the graph.
enum class CProductInstance
{
    kChainOnly,        // an audio environment and a parameter collector of its own
    kProductTemplate,  // "plugin" made from the product's instance template, as the
                       // wrapper makes it: registries, host parameters, the interface
                       // base; the collector is activated once the graph exists, so the
                       // registries bind and the master applies its first program
};

class CProductChainRig
{
public:
    static constexpr int32_t kMaxSlice = CAudioBlockLoop::kMaxSliceLength;

    // channelGroups: the parameter group of each host channel (their count is the
    // channel count, 1 to 16).
    explicit CProductChainRig(double sampleRate, std::vector<int32_t> channelGroups = {0},
                              const std::vector<uint8_t>& document = productSharedDocument(),
                              CProductInstance instance = CProductInstance::kChainOnly)
        : mGroups(std::move(channelGroups))
    {
        // Class by class: a program may have registered some of these tables already.
        for (const CClassTableEntry* table : {audioParamClassTable(), audioConverterClassTable(),
                                              audioParamFilterClassTable(), audioFilterClassTable(),
                                              audioModuleClassTable(), otherParamInterfaceClassTable()}) {
            for (const CClassTableEntry* entry = table; entry->create; ++entry) {
                const CClassTableEntry one[] = {*entry, {nullptr, nullptr, nullptr}};
                if (!CClassRegistry::find(CString(entry->tag)))
                    note(CClassRegistry::registerClassTable(one));
            }
        }
        if (document.empty()) {
            mError = "no compiled SharedData.xml in this program's resource table";
            return;
        }
        mPreviousShared = CObject::sharedObject();
        mShared = CObject::create();
        CObject::setSharedObject(mShared);
        mShared->initAsRoot(nullptr);
        mDocuments.embed(kDocumentName, document);
        for (const char* name : kProductResources) {
            const std::vector<uint8_t> bytes = programResource(name);
            if (!bytes.empty())
                mDocuments.embed(name, bytes);
        }
        if (!note(mShared->loadXMLData(CString(kDocumentName), true)))
            return;

        mInstance = CObject::create();
        mInstance->initAsRoot(nullptr);
        CObject* object = nullptr;
        if (instance == CProductInstance::kProductTemplate) {
            const CString tag = mShared->findObject(CString("shared::audio"))->getAttrString("plugin-tag");
            if (!note(mInstance->createChild(object, tag, CString("plugin"), true, nullptr, nullptr)))
                return;
            env = dynamic_cast<CAudioEnv*>(mInstance->findObject(CString("plugin.audio-env")));
            collector = dynamic_cast<CAudioParamCollector*>(mInstance->findObject(CString("plugin.param-collector")));
            if (!env || !collector) {
                mError = "the instance template holds no audio-env or param-collector";
                return;
            }
        } else {
            if (!note(mInstance->createChild(object, CString("audio:audio-env"), CString("env"), false, nullptr,
                                             nullptr)))
                return;
            env = dynamic_cast<CAudioEnv*>(object);
            CVariantMap early;
            early.get("env")->value.setFromString(CString("env"));
            if (!note(mInstance->createChild(object, CString("audio:param-collector"), CString("param-collector"),
                                             false, nullptr, &early)))
                return;
            collector = dynamic_cast<CAudioParamCollector*>(object);
        }
        env->sampleRate = sampleRate;
        env->active = 1;

        mDCDAW.reset(new CDCDAWContext());
        context.env = env;
        context.pools = &pools;
        context.collector = collector;
        context.dcdawContext = mDCDAW.get();
        auto* mainDef = dynamic_cast<CAudioProcessDefBase*>(mShared->findObject(CString("shared::audio.modMain")));
        auto* outputDef = dynamic_cast<CAudioProcessDefBase*>(mShared->findObject(CString("shared::audio.modOutput")));
        if (!mainDef || !outputDef) {
            mError = "shared::audio.modMain or shared::audio.modOutput is missing";
            return;
        }
        mMainDef = mainDef;
        mOutputDef = outputDef;
        // The graph reads its mode parameters through the hand-over's overrides, as the
        // host wrapper's does; without a spare copy it follows them in place.
        mHandover.addModeParams(param("oversampling"), param("host-oversampling-mode"), param("oversampling-bypass"));
        context.overrides = &mHandover.overrides(0);
        mGraph.overrides = context.overrides;
        if (!makeGraph(mGraph, context, 0))
            return;
        mHandover.attach(&mGraph, nullptr, 0, env);
        if (instance == CProductInstance::kProductTemplate)
            collector->activate();
    }

    ~CProductChainRig()
    {
        for (COversamplingHandover::CGraph* graph : copies()) {
            if (graph->main)
                graph->main->resetLinks();
            delete graph->main;
            if (graph->output)
                graph->output->resetLinks();
            delete graph->output;
        }
        for (auto& host : mHosts)
            host.reset();
        mDCDAW.reset();
        if (mInstance)
            CObject::destroy(mInstance);
        if (mShared) {
            CObject::setSharedObject(mPreviousShared);
            CObject::destroy(mShared);
        }
    }
    CProductChainRig(const CProductChainRig&) = delete;
    CProductChainRig& operator=(const CProductChainRig&) = delete;

    // The first failure of the set-up, "" when everything was made.
    const std::string& setUpError() const { return mError; }

    double sampleRate() const { return env->sampleRate; }
    int32_t channelCount() const { return int32_t(mGroups.size()); }
    // The latency the output process publishes for the host.
    int32_t latency() const { return env->latency; }
    CAudioProcess* mainProcess() const { return dynamic_cast<CAudioProcess*>(mGraph.main); }
    CAudioProcessBase* outputProcess() const { return mGraph.output; }

    // An object of the instance by its path ("plugin.param-registry"), or null.
    CObject* instanceObject(const std::string& path) const
    {
        return mInstance ? mInstance->findObject(CString(path.c_str())) : nullptr;
    }

    // The record of a parameter below "plugin.modMain.".
    CAudioParam* param(const std::string& name) const
    {
        return collector->getParam(CString(("plugin.modMain." + name).c_str()));
    }
    // Sets a group of a parameter to one value. False when the parameter has no
    // definition yet: those of processes that a composite makes in a block exist from the
    // first block on.
    bool setParam(const std::string& name, double value, int32_t group = 0) const
    {
        CAudioParam* p = param(name);
        if (!p->info())
            return false;
        p->setValue(group, nullptr, nullptr, value);
        return true;
    }
    // Sets a group of a parameter to these elements (one value each); false as setParam.
    bool setElements(const std::string& name, const std::vector<double>& values, int32_t group = 0) const
    {
        CAudioParam* p = param(name);
        if (!p->info())
            return false;
        CAudioParamChange change;
        change.group = group;
        change.elementCount = int32_t(values.size());
        change.resize = true;
        change.layout = p->info()->layout();
        change.values = values.data();
        p->applyChange(change, nullptr, CAudioParamChangeContext());
        return true;
    }

    // From the next block on, an oversampling change is handed over as the host wrapper
    // hands it over: spare copies of the graph (made here), each built in another chain
    // of the modes, the one in the new mode primed beside the one heard
    // (Audio/COversamplingHandover.h).
    void useOversamplingHandover()
    {
        COversamplingHandover::CGraph* spares[COversamplingHandover::kSpares];
        for (int32_t i = 0; i < COversamplingHandover::kSpares; ++i) {
            mSpareContexts[i] = context;
            mSpareContexts[i].overrides = &mHandover.overrides(i + 1);
            mSpareContexts[i].sharesParams = true;
            mSpareGraphs[i].overrides = mSpareContexts[i].overrides;
            if (!makeGraph(mSpareGraphs[i], mSpareContexts[i], i + 1))
                return;
            spares[i] = &mSpareGraphs[i];
        }
        mHandover.attach(&mGraph, spares, COversamplingHandover::kSpares, env);
        mHandover.setUp(env->sampleRate);
        // Each copy builds its chain on a tone, as the host wrapper's set-up does: the heard
        // one first and at 8X, since its parts register the names (the resamplers'
        // parameters) the spares' parts bind to.
        const COversamplingHandover::CModeValues& widest = COversamplingHandover::kModeChains[3];
        mHandover.force(mGraph, widest.mode, widest.hostMode, widest.bypass);
        const int32_t length = 256;
        std::vector<double> tone(static_cast<size_t>(length));
        for (int32_t i = 0; i < length; ++i)
            tone[size_t(i)] = 0.5 * std::sin(0.1 * double(i));
        std::vector<const double*> in(static_cast<size_t>(channelCount()), tone.data());
        for (COversamplingHandover::CGraph* graph : copies()) {
            for (auto& host : mHosts) {
                if (host && host->link == graph->input)
                    host->send(pools.pool(0), in.data(), 0, length);
            }
            graph->main->process();
            graph->output->prepareBlock();
            graph->output->releaseBlockBuffers();
            if (graph == &mGraph)
                mHandover.assignSpareChains();
        }
        for (COversamplingHandover::CGraph* graph : copies()) {
            graph->main->reset();
            graph->output->reset();
        }
    }

    const COversamplingHandover& handover() const { return mHandover; }

    // One host block of n samples: in[c] and out[c] for every channel c.
    void process(const double* const* in, double* const* out, int32_t n)
    {
        CBlock block(*this, in, out);
        block.run(*env, n);
    }

    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioBufferPoolTable pools;
    CAudioProcessContext context;

private:
    static constexpr const char* kDocumentName = "ProductChainRig/SharedData.xml";

    // Keeps the first error's text; true when there was none.
    bool note(CErrorList* error)
    {
        if (!error)
            return true;
        if (mError.empty())
            mError = CErrorList::toString(error).toUTF8().c_str();
        CErrorList::release(error);
        return false;
    }

    // The rig's steps of the block loop.
    class CBlock : public CAudioBlockLoop
    {
    public:
        CBlock(CProductChainRig& rig, const double* const* in, double* const* out)
            : mRig(rig), mIn(in), mOut(out)
        {
        }

    protected:
        void applyQueuedChanges(bool first, int32_t) override
        {
            if (!first)
                return;
            std::unique_ptr<CAudioParamChangeList> changes(mRig.collector->takeAudioChanges());
            if (changes)
                mRig.collector->applyAudioChanges(changes.get());
        }
        void processSlice(int32_t offset, int32_t length) override
        {
            mRig.mHandover.beforeSlice();
            for (auto& host : mRig.mHosts) {
                if (host && host->link == mRig.mGraph.input)
                    host->send(mRig.pools.pool(0), mIn, offset, length);
            }
            mRig.mHandover.primeSpare();
            mRig.mGraph.main->process();
            // The host's buffers as the output process takes them: untyped, one per channel.
            mRig.mGraph.terminal->writeHostOutputs(reinterpret_cast<void* const*>(mOut), length, offset);
        }

    private:
        CProductChainRig& mRig;
        const double* const* mIn;
        double* const* mOut;
    };

    // One copy of the graph under the product's names, its host link (slot) and output.
    bool makeGraph(COversamplingHandover::CGraph& graph, CAudioProcessContext& graphContext, int32_t slot)
    {
        if (!note(CAudioProcessDefBase::instantiate(mMainDef, graph.main, mMainName, &graphContext, 0, 0,
                                                    &pools.pool(0), false, false)) ||
            !note(CAudioProcessDefBase::instantiate(mOutputDef, graph.output, mOutputName, &graphContext, 0, 0,
                                                    &pools.pool(0), false, false)))
            return false;
        graph.terminal = dynamic_cast<CModOutput*>(graph.output);
        if (!graph.terminal) {
            mError = "shared::audio.modOutput is not an output process";
            return false;
        }
        graph.terminal->setHostFormat(channelCount(), true, false);
        mHosts[slot] = std::make_unique<CTestHostLink>(graph.main, channelCount(), env->sampleRate, mGroups.data());
        graph.input = mHosts[slot]->link;
        graph.main->addInput(graph.output, 0, 0);
        return true;
    }

    std::vector<int32_t> mGroups;
    std::string mError;
    CEmbeddedDocuments mDocuments;
    CObject* mPreviousShared = nullptr;
    CObject* mShared = nullptr;
    CObject* mInstance = nullptr;
    std::unique_ptr<CDCDAWContext> mDCDAW;
    const CString mMainName{"plugin.modMain"};
    const CString mOutputName{"plugin.modOutput"};
    CAudioProcessDefBase* mMainDef = nullptr;
    CAudioProcessDefBase* mOutputDef = nullptr;
    CAudioProcessContext mSpareContexts[COversamplingHandover::kSpares];
    COversamplingHandover mHandover;
    COversamplingHandover::CGraph mGraph;
    COversamplingHandover::CGraph mSpareGraphs[COversamplingHandover::kSpares];
    static_assert(COversamplingHandover::kSpares == 3, "copies() lists every spare");
    std::array<COversamplingHandover::CGraph*, COversamplingHandover::kCopies> copies() noexcept
    {
        return {&mGraph, &mSpareGraphs[0], &mSpareGraphs[1], &mSpareGraphs[2]};
    }
    std::unique_ptr<CTestHostLink> mHosts[COversamplingHandover::kCopies];
};

} // namespace zek::test
