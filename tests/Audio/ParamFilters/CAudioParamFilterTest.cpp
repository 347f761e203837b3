// Parameter filters: definitions and their name lists, binding counts, attachment, the
// run of a change (range, resize, context, parameters without layout), detachment,
// circles of filters, and two threads changing two sources of one filter.

#include "Audio/ParamFilters/CAudioParamFilter.h"

#include "ParamFilterFixture.h"

#include "Audio/CAudioParamUndo.h"

#include "Core/CStringArray.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

class AudioParamFilter : public AudioParamFilterTest
{
};

class AudioParamFilterThreads : public AudioParamFilterTest
{
};

Strings texts(const CStringArray& array)
{
    Strings out;
    for (int i = 0; i < array.count(); ++i)
        out.push_back(utf8(array[i]));
    return out;
}

CStringArray names(const char* prefix, int count)
{
    CStringArray out;
    for (int i = 0; i < count; ++i)
        out.add(CString((std::string(prefix) + std::to_string(i)).c_str()));
    return out;
}

// What the listeners of one parameter saw of the contexts of its changes.
class CContextRecorder : public CUpdateListener
{
public:
    struct Seen
    {
        CAudioParamUndoData* undoStep;
        CAudioParamChangeList* audioChangeList;
        bool direct;
    };

    CContextRecorder(CAudioParamCollector* collector, CAudioParam* param)
    {
        setNotifier(collector, int64_t(reinterpret_cast<intptr_t>(param)));
    }
    ~CContextRecorder() override { setNotifier(nullptr); }
    void update(const CUpdateRecord* record) override
    {
        const CAudioParamChangeContext* context = static_cast<const CAudioParamUpdate*>(record)->context;
        seen.push_back({context->undoStep, context->audioChangeList, context->direct});
    }

    std::vector<Seen> seen;
};

// True when another thread can take the mutex at once (and gives it back).
bool isFree(platform::CRecursiveMutex& mutex)
{
    return std::async(std::launch::async, [&mutex] {
               if (!mutex.tryLock())
                   return false;
               mutex.unlock();
               return true;
           })
        .get();
}

} // namespace

TEST_F(AudioParamFilter, DefinitionNameLists)
{
    struct Case
    {
        const char* name;
        const char* src;
        const char* dst;
        Strings sources;
        Strings destinations;
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {"two sources, one destination", "a,b", "c", {"a", "b"}, {"c"}, nullptr},
        {"blanks kept, empty parts dropped", " a ,,b,", "c", {" a ", "b"}, {"c"}, nullptr},
        {"only separators", ",,", "c", {}, {}, "No source parameters defined."},
        {"no destination", "a", "", {}, {}, "No destination parameters defined."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings lines;
        CAudioParamFilterDef* def = define("audio:param-filter-invert", {{"src", c.src}, {"dst", c.dst}}, &lines);
        if (c.message) {
            ASSERT_EQ(lines.size(), 3u);  // the message, init's frame, the creation's
            EXPECT_EQ(lines[0], c.message);
            EXPECT_TRUE(frameNames(lines[1], "Sources/Audio/ParamFilters/CAudioParamFilterDef.cpp", "filters.f" +
                                                                                                    std::to_string(&c - cases)))
                << lines[1];
            continue;
        }
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(texts(def->sourceNames()), c.sources);
        EXPECT_EQ(texts(def->destinationNames()), c.destinations);
    }
}

// Each rule needs its number of sources and destinations, and takes at most 9 of each;
// the names it takes become records of the collector.
TEST_F(AudioParamFilter, InitCounts)
{
    struct Case
    {
        const char* name;
        const char* tag;
        int sources, destinations;
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {"oversampling bypass with one source", "audio:param-filter-bypass-os", 1, 1,
         "Not enough source parameters 1 defined in the param filter (required 2)."},
        {"ten sources", "audio:param-filter-invert", 10, 1, "Too many source parameters 10 defined in the param filter."},
        {"nine sources", "audio:param-filter-invert", 9, 1, nullptr},
        {"no destination", "audio:param-filter-mult", 2, 0,
         "Not enough destination parameters 0 defined in the param filter (required 1)."},
        {"ten destinations", "audio:param-filter-bypass-group-solo", 1, 10,
         "Too many destination parameters 10 defined in the param filter."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamFilterDef* def = define(c.tag, {{"src", "x"}, {"dst", "y"}});
        ASSERT_NE(def, nullptr);
        FilterPtr filter(def->createFilter());
        const std::string prefix = std::string("c") + std::to_string(&c - cases) + ".";
        const int32_t recordsBefore = collector->recordCount();
        const Strings lines = takeLines(filter->init(def, collector, names((prefix + "s").c_str(), c.sources),
                                                     names((prefix + "d").c_str(), c.destinations)));
        if (c.message) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0], c.message);
            EXPECT_EQ(collector->recordCount(), recordsBefore);
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(filter->sources().count(), c.sources);
            EXPECT_EQ(collector->recordCount(), recordsBefore + c.sources + c.destinations);
        }
    }
}

