#pragma once
// CValueList ("ui:value-list-manual"): a non-visual markup object holding an ordered list
// of item texts, read by selectors, pop-up buttons, text views, control arrays, the
// parameter group selector and dynamic lists (UI/Presets/CDynListValueList.h).
//
// Every item is held twice: its full text as built (fullValues) and its shown text
// (values), the full text cut before the last occurrence of "separator-char" (whole when
// the separator is empty or absent from it). Both lists always have the same count.
//
// A build (updateValues) makes a new list: "---" first with "add-empty-value", then the
// content items with "is-add-manual-items" (these head items are fixedCount), then the
// class's own items (addValues: the content items again for a plain list), cut to
// "max-capacity" + fixedCount items when "max-capacity" > 0. The build is stored, and
// "values-changed" raised, only when a text or the count differs from what is held.
// setValues replaces both lists by the texts given (no cut) and always raises
// "values-changed". A failed build keeps the lists as they were; a build during which
// another one started and finished keeps what that one stored.
//
// Content children, read by their type tag: "content" appends its "value" to the item
// being collected, "ui:textview-br" appends "[BR]", "ui:textview-p" appends its
// "content" attribute, ends the item and is read recursively; other tags add nothing.
//
// Fixed texts: "---" the empty value; an item beginning with "[N/A]" is shown but not
// available; "[IMG=is.button#HR:Action]" is the separator item, never available
// (UI/CValueListItems.h).
//
// Markup: attributes "add-empty-value", "is-add-manual-items", "separator-char" (read by
// init) and "max-capacity" (handled: a different integer rebuilds); event
// "update-values" (handled: rebuild); raised "values-changed" and, once at the end of
// initChilds, "value-list-ready". Errors come back framed with UI/CValueList and the
// list's full name.
//
// Threads: the UI thread only; no lock. Events go through the object's event bridge.

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CErrorList;

class CValueList : public CObject
{
public:
    static constexpr const char* kValuesChanged = "values-changed";
    static constexpr const char* kValueListReady = "value-list-ready";
    static constexpr const char* kUpdateValues = "update-values";
    // The empty value, first with "add-empty-value".
    static constexpr const char* kEmptyValue = "---";
    // A line break inside an item, where the content had a "ui:textview-br".
    static constexpr const char* kLineBreak = "[BR]";

    CValueList() noexcept;
    ~CValueList() override;

    static CObject* create();
    // "release-child-bridged", the attribute "max-capacity" and the event "update-values".
    static void registerClass(CClassInfo* classInfo);

    // CObject::init, then the three attributes read by init.
    [[nodiscard]] CErrorList* init() override;
    // CObject::initChilds, the first build, then "value-list-ready".
    [[nodiscard]] CErrorList* initChilds() override;

    // ---- markup handlers ------------------------------------------------------------------

    [[nodiscard]] virtual CErrorList* attrMaxCapacity(CVariant& value);
    [[nodiscard]] virtual CErrorList* onUpdateValues();

    // ---- the lists --------------------------------------------------------------------------

    // Rebuilds both lists (see the file comment).
    [[nodiscard]] CErrorList* updateValues();
    // Both lists become copies of the texts; "values-changed" is raised even when nothing
    // changed. fixedCount stays.
    [[nodiscard]] CErrorList* setValues(const CStringArray& texts);

    const CStringArray& values() const { return mValues; }
    const CStringArray& fullValues() const { return mFullValues; }
    const CString& separator() const { return mSeparator; }
    int32_t fixedCount() const { return mFixedCount; }
    int32_t maxCapacity() const { return mMaxCapacity; }
    bool isAddEmptyValue() const { return mAddEmptyValue; }
    bool isAddManualItems() const { return mAddManualItems; }

    // ---- item texts -----------------------------------------------------------------------

    // False for the separator item and for a text beginning with "[N/A]".
    static bool isItemAvailable(const CString& text);
    // Unavailable: "[N/A]" put in front of an available text; available: the mark taken
    // off. Anything else (the separator item, a text already so) is returned as it is.
    static void setItemAvailable(CString& out, const CString& text, bool available);

    // Appends the items the content children of object make (see the file comment).
    static void collectContentText(CObject* object, CStringArray& list);

protected:
    // Appends the class's own items to a list being built, which already holds the head
    // items. A plain list appends its content items.
    [[nodiscard]] virtual CErrorList* addValues(CStringArray& list);
    // An integer attribute's handler: the value (0 when it is none) stored into field and
    // the lists rebuilt, when it differs from the field.
    [[nodiscard]] CErrorList* storeAndRebuild(int32_t& field, CVariant& value);

private:
    int32_t mFixedCount = 0;
    bool mAddEmptyValue = false;
    bool mAddManualItems = false;
    int32_t mMaxCapacity = 0;
    CString mSeparator;
    CStringArray mValues;
    CStringArray mFullValues;
    uint32_t mBuildCount = 0;  // builds started
};

} // namespace zek
