/*
 * Turns a text file held in memory into characters, identifiers and strings, with a line and
 * column for error messages. open loads the bytes and picks the decoder; readRawChar takes
 * characters from it or from the pushed-back stack, tracks the position and drops carriage returns
 * and leading blanks; readChar adds comments and escapes; the parse methods build on readChar. A
 * character of 0 stands for the end of the text throughout. The parse methods switch line feed
 * skipping off while they work and put the caller's mode back on success, so the layers share that
 * state and open must run first.
 */
#include "Core/CTextReader.h"

#include "Core/ByteOrder.h"
#include "Core/CErrorList.h"
#include "Core/CFileReader.h"

namespace zek {

namespace {

constexpr uint32_t kTab = 9;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kCarriageReturn = 13;

// Widened to 64 bits first, so values above the signed 32-bit range stay positive.
CString number(uint32_t value) { return CString::fromInt64(int64_t(value)); }

bool isLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything that is no hex digit, the end of the text (0) included, so readHex needs
// no separate end test.
int hexDigit(uint32_t c)
{
    if (isDigit(c))
        return int(c - '0');
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    return -1;
}

// Appends one code point; the string turns 32-bit for a character above 255.
void appendCodePoint(CString& text, uint32_t c)
{
    // The old length is also the index of the new character. Once wide, a string stays wide here,
    // so a plain letter added after a character above 255 is stored as 32 bits too.
    const int32_t n = text.length();
    if (c > 255 && !text.isWide())
        text.makeWide(n);
    text.setLength(n + 1, true);
    if (text.isWide())
        text.wideChars()[n] = int32_t(c);
    else
        text.narrowChars()[n] = uint8_t(c);
}

} // namespace

CTextReader::CTextReader() noexcept = default;

CTextReader::~CTextReader() = default;

CErrorList* CTextReader::positionError(const char* message, uint32_t line, uint32_t column) const
{
    return ZEK_ERROR(message, mFileName, number(line), number(column));
}

CErrorList* CTextReader::open(CFileReader& file, bool noComments, uint32_t encoding)
{
    mFileName = file.name();
    uint32_t size = 0;
    if (CErrorList* error = file.getSizeInt(size))
        return ZEK_PASS_ON(error);
    // The whole file is loaded at once. mRead points into mText, so mText must not be resized
    // while reading goes on.
    mText.setSize(size);
    if (CErrorList* error = file.read(mText.data(), int32_t(size)))
        return ZEK_PASS_ON(error);
    mRead = mText.data();
    mLeft = size;
    mNoComments = noComments;
    switch (encoding) {
    case kEncodingUTF8:
        mSource = &CTextReader::nextUTF8;
        break;
    case kEncodingUTF32LE:
        mSource = &CTextReader::nextUTF32;
        break;
    case kEncoding8Bit:
        mSource = &CTextReader::next8Bit;
        break;
    // Every value other than the three above is read as little-endian UTF-16.
    default:
        mSource = &CTextReader::nextUTF16;
        break;
    }
    mAtLineStart = true;
    mFirstOfLine = false;
    mLine = 1;
    // The column is raised before a character is returned, so the first one gets column 1.
    mColumn = 0;
    mLineFeedPending = false;
    mNextStartsLine = true;
    mInDirective = false;
    // With both flags set, line feeds are dropped until a caller turns skipping off through
    // setSkipLineFeeds.
    mSkipNextLineFeed = true;
    mSkipLineFeeds = true;
    mEscaped = false;
    mPushed.clear();
    return nullptr;
}

uint32_t CTextReader::nextUTF8()
{
    while (mLeft > 0) {
        const uint8_t lead = *mRead;
        uint32_t follow;
        uint32_t c;
        if (lead < 0x80) {
            ++mRead;
            --mLeft;
            return lead;
        }
        if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3;
            c = lead & 0x07;
        } else {
            ++mRead;  // a stray continuation byte or 0xF8 to 0xFF
            --mLeft;
            continue;
        }
        // The lead byte counts too: a three-byte character has follow = 2 and needs 3 bytes left.
        if (mLeft < follow + 1) {
            mRead += mLeft;  // cut off by the end: the text ends here
            mLeft = 0;
            return 0;
        }
        // Each following byte adds its low 6 bits. For E2 82 AC, c starts as 2, becomes 2 * 64 + 2
        // = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
        for (uint32_t i = 1; i <= follow; ++i)
            c = (c << 6) | (mRead[i] & 0x3F);
        mRead += follow + 1;
        mLeft -= follow + 1;
        return c;
    }
    return 0;
}

