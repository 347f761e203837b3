#pragma once
// Diagnostic lines of the views that are not errors: the text, then " // " and the
// reporting view's full name when it has one, through CConsole::printLine.

#include "Core/CConsole.h"
#include "Core/CString.h"

namespace zek {

inline void printViewLine(const CString& text, const CString& fullName)
{
    const CString line = fullName.isEmpty() ? text : text + " // " + fullName;
    CConsole::printLine(line.toNarrow().c_str(), true);
}

} // namespace zek
