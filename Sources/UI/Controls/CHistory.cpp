/*
 * Shows an undo history held by the audio interface client and sends requests to move within it.
 * initChilds finds the child views and then binds the client, whose change notification leads to
 * onHistoryChange, the one place that refreshes the list and the buttons. The click and popup
 * handlers only ask the client for another position and leave the view as it is. It therefore
 * changes only when a new history is announced.
 */
#include "UI/Controls/CHistory.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CVariantMap.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/FramedHandlers.h"

namespace zek {

namespace {

// A named array because it is passed as a template argument, which a string literal cannot be.
constexpr char kHistorySource[] = "UI/Controls/CHistory";

CErrorList* framedHistory(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kHistorySource>(error, object, line);
}

} // namespace

CHistory::CHistory() = default;

CHistory::~CHistory()
{
    mInterfaceClient.release();
}

CObject* CHistory::create()
{
    return new CHistory();
}

void CHistory::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    using C = CHistory;
    // These three handlers take no arguments. onPopupResult is an override with arguments and gets
    // no entry here.
    info->setEventHandler("history-change", &framedPlainEventHandler<C, kHistorySource, &C::onHistoryChange>);
    info->setEventHandler("redo-clicked", &framedPlainEventHandler<C, kHistorySource, &C::onRedoClicked>);
    info->setEventHandler("undo-clicked", &framedPlainEventHandler<C, kHistorySource, &C::onUndoClicked>);
}

CErrorList* CHistory::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return framedHistory(error, this, __LINE__);
    // The children are looked up before the client is bound, because binding can run
    // onHistoryChange, which uses them. A failed lookup ends the setup with its error.
    if (CErrorList* error = findObjectChecked(mRedoButton, CString(".button-redo")))
        return framedHistory(error, this, __LINE__);
    if (CErrorList* error = findObjectChecked(mUndoButton, CString(".button-undo")))
        return framedHistory(error, this, __LINE__);
    if (CErrorList* error = findObjectChecked(mHistoryList, CString(".history-list")))
        return framedHistory(error, this, __LINE__);
    // Without this attribute mSelectButton stays null, and onHistoryChange tests for that.
    if (getAttrBool("is-log-enabled")) {
        if (CErrorList* error = findObjectChecked(mSelectButton, CString(".button-select")))
            return framedHistory(error, this, __LINE__);
    }
    // Without the attribute, the editor's client.
    if (attributes().findValue("interface-client"))
        mInterfaceClient.init(this, CString(), CString("history-change"), this, CString("interface-client"));
    else
        mInterfaceClient.init(this, CString("ui.interface-client"), CString("history-change"), this, CString());
    mInterfaceClient.setRequired(true);
    mInterfaceClient.listen(CString(CParamInterfaceClient::kUndoHistoryChanged), CString("history-change"));
    return nullptr;
}

CErrorList* CHistory::setButtonDisabled(CObject* button, bool disabled)
{
    return button->setAttrChecked(CString("is-disabled"), int32_t(disabled ? 1 : 0), true);
}

CErrorList* CHistory::onHistoryChange()
{
    // The list is looked up after the undo and redo buttons, so a list that is present means both
    // buttons were found too, and they need no test of their own below.
    CAudioInterfaceClient* client = mInterfaceClient.resolve();
    if (!client || !mHistoryList)
        return nullptr;
    const int32_t position = client->undoHistoryPosition();
    if (CErrorList* error = mHistoryList->setValues(client->undoHistoryLabels()))
        return framedHistory(error, this, __LINE__);
    if (mSelectButton) {
        if (CErrorList* error = mSelectButton->setAttrChecked(CString("selected-item"), position, true))
            return framedHistory(error, this, __LINE__);
    }
    // Counted from the list after setValues, so the button states follow what the list now holds.
    const int32_t count = mHistoryList->values().count();
    // The unsigned comparison matches a position of -1. With four labels, position 3 is the last
    // one and disables redo, position 0 disables undo, and positions 1 and 2 leave both enabled.
    const bool noHistory = count == 0 || uint32_t(position) == 0xFFFFFFFFu;
    if (CErrorList* error = setButtonDisabled(mRedoButton, noHistory || position == count - 1))
        return framedHistory(error, this, __LINE__);
    return framedHistory(setButtonDisabled(mUndoButton, noHistory || position == 0), this, __LINE__);
}

CErrorList* CHistory::onUndoClicked()
{
    // The position is read from the client at each click rather than remembered here; from
    // position 3 this asks for 2.
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
        client->setUndoHistoryPos(client->undoHistoryPosition() - 1);
    return nullptr;
}

CErrorList* CHistory::onRedoClicked()
{
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
        client->setUndoHistoryPos(client->undoHistoryPosition() + 1);
    return nullptr;
}

CErrorList* CHistory::onPopupResult(CVariantMap& arguments)
{
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
        client->setUndoHistoryPos(arguments.getInt("index", 0));
    return nullptr;
}

} // namespace zek
