/*
 * Turns XML text into the compiled byte document in two passes. Expat's callbacks first build a
 * tree of Node values, filtering attributes, turning runs of text into child nodes and checking
 * that counts fit their 16-bit fields. NodeWriter then walks the finished tree recursively,
 * appending records and handing out string ids as it goes. compileMarkup drives both passes and
 * puts the string table, which can only be laid out once the walk has met every string, in front
 * of the records. Each pass keeps its first error, and compileMarkup checks it before going on.
 */
#include "tools/markupc/MarkupCompiler.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace zek::markupc {

namespace {

constexpr std::size_t kMaxCount = 0xFFFF;            // attribute and child counts are u16
// A limit on how many strings there are, not on the highest id: ids 0 to 65535 make 65536 strings.
constexpr std::size_t kMaxStrings = 0x10000;         // string ids are u16
constexpr std::size_t kMaxSize = 0xFFFFFFFFu;        // block and body sizes are u32
// Pieces of 1 MiB keep the cast of a length to int in range, however long the source is.
constexpr std::size_t kChunk = std::size_t(1) << 20; // Expat takes lengths as int

const char kTemplateTag[] = "template";
const char kContentTag[] = "content";

struct Node
{
    std::string tag;      // the child record's tag ("template", "content", or the element's)
    std::string name;     // the child record's name
    std::string classTag; // templates only
    // Chooses the kind of record the writer emits. Once parsing has succeeded, a node with this
    // set has a classTag that is not empty.
    bool isTemplate = false;
    std::vector<std::pair<std::string, std::string>> attributes; // kept ones, document order
    std::vector<Node> children;
    // Where the start tag stands, for warnings; it stays 0 for nodes made from text.
    unsigned long line = 0;
};

// The match is exact, so "False" or " false" counts as a real value and is stored.
bool isLeftOut(const char* value)
{
    return value[0] == '\0' || std::strcmp(value, "false") == 0;
}

bool isWhitespaceOnly(const std::string& text)
{
    // Empty text passes too, so two tags with nothing between them make no content node.
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string localPart(const std::string& tag)
{
    std::size_t colon = tag.rfind(':');
    return colon == std::string::npos ? tag : tag.substr(colon + 1);
}

// Builds the node tree from Expat's callbacks. The open elements are kept as pointers:
// an element's vector of children only grows while that element is the innermost open one,
// so the pointers to its open ancestors stay valid.
class TreeBuilder
{
public:
    // The source must be the same text that is fed to the parser, because attributeLine uses the
    // parser's byte positions as indexes into it. The builder must also stay where it is while
    // parsing runs: Expat holds its address, and open_ points at its root member.
    TreeBuilder(XML_Parser parser, std::string_view source) : parser_(parser), source_(source) {}

    Node root;
    std::string error;
    std::vector<std::string> warnings;

    static void onStart(void* self, const XML_Char* tag, const XML_Char** attrs)
    {
        static_cast<TreeBuilder*>(self)->start(tag, attrs);
    }
    static void onEnd(void* self, const XML_Char*) { static_cast<TreeBuilder*>(self)->end(); }
    static void onText(void* self, const XML_Char* text, int length)
    {
        // Expat may deliver one run of text in several calls, so the pieces are gathered until the
        // next tag. No handler sees comments, so "a<!-- x -->b" becomes the single run "ab".
        static_cast<TreeBuilder*>(self)->text_.append(text, std::size_t(length));
    }

private:
    // Expat may still deliver a callback or two after a stop; they change nothing then.
    void start(const char* tag, const char** attrs)
    {
        if (!error.empty())
            return;
        // Text before this tag belongs to the parent, so it has to become a child there before the
        // new element is added, or document order would be lost.
        flushText();
        Node* node = &root;
        if (!open_.empty()) {
            open_.back()->children.emplace_back();
            node = &open_.back()->children.back();
        }
        node->tag = tag;
        node->line = XML_GetCurrentLineNumber(parser_);
        // Tested before the push, while open_ holds only the ancestors. A root element written
        // "template" is therefore an ordinary element, and its "class" is kept as an attribute.
        node->isTemplate = !open_.empty() && node->tag == kTemplateTag;
        open_.push_back(node);

        // Tells a missing name from one written name="", which stays empty and gets no default.
        bool named = false;
        for (const char** a = attrs; *a; a += 2) {
            const char* key = a[0];
            const char* value = a[1];
            if (std::strcmp(key, "name") == 0) {
                node->name = value;
                named = true;
            } else if (node->isTemplate && std::strcmp(key, "class") == 0) {
                node->classTag = value;
            } else if (!isLeftOut(value)) {
                node->attributes.emplace_back(key, value);
            } else if (value[0] != '\0') {
                warnings.push_back("line " + std::to_string(attributeLine(*node, key)) + ": attribute \"" + key +
                                   "\" of <" +
                                   node->tag + "> is written \"false\", which leaves it out (its default " +
                                   "holds); write \"0\" to switch it off");
            }
        }
        // Only the kept attributes count towards the limit, since the others are never written.
        if (node->attributes.size() > kMaxCount)
            return fail("element <" + node->tag + "> has " + std::to_string(node->attributes.size()) +
                        " attributes; at most 65535 fit the format");
        if (node->isTemplate && node->classTag.empty())
            return fail((named ? "template \"" + node->name + "\"" : std::string("template")) +
                        " has no class tag (attribute \"class\")");
        if (!named)
            node->name = node->isTemplate ? node->classTag : localPart(node->tag);
    }

    void end()
    {
        if (!error.empty())
            return;
        // Text after the last child tag may add one more child, so this comes before the count is
        // checked.
        flushText();
        Node* node = open_.back();
        if (node->children.size() > kMaxCount)
            return fail("element <" + node->tag + "> has " + std::to_string(node->children.size()) +
                        " children; at most 65535 fit the format");
        open_.pop_back();
    }

    // Text seen since the last tag becomes a "content" child unless it is indentation.
    void flushText()
    {
        if (!open_.empty() && !isWhitespaceOnly(text_)) {
            Node& content = open_.back()->children.emplace_back();
            content.tag = kContentTag;
            content.name = kContentTag;
            // Text that is exactly "false" still makes a content child, but one without a "value"
            // attribute.
            if (!isLeftOut(text_.c_str()))
                content.attributes.emplace_back("value", text_);
        }
        text_.clear();
    }

    // The line of the attribute written key="false" (or 'false') in the start tag being
    // read; the tag's own line when the source spells it otherwise (character references).
    unsigned long attributeLine(const Node& node, const char* key) const
    {
        const XML_Index tagStart = XML_GetCurrentByteIndex(parser_);
        if (tagStart < 0 || std::size_t(tagStart) >= source_.size())
            return node.line;
        const std::size_t tagEnd = std::min(source_.find('>', std::size_t(tagStart)), source_.size());
        const std::string_view tag = source_.substr(std::size_t(tagStart), tagEnd - std::size_t(tagStart));
        const std::string_view name(key);
        for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
            // Rejects a hit inside a longer name: looking for "on" in a tag with is-on="false"
            // finds the letters, but a '-' stands before them.
            const bool wordStart = at > 0 && std::strchr(" \t\r\n", tag[at - 1]);
            std::size_t i = at + name.size();
            const auto skipSpace = [&] {
                while (i < tag.size() && std::strchr(" \t\r\n", tag[i]))
                    ++i;
            };
            skipSpace();
            if (!wordStart || i >= tag.size() || tag[i] != '=')
                continue;
            ++i;
            skipSpace();
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'') && tag.substr(i + 1, 6) == std::string("false") + tag[i])
                return node.line + static_cast<unsigned long>(std::count(tag.begin(), tag.begin() + std::ptrdiff_t(at), '\n'));
        }
        return node.line;
    }

    void fail(std::string message)
    {
        // The first failure is kept. Expat counts columns from 0, hence the 1 added for the
        // message.
        if (error.empty()) {
            error = "line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(parser_) + 1) + ": " + std::move(message);
        }
        // XML_FALSE makes the stop final: XML_Parse reports an error, which ends the loop in
        // compileMarkup.
        XML_StopParser(parser_, XML_FALSE);
    }

    XML_Parser parser_;
    std::string_view source_;
    std::vector<Node*> open_;
    std::string text_;
};