uint32_t CTextReader::nextUTF16()
{
    // A single odd byte at the end counts as the end of the text.
    if (mLeft < 2)
        return 0;
    const uint32_t c = readU16LE(mRead);
    mRead += 2;
    mLeft -= 2;
    return c;
}

uint32_t CTextReader::nextUTF32()
{
    if (mLeft < 4)
        return 0;
    const uint32_t c = readU32LE(mRead);
    mRead += 4;
    mLeft -= 4;
    return c;
}

uint32_t CTextReader::next8Bit()
{
    if (mLeft < 1)
        return 0;
    --mLeft;
    return *mRead++;
}

// The stack gives back the last character pushed first. The position goes along with it because
// readRawChar restores it from the entry instead of counting the character a second time.
void CTextReader::pushBack(uint32_t c, uint32_t line, uint32_t column, bool firstOfLine)
{
    mPushed.add(CPushed{c, line, column, uint8_t(firstOfLine ? 1 : 0)});
}

// Sets the lasting mode and the flag for the next line feed together, so a single drop still
// pending is replaced by the new mode.
void CTextReader::setSkipLineFeeds(bool skip)
{
    mSkipLineFeeds = skip;
    mSkipNextLineFeed = skip;
}

uint32_t CTextReader::readRawChar()
{
    for (;;) {
        uint32_t c;
        if (!mPushed.isEmpty()) {
            const CPushed pushed = mPushed[mPushed.count() - 1];
            mPushed.removeAt(mPushed.count() - 1);
            c = pushed.c;
            mLine = pushed.line;
            mColumn = pushed.column;
            // Passed on to mFirstOfLine below, so a character read again reports the same
            // line-start state as the first time.
            mNextStartsLine = pushed.firstOfLine != 0;
        } else {
            c = (this->*mSource)();
            if (c == 0)
                return 0;
            // The line number moves on only with the character after a line feed, so the line feed
            // itself still belongs to the line it ends.
            if (mLineFeedPending) {
                ++mLine;
                mColumn = 1;
                mLineFeedPending = false;
            } else {
                ++mColumn;
            }
        }
        // Dropping carriage returns makes CR LF look like a single line feed to all callers.
        if (c == kCarriageReturn)
            continue;
        // Skipped blanks leave mNextStartsLine set, so the first visible character of an indented
        // line still counts as the first of its line.
        mFirstOfLine = mNextStartsLine;
        if (c == kTab) {
            // Rounds up to a multiple of 4: a tab met at column 1 or 3 ends at column 4, and the
            // next character gets column 5. A column that is already a multiple of 4 stays, so
            // reading a pushed-back tab again does not shift it.
            mColumn = (mColumn + 3) & ~3u;
            if (mAtLineStart)
                continue;
            return c;
        }
        if (c == kLineFeed) {
            mLineFeedPending = true;
            mNextStartsLine = true;
            mAtLineStart = true;
            // The drop flag serves one line feed and then falls back to the lasting mode. With the
            // mode off and the flag on, the first line feed vanishes and the second is returned.
            const bool drop = mSkipNextLineFeed;
            mSkipNextLineFeed = mSkipLineFeeds;
            if (drop)
                continue;
            return c;
        }
        if (mAtLineStart && c == ' ')
            continue;
        mAtLineStart = false;
        mNextStartsLine = false;
        return c;
    }
}

