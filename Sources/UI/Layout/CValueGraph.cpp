/*
 * Keeps a graph of numbers in which a node holds either a set value or the result of a small stack
 * program that reads other nodes. Setting a program enters the node in the dependant lists of its
 * inputs and evaluates it. A value that changes is stored, its dependants are evaluated at once,
 * depth first, and then the owning area is queued. Nodes live in chunks and are named by index,
 * and free ones are chained through nextFree.
 */
#include "UI/Layout/CValueGraph.h"

#include "Core/CConsole.h"

#include <cmath>
#include <cstdio>

namespace zek {

namespace {

constexpr double kChangeEpsilon = 2.2204461e-16;
constexpr double kConstantTolerance = 0.0001;
constexpr double kMaxNFloor = -1e20;

// Whether the word at position i of a program carries an operand after it.
bool hasOperand(uint32_t word) { return word == CValueGraph::opConst || word == CValueGraph::opNode; }

} // namespace

bool CViewAreaList::removeFirst(CViewArea* area)
{
    const int index = find(area);
    // An absent area is no error, so removeArea can try each list without looking first.
    if (index < 0)
        return false;
    removeAt(index);
    return true;
}

template <int kInline>
void CValueGraph::CWords<kInline>::growToHold(int32_t n)
{
    if (capacity >= n)
        return;
    int32_t grown = capacity;
    while (grown < n)
        grown = arrayStorage::grownCapacity(grown);
    data = static_cast<uint32_t*>(
        arrayStorage::setCapacity(data, inlineSlots, kInline, capacity, grown, sizeof(uint32_t)));
    capacity = grown;
}

template <int kInline>
void CValueGraph::CWords<kInline>::release()
{
    // Inline slots belong to the node record itself and must not go to the allocator.
    if (data != inlineSlots)
        CZekMemAllocator::free(data);
    reset();
}

CValueGraph::~CValueGraph()
{
    // Areas free their nodes before the root destroys the graph; a node still in use
    // gives its grown storage back here so that nothing of it outlives the graph.
    for (int32_t c = mChunkCount - 1; c >= 0; --c) {
        CNode* chunk = mChunks[c];
        for (int32_t i = 0; i < kChunkNodes; ++i) {
            chunk[i].program.release();
            chunk[i].dependants.release();
        }
        CZekMemAllocator::free(chunk);
    }
    delete mChanged;
    delete mRedraw;
    delete mCompactSize;
    delete mRelayout;
}

bool CValueGraph::differ(double oldValue, double newValue)
{
    // The margin is relative: near 100 it is 200 x 2.2e-16, about 4.4e-14. A NaN or an infinity on
    // either side makes the comparison false, so such a result counts as unchanged and does not
    // replace a node's value.
    return std::fabs(oldValue - newValue) > (std::fabs(newValue) + std::fabs(oldValue)) * kChangeEpsilon;
}

double CValueGraph::roundHalfAway(double value)
{
    // Gives 3 for 2.5 and -3 for -2.5, where floor(value + 0.5) alone would give -2. A NaN stays a
    // NaN.
    if (value >= 0.0 || std::isnan(value))
        return std::floor(value + 0.5);
    return -std::floor(0.5 - value);
}

namespace {

// Calls visit with the index of every node the program reads (operands of opConst are
// skipped with their code).
template <class Visit>
void forEachInput(const CValueGraph::CNode& n, Visit&& visit)
{
    // Codes and operands share one array, and an operand may equal a code, so it has to be stepped
    // over. For opNode 7, opNode 9, opAdd the visits are 7 and 9.
    for (int32_t i = 0; i < n.programLength; ++i) {
        const uint32_t word = n.program.data[i];
        if (!hasOperand(word))
            continue;
        ++i;
        if (word == CValueGraph::opNode && i < n.programLength)
            visit(n.program.data[i]);
    }
}

} // namespace

void CValueGraph::unlinkInputs(uint32_t nodeIndex)
{
    // Reads the program to find the lists to leave, so it has to run while the old words are still
    // in place. An input read twice is visited twice; the second visit finds nothing to remove.
    forEachInput(node(nodeIndex), [this, nodeIndex](uint32_t inputIndex) {
        CNode& input = node(inputIndex);
        for (int32_t d = 0; d < input.dependantCount; ++d) {
            if (input.dependants.data[d] != nodeIndex)
                continue;
            for (int32_t k = d + 1; k < input.dependantCount; ++k)
                input.dependants.data[k - 1] = input.dependants.data[k];
            --input.dependantCount;
            break;
        }
    });
}

void CValueGraph::linkInputs(uint32_t nodeIndex)
{
    forEachInput(node(nodeIndex), [this, nodeIndex](uint32_t inputIndex) {
        CNode& input = node(inputIndex);
        // A reader is entered once however often its program names the input, which is why
        // unlinkInputs may stop at the first match.
        for (int32_t d = 0; d < input.dependantCount; ++d)
            if (input.dependants.data[d] == nodeIndex)
                return;
        input.dependants.growToHold(input.dependantCount + 1);
        input.dependants.data[input.dependantCount++] = nodeIndex;
    });
}

void CValueGraph::setNodeFormula(uint32_t nodeIndex, const uint32_t* words, int32_t count)
{
    CNode& n = node(nodeIndex);
    // Setting the same program again neither relinks nor evaluates.
    if (n.programLength > 0 && n.programLength == count) {
        bool same = true;
        for (int32_t i = 0; i < count && same; ++i)
            same = n.program.data[i] == words[i];
        if (same)
            return;
    }
    unlinkInputs(nodeIndex);
    n.program.growToHold(count);
    for (int32_t i = 0; i < count; ++i)
        n.program.data[i] = words[i];
    n.programLength = count;
    linkInputs(nodeIndex);
    evaluateNode(nodeIndex, 0);
}

void CValueGraph::setNodeConstant(uint32_t nodeIndex, double value)
{
    // The program goes first, otherwise the next change of an input would overwrite the constant.
    clearNodeFormula(nodeIndex);
    CNode& n = node(nodeIndex);
    if (!differ(n.value, value))
        return;
    storeAndPropagate(n, value, 0);
}

void CValueGraph::clearNodeFormula(uint32_t nodeIndex)
{
    unlinkInputs(nodeIndex);
    node(nodeIndex).programLength = 0;
}

int32_t CValueGraph::addConstant(double value)
{
    // An infinity or a NaN is within any tolerance of everything: it shares an entry only
    // with an equal value, and no finite value shares its entry.
    const bool finite = std::isfinite(value);
    // The margin is relative here too: near 100 it is 200 x 0.0001 = 0.02, so 100.01 is given the
    // entry of 100. Zero is shared only with zero.
    for (int32_t i = 0; i < mConstants.count(); ++i) {
        const double c = mConstants[i];
        if (c == value || (finite && std::isfinite(c) &&
                           !(std::fabs(c - value) > (std::fabs(c) + std::fabs(value)) * kConstantTolerance)))
            return i;
    }
    mConstants.add(value);
    return mConstants.count() - 1;
}

bool CValueGraph::run(const CNode& n, double& result) const
{
    double stack[kStackSize];
    int32_t depth = 0;
    const uint32_t* words = n.program.data;
    const int32_t length = n.programLength;
    // Each operation first checks that its operands are there and that its result fits.
    auto need = [&depth](int32_t operands) { return depth >= operands; };
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t word = words[i];
        switch (word) {
        case opConst:
        case opNode: {
            if (i + 1 >= length || depth >= kStackSize)
                return false;
            const uint32_t operand = words[++i];
            stack[depth++] = word == opConst ? mConstants[int32_t(operand)] : value(operand);
            break;
        }
        case opHalf:
        case opFloor:
        case opRound: {
            if (!need(1))
                return false;
            double& a = stack[depth - 1];
            a = word == opHalf ? a * 0.5 : word == opFloor ? std::floor(a) : roundHalfAway(a);
            break;
        }
        case opDiv:
        case opMax:
        case opMin:
        case opSub:
        case opMul:
        case opAdd: {
            if (!need(2))
                return false;
            // The right operand is on top: 10, 4, opSub gives 6.
            const double b = stack[--depth];
            double& a = stack[depth - 1];
            switch (word) {
            case opDiv: a = a / b; break;
            case opMax: a = a > b ? a : b; break;
            case opMin: a = a < b ? a : b; break;
            case opSub: a = a - b; break;
            case opMul: a = a * b; break;
            default: a = a + b; break;
            }
            break;
        }
        case opDivOr: {
            if (!need(3))
                return false;
            // The fallback c is on top, then the divisor b. The test below fails for a zero,
            // infinite or NaN divisor: 10, 4, 5 gives 2.5 and 10, 0, 5 gives 5.
            const double c = stack[--depth];
            const double b = stack[--depth];
            double& a = stack[depth - 1];
            a = std::fabs(b) > std::fabs(b) * 0.0001 ? a / b : c;
            break;
        }
        case opClamp: {
            if (!need(3))
                return false;
            const double hi = stack[--depth];
            const double lo = stack[--depth];
            double& x = stack[depth - 1];
            // The upper limit is applied last and wins when the limits cross: x = 5, lo = 10, hi =
            // 8 gives 8.
            const double low = lo > x ? lo : x;
            x = low < hi ? low : hi;
            break;
        }
        case opMaxN: {
            if (!need(1))
                return false;
            // The count lies above its values: 3, 8, 5 and the count 3 leave 8.
            const double rounded = roundHalfAway(stack[--depth]);
            // A count that is not a whole number of values on the stack (NaN, negative,
            // more than there are) makes the program unusable: the node keeps its value.
            if (!(rounded >= 0.0) || rounded > double(depth))
                return false;
            const int32_t count = int32_t(rounded);
            if (count == 0) {
                stack[depth++] = 0.0;
                break;
            }
            double largest = kMaxNFloor;
            for (int32_t k = 0; k < count; ++k) {
                const double x = stack[--depth];
                if (x > largest)
                    largest = x;
            }
            stack[depth++] = largest;
            break;
        }
        default:
            break; // unknown codes are skipped
        }
    }
    // A usable program leaves exactly one value; otherwise result is not written and the node
    // keeps what it had.
    if (depth != 1)
        return false;
    result = stack[0];
    return true;
}

