// The text reader over files in a temp folder: decoding, the raw character level with its
// positions, comments, directives and escapes, and the identifier and string readers
// with every error they report.

#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/CString.h"
#include "Core/CTextReader.h"

#include "CStreamTestHelpers.h"
#include "support/TempFolder.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using zek::CErrorList;
using zek::CFileReader;
using zek::CString;
using zek::CTextPosition;
using zek::CTextReader;
using zek::test::takeMessage;

namespace {

using Chars = std::vector<uint32_t>;
using zek::test::utf8;

// Typed like the characters the reader returns, so comparisons don't mix signed and unsigned
// values.
constexpr uint32_t LF = 10;

// Each test has its own temp folder with one file in it, which open overwrites at every call; a
// table of cases can thus run through the same path.
class TextReader : public testing::Test
{
protected:
    // Writes the bytes to the file and opens the reader over it.
    void open(CTextReader& reader, const std::string& bytes, uint32_t encoding = 0, bool noComments = false)
    {
        // The unnamed stream is closed at the end of the statement, so the bytes are on disk
        // before the reader opens the file. Binary mode keeps "\r\n" as it is, and the explicit
        // size lets zero bytes through.
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        // Lives only inside this helper, while the tests go on reading through the text reader
        // after it is gone.
        CFileReader file;
        ASSERT_EQ(file.open(CString(path.c_str()), false), nullptr);
        // A failed ASSERT leaves just this helper; the calling test continues with whatever the
        // reader holds.
        ASSERT_EQ(reader.open(file, noComments, encoding), nullptr);
    }

    // The message with "%F" standing for the file's name.
    std::string expand(const char* message) const
    {
        // No expected message becomes the empty text, which is also what readAll returns when it
        // reaches the end without an error.
        std::string text = message ? message : "";
        // Only the first "%F" is replaced, so a message may name the file once.
        const size_t at = text.find("%F");
        if (at != std::string::npos)
            text.replace(at, 2, path);
        return text;
    }

    // readChar until the end or an error: the characters and the error's message.
    std::string readAll(CTextReader& reader, Chars& chars)
    {
        // Ends the loop if a reader never reports its end; "no end" then matches none of the
        // expected messages.
        for (int guard = 0; guard < 1000; ++guard) {
            uint32_t c = 0;
            // Characters read before the error stay in the list, so a test can check both how far
            // the reader came and why it stopped.
            if (CErrorList* error = reader.readChar(&c))
                return takeMessage(error);
            // Zero marks the end of the text and is not stored.
            if (c == 0)
                return "";
            chars.push_back(c);
        }
        return "no end";
    }

    zek::test::CTempFolder temp;
    // Uses temp, so it must stay declared after it: members are initialised in the order of their
    // declaration.
    std::string path = temp.file("text.txt");
};

} // namespace