// Passes over the rest of the line, its line feed included. It uses readRawChar, so comment signs
// and backslashes in the line have no effect.
CErrorList* CTextReader::onDirective()
{
    for (;;) {
        const uint32_t c = readRawChar();
        if (c == 0 || c == kLineFeed)
            return nullptr;
    }
}

// Returns the next character with comments removed and escapes decoded. mEscaped tells the caller
// whether the character came from an escape, which is how parseStr tells an escaped quote from a
// closing one.
CErrorList* CTextReader::readChar(uint32_t* out)
{
    for (;;) {
        const uint32_t c = readRawChar();
        if (c == '/' && !mNoComments && !mInDirective) {
            const uint32_t line = mLine;
            const uint32_t column = mColumn;
            const bool firstOfLine = mFirstOfLine;
            const bool mode = mSkipLineFeeds;
            // Line feeds must be visible from here on, because one of them ends a line comment and
            // one may directly follow a lone slash.
            setSkipLineFeeds(false);
            const uint32_t d = readRawChar();
            if (d != '/' && d != '*') {
                // The character after the slash is pushed with its own position before the
                // position of the slash is put back, so the caller sees the slash where it stands.
                pushBack(d, mLine, mColumn, mFirstOfLine);
                mLine = line;
                mColumn = column;
                mFirstOfLine = firstOfLine;
                setSkipLineFeeds(mode);
                mEscaped = false;
                *out = c;
                return nullptr;
            }
            if (d == '*') {
                if (CErrorList* error = skipCommentBlock(line, column))
                    return ZEK_PASS_ON(error);
            } else {
                const uint32_t e = readRawChar();
                if (e == '$') {
                    // While this is set, readChar takes a slash as an ordinary character, so a
                    // directive that reads through it meets no comments.
                    mInDirective = true;
                    CErrorList* error = onDirective();
                    mInDirective = false;
                    if (error)
                        return ZEK_PASS_ON(error);
                } else if (e != kLineFeed && e != 0) {
                    // The line feed that ends the comment is consumed with it and is not handed to
                    // the caller.
                    uint32_t skipped;
                    do
                        skipped = readRawChar();
                    while (skipped != kLineFeed && skipped != 0);
                }
            }
            setSkipLineFeeds(mode);
            continue;
        }
        if (c != '\\') {
            mEscaped = false;
            *out = c;
            return nullptr;
        }
        // Kept so that errors in the escape point at its backslash and not at the place where
        // reading stopped.
        const uint32_t line = mLine;
        const uint32_t column = mColumn;
        const bool mode = mSkipLineFeeds;
        setSkipLineFeeds(false);
        const uint32_t x = readRawChar();
        setSkipLineFeeds(mode);
        mEscaped = true;
        // An escape without a case of its own stands for the character itself, so a doubled
        // backslash gives one backslash and a backslash before a quote gives the quote.
        uint32_t value = x;
        switch (x) {
        case 'U':
        case 'u':
        case 'x':
            // U takes exactly 8 digits and u exactly 4; x passes 0, which means as many as follow.
            if (CErrorList* error = readHex(&value, x == 'U' ? 8 : (x == 'u' ? 4 : 0), line, column))
                return ZEK_PASS_ON(error);
            break;
        case 'b':
            value = 8;
            break;
        case 'n':
            value = kLineFeed;
            break;
        case 'r':
            value = kCarriageReturn;
            break;
        case 't':
            value = kTab;
            break;
        case kTab:
        case kLineFeed:
        case ' ':
            // A line continuation: the next line feed read is dropped.
            mSkipNextLineFeed = true;
            continue;
        case 0:
            return positionError("@zekstr_CTextReader_readChar_PrematureEOF Premature end of file (file '%1', line %2, pos %3).",
                                 line, column);
        default:
            break;
        }
        *out = value;
        return nullptr;
    }
}

