#pragma once
// CTextReader: reads a text file as characters and tokens for the framework's
// line-oriented and C-like text formats. The whole file is loaded into memory at
// opening and decoded one character at a time; characters are code points (u32) and the
// character 0 stands for the end of the text (a zero character inside the text reads
// the same).
//
// Three levels:
//  - raw characters (readRawChar): carriage returns are dropped; spaces and tabs are
//    dropped while at line start (the start of the text, after every line feed, after a
//    block comment, and at the start of the token readers); a tab moves the column up to
//    the next multiple of 4; line feeds are dropped in the skip-line-feeds mode, which
//    is on after opening, so the levels above see no line structure;
//  - characters (readChar): "//" line comments (up to and including the line feed),
//    "/*...*/" block comments (no nesting), "//$" directive lines handed to onDirective,
//    and backslash escapes: \U + 8 hex digits, \u + 4, \x + 1 or more, \b \n \r \t, a
//    backslash before a tab, space or line feed continues the line (nothing is returned
//    and the next line feed read is dropped), any other character stands for itself;
//  - tokens: identifiers (parseId), quoted strings whose parts written one after the
//    other are joined (parseStr), and unquoted strings of letters, digits, "-" and "_".
// Lines count from 1 and columns from 1 (0 before the first character). Every message
// names the file, the line and the column.
//
// A reader is opened once; after a token reader fails it is not read further.
// Errors: a fallible call returns a CErrorList pointer, null on success; errors of lower
// levels are passed on with a context frame. No lock; one thread at a time.

#include "Core/CArray.h"
#include "Core/CDataBuffer.h"
#include "Core/CString.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CFileReader;

// Where a token started.
struct CTextPosition
{
    uint32_t line = 0;
    uint32_t column = 0;
    const CString* fileName = nullptr;
};

class CTextReader : public CZekMemAllocator
{
public:
    // The encodings open accepts; any other value reads as 16-bit.
    static constexpr uint32_t kEncodingUTF8 = 0;
    static constexpr uint32_t kEncodingUTF16LE = 1;
    static constexpr uint32_t kEncodingUTF32LE = 2;
    static constexpr uint32_t kEncoding8Bit = 3;

    // Empty name, empty text.
    CTextReader() noexcept;
    virtual ~CTextReader();
    CTextReader(const CTextReader&) = delete;
    CTextReader& operator=(const CTextReader&) = delete;

    // Called by readChar when "//$" begins a line comment, with the directive flag set
    // (so "/" is an ordinary character) and the line-feed flags cleared (line feeds are
    // returned by readRawChar). The default reads raw characters up to and including the
    // next line feed or the end of the text and succeeds. An error is passed on by
    // readChar.
    [[nodiscard]] virtual CErrorList* onDirective();

    // Takes the open file reader's name and reads the whole file from its position into
    // memory (the reader may be closed afterwards). Encodings:
    //  - UTF-8: a lead byte takes 1 to 3 following bytes (their low 6 bits, unchecked);
    //    a sequence cut off by the end ends the text; stray bytes are skipped;
    //  - 16-bit little-endian units, each one character (no surrogate pairing), an odd
    //    last byte ignored;
    //  - 32-bit little-endian units, 1 to 3 bytes left over ignored;
    //  - 8-bit: each byte one character.
    // Errors of the size (above 2 GiB: "The size of the stream is above allowed 2 GB.")
    // and of the read are passed on.
    [[nodiscard]] CErrorList* open(CFileReader& file, bool noComments, uint32_t encoding);

    // The raw character level described above; 0 at the end of the text, which leaves
    // line and column as they were. Never fails.
    uint32_t readRawChar();
    // The character level described above; *c is 0 at the end of the text. Errors:
    //  - a backslash at the end: "Premature end of file (file '%1', line %2, pos %3)."
    //  - an unfinished block comment: "Unfinished comment (file '%1', line %2, pos %3)."
    //    at the comment's "/";
    //  - "\x" without a digit: "Empty hexadecimal value (file '%1', line %2, pos %3).";
    //  - "\u" or "\U" with a non-digit among its digits (consumed): "Invalid hexadecimal
    //    value (file '%1', line %2, pos %3).";
    // the escape messages at the backslash; an error of onDirective, passed on.
    [[nodiscard]] CErrorList* readChar(uint32_t* c);