TEST_F(TextReader, Decoding)
{
    // The bytes are a std::string because some rows contain zero bytes, which are kept only by
    // passing the length.
    struct Case { const char* name; std::string bytes; uint32_t encoding; Chars chars; };
    // Encoding 0 is UTF-8, 2 is 32-bit, 3 is 8-bit; 1 is 16-bit, as is the unlisted 9. Units are
    // little-endian: 21 FF gives 0xFF21. Followers are masked without a check: C3 gives 3 shifted
    // by 6, 0xC0, and 'A' (0x41) adds its low six bits, 1, which makes 0xC1.
    const Case cases[] = {
        {"utf-8 one to four bytes",      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",     0, {'a', 0xE9, 0x20AC, 0x1F600}},
        {"utf-8 stray bytes skipped",    "\x80" "a\xF8" "b\xFF",                    0, {'a', 'b'}},
        {"utf-8 cut off ends the text",  "a\xE2\x82",                              0, {'a'}},
        {"utf-8 followers unchecked",    "\xC3" "A",                               0, {0xC1}},
        {"8-bit",                        "\xE9" "a",                               3, {0xE9, 'a'}},
        {"16-bit, odd byte ignored",     std::string("\x21\xFF" "a\0\0\xD8" "x", 7), 1, {0xFF21, 'a', 0xD800}},
        {"other values read 16-bit",     std::string("a\0b\0", 4),                 9, {'a', 'b'}},
        {"32-bit, short tail ignored",   std::string("\0\xF6\x01\0" "a\0\0\0" "xy", 10), 2, {0x1F600, 'a'}},
        {"zero inside ends the text",    std::string("a\0b", 3),                   0, {'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextReader reader;
        open(reader, c.bytes, c.encoding);
        Chars chars;
        // Raw reading, so no escape or comment handling interferes. The limit of 20 turns an
        // endless reader into a failed comparison.
        for (uint32_t ch = reader.readRawChar(); ch != 0 && chars.size() < 20; ch = reader.readRawChar())
            chars.push_back(ch);
        EXPECT_EQ(chars, c.chars);
    }
}

TEST_F(TextReader, RawCharactersAndPositions)
{
    // A character with the position the reader reports right after returning it, and whether it is
    // the first one on its line that is not dropped.
    struct Raw { uint32_t c; uint32_t line; uint32_t column; bool first; };
    struct Case { const char* name; const char* text; bool lineFeeds; std::vector<Raw> raw; };
    // Columns count from 1 and a tab advances to the next multiple of 4. In "  \tx" the blanks
    // take 1 and 2, the tab ends at 4 and x stands at 5. In "abc\t\tb" the tabs stand at 4 and 8,
    // so b is at 9. Blanks and tabs at a line's start are dropped but still counted, and a line
    // feed belongs to the line it ends.
    const Case cases[] = {
        {"carriage return and line feed dropped", "a\r\nb",  false, {{'a', 1, 1, true}, {'b', 2, 1, true}}},
        {"blanks at line start, tab rounded",     "  \tx",   false, {{'x', 1, 5, true}}},
        {"tab inside a line",                     "a\tb",    false, {{'a', 1, 1, true}, {9, 1, 4, false}, {'b', 1, 5, false}}},
        {"tab on a multiple of 4",                "abc\t\tb", false, {{'a', 1, 1, true}, {'b', 1, 2, false}, {'c', 1, 3, false},
                                                                      {9, 1, 4, false}, {9, 1, 8, false}, {'b', 1, 9, false}}},
        {"line feeds visible",                    "a\n  b",  true,  {{'a', 1, 1, true}, {LF, 1, 2, false}, {'b', 2, 3, true}}},
        {"empty lines",                           "\n\n\tx", true,  {{LF, 1, 1, true}, {LF, 2, 1, true}, {'x', 3, 5, true}}},
        {"blank inside a line kept",              "a b",     false, {{'a', 1, 1, true}, {' ', 1, 2, false}, {'b', 1, 3, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextReader reader;
        open(reader, c.text);
        // A new reader drops line feeds, so the rows that expect them have to switch this off.
        if (c.lineFeeds)
            reader.setSkipLineFeeds(false);
        for (const Raw& expected : c.raw) {
            EXPECT_EQ(reader.readRawChar(), expected.c);
            EXPECT_EQ(reader.line(), expected.line);
            EXPECT_EQ(reader.column(), expected.column);
            EXPECT_EQ(reader.isFirstOfLine(), expected.first);
        }
        const uint32_t line = reader.line();
        const uint32_t column = reader.column();
        // Reading at the end returns 0 and leaves the position at the last character, which is
        // where end-of-file errors point.
        EXPECT_EQ(reader.readRawChar(), 0u);
        EXPECT_EQ(reader.line(), line);
        EXPECT_EQ(reader.column(), column);
    }
}

TEST_F(TextReader, PushBackComesFirst)
{
    CTextReader reader;
    open(reader, "c");
    // The caller supplies the position along with the character, as the reader can't work it out
    // again.
    reader.pushBack('a', 7, 3, true);
    reader.pushBack('b', 7, 4, false);
    // Last in, first out: to put back several characters, push them in reverse order.
    EXPECT_EQ(reader.readRawChar(), uint32_t('b'));
    EXPECT_EQ(reader.column(), 4u);
    EXPECT_EQ(reader.readRawChar(), uint32_t('a'));
    EXPECT_EQ(reader.line(), 7u);
    EXPECT_TRUE(reader.isFirstOfLine());
    // With nothing pushed back any more, reading goes on in the file where it stood.
    EXPECT_EQ(reader.readRawChar(), uint32_t('c'));
}

TEST_F(TextReader, CharactersCommentsAndEscapes)
{
    // The characters are checked in the error rows too: they are those delivered before the error.
    struct Case { const char* name; const char* text; bool noComments; Chars chars; const char* error; };
    const Case cases[] = {
        {"lone slash",                  "a/b",             false, {'a', '/', 'b'},        nullptr},
        {"slash at the end",            "a/",              false, {'a', '/'},             nullptr},
        {"slash before a line feed",    "a/\nb",           false, {'a', '/', 'b'},        nullptr},
        {"line comment",                "a//c\nb",         false, {'a', 'b'},             nullptr},
        {"empty line comment",          "a//\nb",          false, {'a', 'b'},             nullptr},
        {"line comment at the end",     "//c",             false, {},                     nullptr},
        {"block comment",               "a/*x**/  b",      false, {'a', 'b'},             nullptr},
        {"empty block comment",         "/**/b",           false, {'b'},                  nullptr},
        {"comments off",                "a//b",            true,  {'a', '/', '/', 'b'},   nullptr},
        {"directive skipped",           "//$rest\nb",      false, {'b'},                  nullptr},
        {"unfinished comment",          "x/*abc",          false, {'x'},                  "Unfinished comment (file '%F', line 1, pos 2)."},
        {"slash after /* opens no end", "a/*/b",           false, {'a'},                  "Unfinished comment (file '%F', line 1, pos 2)."},
        {"any number of hex digits",    "\\x41,",          false, {0x41, ','},            nullptr},
        {"only the last 8 digits",      "\\x123456789z",   false, {0x23456789, 'z'},      nullptr},
        {"lower-case hex",              "\\xffG",          false, {0xFF, 'G'},            nullptr},
        {"empty hex",                   "\\x,",            false, {},                     "Empty hexadecimal value (file '%F', line 1, pos 1)."},
        {"colon is no hex digit",       "\\x:",            false, {},                     "Empty hexadecimal value (file '%F', line 1, pos 1)."},
        {"empty hex at the end",        "ab\\x",           false, {'a', 'b'},             "Empty hexadecimal value (file '%F', line 1, pos 3)."},
        {"four digits",                 "\\u20ACx",        false, {0x20AC, 'x'},          nullptr},
        {"bad digit in four",           "\\u12g4",         false, {},                     "Invalid hexadecimal value (file '%F', line 1, pos 1)."},
        {"too few digits",              "\\u12",           false, {},                     "Invalid hexadecimal value (file '%F', line 1, pos 1)."},
        {"eight digits",                "\\U0001F600",     false, {0x1F600},              nullptr},
        {"control escapes",             "\\n\\t\\r\\b",    false, {10, 9, 13, 8},         nullptr},
        {"others stand for themselves", "\\q\\:\\\\\\\"\\0", false, {'q', ':', '\\', '"', '0'}, nullptr},
        {"escaped slashes no comment",  "\\/\\/",          false, {'/', '/'},             nullptr},
        {"line continuation",           "a\\\n  b",        false, {'a', 'b'},             nullptr},
        {"continuation by a blank",     "a\\ b",           false, {'a', 'b'},             nullptr},
        {"backslash at the end",        "a\\",             false, {'a'},                  "Premature end of file (file '%F', line 1, pos 2)."},
        {"position on a later line",    "a\n  \\x,",       false, {'a'},                  "Empty hexadecimal value (file '%F', line 2, pos 3)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextReader reader;
        open(reader, c.text, 0, c.noComments);
        Chars chars;
        // Has to run before the next check, as it fills the list compared there.
        EXPECT_EQ(readAll(reader, chars), expand(c.error));
        EXPECT_EQ(chars, c.chars);
    }
}

TEST_F(TextReader, EscapedFlag)
{
    CTextReader reader;
    // The file holds a backslash and two quotes, so the reader delivers two equal characters, the
    // first of them escaped.
    open(reader, "\\\"\"");
    uint32_t c = 0;
    ASSERT_EQ(reader.readChar(&c), nullptr);
    EXPECT_EQ(c, uint32_t('"'));
    EXPECT_TRUE(reader.isEscaped());
    ASSERT_EQ(reader.readChar(&c), nullptr);
    EXPECT_EQ(c, uint32_t('"'));
    // The flag describes the last character read and is reset by the next one; ask for it before
    // reading on.
    EXPECT_FALSE(reader.isEscaped());
}

namespace {

// Collects the directive line with readChar, which treats "/" as ordinary inside it.
class CDirectiveReader : public CTextReader
{
public:
    // Called from within readChar once "//$" has been read, and itself calls readChar for the rest
    // of the line. It has to consume the line's end, because reading resumes right behind the
    // point where it stops.
    CErrorList* onDirective() override
    {
        for (;;) {
            uint32_t c = 0;
            // Passing the error on adds this handler's frame, one of the three lines counted in
            // the test below.
            if (CErrorList* error = readChar(&c))
                return ZEK_PASS_ON(error);
            // The line feed arrives here although the reader drops line feeds by default; without
            // it the loop would run on into the next line. Zero covers a directive on the last
            // line.
            if (c == 0 || c == 10)
                break;
            // Keeps the low byte only, which is enough for the plain ASCII directives used here.
            line += char(c);
        }
        // Counted once the whole line is in, so a read error above leaves the count unchanged.
        ++calls;
        if (fail)
            return ZEK_ERROR("@zekstr_Test_onDirective_Bad Bad directive.");
        return nullptr;
    }

    std::string line;
    int calls = 0;
    bool fail = false;
};

} // namespace

TEST_F(TextReader, DirectiveHandler)
{
    CDirectiveReader reader;
    open(reader, "x//$ set a//b\ny");
    Chars chars;
    EXPECT_EQ(readAll(reader, chars), "");
    // The directive leaves no trace in the normal text: 'x' is followed directly by 'y'.
    EXPECT_EQ(chars, (Chars{'x', 'y'}));
    EXPECT_EQ(reader.calls, 1);
    // The text starts right behind the "$", blank included, and "//" doesn't open a comment inside
    // it.
    EXPECT_EQ(reader.line, " set a//b");

    CDirectiveReader failing;
    failing.fail = true;
    open(failing, "//$z\n");
    uint32_t c = 0;
    CErrorList* error = failing.readChar(&c);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->lineCount(), 3);  // message, handler's frame, readChar's frame
    // The message comes without its leading "@..." identifier.
    EXPECT_EQ(takeMessage(error), "Bad directive.");
}

TEST_F(TextReader, Identifiers)
{
    // "next" is the character that readChar must return after the identifier; it shows that the
    // one that ended it was not swallowed. Rows with an error leave id and next unused.
    struct Case { const char* name; const char* text; uint32_t extra1; uint32_t extra2; bool lineFeeds; const char* id; uint32_t next; const char* error; };
    // The invalid character is printed as its decimal code, 50 for '2'. The end of the text, a
    // line feed and '=' share the other message. Its position is that of the last character read,
    // hence pos 0 for an empty text. With line feeds dropped, "ab\ncd" still ends at the line's
    // end and goes on with 'c'.
    const Case cases[] = {
        {"blanks before, blank after",   "  name2 =",    0,   0,   false, "name2",  ' ', nullptr},
        {"underscore and digits",        "_x9;",         0,   0,   false, "_x9",    ';', nullptr},
        {"up to the end",                "ab",           0,   0,   false, "ab",     0,   nullptr},
        {"extra characters",             "a.b-c+",       '.', '-', false, "a.b-c",  '+', nullptr},
        {"line feed after, dropped",     "ab\ncd",       0,   0,   false, "ab",     'c', nullptr},
        {"line feed after, kept",        "ab\ncd",       0,   0,   true,  "ab",     LF,  nullptr},
        {"escape in an identifier",      "a\\x62;",      0,   0,   false, "ab",     ';', nullptr},
        {"digit first",                  "2x",           0,   0,   false, "",       0,   "Invalid character '50' encountered (file '%F', line 1, pos 1)."},
        {"no identifier character",      "=",            0,   0,   false, "",       0,   "Premature end of file (file '%F', line 1, pos 1)."},
        {"empty text",                   "",             0,   0,   false, "",       0,   "Premature end of file (file '%F', line 1, pos 0)."},
        {"line feed first",              "\nabc",        0,   0,   false, "",       0,   "Premature end of file (file '%F', line 1, pos 1)."},
        {"error below is passed on",     "\\u1",         0,   0,   false, "",       0,   "Invalid hexadecimal value (file '%F', line 1, pos 1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextReader reader;
        open(reader, c.text);
        if (c.lineFeeds)
            reader.setSkipLineFeeds(false);
        CString id;
        // The start position is optional; IdentifierWidthAndStart asks for it.
        CErrorList* error = reader.parseId(id, nullptr, c.extra1, c.extra2);
        if (c.error) {
            EXPECT_EQ(takeMessage(error), expand(c.error));
            // After an error there is no defined next character to check.
            continue;
        }
        ASSERT_EQ(error, nullptr);
        EXPECT_EQ(utf8(id), c.id);
        // Starts as 1, so that an expected 0 must really have been written by readChar.
        uint32_t next = 1;
        ASSERT_EQ(reader.readChar(&next), nullptr);
        EXPECT_EQ(next, c.next);
    }
}

TEST_F(TextReader, IdentifierWidthAndStart)
{
    CTextReader reader;
    // The doubled backslash puts an escape into the file, so the reader, not the compiler, turns
    // it into the character 0x100.
    open(reader, "\n  x\\u0100y z");
    reader.setSkipLineFeeds(false);
    uint32_t c = 0;
    ASSERT_EQ(reader.readChar(&c), nullptr);
    // The line feed is read on its own first, since parseId would report an error on it.
    ASSERT_EQ(c, LF);
    CString id;
    CTextPosition start;
    // 0x100 is no identifier character by default; it is let in as the first extra one.
    ASSERT_EQ(reader.parseId(id, &start, 0x100, 0), nullptr);
    // The value 0x100 doesn't fit into 8 bits, so the identifier has to be stored wide.
    EXPECT_TRUE(id.isWide());
    EXPECT_EQ(utf8(id), "x\xC4\x80y");
    EXPECT_EQ(start.line, 2u);
    // The two blanks before the identifier are counted, so it starts at column 3 and not at 1.
    EXPECT_EQ(start.column, 3u);
    // The same address, not an equal name: the position points into the reader and must not
    // outlive it.
    EXPECT_EQ(start.fileName, &reader.fileName());
    EXPECT_EQ(utf8(reader.fileName()), path);
}

TEST_F(TextReader, Strings)
{
    // "value" is null in the error rows, where it is never compared, and "next" is again the
    // character left for the following read.
    struct Case { const char* name; const char* text; bool unquoted; bool lineFeeds; const char* value; uint32_t next; const char* error; };
    // Parts join only with the same kind of quote and no visible line feed between them, so "a"
    // before 'b' ends at the apostrophe and leaves it unread. An unquoted string does consume the
    // line feed that ends it. An escaped zero counts as the end of the file; an unfinished line is
    // reported at its line feed, in the row's text the third character.
    const Case cases[] = {
        {"two parts joined",              "\"ab\" \"cd\"",        false, false, "abcd", 0, nullptr},
        {"apostrophes, escaped quote",    "'it\\'s'\"x\"",        false, false, "it's",          '"',  nullptr},
        {"other quote inside",            "'a\"b'",               false, false, "a\"b",          0,    nullptr},
        {"escaped double quote",          "\"a\\\"b\"",           false, false, "a\"b",          0,    nullptr},
        {"comments not inside",           "\"a//b/*c\"",          false, false, "a//b/*c",       0,    nullptr},
        {"comment between parts",         "\"a\" /*c*/ \"b\"",    false, false, "ab",            0,    nullptr},
        {"line feed between, dropped",    "\"a\"\n  \"b\"",       false, false, "ab",            0,    nullptr},
        {"line feed between, kept",       "\"a\"\n\"b\"",         false, true,  "a",             LF,   nullptr},
        {"different quote ends",          "\"a\"'b'",             false, false, "a",             '\'', nullptr},
        {"escaped line feed kept",        "\"a\\nb\"",            false, false, "a\nb",          0,    nullptr},
        {"utf-8 text",                    "\"\xC3\xA9\"",         false, false, "\xC3\xA9",      0,    nullptr},
        {"wide escape",                   "\"\\u20AC\"",          false, false, "\xE2\x82\xAC",  0,    nullptr},
        {"empty string",                  "\"\";",                false, false, "",              ';',  nullptr},
        {"unquoted",                      "my-name_1;",           true,  false, "my-name_1",     ';',  nullptr},
        {"unquoted after blanks",         "  ab cd",              true,  false, "ab",            ' ',  nullptr},
        {"unquoted eats its line feed",   "ab\ncd",               true,  true,  "ab",            'c',  nullptr},
        {"unquoted empty at line feed",   "\nx",                  true,  true,  "",              'x',  nullptr},
        {"quoted when allowed",           "\"a b\"",              true,  false, "a b",           0,    nullptr},
        {"no opening quote",              "x",                    false, false, nullptr,         0,    "String's starting quote expected (file '%F', line 1, pos 1)."},
        {"line feed instead of a quote",  "\n\"a\"",              false, false, nullptr,         0,    "String's starting quote expected (file '%F', line 1, pos 1)."},
        {"line feed inside",              "\"a\n",                false, false, nullptr,         0,    "Unfinished line when reading string (file '%F', line 1, pos 3)."},
        {"end inside",                    "  \"ab",               false, false, nullptr,         0,    "Premature end of file when reading string (file '%F', line 1, pos 5)."},
        {"escaped zero inside",           "\"a\\x0\"",            false, false, nullptr,         0,    "Premature end of file when reading string (file '%F', line 1, pos 6)."},
        {"bad escape inside",             "\"\\x\"",              false, false, nullptr,         0,    "Empty hexadecimal value (file '%F', line 1, pos 2)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextReader reader;
        open(reader, c.text);
        if (c.lineFeeds)
            reader.setSkipLineFeeds(false);
        CString value;
        // The last argument allows a string without quotes; a quoted one is still read as such.
        CErrorList* error = reader.parseStr(value, nullptr, c.unquoted);
        if (c.error) {
            EXPECT_EQ(takeMessage(error), expand(c.error));
            continue;
        }
        ASSERT_EQ(error, nullptr);
        EXPECT_EQ(utf8(value), c.value);
        uint32_t next = 1;
        // After a closing quote the parser has to look ahead for another part; this read proves
        // that what it found there was put back.
        ASSERT_EQ(reader.readChar(&next), nullptr);
        EXPECT_EQ(next, c.next);
    }
}

TEST_F(TextReader, StringStartAndWidth)
{
    // The expected position is the start of the whole string: with "x" "y" that is column 3, the
    // first part's quote.
    struct Case { const char* name; const char* text; bool unquoted; bool wide; uint32_t line; uint32_t column; };
    const Case cases[] = {
        {"quoted",             "\n  \"x\" \"y\"", false, false, 2, 3},
        {"unquoted",           "\n   xy",         true,  false, 2, 4},
        {"wide after an escape", "\"\\u0100\"",   false, true,  1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextReader reader;
        open(reader, c.text);
        reader.setSkipLineFeeds(false);
        // Just the rows that begin on a second line; the wide one starts directly with its quote.
        if (c.text[0] == '\n') {
            uint32_t lf = 0;
            ASSERT_EQ(reader.readChar(&lf), nullptr);
            ASSERT_EQ(lf, LF);
        }
        CString value;
        CTextPosition start;
        ASSERT_EQ(reader.parseStr(value, &start, c.unquoted), nullptr);
        // One character beyond 8 bits makes the value wide, and plain text stays narrow.
        EXPECT_EQ(value.isWide(), c.wide);
        EXPECT_EQ(start.line, c.line);
        EXPECT_EQ(start.column, c.column);
        EXPECT_EQ(start.fileName, &reader.fileName());
    }
}

TEST_F(TextReader, OpenFailsOnAClosedFile)
{
    // Never opened, so the text reader is handed a file it can't read from.
    CFileReader file;
    CTextReader reader;
    // Any message will do, the wording is left open; success would give the empty text and fail
    // the check.
    EXPECT_NE(takeMessage(reader.open(file, false, 0)), "");
}