// Reads hex digits into value: exactly that many when digits is above 0, otherwise at least one
// and up to the first other character. With digits 0, the text 41g gives 4 * 16 + 1 = 65 and
// leaves g to be read next. Beyond eight digits only the last eight count, since the 32-bit result
// wraps.
CErrorList* CTextReader::readHex(uint32_t* value, int32_t digits, uint32_t line, uint32_t column)
{
    uint32_t result = 0;
    int32_t count = 0;
    for (;;) {
        if (digits > 0 && count == digits)
            break;
        const uint32_t c = readRawChar();
        const int digit = hexDigit(c);
        if (digit < 0) {
            if (digits > 0)
                return positionError("@zekstr_CTextReader_readHex_InvalidHexValue Invalid hexadecimal value (file '%1', line %2, pos %3).",
                                     line, column);
            if (count == 0)
                return positionError("@zekstr_CTextReader_readHex_EmptyHexValue Empty hexadecimal value (file '%1', line %2, pos %3).",
                                     line, column);
            pushBack(c, mLine, mColumn, mFirstOfLine);
            break;
        }
        result = result * 16 + uint32_t(digit);
        ++count;
    }
    *value = result;
    return nullptr;
}

CErrorList* CTextReader::skipCommentBlock(uint32_t line, uint32_t column)
{
    // Starts false, so the star that opened the comment cannot also close it: a slash straight
    // after the opening does not end the comment.
    bool star = false;
    for (;;) {
        const uint32_t c = readRawChar();
        if (c == 0)
            return positionError("@zekstr_CTextReader_skipCommentBlock_UnfinishedComment Unfinished comment (file '%1', line %2, pos %3).",
                                 line, column);
        if (star && c == '/')
            break;
        star = c == '*';
    }
    // Makes readRawChar drop the blanks that follow the comment, as it does at the start of a
    // line.
    mAtLineStart = true;
    return nullptr;
}

CErrorList* CTextReader::parseId(CString& out, CTextPosition* start, uint32_t extra1, uint32_t extra2)
{
    out.assign("");
    const bool mode = mSkipLineFeeds;
    setSkipLineFeeds(false);
    // Lets readRawChar drop blanks before the identifier. The first character it returns clears
    // the flag, so a blank after the identifier ends it.
    mAtLineStart = true;
    bool first = true;
    for (;;) {
        uint32_t c;
        if (CErrorList* error = readChar(&c))
            return ZEK_PASS_ON(error);
        // Taken after readChar has passed blanks and comments, so it is the position of the first
        // real character.
        if (first && start)
            *start = CTextPosition{mLine, mColumn, &mFileName};
        // The extra characters count only when given: 0 is the end of the text.
        const bool idChar = isLetter(c) || c == '_' || (c != 0 && (c == extra1 || c == extra2));
        // Digits count from the second character on: a1 is read whole, while 1a fails on its first
        // character.
        if (idChar || (!first && isDigit(c))) {
            appendCodePoint(out, c);
            first = false;
            continue;
        }
        if (first) {
            // The message shows the character's code, so a leading 1 appears as 49.
            if (isDigit(c))
                return ZEK_ERROR("@zekstr_CTextReader_parseId_InvalidChar Invalid character '%1' encountered (file '%2', line %3, pos %4).",
                                 number(c), mFileName, number(mLine), number(mColumn));
            return positionError("@zekstr_CTextReader_parseId_prematureEOF Premature end of file (file '%1', line %2, pos %3).",
                                 mLine, mColumn);
        }
        // The character that ended the identifier goes back for the next reader. A line feed is
        // swallowed if the caller skips line feeds anyway, and kept if the caller wants to see it.
        if (!(c == kLineFeed && mode))
            pushBack(c, mLine, mColumn, mFirstOfLine);
        setSkipLineFeeds(mode);
        return nullptr;
    }
}

