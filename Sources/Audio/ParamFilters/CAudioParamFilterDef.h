#pragma once
// CAudioParamFilterDef: the markup definition of a parameter filter (see
// Audio/ParamFilters/CAudioParamFilter.h): the names of the parameters it reads ("src")
// and writes ("dst"), both separated by ",". One concrete definition per rule
// (CAudioParamFilterDefOf), each with its own tag
// (Audio/ParamFilters/AudioParamFilterClassTable.h), creates the matching filter; a process of the graph does so for each instance, resolves the names against
// its own path and binds the filter to its instance's parameters. A definition may carry
// further attributes that its filter reads ("is-division").
//
// Threads: read on the loading thread of the shared tree, then only read.

#include "Core/CObject.h"
#include "Core/CStringArray.h"

namespace zek {

class CAudioParamFilter;

class CAudioParamFilterDef : public CObject
{
public:
    ~CAudioParamFilterDef() override = default;

    // Runs CObject::init, then splits "src" and "dst" at "," (empty parts dropped, blanks
    // kept). Fails, with a frame naming the definition, with "No source parameters
    // defined." or "No destination parameters defined." when a list is empty.
    [[nodiscard]] CErrorList* init() override;

    // A new filter of the definition's kind, not initialised and not attached; the caller
    // owns it (delete).
    virtual CAudioParamFilter* createFilter() = 0;

    const CStringArray& sourceNames() const noexcept { return mSourceNames; }
    const CStringArray& destinationNames() const noexcept { return mDestinationNames; }

protected:
    CAudioParamFilterDef() noexcept = default;

private:
    CStringArray mSourceNames;
    CStringArray mDestinationNames;
};

// The definition of one rule: its create function (the tag's, common register function)
// and the filter it creates.
template <class Filter>
class CAudioParamFilterDefOf final : public CAudioParamFilterDef
{
public:
    static CObject* create() { return new CAudioParamFilterDefOf(); }
    CAudioParamFilter* createFilter() override { return new Filter(); }
};

} // namespace zek
