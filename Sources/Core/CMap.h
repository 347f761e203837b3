#pragma once
// CMap: the framework's ordered map, a red-black tree of its own with parent links.
//
// Every entry is one node, a pool block owned by the map, holding the key and the value.
// The map hands the node itself to its callers, who read and write node->value in
// place. A node keeps its address for as long as its entry is in the map: inserting or
// removing other keys never moves it (removal relinks nodes, it never copies keys or
// values between them).
//
// Keys are unique and ordered by the key order (the third template argument):
// - signed integers by signed value;
// - pointers and unsigned integers (addresses, thread handles) by unsigned value, so an
//   address with its top bit set comes after every address without it;
// - floating-point numbers by numeric value; the descent goes left when the node's key
//   is greater, else right, so a NaN key never matches and each insertion of NaN adds an
//   entry;
// - any other key type by its == and <, unless it brings its own order: specialise
//   CMapKeyOrder for it (the string keys do, comparing by character values whatever the
//   width, so a narrow and a wide string with the same characters are the same key).
//
// A new node's value is value-initialised: zero for numbers, pointers and records of
// plain fields, the default construction for classes (an empty string, an empty map).
//
// Threads: no lock. Whoever shares a map between threads guards it.
// Allocation: one pool block per node, taken by findOrInsert and copying, given back by
// remove, clear and the destructor. Tree operations are recursive in the tree's height,
// which stays within 2 * log2(count + 1).

#include "Core/CZekMemAllocator.h"

#include <cstdint>
#include <new>
#include <type_traits>

namespace zek {

// The links every node starts with; the rebalancing works on these alone.
struct CMapLinks
{
    CMapLinks* left = nullptr;   // smaller keys
    CMapLinks* right = nullptr;  // greater keys
    CMapLinks* parent = nullptr; // null at the root
    int32_t red = 0;             // 1 red, 0 black
};

namespace mapTree {

// Rebalances after node was linked, red, as a child of parent.
void insertFixup(CMapLinks*& root, CMapLinks* node, CMapLinks* parent);
// Takes node out of the tree and rebalances it; returns the parent it had when it was
// taken out. Other nodes change places and colours, never addresses.
CMapLinks* unlink(CMapLinks*& root, CMapLinks* node);
// Rebalances around node, which stands for a subtree one black node short.
void removeFixup(CMapLinks*& root, CMapLinks* node);
// The smallest node of a subtree (null for an empty one) and the in-order successor.
CMapLinks* first(CMapLinks* node);
CMapLinks* next(CMapLinks* node);

} // namespace mapTree

// compare(nodeKey, key): 0 when equal, > 0 when the node's key is greater, < 0 otherwise.
template <class K>
struct CMapKeyOrder
{
    template <class L>
    static int compare(const K& nodeKey, const L& key)
    {
        if (nodeKey == key)
            return 0;
        return key < nodeKey ? 1 : -1;
    }
};

template <class P>
struct CMapKeyOrder<P*>
{
    static int compare(const P* nodeKey, const P* key)
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(nodeKey);
        const uintptr_t b = reinterpret_cast<uintptr_t>(key);
        return a == b ? 0 : (a > b ? 1 : -1);
    }
};

template <class K, class V>
struct CMapNode : CMapLinks
{
    template <class... Args>
    explicit CMapNode(const K& k, const Args&... v) : key(k), value(v...)
    {
    }

    K key;
    V value;
};

template <class K, class V, class Order = CMapKeyOrder<K>>
class CMap
{
public:
    using Node = CMapNode<K, V>;
    static_assert(alignof(Node) <= 16, "pool blocks are 16-byte aligned");

    CMap() noexcept {}
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap() { clear(); }

    int count() const { return mCount; }
    bool isEmpty() const { return mCount == 0; }
    Node* root() { return static_cast<Node*>(mRoot); }
    const Node* root() const { return static_cast<const Node*>(mRoot); }

    // The node with an equal key, or a new node holding a copy of the key and a new value.
    Node* findOrInsert(const K& key);
    // The node whose key equals the given key (of the key type, or of any type the key
    // order compares with), or null. Never inserts.
    template <class L>
    Node* find(const L& key);
    template <class L>
    const Node* find(const L& key) const;
    // Removes the entry with an equal key, if any; a missing key changes nothing.
    void remove(const K& key);
    // Destroys every entry; count 0.
    void clear();
    // Replaces this map's entries with copies of the other's, in the same shape and
    // colours.
    void assign(const CMap& other);
    // Exchanges the entries of the two maps; no node moves or is copied.
    void swap(CMap& other) noexcept
    {
        CMapLinks* root = mRoot;
        const int32_t count = mCount;
        mRoot = other.mRoot;
        mCount = other.mCount;
        other.mRoot = root;
        other.mCount = count;
    }