// Joins neighbouring quoted parts into one string: "ab" "cd" gives abcd. The first part fixes the
// quote character, so a part in the other kind of quote ends the string and is left for the next
// reader.
CErrorList* CTextReader::parseStr(CString& out, CTextPosition* start, bool allowUnquoted)
{
    out.assign("");
    const bool noComments = mNoComments;
    const bool mode = mSkipLineFeeds;
    setSkipLineFeeds(false);
    uint32_t quote = '"';
    bool anyPart = false;
    for (;;) {
        // Set again before each part, so blanks in front of an opening quote are dropped.
        mAtLineStart = true;
        uint32_t c;
        if (CErrorList* error = readChar(&c))
            return ZEK_PASS_ON(error);
        const bool opens = anyPart ? c == quote : (c == '"' || c == '\'');
        if (!opens) {
            if (!anyPart) {
                if (!allowUnquoted)
                    return positionError("@zekstr_CTextReader_parseStr_StringStartExpected String's starting quote expected (file '%1', line %2, pos %3).",
                                         mLine, mColumn);
                // The character goes back first, so parseUnquotedStr reads it again as its own
                // first character, with the same position.
                pushBack(c, mLine, mColumn, mFirstOfLine);
                if (CErrorList* error = parseUnquotedStr(out, start))
                    return ZEK_PASS_ON(error);
                break;
            }
            // Parts may stand on separate lines only when the caller skips line feeds; otherwise
            // the line feed ends the string and is pushed back.
            if (c == kLineFeed && mode)
                continue;
            pushBack(c, mLine, mColumn, mFirstOfLine);
            break;
        }
        if (!anyPart) {
            quote = c;
            if (start)
                *start = CTextPosition{mLine, mColumn, &mFileName};
        }
        anyPart = true;
        // Inside quotes a slash is plain text, so "a//b" keeps both slashes. Blanks are kept as
        // well, because reading the opening quote cleared mAtLineStart.
        mNoComments = true;
        for (;;) {
            if (CErrorList* error = readChar(&c))
                return ZEK_PASS_ON(error);
            if (c == quote && !mEscaped)
                break;
            if (c == 0)
                return positionError("@zekstr_CTextReader_parseStr_PrematureEOF Premature end of file when reading string (file '%1', line %2, pos %3).",
                                     mLine, mColumn);
            // A line feed written as an escape is part of the string, while a real line end before
            // the closing quote is an error.
            if (c == kLineFeed && !mEscaped)
                return positionError("@zekstr_CTextReader_parseStr_UnfinishedLine Unfinished line when reading string (file '%1', line %2, pos %3).",
                                     mLine, mColumn);
            appendCodePoint(out, c);
        }
        // Back to the caller's setting, so comments between two parts are skipped if they were
        // allowed before.
        mNoComments = noComments;
    }
    setSkipLineFeeds(mode);
    return nullptr;
}

// Collects letters, digits, '-' and '_' up to the first other character: for 12-a; the result is
// 12-a and the semicolon is pushed back. If the first character does not fit, the result is empty
// and no error is returned.
CErrorList* CTextReader::parseUnquotedStr(CString& out, CTextPosition* start)
{
    out.assign("");
    const bool mode = mSkipLineFeeds;
    setSkipLineFeeds(false);
    bool first = true;
    for (;;) {
        uint32_t c;
        if (CErrorList* error = readChar(&c))
            return ZEK_PASS_ON(error);
        if (first && start)
            *start = CTextPosition{mLine, mColumn, &mFileName};
        first = false;
        if (isLetter(c) || isDigit(c) || c == '-' || c == '_') {
            appendCodePoint(out, c);
            continue;
        }
        // The ending line feed is consumed whatever the caller's mode. The end of the text needs
        // no push, as the decoders return 0 again once no bytes are left.
        if (c != kLineFeed && c != 0)
            pushBack(c, mLine, mColumn, mFirstOfLine);
        break;
    }
    setSkipLineFeeds(mode);
    return nullptr;
}

} // namespace zek
