#pragma once
// CTerminalRig: a terminal of CTestGainModule per channel, made from a definition as the
// plug-in makes its processes, for the terminal's benchmark (header only; needs
// zek_audio; no test framework):
//   host link -> terminal "rig.terminal" (modules per channel, "is-smooth-update",
//   "xfade-length" as given) -> a sink leaf that takes its buffers and releases them.
// The terminal's "gain" is a global parameter over 0 .. 10 (the real-number converter
// "rig-cvt" under the shared root, made there when missing) in the rig's own instance
// (environment and collector); setGain changes it for group 0 and delivers the change
// to the audio side as the host wrapper does at the start of a block.
// Framework start-up must have run. Errors of the set-up are printed to stdout.

#include "Audio/AudioParamClassTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Converters/AudioConverterClassTable.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CVariant.h"

#include "support/AudioGraphRig.h"
#include "support/AudioTestModules.h"

#include <cstdint>
#include <memory>

namespace zek::test {

class CRigGainTerminalDef : public CAudioProcessDefBase
{
public:
    static CObject* create() { return new CRigGainTerminalDef(); }
    CAudioProcessBase* createProcess() override { return new CAudioProcessTerminal<CTestGainModule>(); }
};

class CTerminalRig
{
public:
    CTerminalRig(int32_t channels, double rate, const char* fadeSeconds)
    {
        registerOnce(audioParamClassTable());
        registerOnce(audioConverterClassTable());
        static const CClassTableEntry table[] = {
            {"rig:gain-terminal", CRigGainTerminalDef::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerOnce(table);

        CObject* shared = CObject::sharedObject();
        if (!shared) {
            mOwnShared = CObject::create();
            mOwnShared->initAsRoot(nullptr);
            CObject::setSharedObject(mOwnShared);
            shared = mOwnShared;
        }
        if (!shared->findObject("rig-cvt")) {
            CObject* converter = nullptr;
            check(shared->createChild(converter, "audio:cvt-real", "rig-cvt", false, nullptr, nullptr));
        }

        mRoot = CObject::create();
        mRoot->initAsRoot(nullptr);
        check(mRoot->createChild(env, "audio:audio-env", "env", false, nullptr, nullptr));
        CVariantMap early;
        early.get("env")->value.setFromString("env");
        check(mRoot->createChild(collector, "audio:param-collector", "param-collector", false, nullptr, &early));

        CObject* object = nullptr;
        check(mRoot->createChild(object, "rig:gain-terminal", "def", false));
        check(object->setAttribute("is-smooth-update", CString("true"), false));
        check(object->setAttribute("xfade-length", CString(fadeSeconds), false));
        CVariantMap param;
        for (const auto& [name, value] : {std::pair{"element-size", "1"}, {"converter", "rig-cvt"},
                                          {"min-values", "0"}, {"max-values", "10"}, {"def-values", "1"},
                                          {"is-global", "true"}})
            param.get(name)->value.setFromString(value);
        CObject* child = nullptr;
        check(object->createChild(child, "audio:param", "gain", false, &param, nullptr));
        CVariantMap alloc;
        alloc.get("param-name")->value.setFromString("gain");
        alloc.get("index")->value.setFromString("0");
        check(object->createChild(child, "audio:param-alloc", "alloc", false, &alloc, nullptr));
        check(object->init());
        check(object->initRuntime());
        check(object->initChilds());

        context.env = env;
        context.pools = &pools;
        context.collector = collector;
        check(CAudioProcessDefBase::instantiate(static_cast<CAudioProcessDefBase*>(object), terminal, mName, &context,
                                                0, 0, &pools.pool(0), false, false));
        host = std::make_unique<CTestHostLink>(terminal, channels, rate);
        sink.setIdentity(&mSinkName, nullptr, &context, 0, false, 0, &pools.pool(0));
        terminal->addInput(&sink, 0, 0);
    }
    ~CTerminalRig()
    {
        terminal->resetLinks();
        delete terminal;
        sink.resetLinks();
        host.reset();
        CObject::destroy(mRoot);
        if (mOwnShared) {
            CObject::setSharedObject(nullptr);
            CObject::destroy(mOwnShared);
        }
    }
    CTerminalRig(const CTerminalRig&) = delete;
    CTerminalRig& operator=(const CTerminalRig&) = delete;

    void runBlock(const double* const* input, int64_t offset, int32_t n)
    {
        host->send(pools.pool(0), input, offset, n);
        terminal->process();
        sink.process();
    }
    void setGain(double value)
    {
        collector->getParam(mGainName)->setValue(0, nullptr, nullptr, value);
        std::unique_ptr<CAudioParamChangeList> list(collector->takeAudioChanges());
        collector->applyAudioChanges(list.get());
    }
    CAudioProcessTerminalBase* terminalBase() const { return static_cast<CAudioProcessTerminalBase*>(terminal); }

    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioBufferPoolTable pools;
    CAudioProcessContext context;
    CAudioProcessBase* terminal = nullptr;
    std::unique_ptr<CTestHostLink> host;
    CTestLeaf sink;

private:
    static void registerOnce(const CClassTableEntry* table)
    {
        if (!CClassRegistry::find(table[0].tag))
            check(CClassRegistry::registerClassTable(table));
    }
    static void check(CErrorList* error) { CErrorList::printToStdoutAndRelease(error); }

    const CString mName{"rig.terminal"};
    const CString mGainName{"rig.terminal.gain"};
    const CString mSinkName{"rig.sink"};
    CObject* mOwnShared = nullptr;
    CObject* mRoot = nullptr;
};

} // namespace zek::test
