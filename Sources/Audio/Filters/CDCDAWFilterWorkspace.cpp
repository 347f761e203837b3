// CDCDAWFilterWorkspace: op sets by key, made on first request.

#include "Audio/Filters/CDCDAWFilterWorkspace.h"

namespace zek {

CDCDAWFilterWorkspace* CDCDAWFilterWorkspace::get(CDCDAWContext* context)
{
    // The key is reserved for this class, so the stored workspace is one.
    if (CDCDAWContextWorkspace* stored = context->findWorkspace(kKey))
        return static_cast<CDCDAWFilterWorkspace*>(stored);
    auto* workspace = new CDCDAWFilterWorkspace(context);
    context->addWorkspace(kKey, workspace);
    return workspace;
}

const CDCDAWFilterOps* CDCDAWFilterWorkspace::findOrAddOps(uint32_t key, const CDCDAWFilterOps& entry)
{
    if (const auto* node = mOps.find(key))
        return &node->value;
    auto* node = mOps.findOrInsert(key);
    node->value = entry;
    return &node->value;
}

const CDCDAWFilterOps* CDCDAWFilterWorkspace::findOps(uint32_t key) const noexcept
{
    const auto* node = mOps.find(key);
    return node ? &node->value : nullptr;
}

} // namespace zek
