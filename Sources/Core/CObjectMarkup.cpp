// CObject: the compiled-markup loader. Documents come from the resource reader: an
// embedded one is read in place, a file is read into memory first. The format is
// described in CObject.h; every read goes through a bounded CMarkupCursor.

#include "Core/CObject.h"

#include "Core/ByteOrder.h"
#include "Core/CConsole.h"
#include "Core/CDataBuffer.h"
#include "Core/CMarkupCursor.h"
#include "Core/CMarkupStringTable.h"
#include "Core/CResourceReader.h"
#include "Core/CStaticInit.h"
#include "Core/CTemplateBody.h"
#include "Platform/Clock.h"

#include <cstdio>

namespace zek {

namespace {

// Only builds the error, moving nothing. needed is the size of the read or skip that did not fit,
// so a 4-byte length with 1 byte left reports "4 bytes needed, 1 left".
[[nodiscard]] CErrorList* prematureEnd(const CMarkupCursor& cursor, uint64_t needed)
{
    return ZEK_ERROR("@zekstr_CObject_readNode_PrematureEnd Premature end of compiled markup (%1 bytes needed, %2 left).",
                     CString::fromInt64(int64_t(needed)), CString::fromInt64(int64_t(cursor.left())));
}

// A missing table is reported as one of 0 strings, so callers need no null check of their own.
[[nodiscard]] CErrorList* badStringId(uint32_t id, const CMarkupStringTable* table)
{
    return ZEK_ERROR("@zekstr_CObject_readNode_BadStringId String id %1 out of range in compiled markup (%2 strings).",
                     CString::fromInt64(id), CString::fromInt64(table ? table->count() : 0));
}

// Reads a string id at the cursor and looks it up.
[[nodiscard]] CErrorList* readString(CMarkupCursor& cursor, const CMarkupStringTable* table, const CString*& out)
{
    // Ids are 16 bits wide, so a node can refer to indexes 0 to 65535 at most, however many
    // strings the header announces.
    uint16_t id = 0;
    if (!cursor.readU16(id))
        return prematureEnd(cursor, 2);
    out = table ? table->string(id) : nullptr;
    if (!out)
        return badStringId(id, table);
    return nullptr;
}

// The two header words of a document, and the bytes left in the stream after them.
[[nodiscard]] CErrorList* readTableHeader(CPosInputStream& stream, uint32_t& count, uint32_t& blockSize)
{
    // Both words are little-endian: bytes 0 to 3 hold the string count, bytes 4 to 7 the block
    // size. The count is not checked here but handed on to setBlock.
    uint8_t header[8];
    if (CErrorList* error = stream.read(header, 8))
        return ZEK_PASS_ON(error);
    count = readU32LE(header);
    blockSize = readU32LE(header + 4);
    uint32_t position = 0;
    uint32_t size = 0;
    if (CErrorList* error = stream.getPositionInt(position))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = stream.getSizeInt(size))
        return ZEK_PASS_ON(error);
    // The comparison keeps the unsigned subtraction from wrapping when the position is at or past
    // the end. In a 100-byte document the position is 8 here, so left is 92 and a block of 93
    // bytes is refused. Callers rely on this check before they allocate the block or compute where
    // the nodes start.
    const uint32_t left = size > position ? size - position : 0;
    if (blockSize > left)
        return ZEK_ERROR("@zekstr_CObject_readStringTable_BlockTooLarge String block of %1 bytes exceeds the %2 bytes left in the document.",
                         CString::fromInt64(blockSize), CString::fromInt64(left));
    return nullptr;
}

} // namespace

