/*
 * Exercises an ordered map kept as a red-black tree, comparing it with a std::map model, with
 * exact tree shapes and with hand-written key orders. A checker walks the raw links and reports
 * the first broken rule as a gtest assertion result, a printer turns a tree into a short shape
 * string, and small walkers collect keys through first and next. Tests change a map and then pass
 * it to these helpers, often holding node pointers across the change to show that entries keep
 * their addresses. The live-instance counter is static, so the test that uses it must find it at
 * zero.
 */
#include "Core/CMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using zek::CMap;
using zek::CMapLinks;

namespace {

// Walks the tree on its own links and checks every red-black rule, the parent links, the
// in-order sequence (strictly increasing by `less`) and the count.
template <class Map, class Less>
class TreeChecker
{
public:
    explicit TreeChecker(Less less) : mLess(less) {}

    testing::AssertionResult operator()(const Map& map)
    {
        // Both members are reset so that one checker can be called on several maps; walk must then
        // fill mInOrder before the order, count and first/next checks below can use it.
        mFault.clear();
        mInOrder.clear();
        const CMapLinks* root = map.root();
        // walk compares a node's colour only with its children's, so a red root needs its own
        // check.
        if (root && root->red)
            fault("root is red");
        walk(root, nullptr);
        // Comparing neighbours is enough, because the order is transitive. Equal neighbours fail
        // too, since neither is less than the other.
        for (size_t i = 1; i < mInOrder.size(); ++i)
            if (!mLess(mInOrder[i - 1]->key, mInOrder[i]->key))
                fault("in-order keys not increasing at " + std::to_string(i));
        if (int(mInOrder.size()) != map.count())
            fault("count " + std::to_string(map.count()) + " but " + std::to_string(mInOrder.size()) +
                  " nodes");
        // The map's own in-order walk visits the same nodes.
        size_t i = 0;
        // The bound test comes first so that a first/next walk longer than the tree is reported
        // instead of indexing past the vector. After the loop, i holds the number of nodes
        // visited, which exposes a walk that ends early.
        for (auto* node = map.first(); node; node = Map::next(node), ++i)
            if (i >= mInOrder.size() || node != mInOrder[i])
                fault("first/next disagree with the tree at " + std::to_string(i));
        if (i != mInOrder.size())
            fault("first/next stop early");
        if (mFault.empty())
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << mFault;
    }

private:
    using Node = typename Map::Node;

    // Returns the black height of the subtree, counting the empty children.
    int walk(const CMapLinks* node, const CMapLinks* parent)
    {
        // An empty child counts as one black node, so a lone black node has height 2 and a lone
        // red one height 1.
        if (!node)
            return 1;
        if (node->parent != parent)
            fault("parent link wrong");
        if (node->red != 0 && node->red != 1)
            fault("colour neither 0 nor 1");
        // Looking down from the red parent covers each parent-child pair once; an empty child
        // passes as black.
        if (node->red && ((node->left && node->left->red) || (node->right && node->right->red)))
            fault("red node with a red child");
        const int left = walk(node->left, node);
        // Recording the node between the two recursive calls is what makes mInOrder the in-order
        // sequence.
        mInOrder.push_back(static_cast<const Node*>(node));
        const int right = walk(node->right, node);
        if (left != right)
            fault("black heights differ");
        // In "2b(1r,3r)" both red leaves return 1, the sides agree, and the black root returns 2.
        // After a mismatch the left height is passed up, and the fault already stored decides the
        // result.
        return left + (node->red ? 0 : 1);
    }

    void fault(const std::string& what)
    {
        // Keeps the first fault, because one broken link or colour tends to set off further ones
        // higher up.
        if (mFault.empty())
            mFault = what;
    }

