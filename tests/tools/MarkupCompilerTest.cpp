#include "tools/markupc/MarkupCompiler.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using zek::markupc::compileMarkup;
using zek::markupc::MarkupCompileResult;

namespace {

using Bytes = std::vector<std::uint8_t>;
using zek::test::readFileBytes;

// A plain reader of compiled documents, written from the format alone. It lists every
// node as one line: indentation by depth, the tag and 'name' of its child record, for a
// template its <class tag>, then its attributes as key="value" in stored order. It
// throws on anything that does not fit the format.
class DocumentReader
{
public:
    explicit DocumentReader(Bytes bytes) : b_(std::move(bytes))
    {
        std::uint32_t count = u32At(0);
        blockSize = u32At(4);
        if (8 + std::size_t(blockSize) > b_.size())
            throw std::runtime_error("string block runs past the end");
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t offset = u32At(8 + 4 * std::size_t(i));
            std::size_t end = 8 + std::size_t(offset);
            while (end < 8 + std::size_t(blockSize) && b_[end] != 0)
                ++end;
            if (end >= 8 + std::size_t(blockSize))
                throw std::runtime_error("string " + std::to_string(i) + " has no zero byte in the block");
            offsets.push_back(offset);
            strings.emplace_back(reinterpret_cast<const char*>(b_.data()) + 8 + offset, end - 8 - offset);
        }
    }

    std::vector<std::string> strings; // by id
    std::vector<std::uint32_t> offsets;
    std::uint32_t blockSize = 0;
    std::uint32_t rootTag = 0;

    std::vector<std::string> listTree()
    {
        std::vector<std::string> lines;
        pos_ = 8 + std::size_t(blockSize);
        rootTag = u32();
        readNode(0, "(root)", lines);
        if (pos_ != b_.size())
            throw std::runtime_error("bytes left after the root node");
        return lines;
    }

private:
    void readNode(int depth, std::string line, std::vector<std::string>& lines)
    {
        if (u8() != 0) {
            std::uint16_t classTag = u16();
            std::uint32_t length = u32();
            std::size_t bodyStart = pos_;
            if (u32() != classTag)
                throw std::runtime_error("template body does not start with its class tag");
            line += " <" + str(classTag) + ">";
            if (u8() != 0)
                throw std::runtime_error("template body is not an element node");
            readElement(depth, line, lines);
            if (pos_ - bodyStart != length)
                throw std::runtime_error("template body length does not match its contents");
            return;
        }
        readElement(depth, line, lines);
    }

    void readElement(int depth, std::string line, std::vector<std::string>& lines)
    {
        for (std::uint16_t n = u16(); n > 0; --n) {
            std::string key = str(u16());
            line += " " + key + "=\"" + str(u16()) + "\"";
        }
        lines.push_back(std::string(2 * std::size_t(depth), ' ') + line);
        for (std::uint16_t n = u16(); n > 0; --n) {
            std::string tag = str(u16());
            std::string name = str(u16());
            readNode(depth + 1, tag + " '" + name + "'", lines);
        }
    }

    const std::string& str(std::uint16_t id) const { return strings.at(id); }

    std::uint32_t u32At(std::size_t at) const
    {
        return std::uint32_t(b_.at(at)) | std::uint32_t(b_.at(at + 1)) << 8 | std::uint32_t(b_.at(at + 2)) << 16 |
               std::uint32_t(b_.at(at + 3)) << 24;
    }
    std::uint8_t u8() { return b_.at(pos_++); }
    std::uint16_t u16()
    {
        std::uint16_t v = std::uint16_t(b_.at(pos_) | b_.at(pos_ + 1) << 8);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32()
    {
        std::uint32_t v = u32At(pos_);
        pos_ += 4;
        return v;
    }

    const Bytes b_;
    std::size_t pos_ = 0;
};

MarkupCompileResult compileOk(const std::string& xml)
{
    MarkupCompileResult result = compileMarkup(xml);
    EXPECT_TRUE(result.ok()) << result.error;
    return result;
}

std::vector<std::string> listTree(const std::string& xml)
{
    MarkupCompileResult result = compileOk(xml);
    if (!result.ok())
        return {};
    return DocumentReader(result.bytes).listTree();
}

// <r> with n children <a v="prefix0"/> ... ; with distinct values each adds one string.
std::string manyChildren(std::size_t n, bool distinct)
{
    std::string xml = "<r>";
    for (std::size_t i = 0; i < n; ++i)
        xml += distinct ? "<a v=\"" + std::to_string(i) + "\"/>" : "<a/>";
    return xml + "</r>";
}

// <r a0="a0" a1="a1" ...>: n attributes and n + 1 strings.
std::string manyAttributes(std::size_t n)
{
    std::string xml = "<r";
    for (std::size_t i = 0; i < n; ++i)
        xml += " a" + std::to_string(i) + "=\"a" + std::to_string(i) + "\"";
    return xml + "/>";
}

} // namespace

