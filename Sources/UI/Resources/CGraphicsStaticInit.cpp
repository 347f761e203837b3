#include "UI/Resources/CGraphicsStaticInit.h"

#include "Core/CApplication.h"
#include "Core/CStaticInit.h"
#include "Other/CResamplingRecordList.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace zek {

namespace {

// The class tables of the graphics library, registered by the application's start-up
// after the core's, in this order.
constexpr CApplication::ClassTableSource kGraphicsClassTables[] = {
    CGraphicsStaticInit::classTable,
};

} // namespace

const CClassTableEntry* CGraphicsStaticInit::classTable()
{
    static const CClassTableEntry table[] = {
        {"imageset", &CImageSetObject::create, &CImageSetObject::registerClass},
        {"font", &CFontObject::create, &CFontObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

void CGraphicsStaticInit::install()
{
    setStaticSlot(CStaticSlot::resamplingRecordList, CResamplingRecordList::constructGlobal,
                  CResamplingRecordList::releaseGlobal);
    for (CApplication::ClassTableSource source : kGraphicsClassTables)
        CApplication::addClassTable(source);
}

} // namespace zek
