// CValueListAudio's routing labels: how the inputs feed the internal channels and how
// the channels are grouped, read afresh at every build from the list's UI parameters.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CStringArray.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueListAudio.h"
#include "UI/Parameters/FramedHandlers.h"
#include "UI/Parameters/ValueListText.h"
#include "UI/Presets/CDynList.h"

#include <algorithm>

namespace zek {

namespace {

// A named array, because a string literal cannot be the template argument that framedBy takes.
constexpr char kRoutingLabelsSource[] = "UI/CValueListAudio";

// The channel model of one build. Channels and inputs are indices from 0; -1 is none.
struct CRoutingModel
{
    int32_t channelCount = 0;  // the grouping's elements: the channels walked
    CStringArray inputNames;
    // Holds -1 for an input that feeds nothing. It is never longer than inputNames, so an index
    // valid here is valid there too.
    CArray<int32_t> feeds;      // per routed input: the channel it feeds
    // Its length is the pairs parameter's element count, which may differ from channelCount, so
    // check the bound before indexing.
    CArray<int32_t> pairOf;     // per channel below the pairs' count: its pair
    CArray<int32_t> sidechain;  // per channel: its sidechain source
    CArray<int32_t> groupOf;    // per channel: its group
    CArray<uint8_t> muted;      // per channel

