#pragma once
// CValueListItems: the two fixed texts of value lists: the prefix that marks an item as
// not available, "[N/A]", and the item drawn as a horizontal rule,
// "[IMG=is.button#HR:Action]". Built and released in their places in the start-up order
// (Core/CStaticInit.h, items 34 and 35, installed by UI/CUIStaticInit.h).
//
// Threads: only read between start-up and unload, from any thread.

#include "Core/CString.h"

namespace zek {

class CValueListItems
{
public:
    CValueListItems() = delete;

    // "[N/A]"
    static const CString& unavailablePrefix();
    // "[IMG=is.button#HR:Action]"
    static const CString& separatorItem();

    // Start-up items 34 and 35: each string built; release destroys it.
    static void constructUnavailablePrefix();
    static void releaseUnavailablePrefix();
    static void constructSeparatorItem();
    static void releaseSeparatorItem();
};

} // namespace zek