    // Reads an identifier into out: letters, "_" and the extra characters (0 for none),
    // and digits after the first character. Blanks before it are dropped, line feeds
    // are not. The first character's position goes into start when given. The character
    // after the identifier is left to be read, except a line feed in the skip-line-feeds
    // mode, which is dropped. A character above 255 makes out 32-bit. Errors:
    //  - a digit first: "Invalid character '%1' encountered (file '%2', line %3, pos
    //    %4)." with %1 the character's code in decimal;
    //  - anything else first, the end included: "Premature end of file (file '%1', line
    //    %2, pos %3)." at that character;
    //  - errors of readChar, passed on.
    [[nodiscard]] CErrorList* parseId(CString& out, CTextPosition* start, uint32_t extra1 = 0, uint32_t extra2 = 0);

    // Reads a string into out: one or more parts quoted with '"' or "'" and written one
    // after the other (blanks between them dropped, line feeds too in the skip-line-feeds
    // mode; every part takes the first part's quote) are joined into one. Inside a part
    // comments are not recognised and escapes are resolved, so an escaped quote belongs
    // to the text; an escaped line feed ("\n") is kept too. The first part's opening
    // quote position goes into start when given. With allowUnquoted, a string that opens
    // with no quote is read by parseUnquotedStr instead (and may be empty). The character
    // after the string is left to be read. Errors, at the offending character:
    //  - no opening quote: "String's starting quote expected (file '%1', line %2, pos
    //    %3).";
    //  - a line feed inside a part: "Unfinished line when reading string (file '%1',
    //    line %2, pos %3).";
    //  - the end of the text, or an escaped zero character, inside a part: "Premature end
    //    of file when reading string (file '%1', line %2, pos %3).";
    //  - errors of readChar, passed on.
    [[nodiscard]] CErrorList* parseStr(CString& out, CTextPosition* start, bool allowUnquoted);

    // Reads an unquoted string into out: "0" to "9", "A" to "Z", "a" to "z", "-" and "_".
    // A line feed or the end of the text ends it and is consumed; any other character
    // ends it and is left to be read. The position of the first character read goes into
    // start when given. Errors of readChar are passed on.
    [[nodiscard]] CErrorList* parseUnquotedStr(CString& out, CTextPosition* start);

    // Reads hexadecimal digits (0-9, A-F, a-f) with raw characters into *value (32 bits:
    // only the last 8 digits count): exactly digits of them, or with digits below 1 as
    // many as there are (the first non-digit is left to be read). Errors, at the given
    // position (that of the escape's backslash): a non-digit before the count is reached,
    // consumed: "Invalid hexadecimal value ..."; no digit at all with any count, the
    // non-digit consumed: "Empty hexadecimal value ...".
    [[nodiscard]] CErrorList* readHex(uint32_t* value, int32_t digits, uint32_t line, uint32_t column);

    // Skips a block comment whose "/*" was just read: raw characters up to "*/" (any
    // number of "*" before the "/"), then blanks are dropped again. The end of the text
    // first: "Unfinished comment ..." at the given position (that of the "/").
    [[nodiscard]] CErrorList* skipCommentBlock(uint32_t line, uint32_t column);

    // Puts a character back with its position and first-of-line flag; the last one put
    // back is read first by readRawChar (and so by every level).
    void pushBack(uint32_t c, uint32_t line, uint32_t column, bool firstOfLine);

    // Sets the skip-line-feeds mode and the skip-next-line-feed flag together: with
    // false, readRawChar returns line feeds, as line-oriented formats need.
    void setSkipLineFeeds(bool skip);

    const CString& fileName() const { return mFileName; }
    // The position of the character just read.
    uint32_t line() const { return mLine; }
    uint32_t column() const { return mColumn; }
    // The character just read was the first of its line after the leading blanks.
    bool isFirstOfLine() const { return mFirstOfLine; }
    // The character just returned by readChar came from a backslash escape.
    bool isEscaped() const { return mEscaped; }

private:
    struct CPushed
    {
        uint32_t c;
        uint32_t line;
        uint32_t column;
        uint8_t firstOfLine;
    };

    uint32_t nextUTF8();
    uint32_t nextUTF16();
    uint32_t nextUTF32();
    uint32_t next8Bit();
    [[nodiscard]] CErrorList* positionError(const char* message, uint32_t line, uint32_t column) const;

    bool mAtLineStart = true;
    bool mNoComments = false;
    bool mFirstOfLine = false;
    CString mFileName;
    uint32_t (CTextReader::*mSource)() = &CTextReader::nextUTF8;
    CDataBuffer mText;
    const uint8_t* mRead = nullptr;
    uint32_t mLeft = 0;
    uint32_t mLine = 1;
    uint32_t mColumn = 0;
    bool mLineFeedPending = false;
    bool mNextStartsLine = true;
    bool mInDirective = false;
    bool mSkipNextLineFeed = true;
    bool mSkipLineFeeds = true;
    bool mEscaped = false;
    CArray<CPushed> mPushed;
};

} // namespace zek
