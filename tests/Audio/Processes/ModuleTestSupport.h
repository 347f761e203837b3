#pragma once
// Shared pieces of the module library's tests:
//  - registerModuleClasses: the graph test classes and the module library's table;
//  - CModuleRig: one instance's graph context and a definition tree, processes made from
//    definitions of the library's tags, test sources (support/AudioGraphRig.h) that send
//    into them, and receivers that record what arrives.

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/Processes/AudioModuleClassTable.h"

#include "Audio/AudioGraphTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

inline void registerModuleClasses()
{
    registerGraphTestClasses();
    registerClassTableOnce(audioModuleClassTable());
}

class CModuleRig
{
public:
    CModuleRig() { registerModuleClasses(); }
    ~CModuleRig()
    {
        // Connections first, then the processes; names and pools outlive them.
        for (auto& source : sources)
            source->resetLinks();
        for (CAudioProcessBase* process : mProcesses)
            process->resetLinks();
        receivers.clear();
        sources.clear();
        for (auto it = mProcesses.rbegin(); it != mProcesses.rend(); ++it)
            delete *it;
    }
    CModuleRig(const CModuleRig&) = delete;
    CModuleRig& operator=(const CModuleRig&) = delete;

    // A definition of the tag with its attributes, both passes run.
    CAudioProcessDefBase* definition(const char* tag, const Attributes& attributes = {})
    {
        CAudioProcessDefBase* def = tree.definition(tree.root, tag, ("def" + std::to_string(mDefs++)).c_str(),
                                                    attributes);
        if (def) {
            EXPECT_EQ(tree.finish(def), "");
        }
        return def;
    }

    // The process of a definition, instantiated as "plugin.modMain.<name>" in group 0.
    template <class T = CAudioProcessBase>
    T* instantiate(CAudioProcessDefBase* def, const std::string& name, uint32_t group = 0, int32_t element = 0)
    {
        mNames.emplace_back(("plugin.modMain." + name).c_str());
        CAudioProcessBase* process = nullptr;
        EXPECT_EQ(takeMessage(CAudioProcessDefBase::instantiate(def, process, mNames.back(), &graph.context, group,
                                                                element, &graph.pool(), false, false)),
                  "");
        mProcesses.push_back(process);
        return dynamic_cast<T*>(process);
    }

    // A source of the given layout, sending into the target's port.
    CTestLeaf* addSource(const std::vector<CTestLeaf::Output>& outputs, CAudioProcessBase* target, uint32_t port = 0,
                         double rate = 48000.0)
    {
        auto source = std::make_unique<CTestLeaf>();
        source->setIdentity(&mSourceName, nullptr, &graph.context, 0, false, 0, &graph.pool());
        source->setOutputs(outputs, rate);
        source->addInput(target, port, 0);
        sources.push_back(std::move(source));
        return sources.back().get();
    }

    // A receiver (a recording test leaf) of the sender's output.
    CTestLeaf* addReceiver(CAudioProcessBase* sender)
    {
        auto receiver = std::make_unique<CTestLeaf>();
        receiver->setIdentity(&mReceiverName, nullptr, &graph.context, 0, false, 0, &graph.pool());
        receiver->record = true;
        sender->addInput(receiver.get(), 0, 0);
        receivers.push_back(std::move(receiver));
        return receivers.back().get();
    }

    CAudioBufferPool& pool() { return graph.pool(); }
    CAudioEnv& env() { return *graph.context.env; }

    CTestGraphInstance graph;
    CDefinitionTree tree;
    std::vector<std::unique_ptr<CTestLeaf>> sources;
    std::vector<std::unique_ptr<CTestLeaf>> receivers;

private:
    int32_t mDefs = 0;
    std::deque<CString> mNames;
    std::vector<CAudioProcessBase*> mProcesses;
    const CString mSourceName{"plugin.modMain.source"};
    const CString mReceiverName{"plugin.modMain.receiver"};
};

} // namespace zek::test
