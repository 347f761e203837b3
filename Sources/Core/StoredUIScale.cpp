#include "Core/StoredUIScale.h"

#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CString.h"

namespace zek {

double getStoredUIScale(CAppData& store)
{
    const CString text = CAppData::readString(store, CString("ui-scale"), CString("1.0"));
    bool ok = false;
    const double scale = text.toDouble(&ok);
    if (!ok)
        return kDefaultUIScale;
    // The negated test also refuses a NaN.
    if (!(scale >= kMinUIScale && scale <= kMaxUIScale)) {
        CConsole::printLine((CString("Stored UI scale ") + text + " is out of range; using 1.0.").toUTF8().c_str(), true);
        return kDefaultUIScale;
    }
    return scale;
}

} // namespace zek
