// The compiled-markup loader: documents compiled from XML by the real markup compiler,
// or laid out byte by byte, loaded from the resource map (in place) and from files
// (copied), then compared with trees written out by hand.

#include "MarkupTestSupport.h"
#include "ObjectTestSupport.h"

#include "Core/CMarkupCursor.h"
#include "Core/CMarkupStringTable.h"
#include "Core/CObject.h"
#include "Core/CTemplateBody.h"
#include "support/RecordingConsole.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// One line per object, depth first: full name, type tag, init state, template class and
// where its body lies, then the attributes (without "full-name") as name=value:type with
// s for an 8-bit string, w for a 32-bit one, i for an int, b for a bool.
void dumpInto(CObject* object, std::vector<std::string>& out)
{
    std::string line = utf8(object->getFullName()) + " <" + utf8(object->typeTag()) + "> " +
                       std::to_string(object->initState());
    // Objects without a template body get no such part, which lets one dump format serve plain
    // objects and templates.
    if (const CTemplateBody* body = object->templateBody())
        line += std::string(" template <") + utf8(body->classTag()) + (body->isInPlace() ? "> in place" : "> copied");
    for (auto* node = object->attributes().first(); node; node = CVariantMap::next(node)) {
        // The name already opens the line. Repeating it would also add an entry to every expected
        // list.
        if (utf8(node->key) == "full-name")
            continue;
        const CString* text = nullptr;
        // A value that cannot be read as a string shows as "?", so it appears in the comparison
        // instead of vanishing.
        std::string shown = node->value.readString(text) ? utf8(*text) : "?";
        const char* kind = "?";
        switch (node->value.type()) {
        case CVariant::kTypeString: kind = node->value.stringValue().isWide() ? "w" : "s"; break;
        case CVariant::kTypeInt: kind = "i"; break;
        case CVariant::kTypeBool: kind = "b"; break;
        default: break;
        }
        line += " " + utf8(node->key) + "=" + shown + ":" + kind;
    }
    out.push_back(line);
    // Children follow their parent at once, in child order. Objects inside a template body do not
    // appear, because the body is kept as bytes until an object is made from it.
    for (int i = 0; i < object->childCount(); ++i)
        dumpInto(object->childAt(i), out);
}

std::vector<std::string> dump(CObject* object)
{
    std::vector<std::string> out;
    dumpInto(object, out);
    return out;
}

// A document using every construct the loader reads.
const char kSampleXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root title="Grüße" count="42" on="true" ratio="0.5" wide="Ω">
  <test:recorder name="project" value="7" other="x"/>
  <template name="knob" class="test:recorder" value="from-template" caption="{?none}">
    <test:plain name="part" label="inside"/>
    <template name="inner" class="test:plain" depth="2"/>
  </template>
  <test:plain name="panel">
    <test:plain name="leaf"/>
  </test:plain>
</root>)";

// Shared fixture: a root and a shared object from the base class, a store of test documents, and
// an object to load them into.
class MarkupLoad : public ObjectTreeTest
{
protected:
    CObject* holder()
    {
        // The holder is made on first use, so tests that load straight into root or shared do not
        // get an extra child.
        if (!mHolder)
            mHolder = add(root, "holder");
        return mHolder;
    }

    CTestDocuments documents;
    CObject* mHolder = nullptr;
};

} // namespace

TEST_F(MarkupLoad, CompiledDocumentBuildsItsTree)
{
    documents.embed("Sample.xml", compileXml(kSampleXml));
    // With true, loadXMLData also runs the loading object's own passes, which is why the holder
    // ends in state 4 here. The tests that pass false see it stay at 0.
    EXPECT_EQ(takeMessage(holder()->loadXMLData("Sample.xml", true)), "");
    const std::vector<std::string> expected = {
        "holder <test:plain> 4 count=42:i on=true:b ratio=0.5:s title=Grüße:s wide=Ω:w",
        "holder.project <test:recorder> 4 other=x:s value=7:i",
        "holder.knob <template> 4 template <test:recorder> in place",
        "holder.panel <test:plain> 4",
        "holder.panel.leaf <test:plain> 4",
    };
    // The attribute types come from the text: "42" is stored as an int and "true" as a bool, while
    // "0.5" stays a string. "Grüße" fits 8-bit characters, "Ω" needs the wide form.
    EXPECT_EQ(dump(holder()), expected);
    EXPECT_EQ(holder()->findTemplateObject("knob"), holder()->findChild("knob"));
    EXPECT_EQ(holder()->findChild("panel.leaf"), nullptr); // names, not paths
    // The search starts at a grandchild and still reaches the template, which is a child of the
    // holder, so template lookup climbs through the parents.
    EXPECT_EQ(holder()->findObject(".panel.leaf")->findTemplateObject("knob"), holder()->findChild("knob"));
}

