#include "UI/Window/CPendingEdit.h"

#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CVariantMap.h"
#include "Platform/RunLoop.h"
#include "Platform/WindowSystem.h"
#include "UI/KeyCodes.h"

#include <cmath>
#include <utility>

namespace zek {

namespace {

double loopSeconds()
{
    return double(platform::CRunLoop::currentNowNanoseconds()) * 1e-9;
}

// An event's time, or the loop's clock for one without.
double knownTime(double time)
{
    return time > 0.0 ? time : loopSeconds();
}

// The keys after which a box takes no more: it has closed, or the keys moved on.
bool endsEdit(uint32_t code)
{
    return code == keycode::kEnter || code == keycode::kEscape || code == keycode::kTab;
}

} // namespace

void CPendingEdit::begin(const CString& list, const CString& owner, int32_t token, double startTime, bool listKeysEnd)
{
    drop();
    mOn = true;
    mTakingKeys = true;
    mListKeysEnd = listKeysEnd;
    mList = list;
    mOwner = owner;
    mToken = token;
    mStartTime = knownTime(startTime);
}

bool CPendingEdit::isFor(const CString& list, int32_t token) const
{
    return mOn && mList == list && (token == -1 || token == mToken);
}

bool CPendingEdit::takeKey(uint32_t keyCode, uint32_t modifiers, double time)
{
    const bool typingModifier = keyCode == keycode::kTypingModifier;
    if (!mOn || !mTakingKeys)
        return false;
    constexpr uint32_t kShortcutModifiers =
        platform::kModifierCommand | platform::kModifierControl | platform::kModifierOption;
    if ((modifiers & kShortcutModifiers) || (!typingModifier && !keycode::typesOrEditsText(keyCode)))
        return false;
    if (mListKeysEnd && keycode::movesInList(keyCode)) {
        drop();
        return false;
    }
    // By the key's own time: a busy host may hand it over, and the box may open, much
    // later. Either way round, for a clock that jumped.
    const double typed = knownTime(time);
    if (std::fabs(typed - mStartTime) > kWaitSeconds) {
        // Too late for the name: this key and the ones after it go where they would go.
        // Those typed in time wait for the box; with none, nothing is on its way.
        mTakingKeys = false;
        if (mKeys.empty())
            drop();
        return false;
    }
    if (typingModifier || mKeys.size() >= kMaxKeys)
        return true; // typed for the name all the same
    mKeys.push_back({keyCode, (modifiers & platform::kModifierShift) != 0, typed});
    if (endsEdit(keyCode))
        mTakingKeys = false;
    return true;
}

CPendingEdit::CKeys CPendingEdit::takeKeysFor(const CString& list)
{
    if (!isFor(list))
        return {};
    CKeys keys = std::move(mKeys);
    drop();
    return keys;
}

CErrorList* CPendingEdit::handKeys(const CKeys& keys, const std::function<CObject*()>& keyFocus)
{
    for (const CKey& key : keys) {
        CObject* field = keyFocus();
        if (!field)
            break;
        CVariantMap press;
        press.get("keycode")->value.setInt(int32_t(key.keyCode));
        press.get("is-ctrl")->value.setInt(0);
        press.get("is-shift")->value.setInt(key.shift ? 1 : 0);
        press.get("is-alt")->value.setInt(0);
        if (CErrorList* error = field->runEvent(CString("key-press"), press))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CErrorList* CPendingEdit::endByPress(CObject& finder)
{
    if (!mOn)
        return nullptr;
    mTakingKeys = false;
    // A copy: the owner may open the box, which takes the keys kept here.
    const CKeys keys = mKeys;
    const int32_t token = mToken;
    auto* owner = mOwner.isEmpty() ? nullptr : dynamic_cast<CPendingEditOwner*>(finder.findObject(mOwner));
    CErrorList* error = owner ? owner->pendingEditPressed(token, keys) : nullptr;
    // Whatever the owner did, nothing is on its way any more (unless it began anew).
    if (mOn && !mTakingKeys && mToken == token)
        drop();
    return error ? ZEK_PASS_ON(error) : nullptr;
}

void CPendingEdit::drop()
{
    mOn = false;
    mTakingKeys = false;
    mListKeysEnd = false;
    mList = CString();
    mOwner = CString();
    mToken = -1;
    mStartTime = 0.0;
    mKeys.clear();
}

void CPendingEdit::dropFor(const CString& list, int32_t token)
{
    if (isFor(list, token))
        drop();
}

} // namespace zek
