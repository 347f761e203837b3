// Target references: looked up and class-checked at every use, change events, the
// not-found and null-usage lines, subscriptions that follow a new binding, and the
// area-update requests sent to each newly resolved target.

#include "EventTestSupport.h"

#include "Core/CTarget.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// A view: asked for area updates by "request-view-area-updates", then raises
// "view-area-update" when told its area changed.
class CTestView : public CObject
{
public:
    // Logs the view's own name before setting the flag, so a test sees from the shared log which
    // target was asked and in what order relative to "changed owner".
    CErrorList* onRequestAreaUpdates()
    {
        objectLog().push_back("request " + utf8(getName()));
        areaUpdatesWanted = true;
        return nullptr;
    }
    CErrorList* updateArea()
    {
        // Before a request has arrived this raises nothing and still reports success, so an area
        // event heard in a test proves that the reference sent its request first.
        return areaUpdatesWanted ? runEventBridged(CString("view-area-update"), false) : nullptr;
    }

    static CObject* create() { return new CTestView(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        // The handler is a function instantiated from the member pointer, so the class named in
        // the template must be the one whose objects receive the event.
        info->setEventHandler("request-view-area-updates",
                              &eventHandler<CTestView, &CTestView::onRequestAreaUpdates>);
    }

    bool areaUpdatesWanted = false;
};

// An interface beside the CObject base, as list objects implement one.
class CTestList
{
public:
    // The interface has no CObject base, so getting from a CTestList pointer back to the object
    // takes a dynamic_cast, which works because the class is polymorphic.
    virtual ~CTestList() = default;
    virtual int itemCount() const = 0;
};

// An object with two polymorphic bases: its CTestList part lies at another address than its
// CObject part, so a reference has to convert the pointer and can't merely reinterpret it.
class CTestListObject : public CObject, public CTestList
{
public:
    // A fixed answer for ClassIsCheckedAtEveryUse, which calls it through the resolved interface
    // pointer; a wrongly converted pointer would not reach this override.
    int itemCount() const override { return 3; }
    CErrorList* onRequestAreaUpdates()
    {
        // Same log line as CTestView writes, so a request is recognised the same way whether the
        // target was found by class or by interface.
        objectLog().push_back("request " + utf8(getName()));
        return nullptr;
    }

    static CObject* create() { return new CTestListObject(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        info->setEventHandler("request-view-area-updates",
                              &eventHandler<CTestListObject, &CTestListObject::onRequestAreaUpdates>);
    }
};

// Holds one reference per kind of target class; logs its change event and the events
// it hears.
class CTargetOwner : public CObject
{
public:
    CErrorList* onTargetChanged()
    {
        // The owner is added under the name "owner", so each run of the change event shows up as
        // "changed owner".
        objectLog().push_back("changed " + utf8(getName()));
        return nullptr;
    }
    CErrorList* onHeard(CVariantMap& arguments)
    {
        // Both values come from the event's arguments; the sender is given as its path, as in
        // "heard changed from views.a".
        objectLog().push_back("heard " + CEventListener::text(arguments, "event-name") + " from " +
                              CEventListener::text(arguments, "sender"));
        return nullptr;
    }

