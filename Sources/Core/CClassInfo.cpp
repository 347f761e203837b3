#include "Core/CClassInfo.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order, not by the C++ runtime.
alignas(CClassInfo) unsigned char gObjectClassInfoStorage[sizeof(CClassInfo)];

CClassInfo* objectClassInfoPointer()
{
    return std::launder(reinterpret_cast<CClassInfo*>(gObjectClassInfoStorage));
}

} // namespace

CClassInfo& CClassInfo::objectClassInfo()
{
    return *objectClassInfoPointer();
}

void CClassInfo::constructObjectClassInfo()
{
    ::new (gObjectClassInfoStorage) CClassInfo();
}

void CClassInfo::releaseObjectClassInfo()
{
    objectClassInfoPointer()->~CClassInfo();
}

} // namespace zek
