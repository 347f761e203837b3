// CDCDAWContext: the instance's kernel workspaces and call-record free list.

#include "Audio/Filters/CDCDAWContext.h"

#include "Audio/Filters/CDCDAWOp.h"

#include <cassert>

namespace zek {

// Owned workspaces sit in a map and idle call records on a linked stack, which takeCall pops and
// giveBackCall pushes; the destructor empties both.
CDCDAWContext::~CDCDAWContext()
{
    for (auto* node = mWorkspaces.first(); node; node = mWorkspaces.next(node))
        delete node->value;
    while (CDCDAWOpCall* call = mFreeCalls) {
        // The link is read before the delete frees the record holding it.
        mFreeCalls = call->next;
        delete call;
    }
}

CDCDAWContextWorkspace* CDCDAWContext::findWorkspace(uint32_t key) const noexcept
{
    const auto* node = mWorkspaces.find(key);
    return node ? node->value : nullptr;
}

void CDCDAWContext::addWorkspace(uint32_t key, CDCDAWContextWorkspace* workspace)
{
    auto* node = mWorkspaces.findOrInsert(key);
    assert(node->value == nullptr && "a key holds one workspace for the context's lifetime");
    node->value = workspace;
}

CDCDAWOpCall* CDCDAWContext::takeCall() noexcept
{
    CDCDAWOpCall* call = mFreeCalls;
    if (!call)
        return new CDCDAWOpCall();
    mFreeCalls = call->next;
    call->next = nullptr;
    return call;
}

void CDCDAWContext::giveBackCall(CDCDAWOpCall* call) noexcept
{
    // The record must not be on the list already: pushed twice in a row, it would link to itself.
    call->next = mFreeCalls;
    mFreeCalls = call;
}

} // namespace zek
