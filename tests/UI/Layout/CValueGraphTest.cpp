// The value graph: the formula operations, the change test and eager propagation with
// its recursion limit, the chunked node store with its last-in first-out free list, the
// shared constant pool and the four pending lists.

#include "UI/Layout/CValueGraph.h"

#include "LayoutTestSupport.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zek;
using zek::test::CRecordingConsole;
using zek::test::listed;

namespace {

using Op = CValueGraph::Op;
// These two constants go straight into the change test as plain doubles; node programs build their
// own NaN and infinity by division.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One word of a test program: a constant (through the pool) or an operation code. The
// pool cannot hold a NaN or an infinity (either matches the first entry within the
// tolerance), so programs make them: NaN() is 0 / 0 and Inf() is 1 / 0.
struct Word
{
    // The kind decides which other field counts: value is read only for a constant and op only for
    // a code, so the helpers below leave the unused ones at zero.
    enum Kind { constant, code, nan, inf } kind;
    double value;
    uint32_t op;
};
Word K(double value) { return {Word::constant, value, 0}; }
Word O(uint32_t code) { return {Word::code, 0.0, code}; }
Word NaN() { return {Word::nan, 0.0, 0}; }
Word Inf() { return {Word::inf, 0.0, 0}; }

// Stand-ins for the areas owning nodes: the graph only keeps and compares the pointers.
CViewArea* fakeArea(int& token) { return reinterpret_cast<CViewArea*>(&token); }

class ValueGraph : public ::testing::Test
{
protected:
    // Returns the node's index and asks for no node pointer; tests that need the address call
    // allocNode themselves.
    uint32_t alloc(CViewArea* owner = nullptr) { return graph.allocNode(owner, nullptr); }

    // Builds the whole formula first and assigns it once, so the node never sees a half-written
    // program. The graph is passed to each constant because its pool holds the values.
    void setProgram(uint32_t node, const std::vector<Word>& words)
    {
        CValueFormula f;
        for (const Word& w : words) {
            switch (w.kind) {
            case Word::constant: f.constant(graph, w.value); break;
            // The cast lets raw codes through that name no operation, such as 14 or 99, which the
            // table below needs.
            case Word::code: f.op(Op(w.op)); break;
            case Word::nan: f.constant(graph, 0).constant(graph, 0).op(Op::opDiv); break;
            case Word::inf: f.constant(graph, 1).constant(graph, 0).op(Op::opDiv); break;
            }
        }
        f.assignTo(graph, node);
    }
    // Takes a finished formula, for programs that read other nodes; Word has no kind for a node
    // read.
    void setProgram(uint32_t node, const CValueFormula& f) { f.assignTo(graph, node); }

    // GoogleTest builds a new fixture for each test, so node indices start at 0 and the constant
    // pool and pending lists start afresh.
    CValueGraph graph;
    CRecordingConsole console;
};

} // namespace

