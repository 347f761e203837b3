#pragma once
// CUIParamGroupSource: what a UI parameter follows of a parameter group selector
// ("ui:param-group-selector"): the group it has active, and its event "group-change"
// (argument "index") when that changes. The group selector implements it beside its
// CObject base; a UI parameter finds it by the path in "group-selector".
//
// Threads: the UI thread.

#include <cstdint>

namespace zek {

class CUIParamGroupSource
{
public:
    // The event raised when the active group changes, with the argument "index".
    static constexpr const char* kGroupChange = "group-change";

    virtual ~CUIParamGroupSource() = default;

    // The active group; -1 while the selector has none.
    virtual int32_t activeGroup() const = 0;
};

} // namespace zek
