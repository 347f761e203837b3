#include "UI/Controls/CPlainControls.h"

namespace zek {

CObject* CPicture::create()
{
    return new CPicture();
}

} // namespace zek
