#pragma once
// What the parameter fuzz targets share: check (an abort, which libFuzzer reports as a
// finding), succeeded (an error list taken and released), and the converter of their
// information records, whose text is a plain number both ways (the targets enter it
// under a tag of their own and resolve it by path).

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"

#include <cstdint>
#include <cstdlib>

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Success, or an error list that is released. True for success; a failure must say
// something.
inline bool succeeded(zek::CErrorList* error)
{
    if (!error)
        return true;
    check(error->lineCount() >= 1);
    zek::CErrorList::release(error);
    return false;
}

class CFuzzNumberConverter : public zek::CAudioParamConverter
{
public:
    double fromText(const zek::CAudioParamInfo& info, int32_t component, const zek::CString& text,
                    bool* ok) const override
    {
        return rangeFromText(info, component, text, ok);
    }
    double rangeFromText(const zek::CAudioParamInfo&, int32_t, const zek::CString& text, bool* ok) const override
    {
        return text.toDouble(ok);
    }
    zek::CString toText(const zek::CAudioParamInfo&, int32_t, const zek::CAudioParamData*, int32_t,
                        double value) const override
    {
        return fixedText(value, 2);
    }
    static zek::CObject* create() { return new CFuzzNumberConverter(); }
};