TEST_F(MarkupLoad, FalseAndEmptyValuesStayAbsent)
{
    // The compiler leaves such values out, so this document is laid out by hand:
    // root {a="false", b="", c="7"} with one child "kid" (test:plain) {a="true"}.
    Bytes doc = stringTable({"", "false", "a", "b", "c", "test:plain", "kid", "7", "true"});
    // Fields refer to strings by their position in the table: "" is 0, "false" 1, "a" 2, "b" 3,
    // "c" 4, "test:plain" 5, "kid" 6, "7" 7 and "true" 8.
    putU32(doc, 0);                                        // root tag
    putU8(doc, 0);                                         // element
    putU16(doc, 3);                                        // attributes
    putU16(doc, 2), putU16(doc, 1);                        // a = "false"
    putU16(doc, 3), putU16(doc, 0);                        // b = ""
    putU16(doc, 4), putU16(doc, 7);                        // c = "7"
    putU16(doc, 1);                                        // one child
    putU16(doc, 5), putU16(doc, 6);                        // test:plain "kid"
    // The kid's record: element, one attribute, a = "true", no children.
    putU8(doc, 0), putU16(doc, 1), putU16(doc, 2), putU16(doc, 8), putU16(doc, 0);

    documents.embed("Hand.xml", doc);
    EXPECT_EQ(takeMessage(holder()->loadXMLData("Hand.xml", false)), "");
    const std::vector<std::string> expected = {
        "holder <test:plain> 0 c=7:i",
        "holder.kid <test:plain> 4 a=true:b",
    };
    EXPECT_EQ(dump(holder()), expected);
    // Each getter must hand back the default it was given, which shows that the attribute is
    // absent and not stored as false or empty.
    EXPECT_EQ(holder()->getAttrString("a", "default"), "default");
    EXPECT_FALSE(holder()->getAttrBool("a", false));
    EXPECT_EQ(holder()->getAttrInt("b", -1), -1);
}