    Less mLess;
    std::vector<const Node*> mInOrder;
    std::string mFault;
};

using IntMap = CMap<int32_t, int32_t>;

testing::AssertionResult isRedBlack(const IntMap& map)
{
    return TreeChecker<IntMap, std::less<int32_t>>(std::less<int32_t>())(map);
}

// Pre-order picture of shape and colours, e.g. "2b(1r,3r)".
std::string shapeOf(const CMapLinks* node)
{
    // The dash keeps the side of a single child visible: "3b(1r,-)" has a left child, "3b(-,1r)" a
    // right one. A leaf is printed without brackets.
    if (!node)
        return "-";
    std::string shape = std::to_string(static_cast<const IntMap::Node*>(node)->key) + (node->red ? "r" : "b");
    if (node->left || node->right)
        shape += "(" + shapeOf(node->left) + "," + shapeOf(node->right) + ")";
    return shape;
}

template <class K>
std::vector<K> keysInOrder(const CMap<K, int>& map)
{
    std::vector<K> keys;
    for (auto* node = map.first(); node; node = CMap<K, int>::next(node))
        keys.push_back(node->key);
    return keys;
}

// Keys go in one by one and come back in map order. A key equal to an earlier one finds that
// entry, so the result can be shorter than the input.
template <class K>
std::vector<K> insertAndWalk(const std::vector<K>& keys)
{
    CMap<K, int> map;
    for (const K& key : keys)
        map.findOrInsert(key);
    return keysInOrder(map);
}

// The pointers made here are compared as keys and not dereferenced, so the numbers need not name
// real memory.
const void* address(uintptr_t value) { return reinterpret_cast<const void*>(value); }

// A value that counts its live instances, to see every entry destroyed exactly once.
struct Counted
{
    static inline int live = 0;
    Counted() { ++live; }
    // The copy constructor has to count as well. The implicit one would skip the increment while
    // the destructor still decrements, and live would drift below the true number.
    Counted(const Counted& other) : tag(other.tag) { ++live; }
    ~Counted() { --live; }
    int tag = 0;
};

} // namespace

TEST(Map, RandomInsertsAndRemovesMatchStdMap)
{
    // A fixed seed gives the same sequence on each run, so the step number in a failure message is
    // enough to reproduce it.
    std::mt19937 random(20250611);
    IntMap map;
    std::map<int32_t, int32_t> reference;
    std::map<int32_t, const IntMap::Node*> addresses;
    for (int step = 0; step < 4000; ++step) {
        // The remainder 0 to 399 becomes a key from -200 to 199. With 4000 steps over 400 keys,
        // inserts often meet existing keys and removes often meet missing ones.
        const int32_t key = int32_t(random() % 400) - 200;
        if (random() % 100 < 55) {
            const int before = map.count();
            IntMap::Node* node = map.findOrInsert(key);
            ASSERT_EQ(node->key, key);
            if (reference.count(key)) {
                ASSERT_EQ(map.count(), before) << "step " << step;
                ASSERT_EQ(node, addresses[key]) << "step " << step;
                ASSERT_EQ(node->value, reference[key]);
            } else {
                ASSERT_EQ(map.count(), before + 1) << "step " << step;
                ASSERT_EQ(node->value, 0);
                // Mixing in the step makes a value from an earlier life of the same key
                // detectable: key 5 gives 25 at step 10 but 35 at step 20.
                node->value = key * 3 + step;
                reference[key] = node->value;
                addresses[key] = node;
            }
        } else {
            map.remove(key);
            reference.erase(key);
            addresses.erase(key);
        }
        ASSERT_TRUE(isRedBlack(map)) << "step " << step;
        ASSERT_EQ(map.count(), int(reference.size()));
        auto expected = reference.begin();
        // The model iterator advances together with the node. It cannot run past the end, because
        // the checks above have shown that first/next visits count() nodes and that count() equals
        // the model's size.
        for (const IntMap::Node* node = map.first(); node; node = IntMap::next(node), ++expected) {
            ASSERT_EQ(node->key, expected->first) << "step " << step;
            ASSERT_EQ(node->value, expected->second) << "step " << step;
            ASSERT_EQ(node, addresses[node->key]) << "step " << step;
        }
        // addresses[key] is evaluated only when the key is present, so the lookup does not add a
        // null entry to that map.
        ASSERT_EQ(map.find(key), reference.count(key) ? addresses[key] : nullptr);
    }
    // Draining from the smallest key takes the tree down through every size to empty, with the
    // rules checked after each removal.
    while (!reference.empty()) {
        map.remove(reference.begin()->first);
        reference.erase(reference.begin());
        ASSERT_TRUE(isRedBlack(map));
    }
    EXPECT_EQ(map.root(), nullptr);
    EXPECT_EQ(map.count(), 0);
}

