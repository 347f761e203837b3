/*
 * Maps type tags to create and register functions in a static table with an all-null last row; the
 * two markup children are plain CObject instances.
 */
#include "UI/Text/TextClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Text/CTextView.h"

namespace zek {

const CClassTableEntry* textClassTable()
{
    static const CClassTableEntry table[] = {
        {"ui:textview", &CTextView::create, &CTextView::registerClass},
        {"ui:textview-p", &CObject::create, &CObject::registerClass},
        {"ui:textview-br", &CObject::create, &CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
