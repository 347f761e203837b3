#pragma once
// CHostViewSizer: what the plug-in binding around an embedded editor does for the main
// window when its visual scale changes: it asks the host to give its view the size of
// the new scale. The binding puts one on the editor's tree root as the attribute
// "HostViewSizer" (a pointer to it) for the tree's life; the main window's renderer reads
// it there (hostViewSizerOf).
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CHostViewSizer
{
public:
    // The stored visual scale changed: the host is asked, afterwards (never from inside
    // the call under way), to resize its view to the main window's size at that scale.
    // When it does, the binding applies the scale (CWindowRenderer::applyHostScale);
    // when it refuses, the scale waits until the host shows the window again.
    virtual void requestHostViewResize() = 0;

protected:
    ~CHostViewSizer() = default;
};

// The sizer on the tree root, or null.
inline CHostViewSizer* hostViewSizerOf(CObject* root)
{
    const CVariant* value = root ? root->attributes().findValue("HostViewSizer") : nullptr;
    return value ? static_cast<CHostViewSizer*>(value->pointer()) : nullptr;
}

} // namespace zek