TEST(Map, InsertOneTwoThreeBalances)
{
    IntMap map;
    // Ascending keys would form a chain leaning to the right without rebalancing; 2 must rise to
    // the root with 1 and 3 as red children.
    for (int32_t key : {1, 2, 3})
        map.findOrInsert(key);
    EXPECT_EQ(shapeOf(map.root()), "2b(1r,3r)");
    EXPECT_EQ(map.root()->parent, nullptr);
}

TEST(Map, FindOrInsertOfExistingKeyKeepsNodeAndCount)
{
    IntMap map;
    IntMap::Node* node = map.findOrInsert(7);
    node->value = 70;
    map.findOrInsert(3);
    EXPECT_EQ(map.findOrInsert(7), node);
    EXPECT_EQ(node->value, 70);
    EXPECT_EQ(map.count(), 2);
}

TEST(Map, RemoveRootWithTwoRedChildren)
{
    IntMap map;
    // Indexed by key, so slot 0 stays unused.
    IntMap::Node* nodes[4] = {};
    for (int32_t key : {1, 2, 3}) {
        nodes[key] = map.findOrInsert(key);
        nodes[key]->value = key * 10;
    }
    ASSERT_EQ(shapeOf(map.root()), "2b(1r,3r)");
    map.remove(2);
    // The successor 3 takes the removed root's place and its black colour. Using the predecessor
    // instead would give "1b(-,3r)".
    EXPECT_EQ(shapeOf(map.root()), "3b(1r,-)");
    // The node itself has to move up. Copying the key and value of 3 into the old root node would
    // give the same shape but break pointers held by callers.
    EXPECT_EQ(map.root(), nodes[3]);
    EXPECT_EQ(map.find(1), nodes[1]);
    EXPECT_EQ(nodes[1]->value, 10);
    EXPECT_EQ(nodes[3]->value, 30);
    EXPECT_EQ(map.count(), 2);
    EXPECT_TRUE(isRedBlack(map));
}

TEST(Map, RemoveOfMissingKeyChangesNothing)
{
    IntMap map;
    for (int32_t key = 0; key < 20; key += 2)
        map.findOrInsert(key);
    const std::string before = shapeOf(map.root());
    // The misses fall below the smallest key 0, between 4 and 6, just above the largest key 18,
    // and far beyond it.
    for (int32_t key : {-1, 5, 19, 100})
        map.remove(key);
    EXPECT_EQ(shapeOf(map.root()), before);
    EXPECT_EQ(map.count(), 10);

    IntMap empty;
    empty.remove(1);
    EXPECT_EQ(empty.root(), nullptr);
    EXPECT_EQ(empty.count(), 0);
}

TEST(Map, NodeAddressesStayAcrossOtherInsertsAndRemoves)
{
    IntMap map;
    std::map<int32_t, IntMap::Node*> held;
    for (int32_t key = 0; key < 200; ++key) {
        held[key] = map.findOrInsert(key);
        held[key]->value = -key;
    }
    // Removing the root again and again takes out nodes with two children, which change
    // places with their successors in the tree; then some leaves and inner nodes.
    for (int i = 0; i < 60; ++i) {
        const IntMap::Node* root = map.root();
        ASSERT_TRUE(root->left && root->right);
        // The model entry goes first, because root points to a destroyed node once remove returns.
        held.erase(root->key);
        map.remove(root->key);
    }
    // Some of these keys may already have left as roots; both removals simply find nothing then.
    for (int32_t key = 0; key < 200; key += 7) {
        map.remove(key);
        held.erase(key);
    }
    for (int32_t key = 1000; key < 1300; ++key)
        map.findOrInsert(key);
    for (const auto& [key, node] : held) {
        SCOPED_TRACE(key);
        ASSERT_EQ(map.find(key), node);
        EXPECT_EQ(node->key, key);
        EXPECT_EQ(node->value, -key);
    }
    EXPECT_TRUE(isRedBlack(map));
}