    static CObject* create() { return new CTargetOwner(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        info->setEventHandler("target-changed", &eventHandler<CTargetOwner, &CTargetOwner::onTargetChanged>);
        info->setEventHandlerWithArgs("on-heard", &eventHandlerWithArgs<CTargetOwner, &CTargetOwner::onHeard>);
    }

    // The three references differ only in the class they accept: any CObject, a CTestView, or an
    // object that implements CTestList.
    CTarget<CObject*> any;
    CTarget<CTestView*> view;
    CTarget<CTestList*> list;
};

// A bare braced list inside a test macro would be split at its commas; the parentheses of this
// call keep it one argument.
std::vector<std::string> lines(std::initializer_list<std::string> items)
{
    return std::vector<std::string>(items);
}

// root (registry) -> "ui" (bridge) -> "owner"; root -> "views" -> the targets.
class TargetReference : public EventTreeTest
{
protected:
    void SetUp() override
    {
        // SetUp runs before each test while the class table is registered statically, so the flag
        // limits the registration to one per process.
        static bool registered = false;
        if (!registered) {
            registered = true;
            // No count is passed along with the table; the row of nulls marks its end and must
            // stay last.
            static const CClassTableEntry table[] = {
                {"test:view", CTestView::create, CTestView::registerClass},
                {"test:list-object", CTestListObject::create, CTestListObject::registerClass},
                {"test:target-owner", CTargetOwner::create, CTargetOwner::registerClass},
                {nullptr, nullptr, nullptr},
            };
            // takeMessage yields an empty text for success, so a failed registration shows its
            // message in the test output.
            EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
        }
        // The tree has to exist before anything is added to bridge or root, and the tags must be
        // registered before add creates objects from them.
        EventTreeTest::SetUp();
        // The unchecked cast holds only as long as this tag creates a CTargetOwner in the table
        // above.
        owner = static_cast<CTargetOwner*>(add(bridge, "owner", "test:target-owner"));
        // The targets hang beside the owner's branch, not under it, so they are named from the
        // root, as "views.a".
        views = add(root, "views", "test:plain");
    }

    // The cast relies on the tag "test:view". The new object is reachable as "views." plus the
    // name given.
    CTestView* view(const char* name) { return static_cast<CTestView*>(add(views, name, "test:view")); }
    // Changes the attribute and nothing else: the reference picks up the new name at its next
    // resolve, its subscriptions not until the next bindView.
    void setTarget(const char* name) { EXPECT_EQ(takeMessage(owner->setAttribute("target", name, true)), ""); }
    // Binds owner.view to the owner's attribute "target", changes reported to the owner.
    void bindView() { owner->view.init(owner, CString(), "target-changed", nullptr, "target"); }
    // The owner's subscriptions: "<sender> <event> " for each.
    std::vector<std::string> subscriptions()
    {
        std::vector<std::string> out;
        // Two nested maps: the outer one is keyed by the sender's path, the inner one by the
        // event's name. Two events of one sender therefore give two entries with the same path.
        for (auto* sender = owner->listenMap().first(); sender; sender = CObject::ListenMap::next(sender)) {
            for (auto* event = sender->value.first(); event; event = CMap<CString, CEventHandler>::next(event))
                out.push_back(utf8(sender->key) + " " + utf8(event->key));
        }
        return out;
    }

