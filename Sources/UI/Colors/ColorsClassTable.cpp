/*
 * Lists the colour classes by registered name with their create and registerClass functions; the
 * swatch uses CObject's registerClass and so adds no handlers of its own.
 */
#include "UI/Colors/ColorsClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/CStyle.h"

namespace zek {

const CClassTableEntry* colorsClassTable()
{
    // Static, so the returned pointer stays valid after the call.
    static const CClassTableEntry table[] = {
        {"ui:dynamic-palette", &CDynamicPalette::create, &CDynamicPalette::registerClass},
        {"ui:dynamic-color", &CDynamicColor::create, &CDynamicColor::registerClass},
        {"ui:color-swatch", &CColorSwatch::create, &CObject::registerClass},
        {"ui:style", &CStyle::create, &CStyle::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