// Writes the node records and gives string ids in the order strings are first written.
class NodeWriter
{
public:
    // The empty string is interned before anything else so that it gets id 0, the value written
    // for the root's tag.
    NodeWriter() { intern(""); }

    std::vector<std::uint8_t> out;
    std::vector<std::string> strings; // by id
    std::string error;

    void root(const Node& node)
    {
        u32(0); // the root's tag: the loading object stands in for the root element
        element(node);
    }

private:
    void element(const Node& node)
    {
        u8(0);
        u16(node.attributes.size());
        for (const auto& [key, value] : node.attributes) {
            u16(intern(key));
            u16(intern(value));
        }
        u16(node.children.size());
        for (const Node& child : node.children) {
            // The tag is interned before the name, and both before the child's own strings;
            // changing this order changes the ids and so the output bytes.
            u16(intern(child.tag));
            u16(intern(child.name));
            if (child.isTemplate)
                templateNode(child);
            else
                element(child);
        }
    }

    // The body's length is known only after the body is written, so four zero bytes hold its place
    // and are overwritten at the end. A template without attributes and children has a body of 9
    // bytes: 4 for the class id, 1 for the kind and 2 for each count.
    void templateNode(const Node& node)
    {
        std::uint16_t classId = intern(node.classTag);
        u8(1);
        u16(classId);
        std::size_t lengthAt = out.size();
        u32(0);
        std::size_t bodyStart = out.size();
        u32(classId);
        element(node);
        std::size_t length = out.size() - bodyStart;
        if (length > kMaxSize) {
            setError("template \"" + node.name + "\" is larger than 4 GiB");
            return;
        }
        for (int i = 0; i < 4; ++i)
            out[lengthAt + i] = std::uint8_t(length >> (8 * i));
    }

