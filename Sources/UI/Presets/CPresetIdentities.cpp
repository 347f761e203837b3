/*
 * Gives banks and presets a key and a revision that last when the list is read anew and its
 * objects are replaced. follow turns the list into stored bytes, pairs them through match with
 * those it saw last, first bank by bank and then preset by preset inside each pair, and lets
 * carried decide what each item keeps. The lookups answer from that last snapshot, so follow has
 * to run after a change before their indexes fit the list again.
 */
#include "UI/Presets/CPresetIdentities.h"

#include "Audio/CAudioPreset.h"
#include "Core/CErrorList.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Presets/CPresetBankList.h"

#include <algorithm>
#include <map>

namespace zek {

namespace {

std::string bytesOf(CWriteSeqBuffer& buffer)
{
    std::string bytes(buffer.getSize(), '\0');
    buffer.copyTo(bytes.data());
    return bytes;
}

// Presets and banks are both stored as their name, then the rest.
template <typename Item>
CPresetIdentities::Form formOf(const Item& item)
{
    CPresetIdentities::Form form;
    CWriteSeqBuffer name;
    CErrorList::printAndRelease(name.writeString(item.name()));
    form.name = bytesOf(name);
    CWriteSeqBuffer whole;
    CErrorList::printAndRelease(item.save(whole));
    form.whole = bytesOf(whole);
    // The name was written by itself only to learn how many leading bytes of whole it takes.
    // std::min matters when save wrote less than that, because substr throws for a start past the
    // end.
    form.body = form.whole.substr(std::min(form.name.size(), form.whole.size()));
    return form;
}

} // namespace

std::vector<int32_t> CPresetIdentities::match(const std::vector<Form>& before, const std::vector<Form>& after)
{
    std::vector<int32_t> found(after.size(), -1);
    std::vector<bool> taken(before.size(), false);
    const auto pass = [&](std::string Form::*look) {
        std::map<std::string, std::pair<std::vector<int32_t>, std::vector<int32_t>>> alike;
        for (size_t i = 0; i < before.size(); ++i)
            if (!taken[i])
                alike[before[i].*look].first.push_back(int32_t(i));
        for (size_t j = 0; j < after.size(); ++j)
            if (found[j] < 0)
                alike[after[j].*look].second.push_back(int32_t(j));
        for (const auto& group : alike) {
            const auto& [was, is] = group.second;
            // Unequal numbers leave it open which item was added or removed, so the group waits
            // for a later pass. Equal groups pair in list order: old 0 and 2 with new 1 and 3
            // gives 1 from 0 and 3 from 2.
            if (was.size() != is.size())
                continue;
            for (size_t k = 0; k < was.size(); ++k) {
                found[size_t(is[k])] = was[k];
                taken[size_t(was[k])] = true;
            }
        }
    };
    // The order runs from strict to loose: unchanged items first, then renamed ones with the same
    // body, then edited ones with the same name. Each pass sees only what the earlier ones left,
    // so a loose match cannot take an unchanged item's partner.
    pass(&Form::whole);
    pass(&Form::body);
    pass(&Form::name);
    return found;
}

CPresetIdentities::Identity CPresetIdentities::carried(const Seen* before, const Form& now)
{
    // An unmatched item gets a new key. A matched one keeps its key, and its revision moves only
    // if its bytes differ. Banks and presets draw on the same two counters.
    if (!before)
        return Identity{mNextKey++, mNextRevision++};
    if (before->form.whole == now.whole)
        return before->identity;
    return Identity{before->identity.key, mNextRevision++};
}

void CPresetIdentities::follow(const CPresetBankList& banks)
{
    std::vector<Form> bankForms;
    std::vector<std::vector<Form>> presetForms;
    for (int32_t b = 0; b < banks.count(); ++b) {
        const CAudioPresetBank& bank = *banks.bank(b);
        bankForms.push_back(formOf(bank));
        presetForms.emplace_back();
        for (int32_t p = 0; p < bank.presetCount(); ++p)
            presetForms.back().push_back(formOf(*bank.preset(p)));
    }
    std::vector<Form> seenBankForms;
    for (const SeenBank& seen : mBanks)
        seenBankForms.push_back(seen.self.form);
    const std::vector<int32_t> bankMatch = match(seenBankForms, bankForms);

    // Built apart from mBanks, because before and was point into the old snapshot until the loop
    // ends.
    std::vector<SeenBank> next(bankForms.size());
    for (size_t b = 0; b < bankForms.size(); ++b) {
        const SeenBank* before = bankMatch[b] >= 0 ? &mBanks[size_t(bankMatch[b])] : nullptr;
        next[b].self = Seen{carried(before ? &before->self : nullptr, bankForms[b]), bankForms[b]};
        std::vector<Form> seenPresetForms;
        if (before)
            for (const Seen& preset : before->presets)
                seenPresetForms.push_back(preset.form);
        // Presets are sought only in the paired bank, so one moved to another bank gets a new key,
        // as do all presets of an unpaired bank. A match also implies that before is not null,
        // since without it there are no seen forms.
        const std::vector<int32_t> presetMatch = match(seenPresetForms, presetForms[b]);
        for (size_t p = 0; p < presetForms[b].size(); ++p) {
            const Seen* was = presetMatch[p] >= 0 ? &before->presets[size_t(presetMatch[p])] : nullptr;
            next[b].presets.push_back(Seen{carried(was, presetForms[b][p]), presetForms[b][p]});
        }
    }
    mBanks = std::move(next);
}

CPresetIdentities::Identity CPresetIdentities::bank(int32_t bank) const
{
    if (bank < 0 || size_t(bank) >= mBanks.size())
        return Identity();
    return mBanks[size_t(bank)].self.identity;
}

CPresetIdentities::Identity CPresetIdentities::preset(int32_t bank, int32_t preset) const
{
    if (bank < 0 || size_t(bank) >= mBanks.size())
        return Identity();
    const std::vector<Seen>& presets = mBanks[size_t(bank)].presets;
    if (preset < 0 || size_t(preset) >= presets.size())
        return Identity();
    return presets[size_t(preset)].identity;
}

int32_t CPresetIdentities::findBank(int32_t key) const
{
    for (size_t b = 0; key >= 0 && b < mBanks.size(); ++b)
        if (mBanks[b].self.identity.key == key)
            return int32_t(b);
    return -1;
}

int32_t CPresetIdentities::findPreset(int32_t bank, int32_t key) const
{
    // The -1 of a failed findBank can be passed on as bank and gives -1 again.
    if (key < 0 || bank < 0 || size_t(bank) >= mBanks.size())
        return -1;
    const std::vector<Seen>& presets = mBanks[size_t(bank)].presets;
    for (size_t p = 0; p < presets.size(); ++p)
        if (presets[p].identity.key == key)
            return int32_t(p);
    return -1;
}

} // namespace zek