TEST(MarkupCompiler, SmallDocumentsMatchBytesWrittenByHand)
{
    struct Case
    {
        const char* name;
        const char* xml;
        Bytes bytes;
    };
    const Case cases[] = {
        {"element with attribute and named child", R"(<root a="1"><x name="n"/></root>)",
         {
             5, 0, 0, 0, 29, 0, 0, 0,                          // 5 strings, block of 29 bytes
             20, 0, 0, 0, 23, 0, 0, 0, 21, 0, 0, 0,            // ids 0 "", 1 "a", 2 "1"
             27, 0, 0, 0, 25, 0, 0, 0,                         // ids 3 "x", 4 "n"
             0, '1', 0, 'a', 0, 'n', 0, 'x', 0,                // text in byte order
             0, 0, 0, 0,                                       // root tag
             0, 1, 0, 1, 0, 2, 0,                              // element, a="1"
             1, 0, 3, 0, 4, 0,                                 // one child: tag x, name n
             0, 0, 0, 0, 0,                                    // an empty element
         }},
        {"template", R"(<r><template name="t" class="c" k="v"/></r>)",
         {
             6, 0, 0, 0, 42, 0, 0, 0,                          // 6 strings, block of 42 bytes
             24, 0, 0, 0, 31, 0, 0, 0, 29, 0, 0, 0,            // ids 0 "", 1 "template", 2 "t"
             25, 0, 0, 0, 27, 0, 0, 0, 40, 0, 0, 0,            // ids 3 "c", 4 "k", 5 "v"
             0, 'c', 0, 'k', 0, 't', 0,
             't', 'e', 'm', 'p', 'l', 'a', 't', 'e', 0, 'v', 0,
             0, 0, 0, 0,                                       // root tag
             0, 0, 0, 1, 0,                                    // element, no attributes, one child
             1, 0, 2, 0,                                       // tag "template", name "t"
             1, 3, 0, 13, 0, 0, 0,                             // template of class "c", 13 bytes
             3, 0, 0, 0, 0, 1, 0, 4, 0, 5, 0, 0, 0,            // body: class again, k="v", no children
         }},
        {"text content", R"(<r>hi</r>)",
         {
             4, 0, 0, 0, 34, 0, 0, 0,                          // 4 strings, block of 34 bytes
             16, 0, 0, 0, 17, 0, 0, 0, 28, 0, 0, 0, 25, 0, 0, 0, // "", "content", "value", "hi"
             0, 'c', 'o', 'n', 't', 'e', 'n', 't', 0, 'h', 'i', 0, 'v', 'a', 'l', 'u', 'e', 0,
             0, 0, 0, 0,                                       // root tag
             0, 0, 0, 1, 0,                                    // element with one child
             1, 0, 1, 0,                                       // tag and name both "content"
             0, 1, 0, 2, 0, 3, 0, 0, 0,                        // value="hi", no children
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkupCompileResult result = compileOk(c.xml);
        EXPECT_EQ(result.bytes, c.bytes);
    }
}

TEST(MarkupCompiler, ReaderFindsEveryElementAttributeAndName)
{
    // The sample as the build step compiled it, read back by the plain reader.
    std::string built = readFileBytes(ZEK_TEST_SAMPLE_MARKUP_COMPILED);
    Bytes bytes(built.begin(), built.end());
    DocumentReader reader(bytes);
    const std::vector<std::string> expected = {
        R"((root) version="2.9")",
        R"(  core:object 'project' app-name="Brevantis" plugin-tail="0.4" app-vendor="Quenlar")",
        R"(    audio:param-registry 'param-registry' hierarchy="plugin" label="{/^ label?dB}")"
        R"( fps="{*/ui.global-data.frames-per-second frames-per-second}")",
        R"(  template 'ui:update-timer-group' <ui:update-timer-group> timer-tag="core:timer")",
        R"(    core:timer 'tick' order="{?-1}")",
        R"(    template 'ui:knob' <ui:knob> color="Knob")",
        R"(  template 'popup-menu' <ui:view> is-popup-window="true")",
        "    ui:caption 'caption' text=\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x86\x92 \xF0\x9D\x84\x9E\"",
        R"(  audio:param-remap 'param-remap')",
        R"(    content 'content' value="old=new; a = b")",
        R"(  ui:textview-p 'p')",
        R"(    content 'content' value="first & <raw>")",
        R"(    ui:textview-br 'textview-br')",
        R"(    content 'content' value="second")",
        R"(  core:object 'whatsnew')",
        R"(  core:object 'whatsnew')",
        R"(  font 'font')",
    };
    EXPECT_EQ(reader.listTree(), expected);
    EXPECT_EQ(reader.rootTag, 0u);
}

TEST(MarkupCompiler, BuildStepMatchesLibrary)
{
    MarkupCompileResult result = compileOk(readFileBytes(ZEK_TEST_SAMPLE_MARKUP_SOURCE));
    std::string built = readFileBytes(ZEK_TEST_SAMPLE_MARKUP_COMPILED);
    EXPECT_EQ(Bytes(built.begin(), built.end()), result.bytes);
}

TEST(MarkupCompiler, FalseAndEmptyValuesAreLeftOut)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* listing; // the root's line
    };
    const Case cases[] = {
        {"false",           R"(<r a="false" b="1"/>)",     R"((root) b="1")"},
        {"empty",           R"(<r a="" b="1"/>)",          R"((root) b="1")"},
        {"only these two",  R"(<r a="False" b="0" c=" "/>)", R"((root) a="False" b="0" c=" ")"},
        {"false text",      R"(<r>false</r>)",             R"((root))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = listTree(c.xml);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.listing);
    }

    // A left-out attribute leaves no trace in the string table either.
    DocumentReader reader(compileOk(R"(<r unused-name="false" kept="yes"/>)").bytes);
    EXPECT_EQ(std::count(reader.strings.begin(), reader.strings.end(), "unused-name"), 0);
    EXPECT_EQ(std::count(reader.strings.begin(), reader.strings.end(), "false"), 0);
}

// An attribute written "false" is left out, so an object whose default is on keeps it on:
// each one is warned about with the line it is written on, the document compiling all
// the same; "0", "False" and empty values are not.
TEST(MarkupCompiler, EveryAttributeWrittenFalseIsWarnedWithItsLine)
{
    struct Case
    {
        const char* name;
        const char* xml;
        std::vector<std::string> warnings; // "line: attribute"
    };
    const Case cases[] = {
        {"one", "<r>\n  <c is-vertical=\"false\"/>\n</r>", {"2: is-vertical"}},
        {"on a later line of its tag", "<r>\n<c a=\"1\"\n   b='false'\n   c = \"false\"/>\n</r>",
         {"3: b", "4: c"}},
        {"a name that ends another's", "<r>\n<c is-b=\"1\"\n b=\"false\"/></r>", {"3: b"}},
        {"in a template", "<r>\n<template name=\"t\" class=\"x\"\n  on=\"false\"/></r>", {"3: on"}},
        {"the root", "<r a=\"false\"/>", {"1: a"}},
        {"not these", "<r a=\"0\" b=\"False\" c=\"\" d=\"falsey\">false</r>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkupCompileResult result = compileOk(c.xml);
        std::vector<std::string> shown;
        for (const std::string& warning : result.warnings) {
            // "line L: attribute "name" of <tag> ..."
            const std::size_t quote = warning.find('"');
            ASSERT_NE(quote, std::string::npos) << warning;
            shown.push_back(warning.substr(5, warning.find(':') - 5) + ": " +
                            warning.substr(quote + 1, warning.find('"', quote + 1) - quote - 1));
            EXPECT_NE(warning.find("\"0\""), std::string::npos) << "says what to write: " << warning;
        }
        EXPECT_EQ(shown, c.warnings);
    }
}

// The product's own markup says "0" where it means off, so the build prints no warning
// and a new one stands out.
TEST(MarkupCompiler, TheProductMarkupCompilesWithoutWarnings)
{
    for (const char* name : {"SharedData.xml", "UserInterface.xml"}) {
        SCOPED_TRACE(name);
        const MarkupCompileResult result = compileOk(readFileBytes(std::string(ZEK_TEST_PRODUCT_MARKUP_DIR "/") + name));
        EXPECT_EQ(result.warnings, std::vector<std::string>{});
    }
}

// The build step prints each warning as "<file>:<line>: warning: ..." and still writes
// the document.
TEST(MarkupCompiler, TheToolPrintsWarningsWithFileAndLine)
{
    zek::test::CTempFolder folder;
    const std::string source = folder.file("warned.xml");
    const std::string output = folder.file("warned.bin");
    {
        std::ofstream out(source, std::ios::binary);
        out << "<r>\n  <c a=\"1\"\n     is-vertical=\"false\"/>\n</r>\n";
    }
    const zek::test::CProgramRun run =
        zek::test::runProgram(ZEK_MARKUPC_PATH, {source, output}, folder.file("stdout"), folder.file("stderr"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.substr(0, run.err.find(" warning:")), source + ":3:") << run.err;
    EXPECT_NE(run.err.find("\"is-vertical\""), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const Bytes compiled = compileOk(readFileBytes(source)).bytes;
    EXPECT_EQ(readFileBytes(output), std::string(compiled.begin(), compiled.end()));
}

TEST(MarkupCompiler, StringTableIsSortedUniqueAndStartsEmpty)
{
    DocumentReader reader(compileOk(readFileBytes(ZEK_TEST_SAMPLE_MARKUP_SOURCE)).bytes);
    reader.listTree();
    ASSERT_FALSE(reader.strings.empty());
    EXPECT_EQ(reader.strings[0], "");

    // Walk the strings in storage order: they are packed from the end of the offsets to
    // the end of the block, each once, in strictly ascending byte order.
    std::vector<std::pair<std::uint32_t, std::string>> stored;
    for (std::size_t id = 0; id < reader.strings.size(); ++id)
        stored.emplace_back(reader.offsets[id], reader.strings[id]);
    std::sort(stored.begin(), stored.end());
    std::uint32_t expectedOffset = std::uint32_t(4 * reader.strings.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i].second);
        EXPECT_EQ(stored[i].first, expectedOffset);
        expectedOffset += std::uint32_t(stored[i].second.size() + 1);
        if (i > 0) {
            const std::string& a = stored[i - 1].second;
            const std::string& b = stored[i].second;
            int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
            EXPECT_TRUE(order < 0 || (order == 0 && a.size() < b.size())) << "after " << a;
        }
    }
    EXPECT_EQ(expectedOffset, reader.blockSize);

    // Ids follow the document, not the storage: the root's "version" is written before
    // the first child's tag "core:object", which sorts first.
    auto id = [&](const char* s) { return std::find(reader.strings.begin(), reader.strings.end(), s) - reader.strings.begin(); };
    EXPECT_LT(id("version"), id("core:object"));
}

TEST(MarkupCompiler, LargestCountsStillFit)
{
    std::vector<std::string> children = listTree(manyChildren(65535, false));
    EXPECT_EQ(children.size(), 65536u);

    // "", "a", "v" and 65,533 values: exactly 65,536 strings, the last id 65,535.
    MarkupCompileResult result = compileOk(manyChildren(65533, true));
    DocumentReader reader(result.bytes);
    EXPECT_EQ(reader.strings.size(), 65536u);
    std::vector<std::string> lines = reader.listTree();
    ASSERT_EQ(lines.size(), 65534u);
    EXPECT_EQ(lines.back(), R"(  a 'a' v="65532")");

    std::vector<std::string> attributes = listTree(manyAttributes(65535));
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_NE(attributes[0].find(R"( a65534="a65534")"), std::string::npos);
}

TEST(MarkupCompiler, RejectsWhatTheFormatCannotHold)
{
    struct Case
    {
        const char* name;
        std::string xml;
        const char* message;
    };
    const Case cases[] = {
        {"where it went wrong",     "<r>\n<a>\n</r>",                             "line 3, column 3"},
        {"mismatched tag",          "<r>\n<a>\n</r>",                             "malformed XML: mismatched tag"},
        {"bad token",               "<r a=1/>",                                   "malformed XML"},
        {"empty input",             "",                                           "malformed XML: no element found"},
        {"two roots",               "<r/><s/>",                                   "malformed XML"},
        {"template without class",  R"(<r><template name="t"/></r>)",             "template \"t\" has no class tag"},
        {"template empty class",    R"(<r><template name="t" class=""/></r>)",    "has no class tag"},
        {"65,536 children",         manyChildren(65536, false),                   "65536 children"},
        {"65,536 attributes",       manyAttributes(65536),                        "65536 attributes"},
        {"65,537 strings",          manyChildren(65534, true),                    "more than 65536 different strings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkupCompileResult result = compileMarkup(c.xml);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.bytes.empty());
        EXPECT_NE(result.error.find(c.message), std::string::npos) << result.error;
    }
}
