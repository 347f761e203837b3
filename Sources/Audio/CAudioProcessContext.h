#pragma once
// CAudioProcessContext: what one plug-in instance hands to every instantiation of its
// processing graph, and every process keeps: the instance's audio environment, its table
// of buffer pools (pool 0 is the graph's), its parameter collector, its visualisation
// collector and its DCDAW context (which terminals hand to their modules). The host
// wrapper owns it and its entries; they outlive every process.

namespace zek {

class CAudioBufferPoolTable;
class CAudioEnv;
class CAudioParamCollector;
class CAudioVizCollector;
class CDCDAWContext;

struct CAudioProcessContext
{
    CAudioEnv* env = nullptr;
    CAudioBufferPoolTable* pools = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    CDCDAWContext* dcdawContext = nullptr;
};

} // namespace zek
