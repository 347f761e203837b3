// The basic controls' markup binding: each tag creates its class and accepts exactly
// its base's names plus its own.

#include "ControlsTestSupport.h"

#include "Core/CClassInfo.h"
#include "Core/CClassRegistry.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CMouseMoveNotifier.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelector.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CSpotlight.h"
#include "UI/Controls/CStatusLineController.h"
#include "UI/Controls/CWinDrag.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace zek;
using namespace zek::test;

namespace {

// Attribute names, and event names with "+" when the handler takes the argument map.
std::set<std::string> namesOf(const char* tag)
{
    // An unknown tag and a tag without class info both give an empty set, so in the comparison
    // below a tag that was never registered shows up as one lacking every expected name.
    std::set<std::string> names;
    const CClassRegistry::Entry* entry = CClassRegistry::find(tag);
    if (!entry || !entry->classInfo)
        return names;
    const CClassInfo& info = *entry->classInfo;
    // The "attr " and "event " prefixes keep an attribute and an event of the same name apart in
    // the one set.
    for (const auto* node = info.attrHandlers().first(); node; node = CClassInfo::AttrMap::next(node))
        names.insert("attr " + utf8(node->key));
    // The "+" makes the handler's signature part of the name: a handler that starts or stops
    // taking the argument map no longer matches its expected entry.
    for (const auto* node = info.eventHandlers().first(); node; node = CClassInfo::EventMap::next(node))
        names.insert("event " + utf8(node->key) + (node->value.takesArguments ? "+" : ""));
    return names;
}

// The base comes in by value, so one set can be extended for several tags without changing the
// caller's copy. A name the base already holds is absorbed silently.
std::set<std::string> with(std::set<std::string> base, std::initializer_list<const char*> more)
{
    for (const char* name : more)
        base.insert(name);
    return base;
}

// The cast also accepts a class derived from T, so this shows that the object can be used as a T,
// not that T is its exact class.
template <class T>
bool createsA(const char* tag)
{
    const CClassRegistry::Entry* entry = CClassRegistry::find(tag);
    if (!entry)
        return false;
    // The object is only constructed, never given a parent or initialised, so it belongs to this
    // function and a plain delete ends it. The cast reads the live object and therefore has to
    // come before the delete.
    CObject* made = entry->create();
    const bool ok = dynamic_cast<T*>(made) != nullptr;
    delete made;
    return ok;
}

} // namespace

TEST(ControlsRegistration, EachTagAcceptsExactlyItsNames)
{
    // Both tests register for themselves, so either can run alone or first.
    registerControlTestClasses();
    const std::set<std::string> view = namesOf("ui:view");
    // The view's names are read from the registry rather than spelled out here. Were they empty, a
    // row that expects just the view's names would compare empty with empty and pass even for an
    // unregistered tag.
    ASSERT_FALSE(view.empty());
    const std::set<std::string> frame = with(view, {"event caption-changed"});
    // The plain selector has no tag to read its names from, so they are listed here and checked
    // through the two selector tags that add "attr value".
    const std::set<std::string> selector = with(view, {
        "attr active-button", "event button-enter+", "event button-exit+", "event button-cancelled-r+",
        "event button-pressed-r+", "event button-released+", "event button-released-r+", "event button-xbutton+",
        "event rebuild-buttons"});
    struct Case { const char* tag; std::set<std::string> names; };
    const Case cases[] = {
        {"ui:frame-base",             frame},
        {"ui:shadow",                 frame},
        {"ui:color-fill",             view},
        {"ui:color-picker",           with(view, {"event brightness-update", "event color-index-update",
                                                  "event color-readout-changed", "event contrast-update",
                                                  "event enabled-update", "event opacity-update",
                                                  "event palette-updated-from-param", "event update-timer"})},
        {"ui:gradient-base",          view},
        {"ui:spotlight-base",         view},
        {"ui:picture",                view},
        {"ui:mouse-move-notifier",    view},
        {"ui:status-line-controller", frame},
        {"ui:window-drag",            frame},
        {"ui:win-error-message",      with(frame, {"event copy-to-clipboard"})},
        {"ui:scroller-bar",           with(view, {"attr scroll-step-size", "event change-ratio-by+",
                                                  "event scroll-start+", "event scroll-stop", "event scroll-timer",
                                                  "event scrolled-view-changed", "event switch-snapshot",
                                                  "event update-scroller"})},
        {"ui:selector-fps",           with(selector, {"attr value"})},
        {"ui:selector-shared-attr",   with(selector, {"attr value"})},
        {"ui:selector-scale",         with(view, {"attr scale", "attr scale2", "attr scale-usesr",
                                                  "event select-scale+"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Set equality fails on an extra name as well as on a missing one. For
        // "ui:win-error-message" the expected set is the view's names, "event caption-changed" and
        // "event copy-to-clipboard".
        EXPECT_EQ(namesOf(c.tag), c.names);
    }
    // A plain selector has no tag.
    EXPECT_EQ(CClassRegistry::find("ui:selector"), nullptr);
}

TEST(ControlsRegistration, TagsCreateTheirClasses)
{
    registerControlTestClasses();
    // Each row stores the createsA instance for its class; the tag is passed in when the row runs.
    struct Case { const char* tag; std::function<bool(const char*)> check; };
    const Case cases[] = {
        {"ui:frame-base",             createsA<CFrame>},
        {"ui:shadow",                 createsA<CFrame>},
        {"ui:color-fill",             createsA<CColorFill>},
        {"ui:color-picker",           createsA<CColorPicker>},
        {"ui:gradient-base",          createsA<CGradientBase>},
        {"ui:spotlight-base",         createsA<CSpotlightBase>},
        {"ui:picture",                createsA<CPicture>},
        {"ui:mouse-move-notifier",    createsA<CMouseMoveNotifier>},
        {"ui:status-line-controller", createsA<CStatusLineController>},
        {"ui:window-drag",            createsA<CWinDrag>},
        {"ui:win-error-message",      createsA<CWinErrorMessage>},
        {"ui:scroller-bar",           createsA<CScrollerBar>},
        {"ui:selector-fps",           createsA<CSelectorFPS>},
        {"ui:selector-shared-attr",   createsA<CSelectorSharedAttr>},
        {"ui:selector-scale",         createsA<CSelectorScale>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_TRUE(c.check(c.tag));
    }
    CObject* fps = CClassRegistry::find("ui:selector-fps")->create();
    // No init has run on this object, so the value checked is the one construction leaves. The
    // cast goes down to the concrete class first and then up to its selector base.
    EXPECT_EQ(static_cast<CSelector*>(static_cast<CSelectorFPS*>(fps))->activeButton(), CSelector::kNoChoiceYet);
    // A cast to an unrelated control gives null, which shows that the check in createsA can tell
    // the classes apart.
    EXPECT_EQ(dynamic_cast<CScrollerBar*>(fps), nullptr);
    delete fps;
}
