// Parameter definitions from markup attributes (layout, flags, converters, switches, state
// names from markup and from stored lists, defaults), the allocation declaration, and a
// record finding its definition through name prefixes.

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"

#include "AudioParamCollectorFixture.h"

#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "support/CAppDataTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

// Turns the array into standard strings, so that a whole list can be compared in one expectation,
// length and order included.
Strings texts(const CStringArray& array)
{
    Strings out;
    for (int i = 0; i < array.count(); ++i)
        out.push_back(utf8(array[i]));
    return out;
}

// A float parameter of one component over 0..10 defaulting to 1, with the attributes
// given replacing or adding to those (an empty value reads as an absent attribute).
Attributes floatParam(const Attributes& changes)
{
    return withChanges({{"element-size", "1"},
                        {"converter", "cvt.linear"},
                        {"min-values", "0"},
                        {"max-values", "10"},
                        {"def-values", "1"}},
                       changes);
}

// Definitions live under "audio" in the shared tree.
class AudioParamDef : public AudioParamCollectorTest
{
protected:
    // The base runs first, then "audio" is added below the shared object, which is why the
    // definitions get names such as "audio.p". A fatal failure here makes the test framework skip
    // the test body, so the tests can use mDefs without a check.
    void SetUp() override
    {
        AudioParamCollectorTest::SetUp();
        ASSERT_EQ(takeMessage(CObject::sharedObject()->createChild(mDefs, "test:object", "audio", false, nullptr, nullptr)),
                  "");
    }

    // Creates "<parent>.<name>" (parent "audio" by default) of the tag with the
    // attributes; the lines of its error, none on success. The object, kept in the tree
    // also when it failed, is put into out.
    template <class T>
    Strings define(const char* name, const Attributes& attributes, T*& out, const char* tag, CObject* parent = nullptr)
    {
        return createWith(parent ? parent : mDefs, out, tag, name, attributes);
    }
    // Reports a failed creation without ending the test and returns null, so callers have to
    // assert on the result before they use it. The definition belongs to the tree; the pointer is
    // good until the object is destroyed there.
    const CAudioParamDef* defineParam(const char* name, const Attributes& attributes, CObject* parent = nullptr)
    {
        CAudioParamDef* def = nullptr;
        const Strings lines = define(name, attributes, def, "audio:param", parent);
        EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
        return lines.empty() ? def : nullptr;
    }

    // Parent of the definitions, itself a child of the shared object. Tests destroy the children
    // they made by name and leave this object alone.
    CObject* mDefs = nullptr;
};

} // namespace

