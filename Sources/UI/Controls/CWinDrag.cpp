#include "UI/Controls/CWinDrag.h"

#include "Core/CClassInfo.h"

namespace zek {

CWinDrag::~CWinDrag()
{
    mWindow.release();
}

CObject* CWinDrag::create()
{
    return new CWinDrag();
}

CErrorList* CWinErrorMessage::onCopyToClipboard()
{
    return nullptr;
}

CObject* CWinErrorMessage::create()
{
    return new CWinErrorMessage();
}

void CWinErrorMessage::registerClass(CClassInfo* info)
{
    CFrame::registerClass(info);
    info->setEventHandler("copy-to-clipboard", &forwardEvent<&CWinErrorMessage::onCopyToClipboard>);
}

} // namespace zek