void CValueGraph::evaluateNode(uint32_t nodeIndex, int32_t level)
{
    const CNode& n = node(nodeIndex);
    if (n.programLength == 0)
        return;
    double result = 0.0;
    if (run(n, result))
        setNodeValue(nodeIndex, level + 1, result);
}

void CValueGraph::setNodeValue(uint32_t nodeIndex, int32_t level, double newValue)
{
    CNode& n = node(nodeIndex);
    if (!differ(n.value, newValue))
        return;
    // Each step to a dependant raises the level, so nodes that feed each other without settling
    // end here, with the old value kept. A loop whose values stop changing ends earlier, at the
    // test above.
    if (level >= kMaxLevel) {
        char line[64];
        std::snprintf(line, sizeof line, "Too many recursions (level %i)", int(level));
        CConsole::printLine(line, true);
        return;
    }
    storeAndPropagate(n, newValue, level);
}

void CValueGraph::storeAndPropagate(CNode& n, double newValue, int32_t level)
{
    // Stored first, because the dependants read it while they are evaluated. A node reached
    // through two changed inputs is evaluated after each, the first time with the other input's
    // old value.
    n.value = newValue;
    // Evaluation changes no program, so the dependant list stays as it is meanwhile.
    for (int32_t d = 0; d < n.dependantCount; ++d)
        evaluateNode(n.dependants.data[d], level);
    if (n.owner)
        queueAreaChanged(n.owner);
}

