#pragma once
// A string as a sequence of Unicode code points, for editors that work on characters
// (an edit field's text, its selection and caret are indexes into it), and back.
//
// Threads: any; nothing shared. Allocation: the returned objects only.

#include "Core/CString.h"

#include <string>

namespace zek {

// One code point per character of the string (a wide string's values as they are).
std::u32string codePointsOf(const CString& text);
// A string of those code points: narrow while every one is below 256, wide otherwise.
CString stringOfCodePoints(const std::u32string& codes);

} // namespace zek
