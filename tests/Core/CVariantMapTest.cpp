/*
 * Exercises the string-keyed map of variants through its public calls, first its entries and then
 * the order of its keys. Entries are created with get or findOrInsert, filled through the value in
 * the returned node, and read back with the typed getters, which fall back to a default instead of
 * inserting. The copy test walks source and copy side by side with sameTree, then alters and
 * clears the source to show that the two share nothing. The key tests run the comparison alone
 * over narrow and wide text, then confirm that lookups and the in-order walk obey the same order.
 */
#include "Core/CVariantMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using zek::CMapKeyOrder;
using zek::CMapLinks;
using zek::CString;
using zek::CVariant;
using zek::CVariantMap;

namespace {

// Gives the same characters in wide storage, so one table of narrow literals can feed both widths.
// The string is widened in place and keeps its length.
CString wideCopy(const char* text)
{
    CString s(text);
    s.makeWide(s.length());
    return s;
}

// Folds a comparison result to -1, 0 or 1, so the tables state only the direction and not a
// magnitude.
int sign(int x) { return (x > 0) - (x < 0); }

// Same shape, colours, names and values; no node shared.
testing::AssertionResult sameTree(const CVariantMap::Node* a, const CVariantMap::Node* b, const CMapLinks* parentB)
{
    // Two null links end a branch with success; a single null means that one tree has a node the
    // other lacks.
    if (!a || !b) {
        if (a == b)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "shape differs";
    }
    // Equal addresses must fail here, because a shared node would pass all the later comparisons
    // with itself.
    if (a == b)
        return testing::AssertionFailure() << "node shared";
    if (b->parent != parentB || a->red != b->red || !(a->key == b->key))
        return testing::AssertionFailure() << "parent, colour or name differs at " << a->key.c_str();
    // The two bookkeeping bits are masked out of the source only. For arg0, an int that is queued,
    // the copy must show the int bit alone, while cached conversion bits still have to match.
    const uint8_t expectedFlags = a->value.flags() & ~(CVariant::kFlagQueued | CVariant::kFlagHandlerCached);
    if (a->value.type() != b->value.type() || b->value.flags() != expectedFlags)
        return testing::AssertionFailure() << "value type or flags differ at " << a->key.c_str();
    if (b->value.pendingLink() || b->value.handlerCache())
        return testing::AssertionFailure() << "bookkeeping copied at " << a->key.c_str();
    // The links are typed as the base CMapLinks, hence the casts. Passing b down makes each child
    // prove that its parent link points into the copied tree and not back into the source.
    auto left = sameTree(static_cast<const CVariantMap::Node*>(a->left), static_cast<const CVariantMap::Node*>(b->left), b);
    if (!left)
        return left;
    return sameTree(static_cast<const CVariantMap::Node*>(a->right), static_cast<const CVariantMap::Node*>(b->right), b);
}

} // namespace

TEST(VariantMap, GetInsertsAnEmptyEntryOnce)
{
    CVariantMap map;
    CVariantMap::Node* node = map.get("gain");
    // Stops the test here, since the following lines dereference the node.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(map.count(), 1);
    EXPECT_TRUE(node->key == "gain");
    EXPECT_FALSE(node->key.isWide());
    EXPECT_EQ(node->value.type(), CVariant::kTypeEmpty);
    EXPECT_EQ(node->value.flags(), 0);
    EXPECT_TRUE(node->value.stringValue().isEmpty());

    node->value.setInt(3);
    // The second lookup must return the same node with its 3 intact; a fresh node would read as
    // empty.
    EXPECT_EQ(map.get("gain"), node);
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(map.get("gain")->value.intValue(), 3);
}

TEST(VariantMap, GettersNeverInsert)
{
    CVariantMap map;
    map.get("present")->value.setInt(1);

    EXPECT_TRUE(map.getString("absent").isEmpty());
    // Compares addresses: the default is one shared empty string, so the returned reference does
    // not dangle.
    EXPECT_EQ(&map.getString("absent"), &CString::emptyString());
    EXPECT_EQ(map.getInt("absent"), 0);
    EXPECT_FALSE(map.getBool("absent"));
    EXPECT_EQ(map.getDouble("absent"), 0.0);
    EXPECT_EQ(map.findValue("absent"), nullptr);

    const CString fallback("fallback");
    // The fallback comes back by reference and not as a copy, so it must outlive the use of the
    // result.
    EXPECT_EQ(&map.getString("absent", fallback), &fallback);
    EXPECT_EQ(map.getInt("absent", 7), 7);
    EXPECT_TRUE(map.getBool("absent", true));
    EXPECT_EQ(map.getDouble("absent", 2.5), 2.5);
    EXPECT_EQ(map.count(), 1);

    // get does insert the name that the getters left out, which shows that the count of 1 above
    // was no accident.
    map.get("absent");
    EXPECT_EQ(map.count(), 2);
}