TEST(Map, CopyTreeIsEqualAndIndependent)
{
    std::mt19937 random(77);
    std::map<int32_t, int32_t> reference;
    // Declared outside the inner block so that the copy outlives its source and can be checked
    // after the source's nodes are destroyed.
    IntMap copy;
    {
        IntMap source;
        for (int i = 0; i < 300; ++i) {
            const int32_t key = int32_t(random() % 1000);
            // A repeated key keeps its node and takes the latest i, just as the model does.
            source.findOrInsert(key)->value = i;
            reference[key] = i;
        }
        for (int i = 0; i < 100; ++i) {
            const int32_t key = int32_t(random() % 1000);
            source.remove(key);
            reference.erase(key);
        }

        // The static copy of a subtree: same shape and colours, caller links it in.
        IntMap::Node* top = IntMap::copyTree(source.root(), nullptr);
        EXPECT_EQ(shapeOf(top), shapeOf(source.root()));
        EXPECT_NE(top, source.root());
        // This tree belongs to no map, so it has to be destroyed by hand.
        IntMap::destroyNodes(top);

        copy.assign(source);
        EXPECT_EQ(shapeOf(copy.root()), shapeOf(source.root()));
        EXPECT_EQ(copy.count(), source.count());
        ASSERT_TRUE(isRedBlack(copy));
        for (const IntMap::Node* node = copy.first(); node; node = IntMap::next(node)) {
            EXPECT_NE(source.find(node->key), node);
            EXPECT_EQ(node->value, reference[node->key]);
        }

        // Changing the copy leaves the source alone.
        for (IntMap::Node* node = copy.first(); node; node = IntMap::next(node))
            node->value += 1;
        for (int32_t key = 0; key < 1000; key += 3)
            copy.remove(key);
        // Source keys lie between 0 and 999, so 5000 can exist in the copy alone.
        copy.findOrInsert(5000);
        ASSERT_TRUE(isRedBlack(source));
        ASSERT_EQ(source.count(), int(reference.size()));
        for (const auto& [key, value] : reference)
            ASSERT_EQ(source.find(key)->value, value);
    }
    // The source is gone; the copy still stands on its own nodes.
    ASSERT_TRUE(isRedBlack(copy));
    for (const auto& [key, value] : reference) {
        // Multiples of 3 were removed from the copy but remain in the model; the others carry the
        // increment made in the copy.
        if (key % 3 != 0) {
            ASSERT_EQ(copy.find(key)->value, value + 1);
        }
    }
    EXPECT_NE(copy.find(5000), nullptr);
}

TEST(Map, KeyOrders)
{
    constexpr int32_t min32 = std::numeric_limits<int32_t>::min();
    constexpr int32_t max32 = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(insertAndWalk<int32_t>({5, -3, 0, max32, min32, -1, 5}),
              (std::vector<int32_t>{min32, -3, -1, 0, 5, max32}));

    constexpr int64_t min64 = std::numeric_limits<int64_t>::min();
    // Keys cut to 32 bits would fail here: both values of magnitude 2^40, and the minimum, would
    // turn into 0 and merge with it.
    EXPECT_EQ(insertAndWalk<int64_t>({int64_t(1) << 40, -1, min64, 0, -(int64_t(1) << 40)}),
              (std::vector<int64_t>{min64, -(int64_t(1) << 40), -1, 0, int64_t(1) << 40}));

    // Addresses compare unsigned: the top bit set sorts after every low address.
    const void* high = address(0x8000000000000000u);
    const void* highest = address(0xFFFFFFFFFFFFFFF0u);
    // This address and high lie on either side of the top bit. A signed comparison would put high
    // and highest before nullptr.
    const void* belowHigh = address(0x7FFFFFFFFFFFFFF0u);
    const void* low = address(0x10);
    const void* mid = address(0x7F0000001000u);
    EXPECT_EQ(insertAndWalk<const void*>({high, low, highest, mid, belowHigh, nullptr}),
              (std::vector<const void*>{nullptr, low, mid, belowHigh, high, highest}));

    // Thread handles and other unsigned 8-byte keys likewise.
    EXPECT_EQ(insertAndWalk<uint64_t>({0x8000000000000000u, 1, 0xFFFFFFFFFFFFFFFFu, 0}),
              (std::vector<uint64_t>{0, 1, 0x8000000000000000u, 0xFFFFFFFFFFFFFFFFu}));

    // Floating-point keys by value; minus zero is zero.
    const double inf = std::numeric_limits<double>::infinity();
    // Seven keys give six entries, because -0.0 compares equal to the 0.0 already stored.
    EXPECT_EQ(insertAndWalk<double>({2.5, -1.0, 0.0, -0.0, 1e300, -inf, 0.25}),
              (std::vector<double>{-inf, -1.0, 0.0, 0.25, 2.5, 1e300}));
}