// Reads the header, then copies the string block into memory of its own. On success the stream
// stands on the first byte after the block, which is where loadXMLData starts reading the nodes.
CErrorList* CObject::readStringTable(CMarkupStringTable& table, CPosInputStream& stream)
{
    uint32_t count = 0;
    uint32_t blockSize = 0;
    if (CErrorList* error = readTableHeader(stream, count, blockSize))
        return ZEK_PASS_ON(error);
    auto* block = static_cast<uint8_t*>(CZekMemAllocator::alloc(blockSize));
    // Until setBlock is called the block belongs to this function, so a failed read has to free it
    // here.
    if (CErrorList* error = stream.read(block, int32_t(blockSize))) {
        CZekMemAllocator::free(block);
        return ZEK_PASS_ON(error);
    }
    if (CErrorList* error = table.setBlock(block, blockSize, count, true))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// Both branches below end with a filled string table and a cursor on the root node; from there
// readNode does the same work for either source. Errors are collected in one variable so that a
// single exit releases the table.
CErrorList* CObject::loadXMLData(const CString& name, bool runPasses)
{
    // Taken before the resource is opened, so the printed time includes opening and reading it.
    const uint64_t start = platform::rawMonotonicNanoseconds();

    CResourceReader reader;
    if (CErrorList* error = reader.open(name))
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    CMarkupStringTable* table = CMarkupStringTable::create();
    CDataBuffer contents;
    CMarkupCursor cursor;
    bool inPlace = false;
    CErrorList* error = nullptr;

    if (const uint8_t* document = reader.getStaticData()) {
        // Embedded: the string block and the nodes are used where they lie.
        inPlace = true;
        uint32_t count = 0;
        uint32_t blockSize = 0;
        uint32_t size = 0;
        error = readTableHeader(reader, count, blockSize);
        if (!error)
            error = reader.getSizeInt(size);
        if (!error)
            error = table->setBlock(document + 8, blockSize, count, false);
        // The nodes follow the 8 header bytes and the block: with size 100 and blockSize 40 they
        // start at offset 48 and take 52 bytes. The subtraction cannot wrap, because
        // readTableHeader has already refused a block larger than the rest.
        if (!error)
            cursor = CMarkupCursor(document + 8 + blockSize, size - 8 - blockSize);
    } else {
        uint32_t position = 0;
        uint32_t size = 0;
        error = readStringTable(*table, reader);
        if (!error)
            error = reader.getPositionInt(position);
        if (!error)
            error = reader.getSizeInt(size);
        if (!error) {
            const uint32_t left = size > position ? size - position : 0;
            contents.setSize(left);
            error = reader.read(contents.data(), int32_t(left));
            // The cursor points into contents, which therefore has to live until readNode returns.
            // It is set even after a failed read, but the error check below returns before it is
            // used.
            cursor = CMarkupCursor(contents.data(), left);
        }
    }
    if (error) {
        CMarkupStringTable::release(&table);
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    }

    // The root node is preceded by a 4-byte word that is skipped here; child nodes have none.
    // Attributes and children are both read.
    if (CErrorList* readError = readNode(cursor, table, inPlace, runPasses, true, false, false)) {
        CMarkupStringTable::release(&table);
        return ZEK_PASS_ON_OBJECT(readError, getFullName());
    }

    const uint64_t now = platform::rawMonotonicNanoseconds();
    char times[96];
    // The first number is the duration of this load, the second the time since the process
    // started. The name is joined on outside the buffer, so its length cannot cut the numbers off.
    std::snprintf(times, sizeof times, "\" init time: %.4f s @ %.4f s", double(now - start) * 1e-9,
                  double(now - processStartTime()) * 1e-9);
    CString line = CString("loadXMLData \"") + name.toNarrow() + times;
    const CString& fullName = getFullName();
    if (!fullName.isEmpty())
        line = line + " // " + fullName;
    CConsole::printLine(line.toNarrow().c_str(), true);

    CMarkupStringTable::release(&table);
    return nullptr;
}

// Reads one node and, by recursion, everything below it. The order is fixed by the format and the
// passes: attributes first, then init and initRuntime, then the children, each completed before
// the next, and initChilds last, when all children exist. With runPasses false this element's own
// passes are left out and mInitState stays as it was, but its children still run theirs.
CErrorList* CObject::readNode(CMarkupCursor& cursor, CMarkupStringTable* table, bool inPlace, bool runPasses,
                              bool skipLeadingWord, bool skipAttributes, bool skipChildren)
{
    if (skipLeadingWord && !cursor.skip(4))
        return ZEK_PASS_ON_OBJECT(prematureEnd(cursor, 4), getFullName());
    uint8_t kind = 0;
    if (!cursor.readU8(kind))
        return ZEK_PASS_ON_OBJECT(prematureEnd(cursor, 1), getFullName());

    if (kind != 0) {
        // A template: keep the body for the objects made from it; it is not read now.
        const CString* classTag = nullptr;
        if (CErrorList* error = readString(cursor, table, classTag))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        uint32_t length = 0;
        if (!cursor.readU32(length))
            return ZEK_PASS_ON_OBJECT(prematureEnd(cursor, 4), getFullName());
        if (!cursor.has(length))
            return ZEK_PASS_ON_OBJECT(prematureEnd(cursor, length), getFullName());
        // The body's root must be an element: the passes that read it take it as one.
        if (length < 5 || cursor.pos[4] != 0)
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CObject_readNode_BadTemplateBody Template body of %1 bytes holds no element.",
                                    CString::fromInt64(length));
        setTemplateBody(new CTemplateBody(*classTag, cursor.pos, length, inPlace, table));
        cursor.skip(length);
        // These two passes run for a template whatever runPasses says, and init is not called on
        // this path.
        if (CErrorList* error = initRuntime())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = initChilds())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        mInitState = kStateComplete;
        return nullptr;
    }

    uint16_t attributeCount = 0;
    if (!cursor.readU16(attributeCount))
        return ZEK_PASS_ON_OBJECT(prematureEnd(cursor, 2), getFullName());
    if (skipAttributes) {
        // Each attribute is two 16-bit string ids, 4 bytes in all, so 3 attributes skip 12 bytes.
        if (!cursor.skip(4 * uint64_t(attributeCount)))
            return ZEK_PASS_ON_OBJECT(prematureEnd(cursor, 4 * uint64_t(attributeCount)), getFullName());
    } else {
        for (uint32_t i = 0; i < attributeCount; ++i) {
            const CString* name = nullptr;
            const CString* value = nullptr;
            CErrorList* error = readString(cursor, table, name);
            if (!error)
                error = readString(cursor, table, value);
            // An empty value or "false" counts as an attribute that is not there: setAttribute is
            // not called. Both ids have been read by then, so the cursor is on the next attribute
            // either way.
            if (!error && !value->isEmpty() && *value != "false")
                error = setAttribute(*name, *value, false);
            if (error)
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
    }

    if (runPasses) {
        if (CErrorList* error = init())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = initRuntime())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }

    // When children are skipped the cursor stays in front of the child count.
    if (!skipChildren) {
        uint16_t childCount = 0;
        if (!cursor.readU16(childCount))
            return ZEK_PASS_ON_OBJECT(prematureEnd(cursor, 2), getFullName());
        for (uint32_t i = 0; i < childCount; ++i) {
            const CString* tag = nullptr;
            const CString* name = nullptr;
            CErrorList* error = readString(cursor, table, tag);
            if (!error)
                error = readString(cursor, table, name);
            // Tested before the child is created, so a document that nests too deep fails with an
            // error instead of exhausting the call stack.
            if (!error && cursor.depth >= CMarkupCursor::kMaxDepth)
                error = ZEK_ERROR("@zekstr_CObject_readNode_TooDeep Compiled markup nests deeper than %1 levels.",
                                  CString::fromInt(CMarkupCursor::kMaxDepth));
            if (error)
                return ZEK_PASS_ON_OBJECT(error, getFullName());

            CObject* child = nullptr;
            if (CErrorList* createError = createChild(child, *tag, *name, false))
                return ZEK_PASS_ON_OBJECT(createError, getFullName());
            ++cursor.depth;
            CErrorList* readError = child->readNode(cursor, table, inPlace, true, false, false, false);
            // Undone before the error is looked at, so the depth is right on both ways out.
            --cursor.depth;
            if (readError) {
                // Only the child that failed is destroyed here; siblings read before it are left
                // alone.
                CObject::destroy(child);
                return ZEK_PASS_ON_OBJECT(readError, getFullName());
            }
            // Asked after the child was read, because its template body is set during that read.
            if (child->isTemplate())
                addTemplateName(child->getName(), child);
        }
    }

    if (runPasses) {
        if (CErrorList* error = initChilds())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        mInitState = kStateComplete;
    }
    return nullptr;
}

} // namespace zek
