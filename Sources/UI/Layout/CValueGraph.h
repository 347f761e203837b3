#pragma once
// CValueGraph: one window's layout as a graph of numeric nodes. Each node holds a plain
// number or a small postfix program (a formula) over constants and other nodes. When a
// node's value changes, every node whose formula reads it is evaluated again at once,
// depth first, and the area owning each changed node is queued on the changed list.
//
// The root view area creates the graph and destroys it; every area of the window
// shares it. The area setters, size formulas, child placement and inline rows are the
// only writers of formulas; the layout pass and the window renderer drain the four
// pending lists of areas (relayout, compact size, redraw, changed).
//
// Nodes live in chunks of 2048 records that never move, so a node pointer handed out
// by allocNode stays valid until the graph is destroyed; areas read values through it.
// Freed nodes are reused last-freed first.
//
// Change test: old and new differ when |old - new| > (|old| + |new|) * 2.2204461e-16.
// A value that does not differ is not stored and causes no propagation; a NaN never
// differs, so a formula that yields NaN leaves its node's value as it was.
//
// Threads: the UI thread only; no lock. Allocation: node chunks from the pool's
// large-block path, programs and dependant lists beyond their inline slots and the
// pending lists from the pool.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>
#include <memory>

namespace zek {

class CViewArea;

// A pending list of areas: each area at most once, in the order of first queuing.
class CViewAreaList : public CZekMemAllocator, public CArray<CViewArea*>
{
public:
    // Removes the first occurrence of the area; false when it is not listed.
    bool removeFirst(CViewArea* area);
};

class CValueGraph : public CZekMemAllocator
{
public:
    // Operation codes of a formula; opConst and opNode are followed by one operand word.
    // Codes from opNode + 1 up are skipped.
    enum Op : uint32_t {
        opConst = 0, // k: push constant k of the pool
        opDiv = 1,   // a b -> a / b
        opDivOr = 2, // a b c -> a / b when b is non-zero and finite, otherwise c
        opHalf = 3,  // a -> a * 0.5
        opFloor = 4, // a -> floor(a)
        opMax = 5,   // a b -> a > b ? a : b
        opMaxN = 6,  // x1 .. xn n -> the largest of -1e20, x1 .. xn (n rounded; n = 0 gives 0)
        opMin = 7,   // a b -> a < b ? a : b
        opClamp = 8, // x lo hi -> min(max(lo, x), hi); hi when lo > hi
        opSub = 9,   // a b -> a - b
        opMul = 10,  // a b -> a * b
        opAdd = 11,  // a b -> a + b
        opRound = 12, // a -> rounded half away from zero
        opNode = 13, // i: push the value of node i
    };

    // Words of a program and of a dependant list: inline slots first, then a pool block
    // grown by the framework's rule.
    template <int kInline>
    struct CWords
    {
        uint32_t* data;
        int32_t capacity;
        uint32_t inlineSlots[kInline];

        void reset()
        {
            data = inlineSlots;
            capacity = kInline;
        }
        void growToHold(int32_t n);
        void release();
    };

    // One node record.
    struct CNode
    {
        double value;
        CViewArea* owner;      // queued as changed when the value changes
        CWords<12> program;    // empty: a plain value
        int32_t programLength;
        int32_t nextFree;      // next node of the free list, -1 at its end (free nodes only)
        CWords<3> dependants;  // nodes whose programs read this one, each once, in link order
        int32_t dependantCount;
    };

    static constexpr int32_t kChunkShift = 11;
    static constexpr int32_t kChunkNodes = 1 << kChunkShift; // 2048
    static constexpr int32_t kStackSize = 256;
    // Deepest chain of formula evaluations; a store at this level is refused.
    static constexpr int32_t kMaxLevel = 201;

    CValueGraph() = default;
    CValueGraph(const CValueGraph&) = delete;
    CValueGraph& operator=(const CValueGraph&) = delete;
    // Frees the chunks last to first, the chunk table, the four lists and the constant
    // pool. Nodes are not freed one by one; storage a node still holds goes back too.
    ~CValueGraph();

    // Whether two values differ under the change test.
    static bool differ(double oldValue, double newValue);
    // Rounding half away from zero, as opRound does (a NaN stays NaN).
    static double roundHalfAway(double value);

