#pragma once
// Text of framework values for test expectations.

#include "Core/CString.h"

#include <string>

namespace zek::test {

// The characters as UTF-8, whatever the string's width.
inline std::string utf8(const CString& text)
{
    return text.toUTF8().c_str();
}

} // namespace zek::test
