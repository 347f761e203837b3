// The filter generator framework: the containers and the typed generators' init checks,
// the array's index table, the serial generator's value adjustment, and the rules every
// generate follows (nothing appended without its values, earlier sections untouched).

#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/CDCDAWContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Records the values each generate call receives and the name map it was given.
class CRecordingGen : public CAudioFilterGen
{
public:
    // The map is kept as a pointer because the tests compare its identity. The values are copied,
    // since the array behind params may be gone once the generate call returns.
    struct Call
    {
        const CAudioFilterGenParams::NameMap* names;
        std::vector<double> values;
    };
    static std::vector<Call>& calls()
    {
        // One log serves all instances: markup creates the objects by class name, and generate is
        // const, so it could not add to a plain member. Entries outlive a test, hence the clearing
        // in SetUp and before a counted call.
        static std::vector<Call> log;
        return log;
    }
    static CObject* create() { return new CRecordingGen(); }

    void generate(CAudioFilterDesign&, const CAudioFilterGenParams& params, CDCDAWContext*,
                  double) const noexcept override
    {
        // Nothing is appended to the design, so a test sees just what was passed in. With
        // valueCount 0 the range is empty and the call is still logged.
        calls().push_back({params.names, std::vector<double>(params.values, params.values + params.valueCount)});
    }
};

class FilterGenMarkup : public FilterMarkupTest
{
protected:
    void SetUp() override
    {
        FilterMarkupTest::SetUp();
        // SetUp runs before each test, but the class registration holds for the whole process and
        // is made once. The flag is set ahead of the attempt, so a failed registration is reported
        // by one test and not tried again.
        static bool registered = false;
        if (!registered) {
            registered = true;
            static const CClassTableEntry table[] = {
                {"test:fltgen-record", CRecordingGen::create, CObject::registerClass},
                {nullptr, nullptr, nullptr},
            };
            EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
        }
        CRecordingGen::calls().clear();
    }
};