TEST(VariantMap, GettersGiveDefaultsForValuesThatDoNotConvert)
{
    struct Case
    {
        const char* name;
        const char* text; // null: a value of type other
        const char* string; // null: the default
        int32_t intRead;
        bool boolRead;
        double doubleRead;
    };
    // A zero or false here can be a default rather than a converted value. "1.5" does not read as
    // an int, yet is true through its double value; "0x10" reads as the int 16 but not as a
    // double, so its bool is the default as well.
    const Case cases[] = {
        {"word",        "abc",    "abc",    0,   false, 0.0},
        {"fraction",    "1.5",    "1.5",    0,   true,  1.5},
        {"hexadecimal", "0x10",   "0x10",   16,  false, 0.0},
        {"empty",       "",       "",       0,   false, 0.0},
        {"int",         "-42",    "-42",    -42, true,  -42.0},
        {"other",       nullptr,  nullptr,  0,   false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVariantMap map;
        CVariant& value = map.get("v")->value;
        if (c.text)
            value.setFromCString(c.text);
        else
            value.setPointer(&map);
        const CString& text = map.getString("v");
        if (c.string) {
            EXPECT_TRUE(text == c.string);
            // A successful read hands out the variant's own string field, so the reference stays
            // tied to the entry.
            EXPECT_EQ(&text, &value.stringValue());
        } else {
            EXPECT_EQ(&text, &CString::emptyString());
        }
        EXPECT_EQ(map.getInt("v"), c.intRead);
        EXPECT_EQ(map.getBool("v"), c.boolRead);
        EXPECT_EQ(map.getDouble("v"), c.doubleRead);
        EXPECT_EQ(map.count(), 1);
    }

    // A given default stands in for a failed conversion too.
    CVariantMap map;
    map.get("v")->value.setFromCString("abc");
    EXPECT_EQ(map.getInt("v", 9), 9);
    EXPECT_EQ(map.getDouble("v", 0.75), 0.75);
    EXPECT_TRUE(map.getBool("v", true));
}

TEST(VariantMap, GetStringFollowsTheValue)
{
    CVariantMap map;
    CVariant& value = map.get("level")->value;
    value.setInt(3);
    // Holds the reference across the later store to show which object it names.
    const CString& text = map.getString("level");
    EXPECT_TRUE(text == "3");
    EXPECT_TRUE(value.isValid(CVariant::kTypeString));
    EXPECT_TRUE(map.getBool("level"));
    // Each getter adds its result as a cached conversion beside the stored int. The double bit
    // stays clear, as the bool read leaves no cached double behind.
    EXPECT_EQ(value.flags(), CVariant::kFlagInt | CVariant::kFlagString | CVariant::kFlagBool);

    // The store invalidates the cached "3". The next getString converts again into the same field,
    // so the old reference then reads "0.5000".
    value.setDouble(0.5);
    EXPECT_EQ(&map.getString("level"), &text);
    EXPECT_TRUE(text == "0.5000");
}

TEST(VariantMap, CopyIsIndependent)
{
    CVariantMap source;
    CVariant pending;
    for (int i = 0; i < 40; ++i) {
        // 7 and 40 have no common factor, so the sequence 0, 7, 14, 21, 28, 35, 2 and so on
        // reaches all 40 numbers before it repeats.
        const int n = i * 7 % 40; // every number once, not in order
        const std::string name = "arg" + std::to_string(n);
        CVariant& v = source.get(name.c_str())->value;
        // The remainder picks the stored type, so arg0 to arg3 are an int, a double, a text and a
        // pointer; the checks below rely on that.
        switch (n % 4) {
        case 0: v.setInt(n); break;
        case 1: v.setDouble(n + 0.5); break;
        case 2: v.setFromCString(("text number " + std::to_string(n) + " long enough for a pool block").c_str()); break;
        case 3: v.setPointer(&pending); break;
        }
        int32_t unused = 0;
        v.readInt(unused); // some conversions cached, some failed
    }
    // Sets bookkeeping on two entries, so that sameTree has something to find missing in the copy.
    source.get("arg0")->value.setQueued(true);
    source.get("arg0")->value.setPendingLink(&pending);
    source.get("arg1")->value.setHandlerCache(&pending);

    CVariantMap copy(source);
    EXPECT_EQ(copy.count(), source.count());
    EXPECT_TRUE(sameTree(source.root(), copy.root(), nullptr));
    EXPECT_TRUE(copy.getString("arg2") == source.getString("arg2"));
    EXPECT_NE(&copy.getString("arg2"), &source.getString("arg2"));

    // Changing the source, and then destroying it, leaves the copy alone.
    const CString arg2Text = copy.getString("arg2");
    // Overwrites, inserts and clears in turn; shared nodes or shared text would show up in the
    // copy after one of these steps.
    source.get("arg2")->value.setInt(-1);
    source.get("new")->value.setInt(1);
    source.clear();
    EXPECT_EQ(copy.count(), 40);
    EXPECT_TRUE(copy.getString("arg2") == arg2Text);
    EXPECT_EQ(copy.getInt("arg0"), 0);
    EXPECT_EQ(copy.getDouble("arg1"), 1.5);
    // For a pointer value the address itself is copied, so both maps refer to the same variant.
    EXPECT_EQ(copy.findValue("arg3")->pointer(), &pending);
    EXPECT_EQ(copy.findValue("new"), nullptr);

    // Assignment replaces every old entry.
    CVariantMap other;
    other.get("only")->value.setInt(5);
    copy = other;
    EXPECT_EQ(copy.count(), 1);
    EXPECT_EQ(copy.getInt("only"), 5);
    EXPECT_EQ(copy.findValue("arg2"), nullptr);

    // An empty tree copies to a null root, without needing a parent.
    EXPECT_EQ(CVariantMap::copyTree(nullptr, nullptr), nullptr);
}

TEST(VariantMapKeys, OrderByCharacterValueInEitherWidth)
{
    struct Case
    {
        const char* name;
        const char* a; // bytes are code points 0..255
        const char* b;
        int order;
    };
    // Bytes must compare as unsigned: \xe9 is 233 and sorts after "z" at 122, whereas as a signed
    // 8-bit value it would be -23 and sort first. A string that is a prefix of another comes
    // before it.
    const Case cases[] = {
        {"equal",                 "abc",   "abc",   0},
        {"equal high byte",       "caf\xe9", "caf\xe9", 0},
        {"empty",                 "",      "",      0},
        {"prefix first",          "ab",    "abc",   -1},
        {"longer after",          "abc",   "ab",    1},
        {"empty first",           "",      "a",     -1},
        {"case-sensitive",        "B",     "a",     -1},
        {"high byte after ascii", "\xe9",  "z",     1},
        {"ascii before high",     "z",     "\xe9",  -1},
        {"last character",        "abd",   "abc",   1},
    };
    using Order = CMapKeyOrder<CString>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs six times: two widths of node key against a plain pointer, a narrow string
        // and a wide string.
        for (const bool wideA : {false, true}) {
            SCOPED_TRACE(wideA ? "wide node key" : "narrow node key");
            const CString a = wideA ? wideCopy(c.a) : CString(c.a);
            EXPECT_EQ(sign(Order::compare(a, c.b)), c.order);
            EXPECT_EQ(sign(Order::compare(a, CString(c.b))), c.order);
            EXPECT_EQ(sign(Order::compare(a, wideCopy(c.b))), c.order);
        }
    }

    // Wide characters beyond 8 bits come after every byte.
    const CString wideA(L"\u0101");
    // U+0101 is 257 and must sort above 255. Cut down to its low byte it would be 1 and sort
    // below.
    EXPECT_GT(Order::compare(wideA, "\xff"), 0);
    EXPECT_LT(Order::compare(CString("\xff"), wideA), 0);
    // A null pointer compares like empty text: less than "x" and equal to an empty key.
    EXPECT_GT(Order::compare(CString("x"), static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(Order::compare(wideCopy(""), static_cast<const char*>(nullptr)), 0);
}

TEST(VariantMapKeys, NarrowAndWideNamesAreOneEntry)
{
    CVariantMap map;
    CVariantMap::Node* narrow = map.get("name");
    // The wide spelling must reach the node made by the narrow one, or one name could hold two
    // values.
    EXPECT_EQ(map.findOrInsert(CString(L"name")), narrow);
    EXPECT_EQ(map.count(), 1);

    // A wide name is found by its bytes.
    CVariantMap::Node* wide = map.findOrInsert(CString(L"caf\u00e9"));
    wide->value.setInt(12);
    // The byte \xe9 and the wide character U+00E9 both have the value 233, so the narrow lookup
    // finds the wide key.
    EXPECT_EQ(map.get("caf\xe9"), wide);
    EXPECT_EQ(map.getInt("caf\xe9"), 12);
    EXPECT_EQ(map.count(), 2);

    // In-order walk follows character values.
    map.clear();
    // Inserted out of order, so the walk can come out sorted only through the tree.
    for (const char* name : {"b", "\xe9", "ab", "B", "a"})
        map.get(name);
    map.findOrInsert(CString(L"\u0101"));
    const CString expected[] = {CString("B"), CString("a"), CString("ab"), CString("b"), CString("\xe9"), CString(L"\u0101")};
    int i = 0;
    for (const CVariantMap::Node* node = map.first(); node; node = CVariantMap::next(node), ++i) {
        // Stops before expected is read past its end if the walk yields too many nodes.
        ASSERT_LT(i, 6);
        EXPECT_TRUE(node->key == expected[i]) << "entry " << i;
    }
    // Catches a walk that ends early, which the checks inside the loop would miss.
    EXPECT_EQ(i, 6);
}
