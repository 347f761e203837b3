#pragma once
// Composite processes built from markup, for the composite's tests and the graph
// benchmark (header only; needs zek_audio and zek_markupc_lib, no GoogleTest):
//  - CChainLeaf ("test:chain-leaf"): a leaf that sends kChannels channels at kRate, each
//    its input channel of the same number times "test-gain" (1 when absent), delayed by
//    "test-delay" samples of its own (0 when absent); it counts the blocks it ran and
//    the live ones;
//  - the link-state definition, which has no tag of its own, under
//    "test:process-link-state" (nodes are the module library's "audio:modNode");
//  - CMarkupDocuments: XML compiled by the markup compiler and embedded in the resource
//    map, to be loaded with CObject::loadXMLData;
//  - CCompositeRig: one instance in miniature (its own shared tree with a "real"
//    converter, an environment, a parameter collector, buffer pools) running a composite
//    made from markup as "plugin.modMain": the host's link into it and a sink leaf
//    ("plugin.modOutput", recording when asked) after it.
// The caller registers the class tables (see CCompositeRig) once per process.

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "support/AudioGraphRig.h"
#include "support/EmbeddedDocuments.h"
#include "tools/markupc/MarkupCompiler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

class CChainLeaf : public CTestLeaf
{
public:
    static constexpr int32_t kChannels = 2;
    static constexpr double kRate = 48000.0;

    CChainLeaf() { ++live; }
    ~CChainLeaf() override { --live; }

    CErrorList* init() override
    {
        gain = definition()->getAttrDouble("test-gain", 1.0);
        std::vector<Output> outputs;
        for (int32_t c = 0; c < kChannels; ++c)
            outputs.push_back({c, 0, 0});
        setOutputs(outputs, kRate);
        setOwnDelay(definition()->getAttrInt("test-delay"));
        return nullptr;
    }
    void process() override
    {
        ++blocks;
        CTestLeaf::process();
    }

    int32_t blocks = 0;
    static inline int32_t live = 0;
};

class CChainLeafDef : public CAudioProcessDefBase
{
public:
    static CObject* create() { return new CChainLeafDef(); }
    CAudioProcessBase* createProcess() override { return new CChainLeaf(); }
};