std::string listText(const CArray<double>& values)
{
    std::string out;
    for (double v : values) {
        char text[32];
        // %g keeps six significant digits, so lists that differ further down compare as equal
        // text: 0.1234567 gives 0.123457. That absorbs rounding from the power function but makes
        // this unfit for exact checks. The longest result, such as -1.79769e+308, fits the buffer
        // easily.
        std::snprintf(text, sizeof(text), "%g", v);
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

std::string listText(const std::vector<double>& values)
{
    // Goes through the CArray version so that both kinds of list are formatted alike and can be
    // compared as text.
    CArray<double> copy;
    for (double v : values)
        copy.add(v);
    return listText(copy);
}

const MarkupElement kFirstOrder = {"audio:fltgen-lphp1", "lp", {}, {}};

// A serial item naming the holder's child gen, with its lists when given.
MarkupElement serialItem(const char* gen, const char* adjust, const char* adjustPow)
{
    // The path climbs from the item past its serial generator to the holder, so it resolves only
    // when the serial generator sits directly under the holder.
    MarkupElement item = {"audio:fltgen-serial-item", "item", {{"fltgen", std::string("^^") + gen}}, {}};
    // A null pointer leaves the attribute out altogether, which is a different case from an
    // attribute with empty text.
    if (adjust)
        item.attributes.push_back({"adjust", adjust});
    if (adjustPow)
        item.attributes.push_back({"adjust-pow", adjustPow});
    return item;
}

} // namespace

TEST_F(FilterGenMarkup, InitChecksTypesParentsAndGeneratorPaths)
{
    struct Case
    {
        const char* name;
        std::vector<MarkupElement> elements;
        const char* message; // the start of the first line; "" for success
        const char* frame;   // an object named in the error's frames
    };
    const MarkupElement plain = {"test:plain", "plain", {}, {}};
    // The type rows sit on both sides of the limits: Magnus takes 5 and refuses 6, RBJ takes 10
    // and refuses 11. In the last rows a serial generator is accepted as an array item's target,
    // being a generator itself, while the item inside it is refused.
    const Case cases[] = {
        {"first-order type 7", {{"audio:fltgen-lphp1", "g", {{"type", "7"}}, {}}},
         "Invalid filter type '7' specified.", "g"},
        {"first-order type -1", {{"audio:fltgen-lphp1", "g", {{"type", "-1"}}, {}}},
         "Invalid filter type '-1' specified.", "g"},
        {"first-order type 2", {{"audio:fltgen-lphp1", "g", {{"type", "2"}}, {}}}, "", ""},
        {"Magnus type 6", {{"audio:fltgen-magnus", "g", {{"type", "6"}}, {}}},
         "Invalid filter type '6' specified.", "g"},
        {"Magnus type 5", {{"audio:fltgen-magnus", "g", {{"type", "5"}}, {}}}, "", ""},
        {"RBJ type 11", {{"audio:fltgen-rbj", "g", {{"type", "11"}}, {}}}, "Invalid filter type '11' specified.", "g"},
        {"RBJ type 10 with flags", {{"audio:fltgen-rbj", "g", {{"type", "10"}, {"is-q", "true"}}, {}}}, "", ""},
        {"RBJ without a type", {{"audio:fltgen-rbj", "g", {}, {}}}, "", ""},
        {"array item outside an array",
         {kFirstOrder, {"test:plain", "box", {}, {{"audio:fltgen-array-item", "item", {{"fltgen", "^^lp"}}, {}}}}},
         "CAudioFilterGenArray class parent expected.", "box.item"},
        {"array item without a generator", {{"audio:fltgen-array", "arr", {}, {{"audio:fltgen-array-item", "item", {}, {}}}}},
         "Object name attribute 'fltgen' cannot be empty", "arr.item"},
        {"serial item naming nothing",
         {{"audio:fltgen-serial", "ser", {}, {{"audio:fltgen-serial-item", "item", {{"fltgen", "^^none"}}, {}}}}},
         "Name attribute 'fltgen' refers to a non-existent object", "ser.item"},
        {"serial item naming a plain object",
         {plain, {"audio:fltgen-serial", "ser", {}, {{"audio:fltgen-serial-item", "item", {{"fltgen", "^^plain"}}, {}}}}},
         "Name attribute 'fltgen' refers to object", "ser.item"},
        {"array item naming a serial item",
         {kFirstOrder,
          {"audio:fltgen-serial", "ser", {}, {{"audio:fltgen-serial-item", "item", {{"fltgen", "^^lp"}}, {}}}},
          {"audio:fltgen-array", "arr", {}, {{"audio:fltgen-array-item", "item", {{"fltgen", "^^ser.item"}}, {}}}}},
         "Name attribute 'fltgen' refers to object", "arr.item"},
        {"items naming generators",
         {kFirstOrder,
          {"audio:fltgen-serial", "ser", {}, {{"audio:fltgen-serial-item", "item", {{"fltgen", "^^lp"}}, {}}}},
          {"audio:fltgen-array", "arr", {}, {{"audio:fltgen-array-item", "item", {{"fltgen", "^^ser"}}, {}}}}},
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = load(c.elements);
        // An empty expected text means the load must succeed; there is then no error and no frame
        // to look for.
        if (!*c.message) {
            EXPECT_EQ(message, "");
            continue;
        }
        // Only the start is compared, because the full message may go on with names. A message
        // shorter than the expected start fails the comparison, as substr from 0 just returns all
        // of it.
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << message;
        // The closing line break pins the end of the object's name: a frame for "arr.item" does
        // not match one for "arr.item2", nor does "arr" match "arr.item".
        const std::string frame = " // " + utf8(holder->getFullName()) + "." + c.frame + "\n";
        EXPECT_NE(errorText.find(frame), std::string::npos) << errorText;
    }
}

TEST_F(FilterGenMarkup, ArrayAnswersByIndexWithTheLaterItemWinning)
{
    auto item = [](const char* name, const char* gen, const char* index) {
        return MarkupElement{"audio:fltgen-array-item", name, {{"fltgen", std::string("^^") + gen}, {"index", index}}, {}};
    };
    // The items cover a gap at index 1, two items at index 2 with a plain object between them, and
    // a negative index. All of it must load without an error.
    ASSERT_EQ(load({{"audio:fltgen-lphp1", "a", {}, {}},
                    {"audio:fltgen-lphp1", "b", {}, {}},
                    {"audio:fltgen-lphp1", "c", {}, {}},
                    {"audio:fltgen-bypass", "d", {}, {}},
                    {"audio:fltgen-array",
                     "arr",
                     {},
                     {item("i0", "a", "0"), item("i2", "b", "2"), {"test:plain", "other", {}, {}}, item("i2b", "c", "2"),
                      item("neg", "d", "-1")}}}),
              "");
    auto* array = find<CAudioFilterGenArray>("arr");
    ASSERT_NE(array, nullptr);
    // Five children, four of them array items, leave a count of 3.
    EXPECT_EQ(array->items().count(), 3);

    struct Case
    {
        const char* name;
        int32_t index;
        const char* gen; // null: no generator
    };
    // Index -1 has no generator although the item "neg" asks for that index with "d". Index 3 is
    // the first one past the highest index in use.
    const Case cases[] = {
        {"first item", 0, "a"},
        {"gap", 1, nullptr},
        {"later of two at one index", 2, "c"},
        {"past the end", 3, nullptr},
        {"far past the end", 1000, nullptr},
        {"negative", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares pointers: the array must hand out the named object itself, not another
        // generator of the same class.
        EXPECT_EQ(array->getGen(c.index), c.gen ? find<CAudioFilterGen>(c.gen) : nullptr);
    }
}

TEST_F(FilterGenMarkup, SerialItemsReadTheirAdjustLists)
{
    struct Case
    {
        const char* name;
        const char* adjust; // null: absent
        const char* adjustPow;
        const char* expectedAdjust;
        const char* expectedPow;
    };
    // Text that is no number becomes 1, which changes nothing as a factor or as an exponent, and
    // it keeps its place: "3,abc,4" gives 3, 1, 4. An empty part keeps no place: in "2,,0.5" the
    // 0.5 moves up to second position and so applies to the second value, not the third.
    const Case cases[] = {
        {"empty part skipped", "2,,0.5", nullptr, "2 0.5", ""},
        {"not a number", "x", "3,abc,4", "1", "3 1 4"},
        {"trailing separator", "2,", "0.5,", "2", "0.5"},
        {"signs and exponents", "-1.5e1,+4", "-2", "-15 4", "-2"},
        {"absent", nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load({kFirstOrder, {"audio:fltgen-serial", "ser", {}, {serialItem("lp", c.adjust, c.adjustPow)}}}), "");
        auto* serial = find<CAudioFilterSerialGen>("ser");
        ASSERT_NE(serial, nullptr);
        // Has to stop the test on failure, because the checks after it read item 0.
        ASSERT_EQ(serial->items().count(), 1);
        EXPECT_EQ(listText(serial->items()[0]->adjust()), c.expectedAdjust);
        EXPECT_EQ(listText(serial->items()[0]->adjustPow()), c.expectedPow);
        EXPECT_EQ(serial->items()[0]->gen(), find<CAudioFilterGen>("lp"));
    }
}

TEST_F(FilterGenMarkup, SerialAdjustsValuesByPositionForEachItem)
{
    struct Case
    {
        const char* name;
        const char* adjust;
        const char* adjustPow;
        std::vector<double> values;
        std::vector<double> expected;
    };
    // A value is raised to its exponent first and then multiplied: 3^2 x 2 = 18 and 16^0.5 x 3 =
    // 12, where the other order would give 36 for the first. Values past the end of a list stay as
    // they are, like the 5, and list entries past the last value are ignored.
    const Case cases[] = {
        {"one factor, three values", "2", nullptr, {10, 20, 30}, {20, 20, 30}},
        {"exponent before factor", "2,3", "2,0.5", {3, 16, 5}, {18, 12, 5}},
        {"lists longer than the values", "2,3,4", "1,1,1", {1}, {2}},
        {"no lists", nullptr, nullptr, {1, 2}, {1, 2}},
        {"no values", "2", "2", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load({{"test:fltgen-record", "rec", {}, {}},
                        {"audio:fltgen-serial", "ser", {}, {serialItem("rec", c.adjust, c.adjustPow)}}}),
                  "");
        DesignValues values;
        const char* names[] = {"freq", "gain", "bw"};
        for (size_t i = 0; i < c.values.size(); ++i)
            values.set(names[i], c.values[i]);
        // Kept in a variable because the checks after the call need the same name map and value
        // array that the generator was given.
        const CAudioFilterGenParams params = values.params();
        CAudioFilterDesign design;
        // The log adds up over the cases, and the count below must be that of this one generate
        // call.
        CRecordingGen::calls().clear();
        find<CAudioFilterSerialGen>("ser")->generate(design, params, nullptr, 48000.0);
        ASSERT_EQ(CRecordingGen::calls().size(), 1u);
        // The map turns names into positions, so passing it on unchanged works only if the
        // adjusted values keep the caller's order.
        EXPECT_EQ(CRecordingGen::calls()[0].names, params.names) << "the caller's names pass on";
        EXPECT_EQ(listText(CRecordingGen::calls()[0].values), listText(c.expected));
        // The adjustment has to work on a copy: a second item, or the caller's next use of the
        // values, must start from the original numbers.
        EXPECT_EQ(listText(std::vector<double>(params.values, params.values + params.valueCount)), listText(c.values))
            << "the caller's values stay as they were";
    }
}

TEST_F(FilterGenMarkup, SerialOfTwoFirstOrderItemsAppendsInItemOrder)
{
    ASSERT_EQ(load({{"audio:fltgen-lphp1", "lp", {{"type", "0"}}, {}},
                    {"audio:fltgen-lphp1", "hp", {{"type", "1"}}, {}},
                    {"audio:fltgen-serial",
                     "ser",
                     {},
                     {{"audio:fltgen-serial-item", "first", {{"fltgen", "^^lp"}}, {}},
                      {"audio:fltgen-serial-item", "second", {{"fltgen", "^^hp"}, {"adjust", "4"}}, {}}}}}),
              "");
    // The first item passes 1000 Hz on unchanged, while the second multiplies it by 4, so the
    // high-pass is designed at 4000 Hz.
    DesignValues values{{"freq", 1000.0}};
    CAudioFilterDesign design;
    // A section and a latency set beforehand show that generators append to a design and do not
    // reset it. Comparing the pointer afterwards also shows that the section object was not
    // replaced.
    CAudioFilterSection* earlier = design.appendSection();
    earlier->b.add(0.25);
    design.latency = 3;
    CDCDAWContext context;
    find<CAudioFilterSerialGen>("ser")->generate(design, values.params(), &context, 48000.0);

    ASSERT_EQ(design.sections.count(), 3);
    EXPECT_EQ(design.sections[0], earlier);
    EXPECT_EQ(listText(earlier->b), "0.25");
    EXPECT_TRUE(earlier->a.isEmpty());
    EXPECT_EQ(design.latency, 3);
    // k of the one-pole low-pass at f: cos w - 1 + sqrt((2 - cos w)^2 - 1).
    auto k = [](long double f) {
        // At 1000 Hz, c = 0.99144 and k = -0.00856 + sqrt(1.00856^2 - 1) = 0.12253. At 4000 Hz, c
        // = 0.86603 and k = 0.40072, so the high-pass starts with 1 - k = 0.59928.
        const long double c = std::cos(2.0L * 3.141592653589793238462643383279502884L * f / 48000.0L);
        return c - 1.0L + std::sqrt((2.0L - c) * (2.0L - c) - 1.0L);
    };
    const CAudioFilterSection* low = design.sections[1];
    const CAudioFilterSection* high = design.sections[2];
    ASSERT_EQ(low->b.count(), 2);
    ASSERT_EQ(high->b.count(), 2);
    EXPECT_NEAR(low->b[0], double(k(1000.0L)), 1e-15);
    EXPECT_EQ(low->b[1], 0.0);
    EXPECT_NEAR(high->b[0], double(1.0L - k(4000.0L)), 1e-15);
    // Two equal coefficients of opposite sign sum to zero, which makes the high-pass block a
    // constant input.
    EXPECT_EQ(high->b[1], -high->b[0]);
    // Unlike the FIR kernels, whose ops are null, these sections need ops, and low-pass and
    // high-pass must get different ones.
    EXPECT_NE(low->ops, nullptr);
    EXPECT_NE(high->ops, nullptr);
    EXPECT_NE(low->ops, high->ops);
}

TEST_F(FilterGenMarkup, GenerateWithoutItsValuesLeavesTheDesignAsItWas)
{
    struct Case
    {
        const char* name;
        MarkupElement gen;
        std::vector<const char*> names; // given the values 1000, 2, 1 in this order
        const char* outOfRange;         // a name mapped past the values, or null
    };
    // Named "gen" like the generators in the other rows, so one lookup serves all cases. Its item
    // points at the "rbj" object that is loaded ahead of it in each case.
    const MarkupElement serial = {"audio:fltgen-serial",
                                  "gen",
                                  {},
                                  {{"audio:fltgen-serial-item", "item", {{"fltgen", "^^rbj"}}, {}}}};
    // Values go to the names by position, so {"freq", "bw"} means freq 1000 and bw 2. The bypass
    // row is the odd one out: it has all its values and still appends nothing.
    const Case cases[] = {
        {"first order, empty names", {"audio:fltgen-lphp1", "gen", {}, {}}, {}, nullptr},
        {"first order without freq", {"audio:fltgen-lphp1", "gen", {}, {}}, {"gain", "bw"}, nullptr},
        {"RBJ without bw", {"audio:fltgen-rbj", "gen", {}, {}}, {"freq", "gain"}, nullptr},
        {"RBJ without gain", {"audio:fltgen-rbj", "gen", {}, {}}, {"freq", "bw"}, nullptr},
        {"RBJ with bw past the values", {"audio:fltgen-rbj", "gen", {}, {}}, {"freq", "gain"}, "bw"},
        {"Magnus without gain", {"audio:fltgen-magnus", "gen", {}, {}}, {"freq", "bw"}, nullptr},
        {"Magnus with freq past the values", {"audio:fltgen-magnus", "gen", {}, {}}, {"gain", "bw"}, "freq"},
        {"serial whose item lacks bw", serial, {"freq", "gain"}, nullptr},
        {"bypass with every value", {"audio:fltgen-bypass", "gen", {}, {}}, {"freq", "gain", "bw"}, nullptr},
        {"FIR low-pass, empty names", {"audio:fltgen-firlp", "gen", {}, {}}, {}, nullptr},
        {"FIR Hilbert with length past the values", {"audio:fltgen-firhilb", "gen", {}, {}}, {"freq"}, "length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(load({{"audio:fltgen-rbj", "rbj", {{"type", "6"}}, {}}, c.gen}), "");
        DesignValues values;
        const double given[] = {1000.0, 2.0, 1.0};
        for (size_t i = 0; i < c.names.size(); ++i)
            values.set(c.names[i], given[i]);
        // Maps the name to the first index past the end: with freq and gain given, bw points at
        // index 2 of two values. Finding the name is therefore not enough; a generator must also
        // check the index against the value count.
        if (c.outOfRange)
            values.setIndex(c.outOfRange, int32_t(c.names.size()));
        CAudioFilterDesign design;
        // The earlier section and the latency of 7 would reveal a generator that changes the
        // design before it has found all its values.
        CAudioFilterSection* earlier = design.appendSection();
        earlier->b.add(1.0);
        design.latency = 7;
        CDCDAWContext context;
        find<CAudioFilterGen>("gen")->generate(design, values.params(), &context, 48000.0);
        ASSERT_EQ(design.sections.count(), 1);
        EXPECT_EQ(design.sections[0], earlier);
        EXPECT_EQ(listText(earlier->b), "1");
        EXPECT_EQ(design.latency, 7);
        // The values must be looked up before any workspace is taken from the context, or a call
        // that appends no section would still leave one behind.
        EXPECT_EQ(context.workspaceCount(), 0) << "no workspace without a section";
    }
}
