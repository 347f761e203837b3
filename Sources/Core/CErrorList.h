#pragma once
// CErrorList: how a fallible call of the framework reports failure. Such a call returns
// a CErrorList pointer; null means success. A list holds the readable message of each
// failure followed by its context frames: one line for the place that raised it and one
// more for every level that passed it on.
//
// Raising and passing on (capture the call site with the macros below):
//
//     if (!opened)
//         return ZEK_ERROR("@zekstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened",
//                          folder);
//     if (CErrorList* error = loadSomething())
//         return ZEK_PASS_ON_OBJECT(error, fullName());   // adds "file( line ) // name"
//
// A message template is "@zekstr_<Class>_<method>_<case>", one blank, then the English
// text; only the text reaches the list. %1 to %5 stand for the string arguments, "%%"
// for a percent sign (see formatMessage).
//
// Every list ends in exactly one consumer that releases it: returned to a caller (who
// passes it on), or toText / printAndRelease / printToStdoutAndRelease / takeText, or
// print followed by release. Releasing destroys the lines and gives the block back to
// the pool; the caller's pointer must not be used again. A list belongs to one thread
// at a time and is never locked.
//
// Allocation: every add allocates from the pool allocator. print blocks on the log
// output (CConsole::printLine). Not for the audio thread.

#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zek {

class CErrorList
{
public:
    CErrorList(const CErrorList&) = delete;
    CErrorList& operator=(const CErrorList&) = delete;

    // Raises or passes on. With a null list a new one is made. A non-empty message
    // adds its formatted text (the part after the first blank when it starts with "@"
    // and holds a blank, else all of it) as a new message line; an empty message on a
    // list without lines adds one empty message line. Then adds the frame
    // "<sourcePath>( <line> )", or "<sourcePath>( <line> ) // <objectName>" when the
    // object name is not empty. Returns the list.
    [[nodiscard]] static CErrorList* add(CErrorList* list, const CString& sourcePath, int32_t line,
                           const CString& objectName, const CString& message,
                           const CString& a1 = CString::emptyString(),
                           const CString& a2 = CString::emptyString(),
                           const CString& a3 = CString::emptyString(),
                           const CString& a4 = CString::emptyString(),
                           const CString& a5 = CString::emptyString());

    // Destroys the lines and gives the list's block back. Null does nothing.
    static void release(CErrorList* list);

    // Prints every line through CConsole::printLine with a newline: a line in 32-bit
    // characters is narrowed to the low byte of each character, and a line longer
    // than 1023 characters is cut there. Does not release; null does nothing.
    static void print(const CErrorList* list);
    // Writes "\n", then each line in UTF-8 followed by "\n", to the standard output.
    // Does not release; null does nothing.
    static void printToStdout(const CErrorList* list);
    // All lines, each followed by "\n" (empty for null). Does not release.
    static CString toString(const CErrorList* list);
    // Empties out; false for a null list. Otherwise out receives every line (all) or
    // only line 0, each followed by "\n"; the list is released and true returned.
    static bool toText(CErrorList* list, CString& out, bool all);

    // The report of a failure no caller can take (start-up, a thread's body): prints
    // the list as print does and releases it. Null does nothing. This is the body of
    // the system services' error message report.
    static void printAndRelease(CErrorList* list);
    // When the list has a line and line 0 is not empty, printToStdout; then releases
    // it either way. Null does nothing. The body of the system services' error-list
    // printing.
    static void printToStdoutAndRelease(CErrorList* list);
    // toString, then releases the list; null gives an empty string. The body of the
    // system services' error text.
    static CString takeText(CErrorList* list);

    int32_t lineCount() const { return mLines.count(); }
    // Line index below lineCount: line 0 is a message line, possibly empty.
    const CString& line(int32_t index) const { return mLines[index]; }
    const CStringArray& lines() const { return mLines; }

    // The size of the buffer a printed line passes through (text and terminator).
    static constexpr int32_t kPrintBufferSize = 1024;

private:
    CErrorList() = default;
    ~CErrorList() = default;

    CStringArray mLines;
};

// Substitutes a message template: "%%" gives "%", "%d" with d from 1 to 9 gives
// argument d when d <= argumentCount (a null argument reads as empty), a "%" at the
// very end is dropped, and "%" followed by anything else is dropped together with that
// character. The result is narrow unless the template or an argument brings a
// character above 255. The framework's system services offer this as their message
// formatting.
CString formatMessage(const CString& messageTemplate, const CString* const* arguments,
                      int32_t argumentCount);

} // namespace zek

// Raise a new error list at this source line: message template, then up to five
// string arguments.
#define ZEK_ERROR(message, ...)                                                              \
    ::zek::CErrorList::add(nullptr, __FILE__, __LINE__, ::zek::CString::emptyString(),    \
                           (message)__VA_OPT__(, ) __VA_ARGS__)
// The same on behalf of an object (normally its full dotted name).
#define ZEK_ERROR_OBJECT(objectName, message, ...)                                           \
    ::zek::CErrorList::add(nullptr, __FILE__, __LINE__, (objectName),                       \
                           (message)__VA_OPT__(, ) __VA_ARGS__)
// Pass a list received from a callee on with this source line as a new frame. Given a
// null list it makes a new one (an empty message line and the frame), so call it only
// with a list actually received.
#define ZEK_PASS_ON(list)                                                                    \
    ::zek::CErrorList::add((list), __FILE__, __LINE__, ::zek::CString::emptyString(),     \
                           ::zek::CString::emptyString())
#define ZEK_PASS_ON_OBJECT(list, objectName)                                                 \
    ::zek::CErrorList::add((list), __FILE__, __LINE__, (objectName),                        \
                           ::zek::CString::emptyString())
