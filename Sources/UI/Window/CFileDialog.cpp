#include "UI/Window/CFileDialog.h"

#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CObjectListenerRegistry.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/Preferences.h"
#include "Platform/WindowSystem.h"
#include "UI/CFileDialogManager.h"
#include "UI/Views/CView.h"
#include "UI/Window/CWindowContentView.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <memory>

namespace zek {

namespace {

constexpr char kFileDialogSource[] = "UI/CFileDialog";
const uint32_t kFolderItemType = CAppData::typeCode("adat");

CErrorList* framedDialogError(CErrorList* error, int32_t line)
{
    return CErrorList::add(error, CString(kFileDialogSource), line, CString(), CString());
}

// The store and item name of a remembered-folder key: "/name" global, "name" local.
CAppData& folderStore(const CString& key, CString& itemName)
{
    if (key.length() > 0 && key.charAt(0) == '/') {
        itemName = key.mid(1);
        return CAppDataGlobal::global();
    }
    itemName = key;
    return CAppDataLocal::global();
}

std::string utf8Of(const CString& text)
{
    return std::string(text.toUTF8().c_str());
}

CString fromUtf8(const std::string& text)
{
    CString out;
    out.setFromUTF8(text.data(), int32_t(text.size()));
    return out;
}

// Where a panel starts: the remembered folder; the user's home for the requesters' "."
// (a host's working folder, the session's parent in Ardour, means nothing to the user),
// none when there is no home either.
std::string startFolder(const CString& folder)
{
    if (!folder.isEmpty() && folder != ".")
        return utf8Of(folder);
    char home[platform::kPathCapacity];
    return platform::userHomeFolder(home, sizeof home) > 0 ? std::string(home) : std::string();
}

// What the panel's title bar says it is for: the requester's title, else "Load" or "Save"
// and the first file type's description ("Save Quenlar compressed color file"), or
// "Choose a Folder".
CString panelTitle(const CFileDialogParams& p)
{
    if (!p.title.isEmpty())
        return p.title;
    if (p.mode == CFileDialogParams::kModeFolder)
        return CString("Choose a Folder");
    const CString verb(p.mode == CFileDialogParams::kModeSave ? "Save" : "Load");
    const auto* type = p.filters.first();
    return verb + " " + (type && !type->value.isEmpty() ? type->value : CString("File"));
}

// A name without extension gets "." and the default type.
CString completedName(const CString& name, const CString& defaultType)
{
    if (name.isEmpty() || defaultType.isEmpty() || !CSystem::getFileExt(name).isEmpty())
        return name;
    return name + "." + defaultType;
}

} // namespace

CString CFileDialog::sanitiseFileName(const CString& name)
{
    CString out(name);
    for (const char* bad : {"|", "\\", "/", "*", "\"", ">", "<", "?"})
        out.replaceAll(bad, " ");
    return out;
}

void CFileDialog::splitPath(const CString& path, CString& folder, CString& name)
{
    const int32_t slash = path.findReverse(CString("/"));
    if (slash < 0) {
        folder = CString();
        name = CString();
        return;
    }
    folder = path.mid(0, slash);
    name = path.mid(slash + 1);
}

CErrorList* CFileDialog::run(CObject* requester, const CFileDialogParams& params)
{
    return run(CFileDialogManager::global(), requester, params);
}

CErrorList* CFileDialog::run(CFileDialogManager& manager, CObject* requester, const CFileDialogParams& params)
{
    CFileDialogState request;
    request.params = params;
    if (requester) {
        request.requesterName = requester->getFullName();
        if (CObjectListenerRegistry* registry = requester->listenerRegistry())
            request.registryId = registry->id();
        // The panel belongs to the requester's window and stays above it; the editor
        // waits for it.
        auto* view = dynamic_cast<CView*>(requester);
        CWindowRenderer* renderer = view ? view->getWindowRenderer() : nullptr;
        CWindowContentView* content = CWindowContentView::forRenderer(renderer);
        if (content && content->platformView())
            request.parentWindow = content->platformView()->topLevelWindowId();
        request.editor = renderer ? renderer->sharedData() : nullptr;
    }
    // One panel at a time in an editor: a second request while one shows has no window
    // to come from (the editor takes no input), so it is a caller's slip.
    if (request.editor && request.editor->hasModalPanel())
        return framedDialogError(ZEK_ERROR("@zekstr_CFileDialog_run_Busy A file dialog is already open."), __LINE__);
    CFileDialogParams& p = request.params;
    if (p.mode == CFileDialogParams::kModeSave)
        p.fileName = sanitiseFileName(p.fileName);
    if (p.defaultType.isEmpty() && !p.filters.isEmpty())
        p.defaultType = p.filters.first()->key;
    if (!p.folderItem.isEmpty()) {
        CString itemName;
        CAppData& store = folderStore(p.folderItem, itemName);
        CDataBuffer data;
        store.readData(itemName, data, kFolderItemType, false);
        if (data.size() > 0) {
            CMemoryReader reader(data.data(), int32_t(data.size()));
            CString folder;
            if (CErrorList* error = reader.readString(folder))
                return framedDialogError(error, __LINE__);
            p.folder = folder;
        }
    }
    // The editor turns modal only once the panel has started (handleEvent).
    request.carrier = new CFileDialogCarrier(&manager);
    const int32_t id = manager.addRequest(request);
    if (request.editor)
        request.editor->setFileDialogManager(&manager);
    if (request.carrier->postZekEventOpen(id))
        return nullptr;
    // No loop takes the request (a host that gave the editor none): the requester hears
    // at once that no panel can be shown.
    manager.removeRequest(id);
    delete request.carrier;
    CErrorList* error = ZEK_ERROR("@zekstr_CFileDialog_handleEvent_NoDialog No dialog available: %1.",
                                  CString("the host gave the editor no run loop to show it from"));
    CVariantMap arguments(p.eventArguments);
    arguments.get("error")->value.setFromString(error->line(0).trim());
    CErrorList::printAndRelease(framedDialogError(error, __LINE__));
    CErrorList::printAndRelease(CObjectListenerRegistry::runEventById(request.registryId, request.requesterName,
                                                                      p.eventName, arguments, false));
    return nullptr;
}

CErrorList* CFileDialog::handleEvent(CFileDialogManager& manager, int32_t id)
{
    const CFileDialogState request = manager.getRequest(id);
    if (!request.carrier)
        return nullptr;
    const CFileDialogParams& p = request.params;
    platform::CFileDialogPanel panel;
    switch (p.mode) {
    case CFileDialogParams::kModeFolder:
        panel.kind = platform::CFileDialogKind::Folder;
        break;
    case CFileDialogParams::kModeSave:
    case CFileDialogParams::kModeOpen:
        panel.kind = p.mode == CFileDialogParams::kModeSave ? platform::CFileDialogKind::Save
                                                            : platform::CFileDialogKind::Open;
        for (const auto* filter = p.filters.first(); filter; filter = p.filters.next(filter))
            panel.allowedFileTypes.push_back({utf8Of(filter->key), utf8Of(filter->value)});
        panel.extensionHidden = false;
        panel.allowsOtherFileTypes = false;
        panel.nameFieldValue = utf8Of(p.fileName);
        panel.allowsMultipleSelection = p.mode == CFileDialogParams::kModeOpen && p.multiple;
        break;
    default:
        return framedDialogError(ZEK_ERROR("@zekstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode."), __LINE__);
    }
    panel.title = utf8Of(panelTitle(p));
    panel.folder = startFolder(p.folder);
    panel.parentWindow = request.parentWindow;
    // The panel shows beside the editor; the carrier watches it from the run loop and
    // hands its answer to panelEnded. A provider that gives no session shows no panel.
    // What the provider throws reaches the carrier, which ends the request.
    std::unique_ptr<platform::CFileDialogSession> session = platform::fileDialogProvider().start(panel);
    if (!session)
        session = std::make_unique<platform::CAnsweredFileDialogSession>(platform::CFileDialogAnswer{
            platform::CFileDialogAnswer::Status::Unavailable, {}, "the panel could not be shown"});
    // The panel has started: the editor waits for it until its answer is delivered.
    if (CWindowSharedData* editor = manager.makeModal(id))
        CErrorList::printAndRelease(editor->beginModalPanel());
    request.carrier->watchPanel(id, std::move(session));
    return nullptr;
}

void CFileDialog::panelEnded(CFileDialogManager& manager, int32_t id, const platform::CFileDialogAnswer& answer)
{
    if (answer.status == platform::CFileDialogAnswer::Status::Unavailable) {
        CErrorList* error = ZEK_ERROR("@zekstr_CFileDialog_handleEvent_NoDialog No dialog available: %1.",
                                      fromUtf8(answer.error));
        const CString message = error->line(0).trim();
        CErrorList::printAndRelease(framedDialogError(error, __LINE__));
        deliverUnavailable(manager, id, message);
        return;
    }
    const CFileDialogState request = manager.getRequest(id);
    const bool multiple = request.params.mode == CFileDialogParams::kModeOpen && request.params.multiple;
    CStringArray results;
    if (answer.status == platform::CFileDialogAnswer::Status::Chosen && !answer.paths.empty()) {
        if (multiple) {
            for (size_t i = 0; i < answer.paths.size(); ++i) {
                CString folder;
                CString name;
                splitPath(fromUtf8(answer.paths[i]), folder, name);
                if (i == 0)
                    results.add(folder);
                results.add(name);
            }
        } else {
            results.add(fromUtf8(answer.paths.front()));
        }
    }
    deliverResult(manager, id, results);
}

void CFileDialog::endModal(CFileDialogManager& manager, int32_t id)
{
    if (CWindowSharedData* editor = manager.takeModalEditor(id))
        CErrorList::printAndRelease(editor->endModalPanel());
}

void CFileDialog::deliverResult(CFileDialogManager& manager, int32_t id, const CStringArray& results)
{
    CFileDialogState request = manager.getRequest(id);
    if (!request.carrier)
        return;
    // The panel is gone: the editor takes input again, also from what the event opens.
    endModal(manager, id);
    const CFileDialogParams& p = request.params;
    if (results.count() > 0 && !results[0].isEmpty()) {
        CVariantMap arguments(p.eventArguments);
        CString path = results[0];
        if (results.count() == 1) {
            CString name;
            if (p.mode == CFileDialogParams::kModeFolder) {
                name = CString();
            } else {
                const int32_t slash = path.findReverse(CString("/"));
                if (slash < 0) {
                    name = path;
                    path = CString();
                } else {
                    name = path.mid(slash + 1);
                    path = path.mid(0, slash + 1);
                }
            }
            name = completedName(name, p.defaultType);
            if (p.multiple) {
                arguments.get("count")->value.setInt(1);
                arguments.get("0")->value.setFromString(name);
            } else {
                arguments.get("filename")->value.setFromString(name);
            }
        } else {
            path = path + "/";
            int32_t count = 0;
            for (int32_t i = 1; i < results.count(); ++i) {
                if (results[i].isEmpty())
                    continue;
                const CString key = CString::fromInt(count++);
                arguments.get(key.toUTF8().c_str())->value.setFromString(completedName(results[i], p.defaultType));
            }
            arguments.get("count")->value.setInt(count);
        }
        arguments.get("path")->value.setFromString(path);
        if (!p.folderItem.isEmpty()) {
            CWriteSeqBuffer buffer;
            if (CErrorList* error = buffer.writeString(path)) {
                CErrorList::printAndRelease(framedDialogError(error, __LINE__));
            } else {
                CDataBuffer data;
                buffer.getData(data);
                CString itemName;
                folderStore(p.folderItem, itemName).writeData(itemName, data, nullptr, kFolderItemType);
            }
        }
        CErrorList::printAndRelease(CObjectListenerRegistry::runEventById(
            request.registryId, request.requesterName, p.eventName, arguments, false));
    }
    request.carrier->postZekEventClose(id);
}

void CFileDialog::deliverUnavailable(CFileDialogManager& manager, int32_t id, const CString& message)
{
    CFileDialogState request = manager.getRequest(id);
    if (!request.carrier)
        return;
    endModal(manager, id);
    CVariantMap arguments(request.params.eventArguments);
    arguments.get("error")->value.setFromString(message);
    CErrorList::printAndRelease(CObjectListenerRegistry::runEventById(request.registryId, request.requesterName,
                                                                      request.params.eventName, arguments, false));
    request.carrier->postZekEventClose(id);
}

bool CFileDialog::showUnavailable(CView& requester, CVariantMap& arguments)
{
    const CString message = arguments.getString("error");
    if (message.isEmpty())
        return false;
    requester.errorPopupView().showErrorPopup(message, CString("File dialog"), false);
    return true;
}

void CFileDialog::finishRequest(CFileDialogManager& manager, int32_t id)
{
    const CFileDialogState request = manager.getRequest(id);
    if (!request.carrier)
        return;
    manager.removeRequest(id);
    // The carrier may be the caller (its close task): it touches nothing after this.
    delete request.carrier;
}

} // namespace zek
