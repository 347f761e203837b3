// The class table of the value converters.

#include "Audio/Converters/AudioConverterClassTable.h"

#include "Audio/Converters/CAudioParamConverterBW.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "Core/CClassRegistry.h"

namespace zek {

// Hands out one constant array whose rows join a converter's type tag to the function that creates
// it and the function that registers its class. The function itself registers nothing; a caller
// walks the rows from the returned pointer and stops at the null tag, since no count is passed
// along.
const CClassTableEntry* audioConverterClassTable()
{
    // Static storage keeps the array alive after the return, so the pointer stays valid. A new row
    // belongs above the null row, or a walk that ends there misses it.
    static const CClassTableEntry table[] = {
        {"audio:cvt-bw", CAudioParamConverterBW::create, CObject::registerClass},
        {"audio:cvt-enum", CAudioParamConverterEnum::create, CAudioParamConverterEnum::registerClass},
        {"audio:cvt-freq", CAudioParamConverterFreq::create, CObject::registerClass},
        {"audio:cvt-gain", CAudioParamConverterGain::create, CObject::registerClass},
        {"audio:cvt-percent", CAudioParamConverterPercent::create, CObject::registerClass},
        {"audio:cvt-real", CAudioParamConverterReal::create, CObject::registerClass},
        {"audio:cvt-text", CAudioParamConverterText::create, CObject::registerClass},
        {"audio:cvt-time", CAudioParamConverterTime::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
