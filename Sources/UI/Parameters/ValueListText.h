#pragma once
// Texts the audio value lists make: a channel's character and a number through a
// printf format taken from markup.
//
// Threads: any; no state.

#include "Core/CString.h"

#include <cstdint>

namespace zek::valueListText {

// The one-character text of channel c: the character whose code is that of '1' plus c
// (channels above the ninth get the characters after '9'); "?" for a code that is no
// character.
CString channelCharacter(int32_t channel);

// The value through a printf format that takes exactly one double ("%.1f dB", "%g%%"),
// at most 127 characters. A format asking for anything else (another conversion, a
// second one, '*' widths, "%n") is not handed to printf: the result is empty.
CString formatNumber(const CString& format, double value);

} // namespace zek::valueListText
