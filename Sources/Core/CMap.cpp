// Red-black rebalancing of the map's nodes, independent of key and value types.
#include "Core/CMap.h"

namespace zek::mapTree {

namespace {

// A missing child counts as black, so callers can test links without checking for null.
bool isRed(const CMapLinks* node) { return node && node->red; }

// Puts replacement into node's slot in node's parent, or makes it the root.
void replaceInParent(CMapLinks*& root, CMapLinks* node, CMapLinks* replacement)
{
    // Only the downward link changes here. Callers set replacement's parent themselves, and must
    // not alter node's parent before this call, since it identifies the slot.
    CMapLinks* parent = node->parent;
    if (!parent)
        root = replacement;
    else if (parent->left == node)
        parent->left = replacement;
    else
        parent->right = replacement;
}

// The right child takes node's place; node becomes its left child.
void rotateLeft(CMapLinks*& root, CMapLinks* node)
{
    // The right child must exist. Its left subtree lies between the two nodes in order, so it can
    // move under node without disturbing the sort.
    CMapLinks* lower = node->right;
    node->right = lower->left;
    if (lower->left)
        lower->left->parent = node;
    lower->parent = node->parent;
    replaceInParent(root, node, lower);
    lower->left = node;
    node->parent = lower;
}

// The left child takes node's place; node becomes its right child.
void rotateRight(CMapLinks*& root, CMapLinks* node)
{
    CMapLinks* lower = node->left;
    node->left = lower->right;
    if (lower->right)
        lower->right->parent = node;
    lower->parent = node->parent;
    replaceInParent(root, node, lower);
    lower->right = node;
    node->parent = lower;
}

// Exchanges the places and colours of node and its in-order successor, which is the
// leftmost node of node's right subtree. Afterwards node has no left child.
void swapWithSuccessor(CMapLinks*& root, CMapLinks* node, CMapLinks* successor)
{
    // Links are exchanged rather than contents, so each entry keeps its node address. The old
    // links are saved first because the steps below overwrite them.
    CMapLinks* nodeLeft = node->left;
    CMapLinks* nodeRight = node->right;
    CMapLinks* successorParent = successor->parent;
    CMapLinks* successorRight = successor->right;

    successor->parent = node->parent;
    replaceInParent(root, node, successor);
    successor->left = nodeLeft;
    nodeLeft->parent = successor;
    // When the successor is node's direct right child, successorParent is node itself; the general
    // branch would then make node its own child.
    if (successor == nodeRight) {
        successor->right = node;
        node->parent = successor;
    } else {
        successor->right = nodeRight;
        nodeRight->parent = successor;
        successorParent->left = node;
        node->parent = successorParent;
    }
    node->left = nullptr;
    node->right = successorRight;
    if (successorRight)
        successorRight->parent = node;

    // Colours belong to the places, not the nodes, so swapping them leaves the black count of
    // every path as it was.
    const int32_t red = node->red;
    node->red = successor->red;
    successor->red = red;
}

} // namespace

// Expects node to be linked in already as a red child of parent; a null parent ends the work at
// once. The loop cures a red node under a red parent, either by recolouring and moving up two
// levels or by at most two rotations, after which it stops.
void insertFixup(CMapLinks*& root, CMapLinks* node, CMapLinks* parent)
{
    while (parent && parent->red) {
        // A red parent is never the root, so the grandparent exists.
        CMapLinks* grandparent = parent->parent;
        const bool parentIsLeft = grandparent->left == parent;
        CMapLinks* uncle = parentIsLeft ? grandparent->right : grandparent->left;
        if (isRed(uncle)) {
            parent->red = 0;
            uncle->red = 0;
            // The root stays black, which adds one black to all paths equally. Elsewhere the
            // grandparent turns red to keep the count, and may now clash with its own parent.
            if (grandparent != root)
                grandparent->red = 1;
            node = grandparent;
            parent = node->parent;
            continue;
        }
        // An inner grandchild is first turned outward. With 10, 30, 20 inserted in that order, 20
        // rises above 30, and the rotation at 10 below then makes 20 the top.
        if (parentIsLeft && node == parent->right) {
            rotateLeft(root, parent);
            node = parent;
            parent = node->parent;
        } else if (!parentIsLeft && node == parent->left) {
            rotateRight(root, parent);
            node = parent;
            parent = node->parent;
        }
        parent->red = 0;
        grandparent->red = 1;
        if (parentIsLeft)
            rotateRight(root, grandparent);
        else
            rotateLeft(root, grandparent);
        break;
    }
}

// Returns the parent of the place that was vacated, which after a swap is the successor's old
// place; null means that place was the root.
CMapLinks* unlink(CMapLinks*& root, CMapLinks* node)
{
    if (node->left && node->right)
        swapWithSuccessor(root, node, first(node->right));

    // At most one child is left at this point, since a successor has no left child.
    CMapLinks* child = node->right ? node->right : node->left;
    if (!node->red) {
        node->red = isRed(child) ? 1 : 0;
        // Runs while node is still linked, because the repair finds the side and the sibling
        // through node's parent, and child may be null.
        removeFixup(root, node);
    }

    CMapLinks* parent = node->parent;
    replaceInParent(root, node, child);
    if (child) {
        child->parent = parent;
        // If black 10 is the root with a red child 20, removing 10 makes 20 the root, and it must
        // turn black.
        if (!parent)
            child->red = 0;
    }
    node->left = node->right = node->parent = nullptr;
    return parent;
}

// Called when paths through node are, or are about to be, one black short. Each round ends the
// shortage or passes it up to the parent; at the root it affects all paths alike and needs no
// repair. The sibling always exists, since its side must match the black count that node's side
// had.
void removeFixup(CMapLinks*& root, CMapLinks* node)
{
    while (CMapLinks* parent = node->parent) {
        const bool nodeIsLeft = parent->left == node;
        CMapLinks* sibling = nodeIsLeft ? parent->right : parent->left;
        // The rotation gives node a black sibling, formerly the red sibling's near child, and a
        // red parent, so the cases below can finish the repair.
        if (sibling->red) {
            parent->red = 1;
            sibling->red = 0;
            if (nodeIsLeft)
                rotateLeft(root, parent);
            else
                rotateRight(root, parent);
            sibling = nodeIsLeft ? parent->right : parent->left;
        }
        CMapLinks* nearChild = nodeIsLeft ? sibling->left : sibling->right;
        CMapLinks* farChild = nodeIsLeft ? sibling->right : sibling->left;
        if (!isRed(nearChild) && !isRed(farChild)) {
            // The sibling's side now lacks one black as well. A red parent turning black makes up
            // for both sides; a black one leaves the whole subtree short, so the loop moves up.
            sibling->red = 1;
            if (parent->red) {
                parent->red = 0;
                return;
            }
            node = parent;
            continue;
        }
        // Only the near child is red: rotating at the sibling moves the red to the far side, where
        // the final rotation needs it.
        if (!isRed(farChild)) {
            nearChild->red = 0;
            sibling->red = 1;
            if (nodeIsLeft)
                rotateRight(root, sibling);
            else
                rotateLeft(root, sibling);
            farChild = sibling;
            sibling = nearChild;
        }
        // The sibling takes over the parent's place and colour, and node's side gains a black.
        // With black 20 over black 10 and 30, and red 40 under 30, removing 10 puts 30 on top of
        // black 20 and 40.
        sibling->red = parent->red;
        parent->red = 0;
        farChild->red = 0;
        if (nodeIsLeft)
            rotateLeft(root, parent);
        else
            rotateRight(root, parent);
        return;
    }
}

CMapLinks* first(CMapLinks* node)
{
    if (!node)
        return nullptr;
    while (node->left)
        node = node->left;
    return node;
}

CMapLinks* next(CMapLinks* node)
{
    if (node->right)
        return first(node->right);
    // Without a right subtree, the next node is the first ancestor reached from its left side.
    // Climbing from the last node runs out of parents and gives null.
    CMapLinks* parent = node->parent;
    while (parent && parent->right == node) {
        node = parent;
        parent = node->parent;
    }
    return parent;
}

} // namespace zek::mapTree
