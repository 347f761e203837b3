#pragma once
// CWinDrag ("ui:window-drag"): a frame that drags the window named by "window".
// CWinErrorMessage ("ui:win-error-message"): the error window's frame, which also takes
// "copy-to-clipboard"; the same tag names the markup template of the error window. This
// file holds their markup binding and constructed state; dragging and the copy come
// with the classes themselves, so the handler accepts its name and does nothing yet.
//
// Threads: the UI thread.

#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"

namespace zek {

class CWinDrag : public CFrame
{
public:
    ~CWinDrag() override;

    static CObject* create();

protected:
    CTarget<CObject*> mWindow; // "window"
};

class CWinErrorMessage : public CWinDrag
{
public:
    [[nodiscard]] virtual CErrorList* onCopyToClipboard();

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CWinErrorMessage)
};

} // namespace zek
