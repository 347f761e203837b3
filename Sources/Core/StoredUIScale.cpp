#include "Core/StoredUIScale.h"

#include "Core/CAppData.h"
#include "Core/CString.h"

namespace zek {

double getStoredUIScale(CAppData& store)
{
    static constexpr double kDefaultScale = 1.0;
    const CString text = CAppData::readString(store, CString("ui-scale"), CString("1.0"));
    bool ok = false;
    const double scale = text.toDouble(&ok);
    return ok ? scale : kDefaultScale;
}

} // namespace zek
