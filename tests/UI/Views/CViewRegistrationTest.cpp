// The view classes' markup binding: the names each layer registers, a derived class
// rebinding a base name, the order of the virtual operations controls override by slot,
// and the frame a forwarding handler adds.

#include "ViewTestSupport.h"

#include "Core/CClassInfo.h"
#include "UI/Views/CStateSwitch.h"
#include "UI/Views/CViewColorSlot.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Walks the class's attribute map from first() through next() and keeps the order met, so a
// comparison with an expected list checks the order of the names as well as their presence. An
// empty map gives an empty vector, because first() then ends the loop at once.
std::vector<std::string> attrNames(const CClassInfo& info)
{
    std::vector<std::string> names;
    for (const auto* node = info.attrHandlers().first(); node; node = CClassInfo::AttrMap::next(node))
        names.push_back(utf8(node->key));
    return names;
}

// Event names with "+" when the handler takes the argument map.
std::vector<std::string> eventNames(const CClassInfo& info)
{
    // The mark makes the handler's form part of the comparison: "focus+" takes the argument map
    // and "blur" does not. Changing a handler from one form to the other therefore changes the
    // expected list, even though its name stays the same.
    std::vector<std::string> names;
    for (const auto* node = info.eventHandlers().first(); node; node = CClassInfo::EventMap::next(node))
        names.push_back(utf8(node->key) + (node->value.takesArguments ? "+" : ""));
    return names;
}

// A control that only overrides onMousePress, and one that binds "mouse-press" anew.
class CPressCounter : public CView
{
public:
    // Counts the press and records the argument count before it looks at fail, so a call that ends
    // in an error is still counted. A null result means success; otherwise the error list goes
    // back to whoever ran the event.
    CErrorList* onMousePress(CVariantMap& arguments) override
    {
        ++presses;
        lastArgumentCount = arguments.count();
        // The text up to the first space is a key: the forwarding test below expects the first
        // line of the error to read just "Press failed."
        if (fail)
            return ZEK_ERROR("@zekstr_Test_onMousePress_Fail Press failed.");
        return nullptr;
    }
    int presses = 0;
    // Starts at -1 so that a handler that was never reached can be told from one that ran with an
    // empty map, which records 0.
    int lastArgumentCount = -1;
    bool fail = false;
    static CObject* create() { return new CPressCounter(); }
};

// Inherits the onMousePress override as well, so a press that went to the wrong place would show
// up in presses instead of ownPresses. The new handler takes no argument map, unlike the one the
// view layers bind to the same name.
class CPressRebinder : public CPressCounter
{
public:
    CErrorList* onOwnPress()
    {
        ++ownPresses;
        return nullptr;
    }
    int ownPresses = 0;
    static CObject* create() { return new CPressRebinder(); }
    static void registerClass(CClassInfo* info)
    {
        // The base names go in first and the new binding after them, because the later
        // setEventHandler for "mouse-press" is the one that stays. In the opposite order the
        // view's own binding would be made last and onOwnPress would not be reached.
        CView::registerClass(info);
        info->setEventHandler("mouse-press", &eventHandler<CPressRebinder, &CPressRebinder::onOwnPress>);
    }
};