// Each failure of init is its message, then a frame where it was raised, and one naming
// the definition when it was raised below.
TEST_F(AudioParamDef, InitFailures)
{
    CAppDataTestFolders folders;  // the stored state names are looked up there
    struct Case
    {
        const char* name;
        Attributes changes;
        const char* message;
        size_t frames;  // 1: raised in init; 2: raised below and passed on
    };
    // Each case changes just enough to reach its own check. "too few minima", for example, names a
    // second converter and gives two maxima, because a missing converter would be reported first;
    // the single "0" from floatParam is then one minimum where two are needed.
    const Case cases[] = {
        {"element size absent", {{"element-size", ""}}, "Invalid element size  specified.", 1},
        {"element size 0", {{"element-size", "0"}}, "Invalid element size 0 specified.", 1},
        {"element size -1", {{"element-size", "-1"}}, "Invalid element size -1 specified.", 1},
        {"two strings per element", {{"element-size", "2"}, {"data-type", "string"}, {"def-values", "a"}},
         "Invalid element size 2 for non-float data specified.", 1},
        {"two raw items per element", {{"element-size", "2"}, {"data-type", "raw"}},
         "Invalid element size 2 for non-float data specified.", 1},
        {"no converter", {{"converter", ""}}, "Audio parameter converter '' not found.", 2},
        {"too few minima", {{"element-size", "2"}, {"converter2", "cvt.linear"}, {"max-values", "10 10"}},
         "Not enough minimum values defined 1 (should be 2).", 2},
        {"stored state names missing", {{"state-names", "@no-such-list"}},
         "No state names data available in '@no-such-list'.", 2},
        {"default values absent", {{"def-values", ""}}, "No default values specified.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamDef* def = nullptr;
        const Strings lines = define("bad", floatParam(c.changes), def, "audio:param");
        // The object stays in the tree after a failed creation, and the next case reuses the name
        // "bad". It is removed before the assertions, which may leave the test early; the lines
        // are copies and outlive it.
        CObject::destroy(mDefs->findChild(CString("bad")));
        ASSERT_EQ(lines.size(), 2 + c.frames);  // and the frame of the creation
        // With frames 1 the lines are the message, init's frame and the creation's, three in all.
        // With frames 2 a frame from below comes second, which moves init's to index 2. Either way
        // lines[c.frames] is the one that names the definition.
        EXPECT_EQ(lines[0], c.message);
        EXPECT_TRUE(frameNames(lines[c.frames], "Sources/Audio/CAudioParamDef.cpp", "audio.bad")) << lines[c.frames];
    }
}

// The names list has exactly one entry per component, absent attributes as empty names.
TEST_F(AudioParamDef, ConverterNamesPerComponent)
{
    // The attribute for the second component is left out while the first and third are present.
    // Without an empty entry in the middle, "cvt.log" would slip from component 2 to component 1
    // and the error would not show which one is missing.
    CAudioParamDef* def = nullptr;
    const Strings lines = define("gap",
                                 floatParam({{"element-size", "3"}, {"converter3", "cvt.log"}, {"min-values", "0 0 1"},
                                             {"max-values", "10 10 100"}, {"def-values", "1 1 1"}}),
                                 def, "audio:param");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Audio parameter converter '' not found.");
    // The creation failed, yet the object is still in the tree, so the names it had collected can
    // be inspected.
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(texts(def->info().converterNames()), (Strings{"cvt.linear", "", "cvt.log"}));

    // Components are listed with blanks: the first is linear over 0 to 10, the second rounds over
    // 1 to 5. In the defaults a comma starts the next element, so "1 2,3 4" is two elements of two
    // components.
    const CAudioParamDef* pair = defineParam(
        "pair", floatParam({{"element-size", "2"}, {"converter2", "cvt.round"}, {"min-values", "0 1"},
                            {"max-values", "10 5"}, {"def-values", "1 2,3 4"}}));
    ASSERT_NE(pair, nullptr);
    const CAudioParamInfo& info = pair->info();
    EXPECT_EQ(info.converter(0), linear);
    EXPECT_EQ(info.converter(1), round);
    EXPECT_EQ(info.minValue(1), 1.0);
    EXPECT_EQ(info.maxValue(1), 5.0);
    EXPECT_EQ(shown(info.defaultValues()), "1 2,3 4");
}

TEST_F(AudioParamDef, LayoutNamesAndFlags)
{
    struct Case
    {
        const char* name;
        Attributes changes;
        int32_t dataType;
        bool persistent, storable, global;
    };
    // The data type is matched by exact case, so "String" falls back to float instead of failing.
    // Persistent and storable exclude each other, with persistent winning, and either one makes
    // the parameter global even when "is-global" is absent.
    const Case cases[] = {
        {"plain", {}, kAudioParamDataFloat, false, false, false},
        {"String is not string", {{"data-type", "String"}}, kAudioParamDataFloat, false, false, false},
        {"string", {{"data-type", "string"}, {"def-values", "a,b"}}, kAudioParamDataString, false, false, false},
        {"raw", {{"data-type", "raw"}, {"def-values", "x"}}, kAudioParamDataRaw, false, false, false},
        {"persistent wins over storable", {{"is-persistent", "true"}, {"is-storable", "true"}}, kAudioParamDataFloat,
         true, false, true},
        {"storable is global", {{"is-storable", "true"}}, kAudioParamDataFloat, false, true, true},
        {"global alone", {{"is-global", "true"}}, kAudioParamDataFloat, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes attributes = floatParam(c.changes);
        // These are the same for every case and are appended after the case's own changes, so the
        // names are checked with each data type and flag combination.
        attributes.emplace_back("visual-name", "Drive");
        attributes.emplace_back("param-registry", "plugin.registry");
        attributes.emplace_back("is-single-group", "true");
        const CAudioParamDef* def = defineParam("p", attributes);
        ASSERT_NE(def, nullptr);
        const CAudioParamInfo& info = def->info();
        EXPECT_EQ(info.layout(), (CAudioParamLayout{1, c.dataType, true, false}));
        EXPECT_EQ(info.isPersistent(), c.persistent);
        EXPECT_EQ(info.isStorable(), c.storable);
        EXPECT_EQ(info.isGlobal(), c.global);
        // The name is the path in the object tree, while the visual name and the registry name
        // come from attributes.
        EXPECT_EQ(utf8(info.name()), "audio.p");
        EXPECT_EQ(utf8(info.visualName()), "Drive");
        EXPECT_EQ(utf8(info.registryName()), "plugin.registry");
        // floatParam still supplies "10" as the maximum, but for strings and raw items the
        // attribute has no effect and the fixed item range applies.
        if (c.dataType != kAudioParamDataFloat) {
            EXPECT_EQ(info.maxValue(0), CAudioParamInfo::kItemRangeMax);
        }
        // Frees the name "p" for the next case. The info reference above points into this object
        // and must not be used after this step.
        CObject::destroy(mDefs->findChild(CString("p")));
    }
}

TEST_F(AudioParamDef, SwitchValuesAndNames)
{
    struct Case
    {
        const char* name;
        const char* values;
        const char* names;
        std::vector<double> switchValues;
        Strings switchNames;
    };
    // The values decide how many switches there are, and the names follow: missing ones are filled
    // up with "", surplus ones are left out. A single unreadable value clears the whole list, so
    // that no name can end up beside the wrong number. Empty parts are skipped, so ",5,,," would
    // still be one switch.
    const Case cases[] = {
        {"a part that is no number drops them all", "0,x,2", "A,B,C", {}, {}},
        {"names padded to the values", "1,2", "Off", {1, 2}, {"Off", ""}},
        {"empty parts skipped", ",5,,", "", {5}, {""}},
        {"names without values are not read", "", "A", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAudioParamDef* def = defineParam("p", floatParam({{"switch-values", c.values}, {"switch-names", c.names}}));
        ASSERT_NE(def, nullptr);
        // Copied into a standard vector so that it compares with the expected list as a whole.
        std::vector<double> values(def->info().switchValues().begin(), def->info().switchValues().end());
        EXPECT_EQ(values, c.switchValues);
        EXPECT_EQ(texts(def->info().switchNames()), c.switchNames);
        CObject::destroy(mDefs->findChild(CString("p")));
    }
}

TEST_F(AudioParamDef, MarkupStateNames)
{
    struct Case
    {
        const char* name;
        const char* text;
        Strings names;
        Strings shortNames;
    };
    // ";" separates states and "|" the long name from the short one. Without a short name the
    // first seven characters of the long one serve: "Brightness" becomes "Brightn", while
    // "Peaking" has exactly seven and stays whole. "||" has no usable part, so the long name is
    // the text itself and the short one is empty; both lists still have the same length.
    const Case cases[] = {
        {"short after a bar", "Lo;Mid|Md;High", {"Lo", "Mid", "High"}, {"Lo", "Md", "High"}},
        {"long name cut to seven", "Brightness", {"Brightness"}, {"Brightn"}},
        {"trimmed, empty states dropped", " Lo | L ;;Hi", {"Lo", "Hi"}, {"L", "Hi"}},
        {"third part ignored", "A|Alpha|x", {"A"}, {"Alpha"}},
        {"no part keeps the text", "||", {"||"}, {""}},
        {"filter types", "Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf;Lo-pass;Hi-pass",
         {"Off", "Peaking", "Lo-shelf", "Hi-shelf", "Lo-pass", "Hi-pass"},
         {"Off", "Peaking", "Lo-shlf", "Hi-shlf", "Lo-pass", "Hi-pass"}},
        {"none", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAudioParamDef* def = defineParam("p", floatParam({{"state-names", c.text}}));
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(texts(def->info().stateNames()), c.names);
        EXPECT_EQ(texts(def->info().shortStateNames()), c.shortNames);
        CObject::destroy(mDefs->findChild(CString("p")));
    }
}

// "@item" reads the local store's list, "@/item" the global store's; each preset of the
// stored bank is one state, named after the first ":" of its name.
TEST_F(AudioParamDef, StoredStateNames)
{
    // Has to exist before the first store call, since the lists written below go through the local
    // and global application data.
    CAppDataTestFolders folders;
    // Builds a stored list of one bank: the number 1, the bank's name, the preset count, then for
    // each preset its name and a 0.
    auto bank = [](const Strings& presets) {
        CBytes body;
        body.u32(1).str("Tubes").i32(int32_t(presets.size()));
        for (const std::string& preset : presets)
            body.str(preset).i32(0);
        return body.bytes;
    };
    auto store = [](CAppData& where, const char* item, const Bytes& body) {
        CDataBuffer data;
        data.assign(body.data(), uint32_t(body.size()));
        where.writeData(CString(item), data, nullptr, CAppData::typeCode("alst"));
    };
    // Here ";" sets off the short name, where markup uses "|". Only the first ":" cuts, so
    // "ZKKR:a:b" gives "a:b", and a name without one is taken whole. "ZKKR:;Odd" has nothing
    // before the ";", so ";Odd" is kept as both names.
    store(CAppDataLocal::global(), "koren",
          bank({"ZKKR:Name", "ZKKR:Long name;Short", "Plain", "ZKKR:a:b", "ZKKR: Padded ", "ZKKR:;Odd",
                "ZKKR:Brightness high"}));
    store(CAppDataGlobal::global(), "koren-global", bank({"ZKKR:Global"}));
    // A first word of 0 ends the list at once: no bank follows, and the result is an empty list of
    // states and not an error.
    store(CAppDataLocal::global(), "no-states", CBytes().u32(0).bytes);
    // Promises two presets but holds one. The bytes add up to 4 + 9 + 4 + 12 + 4 = 33, so the read
    // of the second name's length fails at position 33.
    store(CAppDataLocal::global(), "cut", CBytes().u32(1).str("Tubes").i32(2).str("ZKKR:One").i32(0).bytes);

    struct Case
    {
        const char* name;
        const char* text;
        const char* error;  // null: success
        Strings names;
        Strings shortNames;
    };
    // The "/" picks the store and there is no fallback between the two: "koren" exists only
    // locally, so "@/koren" fails. The message quotes the text as it was given, with "@" and "/".
    const Case cases[] = {
        {"local list", "@koren", nullptr,
         {"Name", "Long name", "Plain", "a:b", "Padded", ";Odd", "Brightness high"},
         {"Name", "Short", "Plain", "a:b", "Padded", ";Odd", "Brightn"}},
        {"global list", "@/koren-global", nullptr, {"Global"}, {"Global"}},
        {"first word 0", "@no-states", nullptr, {}, {}},
        {"missing item", "@missing", "No state names data available in '@missing'.", {}, {}},
        {"local name looked up globally", "@/koren", "No state names data available in '@/koren'.", {}, {}},
        {"bank cut short", "@cut", "Premature end of memory resource while reading (pos 33, count 4, size 33).", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The definition is made outside the tree and the parser is called directly, so no
        // attributes are needed and no frame of a creation is added. A new one for each case
        // starts with empty name lists.
        auto def = std::make_unique<CAudioParamDef>();
        const Strings lines = takeLines(def->parseStateNames(CString(c.text)));
        if (c.error) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], c.error);
            continue;
        }
        // The streamed part is evaluated only when the expectation fails, and then there is at
        // least one line, so lines[0] is within range.
        EXPECT_TRUE(lines.empty()) << lines[0];
        EXPECT_EQ(texts(def->info().stateNames()), c.names);
        EXPECT_EQ(texts(def->info().shortStateNames()), c.shortNames);
    }
}

TEST_F(AudioParamDef, AllocDeclaration)
{
    struct Case
    {
        const char* name;
        Attributes attributes;
        const char* message;  // null: accepted
    };
    // Index 0 is the lowest one accepted. "no name" carries a valid index, so that the missing
    // name is the only thing left to refuse.
    const Case cases[] = {
        {"index 0", {{"param-name", "gain"}, {"index", "0"}, {"use-all-groups", "true"}, {"is-smooth-update", "true"}},
         nullptr},
        {"index -1", {{"param-name", "gain"}, {"index", "-1"}}, "Invalid parameter's 'gain' index '-1' specified."},
        {"no name", {{"index", "2"}}, "Invalid parameter name specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamAllocDef* alloc = nullptr;
        // The type of the pointer passed in selects the class that define creates, here the
        // allocation declaration in place of a parameter definition.
        const Strings lines = define("alloc", c.attributes, alloc, "audio:param-alloc");
        if (c.message) {
            ASSERT_EQ(lines.size(), 3u);  // the message, init's frame, the creation's
            EXPECT_EQ(lines[0], c.message);
            EXPECT_TRUE(frameNames(lines[1], "Sources/Audio/CAudioParamAllocDef.cpp", "audio.alloc")) << lines[1];
        } else {
            EXPECT_TRUE(lines.empty());
            ASSERT_NE(alloc, nullptr);
            EXPECT_EQ(utf8(alloc->paramName()), "gain");
            EXPECT_EQ(alloc->index(), 0);
            EXPECT_TRUE(alloc->useAllGroups());
            // The attribute is not among those given, so this shows that an absent switch reads as
            // false.
            EXPECT_FALSE(alloc->useAllElements());
            EXPECT_TRUE(alloc->isSmoothUpdate());
        }
        // Done for accepted and refused declarations alike, because a refused one also stays in
        // the tree under this name.
        CObject::destroy(mDefs->findChild(CString("alloc")));
    }
}

// A record finds its definition by replacing a name prefix with a path prefix, trying the
// entries in order; it keeps a definition once bound.
TEST_F(AudioParamDef, FindDefThroughNamePrefixes)
{
    // An extra level between "audio" and the parameter, so that a replaced prefix leaves more than
    // one name part to be resolved.
    CObject* modMain = nullptr;
    ASSERT_EQ(takeMessage(mDefs->createChild(modMain, "test:object", "modMain", false, nullptr, nullptr)), "");
    // ";" separates groups, so the defaults are two groups of one value each, shown as "4; 5" once
    // a record has taken them over.
    const CAudioParamDef* def = defineParam("x", floatParam({{"def-values", "4;5"}}), modMain);
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(utf8(def->info().name()), "audio.modMain.x");

    struct Case
    {
        const char* name;
        const char* param;
        std::vector<std::pair<const char*, const char*>> entries;
        bool found;
    };
    // With {"plugin", "audio"}, "plugin.modMain.x" becomes "audio.modMain.x", which is the
    // definition. With {"plugin", "cvt"} it becomes "cvt.modMain.x", which leads nowhere, so the
    // next entry is tried. "cvt.linear" does exist, but as a converter, and is not accepted. An
    // empty prefix with an empty path looks the name up unchanged.
    const Case cases[] = {
        {"prefix replaced", "plugin.modMain.x", {{"plugin", "audio"}}, true},
        {"no entry", "plugin.modMain.x", {}, false},
        {"prefix that does not begin the name", "plugin.modMain.x", {{"plugins", "audio"}}, false},
        {"path to no definition, then one", "plugin.modMain.x", {{"plugin", "cvt"}, {"plugin", "audio"}}, true},
        {"path to an object that is no definition", "plugin.linear", {{"plugin", "cvt"}}, false},
        {"empty prefix", "audio.modMain.x", {{"", ""}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a record that is not bound yet: a definition found earlier would be
        // kept and make the entries irrelevant.
        auto fresh = std::make_unique<CInstance>();
        CAudioParam* param = fresh->collector->getParam(c.param);
        // CAudioParamDefPrefix holds CString members, so the literals are converted into a vector
        // that lives through the call.
        std::vector<CAudioParamDefPrefix> entries;
        for (const auto& [prefix, path] : c.entries)
            entries.push_back({CString(prefix), CString(path)});
        EXPECT_EQ(param->findDef(entries.data(), int32_t(entries.size()), nullptr, directContext()), c.found);
        // The addresses are compared: the record refers to the definition's own info object, not
        // to a copy of it.
        EXPECT_EQ(param->info(), c.found ? &def->info() : nullptr);
        // Binding also gives the record the default values; a record without a definition shows
        // "-".
        EXPECT_EQ(shown(param->values()), c.found ? "4; 5" : "-");
        if (c.found) {
            // No entries are passed, which fails for an unbound record in the "no entry" case.
            // Success here can only come from the binding made above.
            EXPECT_TRUE(param->findDef(nullptr, 0, nullptr, directContext())) << "bound already";
        }
    }
}
