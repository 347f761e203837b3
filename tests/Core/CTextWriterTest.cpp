// The text writer: the exact bytes of 8-bit and 32-bit text and line ends, rewriting a
// file taken over from a reader with and without truncation, and the failures.

#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/CString.h"
#include "Core/CTextWriter.h"

#include "CStreamTestHelpers.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using zek::CErrorList;
using zek::CFileReader;
using zek::CString;
using zek::CTextWriter;
using zek::test::takeMessage;
using zek::test::readFileBytes;

namespace {

// The tests drive a CTextWriter on a path in a temporary folder and read the file back with
// readFileBytes, so they compare what reached the file rather than what the writer holds in its
// buffer. Calls that can fail return an error pointer, null on success, and takeMessage gives the
// text of a failure. Each test gets a fresh fixture, but cases looped inside one test share the
// same path.
class TextWriter : public testing::Test
{
protected:
    zek::test::CTempFolder temp;
    // Must stay declared after temp, since members are initialised in declaration order and this
    // initialiser calls temp.file.
    std::string path = temp.file("out.txt");
};

} // namespace

TEST_F(TextWriter, ExactBytes)
{
    struct Piece { CString text; bool lineEnd; };
    struct Case { const char* name; std::vector<Piece> pieces; std::string bytes; };
    // An 8-bit character is encoded as a code point, not copied: 0xE9 becomes C3 A9. In the 32-bit
    // case the characters take 3, 4 and 1 bytes, and the line end makes 9.
    const Case cases[] = {
        {"8-bit e acute",          {{CString("\xE9"), false}},                     "\xC3\xA9"},
        {"with a line end",        {{CString("\xE9"), true}},                      "\xC3\xA9\n"},
        {"lines as given",         {{CString("a = 1;"), true}, {CString("  b"), true}, {CString("c"), false}},
                                   "a = 1;\n  b\nc"},
        {"empty line",             {{CString(""), true}},                          "\n"},
        {"32-bit text",            {{CString(L"\u20AC\U0001F600x"), true}},        "\xE2\x82\xAC\xF0\x9F\x98\x80x\n"},
        {"no escaping",            {{CString("\"q\"\\\t%"), false}},               "\"q\"\\\t%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CTextWriter writer;
            ASSERT_EQ(writer.open(CString(path.c_str())), nullptr);
            for (const Piece& piece : c.pieces)
                ASSERT_EQ(writer.write(piece.text, piece.lineEnd), nullptr);
            // No truncation is asked for here, so open itself must empty the file: the 1-byte
            // "empty line" case follows one that left 12 bytes.
            ASSERT_EQ(writer.close(false), nullptr);
        }
        EXPECT_EQ(readFileBytes(path), c.bytes);
    }
}

TEST_F(TextWriter, FlushAndDestruction)
{
    CTextWriter writer;
    ASSERT_EQ(writer.open(CString(path.c_str())), nullptr);
    ASSERT_EQ(writer.write(CString("first"), true), nullptr);
    EXPECT_EQ(readFileBytes(path), "");  // still buffered
    ASSERT_EQ(writer.flush(), nullptr);
    EXPECT_EQ(readFileBytes(path), "first\n");

    // Opening another file sends what the first one still buffers to the first one.
    ASSERT_EQ(writer.write(CString("second"), false), nullptr);
    const std::string other = temp.file("other.txt");
    ASSERT_EQ(writer.open(CString(other.c_str())), nullptr);
    EXPECT_EQ(readFileBytes(path), "first\nsecond");
    {
        // The first writer also has this file open but has nothing buffered for it, so the bytes
        // read after the block come from the destruction of this one.
        CTextWriter scoped;
        ASSERT_EQ(scoped.open(CString(other.c_str())), nullptr);
        ASSERT_EQ(scoped.write(CString("kept"), false), nullptr);
    }
    EXPECT_EQ(readFileBytes(other), "kept");
}

TEST_F(TextWriter, RewriteTakenOverFile)
{
    struct Case { const char* name; bool truncate; const char* result; };
    // "abc" and its line end overwrite "0123". Truncating cuts the file at those 4 bytes;
    // otherwise "456789" stays behind them.
    const Case cases[] = {
        {"truncated",      true,  "abc\n"},
        {"not truncated",  false, "abc\n456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the digits are in the file
        // before the reader opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "0123456789";
        CFileReader reader;
        ASSERT_EQ(reader.open(CString(path.c_str()), true), nullptr);
        bool locked = false;
        ASSERT_EQ(reader.lock(locked, 0, 10), nullptr);
        ASSERT_TRUE(locked);
        char head[4];
        // Continuing from the reader's position would give "0123abc\n89" in the case without
        // truncation.
        ASSERT_EQ(reader.read(head, 4), nullptr);  // writing starts at 0 regardless

        CTextWriter writer;
        ASSERT_EQ(writer.openInherit(reader), nullptr);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_TRUE(reader.name().isEmpty());
        ASSERT_EQ(writer.write(CString("abc"), true), nullptr);
        ASSERT_EQ(writer.close(c.truncate), nullptr);
        EXPECT_EQ(readFileBytes(path), c.result);
    }
}

TEST_F(TextWriter, Failures)
{
    CTextWriter writer;
    EXPECT_EQ(takeMessage(writer.write(CString("x"), false)), "No target stream was opened.");

    CFileReader closed;
    EXPECT_EQ(takeMessage(writer.openInherit(closed)), "Unable to inherit file - file not open.");

    std::ofstream(path) << "x";
    CFileReader readOnly;
    ASSERT_EQ(readOnly.open(CString(path.c_str()), false), nullptr);
    EXPECT_EQ(takeMessage(writer.openInherit(readOnly)), "Unable to inherit file '" + path + "' - file is not writable.");
    // A refused takeover leaves the file with the reader, whereas a successful one closes the
    // reader and clears its name.
    EXPECT_TRUE(readOnly.isOpen());

    // The folder "no" is never created, so the open fails with error 2, the system's code for a
    // missing file or directory.
    const std::string nowhere = temp.file("no/folder.txt");
    EXPECT_EQ(takeMessage(writer.open(CString(nowhere.c_str()))),
              "Unable to open file '" + nowhere + "' for rewriting (error 2).");
}