    bool hasRoutedInputs(int32_t channel) const
    {
        for (int32_t i = 0; i < feeds.count(); ++i) {
            if (feeds[i] == channel)
                return true;
        }
        return false;
    }
    int32_t inputCount(int32_t channel) const
    {
        int32_t count = 0;
        for (int32_t i = 0; i < feeds.count(); ++i)
            count += feeds[i] == channel ? 1 : 0;
        return count;
    }
    // The names of the channel's inputs, in input order, joined with "+".
    CString joinedInputs(int32_t channel) const
    {
        CString out;
        bool first = true;
        for (int32_t i = 0; i < feeds.count(); ++i) {
            if (feeds[i] != channel)
                continue;
            if (!first)
                out.append(CString("+"));
            out.append(inputNames[i]);
            first = false;
        }
        return out;
    }
    // In input order, so the lowest input index wins. The result is empty when nothing feeds the
    // channel.
    CString firstInputName(int32_t channel) const
    {
        for (int32_t i = 0; i < feeds.count(); ++i) {
            if (feeds[i] == channel)
                return inputNames[i];
        }
        return CString();
    }
    // The pair (mid, side) the channel belongs to, when its pair has exactly two members.
    bool pairMembers(int32_t channel, int32_t& mid, int32_t& side) const
    {
        // A pair value of -1 must stop here, or all unpaired channels would match each other as
        // one pair.
        if (channel >= pairOf.count() || pairOf[channel] < 0)
            return false;
        int32_t members = 0;
        for (int32_t c = 0; c < pairOf.count(); ++c) {
            if (pairOf[c] != pairOf[channel])
                continue;
            // The lower channel index becomes mid and the later one side. With pairOf 0, 0, -1,
            // channel 0 is mid and channel 1 is side. The outputs mean something only when the
            // result is true.
            if (members == 0)
                mid = c;
            else
                side = c;
            ++members;
        }
        return members == 2;
    }
    // The source text; several is set when the channel's own inputs are two or more.
    CString sourceText(int32_t channel, bool& several) const
    {
        several = false;
        int32_t mid = -1;
        int32_t side = -1;
        // Both halves of a pair name the inputs of both channels: with L feeding channel 0 and R
        // channel 1, they read "m(L & R)" and "s(L & R)". This text brings its own parentheses, so
        // several stays false.
        if (pairMembers(channel, mid, side)) {
            return CString(channel == mid ? "m(" : "s(") + joinedInputs(mid) + " & " + joinedInputs(side) + ")";
        }
        several = inputCount(channel) >= 2;
        return joinedInputs(channel);
    }
};

} // namespace

// Fills the model in dependency order, then appends the labels of the current mode. The feeds must
// be complete before pairs and sidechains are read, since both drop channels without routed
// inputs.
CErrorList* CValueListAudio::addRoutingLabels(CStringArray& list)
{
    // ---- the model ----
    CRoutingModel model;
    CUIParam* grouping = recordedParam(kRoleGrouping);
    model.channelCount = grouping ? grouping->getElementCount(-1) : 0;
    CUIParam* mute = activeParam(kRoleChannelMute);
    for (int32_t c = 0; c < model.channelCount; ++c) {
        model.groupOf.add(elementInt(kRoleGrouping, c));
        // Without an active mute parameter no channel counts as muted.
        model.muted.add(mute && mute->getValue(c, -1)[0] >= 0.5 ? 1 : 0);
    }
    const int32_t inputs = client() ? client()->inputChannelCount() : 0;
    for (int32_t i = 0; i < inputs; ++i)
        model.inputNames.add(elementText(kRoleInChannelNames, i));
    CUIParam* routing = recordedParam(kRoleInRouting);
    // The smaller count keeps every feeds index inside inputNames, which joinedInputs and
    // firstInputName read unchecked.
    const int32_t routed = routing ? std::min(routing->getElementCount(-1), model.inputNames.count()) : 0;
    for (int32_t i = 0; i < routed; ++i) {
        const int32_t v = elementInt(kRoleInRouting, i);
        // Routing values count channels from 1, and anything lower means none: 1, 1, 2, 0 becomes
        // 0, 0, 1, -1.
        model.feeds.add(v >= 1 ? v - 1 : -1);
    }
    if (CUIParam* pairs = activeParam(kRoleMsPairs)) {
        const int32_t count = pairs->getElementCount(-1);
        for (int32_t c = 0; c < count; ++c) {
            const int32_t v = elementInt(kRoleMsPairs, c);
            // A channel without inputs leaves its pair, so its partner becomes a single member and
            // falls back to its plain input text.
            model.pairOf.add(v >= 1 && model.hasRoutedInputs(c) ? v - 1 : -1);
        }
    }
    // Every channel gets an entry first, because the parameter may have fewer elements and the
    // label step indexes this array by channel.
    for (int32_t c = 0; c < model.channelCount; ++c)
        model.sidechain.add(-1);
    if (CUIParam* sidechains = activeParam(kRoleSidechain)) {
        const int32_t count = std::min(sidechains->getElementCount(-1), model.channelCount);
        for (int32_t c = 0; c < count; ++c) {
            const int32_t s = elementInt(kRoleSidechain, c);
            // Unlike routing and pair values, the sidechain value is used as a channel index from
            // 0 without a shift. A channel naming itself counts as having none.
            if (s >= 0 && s != c && model.hasRoutedInputs(c))
                model.sidechain[c] = s;
        }
    }

    auto listed = [&](int32_t c) { return model.groupOf[c] == mCurrentGroup || mShowAllGroups; };

    // ---- one number per channel ----
    if (mRoutingLabelMode == kLabelsActiveGroupPerChannel) {
        // Hidden channels still add an item, so list positions equal channel indices. With groups
        // 0, 0, 1, all fed, group 0 in effect and channel 1 muted, the items are "0", "-1", "-1".
        for (int32_t c = 0; c < model.channelCount; ++c) {
            const bool shown = !model.muted[c] && model.hasRoutedInputs(c) && listed(c);
            list.add(CString::fromInt(shown ? model.groupOf[c] : -1));
        }
        return nullptr;
    }

    // ---- per channel ----
    const bool groupLabels =
        mRoutingLabelMode == kLabelsActiveGroups || mRoutingLabelMode == kLabelsActiveGroupsWithChannels;
    // Keying by group gives one label per group however many channels it has.
    CMap<int32_t, int32_t> groupChannels;  // group -> channels with sources
    for (int32_t c = 0; c < model.channelCount; ++c) {
        if (model.muted[c])
            continue;
        // The group is entered before sources are checked, so one with unmuted but unfed channels
        // keeps a count of 0. Group modes skip the listed test and cover all groups.
        if (groupLabels)
            groupChannels.findOrInsert(model.groupOf[c]);
        else if (!listed(c))
            continue;
        if (mRoutingLabelMode == kLabelsActiveChannelNames || mRoutingLabelMode == kLabelsActiveInChannelLabels) {
            if (!model.hasRoutedInputs(c))
                continue;
            CString label = model.firstInputName(c);
            if (mRoutingLabelMode == kLabelsActiveInChannelLabels)
                label = label + ";" + valueListText::channelCharacter(c);
            list.add(label);
            continue;
        }
        bool several = false;
        CString text = model.sourceText(c, several);
        // Unnamed inputs read "?", so an empty text means that no input feeds the channel.
        if (text.isEmpty())
            continue;
        switch (mRoutingLabelMode) {
        case kLabelsActiveGroupsWithChannels:
            ++groupChannels.findOrInsert(model.groupOf[c])->value;
            break;
        case kLabelsActiveChannels:
            list.add(valueListText::channelCharacter(c));
            break;
        case kLabelsFull: {
            if (several)
                text = CString("(") + text + ")";
            const int32_t s = model.sidechain[c];
            // A sidechain source that has no inputs itself is left out, which avoids an empty
            // ":sc()". A full text may read "(L+R):sc(K)" before the channel character.
            if (s >= 0 && model.hasRoutedInputs(s))
                text = text + ":sc(" + model.joinedInputs(s) + ")";
            list.add(text + "[SUP]" + valueListText::channelCharacter(c) + "[/SUP]");
            break;
        }
        default:
            break;
        }
    }
    if (!groupLabels)
        return nullptr;

    // ---- per group ----
    if (getAttrBool("routing-label-disable-current") && !mGroupSelector.resolve())
        bindGroupSelector();
    CStringArray colorNames;
    const bool colored = activeParam(kRoleGroupColor) != nullptr;
    if (colored) {
        CDynListColorSwatch* swatch = nullptr;
        // Group modes have added nothing to the list yet, so a failed lookup returns without
        // partial labels.
        if (CErrorList* error = findObjectByAttr(swatch, "group-color-swatch", true))
            return framedBy<kRoutingLabelsSource>(error, this, __LINE__);
        swatch->forgetList(0);
        swatch->getListItems(0, colorNames);
    }
    for (auto* node = groupChannels.first(); node; node = CMap<int32_t, int32_t>::next(node)) {
        const int32_t g = node->key;
        // Only this mode needs a fed channel; "active-groups" also labels groups whose count is 0.
        if (mRoutingLabelMode == kLabelsActiveGroupsWithChannels && node->value == 0)
            continue;
        CString label;
        if (colored) {
            // A colour index outside the swatch's names shows no colour name.
            const int32_t k = elementInt(kRoleGroupColor, 0, g);
            if (k >= 0 && k < colorNames.count())
                label = colorNames[k] + " ";
        }
        // Widened before adding 1, so the largest 32-bit index cannot overflow. Group 0 named
        // "Drums" with colour "Red" gives "Red Drums;1".
        label = label + elementText(kRoleGroupNames, g) + ";" + CString::fromInt64(int64_t(g) + 1);
        // Works on the finished label, colour and number included, so it must stay after the label
        // is built and before it is added.
        if (g == mCurrentGroup)
            setItemAvailable(label, label, false);
        list.add(label);
    }
    return nullptr;
}

} // namespace zek