TEST(Map, NanKeyNeverMatches)
{
    CMap<double, int> map;
    for (double key : {1.0, 2.0, 3.0})
        map.findOrInsert(key)->value = int(key);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is not equal to anything, itself included, so each findOrInsert adds an entry: three
    // numbers plus two NaNs make five. The later find and remove match neither.
    auto* first = map.findOrInsert(nan);
    auto* second = map.findOrInsert(nan);
    EXPECT_NE(first, second);
    EXPECT_EQ(map.count(), 5);
    EXPECT_EQ(map.find(nan), nullptr);
    map.remove(nan);
    EXPECT_EQ(map.count(), 5);
}

namespace {

// A small stand-in for a string key: characters held narrow or wide; the order compares
// character values whatever the width, a prefix first.
struct TestText
{
    const char* narrow = nullptr;
    const char16_t* wide = nullptr;

    // The cast through uint8_t prevents sign extension. Where char is signed, the byte 0xE9 would
    // otherwise become 0xFFE9 instead of 0x00E9. When both pointers are set, the narrow text is
    // used.
    char16_t at(size_t i) const { return narrow ? char16_t(uint8_t(narrow[i])) : wide[i]; }
};

// The order passed to the map as a template argument. The node's key comes first, and a positive
// result means that it sorts after the key searched for.
struct TestTextOrder
{
    static int compare(const TestText& nodeKey, const TestText& key)
    {
        // The loop has no length bound and relies on both texts being null-terminated. For "ab"
        // against "abc" the third step compares 0 with 'c' and returns -1.
        for (size_t i = 0;; ++i) {
            const char16_t a = nodeKey.at(i);
            const char16_t b = key.at(i);
            if (a != b)
                return a > b ? 1 : -1; // the terminator puts a prefix first
            // Testing a alone is enough, since a and b are equal here; both texts have ended.
            if (a == 0)
                return 0;
        }
    }
    // This overload lets find take a plain string literal, which it compares as narrow text.
    static int compare(const TestText& nodeKey, const char* key) { return compare(nodeKey, TestText{key, nullptr}); }
};

std::u16string textOf(const TestText& text)
{
    std::u16string chars;
    for (size_t i = 0; text.at(i); ++i)
        chars += text.at(i);
    return chars;
}

} // namespace

TEST(Map, KeyOrderIsPluggable)
{
    using TextMap = CMap<TestText, int, TestTextOrder>;
    TextMap map;
    TextMap::Node* abc = map.findOrInsert(TestText{"abc", nullptr});
    abc->value = 1;
    EXPECT_EQ(map.findOrInsert(TestText{nullptr, u"abc"}), abc); // wide equals narrow
    EXPECT_EQ(map.count(), 1);

    map.findOrInsert(TestText{nullptr, u"abd"})->value = 2;
    map.findOrInsert(TestText{"ab", nullptr})->value = 3;
    map.findOrInsert(TestText{"b", nullptr})->value = 4;
    map.findOrInsert(TestText{nullptr, u""})->value = 5;
    map.findOrInsert(TestText{nullptr, u"\u00e9"})->value = 6; // beyond the byte range

    std::vector<std::u16string> inOrder;
    for (const TextMap::Node* node = map.first(); node; node = TextMap::next(node))
        inOrder.push_back(textOf(node->key));
    EXPECT_EQ(inOrder, (std::vector<std::u16string>{u"", u"ab", u"abc", u"abd", u"b", u"\u00e9"}));

    // Lookup by a byte string, without inserting.
    ASSERT_NE(map.find("abd"), nullptr);
    EXPECT_EQ(map.find("abd")->value, 2);
    EXPECT_EQ(map.find("abc"), abc);
    EXPECT_EQ(map.find("abx"), nullptr);
    EXPECT_EQ(map.find("a"), nullptr);
    EXPECT_EQ(map.count(), 6);

    // The entry was stored from narrow text and is removed by a wide key, so matching across
    // widths holds for remove as well.
    map.remove(TestText{nullptr, u"ab"});
    EXPECT_EQ(map.find("ab"), nullptr);
    EXPECT_EQ(map.count(), 5);
}

