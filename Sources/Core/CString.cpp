/*
 * Implements a string whose characters are either single bytes or 32-bit values, as a width flag
 * in each object says. Text stays in a small buffer inside the object while it and its terminator
 * fit, and otherwise lives in a block from CZekMemAllocator. The editing methods size the buffer
 * through setLength, which also writes the terminator, and then fill in the characters; the width
 * flag must be right before that call, because it decides the byte count. Searching and comparing
 * accept mixed widths and go by character value, while appending wide text to a narrow string
 * widens the target first. Cutting, splitting and replacing are built on mid, find and append.
 */
#include "Core/CString.h"

#include "Core/CZekMemAllocator.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <new>

namespace zek {

namespace {

// Bytes for n characters and the terminator.
inline int32_t bytesFor(int32_t n, bool wide) { return wide ? 4 * n + 4 : n + 1; }

inline bool isBlank(int32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Compares n characters of two arrays by value, whatever their widths.
template <class A, class B>
bool sameChars(const A* a, const B* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (int32_t(a[i]) != int32_t(b[i]))
            return false;
    return true;
}

// Character-by-character comparison of two terminated arrays by value.
template <class A, class B>
int compareTerminated(const A* a, const B* b)
{
    for (;; ++a, ++b) {
        const int32_t ca = *a;
        const int32_t cb = *b;
        if (ca != cb || ca == 0) {
            // The shorter string ranks first when it is a prefix of the other: "ab" against "abc"
            // meets 0 against 'c' and gives -1.
            if (ca == 0)
                return cb != 0 ? -1 : 0;
            // The test for cb == 0 matters for negative 32-bit characters: without it, a longer
            // string whose next character is negative would rank before its own prefix.
            return (ca > cb || cb == 0) ? 1 : -1;
        }
    }
}

// Returns the index in hay, not relative to start. A needle longer than hay makes the upper bound
// negative, so with start at zero or more the loop never runs and the result is -1.
template <class H, class N>
int32_t findForward(const H* hay, int32_t hayLength, const N* needle, int32_t needleLength, int32_t start)
{
    for (int32_t p = start; p <= hayLength - needleLength; ++p)
        if (sameChars(hay + p, needle, needleLength))
            return p;
    return -1;
}

// Knows nothing of the length of hay, so the caller must pass a start at which the whole needle
// still fits; findReverse does this. A negative start gives -1.
template <class H, class N>
int32_t findBackward(const H* hay, const N* needle, int32_t needleLength, int32_t start)
{
    for (int32_t p = start; p >= 0; --p)
        if (sameChars(hay + p, needle, needleLength))
            return p;
    return -1;
}

// Storage of the process-wide empty string; constructed by the static initialiser.
alignas(CString) unsigned char gEmptyStringStorage[sizeof(CString)];
// Guards both construction and release. It is cleared on release so that the start-up sequence can
// build the string again after staticFinalise.
bool gEmptyStringConstructed = false;

} // namespace

CString::CString() noexcept : mChars(mInline), mCapacity(0), mLength(0), mWide(0)
{
    // The inline buffer starts at offset 16, a multiple of four, which keeps it aligned for 32-bit
    // characters as well as bytes.
    static_assert(offsetof(CString, mCapacity) == 8 && offsetof(CString, mLength) == 12);
    static_assert(offsetof(CString, mInline) == 16 && offsetof(CString, mWide) == 16 + kInlineBytes);
    static_assert(sizeof(CString) == 48);
    mInline[0] = 0;
}

CString::CString(const char* text) : mChars(mInline), mCapacity(0), mLength(0), mWide(0)
{
    if (!text)
        text = "";
    const size_t n = std::strlen(text);
    mLength = int32_t(n);
    const int32_t needed = mLength + 1;
    // The count includes the terminator, so text whose bytes and terminator exactly fill the
    // inline buffer still stays inside the object.
    if (needed > kInlineBytes) {
        mChars = static_cast<NarrowChar*>(CZekMemAllocator::alloc(size_t(needed)));
        mCapacity = needed;
    }
    std::memcpy(mChars, text, size_t(needed));
}

CString::CString(const wchar_t* text) : mChars(mInline), mCapacity(0), mLength(0), mWide(1)
{
    static_assert(sizeof(wchar_t) == sizeof(WideChar), "wide text is 32-bit");
    int32_t n = 0;
    if (text)
        while (text[n] != 0)
            ++n;
    // The width flag is already 1 here, so setLength reserves 4 * n + 4 bytes. Null text gives n =
    // 0 and so an empty wide string.
    setLength(n, false);
    WideChar* out = wideChars();
    for (int32_t i = 0; i < n; ++i)
        out[i] = WideChar(text[i]);
}

CString::CString(const CString& other) : mChars(mInline), mCapacity(0), mLength(other.mLength), mWide(other.mWide)
{
    // Sized from the length, not from the capacity of the other string, so a copy does not inherit
    // its spare room.
    const int32_t needed = bytesFor(mLength, wideFlag());
    if (needed > kInlineBytes) {
        mChars = static_cast<NarrowChar*>(CZekMemAllocator::alloc(size_t(needed)));
        mCapacity = needed;
    }
    std::memcpy(mChars, other.mChars, size_t(needed));
}

CString::~CString()
{
    if (!isInline())
        CZekMemAllocator::free(mChars);
}

CString& CString::operator=(const CString& other)
{
    if (this == &other)
        return *this;
    // Empty first so that setLength neither copies the old characters nor reads them
    // with the new width.
    mLength = 0;
    mWide = other.mWide;
    setLength(other.mLength, false);
    std::memcpy(mChars, other.mChars, size_t(bytesFor(other.mLength, wideFlag())));
    return *this;
}

void CString::assign(const char* text)
{
    if (!text)
        text = "";
    if (ownsAddress(text)) {
        // The text lives in this string's own buffer, which the steps below rewrite.
        const CString copy(text);
        assign(copy.c_str());
        return;
    }
    if (wideFlag()) {
        // The length drops to zero before the width changes, so the old 32-bit characters are
        // never counted as bytes. Any heap block is kept and reused by setLength.
        mLength = 0;
        mWide = 0;
        writeTerminator(0);
    }
    const int32_t n = int32_t(std::strlen(text));
    setLength(n, false);
    std::memcpy(mChars, text, size_t(n));
}

// Tells whether p points anywhere into the current buffer, including spare room past the
// terminator. The addresses are compared as integers because ordering pointers to unrelated
// objects is not defined by the language.
bool CString::ownsAddress(const void* p) const
{
    const auto address = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(mChars);
    const int32_t size = isInline() ? kInlineBytes : mCapacity;
    return address >= begin && address < begin + uintptr_t(size);
}

void CString::writeTerminator(int32_t n)
{
    if (wideFlag())
        wideChars()[n] = 0;
    else
        mChars[n] = 0;
}

// Makes room for n characters of the current width, sets the length and writes the terminator; a
// negative n counts as zero. With keep false the old characters may be lost, and in either case
// new positions hold undefined values until the caller fills them. Shrinking never frees a block
// or returns to the inline buffer. Pointers into the buffer may dangle after a call that grows it.
void CString::setLength(int32_t n, bool keep)
{
    if (n < 0)
        n = 0;
    const bool wide = wideFlag();
    const int32_t needed = bytesFor(n, wide);
    if (isInline()) {
        if (needed > kInlineBytes) {
            auto* block = static_cast<NarrowChar*>(CZekMemAllocator::alloc(size_t(needed)));
            if (keep)
                std::memcpy(block, mInline, size_t(bytesFor(mLength, wide)));
            mChars = block;
            mCapacity = needed;
        }
    } else if (needed > mCapacity) {
        // The reserve makes repeated appends reallocate less often. A narrow block of 100 bytes
        // that must hold 101 grows to 101 + 25 + 8 = 134. A wide one that must hold 104 grows to
        // 104 + 24 + 32 = 160; the mask keeps the reserve a multiple of four.
        const int32_t reserve = wide ? ((mCapacity / 4) & ~3) + 32 : mCapacity / 4 + 8;
        const int32_t newCapacity = needed + reserve;
        if (keep) {
            mChars = static_cast<NarrowChar*>(CZekMemAllocator::realloc(mChars, size_t(newCapacity)));
        } else {
            CZekMemAllocator::free(mChars);
            mChars = static_cast<NarrowChar*>(CZekMemAllocator::alloc(size_t(newCapacity)));
        }
        mCapacity = newCapacity;
    }
    mLength = n;
    writeTerminator(n);
}

// Turns narrow text into 32-bit characters, keeping only the first n; n is clamped to the range
// from 0 to the length. A string that is already wide is left untouched, whatever n is.
void CString::makeWide(int32_t n)
{
    if (wideFlag())
        return;
    if (n < 0)
        n = 0;
    if (n > mLength)
        n = mLength;
    const int32_t needed = 4 * mLength + 4;
    // When inline text moves to a new block, source stays on the inline bytes, which are still
    // intact. After realloc it has to be taken again, because the old block may be gone.
    const NarrowChar* source = mChars;
    if (isInline()) {
        if (needed > kInlineBytes) {
            mChars = static_cast<NarrowChar*>(CZekMemAllocator::alloc(size_t(needed)));
            mCapacity = needed;
        }
    } else if (needed > mCapacity) {
        mChars = static_cast<NarrowChar*>(CZekMemAllocator::realloc(mChars, size_t(needed)));
        mCapacity = needed;
        source = mChars;
    }
    // From the end: character i is read before its four bytes overwrite bytes i..4i+3,
    // and every byte above i has been read already, so this runs in place.
    WideChar* out = reinterpret_cast<WideChar*>(mChars);
    // The terminator can go first: it fills bytes 4n to 4n+3, above the n source bytes whenever
    // there are any left to read.
    out[n] = 0;
    for (int32_t i = n - 1; i >= 0; --i)
        out[i] = WideChar(source[i]);
    mLength = n;
    mWide = 1;
}

void CString::narrowInPlace()
{
    // From the front: byte i is written after the 32-bit character i/4 <= i was read.
    const WideChar* in = wideChars();
    // The loop includes the terminator. Each character keeps only its low byte, so 0x141 becomes
    // 0x41.
    for (int32_t i = 0; i <= mLength; ++i)
        mChars[i] = NarrowChar(uint32_t(in[i]) & 0xFF);
    mWide = 0;
}

CString CString::toNarrow() const
{
    CString copy(*this);
    if (copy.wideFlag())
        copy.narrowInPlace();
    return copy;
}

CString& CString::append(const CString& text)
{
    // Growing this string would change the length and perhaps move the buffer that text refers to,
    // so appending a string to itself works from a copy.
    if (&text == this) {
        const CString copy(text);
        return append(copy);
    }
    // Widening must come before setLength, which computes bytes from the current width. After this
    // step the widths can differ only when this string is wide and text is narrow, the case the
    // widening loop below handles.
    if (text.wideFlag() && !wideFlag())
        makeWide(mLength);
    const int32_t old = mLength;
    setLength(old + text.mLength, true);
    if (wideFlag() == text.wideFlag()) {
        const int32_t charSize = wideFlag() ? 4 : 1;
        std::memcpy(mChars + size_t(old) * size_t(charSize), text.mChars, size_t(text.mLength) * size_t(charSize));
    } else {
        WideChar* out = wideChars() + old;
        for (int32_t i = 0; i < text.mLength; ++i)
            out[i] = WideChar(text.mChars[i]);
    }
    return *this;
}

// Appends count bytes, widening each one if this string is wide. The text must not lie in this
// string's own buffer, since setLength may move it. The cast through NarrowChar keeps bytes above
// 127 positive.
void CString::appendBytes(const char* text, int32_t count)
{
    const int32_t old = mLength;
    setLength(old + count, true);
    if (wideFlag()) {
        WideChar* out = wideChars() + old;
        for (int32_t i = 0; i < count; ++i)
            out[i] = WideChar(NarrowChar(text[i]));
    } else {
        std::memcpy(mChars + old, text, size_t(count));
    }
}

CString& CString::appendChar(char c)
{
    const int32_t old = mLength;
    setLength(old + 1, true);
    if (wideFlag())
        wideChars()[old] = WideChar(NarrowChar(c));
    else
        mChars[old] = NarrowChar(c);
    return *this;
}

CString CString::concat(const char* text, const CString& tail)
{
    CString result(text);
    result.append(tail);
    return result;
}

CString operator+(const CString& a, const char* b)
{
    CString result(a);
    if (b)
        result.appendBytes(b, int32_t(std::strlen(b)));
    return result;
}

CString operator+(const CString& a, const CString& b)
{
    CString result(a);
    result.append(b);
    return result;
}

int CString::compare(const CString& a, const CString& b)
{
    if (a.wideFlag() && b.wideFlag())
        return compareTerminated(a.wideChars(), b.wideChars());
    if (!a.wideFlag() && !b.wideFlag()) {
        // With equal lengths memcmp covers all characters, including zeros inside the text.
        // Callers may rely only on the sign of the result, as its size differs between the
        // branches.
        if (a.mLength == b.mLength)
            return std::memcmp(a.mChars, b.mChars, size_t(a.mLength));
        return std::strcmp(a.c_str(), b.c_str());
    }
    if (a.wideFlag())
        return compareTerminated(a.wideChars(), b.narrowChars());
    return compareTerminated(a.narrowChars(), b.wideChars());
}

bool CString::equals(const char* text) const
{
    if (!text)
        text = "";
    if (wideFlag())
        return compareTerminated(wideChars(), reinterpret_cast<const NarrowChar*>(text)) == 0;
    return std::strcmp(c_str(), text) == 0;
}

// Out-of-range arguments are clamped rather than refused, and a count of -1 means the rest. For
// "hello", mid(3, 10) reduces the count to 2 and gives "lo". Clamping start first keeps the
// remaining length from going negative.
CString CString::mid(int32_t start, int32_t count) const
{
    if (start < 0)
        start = 0;
    if (start > mLength)
        start = mLength;
    if (count == -1 || count > mLength - start)
        count = mLength - start;
    if (count <= 0)
        return CString();
    CString result;
    // Set before setLength so that the buffer is sized for the source's width.
    result.mWide = mWide;
    result.setLength(count, false);
    const size_t charSize = wideFlag() ? 4 : 1;
    std::memcpy(result.mChars, mChars + size_t(start) * charSize, size_t(count) * charSize);
    return result;
}

int32_t CString::find(const CString& needle, int32_t start) const
{
    if (start < 0)
        start = 0;
    // An empty needle is never found, not even at start.
    if (needle.mLength == 0 || start >= mLength)
        return -1;
    if (!wideFlag() && !needle.wideFlag()) {
        // strstr relies on the terminators, and the hit is turned back into an index from the
        // beginning of the string.
        const char* hit = std::strstr(c_str() + start, needle.c_str());
        return hit ? int32_t(hit - c_str()) : -1;
    }
    if (wideFlag() && needle.wideFlag())
        return findForward(wideChars(), mLength, needle.wideChars(), needle.mLength, start);
    if (wideFlag())
        return findForward(wideChars(), mLength, needle.narrowChars(), needle.mLength, start);
    return findForward(narrowChars(), mLength, needle.wideChars(), needle.mLength, start);
}

int32_t CString::findReverse(const CString& needle, int32_t start) const
{
    if (needle.mLength == 0)
        return -1;
    // A start of -1, or one where the needle would run past the end, moves to the last place it
    // fits. In "a/b/c", looking for "/" from -1 starts at 4 and returns 3. The 64-bit sum cannot
    // overflow for a huge start, and a needle longer than the text leaves start negative, so
    // nothing is found.
    if (start == -1 || int64_t(start) + needle.mLength > mLength)
        start = mLength - needle.mLength;
    if (wideFlag())
        return needle.wideFlag() ? findBackward(wideChars(), needle.wideChars(), needle.mLength, start)
                                 : findBackward(wideChars(), needle.narrowChars(), needle.mLength, start);
    return needle.wideFlag() ? findBackward(narrowChars(), needle.wideChars(), needle.mLength, start)
                             : findBackward(narrowChars(), needle.narrowChars(), needle.mLength, start);
}

// Replaces count characters from position; a negative count means up to the end, and zero inserts.
// With "abcdef", position 2, count 3 and "X", the tail is "f", the string is cut to "ab", and the
// result is "abXf". A position past the end simply appends.
void CString::replaceAt(int32_t position, int32_t count, const CString& text)
{
    if (&text == this) {
        const CString copy(text);
        replaceAt(position, count, copy);
        return;
    }
    if (position < 0)
        position = 0;
    if (count < 0)
        count = mLength > position ? mLength - position : 0;
    // The tail is copied out before the cut below overwrites its first character with a
    // terminator. The 64-bit sum guards against overflow when count is very large.
    const CString tail = mid(int32_t(int64_t(position) + count > mLength ? mLength : position + count), -1);
    if (mLength > position)
        setLength(position, true);
    append(text);
    append(tail);
}

void CString::replaceAt(int32_t position, int32_t count, const char* text)
{
    replaceAt(position, count, CString(text));
}

void CString::replaceAll(const CString& what, const CString& with)
{
    if (what.mLength == 0)
        return;
    // Each replacement changes this string, so an argument that is the same object would change
    // during the loop; both are copied first.
    if (&what == this || &with == this) {
        const CString whatCopy(what);
        const CString withCopy(with);
        replaceAll(whatCopy, withCopy);
        return;
    }
    int32_t p = find(what, 0);
    while (p != -1) {
        replaceAt(p, what.mLength, with);
        // The search resumes after the inserted text, which is therefore never scanned again.
        // Replacing "a" by "aa" in "aba" gives "aabaa" and ends.
        p = find(what, p + with.mLength);
    }
}

void CString::replaceAll(const char* what, const char* with)
{
    replaceAll(CString(what), CString(with));
}

// Unlike the start of find, from is not clamped at zero, so it must not be negative.
int32_t CString::findChar(int32_t c, int32_t from) const
{
    if (from >= mLength)
        return -1;
    if (!wideFlag()) {
        // A narrow string never holds a character above 255.
        if (c < 0 || c > 255)
            return -1;
        const void* hit = std::memchr(mChars + from, c, size_t(mLength - from));
        return hit ? int32_t(static_cast<const NarrowChar*>(hit) - mChars) : -1;
    }
    const WideChar* chars = wideChars();
    for (int32_t i = from; i < mLength; ++i)
        if (chars[i] == c)
            return i;
    return -1;
}

// Calls emit for each part in order. "a,,b," gives "a", "", "b" and "", or just "a" and "b" with
// skipEmpty. Empty text gives no part at all, even without skipEmpty. The part passed to emit is a
// temporary, so the receiver must copy what it wants to keep.
void CString::splitParts(int32_t separator, bool skipEmpty, void (*emit)(void* target, const CString& part), void* target) const
{
    int32_t position = 0;
    for (;;) {
        const int32_t i = findChar(separator, position);
        if (i < 0)
            break;
        if (i > position)
            emit(target, mid(position, i - position));
        else if (!skipEmpty)
            emit(target, CString());
        position = i + 1;
    }
    if (position < mLength)
        emit(target, mid(position, -1));
    else if (position > 0 && !skipEmpty)
        emit(target, CString()); // the text ended with a separator
}

CString CString::trim() const
{
    int32_t first = 0;
    while (first < mLength && isBlank(charAt(first)))
        ++first;
    // All-blank text leaves here, so the backward loop below is sure to stop at a non-blank
    // character and needs no lower bound.
    if (first == mLength)
        return CString();
    int32_t last = mLength - 1;
    while (isBlank(charAt(last)))
        --last;
    return mid(first, last - first + 1);
}

CString CString::toLower() const
{
    CString result;
    result.mWide = mWide;
    // Lower-casing maps one character to one character, so the result has the same length. The
    // mapping follows the current C locale.
    result.setLength(mLength, false);
    if (wideFlag()) {
        const WideChar* in = wideChars();
        WideChar* out = result.wideChars();
        for (int32_t i = 0; i < mLength; ++i)
            out[i] = in[i] < 0 ? in[i] : WideChar(std::towlower(wint_t(in[i])));
    } else {
        // Bytes go to tolower as their unsigned values: a negative argument other than
        // EOF is undefined there.
        for (int32_t i = 0; i < mLength; ++i)
            result.mChars[i] = NarrowChar(std::tolower(mChars[i]));
    }
    return result;
}

namespace {

// Matches the text from t to end against the terminated pattern p. A run of "*" is
// tried at every text position from t onwards (only where the text holds the next
// literal pattern character); recursion is as deep as the pattern has star runs.
template <class T, class P>
bool wildcardMatch(const T* text, int32_t end, int32_t t, const P* p)
{
    for (;;) {
        const int32_t pc = int32_t(*p);
        // The pattern must cover the text to its end; running out of pattern earlier is a failure.
        if (pc == 0)
            return t == end;
        if (pc != '*') {
            if (t >= end)
                return false;
            if (pc != '?' && pc != int32_t(text[t]))
                return false;
            ++p;
            ++t;
            continue;
        }
        while (int32_t(*p) == '*')
            ++p;
        const int32_t next = int32_t(*p);
        if (next == 0)
            return true;
        // For "a*c" against "abcac", the star first tries the "c" at 2, fails because text
        // remains, then succeeds with the "c" at 4.
        for (; t < end; ++t)
            if ((next == '?' || int32_t(text[t]) == next) && wildcardMatch(text, end, t, p))
                return true;
        return false;
    }
}

// Picks the text's width; the callers have already picked the pattern's. A start at or past the
// end leaves an empty text, which only an empty pattern or one made solely of stars matches.
template <class P>
bool matchText(const CString& text, int32_t start, const P* pattern)
{
    if (start < 0)
        start = 0;
    if (start > text.length())
        start = text.length();
    if (text.isWide())
        return wildcardMatch(text.wideChars(), text.length(), start, pattern);
    return wildcardMatch(text.narrowChars(), text.length(), start, pattern);
}

} // namespace

bool CString::matchWildcard(const CString& pattern, int32_t start) const
{
    if (pattern.wideFlag())
        return matchText(*this, start, pattern.wideChars());
    return matchText(*this, start, pattern.narrowChars());
}

bool CString::matchWildcard(const char* pattern, int32_t start) const
{
    // The bytes are read as NarrowChar so that those above 127 equal the stored characters. A null
    // pattern acts as an empty one.
    return matchText(*this, start, reinterpret_cast<const NarrowChar*>(pattern ? pattern : ""));
}

// Valid only between initGlobalEmptyString and releaseGlobalEmptyString; the reference must not be
// used outside that span.
const CString& CString::emptyString()
{
    return *std::launder(reinterpret_cast<const CString*>(gEmptyStringStorage));
}

void initGlobalEmptyString()
{
    if (gEmptyStringConstructed)
        return;
    new (gEmptyStringStorage) CString();
    gEmptyStringConstructed = true;
}

void releaseGlobalEmptyString()
{
    if (!gEmptyStringConstructed)
        return;
    // The storage is a raw byte array, so the destructor has to be called by hand.
    std::launder(reinterpret_cast<CString*>(gEmptyStringStorage))->~CString();
    gEmptyStringConstructed = false;
}

} // namespace zek
