#pragma once
// CAudioProcessContext: what one plug-in instance hands to every instantiation of its
// processing graph, and every process keeps: the instance's audio environment, its table
// of buffer pools (pool 0 is the graph's), its parameter collector, its visualisation
// collector and its DCDAW context (which terminals hand to their modules). The host
// wrapper owns it and its entries; they outlive every process.
//
// A second copy of a graph (COversamplingHandover) is instantiated with a context of its
// own: its overrides give it values of its own for a few parameters
// (Audio/CAudioParamOverrides.h), and sharesParams says that the first copy made the
// parameters, remappings, shared storages and parameter filters of the definitions, so
// that this one only binds to them.

namespace zek {

class CAudioBufferPoolTable;
class CAudioEnv;
class CAudioParamCollector;
class CAudioParamOverrides;
class CAudioVizCollector;
class CDCDAWContext;

struct CAudioProcessContext
{
    CAudioEnv* env = nullptr;
    CAudioBufferPoolTable* pools = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    CDCDAWContext* dcdawContext = nullptr;
    CAudioParamOverrides* overrides = nullptr;
    bool sharesParams = false;
};

} // namespace zek
