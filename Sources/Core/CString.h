#pragma once
// CString: the framework's string. Object names and paths, attribute values, messages,
// file names and every text shown to the user are CStrings.
//
// A string holds either 8-bit characters (narrow: unsigned bytes, each its own code
// point 0..255) or 32-bit characters (wide: code points as signed 32-bit values). It
// stays narrow until wider text joins it (copying or appending a wide string,
// makeWide, or the UTF-8 decoder meeting a code point above 255); assigning a byte
// string makes it narrow again.
//
// Storage: up to 27 bytes live inside the object (26 narrow or 5 wide characters plus
// the terminator); longer text lives in one block of the pool allocator. Growth
// reserves a quarter of the old block (plus 8 bytes narrow, 32 bytes wide); copies
// allocate exactly what they need. A buffer never shrinks and never returns inline.
// The character array always ends with a terminator of its width at index length.
//
// Threads: a string has no lock; one thread uses a given string at a time. Operations
// that grow a string allocate from the pool (never fails); nothing else allocates
// except operations that return a new string. No operation fails: parsers report
// through an optional ok flag, searches answer -1 for "not found".
//
// Positions and counts are character indexes. As a result -1 means "none"; as an
// argument -1 means "to the end" (counts) or "from the end" (findReverse start).

#include "Core/CStringUTF8Buffer.h"

#include <cstddef>
#include <cstdint>

namespace zek {

class CString
{
public:
    using NarrowChar = uint8_t;
    using WideChar = int32_t;

    // Bytes held inside the object before a pool block is needed.
    static constexpr int32_t kInlineBytes = 27;

    // Empty, narrow, inline. Never allocates.
    CString() noexcept;
    // Narrow copy of a zero-terminated byte string (null reads as empty); a pool block
    // of exactly length + 1 bytes when that exceeds the inline buffer.
    CString(const char* text);
    // Wide string from a zero-terminated text of 32-bit characters (null reads as empty).
    CString(const wchar_t* text);
    // Copy of the same width; a pool block of exactly the bytes needed when they
    // exceed the inline buffer.
    CString(const CString& other);
    ~CString();

    // Takes the source's width and characters.
    CString& operator=(const CString& other);
    CString& operator=(const char* text)
    {
        assign(text);
        return *this;
    }
    // Becomes narrow (a wide string is first emptied), then takes the bytes.
    void assign(const char* text);

    int32_t length() const { return mLength; }
    bool isEmpty() const { return mLength == 0; }
    bool isWide() const { return mWide != 0; }
    // True while the characters live in the inline buffer.
    bool isInline() const { return mChars == mInline; }
    // Size in bytes of the pool block; meaningful only while !isInline().
    int32_t capacity() const { return mCapacity; }

    // Character value at index i (0 <= i <= length; the terminator reads as 0).
    int32_t charAt(int32_t i) const { return mWide ? wideChars()[i] : narrowChars()[i]; }
    // The character array of a narrow string (length bytes and a 0 byte).
    const NarrowChar* narrowChars() const { return mChars; }
    NarrowChar* narrowChars() { return mChars; }
    // The character array of a wide string (length characters and a 0 character).
    const WideChar* wideChars() const { return reinterpret_cast<const WideChar*>(mChars); }
    WideChar* wideChars() { return reinterpret_cast<WideChar*>(mChars); }
    // The bytes of a narrow string, for the platform's byte-string functions. Only
    // meaningful for narrow strings; wide text goes out through toUTF8.
    const char* c_str() const { return reinterpret_cast<const char*>(mChars); }

    // Sets the length to n (negative reads as 0) and writes the terminator at n. When
    // the buffer must grow: an inline string takes a pool block of exactly the bytes
    // needed; a pool string grows by the reserve rule. With keep the characters are
    // kept, without it they are lost when the block moves. New characters past the old
    // length are left for the caller to write.
    void setLength(int32_t n, bool keep);
    // Converts to 32-bit storage in place, keeping the first n characters (callers
    // pass the length; n is clamped to 0..length). Nothing happens to a wide string.
    void makeWide(int32_t n);
    // Copy with each character cut to its low 8 bits.
    CString toNarrow() const;

    // Appends; a wide source makes this string wide first, a narrow source appended to
    // a wide string is widened character by character. Appending a string to itself
    // is allowed.
    CString& append(const CString& text);
    // Appends one 8-bit character (callers append ASCII only).
    CString& appendChar(char c);
    // A narrow string made from text, then append(tail).
    static CString concat(const char* text, const CString& tail);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const CString& a, const CString& b);

    // Lexicographic by character value across widths, a proper prefix first: negative,
    // zero or positive.
    static int compare(const CString& a, const CString& b);
    bool equals(const char* text) const;
    bool operator==(const char* text) const { return equals(text); }
    bool operator!=(const char* text) const { return !equals(text); }
    bool operator==(const CString& other) const { return compare(*this, other) == 0; }
    bool operator!=(const CString& other) const { return compare(*this, other) != 0; }