TEST(Map, NewValuesStartEmpty)
{
    // The members have no initialisers, so plain default initialisation would leave them
    // indeterminate. The zeros expected below depend on the map value-initialising new entries.
    struct Record
    {
        int64_t first;
        int32_t second;
        double third;
        const void* fourth;
    };
    CMap<int64_t, Record> records;
    for (int64_t key = 0; key < 20; ++key) {
        const Record& value = records.findOrInsert(key)->value;
        EXPECT_EQ(value.first, 0);
        EXPECT_EQ(value.second, 0);
        EXPECT_EQ(value.third, 0.0);
        EXPECT_EQ(value.fourth, nullptr);
    }

    CMap<int32_t, void*> pointers;
    for (int32_t key = 0; key < 20; ++key)
        EXPECT_EQ(pointers.findOrInsert(key)->value, nullptr);

    CMap<int32_t, IntMap> nested;
    for (int32_t key = 0; key < 5; ++key) {
        IntMap& inner = nested.findOrInsert(key)->value;
        EXPECT_EQ(inner.count(), 0);
        EXPECT_EQ(inner.root(), nullptr);
        for (int32_t innerKey = 0; innerKey < 10; ++innerKey)
            inner.findOrInsert(innerKey)->value = innerKey;
    }
    nested.remove(2); // the held map's nodes go with the entry
    EXPECT_EQ(nested.count(), 4);
}

TEST(Map, EveryEntryDestroyedOnce)
{
    // The later counts are absolute, so they hold only when no instance is left over from
    // elsewhere.
    ASSERT_EQ(Counted::live, 0);
    {
        CMap<int32_t, Counted> map;
        for (int32_t key = 0; key < 50; ++key)
            map.findOrInsert(key)->value.tag = key;
        EXPECT_EQ(Counted::live, 50);
        map.findOrInsert(10);
        EXPECT_EQ(Counted::live, 50);
        map.remove(10);
        // The second removal finds nothing and must not destroy another entry: 50 - 1 = 49.
        map.remove(10);
        EXPECT_EQ(Counted::live, 49);

        CMap<int32_t, Counted> copy;
        copy.assign(map);
        EXPECT_EQ(Counted::live, 98);
        EXPECT_EQ(copy.find(20)->value.tag, 20);
        // Assigning a map to itself must neither lose nor duplicate entries, so the count stays at
        // 49 + 49 = 98.
        copy.assign(copy);
        EXPECT_EQ(Counted::live, 98);
        copy.clear();
        EXPECT_EQ(Counted::live, 49);
        EXPECT_EQ(copy.count(), 0);
        EXPECT_EQ(copy.root(), nullptr);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(Map, SwapExchangesEntriesWithoutMovingNodes)
{
    IntMap a;
    IntMap b;
    for (int32_t key = 0; key < 20; ++key)
        a.findOrInsert(key)->value = key * 2;
    IntMap::Node* held = a.find(7);
    b.findOrInsert(-1);
    a.swap(b);
    EXPECT_EQ(a.count(), 1);
    EXPECT_NE(a.find(-1), nullptr);
    EXPECT_EQ(b.count(), 20);
    // The same pointer is now found through the other map, so swap exchanged ownership of the
    // nodes and did not copy them.
    EXPECT_EQ(b.find(7), held);
    EXPECT_EQ(held->value, 14);
    EXPECT_TRUE(isRedBlack(a));
    EXPECT_TRUE(isRedBlack(b));
}