void registerControls()
{
    // The counter is registered with CView's function unchanged: its override is reached by the
    // virtual call inside the handler already bound there, so it needs no binding of its own. The
    // rebinder needs its own function because it changes the table. The row of nulls ends the
    // list.
    static const CClassTableEntry table[] = {
        {"test:press-counter", CPressCounter::create, CView::registerClass},
        {"test:press-rebinder", CPressRebinder::create, CPressRebinder::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// The slot of a virtual operation in the primary table: a pointer to a virtual member
// holds 1 + the slot's byte offset (the C++ ABI of this platform).
template <class F>
std::ptrdiff_t slotOf(F member)
{
    // A pointer to a member function is two words here, the function part and the adjustment of
    // this. The assertion stops the build on a platform where the copy below would read something
    // else.
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    // A member pointer cannot be cast to an integer, so its bytes are copied out.
    std::memcpy(words, &member, sizeof(words));
    // With 8-byte pointers, a first word of 17 means byte offset 16, and (17 - 1) / 8 gives slot
    // 2. The result has meaning for virtual members alone, as the word of an ordinary member is
    // the function's address.
    return (words[0] - 1) / std::ptrdiff_t(sizeof(void*));
}

// The window is set up first and the two test controls are registered after it, so their tags are
// known before a test body calls createChild. The table tests below do without this fixture
// because they need no window.
class ViewRegistration : public ViewWindowTest
{
protected:
    void SetUp() override
    {
        ViewWindowTest::SetUp();
        registerControls();
    }
};

} // namespace

TEST(ViewRegistrationTables, EachLayerAddsItsNamesAndTheViewHoldsThemAll)
{
    registerViewTestClasses();
    const CClassRegistry::Entry* entry = CClassRegistry::find("ui:view");
    ASSERT_NE(entry, nullptr);
    // The Part's name table, in the framework's name order.
    const std::vector<std::string> attributes = {
        "alignment-h", "alignment-v", "color", "compact-height", "compact-width", "debug-area", "draw-opacity",
        "height", "image-set", "image-set-range", "inline-alignment-h", "inline-alignment-v", "inner-border",
        "is-click-through", "is-disabled", "is-gradient-animated", "is-hidden", "is-inline-vertical",
        "is-new-inline-row", "is-visible", "max-height", "max-width", "min-height", "min-ratio-x", "min-ratio-y",
        "min-width", "offset-x", "offset-y", "opacity", "opaque-border", "outer-border", "placement", "ratio-x",
        "ratio-y", "scroller-height", "scroller-width", "spread", "width",
    };
    // The "+" marks come from eventNames, so this list fixes which handlers receive arguments.
    const std::vector<std::string> events = {
        "blur", "close-window", "drop-files+", "dynamic-palette-updated", "focus+", "gradient-timer", "key-press+",
        "key-release+", "minimize-window", "mouse-cancel", "mouse-cancel-r", "mouse-enter", "mouse-enter-top",
        "mouse-exit", "mouse-exit-top", "mouse-move+", "mouse-press+", "mouse-press-r+", "mouse-release+",
        "mouse-release-r+", "mouse-top-exit", "mouse-wheel+", "mouse-xbutton-press+", "mouse-xbutton-release+",
        "popup-closed", "popup-created+", "popup-result+", "popup-toggle+", "pre-close-window+",
        "release-child-bridged+", "request-view-area-updates", "set-state+", "timer", "unset-state+",
    };
    EXPECT_EQ(attrNames(*entry->classInfo), attributes);
    EXPECT_EQ(eventNames(*entry->classInfo), events);
    // 32 placement attributes, 1 control attribute, 5 view attributes.
    EXPECT_EQ(attributes.size(), 38u);

    // Each layer's register function calls its base's first: the placement layer alone
    // holds "release-child-bridged" and the 32 placement attributes.
    struct Case { const char* name; void (*registerClass)(CClassInfo*); size_t attributes; size_t events; };
    // The counts are running totals. The state layer adds no attribute and 3 events (1 to 4), the
    // control layer 1 attribute and 19 events (4 to 23), and the view 5 attributes and 11 events
    // (33 to 38 and 23 to 34). A name added to one layer raises the numbers of that row and of the
    // rows below it.
    const Case cases[] = {
        {"placement",      &CViewBasePlacement::registerClass, 32, 1},
        {"state",          &CViewBaseState::registerClass,     32, 4},
        {"control events", &CViewBaseCtlEvents::registerClass, 33, 23},
        {"view",           &CView::registerClass,              38, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh class info for each row keeps the counts to what that one register function
        // adds, together with the base functions it calls.
        CClassInfo* info = CClassRegistry::newClassInfo();
        c.registerClass(info);
        EXPECT_EQ(attrNames(*info).size(), c.attributes);
        EXPECT_EQ(eventNames(*info).size(), c.events);
    }
}

TEST(ViewRegistrationTables, TheViewCoreTagsCreateTheirClasses)
{
    registerViewTestClasses();
    struct Case { const char* tag; bool (*isClass)(CObject*); };
    // dynamic_cast also accepts a derived class, so the check is that the tag yields at least the
    // named view class, not that it yields exactly that one.
    const Case cases[] = {
        {"ui:view",            [](CObject* o) { return dynamic_cast<CView*>(o) != nullptr; }},
        {"ui:view-color-slot", [](CObject* o) { return dynamic_cast<CViewColorSlot*>(o) != nullptr; }},
        {"ui:view-command",    [](CObject* o) { return dynamic_cast<CViewCommand*>(o) != nullptr; }},
        {"ui:view-state",      [](CObject* o) { return dynamic_cast<CViewState*>(o) != nullptr; }},
        {"ui:state-switch",    [](CObject* o) { return dynamic_cast<CStateSwitch*>(o) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const CClassRegistry::Entry* entry = CClassRegistry::find(c.tag);
        ASSERT_NE(entry, nullptr);
        // The factory is called directly, without createChild, so the object has no parent or
        // name, and the test deletes it itself.
        CObject* object = entry->create();
        EXPECT_TRUE(c.isClass(object));
        delete object;
    }
    // The child objects take CObject's table: only "release-child-bridged".
    EXPECT_EQ(eventNames(*CClassRegistry::find("ui:view-state")->classInfo),
              std::vector<std::string>{"release-child-bridged+"});
}

// Controls override these operations by slot, so their positions are a contract. The listed
// operations are landmarks with gaps between them: a new virtual declared between getFrameTime
// (48) and onSetState (49) would move onSetState and all rows after it up by one, and the first
// failing name shows where the shift begins.
TEST(ViewRegistrationTables, SlotsFollowThePartsOrder)
{
    struct Case { const char* name; std::ptrdiff_t slot; std::ptrdiff_t expected; };
    const Case cases[] = {
        {"init",                     slotOf(&CView::init),                     2},
        {"notifyOwner",              slotOf(&CView::notifyOwner),              8},
        {"onReleaseChild",           slotOf(&CView::onReleaseChild),           10},
        {"getCoverOpacity",          slotOf(&CView::getCoverOpacity),          11},
        {"setDisabled",              slotOf(&CView::setDisabled),              12},
        {"attrAlignmentH",           slotOf(&CView::attrAlignmentH),           13},
        {"attrCompactWidth",         slotOf(&CView::attrCompactWidth),         15},
        {"attrCompactHeight",        slotOf(&CView::attrCompactHeight),        16},
        {"attrMaxWidth",             slotOf(&CView::attrMaxWidth),             26},
        {"attrMaxHeight",            slotOf(&CView::attrMaxHeight),            27},
        {"attrMinWidth",             slotOf(&CView::attrMinWidth),             30},
        {"attrMinHeight",            slotOf(&CView::attrMinHeight),            31},
        {"attrWidth",                slotOf(&CView::attrWidth),                43},
        {"attrHeight",               slotOf(&CView::attrHeight),               44},
        {"invalidateAreaRect",       slotOf(&CView::invalidateAreaRect),       45},
        {"updateViewArea",           slotOf(&CView::updateViewArea),           46},
        {"onDisabledChanged",        slotOf(&CView::onDisabledChanged),        47},
        {"getFrameTime",             slotOf(&CView::getFrameTime),             48},
        {"onSetState",               slotOf(&CView::onSetState),               49},
        {"onUnsetState",             slotOf(&CView::onUnsetState),             51},
        {"attrIsClickThrough",       slotOf(&CView::attrIsClickThrough),       52},
        {"onBlur",                   slotOf(&CView::onBlur),                   53},
        {"onMouseXbuttonRelease",    slotOf(&CView::onMouseXbuttonRelease),    71},
        {"dumpXML",                  slotOf(&CView::dumpXML),                  72},
        {"attrColor",                slotOf(&CView::attrColor),                73},
        {"attrIsGradientAnimated",   slotOf(&CView::attrIsGradientAnimated),   77},
        {"onCloseWindow",            slotOf(&CView::onCloseWindow),            78},
        {"onPopupToggle",            slotOf(&CView::onPopupToggle),            86},
        {"onPopupResult",            slotOf(&CView::onPopupResult),            87},
        {"onRequestViewAreaUpdates", slotOf(&CView::onRequestViewAreaUpdates), 88},
        {"onViewAreaUpdate",         slotOf(&CView::onViewAreaUpdate),         89},
        {"draw",                     slotOf(&CView::draw),                     90},
        {"prepareDraw",              slotOf(&CView::prepareDraw),              91},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.slot, c.expected);
    }
}

// Compares the two ways a control can change an event: overriding the operation behind the
// existing entry, or replacing the entry itself. Both children are made through their markup tags,
// so the register functions in the table above are what is tested.
TEST_F(ViewRegistration, RebindingReplacesOverridingKeepsTheEntry)
{
    CView* main = rootView();
    CObject* counter = nullptr;
    CObject* rebinder = nullptr;
    ASSERT_EQ(takeMessage(main->createChild(counter, "test:press-counter", "counter", false)), "");
    ASSERT_EQ(takeMessage(main->createChild(rebinder, "test:press-rebinder", "rebinder", false)), "");
    // The static casts rest on the tags: each is registered with the create function of just this
    // class.
    auto* c = static_cast<CPressCounter*>(counter);
    auto* r = static_cast<CPressRebinder*>(rebinder);

    // Without arguments the handler that takes them gets an empty map.
    EXPECT_EQ(takeMessage(c->runEvent("mouse-press")), "");
    EXPECT_EQ(c->presses, 1);
    EXPECT_EQ(c->lastArgumentCount, 0);
    // The rebound name reaches the new handler, not the overridden operation.
    EXPECT_EQ(takeMessage(r->runEvent("mouse-press")), "");
    EXPECT_EQ(r->ownPresses, 1);
    EXPECT_EQ(r->presses, 0);
    // A handler without arguments is called without them even when a map is given.
    CVariantMap arguments;
    // "mouse-enter" has no "+" in the name table, so it is bound without arguments. The filled map
    // must neither reach it nor cause an error.
    arguments.get("x")->value.setDouble(3.0);
    EXPECT_EQ(takeMessage(c->runEvent("mouse-enter", arguments)), "");
}

// Follows an error out of a failing override. The override adds a frame where it fails, and the
// handler that forwards the event adds a second one as the error passes through.
TEST_F(ViewRegistration, ForwardingAddsTheLayersHeaderFrameWithoutAName)
{
    CView* main = rootView();
    CObject* counter = nullptr;
    ASSERT_EQ(takeMessage(main->createChild(counter, "test:press-counter", "counter", false)), "");
    static_cast<CPressCounter*>(counter)->fail = true;
    // The list is kept here, not turned into a message at once, because the test reads its
    // separate lines and must release it at the end.
    CErrorList* error = counter->runEvent("mouse-press");
    ASSERT_NE(error, nullptr);
    ASSERT_GE(error->lineCount(), 3);
    EXPECT_EQ(utf8(error->line(0)), "Press failed.");
    // The operation's own frame, then the forwarding handler's.
    const std::string forwarded = utf8(error->line(2));
    EXPECT_TRUE(isFrameOf(forwarded, "Sources/UI/Views/CViewBaseCtlEvents.h")) << forwarded;
    // A frame that names its object carries the name after " // ". The forwarding handler's frame
    // must not have that part.
    EXPECT_EQ(forwarded.find(" // "), std::string::npos) << forwarded;
    CErrorList::release(error);
}
