#pragma once
// CHistory ("ui:history"): the undo-history view. It keeps no history of its own: it
// mirrors the labels and position the audio interface client last received ("Undo
// history start", then one label per step, oldest first; position 0 before the first
// step), keeps its undo and redo buttons enabled to match, and asks the audio side to
// move with "set-undo-history-pos"; the audio side answers with a new history, which
// refreshes the view. The position is never changed here.
//
// Children: ".button-undo" and ".button-redo" (any class; their "is-disabled" is set),
// ".history-list" (a CValueList that receives the labels) and, with "is-log-enabled",
// ".button-select" (its "selected-item" is the position). Buttons: both disabled with no
// history or a position with all 32 bits set; otherwise undo disabled at position 0 and
// redo at the last label.
//
// Markup: "is-log-enabled", "interface-client" (default "ui.interface-client", required;
// read at initChilds); events "history-change" (refresh; also on the client's
// "undo-history-changed"), "undo-clicked" (position - 1), "redo-clicked" (position + 1),
// "popup-result" ("index": that position; not forwarded).
//
// Errors come back framed with UI/Controls/CHistory and the view's full name.
// Threads: the UI thread.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CTarget.h"
#include "UI/Views/CView.h"

namespace zek {

class CValueList;

class CHistory : public CView
{
public:
    CHistory();
    // Releases the client reference, then the view.
    ~CHistory() override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // CView's, the children, the client bound (runs "history-change" once it resolves).
    [[nodiscard]] CErrorList* initChilds() override;
    // Jumps to the position "index" (0 when missing or not a number).
    [[nodiscard]] CErrorList* onPopupResult(CVariantMap& arguments) override;

    [[nodiscard]] virtual CErrorList* onHistoryChange();
    [[nodiscard]] virtual CErrorList* onRedoClicked();
    [[nodiscard]] virtual CErrorList* onUndoClicked();

    CValueList* historyList() const { return mHistoryList; }

private:
    [[nodiscard]] CErrorList* setButtonDisabled(CObject* button, bool disabled);

    CObject* mUndoButton = nullptr;    // children, not owned
    CObject* mSelectButton = nullptr;
    CObject* mRedoButton = nullptr;
    CValueList* mHistoryList = nullptr;
    CTarget<CAudioInterfaceClient*> mInterfaceClient;
};

} // namespace zek