TEST_F(MarkupLoad, PassesRunAroundEachElementInDocumentOrder)
{
    documents.embed("Passes.xml", compileXml(R"(<root>
      <test:recorder name="a" value="1" other="2">
        <test:recorder name="a1"/>
      </test:recorder>
      <test:recorder name="b"/>
    </root>)"));
    CObject* owner = add(root, "owner", "test:recorder");
    // Drops whatever creating the owner logged, so the comparison starts with the load.
    objectLog().clear();
    EXPECT_EQ(takeMessage(owner->loadXMLData("Passes.xml", true)), "");
    // Handlers run in initRuntime, the most recently set attribute first; each child is
    // complete before the next starts; the owner's initChilds sees all of them.
    const std::vector<std::string> expected = {
        "init owner (0 children)",      "initRuntime owner (0 children)",
        "init a (0 children)",          "initRuntime a (0 children)",
        "a other=2",                    "a value=1",
        "init a1 (0 children)",         "initRuntime a1 (0 children)",
        "initChilds a1 (0 children)",   "initChilds a (1 children)",
        "init b (0 children)",          "initRuntime b (0 children)",
        "initChilds b (0 children)",    "initChilds owner (2 children)",
    };
    // For a, "other" is handled before "value", the reverse of the document. Its child a1 finishes
    // before initChilds a, and b starts only after that.
    EXPECT_EQ(objectLog(), expected);
    EXPECT_EQ(owner->initState(), CObject::kStateComplete);

    // Without the passes the loading object's own are left to the caller.
    CObject* second = add(root, "second", "test:recorder");
    objectLog().clear();
    EXPECT_EQ(takeMessage(second->loadXMLData("Passes.xml", false)), "");
    ASSERT_FALSE(objectLog().empty());
    // The first and last lines belong to children, so nothing was logged for the loading object
    // before or after them.
    EXPECT_EQ(objectLog().front(), "init a (0 children)");
    EXPECT_EQ(objectLog().back(), "initChilds b (0 children)");
    EXPECT_EQ(second->initState(), CObject::kStateCreated);
}

TEST_F(MarkupLoad, TemplatesGiveObjectsTheirBodies)
{
    documents.embed("Sample.xml", compileXml(kSampleXml));
    objectLog().clear();
    // The templates are loaded into shared, while the objects below are created under root, so
    // finding "knob" there depends on the lookup reaching shared.
    EXPECT_EQ(takeMessage(shared->loadXMLData("Sample.xml", false)), "");
    CObject* knobTemplate = shared->findChild("knob");
    ASSERT_NE(knobTemplate, nullptr);
    // A template reaches state 4 without init; its body is not read while loading.
    EXPECT_EQ(knobTemplate->initState(), CObject::kStateComplete);
    EXPECT_EQ(knobTemplate->findChild("part"), nullptr);
    // The template is absent from the log altogether, so none of the recorder's passes ran for it.
    for (const std::string& line : objectLog())
        EXPECT_EQ(line.find("knob"), std::string::npos) << line;

    // These attributes are handed to createChild together with the template's own. In the dump
    // below "late" wins over the template's caption, while value still comes from the template.
    CVariantMap late;
    late.get("caption")->value.setFromString("late");
    CRecorderObject* knob = nullptr;
    EXPECT_EQ(takeMessage(root->createChild(knob, "knob", "k", true, &late, nullptr)), "");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->templateObject(), knobTemplate);
    const std::vector<std::string> expected = {
        "k <test:recorder> 3 caption=late:s value=from-template:s",
        "k.part <test:plain> 4 label=inside:s",
        "k.inner <template> 4 template <test:plain> in place",
    };
    // The object made directly stands at state 3, but the children built from the body are
    // complete at 4.
    EXPECT_EQ(dump(knob), expected);
    // A template inside a template body is a template of the object made from it.
    EXPECT_EQ(knob->findTemplateObject("inner"), knob->findChild("inner"));
    CObject* inner = nullptr;
    // The lookup starts at knob, because the inner template exists only as a child of an object
    // made from the outer one.
    EXPECT_EQ(takeMessage(knob->createChild(inner, "inner", "i", true, nullptr, nullptr)), "");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getAttrInt("depth"), 2);

    // The template's "{?none}" expands in the object, where caption is not yet set.
    CRecorderObject* plainKnob = nullptr;
    EXPECT_EQ(takeMessage(root->createChild(plainKnob, "knob", "k2", true, nullptr, nullptr)), "");
    ASSERT_NE(plainKnob, nullptr);
    // With caption unset, "{?none}" yields "none". The first knob was given a caption and kept
    // "late".
    EXPECT_EQ(utf8(plainKnob->getAttrString("caption")), "none");
}

TEST_F(MarkupLoad, FileDocumentGivesTheSameTreeWithCopiedBodies)
{
    const Bytes bytes = compileXml(kSampleXml);
    // The address of the embedded bytes is kept for the range check on the in-place body further
    // down.
    const uint8_t* embedded = documents.embed("Sample.xml", bytes);
    const std::string path = documents.file("Sample.xml", bytes);

    // Both objects are called "tree" under different parents, so their dumped names agree and the
    // two trees can be compared line by line.
    CObject* fromResource = add(root, "tree");
    CObject* fromFile = add(shared, "tree");
    EXPECT_EQ(takeMessage(fromResource->loadXMLData("Sample.xml", true)), "");
    EXPECT_EQ(takeMessage(fromFile->loadXMLData(path.c_str(), true)), "");

    std::vector<std::string> fileTree = dump(fromFile);
    // Asserted before index 2 is used. That line is the knob, the single line allowed to differ;
    // it is checked and then replaced so that the rest must match exactly.
    ASSERT_EQ(fileTree.size(), 5u);
    EXPECT_EQ(fileTree[2], "tree.knob <template> 4 template <test:recorder> copied");
    fileTree[2] = "tree.knob <template> 4 template <test:recorder> in place";
    EXPECT_EQ(fileTree, dump(fromResource));

    // In place the body lies in the resource; the copy holds the same bytes.
    const CTemplateBody* inPlace = fromResource->findChild("knob")->templateBody();
    const CTemplateBody* copied = fromFile->findChild("knob")->templateBody();
    ASSERT_TRUE(inPlace && copied);
    // The body must lie wholly within the embedded document. Both ends are checked, because a
    // right start with a wrong length would run past it.
    EXPECT_GE(inPlace->bytes(), embedded);
    EXPECT_LE(inPlace->bytes() + inPlace->length(), embedded + bytes.size());
    EXPECT_EQ(Bytes(inPlace->bytes(), inPlace->bytes() + inPlace->length()),
              Bytes(copied->bytes(), copied->bytes() + copied->length()));

    // Objects made from either template are alike.
    CRecorderObject* a = nullptr;
    CRecorderObject* b = nullptr;
    EXPECT_EQ(takeMessage(fromResource->createChild(a, "knob", "k", true, nullptr, nullptr)), "");
    EXPECT_EQ(takeMessage(fromFile->createChild(b, "knob", "k", true, nullptr, nullptr)), "");
    ASSERT_TRUE(a && b);
    std::vector<std::string> fromCopy = dump(b);
    ASSERT_EQ(fromCopy.size(), 3u);
    EXPECT_EQ(fromCopy[2], "tree.k.inner <template> 4 template <test:plain> copied");
    EXPECT_EQ(dump(a)[1], fromCopy[1]);
    EXPECT_EQ(dump(a)[0], fromCopy[0]);
}

