/*
 * Keeps two constant strings in raw static storage, so that the start-up order, not the C++
 * runtime, decides when each is built and destroyed. The accessors do not check for this: they may
 * be called only between a string's construct and release functions.
 */
#include "UI/CValueListItems.h"

#include <new>

namespace zek {

namespace {

// Both built and destroyed in their places in the start-up order.
alignas(CString) unsigned char gUnavailablePrefixStorage[sizeof(CString)];
alignas(CString) unsigned char gSeparatorItemStorage[sizeof(CString)];

CString* unavailablePrefixPointer()
{
    return std::launder(reinterpret_cast<CString*>(gUnavailablePrefixStorage));
}

CString* separatorItemPointer()
{
    return std::launder(reinterpret_cast<CString*>(gSeparatorItemStorage));
}

} // namespace

const CString& CValueListItems::unavailablePrefix()
{
    return *unavailablePrefixPointer();
}

const CString& CValueListItems::separatorItem()
{
    return *separatorItemPointer();
}

void CValueListItems::constructUnavailablePrefix()
{
    // Placement new builds the string inside the static bytes, so release calls the destructor
    // directly and never delete.
    new (gUnavailablePrefixStorage) CString("[N/A]");
}

void CValueListItems::releaseUnavailablePrefix()
{
    unavailablePrefixPointer()->~CString();
}

void CValueListItems::constructSeparatorItem()
{
    new (gSeparatorItemStorage) CString("[IMG=is.button#HR:Action]");
}

void CValueListItems::releaseSeparatorItem()
{
    separatorItemPointer()->~CString();
}

} // namespace zek
