/*
 * Builds, prints and releases the lists that carry failures up the call chain. Raising and passing
 * on both go through add, which makes the list if there is none, formats a message if one is given
 * and appends a frame. The list then travels by plain pointer until a consumer reads its lines and
 * calls release. The text functions copy the lines into a string of their own first, so their
 * result outlives the list.
 */
#include "Core/CErrorList.h"

#include "Core/CConsole.h"
#include "Core/CZekMemAllocator.h"

#include <cstdio>
#include <new>

namespace zek {

namespace {

// Appends one character value; a value that 8 bits cannot hold widens the text first.
void appendCharacter(CString& text, int32_t c)
{
    if (!text.isWide() && (c < 0 || c > 255))
        text.makeWide(text.length());
    // The old length is read before the text grows, because it is the index of the new last
    // character.
    const int32_t at = text.length();
    text.setLength(at + 1, true);
    if (text.isWide())
        text.wideChars()[at] = c;
    else
        text.narrowChars()[at] = CString::NarrowChar(c);
}

void appendText(CString& text, const CString& tail)
{
    for (int32_t i = 0; i < tail.length(); ++i)
        appendCharacter(text, tail.charAt(i));
}

// "path( line )" or "path( line ) // name".
void buildFrame(CString& frame, const CString& sourcePath, int32_t line, const CString& objectName)
{
    frame.append(sourcePath);
    frame.append(CString("( "));
    frame.append(CString::fromInt(line));
    if (objectName.isEmpty()) {
        frame.append(CString(" )"));
    } else {
        frame.append(CString(" ) // "));
        frame.append(objectName);
    }
}

} // namespace

CString formatMessage(const CString& messageTemplate, const CString* const* arguments,
                      int32_t argumentCount)
{
    CString result;
    const int32_t length = messageTemplate.length();
    for (int32_t i = 0; i < length; ++i) {
        const int32_t c = messageTemplate.charAt(i);
        if (c != '%') {
            appendCharacter(result, c);
            continue;
        }
        if (i + 1 >= length)
            break; // a percent sign at the very end is dropped
        // The increment consumes the character after the percent sign, so "%%1" gives "%1" and not
        // the first argument. Inserted argument text is never scanned again: a file name holding
        // "%2" comes out unchanged. With one argument "a.xml", "Load %1: 50%%" becomes "Load
        // a.xml: 50%", while "%2" in the template would vanish.
        const int32_t next = messageTemplate.charAt(++i);
        if (next == '%') {
            appendCharacter(result, '%');
        } else if (next >= '1' && next <= '9' && next - '1' < argumentCount) {
            if (const CString* argument = arguments[next - '1'])
                appendText(result, *argument);
        }
        // Anything else: the percent sign and the character after it are dropped.
    }
    return result;
}

CErrorList* CErrorList::add(CErrorList* list, const CString& sourcePath, int32_t line,
                            const CString& objectName, const CString& message, const CString& a1,
                            const CString& a2, const CString& a3, const CString& a4,
                            const CString& a5)
{
    // The object is built by placement new in a pool block, so it must be ended by release and
    // never by delete.
    if (!list)
        list = new (CZekMemAllocator::alloc(sizeof(CErrorList))) CErrorList();

    if (!message.isEmpty()) {
        // All five pointers are non-null, since the parameters are references. An unused one
        // points to an empty string, so its placeholder disappears, and "%6" to "%9" are dropped
        // as out of range.
        const CString* const arguments[5] = {&a1, &a2, &a3, &a4, &a5};
        // "@identifier text": only the text after the first blank is kept.
        const int32_t blank = message.charAt(0) == '@' ? message.find(CString(" ")) : -1;
        // For "@id Disk full" the blank is at index 3, so the template starts at index 4: "Disk
        // full".
        if (blank >= 0)
            list->mLines.add(formatMessage(message.mid(blank + 1), arguments, 5));
        else
            list->mLines.add(formatMessage(message, arguments, 5));
    } else if (list->mLines.isEmpty()) {
        list->mLines.addNew(); // line 0 is always a message line
    }

    buildFrame(*list->mLines.addNew(), sourcePath, line, objectName);
    return list;
}

void CErrorList::release(CErrorList* list)
{
    if (!list)
        return;
    // The destructor frees the lines and has to run while the block still belongs to the list.
    list->~CErrorList();
    CZekMemAllocator::free(list);
}

void CErrorList::print(const CErrorList* list)
{
    if (!list)
        return;
    char buffer[kPrintBufferSize];
    for (int32_t i = 0; i < list->lineCount(); ++i) {
        const CString& line = list->line(i);
        int32_t length = line.length();
        // One place is kept for the terminator: a line of 2000 characters is cut to 1023, and the
        // zero goes to index 1023.
        if (length > kPrintBufferSize - 1)
            length = kPrintBufferSize - 1;
        // Wide lines keep the low byte of each character.
        for (int32_t k = 0; k < length; ++k)
            buffer[k] = char(line.charAt(k) & 0xFF);
        buffer[length] = '\0';
        CConsole::printLine(buffer, true);
    }
}

void CErrorList::printToStdout(const CErrorList* list)
{
    if (!list)
        return;
    std::fputc('\n', stdout);
    for (int32_t i = 0; i < list->lineCount(); ++i) {
        const CStringUTF8Buffer utf8 = list->line(i).toUTF8();
        std::fputs(utf8.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

CString CErrorList::toString(const CErrorList* list)
{
    CString text;
    if (!list)
        return text;
    for (int32_t i = 0; i < list->lineCount(); ++i) {
        text.append(list->line(i));
        text.appendChar('\n');
    }
    return text;
}

bool CErrorList::toText(CErrorList* list, CString& out, bool all)
{
    // Cleared before the null test, so that a caller reusing its string finds no old text after a
    // success.
    out.assign("");
    if (!list)
        return false;
    const int32_t lines = all ? list->lineCount() : 1;
    for (int32_t i = 0; i < lines && i < list->lineCount(); ++i) {
        out.append(list->line(i));
        out.appendChar('\n');
    }
    release(list);
    return true;
}

void CErrorList::printAndRelease(CErrorList* list)
{
    print(list);
    release(list);
}

void CErrorList::printToStdoutAndRelease(CErrorList* list)
{
    if (!list)
        return;
    if (list->lineCount() > 0 && !list->line(0).isEmpty())
        printToStdout(list);
    release(list);
}

CString CErrorList::takeText(CErrorList* list)
{
    CString text = toString(list);
    release(list);
    return text;
}

} // namespace zek
