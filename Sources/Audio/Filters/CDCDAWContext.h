#pragma once
// CDCDAWContext: what the DCDAW kernel library keeps for one plug-in instance. The
// wrapper makes one per instance while it initialises and hands it to the modules as
// their context; generators find their op sets in its filter workspace
// (CDCDAWFilterWorkspace.h) and modules take call records for their op runs from it.
//
// It owns:
// - workspaces by 32-bit key, each a CDCDAWContextWorkspace destroyed with the context
//   (the filter workspace sits under CDCDAWFilterWorkspace::kKey);
// - a free list of CDCDAWOpCall records, so that op runs after the first take no memory.
//
// Threads: the instance's audio thread, where modules design and run their filters; the
// main thread creates and destroys it while no block runs. Nothing is locked.
// Allocation: a workspace or a call record the first time one is needed (pool
// allocator); nothing afterwards.

#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

struct CDCDAWOpCall;

// Base of everything a context keeps by key; destroyed by the context.
class CDCDAWContextWorkspace : public CCheckedObject
{
public:
    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    CDCDAWContextWorkspace() noexcept = default;
    CDCDAWContextWorkspace(const CDCDAWContextWorkspace&) = delete;
    CDCDAWContextWorkspace& operator=(const CDCDAWContextWorkspace&) = delete;
    virtual ~CDCDAWContextWorkspace() = default;
};

class CDCDAWContext
{
public:
    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    CDCDAWContext() noexcept = default;
    CDCDAWContext(const CDCDAWContext&) = delete;
    CDCDAWContext& operator=(const CDCDAWContext&) = delete;
    // Destroys every workspace and frees every call record on the free list. Records
    // still out with a runner are the runner's to give back first.
    ~CDCDAWContext();

    // The workspace under key, or null.
    CDCDAWContextWorkspace* findWorkspace(uint32_t key) const noexcept;
    // Stores a workspace under a key that holds none yet; the context owns it from now.
    void addWorkspace(uint32_t key, CDCDAWContextWorkspace* workspace);
    int workspaceCount() const noexcept { return mWorkspaces.count(); }

    // A call record from the free list, or a new one from the pool (notify cleared).
    CDCDAWOpCall* takeCall() noexcept;
    // Puts a record taken with takeCall back on the free list.
    void giveBackCall(CDCDAWOpCall* call) noexcept;

private:
    CMap<uint32_t, CDCDAWContextWorkspace*> mWorkspaces; // owned
    CDCDAWOpCall* mFreeCalls = nullptr;                  // owned, linked through next
};

} // namespace zek