TEST_F(ValueGraph, OperationsFollowTheirTable)
{
    // Every program runs on a node holding 7; "kept" means the node still holds 7.
    constexpr double kKept = 7.0;
    struct Case
    {
        const char* name;
        std::vector<Word> program;
        double expected;
    };
    // Operands are pushed left to right, so 9, 4, div is 9 / 4 = 2.25. For max-n the count is on
    // top: in "count rounded" 2.5 becomes 3, which takes 1, 5 and 2 and leaves 10, and 10 + 5 =
    // 15. Rounded down to 2 it would leave 10, 1 and 5, and the addition would end with two values
    // and no result. In "max with NaN right" the result is b itself, a NaN, so the node keeps its
    // 7.
    const Case cases[] = {
        {"const alone",                 {K(4.25)},                                          4.25},
        {"div",                         {K(9), K(4), O(Op::opDiv)},                         2.25},
        {"div-or quotient",             {K(9), K(2), K(-1), O(Op::opDivOr)},                4.5},
        {"div-or b = 0 gives c",        {K(9), K(0), K(-1), O(Op::opDivOr)},                -1},
        {"div-or b infinite gives c",   {K(9), Inf(), K(-1), O(Op::opDivOr)},             -1},
        {"div-or b NaN gives c",        {K(9), NaN(), K(-1), O(Op::opDivOr)},             -1},
        {"half",                        {K(5), O(Op::opHalf)},                              2.5},
        {"floor of negative",           {K(-2.5), O(Op::opFloor)},                          -3},
        {"max",                         {K(3), K(8), O(Op::opMax)},                         8},
        {"max with NaN left gives b",   {NaN(), K(3), O(Op::opMax)},                      3},
        {"max with NaN right gives b",  {K(3), NaN(), O(Op::opMax)},                      kKept},
        {"min",                         {K(3), K(8), O(Op::opMin)},                         3},
        {"min with NaN left gives b",   {NaN(), K(3), O(Op::opMin)},                      3},
        {"max-n count 0 gives 0",       {K(0), O(Op::opMaxN)},                              0},
        {"max-n of 1 5 2",              {K(1), K(5), K(2), K(3), O(Op::opMaxN)},            5},
        {"max-n count rounded",         {K(10), K(1), K(5), K(2), K(2.5), O(Op::opMaxN), O(Op::opAdd)}, 15},
        {"max-n floor -1e20",           {K(-1e21), K(-1e30), K(2), O(Op::opMaxN)},          -1e20},
        {"max-n leaves values below",   {K(4), K(1), K(2), K(2), O(Op::opMaxN), O(Op::opSub)}, 2},
        {"clamp inside",                {K(5), K(1), K(10), O(Op::opClamp)},                5},
        {"clamp below lo",              {K(-5), K(1), K(10), O(Op::opClamp)},               1},
        {"clamp above hi",              {K(50), K(1), K(10), O(Op::opClamp)},               10},
        {"clamp lo > hi gives hi",      {K(5), K(10), K(2), O(Op::opClamp)},                2},
        {"sub",                         {K(10), K(4), O(Op::opSub)},                        6},
        {"mul",                         {K(2.5), K(4), O(Op::opMul)},                       10},
        {"add",                         {K(2.5), K(4), O(Op::opAdd)},                       6.5},
        {"round 2.5",                   {K(2.5), O(Op::opRound)},                           3},
        {"round -2.5",                  {K(-2.5), O(Op::opRound)},                          -3},
        {"round 2.49",                  {K(2.49), O(Op::opRound)},                          2},
        {"codes from 14 skipped",       {K(3), O(14), O(99), K(4), O(Op::opAdd), O(0xFFFFFFFFu)}, 7},
        {"two values left: kept",       {K(1), K(2)},                                       kKept},
        {"empty program: kept",         {},                                                 kKept},
        {"stack underflow: kept",       {K(1), O(Op::opAdd)},                               kKept},
        {"max-n count past the stack",  {K(1), K(5), O(Op::opMaxN)},                        kKept},
        {"max-n negative count",        {K(1), K(-1), O(Op::opMaxN)},                       kKept},
        {"max-n NaN count",             {K(1), NaN(), O(Op::opMaxN)},                     kKept},
        {"NaN result: kept",            {K(0), K(0), O(Op::opDiv)},                         kKept},
        {"infinite result: kept",       {K(1), K(0), O(Op::opDiv)},                         kKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t node = alloc();
        // The constant must come before the program: it gives the node the 7 that a program
        // without a usable result leaves in place.
        graph.setNodeConstant(node, kKept);
        setProgram(node, c.program);
        EXPECT_EQ(graph.value(node), c.expected);
        // With one live node and last-in first-out reuse, each case runs on the index the previous
        // case gave back.
        graph.freeNode(node);
    }
    // The guarded cases print nothing.
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(ValueGraph, ChangeTestIgnoresDifferencesBelowTheRelativeEpsilon)
{
    struct Case
    {
        const char* name;
        double oldValue, newValue;
        bool differ;
    };
    // One step above 1.0 is about 2.2e-16 and is ignored, while four steps, about 8.9e-16, count
    // as a change. The tolerance scales with the values and has no absolute floor, so 0 and 1e-300
    // differ. A new value that is NaN or infinite never counts as a change.
    const Case cases[] = {
        {"equal",               100.0, 100.0,                       false},
        {"one ulp apart",       1.0,   std::nextafter(1.0, 2.0),    false},
        {"four ulps apart",     1.0,   1.0 + 4 * 2.220446049250313e-16, true},
        {"zero and tiny",       0.0,   1e-300,                      true},
        {"zero and minus zero", 0.0,   -0.0,                        false},
        {"NaN never differs",   5.0,   kNaN,                        false},
        {"infinity too",        5.0,   kInf,                        false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CValueGraph::differ(c.oldValue, c.newValue), c.differ);
    }
}

TEST_F(ValueGraph, ConstantPropagatesBeforeReturningAndQueuesOwnersDeepestFirst)
{
    // Only the addresses of the tokens matter: three distinct variables give three distinct
    // owners.
    int tokenA = 0, tokenB = 0, tokenC = 0;
    const uint32_t b = alloc(fakeArea(tokenB));
    const uint32_t a = alloc(fakeArea(tokenA));
    const uint32_t c = alloc(fakeArea(tokenC));
    setProgram(a, CValueFormula().node(b).constant(graph, 1).op(Op::opAdd)); // A = B + 1
    setProgram(c, CValueFormula().node(a).constant(graph, 2).op(Op::opMul)); // C = A * 2
    EXPECT_EQ(graph.value(a), 1.0);
    EXPECT_EQ(graph.value(c), 2.0);
    // Assigning the two formulas changed values and queued owners, so the list is emptied here to
    // leave only what the next constant causes.
    graph.takeChangedList();

    graph.setNodeConstant(b, 10);
    EXPECT_EQ(graph.value(a), 11.0);
    EXPECT_EQ(graph.value(c), 22.0);
    // A node updates its dependants before it queues its own owner: B = 10 leads to A = 11 and
    // then C = 22, and on the way back C's owner is queued first, then A's, then B's.
    EXPECT_EQ(listed(graph.changedList()),
              (std::vector<CViewArea*>{fakeArea(tokenC), fakeArea(tokenA), fakeArea(tokenB)}));

    // An equal value (within the change test) queues nothing.
    graph.takeChangedList();
    // The next double above 10 is about 1.8e-15 away, a relative step of about 1.8e-16, which the
    // change test ignores, so propagation stops at B.
    graph.setNodeConstant(b, std::nextafter(10.0, 11.0));
    EXPECT_EQ(graph.changedList(), nullptr);
    EXPECT_EQ(graph.value(a), 11.0);

    // A constant drops the node's program: A no longer follows B.
    graph.setNodeConstant(a, 5);
    // If A still had its formula, this would make it 21.
    graph.setNodeConstant(b, 20);
    EXPECT_EQ(graph.value(a), 5.0);
    EXPECT_EQ(graph.node(b).dependantCount, 0);
}

TEST_F(ValueGraph, CycleStopsAtLevel201WithOneMessage)
{
    const uint32_t a = alloc();
    const uint32_t b = alloc();
    // B is still 0 and has no program, so there is no cycle yet; the next assignment closes it and
    // starts the chain.
    setProgram(a, CValueFormula().node(b).constant(graph, 1).op(Op::opAdd)); // A = B + 1 = 1
    setProgram(b, CValueFormula().node(a).constant(graph, 1).op(Op::opAdd)); // B = A + 1, and so on
    // B stores 2 at level 1, A 3 at level 2, ...: level n stores n + 1; level 200 is A's
    // 201 and B's store at level 201 is refused.
    EXPECT_EQ(graph.value(a), 201.0);
    EXPECT_EQ(graph.value(b), 200.0);
    // Each node has a single dependant, so the chain is one line with one end: the limit is met
    // once and unwinding starts no second chain.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Too many recursions (level 201)"});
}

TEST_F(ValueGraph, IdenticalFormulaIsNotEvaluatedAgain)
{
    int token = 0;
    const uint32_t a = alloc(fakeArea(token));
    const uint32_t b = alloc();
    const CValueFormula f = CValueFormula().node(b).constant(graph, 1).op(Op::opAdd);
    setProgram(a, f);
    graph.takeChangedList();
    // Writing the field directly bypasses propagation. A second run of the formula would put back
    // 0 + 1 = 1.
    graph.node(a).value = 50.0; // a stale value shows whether the formula ran again

    setProgram(a, f);
    EXPECT_EQ(graph.value(a), 50.0);
    EXPECT_EQ(graph.changedList(), nullptr);
    // Assigning the same formula again must not link A to B a second time.
    EXPECT_EQ(graph.node(b).dependantCount, 1);

    // One different constant makes it a new formula, so it runs at once and gives 0 + 2 = 2. The
    // dependant count stays 1 because the old link is replaced, not added to.
    setProgram(a, CValueFormula().node(b).constant(graph, 2).op(Op::opAdd));
    EXPECT_EQ(graph.value(a), 2.0);
    EXPECT_EQ(graph.node(b).dependantCount, 1);

    // Clearing keeps the value and queues nothing.
    graph.takeChangedList();
    // Clearing also unlinks A from B, so later changes of B no longer reach it.
    graph.clearNodeFormula(a);
    EXPECT_EQ(graph.value(a), 2.0);
    EXPECT_EQ(graph.node(a).programLength, 0);
    EXPECT_EQ(graph.node(b).dependantCount, 0);
    EXPECT_EQ(graph.changedList(), nullptr);
}

TEST_F(ValueGraph, DependantsAreLinkedOnceInLinkOrder)
{
    const uint32_t a = alloc();
    const uint32_t b = alloc();
    const uint32_t c = alloc();
    const uint32_t d = alloc();
    setProgram(c, CValueFormula().node(a).node(a).op(Op::opAdd)); // reads A twice, linked once
    setProgram(b, CValueFormula().node(a));
    setProgram(d, CValueFormula().node(a).node(c).op(Op::opAdd));
    // The reference stays valid across the allocation of E below, since nodes do not move once
    // their chunk exists.
    const CValueGraph::CNode& na = graph.node(a);
    ASSERT_EQ(na.dependantCount, 3);
    EXPECT_EQ(na.dependants.data[0], c);
    EXPECT_EQ(na.dependants.data[1], b);
    EXPECT_EQ(na.dependants.data[2], d);
    // A fourth dependant outgrows the inline slots.
    const uint32_t e = alloc();
    setProgram(e, CValueFormula().node(a));
    EXPECT_EQ(na.dependantCount, 4);
    graph.setNodeConstant(a, 3);
    // D depends on A directly and through C, and must end with both up to date: C = 3 + 3 = 6, so
    // D = 3 + 6 = 9.
    EXPECT_EQ(graph.value(d), 9.0);
    EXPECT_EQ(graph.value(e), 3.0);
    // Unlinking removes the first occurrence; the others move down.
    graph.clearNodeFormula(b);
    ASSERT_EQ(na.dependantCount, 3);
    // The list was C, B, D, E; without B it is C, D, E, so D moves from index 2 to index 1.
    EXPECT_EQ(na.dependants.data[1], d);
}

TEST_F(ValueGraph, LongProgramsOutgrowTheInlineWords)
{
    const uint32_t a = alloc();
    CValueFormula f;
    // The leading 0 gives the first addition a left operand. Each turn then pushes one number and
    // adds it, so the stack never holds more than two values however long the program gets. The
    // sum of 1 to 20 is 20 * 21 / 2 = 210.
    f.constant(graph, 0);
    for (int i = 1; i <= 20; ++i)
        f.constant(graph, i).op(Op::opAdd);
    setProgram(a, f);
    EXPECT_EQ(graph.value(a), 210.0);
    EXPECT_GT(graph.node(a).programLength, 12);
    graph.freeNode(a);
    // A freed node can still be inspected, because its chunk stays. Its program must point at the
    // inline slots again, so that the next user of the index starts without the long buffer.
    EXPECT_EQ(graph.node(a).program.data, graph.node(a).program.inlineSlots);
}

TEST_F(ValueGraph, NodesLiveInChunksOf2048)
{
    // An empty graph holds no chunk; the first allocation makes one.
    EXPECT_EQ(graph.capacity(), 0);
    CValueGraph::CNode* first = nullptr;
    EXPECT_EQ(graph.allocNode(nullptr, &first), 0u);
    EXPECT_EQ(graph.chunkCount(), 1);
    EXPECT_EQ(graph.capacity(), 2048);
    EXPECT_EQ(first, &graph.node(0));
    // Index 0 is already taken, so this fills the rest of the first chunk up to 2047. The
    // assertion stops at the first wrong index, which keeps a failure from being reported some two
    // thousand times.
    for (uint32_t i = 1; i < 2048; ++i)
        ASSERT_EQ(alloc(), i);
    EXPECT_EQ(graph.chunkCount(), 1);
    CValueGraph::CNode* later = nullptr;
    EXPECT_EQ(graph.allocNode(nullptr, &later), 2048u); // the 2049th node
    EXPECT_EQ(graph.chunkCount(), 2);
    EXPECT_EQ(graph.capacity(), 4096);
    EXPECT_EQ(later, &graph.node(2048));
    EXPECT_EQ(first, &graph.node(0)); // chunks never move
    EXPECT_EQ(alloc(), 2049u);
}

TEST_F(ValueGraph, FreedNodesAreReusedLastInFirstOut)
{
    for (int i = 0; i < 10; ++i)
        alloc();
    graph.setNodeConstant(5, 42);
    // Freed in the order 5, 9, 2, the indices come back as 2, 9, 5. Only when the free list is
    // empty does the next allocation take the unused index 10.
    graph.freeNode(5);
    graph.freeNode(9);
    graph.freeNode(2);
    // The value is already reset when the node is freed, so whoever gets index 5 next does not
    // inherit the 42.
    EXPECT_EQ(graph.value(5), 0.0);
    EXPECT_EQ(alloc(), 2u);
    EXPECT_EQ(alloc(), 9u);
    EXPECT_EQ(alloc(), 5u);
    EXPECT_EQ(graph.value(5), 0.0);
    EXPECT_EQ(alloc(), 10u);
}

TEST_F(ValueGraph, FreeingANodeEmptiesItsDependantsPrograms)
{
    int token = 0;
    const uint32_t b = alloc();
    const uint32_t a = alloc(fakeArea(token));
    const uint32_t c = alloc();
    setProgram(a, CValueFormula().node(b).node(c).op(Op::opAdd));
    graph.setNodeConstant(b, 4);
    graph.setNodeConstant(c, 3);
    EXPECT_EQ(graph.value(a), 7.0);

    graph.freeNode(b);
    // A's program read B's index, which a later allocation may hand to an unrelated node. Emptying
    // the program prevents A from following that node; A's last value, 4 + 3 = 7, stays.
    EXPECT_EQ(graph.node(a).programLength, 0);
    EXPECT_EQ(graph.value(a), 7.0);
    // A is left among C's dependants, where it now does nothing.
    graph.setNodeConstant(c, 30);
    EXPECT_EQ(graph.value(a), 7.0);
}

TEST_F(ValueGraph, ConstantsWithinOneTenThousandthShareAnEntry)
{
    // The tolerance is one ten-thousandth of the sum of both magnitudes. Against 100, the value
    // 99.99 is 0.01 away with about 0.02 allowed and shares the entry; 100.03 is 0.03 away and
    // gets its own.
    const int32_t hundred = graph.addConstant(100);
    EXPECT_EQ(graph.addConstant(100.005), hundred); // 0.005 <= 200.005 * 1e-4
    EXPECT_EQ(graph.addConstant(99.99), hundred);
    const int32_t other = graph.addConstant(100.03);
    EXPECT_NE(other, hundred);
    // A shared entry keeps the value that was added first, so the later near matches read back as
    // exactly 100.
    EXPECT_EQ(graph.constant(hundred), 100.0);
    EXPECT_EQ(graph.addConstant(0.0), graph.addConstant(-0.0));
    // The pool grows past its inline entries and keeps every index.
    for (int i = 0; i < 40; ++i)
        graph.addConstant(1000.0 + i);
    // The added numbers lie 1 apart, while the tolerance near 1000 is about 0.2, so each takes an
    // entry of its own and makes the pool grow. Programs refer to constants by index, so growth
    // must not renumber them.
    EXPECT_EQ(graph.constant(hundred), 100.0);
    EXPECT_EQ(graph.constant(other), 100.03);
    EXPECT_EQ(graph.constant(graph.addConstant(1039.0)), 1039.0);
}

// An infinity is within any relative tolerance of everything: it must neither take
// another constant's entry nor give its own to a finite value.
TEST_F(ValueGraph, NonFiniteConstantsShareNoEntryWithFiniteOnes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const int32_t huge = graph.addConstant(999999);
    const int32_t infinite = graph.addConstant(inf);
    EXPECT_NE(infinite, huge);
    EXPECT_EQ(graph.constant(huge), 999999.0);
    // The same infinity finds its own entry again, while the opposite sign needs a separate one.
    EXPECT_EQ(graph.addConstant(inf), infinite);
    EXPECT_NE(graph.addConstant(-inf), infinite);
    // The infinite entry is already in the pool when 3 is looked up, so a purely relative
    // comparison would match it and return infinity.
    const int32_t three = graph.addConstant(3);
    EXPECT_EQ(graph.constant(three), 3.0);
    const int32_t nan = graph.addConstant(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NE(nan, huge);
    EXPECT_NE(nan, three);
    // Looked up after the NaN was added, a finite constant must still get back its own value.
    EXPECT_EQ(graph.constant(graph.addConstant(10)), 10.0);
}

TEST_F(ValueGraph, PendingListsKeepEachAreaOnceInFirstQueuedOrder)
{
    int t1 = 0, t2 = 0;
    CViewArea* a1 = fakeArea(t1);
    CViewArea* a2 = fakeArea(t2);
    // A list that nothing was queued on is null, so consumers must check before reading it.
    EXPECT_EQ(graph.relayoutList(), nullptr);
    graph.queueRelayout(a1);
    graph.queueRelayout(a2);
    // Queuing the same area again neither adds a second entry nor moves it behind a2.
    graph.queueRelayout(a1);
    graph.queueCompactSizeUpdate(a2);
    graph.queueRedraw(a1);
    // This feeds the same changed list that node value changes fill in the propagation test.
    graph.queueAreaChanged(a1);
    graph.queueAreaChanged(a2);
    EXPECT_EQ(listed(graph.relayoutList()), (std::vector<CViewArea*>{a1, a2}));

    // The lists hold plain area pointers, so an area that goes away has to leave all four at once;
    // otherwise a consumer would later follow a dangling pointer. The other entries stay.
    graph.removeArea(a1);
    EXPECT_EQ(listed(graph.relayoutList()), std::vector<CViewArea*>{a2});
    EXPECT_EQ(listed(graph.compactSizeList()), std::vector<CViewArea*>{a2});
    EXPECT_EQ(listed(graph.redrawList()), std::vector<CViewArea*>{});
    EXPECT_EQ(listed(graph.changedList()), std::vector<CViewArea*>{a2});

    // A consumer takes a list whole; the next queue starts a new one.
    std::unique_ptr<CViewAreaList> taken = graph.takeRelayoutList();
    EXPECT_EQ(graph.relayoutList(), nullptr);
    graph.queueRelayout(a1);
    EXPECT_EQ(listed(graph.relayoutList()), std::vector<CViewArea*>{a1});
    // The taken list belongs to the caller, so queuing a1 afterwards does not show up in it.
    EXPECT_EQ(listed(taken.get()), std::vector<CViewArea*>{a2});
}