    // Substring from start (clamped to 0..length); count -1 or past the end runs to
    // the end; a count of 0 or less gives an empty narrow string. Same width otherwise.
    CString mid(int32_t start, int32_t count = -1) const;
    // First occurrence at or after start; -1 for an empty needle or a start at or past
    // the end.
    int32_t find(const CString& needle, int32_t start = 0) const;
    // Last occurrence starting at or before start (-1: from the end).
    int32_t findReverse(const CString& needle, int32_t start = -1) const;
    // Replaces count characters at position (count -1: to the end) by text.
    void replaceAt(int32_t position, int32_t count, const CString& text);
    void replaceAt(int32_t position, int32_t count, const char* text);
    // Replaces every occurrence of what, left to right; replaced text is never
    // searched again. Nothing happens when what is empty.
    void replaceAll(const CString& what, const CString& with);
    void replaceAll(const char* what, const char* with);
    // Appends the parts between separators to parts (any array with clear() and
    // add(const CString&), normally CStringArray). With skipEmpty empty parts are left
    // out; with clearFirst the array is cleared first. An empty string gives no part.
    template <class StringArray>
    void split(StringArray& parts, int32_t separator, bool skipEmpty, bool clearFirst) const
    {
        if (clearFirst)
            parts.clear();
        splitParts(separator, skipEmpty, [](void* target, const CString& part) { static_cast<StringArray*>(target)->add(part); },
                   &parts);
    }
    // Copy without leading and trailing space, tab, line feed and carriage return.
    CString trim() const;
    // Lower-case copy of the same width, following the process's locale.
    CString toLower() const;
    // Matches the text from start to its end against a pattern with "*" (any run) and
    // "?" (any one character); no escapes, no classes. Either width of text and pattern.
    bool matchWildcard(const CString& pattern, int32_t start = 0) const;
    bool matchWildcard(const char* pattern, int32_t start = 0) const;

    // Integer text in radix 2..36 (others read as 10), upper-case digits, zeros in
    // front up to minWidth characters (the sign counts, at most 129).
    static CString fromInt(int32_t value, int32_t minWidth = 0, int32_t radix = 10);
    static CString fromInt64(int64_t value, int32_t minWidth = 0, int32_t radix = 10);
    // value / 10^decimals with exactly decimals digits after a "." (decimals < 1
    // gives the plain integer).
    static CString fromFixedPoint(int64_t value, int32_t decimals);
    static CString fromFixed(int64_t value, int32_t decimals) { return fromFixedPoint(value, decimals); }

    // Whole text as a 32-bit integer: optional "-", then decimal digits, or
    // hexadecimal after "0x", "0X", "#" or "$". Overflow wraps. Anything else gives
    // def with *ok false.
    int32_t toInt(int32_t def = 0, bool* ok = nullptr) const;
    // Whole text as a double, correctly rounded: optional sign, digits, "." or "," and
    // at least one digit, exponent after a digit. On a stray character *ok is false
    // and the parts completed so far give the value.
    double toDouble(bool* ok = nullptr) const;
    // "0"/"false" and "1"/"true", else any number (true from a magnitude of 0.5 up);
    // anything else gives def with *ok false.
    bool toBool(bool def = false, bool* ok = nullptr) const;

    // The text as zero-terminated UTF-8 (surrogates and values above U+10FFFF left
    // out); the buffer's size counts the terminator.
    CStringUTF8Buffer toUTF8() const;
    // Replaces the contents by decoded UTF-8 of count bytes (or up to the zero byte).
    // Stays narrow while every character is at most 255. Decoding ends at a 0 value
    // or a sequence cut off by the end; malformed bytes are skipped.
    void setFromUTF8(const char* bytes, int32_t count);
    void setFromUTF8(const char* text);

    // The process-wide empty string, for "no text" arguments and results. Valid
    // between initGlobalEmptyString and releaseGlobalEmptyString; only read.
    static const CString& emptyString();

private:
    bool wideFlag() const { return mWide != 0; }
    void writeTerminator(int32_t n);
    void narrowInPlace();
    void appendBytes(const char* text, int32_t count);
    bool ownsAddress(const void* p) const;
    int32_t findChar(int32_t c, int32_t from) const;
    void splitParts(int32_t separator, bool skipEmpty, void (*emit)(void* target, const CString& part), void* target) const;

    // Field order is part of the framework's layout: chars, capacity, length, the
    // inline buffer, the wide flag.
    NarrowChar* mChars;
    int32_t mCapacity;
    int32_t mLength;
    alignas(4) NarrowChar mInline[kInlineBytes];
    uint8_t mWide;
};

// Construct and destroy the process-wide empty string. The static initialiser calls
// initGlobalEmptyString in its fixed order and registers releaseGlobalEmptyString as
// the exit handler. Both are idempotent; loading thread only.
void initGlobalEmptyString();
void releaseGlobalEmptyString();

} // namespace zek