void CValueGraph::reserveNodes(int32_t count)
{
    // Rounds up to whole chunks: one node needs one chunk, kChunkNodes + 1 need two. The sum is
    // taken in 64 bits so that a large count cannot overflow.
    const int32_t wanted = int32_t((int64_t(count) + kChunkNodes - 1) / kChunkNodes);
    while (mChunkCount > wanted) {
        CNode* chunk = mChunks[--mChunkCount];
        for (int32_t i = 0; i < kChunkNodes; ++i) {
            chunk[i].program.release();
            chunk[i].dependants.release();
        }
        CZekMemAllocator::free(chunk);
        mChunks.setCount(mChunkCount);
    }
    while (mChunkCount < wanted) {
        auto* chunk = static_cast<CNode*>(CZekMemAllocator::allocLarge(sizeof(CNode) * kChunkNodes));
        // Every record starts valid (zero, inline storage) so that destruction can walk
        // the whole chunk.
        for (int32_t i = 0; i < kChunkNodes; ++i) {
            CNode& n = chunk[i];
            n.value = 0.0;
            n.owner = nullptr;
            n.program.reset();
            n.programLength = 0;
            n.nextFree = -1;
            n.dependants.reset();
            n.dependantCount = 0;
        }
        // Growing adds chunks and leaves existing ones where they are, so node references, and
        // word data pointing at a record's own inline slots, stay valid.
        mChunks.add(chunk);
        ++mChunkCount;
    }
    mCapacity = mChunkCount * kChunkNodes;
}