    // Gives the node a new program (copied). An identical non-empty program does
    // nothing at all; otherwise the node's inputs are re-linked and it is evaluated.
    void setNodeFormula(uint32_t node, const uint32_t* words, int32_t count);
    // Drops the program and sets a plain value; dependants follow, then the owner is
    // queued as changed. An equal value queues nothing.
    void setNodeConstant(uint32_t node, double value);
    // Drops the program; the value stays and nothing is queued.
    void clearNodeFormula(uint32_t node);
    // The index of the first pool entry within a relative 1e-4 of the value, else of the
    // value appended. An infinity or a NaN matches only an equal entry (a NaN none).
    int32_t addConstant(double value);
    // A fresh node (value 0, no program, no dependants) owned by the area; its address
    // goes to *nodePointer.
    uint32_t allocNode(CViewArea* owner, CNode** nodePointer);
    // Empties the programs of the node's dependants (their values stay), unlinks the
    // node from its own inputs and puts it on the free list with value 0.
    void freeNode(uint32_t node);

    // Put the area on the list unless it is there already.
    void queueRelayout(CViewArea* area) { queueOn(mRelayout, area); }
    void queueCompactSizeUpdate(CViewArea* area) { queueOn(mCompactSize, area); }
    void queueRedraw(CViewArea* area) { queueOn(mRedraw, area); }
    void queueAreaChanged(CViewArea* area) { queueOn(mChanged, area); }
    // Takes the area off the relayout, compact-size, redraw and changed lists.
    void removeArea(CViewArea* area);

    // The pending lists, null while nothing is queued. A consumer takes a list whole;
    // the next queue operation starts a new one.
    const CViewAreaList* relayoutList() const { return mRelayout; }
    const CViewAreaList* compactSizeList() const { return mCompactSize; }
    const CViewAreaList* redrawList() const { return mRedraw; }
    const CViewAreaList* changedList() const { return mChanged; }
    std::unique_ptr<CViewAreaList> takeRelayoutList() { return take(mRelayout); }
    std::unique_ptr<CViewAreaList> takeCompactSizeList() { return take(mCompactSize); }
    std::unique_ptr<CViewAreaList> takeRedrawList() { return take(mRedraw); }
    std::unique_ptr<CViewAreaList> takeChangedList() { return take(mChanged); }

    CNode& node(uint32_t index) { return mChunks[int32_t(index) >> kChunkShift][index & (kChunkNodes - 1)]; }
    const CNode& node(uint32_t index) const
    {
        return mChunks[int32_t(index) >> kChunkShift][index & (kChunkNodes - 1)];
    }
    double value(uint32_t index) const { return node(index).value; }
    int32_t capacity() const { return mCapacity; }
    int32_t chunkCount() const { return mChunkCount; }
    int32_t constantCount() const { return mConstants.count(); }
    double constant(int32_t index) const { return mConstants[index]; }

private:
    void linkInputs(uint32_t node);
    void unlinkInputs(uint32_t node);
    void evaluateNode(uint32_t node, int32_t level);
    void setNodeValue(uint32_t node, int32_t level, double value);
    void storeAndPropagate(CNode& n, double value, int32_t level);
    void reserveNodes(int32_t count);
    // Runs a program; false when it does not leave exactly one value (or would read
    // past either end of the stack, or carries an unusable count). Kept out of line so
    // that its stack of 256 values is not held by every level of a propagation.
    [[gnu::noinline]] bool run(const CNode& n, double& result) const;
    static void queueOn(CViewAreaList*& list, CViewArea* area);
    static std::unique_ptr<CViewAreaList> take(CViewAreaList*& list)
    {
        CViewAreaList* taken = list;
        list = nullptr;
        return std::unique_ptr<CViewAreaList>(taken);
    }

    CArray<double> mConstants;
    int32_t mFreeHead = -1;
    CViewAreaList* mRelayout = nullptr;
    CViewAreaList* mCompactSize = nullptr;
    CViewAreaList* mRedraw = nullptr;
    CViewAreaList* mChanged = nullptr;
    int32_t mCapacity = 0;
    int32_t mChunkCount = 0;
    CArray<CNode*> mChunks;
};

// A formula being assembled: words appended in evaluation order, then handed to
// CValueGraph::setNodeFormula.
class CValueFormula : public CArray<uint32_t>
{
public:
    CValueFormula& op(CValueGraph::Op code)
    {
        add(code);
        return *this;
    }
    CValueFormula& node(uint32_t index)
    {
        add(CValueGraph::opNode);
        add(index);
        return *this;
    }
    // opConst of the pool entry that addConstant gives for the value.
    CValueFormula& constant(CValueGraph& graph, double value)
    {
        add(CValueGraph::opConst);
        add(uint32_t(graph.addConstant(value)));
        return *this;
    }
    CValueFormula& append(const CArray<uint32_t>& words)
    {
        for (uint32_t w : words)
            add(w);
        return *this;
    }
    void assignTo(CValueGraph& graph, uint32_t nodeIndex) const
    {
        graph.setNodeFormula(nodeIndex, data(), count());
    }
};

} // namespace zek