    CTargetOwner* owner = nullptr;
    CObject* views = nullptr;
};

} // namespace

TEST_F(TargetReference, ChangeEventRunsWhenTheFoundObjectChanges)
{
    CTestView* a = view("a");
    view("b");
    setTarget("views.a");

    struct Case { const char* name; std::function<CObject*()> step; std::function<CObject*()> expected; std::vector<std::string> log; };
    // The rows form one sequence on a single reference, each starting from the state the previous
    // one left, so they can't be reordered. Binding drops the found object and runs the event at
    // once; that is why finding the same "b" after the second binding counts as a change again.
    const Case cases[] = {
        {"binding runs it once",     [&] { bindView(); return owner->view.target(); },           [] { return nullptr; },            lines({"changed owner"})},
        {"first object found",       [&] { return owner->view.resolve(); },                      [&] { return a; },                 lines({"changed owner"})},
        {"the same object again",    [&] { return owner->view.resolve(); },                      [&] { return a; },                 lines({})},
        {"attribute names another",  [&] { setTarget("views.b"); return owner->view.resolve(); }, [&] { return views->findChild("b"); }, lines({"changed owner"})},
        {"target destroyed",         [&] { CObject::destroy(views->findChild("b")); return owner->view.resolve(); }, [] { return nullptr; }, lines({"changed owner"})},
        {"still missing",            [&] { return owner->view.getChecked(); },                   [] { return nullptr; },            lines({})},
        {"made again under the name",[&] { view("b"); return owner->view.resolve(); },          [&] { return views->findChild("b"); }, lines({"changed owner"})},
        {"bound again",              [&] { bindView(); return owner->view.target(); },           [] { return nullptr; },            lines({"changed owner"})},
        {"found again after binding",[&] { return owner->view.resolve(); },                      [&] { return views->findChild("b"); }, lines({"changed owner"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each step, so the log holds the events of this step alone.
        objectLog().clear();
        CObject* found = c.step();
        // Evaluated after the step and by name, because "b" is destroyed and made again on the
        // way; a pointer fetched at the start would dangle.
        EXPECT_EQ(found, c.expected());
        EXPECT_EQ(objectLog(), c.log);
    }
}

TEST_F(TargetReference, ChangeEventListenerDefaultsToTheOwnerAndMayBeAnother)
{
    CEventListener* other = listener("other");
    view("a");
    // The name comes from the default argument here, since no attribute name is given, and the
    // event goes to "other" in place of the owner.
    owner->view.init(owner, "views.a", "on-plain", other, CString());
    EXPECT_EQ(owner->view.listener(), other);
    ASSERT_NE(owner->view.resolve(), nullptr);
    // Two runs: one from the binding, one from the first successful resolve.
    EXPECT_EQ(objectLog(), lines({"other plain", "other plain"}));
}

TEST_F(TargetReference, UnhandledChangeEventIsPrintedAtEveryChange)
{
    view("a");
    CRecordingConsole console;
    // No listener is named, so the event goes to the owner, which has no handler of that name.
    owner->view.init(owner, "views.a", "no-such-event", nullptr, CString());
    // The failed change event doesn't cost the caller the target.
    EXPECT_NE(owner->view.resolve(), nullptr);
    std::vector<std::string> firstLines;
    for (const std::string& line : console.lines()) {
        // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
        // Further lines printed with the error are left out of the count.
        if (line.rfind("Unknown", 0) == 0)
            firstLines.push_back(line);
    }
    // One line from the binding and one from the resolve; the error is not reported just once per
    // reference.
    EXPECT_EQ(firstLines, lines({"Unknown event 'no-such-event'.", "Unknown event 'no-such-event'."}));
}

TEST_F(TargetReference, ClassIsCheckedAtEveryUse)
{
    struct Case { const char* name; const char* tag; bool anyFinds; bool viewFinds; bool listFinds; };
    const Case cases[] = {
        {"plain object", "test:plain",       true, false, false},
        {"view",         "test:view",        true, true,  false},
        {"list object",  "test:list-object", true, false, true},
    };
    // All three are bound to the same name before any object bears it, and are not bound again in
    // the loop. Each round therefore has to look the object up and check its class anew.
    owner->any.init(owner, "views.x", CString(), nullptr, CString());
    owner->view.init(owner, "views.x", CString(), nullptr, CString());
    owner->list.init(owner, "views.x", CString(), nullptr, CString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* object = add(views, "x", c.tag);
        EXPECT_EQ(owner->any.resolve(), c.anyFinds ? object : nullptr);
        // The result is compared with the converted pointer, not merely with null, so a hit must
        // be this very object.
        EXPECT_EQ(owner->view.resolve(), c.viewFinds ? dynamic_cast<CTestView*>(object) : nullptr);
        CTestList* list = owner->list.resolve();
        // The interface part has its own address, so the expected value needs the same
        // dynamic_cast from the CObject.
        EXPECT_EQ(list, c.listFinds ? dynamic_cast<CTestList*>(object) : nullptr);
        if (list) {
            EXPECT_EQ(list->itemCount(), 3);
        }
        // Destroying the object frees the name "x" for the next round, and the resolve that
        // follows must not return the stale pointer.
        CObject::destroy(object);
        EXPECT_EQ(owner->any.resolve(), nullptr);
    }
}

TEST_F(TargetReference, MissingTargetLinesArePrintedAtEveryUse)
{
    view("a");
    add(views, "plain", "test:plain");
    const std::string notFoundMissing = "Target object not found: views.none (attr: )";
    const std::string ownerLine = "Owner: ui.owner";
    const std::string nullUse = "NULL pointer usage detected!";

    // "required" asks for the not-found lines and "checked" for the null-usage lines. They are
    // independent: with both set, the not-found lines come first and the owner line is printed
    // twice.
    struct Case { const char* name; bool bind; const char* defaultName; const char* attrName; bool required; bool checked; bool finds; std::vector<std::string> printed; };
    // A given attribute name rules out the default: with "missing-attr" absent, the name stays
    // empty although "views.a" exists. Without a binding there is no owner, so the owner line is
    // missing.
    const Case cases[] = {
        {"found, required",              true,  "views.a",     "",             true,  true,  true,  lines({})},
        {"missing, optional",            true,  "views.none",  "",             false, false, false, lines({})},
        {"missing, required",            true,  "views.none",  "",             true,  false, false, lines({notFoundMissing, ownerLine})},
        {"other class, required",        true,  "views.plain", "",             true,  false, false, lines({"Target object not found: views.plain (attr: )", ownerLine})},
        {"attribute absent, no fallback",true,  "views.a",     "missing-attr", true,  false, false, lines({"Target object not found:  (attr: missing-attr)", ownerLine})},
        {"checked, optional",            true,  "views.none",  "",             false, true,  false, lines({nullUse, ownerLine, "ObjectName: views.none"})},
        {"checked, required",            true,  "views.none",  "",             true,  true,  false, lines({notFoundMissing, ownerLine, nullUse, ownerLine, "ObjectName: views.none"})},
        {"checked before binding",       false, "",            "",             false, true,  false, lines({nullUse, "ObjectName: "})},
        {"required before binding",      false, "",            "",             true,  false, false, lines({"Target object not found:  (attr: )"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reference for each row, so that neither a binding nor the required flag carries
        // over.
        CTarget<CTestView*> target;
        if (c.bind)
            target.init(owner, c.defaultName, CString(), nullptr, c.attrName);
        // Must follow init, because binding clears the flag.
        target.setRequired(c.required);
        CRecordingConsole console;
        std::vector<std::string> expected;
        // Used twice to show that the lines are not limited to the first failure: "missing,
        // required" expects 2 lines per use, 4 in all.
        for (int use = 0; use < 2; ++use) {
            CTestView* found = c.checked ? target.getChecked() : target.resolve();
            EXPECT_EQ(found != nullptr, c.finds);
            expected.insert(expected.end(), c.printed.begin(), c.printed.end());
        }
        EXPECT_EQ(console.lines(), expected);
    }
}

TEST_F(TargetReference, BindingClearsRequired)
{
    owner->view.init(owner, "views.none", CString(), nullptr, CString());
    owner->view.setRequired(true);
    owner->view.init(owner, "views.none", CString(), nullptr, CString());
    // The second init cleared the flag, so the missing object below is no longer reported.
    EXPECT_FALSE(owner->view.required());
    CRecordingConsole console;
    EXPECT_EQ(owner->view.resolve(), nullptr);
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(TargetReference, NamesArePrintedNarrowAndLinesCut)
{
    CRecordingConsole console;
    CTarget<CObject*> wide;
    // The name is given as a wide string, yet the printed line is expected in plain narrow text.
    wide.init(owner, CString(L"views.wide"), CString(), nullptr, CString());
    wide.setRequired(true);
    EXPECT_EQ(wide.resolve(), nullptr);
    EXPECT_EQ(console.lines(), lines({"Target object not found: views.wide (attr: )", "Owner: ui.owner"}));

    // Drops the two lines recorded so far, so the indices below count from the long name's output.
    console.forget();
    const std::string longName(2000, 'n');
    CTarget<CObject*> longTarget;
    longTarget.init(owner, CString(longName.c_str()), CString(), nullptr, CString());
    EXPECT_EQ(longTarget.getChecked(), nullptr);
    const std::vector<std::string> printed = console.lines();
    // Null usage, owner, object name. Stops the test here if a line is missing, as the next check
    // reads index 2.
    ASSERT_EQ(printed.size(), 3u);
    // The line is cut at 1023 characters in all: "ObjectName: " takes 12, which leaves 1011 of the
    // 2000 letters.
    EXPECT_EQ(printed[2], "ObjectName: " + longName.substr(0, 1023 - 12));
}

TEST_F(TargetReference, SubscriptionsFollowANewBinding)
{
    CTestView* a = view("a");
    CTestView* b = view("b");
    // Raises "changed" from the given object and returns what was heard. The log is emptied first,
    // and the call must succeed even when nobody listens.
    auto raise = [&](CObject* sender) {
        objectLog().clear();
        EXPECT_EQ(takeMessage(sender->runEventBridged(CString("changed"), false)), "");
        return objectLog();
    };

    // Remembered while there is no name, subscribed by the binding that brings one.
    owner->view.listen("changed", "on-heard");
    EXPECT_TRUE(subscriptions().empty());
    setTarget("views.a");
    bindView();
    // The subscription goes by path: it exists although the reference has not been resolved yet.
    EXPECT_EQ(subscriptions(), lines({"views.a changed"}));
    EXPECT_EQ(utf8(owner->view.listenPath()), "views.a");
    EXPECT_EQ(raise(a), lines({"heard changed from views.a"}));

    // A new attribute value alone leaves them where they are.
    setTarget("views.b");
    // Only the attribute names "b" now; a subscription made too early would be heard here.
    EXPECT_EQ(raise(b), lines({}));
    EXPECT_EQ(raise(a), lines({"heard changed from views.a"}));

    // Binding again moves them, a later listen joins at the new path.
    bindView();
    // Moved, not added: the entry for "views.a" is gone.
    EXPECT_EQ(subscriptions(), lines({"views.b changed"}));
    owner->view.listen("closed", "on-heard");
    EXPECT_EQ(subscriptions(), lines({"views.b changed", "views.b closed"}));
    EXPECT_EQ(raise(a), lines({}));
    EXPECT_EQ(raise(b), lines({"heard changed from views.b"}));

    // Released: nothing stays subscribed.
    owner->view.release();
    EXPECT_TRUE(subscriptions().empty());
    EXPECT_EQ(raise(b), lines({}));
    // Releasing drops the owner too, so the reference is back to its unbound state.
    EXPECT_EQ(owner->view.owner(), nullptr);
}

TEST_F(TargetReference, DeletedReferenceLeavesNoSubscription)
{
    CTestView* a = view("a");
    // Allocated on the heap so that its destructor runs in mid-test, while the owner and the
    // sender live on.
    CTarget<CTestView*>* target = new CTarget<CTestView*>();
    target->init(owner, "views.a", CString(), nullptr, CString());
    target->listen("changed", "on-heard");
    EXPECT_EQ(subscriptions(), lines({"views.a changed"}));
    delete target;
    EXPECT_TRUE(subscriptions().empty());
    // Checks the other side as well: the owner's map is empty and the registry keeps no sender
    // entry either.
    EXPECT_EQ(registry->senderCount(), 0);
    objectLog().clear();
    // A handler left behind would still run in the living owner and log "heard".
    EXPECT_EQ(takeMessage(a->runEventBridged(CString("changed"), false)), "");
    EXPECT_TRUE(objectLog().empty());
}

TEST_F(TargetReference, NewlyResolvedTargetIsAskedForAreaUpdates)
{
    CTestView* a = view("a");
    CTestView* b = view("b");
    setTarget("views.a");
    bindView();
    owner->view.listen("view-area-update", "on-heard");
    // Set by the name of the event listened to; nothing else in this test switches the requests
    // on.
    EXPECT_TRUE(owner->view.viewAreaUpdates());

    struct Case { const char* name; std::function<void()> step; std::vector<std::string> log; };
    // Again one running sequence. The change event comes before the request, and "b" is asked
    // twice: when it replaces "a", and again after the binding made the reference forget it.
    const Case cases[] = {
        {"listening sends nothing",  [] {},                                                  lines({})},
        {"first target asked",       [&] { owner->view.resolve(); },                          lines({"changed owner", "request a"})},
        {"the same target: nothing", [&] { owner->view.getChecked(); },                       lines({})},
        {"its updates are heard",    [&] { EXPECT_EQ(takeMessage(a->updateArea()), ""); },    lines({"heard view-area-update from views.a"})},
        {"next target asked",        [&] { setTarget("views.b"); owner->view.resolve(); },    lines({"changed owner", "request b"})},
        {"lost: change only",        [&] { setTarget("views.none"); owner->view.resolve(); }, lines({"changed owner"})},
        {"binding asks nobody",      [&] { setTarget("views.b"); bindView(); },               lines({"changed owner"})},
        {"found after binding",      [&] { owner->view.resolve(); },                          lines({"changed owner", "request b"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objectLog().clear();
        c.step();
        EXPECT_EQ(objectLog(), c.log);
    }
    EXPECT_TRUE(b->areaUpdatesWanted);
}

TEST_F(TargetReference, AreaUpdateRequestsGoToTheObjectBehindAnInterface)
{
    add(views, "list", "test:list-object");
    add(views, "plain", "test:plain");
    // No change event is named, so the log below holds nothing but the request.
    owner->list.init(owner, "views.list", CString(), nullptr, CString());
    owner->list.listen("view-area-update", "on-heard");
    EXPECT_NE(owner->list.resolve(), nullptr);
    // The reference knows its target only as a CTestList, which has no events; the request still
    // reaches the CObject behind it.
    EXPECT_EQ(objectLog(), lines({"request list"}));

    // A target without the event: its error is printed, the reference goes on.
    CRecordingConsole console;
    owner->any.init(owner, "views.plain", CString(), nullptr, CString());
    owner->any.listen("view-area-update", "on-heard");
    EXPECT_NE(owner->any.resolve(), nullptr);
    const std::vector<std::string> printed = console.lines();
    // More lines may follow the first, so the count is left open.
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0], "Unknown event 'request-view-area-updates'.");
}

TEST_F(TargetReference, ListenAfterResolvingAsksOnlyTheNextTarget)
{
    view("a");
    view("b");
    setTarget("views.a");
    bindView();
    // Resolved before anyone listens for area updates, so this target passes without a request.
    ASSERT_NE(owner->view.resolve(), nullptr);
    owner->view.listen("view-area-update", "on-heard");
    objectLog().clear();
    owner->view.resolve();
    // Requests are tied to a change of the found object: resolving "a" again doesn't make up for
    // the one not sent.
    EXPECT_EQ(objectLog(), lines({}));
    setTarget("views.b");
    owner->view.resolve();
    EXPECT_EQ(objectLog(), lines({"changed owner", "request b"}));
}

TEST_F(TargetReference, ListeningTwiceKeepsTheLastHandlerName)
{
    owner->view.listen("changed", "on-heard");
    owner->view.listen("changed", "target-changed");
    // No init is needed to remember a handler. The event's name is the key, so the second listen
    // replaces the first entry.
    ASSERT_EQ(owner->view.listenMap().count(), 1);
    EXPECT_EQ(utf8(owner->view.listenMap().first()->value), "target-changed");
}
