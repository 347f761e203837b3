#pragma once
// The application's tests run the module's own start-up: the user interface's installer,
// then staticInitialise, with the core tests' resource table (the shared document as
// the build compiles it). One test class joins the class tables: an object that, when it
// is released, prints a line and hands a record to the process-wide resampling list,
// whose release deletes the record with another line; so unload shows when the shared
// tree goes and whether the objects of the user interface still existed then.

#include "Core/CClassRegistry.h"
#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Other/CResamplingRecordList.h"
#include "support/TestText.h"

#include <string>

namespace zek::test {

inline constexpr const char* kReleaseProbeLine = "release probe: uninit";
inline constexpr const char* kProbeRecordLine = "release probe: record deleted";

class CProbeRecord : public CResamplingRecord
{
public:
    ~CProbeRecord() override { CConsole::printLine(kProbeRecordLine, true); }
};

class CReleaseProbe : public CObject
{
public:
    void uninit() override
    {
        CConsole::printLine(kReleaseProbeLine, true);
        CResamplingRecordList::global().add(new CProbeRecord());
        CObject::uninit();
    }
    static CObject* create() { return new CReleaseProbe(); }
};

inline const CClassTableEntry* appTestClassTable()
{
    static const CClassTableEntry table[] = {
        {"test:release-probe", CReleaseProbe::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}


} // namespace zek::test
