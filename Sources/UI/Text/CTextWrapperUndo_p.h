#pragma once
// The undo snapshot of a text wrapper (UI/Text/CTextWrapper.h): the whole text as it was
// before a change, with the caret and the number of lines above the caret's line, so
// that the caret finds its line again after the text is laid out anew.

#include "Core/CStringArray.h"
#include "Core/CZekMemAllocator.h"
#include "UI/Text/CTextWrapper.h"

namespace zek {

struct CTextWrapper::UndoSnapshot : CZekMemAllocator
{
    Position caret;
    int32_t linesBeforeCaret = 0;
    CStringArray texts;  // every paragraph's display text
};

} // namespace zek