    std::uint16_t intern(const std::string& text)
    {
        // The next free id is the current number of strings, so an id is also the string's index
        // in strings. A repeated text gets its earlier id back.
        auto [it, added] = ids_.try_emplace(text, strings.size());
        if (added) {
            if (strings.size() == kMaxStrings) {
                // Takes the entry out again so that ids_ and strings stay in step. The walk goes
                // on with id 0, and its output is dropped because the error is set.
                ids_.erase(it);
                setError("more than 65536 different strings; string ids are 16-bit");
                return 0;
            }
            strings.push_back(text);
        }
        return std::uint16_t(it->second);
    }

    void setError(std::string message)
    {
        if (error.empty())
            error = std::move(message);
    }

    void u8(std::uint8_t v) { out.push_back(v); }
    // Keeps the low 16 bits, lowest byte first, so 258 becomes 2, 1. The counts passed in were
    // checked while the tree was built.
    void u16(std::size_t v)
    {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    }
    void u32(std::size_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    }

    std::unordered_map<std::string, std::size_t> ids_;
};

// Overwrites four bytes that must already exist, where NodeWriter's u32 appends them.
void putU32(std::vector<std::uint8_t>& out, std::size_t at, std::size_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = std::uint8_t(v >> (8 * i));
}

} // namespace

MarkupCompileResult compileMarkup(std::string_view xmlText)
{
    MarkupCompileResult result;

    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        result.error = "out of memory";
        return result;
    }
    TreeBuilder builder(parser, xmlText);
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, &TreeBuilder::onStart, &TreeBuilder::onEnd);
    XML_SetCharacterDataHandler(parser, &TreeBuilder::onText);

    std::size_t pos = 0;
    bool parsed = true;
    // The body runs at least once, so empty input still reaches Expat with the last flag set and
    // is reported as malformed. A source of 2.5 MiB takes three calls, and only the third is
    // marked last.
    do {
        std::size_t n = std::min(kChunk, xmlText.size() - pos);
        bool last = pos + n == xmlText.size();
        if (XML_Parse(parser, xmlText.data() + pos, int(n), last) != XML_STATUS_OK) {
            parsed = false;
            break;
        }
        pos += n;
    } while (pos < xmlText.size());

    // A failure raised by the builder also makes XML_Parse fail; its own message is kept in place
    // of Expat's. The position must be read before the parser is freed.
    if (!parsed && builder.error.empty()) {
        builder.error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                        std::to_string(XML_GetCurrentColumnNumber(parser) + 1) +
                        ": malformed XML: " + XML_ErrorString(XML_GetErrorCode(parser));
    }
    XML_ParserFree(parser);
    if (!builder.error.empty()) {
        result.error = std::move(builder.error);
        return result;
    }

    result.warnings = std::move(builder.warnings);
    NodeWriter writer;
    writer.root(builder.root);
    if (!writer.error.empty()) {
        result.error = std::move(writer.error);
        return result;
    }

    // String block: the offsets by id, then the text sorted by its bytes (std::string
    // compares chars as unsigned, the same order as memcmp).
    const std::vector<std::string>& strings = writer.strings;
    // Sorts ids rather than strings, because the node records already refer to strings by id.
    std::vector<std::size_t> order(strings.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return strings[a] < strings[b]; });

    std::size_t textSize = 0;
    for (const std::string& s : strings)
        textSize += s.size() + 1;
    std::size_t offsetsSize = 4 * strings.size();
    if (offsetsSize + textSize > kMaxSize) {
        result.error = "the string table is larger than 4 GiB";
        return result;
    }

    std::vector<std::uint8_t>& out = result.bytes;
    out.resize(8 + offsetsSize + textSize);
    putU32(out, 0, strings.size());
    putU32(out, 4, offsetsSize + textSize);
    // With "", "b" and "a" as ids 0, 1 and 2, the offsets take 12 bytes and the text 5. The text
    // is laid out as "", "a", "b", so ids 0, 1 and 2 get the offsets 12, 15 and 13.
    std::size_t at = offsetsSize; // counted from byte 8
    for (std::size_t id : order) {
        putU32(out, 8 + 4 * id, at);
        std::memcpy(out.data() + 8 + at, strings[id].data(), strings[id].size());
        at += strings[id].size() + 1; // the zero byte is already there
    }
    out.insert(out.end(), writer.out.begin(), writer.out.end());
    return result;
}

} // namespace zek::markupc
