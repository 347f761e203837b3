#include "UI/Colors/CDynamicPalette.h"

namespace zek {

CObject* CDynamicPalette::create()
{
    return new CDynamicPalette();
}

} // namespace zek
