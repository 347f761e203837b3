// The DCDAW context and its filter workspace: the workspace made once under its key, the
// op set of each section kind made once and shared by every generator of the context,
// and the call-record free list.

#include "FilterTestSupport.h"

#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/Filters/CDCDAWFilterWorkspace.h"
#include "Audio/Filters/CDCDAWOp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

// The lookup by key comes first to show that findWorkspace() alone creates nothing. The first
// get() makes and registers the workspace, with no ops in it yet, and a second get() returns the
// same pointer without raising the count.
TEST(DCDAWContext, FilterWorkspaceIsMadeOnceUnderItsKey)
{
    CDCDAWContext context;
    EXPECT_EQ(context.findWorkspace(65535), nullptr);
    CDCDAWFilterWorkspace* workspace = CDCDAWFilterWorkspace::get(&context);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(context.findWorkspace(65535), workspace);
    EXPECT_EQ(workspace->context(), &context);
    EXPECT_EQ(workspace->opsCount(), 0);
    EXPECT_EQ(CDCDAWFilterWorkspace::get(&context), workspace);
    EXPECT_EQ(context.workspaceCount(), 1);
}

// The free list is last in, first out: giving back first and then second makes the next two calls
// return second and then first. A record that has been taken belongs to the caller until it is
// given back.
TEST(DCDAWContext, CallRecordsComeBackFromTheFreeList)
{
    CDCDAWContext context;
    CDCDAWOpCall* first = context.takeCall();
    CDCDAWOpCall* second = context.takeCall();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(first->notify, nullptr);
    context.giveBackCall(first);
    context.giveBackCall(second);
    EXPECT_EQ(context.takeCall(), second);
    EXPECT_EQ(context.takeCall(), first);
    context.giveBackCall(first);
    // The context frees the records on its list; second stays out and is ours to free.
    delete second;
}

class FilterWorkspaceKeys : public FilterMarkupTest
{
};

// The 16 generators map to 8 keys, since types that need the same processing share an entry: both
// RBJ band-passes use 14, and the remaining RBJ types from 5 up and both Magnus types use 11.
TEST_F(FilterWorkspaceKeys, EachSectionKindHasOneEntrySharedByTheContextsGenerators)
{
    struct Case
    {
        const char* name;
        const char* tag;
        int type;
        uint32_t key;
        const char* process;
    };
    const Case cases[] = {
        {"first-order low-pass", "audio:fltgen-lphp1", 0, 9, "DCDAW_fltlp1"},
        {"first-order high-pass", "audio:fltgen-lphp1", 1, 10, "DCDAW_flthp1"},
        {"first-order high-pass with gain", "audio:fltgen-lphp1", 2, 16, "DCDAW_flthp1g"},
        {"RBJ low-pass", "audio:fltgen-rbj", 0, 12, "DCDAW_fltbiqlp"},
        {"RBJ high-pass", "audio:fltgen-rbj", 1, 13, "DCDAW_fltbiqhp"},
        {"RBJ band-pass", "audio:fltgen-rbj", 2, 14, "DCDAW_fltbiqbp"},
        {"RBJ band-pass, peak Q", "audio:fltgen-rbj", 3, 14, "DCDAW_fltbiqbp"},
        {"RBJ notch", "audio:fltgen-rbj", 4, 15, "DCDAW_fltbiqnotch"},
        {"RBJ all-pass", "audio:fltgen-rbj", 5, 11, "DCDAW_fltbiqcommon"},
        {"RBJ peaking", "audio:fltgen-rbj", 6, 11, "DCDAW_fltbiqcommon"},
        {"RBJ low shelf", "audio:fltgen-rbj", 7, 11, "DCDAW_fltbiqcommon"},
        {"RBJ high shelf", "audio:fltgen-rbj", 8, 11, "DCDAW_fltbiqcommon"},
        {"RBJ pole-radius all-pass", "audio:fltgen-rbj", 9, 11, "DCDAW_fltbiqcommon"},
        {"RBJ own form", "audio:fltgen-rbj", 10, 11, "DCDAW_fltbiqcommon"},
        {"Magnus peak", "audio:fltgen-magnus", 0, 11, "DCDAW_fltbiqcommon"},
        {"Magnus band-pass", "audio:fltgen-magnus", 5, 11, "DCDAW_fltbiqcommon"},
    };
    std::vector<MarkupElement> elements;
    for (size_t i = 0; i < std::size(cases); ++i)
        elements.push_back({cases[i].tag, "g" + std::to_string(i), {{"type", std::to_string(cases[i].type)}, {"is-q", "1"}}, {}});
    ASSERT_EQ(load(elements), "");

    // One context serves both rounds, because the entries belong to its workspace. With a context
    // per round the pointers could not be compared.
    CDCDAWContext context;
    DesignValues values{{"freq", 1000.0}, {"gain", 2.0}, {"bw", 0.8}};
    std::vector<const CDCDAWFilterOps*> firstRound;
    // The first round creates the entries and stores their pointers; the second must get the same
    // ones back. Each design is destroyed at the end of its pass, so this also shows that the ops
    // do not depend on the design that first asked for them.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            CAudioFilterDesign design;
            find<CAudioFilterGen>(("g" + std::to_string(i)).c_str())->generate(design, values.params(), &context, 48000.0);
            ASSERT_EQ(design.sections.count(), 1);
            const CDCDAWFilterOps* ops = design.sections[0]->ops;
            ASSERT_NE(ops, nullptr);
            EXPECT_EQ(ops, CDCDAWFilterWorkspace::get(&context)->findOps(c.key));
            EXPECT_STREQ(ops->process->name, c.process);
            EXPECT_EQ(ops->process->operandCount, 3u);
            // Read as bits, 3 sets bits 0 and 1 for the three operands of process, and the 1
            // expected below sets only bit 0 for the two operands of init and update.
            EXPECT_EQ(ops->process->writeMask, 3u);
            // The first-order keys are not one range: 16 lies beyond the biquad keys 11 to 15, so
            // they are listed singly. Process differs by key, while init, update and the state
            // size depend only on the order.
            const bool firstOrder = c.key == 9 || c.key == 10 || c.key == 16;
            EXPECT_STREQ(ops->init->name, firstOrder ? "DCDAW_fltlphp1i" : "DCDAW_fltbiqi");
            EXPECT_STREQ(ops->update->name, firstOrder ? "DCDAW_fltlphp1u" : "DCDAW_fltbiqu");
            for (const CDCDAWOp* op : {ops->init, ops->update}) {
                EXPECT_EQ(op->operandCount, 2u);
                EXPECT_EQ(op->writeMask, 1u);
            }
            EXPECT_EQ(ops->stateSize, firstOrder ? 128u : 224u);
            if (round == 0)
                firstRound.push_back(ops);
            else
                EXPECT_EQ(ops, firstRound[i]) << "entries never change";
        }
    }
    // Eight distinct keys after 32 generate() calls: 9, 10 and 16 for first order, 11 to 15 for
    // biquads. A higher count would mean that an entry was made twice.
    EXPECT_EQ(CDCDAWFilterWorkspace::get(&context)->opsCount(), 8);
    EXPECT_EQ(context.workspaceCount(), 1);
}