TEST_F(MarkupLoad, EmptyRootBuildsNothingAndStillLogsItsTime)
{
    documents.embed("Empty.xml", compileXml("<root/>"));
    // The console has to exist before the load in order to catch the line it prints.
    CRecordingConsole console;
    EXPECT_EQ(takeMessage(holder()->loadXMLData("Empty.xml", true)), "");
    EXPECT_EQ(holder()->childCount(), 0);
    const std::vector<std::string> lines = console.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    const std::string head = "loadXMLData \"Empty.xml\" init time: ";
    const std::string tail = " s // holder";
    EXPECT_EQ(line.substr(0, head.size()), head) << line;
    // Guards the subtraction on the next line, which would wrap around for a line shorter than the
    // tail.
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    const size_t at = line.find(" s @ ");
    ASSERT_NE(at, std::string::npos) << line;
    // Four decimals each: "0.0000 s @ 12.3456 s".
    EXPECT_EQ(line[at - 5], '.') << line;
    EXPECT_EQ(line[line.size() - tail.size() - 5], '.') << line;

    // A root object has no full name: no " // " part.
    console.forget();
    // This object is a root outside the fixture's tree, so the test destroys it itself.
    CObject* other = CObject::create();
    other->initAsRoot(nullptr);
    EXPECT_EQ(takeMessage(other->loadXMLData("Empty.xml", true)), "");
    CObject::destroy(other);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0].find(" // "), std::string::npos);
}