// Attaching runs the filter for the source's defaults (a layout record) and each of its
// groups, straight to the process values.
TEST_F(AudioParamFilter, AttachBringsDestinationsUpToDate)
{
    CAudioParam* source = boundParam("src", floats(), "2;3,4", nullptr, "cvt.linear", 0, 10);
    CAudioParam* destination = boundParam("dst", floats(), "0");
    ASSERT_NE(attach("audio:param-filter-invert", "src", "dst"), nullptr);
    EXPECT_EQ(shown(destination->values()), "8; 7,6");
    EXPECT_EQ(shown(destination->processValues()), "8; 7,6");
    EXPECT_EQ(destination->values().defaultValues().count(), 1u);
    EXPECT_EQ(destination->values().defaultValues().data()[0], 8.0);
    ASSERT_EQ(source->filters().count(), 1);
    EXPECT_TRUE(source->isFilterLinked());
    EXPECT_TRUE(destination->isFilterLinked());
    EXPECT_TRUE(takeQueued().empty());
}

// One destination change over the source change's group and range.
TEST_F(AudioParamFilter, ChangeOfOneElement)
{
    CAudioParam* source = boundParam("src", floats(), "5", nullptr, "cvt.linear", 0, 10);
    CAudioParam* destination = boundParam("dst", floats(), "0");
    attach("audio:param-filter-invert", "src", "dst");
    setGroup(source, 2, {1, 1, 1, 1});
    CChangeRecorder recorder(collector, destination);

    CTestChange change(2, 3, {2});
    source->applyChange(change.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(recorder.changes(), Strings{"g2 [3+1] 8"});
    EXPECT_EQ(recorder.senders(), std::vector<void*>{source});
    EXPECT_EQ(shown(destination->values()), "5; ; 9,9,9,8");
}

// A resizing change covers the longest source group from its start.
TEST_F(AudioParamFilter, ResizeExtendsToTheLongestSource)
{
    CAudioParam* a = boundParam("a", floats(), "1");
    CAudioParam* b = boundParam("b", floats(), "1");
    CAudioParam* product = boundParam("product", floats(), "0");
    attach("audio:param-filter-mult", "a,b", "product");
    setGroup(b, 0, {1, 2, 3, 4, 5});
    CChangeRecorder recorder(collector, product);

    setGroup(a, 0, {2, 3});
    // a's elements 2 to 4 read its default element 0.
    EXPECT_EQ(recorder.changes(), Strings{"g0 [0+5] 2,6,3,4,5 resize"});
}

// Undo records only the source's change, though the destination is storable too; the
// destinations' changes travel in the same audio change list.
TEST_F(AudioParamFilter, DestinationChangesCarryNoUndoStep)
{
    CAudioParam* source = collector->getParam("src");
    CAudioParam* destination = collector->getParam("dst");
    CAudioParamInfo* sourceInfo = makeInfo("src", floats(), "5", "cvt.linear", 0, 10);
    CAudioParamInfo* destinationInfo = makeInfo("dst", floats(), "0");
    sourceInfo->setStorageFlags(true, true, false);
    destinationInfo->setStorageFlags(true, true, false);
    source->bindDef(sourceInfo, nullptr, directContext());
    destination->bindDef(destinationInfo, nullptr, directContext());
    attach("audio:param-filter-invert", "src", "dst");
    CContextRecorder sourceSeen(collector, source);
    CContextRecorder destinationSeen(collector, destination);

    CAudioParamUndoData step(CString("gesture"));
    CAudioParamChangeList list;
    CAudioParamChangeContext context;
    context.undoStep = &step;
    context.audioChangeList = &list;
    context.direct = true;
    CTestChange change(0, 0, {1});
    source->applyChange(change.change, nullptr, context);

    ASSERT_EQ(sourceSeen.seen.size(), 1u);
    EXPECT_EQ(sourceSeen.seen[0].undoStep, &step);
    ASSERT_EQ(destinationSeen.seen.size(), 1u);
    EXPECT_EQ(destinationSeen.seen[0].undoStep, nullptr);
    EXPECT_EQ(destinationSeen.seen[0].audioChangeList, &list);
    EXPECT_TRUE(destinationSeen.seen[0].direct);
    EXPECT_EQ(step.entries().count(), 1);
    EXPECT_NE(step.entries().find(CString("src")), nullptr);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.last()->param(), destination);
    EXPECT_EQ(shown(list.last()->change()), "g0 [0+1] 9");
}

