#pragma once
// Text of framework values for test expectations: a CString as UTF-8 (and as GoogleTest
// prints it), the message of an error list, the lines a list prints, and the check that
// a printed line is a context frame of a given source file.

#include "Core/CString.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zek {

class CErrorList;

// GoogleTest prints a CString in failure messages as its text in quotes.
void PrintTo(const CString& text, std::ostream* out);

} // namespace zek

namespace zek::test {

// The characters as UTF-8, whatever the string's width.
std::string utf8(const CString& text);

// Line 0 of the list as UTF-8, "" for null; the list is released.
std::string takeMessage(CErrorList* list);

// Every line the list prints (CErrorList::printAndRelease, caught by a recording
// console); the list is released.
std::vector<std::string> printedLines(CErrorList* list);

// Whether line is a context frame raised in file, a path from the repository root
// ("Sources/Core/CThread.cpp"): the file as the compiler named it (from the root, or
// after any folder prefix: an absolute path, or one relative to the build folder), "( ",
// a line number, " )".
::testing::AssertionResult isFrameOf(const std::string& line, const std::string& file);

} // namespace zek::test