TEST_F(MarkupLoad, MissingDocumentBuildsNothing)
{
    CRecordingConsole console;
    CErrorList* error = holder()->loadXMLData("NoSuchDocument.xml", true);
    ASSERT_NE(error, nullptr);
    // The text has to be taken before the list is released.
    const std::string text = utf8(CErrorList::toString(error));
    CErrorList::release(error);
    EXPECT_NE(text.find("Unable to open file 'NoSuchDocument.xml' for reading"), std::string::npos) << text;
    EXPECT_NE(text.find(" // holder"), std::string::npos) << text;
    EXPECT_EQ(holder()->childCount(), 0);
    // A failed open leaves no timing line; an empty document, by contrast, logs one.
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(MarkupLoad, ErrorWhileBuildingKeepsEarlierObjects)
{
    documents.embed("Fails.xml", compileXml(R"(<root>
      <test:plain name="first"/>
      <test:recorder name="bad" fail-pass="initRuntime"><test:plain name="never"/></test:recorder>
      <test:plain name="after"/>
    </root>)"));
    CErrorList* error = holder()->loadXMLData("Fails.xml", true);
    ASSERT_NE(error, nullptr);
    const std::string text = utf8(CErrorList::toString(error));
    CErrorList::release(error);
    // Only the first line is compared exactly, as the text goes on with details such as the
    // object's name.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Pass failed.");
    EXPECT_NE(text.find(" // holder.bad"), std::string::npos) << text;
    // The holder's own init and initRuntime ran before its children.
    const std::vector<std::string> expected = {"holder <test:plain> 2", "holder.first <test:plain> 4"};
    // "bad" is gone together with its child, and "after" was not built because the load stopped at
    // the error. The holder stays at 2, since its initChilds did not run.
    EXPECT_EQ(dump(holder()), expected);
}

// ---- damaged documents -------------------------------------------------------------------

namespace {

// A small document with every kind of record: root {a="7"}, child "kid" (test:plain)
// with a template child "tpl" (class test:plain, body {a="7"} with one child "kid").
Bytes smallDocument()
{
    // Later fields use these positions: "a" is 1, "7" 2, "test:plain" 3, "kid" 4, "template" 5 and
    // "tpl" 6.
    Bytes doc = stringTable({"", "a", "7", "test:plain", "kid", "template", "tpl"});
    putU32(doc, 0);
    putU8(doc, 0), putU16(doc, 1), putU16(doc, 1), putU16(doc, 2); // root {a="7"}
    putU16(doc, 1), putU16(doc, 3), putU16(doc, 4);                // child test:plain "kid"
    putU8(doc, 0), putU16(doc, 0);                                 //   no attributes
    putU16(doc, 1), putU16(doc, 5), putU16(doc, 6);                //   child template "tpl"
    // The 22 bytes count from the class id below: 4 for that id, 7 for the element with its one
    // attribute, 6 for the child count, tag and name, and 5 for the child's own empty record.
    putU8(doc, 1), putU16(doc, 3), putU32(doc, 22);                //   class test:plain, 22 bytes
    putU32(doc, 3);                                                //     body: class id again
    putU8(doc, 0), putU16(doc, 1), putU16(doc, 1), putU16(doc, 2); //     {a="7"}
    putU16(doc, 1), putU16(doc, 3), putU16(doc, 4);                //     child test:plain "kid"
    putU8(doc, 0), putU16(doc, 0), putU16(doc, 0);
    return doc;
}

// Byte positions in the small document.
constexpr size_t kTableSize = 8 + 7 * 4 + 1 + 2 + 2 + 11 + 4 + 9 + 4; // header, offsets, strings
// Skips the root tag (4 bytes) and the element byte. The offsets below go on in this way through
// the records, so a change to smallDocument has to be carried over here.
constexpr size_t kRootAttrCount = kTableSize + 5;
constexpr size_t kRootValueId = kTableSize + 9;
constexpr size_t kRootChildCount = kTableSize + 11;
constexpr size_t kKidTag = kTableSize + 13;
// From the kid's tag: tag 2, name 2, element byte 1 and attribute count 2 make 7 bytes, so 13 + 7
// = 20.
constexpr size_t kKidChildCount = kTableSize + 20;
constexpr size_t kTemplateClass = kTableSize + 27;
constexpr size_t kTemplateLength = kTableSize + 29;
// The length field at 29 takes 4 bytes and the repeated class id another 4, which puts the body's
// element byte at 37.
constexpr size_t kBodyKind = kTableSize + 37;
constexpr size_t kBodyValueId = kTableSize + 42;

void patch16(Bytes& doc, size_t at, uint32_t v)
{
    // The low byte goes first, and the casts drop everything above 16 bits; patch32 relies on this
    // when it passes its full value for the lower half.
    doc[at] = uint8_t(v);
    doc[at + 1] = uint8_t(v >> 8);
}
void patch32(Bytes& doc, size_t at, uint32_t v)
{
    patch16(doc, at, v);
    patch16(doc, at + 2, v >> 16);
}

class MarkupDamage : public MarkupLoad
{
protected:
    // Loads the bytes from the resource map and from a file into fresh holders; returns
    // the message line of each error ("" for success).
    std::pair<std::string, std::string> loadBoth(const Bytes& bytes, const char* name)
    {
        documents.embed(name, bytes);
        const std::string path = documents.file(name, bytes);
        CObject* a = add(root, "embedded");
        CObject* b = add(root, "file");
        std::string first = takeMessage(a->loadXMLData(name, true));
        std::string second = takeMessage(b->loadXMLData(path.c_str(), true));
        // Both holders are removed so that a test can call this many times with the same names and
        // begin with empty objects.
        CObject::destroy(a);
        CObject::destroy(b);
        return {first, second};
    }
};

} // namespace

TEST_F(MarkupDamage, SmallDocumentIsWhatItsLayoutSays)
{
    const Bytes doc = smallDocument();
    // Checks the hand-computed positions against the built bytes: the table must end in the
    // terminator of "tpl", and the body must run exactly to the end of the document. If these
    // fail, the patched offsets in the other tests mean nothing.
    ASSERT_EQ(doc[kTableSize - 1], 0);
    ASSERT_EQ(doc[kTemplateLength], 22);
    ASSERT_EQ(doc.size(), kTemplateLength + 4 + 22);
    documents.embed("Small.xml", doc);
    EXPECT_EQ(takeMessage(holder()->loadXMLData("Small.xml", true)), "");
    const std::vector<std::string> expected = {
        "holder <test:plain> 4 a=7:i",
        "holder.kid <test:plain> 4",
        "holder.kid.tpl <template> 4 template <test:plain> in place",
    };
    EXPECT_EQ(dump(holder()), expected);
    CObject* made = nullptr;
    // Created from the kid, because the template is the kid's child.
    EXPECT_EQ(takeMessage(holder()->findChild("kid")->createChild(made, "tpl", "made", true, nullptr, nullptr)), "");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getAttrInt("a"), 7);
    EXPECT_NE(made->findChild("kid"), nullptr);
}

TEST_F(MarkupDamage, EveryCutOfTheDocumentIsRefused)
{
    const Bytes doc = smallDocument();
    // Starts with an empty document and ends with one byte missing. Even that last cut matters,
    // because it splits the final child count.
    for (size_t cut = 0; cut < doc.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string name = "Cut" + std::to_string(cut) + ".xml";
        const auto [embedded, file] = loadBoth(Bytes(doc.begin(), doc.begin() + long(cut)), name.c_str());
        EXPECT_NE(embedded, "");
        EXPECT_NE(file, "");
    }
}

TEST_F(MarkupDamage, CorruptFieldsAreRefused)
{
    struct Case
    {
        const char* name;
        size_t at;
        int width; // 2 or 4 bytes
        uint32_t value;
        const char* message; // the start of the refusal
    };
    // The final byte of the string table, the terminator of "tpl". The case that patches from one
    // byte earlier overwrites "l" and this zero with letters, so string 6 has no end.
    const size_t lastTextByte = kTableSize - 1;
    // String offsets count from the start of the offsets: 7 * 4 = 28 bytes of offsets plus 33 of
    // text give a block of 61, and "tpl" starts at 57. In the oversized attribute count, the
    // records after the real pair read as ids 1, 3, 4 and 0; then the high byte of the kid's
    // attribute count and the low byte of its child count join to 0x0100, which is 256.
    const Case cases[] = {
        {"string count beyond the block",  0,                4, 100000,     "The offsets of 100000 strings do not fit"},
        {"block size beyond the end",      4,                4, 0xFFFFFFF0, "String block of 4294967280 bytes exceeds"},
        {"string offset beyond the block", 8,                4, 1000,       "String 0 at offset 1000 does not end"},
        {"string offset at the block end", 8 + 4 * 6,        4, 61,         "String 6 at offset 61 does not end"},
        {"last string not ended",          lastTextByte - 1, 2, 0x4141,     "String 6 at offset 57 does not end"},
        {"attribute id out of range",      kRootValueId,     2, 7,          "String id 7 out of range in compiled markup (7 strings)."},
        {"attribute count too large",      kRootAttrCount,   2, 0xFFFF,     "String id 256 out of range"}, // the next records read as ids
        {"child count beyond the end",     kRootChildCount,  2, 2,          "Premature end of compiled markup"},
        {"child tag id out of range",      kKidTag,          2, 0xFFFF,     "String id 65535 out of range"},
        {"nested child count too large",   kKidChildCount,   2, 0x0100,     "Premature end of compiled markup"},
        {"template class id out of range", kTemplateClass,   2, 9,          "String id 9 out of range"},
        {"template body beyond the end",   kTemplateLength,  4, 0x7FFFFFFF, "Premature end of compiled markup (2147483647 bytes needed"},
        {"template body too short",        kTemplateLength,  4, 4,          "Template body of 4 bytes holds no element."},
        {"template body not an element",   kBodyKind,        2, 1,          "Template body of 22 bytes holds no element."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an undamaged document, so a refusal comes from its one patch.
        Bytes doc = smallDocument();
        if (c.width == 2)
            patch16(doc, c.at, c.value);
        else
            patch32(doc, c.at, c.value);
        const auto [embedded, file] = loadBoth(doc, (std::string(c.name) + ".xml").c_str());
        // Only the start is compared, as the table holds just the beginnings of the longer
        // messages.
        EXPECT_EQ(embedded.substr(0, std::strlen(c.message)), c.message) << embedded;
        EXPECT_EQ(file.substr(0, std::strlen(c.message)), c.message) << file;
    }
}

TEST_F(MarkupDamage, DamagedTemplateBodyIsRefusedWhenUsed)
{
    Bytes doc = smallDocument();
    // Replaces the id of "7" inside the template body with one far beyond the seven strings. The
    // load copes, since it treats the body as opaque bytes, and the error appears when createChild
    // reads it.
    patch16(doc, kBodyValueId, 200);
    documents.embed("Body.xml", doc);
    // The body is not read while loading.
    EXPECT_EQ(takeMessage(holder()->loadXMLData("Body.xml", true)), "");
    CObject* made = nullptr;
    EXPECT_EQ(takeMessage(holder()->findChild("kid")->createChild(made, "tpl", "made", true, nullptr, nullptr)),
              "String id 200 out of range in compiled markup (7 strings).");
}

TEST_F(MarkupDamage, NestingIsLimited)
{
    // levels nested children "n" (test:plain), each the only child of the one before.
    auto nested = [](int levels) {
        Bytes doc = stringTable({"", "test:plain", "n"});
        putU32(doc, 0);
        putU8(doc, 0), putU16(doc, 0);
        // Each round writes the child count 1 of the element before it, then the tag, the name,
        // the element byte and an empty attribute list. The 0 after the loop is the child count of
        // the deepest element.
        for (int i = 0; i < levels; ++i)
            putU16(doc, 1), putU16(doc, 1), putU16(doc, 2), putU8(doc, 0), putU16(doc, 0);
        putU16(doc, 0);
        return doc;
    };
    const int deepest = CMarkupCursor::kMaxDepth;
    // Checks both sides of the limit: exactly kMaxDepth levels load, and one more is refused.
    EXPECT_EQ(loadBoth(nested(deepest), "Deep.xml").first, "");
    const auto [embedded, file] = loadBoth(nested(deepest + 1), "TooDeep.xml");
    EXPECT_EQ(embedded, "Compiled markup nests deeper than 256 levels.");
    EXPECT_EQ(file, embedded);
}

// ---- string tables --------------------------------------------------------------------

TEST(MarkupStringTable, DecodesEachStringOnceAndCountsReferences)
{
    const Bytes doc = stringTable({"", "plain", "Grüße", "Ω 𝄞"});
    CMarkupStringTable* table = CMarkupStringTable::create();
    // The first 8 bytes hold the string count and the block size, so the block starts after them
    // and is 8 bytes shorter than the document; 4 is the number of strings. The table works on
    // doc's own bytes, as isInPlace reports below, so doc has to outlive it.
    EXPECT_EQ(takeMessage(table->setBlock(doc.data() + 8, uint32_t(doc.size() - 8), 4, false)), "");
    ASSERT_EQ(table->count(), 4u);
    EXPECT_EQ(utf8(*table->string(2)), "Grüße");
    // "ü" and "ß" have codes below 256 and fit 8-bit characters. The next string has "Ω" (U+03A9)
    // and a character beyond U+FFFF, so it must be wide.
    EXPECT_FALSE(table->string(2)->isWide());
    EXPECT_TRUE(table->string(3)->isWide());
    EXPECT_EQ(utf8(*table->string(3)), "Ω 𝄞");
    // Valid ids run from 0 to 3, so an id equal to the count yields null.
    EXPECT_EQ(table->string(4), nullptr);
    EXPECT_TRUE(table->isInPlace());

    table->retain();
    CMarkupStringTable* second = table;
    // release clears the pointer it is given. Passing the second variable leaves table usable,
    // with one of the two references still held.
    CMarkupStringTable::release(&second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(table->refCount(), 1);
    CMarkupStringTable::release(&table); // the last reference frees it (ASan would see a leak)
    EXPECT_EQ(table, nullptr);
}