// A run meets a parameter it cannot evaluate: it changes nothing and lets every lock go.
TEST_F(AudioParamFilter, RunWithoutLayoutChangesNothing)
{
    struct Case
    {
        const char* name;
        bool sourceBound;
        CAudioParamLayout destination;  // element size 0: unbound
    };
    const Case cases[] = {
        {"source without layout", false, floats()},
        {"destination without layout", true, CAudioParamLayout{0, 0, false, false}},
        {"destination of two values per element", true, floats(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(&c - cases);
        const std::string src = "src" + tag;
        const std::string dst = "dst" + tag;
        CAudioParam* source = c.sourceBound ? boundParam(src.c_str(), floats(), "5") : collector->getParam(src.c_str());
        CAudioParam* destination = c.destination.elementSize > 0
                                       ? boundParam(dst.c_str(), c.destination, c.destination.elementSize == 2 ? "1 2" : "1")
                                       : collector->getParam(dst.c_str());
        const std::string before = shown(destination->values());
        attach("audio:param-filter-invert", src.c_str(), dst.c_str());
        CChangeRecorder recorder(collector, destination);

        CTestChange change(0, 0, {2});
        source->applyChange(change.change, nullptr, CAudioParamChangeContext());
        EXPECT_TRUE(recorder.changes().empty());
        EXPECT_EQ(shown(destination->values()), before);
        EXPECT_TRUE(isFree(source->mutex()));
        EXPECT_TRUE(isFree(destination->mutex()));
        EXPECT_TRUE(isFree(collector->filterMutex()));
    }
}

// Destroying a filter takes it out of its sources (each entry, also of a source named
// twice); the other filters keep their order and go on running.
TEST_F(AudioParamFilter, DestructionDetaches)
{
    CAudioParam* source = boundParam("src", floats(), "5", nullptr, "cvt.linear", 0, 10);
    CAudioParam* first = boundParam("first", floats(), "0");
    CAudioParam* second = boundParam("second", floats(), "0");
    CAudioParam* third = boundParam("third", floats(), "0");
    CAudioParamFilter* f1 = attach("audio:param-filter-invert", "src", "first");
    CAudioParamFilter* f2 = attach("audio:param-filter-mult", "src,src", "second");
    CAudioParamFilter* f3 = attach("audio:param-filter-invert", "src", "third");
    ASSERT_EQ(source->filters().count(), 4);

    filters.erase(filters.begin() + 1);
    ASSERT_EQ(source->filters().count(), 2);
    EXPECT_EQ(source->filters()[0], f1);
    EXPECT_EQ(source->filters()[1], f3);
    (void)f2;

    setGroup(source, 0, {4});
    EXPECT_EQ(valueAt(first), 6.0);
    EXPECT_EQ(valueAt(second), 25.0);
    EXPECT_EQ(valueAt(third), 6.0);
}

// Two filters feeding each other: the change still completes, cut after the nesting
// bound with one console line.
TEST_F(AudioParamFilter, CircleIsCutWithOneLine)
{
    CAudioParam* a = boundParam("a", floats(), "2", nullptr, "cvt.linear", 0, 10);
    CAudioParam* b = boundParam("b", floats(), "5", nullptr, "cvt.linear", 0, 10);
    CRecordingConsole console;
    attach("audio:param-filter-invert", "a", "b");
    attach("audio:param-filter-invert", "b", "a");
    console.forget();

    setGroup(a, 0, {3});
    const Strings lines = console.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Parameter filters nest deeper than 16 levels: the change is applied without its filters. // ",
                             0),
              0u)
        << lines[0];
    // Each pass mirrors the value: after an even number of passes a is 3 again.
    EXPECT_EQ(valueAt(a) + valueAt(b), 10.0);
}

// Two threads change the two sources of one filter at once, over and over: each run locks
// the other source, and the changes must still finish.
TEST_F(AudioParamFilterThreads, TwoSourcesChangedAtOnce)
{
    CAudioParam* a = boundParam("oversampling", floats(), "0");
    CAudioParam* b = boundParam("mode", floats(), "0");
    CAudioParam* bypass = boundParam("bypass", floats(), "0");
    attach("audio:param-filter-bypass-os", "oversampling,mode", "bypass");

    constexpr int kRounds = 2000;
    std::atomic<int> finished{0};
    auto changer = [&finished](CAudioParam* param) {
        for (int i = 0; i < kRounds; ++i)
            param->setValue(0, nullptr, nullptr, double(i % 3));
        finished.fetch_add(1);
    };
    std::thread first(changer, a);
    std::thread second(changer, b);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (finished.load() < 2) {
        ADD_FAILURE() << "the two changes deadlocked";
        std::fflush(stdout);
        std::_Exit(1);  // the stuck threads cannot be joined
    }
    first.join();
    second.join();
    // Both end on (kRounds - 1) % 3 = 1: A = 1 with B = 1 gives 1, and the filter still
    // follows its sources.
    EXPECT_EQ(valueAt(bypass), 1.0);
    setGroup(b, 0, {-1});
    EXPECT_EQ(valueAt(bypass), 0.0);
}