    // In-order walk: first() is the smallest entry, next() the following one, null at the
    // end.
    Node* first() { return static_cast<Node*>(mapTree::first(mRoot)); }
    const Node* first() const { return static_cast<const Node*>(mapTree::first(mRoot)); }
    static Node* next(Node* node) { return static_cast<Node*>(mapTree::next(node)); }
    static const Node* next(const Node* node)
    {
        return static_cast<const Node*>(mapTree::next(const_cast<Node*>(node)));
    }

    // Deep copy of the subtree under source: new nodes with copies of its keys and values,
    // its shape and colours, the copy's top node linked to parent. The caller links the
    // result in and keeps the count.
    static Node* copyTree(const Node* source, Node* parent);
    // Destroys the subtree under node, post-order: each node's value, then its key, then
    // the node goes back to the pool. The caller resets root and count.
    static void destroyNodes(Node* node);

private:
    static Node* newNode(const K& key)
    {
        return new (CZekMemAllocator::alloc(sizeof(Node))) Node(key);
    }
    static void deleteNode(Node* node)
    {
        node->~Node();
        CZekMemAllocator::free(node);
    }
    template <class L>
    Node* lookup(const L& key) const;

    CMapLinks* mRoot = nullptr;
    int32_t mCount = 0;
};

template <class K, class V, class Order>
template <class L>
typename CMap<K, V, Order>::Node* CMap<K, V, Order>::lookup(const L& key) const
{
    CMapLinks* at = mRoot;
    while (at) {
        const int order = Order::compare(static_cast<Node*>(at)->key, key);
        if (order == 0)
            return static_cast<Node*>(at);
        at = order > 0 ? at->left : at->right;
    }
    return nullptr;
}

template <class K, class V, class Order>
template <class L>
typename CMap<K, V, Order>::Node* CMap<K, V, Order>::find(const L& key)
{
    return lookup(key);
}

template <class K, class V, class Order>
template <class L>
const typename CMap<K, V, Order>::Node* CMap<K, V, Order>::find(const L& key) const
{
    return lookup(key);
}

template <class K, class V, class Order>
typename CMap<K, V, Order>::Node* CMap<K, V, Order>::findOrInsert(const K& key)
{
    if (!mRoot) {
        Node* node = newNode(key);
        mRoot = node;
        mCount = 1;
        return node;
    }
    CMapLinks* parent = mRoot;
    int order;
    for (;;) {
        order = Order::compare(static_cast<Node*>(parent)->key, key);
        if (order == 0)
            return static_cast<Node*>(parent);
        CMapLinks* child = order > 0 ? parent->left : parent->right;
        if (!child)
            break;
        parent = child;
    }
    Node* node = newNode(key);
    node->parent = parent;
    node->red = 1;
    if (order > 0)
        parent->left = node;
    else
        parent->right = node;
    ++mCount;
    mapTree::insertFixup(mRoot, node, parent);
    return node;
}

template <class K, class V, class Order>
void CMap<K, V, Order>::remove(const K& key)
{
    Node* node = lookup(key);
    if (!node)
        return;
    mapTree::unlink(mRoot, node);
    deleteNode(node);
    --mCount;
}

template <class K, class V, class Order>
void CMap<K, V, Order>::clear()
{
    destroyNodes(root());
    mRoot = nullptr;
    mCount = 0;
}

template <class K, class V, class Order>
void CMap<K, V, Order>::assign(const CMap& other)
{
    if (this == &other)
        return;
    clear();
    mRoot = copyTree(other.root(), nullptr);
    mCount = other.mCount;
}

template <class K, class V, class Order>
typename CMap<K, V, Order>::Node* CMap<K, V, Order>::copyTree(const Node* source, Node* parent)
{
    if (!source)
        return nullptr;
    Node* node = new (CZekMemAllocator::alloc(sizeof(Node))) Node(source->key, source->value);
    node->parent = parent;
    node->red = source->red;
    node->left = copyTree(static_cast<const Node*>(source->left), node);
    node->right = copyTree(static_cast<const Node*>(source->right), node);
    return node;
}

template <class K, class V, class Order>
void CMap<K, V, Order>::destroyNodes(Node* node)
{
    if (!node)
        return;
    destroyNodes(static_cast<Node*>(node->left));
    destroyNodes(static_cast<Node*>(node->right));
    deleteNode(node);
}

} // namespace zek