uint32_t CValueGraph::allocNode(CViewArea* owner, CNode** nodePointer)
{
    // Only an empty free list makes the graph grow. The new indices are chained in ascending order
    // and the last one ends the chain with -1.
    if (mFreeHead < 0) {
        const int32_t first = mCapacity;
        reserveNodes(first + 1);
        for (int32_t i = first; i < mCapacity; ++i)
            node(uint32_t(i)).nextFree = i + 1 < mCapacity ? i + 1 : -1;
        mFreeHead = first;
    }
    const uint32_t index = uint32_t(mFreeHead);
    CNode& n = node(index);
    mFreeHead = n.nextFree;
    n.program.release();
    n.programLength = 0;
    n.dependants.release();
    n.dependantCount = 0;
    n.owner = owner;
    n.value = 0.0;
    if (nodePointer)
        *nodePointer = &n;
    return index;
}

void CValueGraph::freeNode(uint32_t nodeIndex)
{
    CNode& n = node(nodeIndex);
    for (int32_t d = 0; d < n.dependantCount; ++d) {
        const uint32_t dependant = n.dependants.data[d];
        if (int32_t(dependant) >= 0 && int32_t(dependant) < mCapacity)
            node(dependant).programLength = 0;
    }
    // Has to come before the program's storage is released, since unlinking reads its words.
    clearNodeFormula(nodeIndex);
    n.program.release();
    n.dependants.release();
    n.dependantCount = 0;
    n.value = 0.0;
    // The node freed last is the first to be handed out again.
    n.nextFree = mFreeHead;
    mFreeHead = int32_t(nodeIndex);
}

void CValueGraph::queueOn(CViewAreaList*& list, CViewArea* area)
{
    if (!list)
        list = new CViewAreaList;
    // An area queued again keeps its first place and is not listed twice.
    if (list->find(area) < 0)
        list->add(area);
}

void CValueGraph::removeArea(CViewArea* area)
{
    // Leaves none of the four lists pointing at the area. Lists not created yet are null and
    // skipped, and one removal per list is enough because queueOn adds no duplicates.
    for (CViewAreaList* list : {mRelayout, mCompactSize, mRedraw, mChanged})
        if (list)
            list->removeFirst(area);
}

} // namespace zek