inline const CClassTableEntry* compositeRigClassTable()
{
    static const CClassTableEntry table[] = {
        {"test:chain-leaf", CChainLeafDef::create, CObject::registerClass},
        {"test:process-link-state", CAudioProcessLinkStateDef::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

// Markup documents compiled by the markup compiler, embedded while this lives.
class CMarkupDocuments : public CEmbeddedDocuments
{
public:
    // Compiles the XML and loads it below holder (the document's root element stands for
    // it; the objects below it run their passes). A compiler error comes back as an
    // error list of its own.
    [[nodiscard]] CErrorList* load(CObject* holder, const std::string& xml)
    {
        markupc::MarkupCompileResult result = markupc::compileMarkup(xml);
        if (!result.ok())
            return ZEK_ERROR("Markup error: %1", CString(result.error.c_str()));
        const std::string name = "Composite" + std::to_string(count()) + ".xml";
        embed(name, result.bytes);
        return holder->loadXMLData(name.c_str(), false);
    }
};

class CCompositeRig
{
public:
    static constexpr int32_t kChannels = CChainLeaf::kChannels;
    static constexpr int32_t kMaxBlock = 4096;
    // The block length of a leaf that has no inputs (a source).
    static constexpr int32_t kSourceBlock = 512;
    // The host input repeats with this period (see input).
    static constexpr int32_t kInputPeriod = 23;

    // Needs the class tables of the parameter model (Audio/AudioParamClassTable.h), the
    // converters, the parameter filters and compositeRigClassTable registered. The
    // shared tree holds the converter "real"; the parameters of the markup use it.
    CCompositeRig()
    {
        mShared = makeRoot();
        mError = mDocuments.load(mShared, R"(<shared><audio:cvt-real name="real"/></shared>)");
        CObject::setSharedObject(mShared);
        mInstance = makeRoot();
        if (!mError)
            mError = mDocuments.load(mInstance, R"(<instance>
                <audio:audio-env name="env"/>
                <audio:param-collector name="param-collector" env="env"/>
              </instance>)");
        context.env = dynamic_cast<CAudioEnv*>(mInstance->findChild("env"));
        context.pools = &pools;
        context.collector = dynamic_cast<CAudioParamCollector*>(mInstance->findChild("param-collector"));
        mDefinitions = makeRoot();
        sink.setIdentity(&mSinkName, nullptr, &context, 0, false, 0, &pool());
        for (int32_t c = 0; c < kChannels; ++c) {
            mInput[c].resize(kInputPeriod + kMaxBlock);
            for (int32_t t = 0; t < int32_t(mInput[c].size()); ++t)
                mInput[c][size_t(t)] = input(c, t);
        }
    }
    ~CCompositeRig()
    {
        if (root) {
            root->resetLinks();
            delete root;
        }
        CObject::destroy(mDefinitions);
        CObject::destroy(mInstance);
        CObject::setSharedObject(nullptr);
        CObject::destroy(mShared);
        CErrorList::release(mError);
    }
    CCompositeRig(const CCompositeRig&) = delete;
    CCompositeRig& operator=(const CCompositeRig&) = delete;

    // A failure of the set-up (null when it succeeded); the rig keeps it.
    const CErrorList* setUpError() const { return mError; }

    // Loads definitions below the definitions' holder.
    [[nodiscard]] CErrorList* load(const std::string& xml) { return mDocuments.load(mDefinitions, xml); }
    // A definition below the holder by its name.
    template <class T = CAudioProcessDefBase>
    T* def(const char* name) const
    {
        return dynamic_cast<T*>(mDefinitions->findChild(name));
    }

    // Instantiates the definition as "plugin.modMain" and connects the host's link and
    // the sink (also when init failed: the process stays).
    [[nodiscard]] CErrorList* instantiate(const char* name)
    {
        CErrorList* error = CAudioProcessDefBase::instantiate(def(name), root, mRootName, &context, 0, 0, &pool(),
                                                              false, false);
        if (root) {
            host = std::make_unique<CTestHostLink>(root, kChannels, CChainLeaf::kRate);
            root->addInput(&sink, 0, 0);
        }
        return error;
    }
    CAudioProcess* composite() const { return dynamic_cast<CAudioProcess*>(root); }
    // The child process of a local name as a chain leaf, or null.
    CChainLeaf* leaf(const char* name) const
    {
        const CAudioProcess::CChildEntry* entry = composite()->child(name);
        return entry ? dynamic_cast<CChainLeaf*>(entry->process) : nullptr;
    }

    // Sets group 0 of the parameter of that full name and hands the change to the audio
    // side, as the host wrapper does at the start of a block.
    void setParam(const char* name, double value)
    {
        context.collector->getParam(name)->setValue(0, nullptr, nullptr, value);
        std::unique_ptr<CAudioParamChangeList> changes(context.collector->takeAudioChanges());
        context.collector->applyAudioChanges(changes.get());
    }

    // One block of n samples (at most kMaxBlock): the host's input (sample t of channel
    // c is input(c, t)), the composite, the sink. Allocates nothing of its own.
    void runBlock(int32_t n)
    {
        const double* channels[kChannels];
        for (int32_t c = 0; c < kChannels; ++c)
            channels[c] = mInput[c].data();
        host->send(pool(), channels, mTime % kInputPeriod, n);
        root->process();
        sink.process();
        mTime += n;
    }
    // The same block run by the composite in `parts` parts (CAudioProcessBase::processPart),
    // between each two of which `between` runs.
    template <class Between>
    void runBlockInParts(int32_t n, int32_t parts, Between between)
    {
        const double* channels[kChannels];
        for (int32_t c = 0; c < kChannels; ++c)
            channels[c] = mInput[c].data();
        host->send(pool(), channels, mTime % kInputPeriod, n);
        for (int32_t part = 0; part < parts; ++part) {
            if (part > 0)
                between();
            root->processPart(part, parts);
        }
        sink.process();
        mTime += n;
    }
    static double input(int32_t channel, int64_t t) { return double((t * 7 + channel * 3) % kInputPeriod) - 11.0; }
    int64_t time() const { return mTime; }
    CAudioBufferPool& pool() { return pools.pool(0); }

    CAudioBufferPoolTable pools;
    CAudioProcessContext context;
    CAudioProcessBase* root = nullptr;
    std::unique_ptr<CTestHostLink> host;
    CTestLeaf sink;

private:
    static CObject* makeRoot()
    {
        CObject* root = CObject::create();
        root->initAsRoot(nullptr);
        return root;
    }

    // The documents outlive the trees built from them.
    CMarkupDocuments mDocuments;
    CErrorList* mError = nullptr;
    CObject* mShared = nullptr;
    CObject* mInstance = nullptr;
    CObject* mDefinitions = nullptr;
    const CString mRootName{"plugin.modMain"};
    const CString mSinkName{"plugin.modOutput"};
    std::vector<double> mInput[kChannels];
    int64_t mTime = 0;
};

} // namespace zek::test
